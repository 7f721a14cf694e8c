/*
 * Turns a period choice and the present moment into a half-open range of moments, with both bounds
 * built from calendar dates and moved back by the same half second. Months and years go through
 * one helper, so the end of a month is exactly the start of the next and no moment falls between
 * them or into both. The day count of a month is measured from such a range too.
 */
#include "reports/entry_periods.h"

#include <utility>

#include "values/date_time.h"

namespace morvane {
namespace {

// Moments are compared a little below midnight so that a moment rounded to
// the first second of a day belongs to that day, as its text says.
constexpr double half_second = 0.5 / 86400.0;

// The end date is the first day after the range, not its last day.
MomentRange days(int32_t year, int32_t month, int32_t day, int32_t end_year, int32_t end_month, int32_t end_day) {
    return {make_date_time(year, month, day) - half_second, make_date_time(end_year, end_month, end_day) - half_second};
}

// December ends on 1 January of the next year, since month + 1 would be 13: (2026, 12) runs from
// 2026-12-01 to 2027-01-01.
MomentRange month_range(int32_t year, int32_t month) {
    return month == 12 ? days(year, 12, 1, year + 1, 1, 1) : days(year, month, 1, year, month + 1, 1);
}

std::pair<int32_t, int32_t> month_before(int32_t year, int32_t month) {
    return month == 1 ? std::pair{year - 1, 12} : std::pair{year, month - 1};
}

}  // namespace

int32_t days_in_month(int32_t year, int32_t month) {
    const MomentRange range = month_range(year, month);
    // The half seconds of the two bounds cancel out. Adding 0.5 before the cast rounds to the
    // nearest day, so a difference of 29.9999999 gives 30, not 29.
    return static_cast<int32_t>(range.to - range.from + 0.5);
}

std::optional<MomentRange> period_range(Period period, DateTime now, CalendarDay first, CalendarDay last) {
    const MomentParts today = moment_parts(now);
    switch (period) {
        case Period::all: return std::nullopt;
        case Period::this_month: return month_range(today.year, today.month);
        case Period::last_month: {
            const auto [year, month] = month_before(today.year, today.month);
            return month_range(year, month);
        }
        case Period::this_year: return days(today.year, 1, 1, today.year + 1, 1, 1);
        case Period::last_year: return days(today.year - 1, 1, 1, today.year, 1, 1);
        case Period::custom: {
            // The end is the day after `last`, so a first and last day that are the same give that
            // one whole day.
            MomentRange range{make_date_time(first.year, first.month, first.day) - half_second,
                              make_date_time(last.year, last.month, last.day) + 1 - half_second};
            if (range.to < range.from) {
                range = {make_date_time(last.year, last.month, last.day) - half_second,
                         make_date_time(first.year, first.month, first.day) + 1 - half_second};
            }
            return range;
        }
    }
    return std::nullopt;
}

std::optional<int32_t> days_for_daily_average(Period period, DateTime now) {
    const MomentParts today = moment_parts(now);
    if (period == Period::this_month) return today.day;
    if (period == Period::last_month) {
        const auto [year, month] = month_before(today.year, today.month);
        return days_in_month(year, month);
    }
    return std::nullopt;
}

}  // namespace morvane
