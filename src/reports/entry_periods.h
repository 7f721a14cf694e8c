// The periods of the lists' "期间：" choice as ranges of moments.
#pragma once

#include <cstdint>
#include <optional>

#include "values/typed_value.h"

namespace morvane {

// In the order of the drop-down: 全部, 本月, 上月, 今年, 去年, 自定义….
enum class Period { all, this_month, last_month, this_year, last_year, custom };

// Moments from `from` (included) to `to` (excluded).
struct MomentRange {
    DateTime from = 0;
    DateTime to = 0;
    bool holds(DateTime moment) const { return moment >= from && moment < to; }
};

struct CalendarDay {
    int32_t year = 0, month = 0, day = 0;
};

// The moments of the period as of `now`; nothing for `all` (every moment).
// `custom` takes the whole days from `first` to `last`, both included (in
// either order).
std::optional<MomentRange> period_range(Period period, DateTime now, CalendarDay first = {}, CalendarDay last = {});

// For a period of one month, the days its daily average is taken over: all
// days of last month, and of this month the days up to today. Nothing for
// the other periods.
std::optional<int32_t> days_for_daily_average(Period period, DateTime now);

int32_t days_in_month(int32_t year, int32_t month);

}  // namespace morvane
