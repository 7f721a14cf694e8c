// Moments as OLE Automation day counts in local time: day 0 is 30 December
// 1899 at midnight, the fraction is the time of day.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "values/typed_value.h"

namespace morvane {

// The present local moment in whole seconds.
DateTime current_date_time();

// The day count of a local calendar moment (proleptic Gregorian).
DateTime make_date_time(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// The calendar parts of a moment, after clamping into 1 Jan 100 .. 31 Dec 9999
// and rounding to the nearest second.
int32_t year_of(DateTime moment);
int32_t month_of(DateTime moment);
int32_t day_of(DateTime moment);
int32_t hour_of(DateTime moment);
int32_t minute_of(DateTime moment);
int32_t second_of(DateTime moment);

// A number for the text form of a moment: two moments have the same text
// exactly when they have the same key. Cheaper than the text, for
// comparing many moments with one.
int64_t moment_text_key(DateTime moment);

// The DateTime text form: "%d年%d月%d日" followed by the time part that the
// moment needs ("%d时%d分%d秒", "%d时%d分", "%d时" or nothing at midnight).
Text format_date_time(DateTime moment);

// All calendar parts of a moment from one taking apart (same clamping and
// rounding as the getters above).
struct MomentParts {
    int32_t year, month, day, hour, minute, second;
};
MomentParts moment_parts(DateTime moment);

// The moment as spreadsheets and scripts read it: "2026-12-21 08:10:16".
Text format_iso_date_time(DateTime moment);

// The moment that a DateTime text form names ("2012年4月17日9时5分3秒",
// "2012年4月17日" and the forms between); nothing for any other text.
std::optional<DateTime> parse_date_time_text(std::string_view text);

}  // namespace morvane
