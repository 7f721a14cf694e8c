#include "values/date_time.h"

#include <time.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace morvane {
namespace {

constexpr double kFirstDay = -657434.0;  // 1 January 100
constexpr double kLastDay = 2958465.0;   // 31 December 9999
constexpr double kSecondsPerDay = 86400.0;
// Day 0 of the day count, 30 December 1899, is this many days before 1 January 1970.
constexpr int64_t kDaysBeforeUnixEpoch = 25569;

struct CalendarParts {
    int32_t year, month, day, hour, minute, second;
};

// Days since 1 January 1970 of a proleptic Gregorian date, by 400-year eras
// of 146097 days counted from 1 March so that the leap day ends a year.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

void civil_from_days(int64_t days, CalendarParts& parts) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 is March
    parts.day = int32_t(day_of_year - (153 * month_index + 2) / 5 + 1);
    parts.month = int32_t(month_index < 10 ? month_index + 3 : month_index - 9);
    parts.year = int32_t(year_of_era + era * 400 + (parts.month <= 2 ? 1 : 0));
}

double clamp_day_count(double moment) {
    if (std::isnan(moment) || moment > kLastDay) return kLastDay;
    if (moment < kFirstDay) return kFirstDay;
    return moment;
}

// A moment as its whole day and the second of that day, rounded to the
// nearest second before the day is split off, so that a moment a fraction
// of a second before midnight belongs to the next day.
struct DayAndSecond {
    int64_t day;
    int32_t second;
};

DayAndSecond split_moment(DateTime moment) {
    double rounded = clamp_day_count(moment);
    rounded += rounded > 0 ? 0.5 / kSecondsPerDay : -0.5 / kSecondsPerDay;
    const double absolute = std::fabs(rounded);
    return {int64_t(std::trunc(rounded)), int32_t((absolute - std::floor(absolute)) * kSecondsPerDay)};
}

CalendarParts take_apart(DateTime moment) {
    const DayAndSecond split = split_moment(moment);
    CalendarParts parts{};
    civil_from_days(split.day - kDaysBeforeUnixEpoch, parts);
    parts.hour = split.second / 3600;
    parts.minute = split.second / 60 % 60;
    parts.second = split.second % 60;
    return parts;
}

}  // namespace

DateTime make_date_time(int year, int month, int day, int hour, int minute, int second) {
    const double days = double(days_from_civil(year, month, day) + kDaysBeforeUnixEpoch);
    const double time_of_day = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    // Below day 0 the whole part counts back while the fraction still runs forward.
    return days < 0 ? days - time_of_day : days + time_of_day;
}

DateTime current_date_time() {
    const time_t now = time(nullptr);
    tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        // No local time to be had: the clock's UTC moment is the best stand-in.
        return double(int64_t(now) / 86400 + kDaysBeforeUnixEpoch) + double(int64_t(now) % 86400) / kSecondsPerDay;
    }
    return make_date_time(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          local.tm_sec);
}

int32_t year_of(DateTime moment) { return take_apart(moment).year; }
int32_t month_of(DateTime moment) { return take_apart(moment).month; }
int32_t day_of(DateTime moment) { return take_apart(moment).day; }
int32_t hour_of(DateTime moment) { return take_apart(moment).hour; }
int32_t minute_of(DateTime moment) { return take_apart(moment).minute; }
int32_t second_of(DateTime moment) { return take_apart(moment).second; }

// The text shows every calendar part (a part left out is 0), so the text,
// the parts, and the day with the second of the day determine each other.
int64_t moment_text_key(DateTime moment) {
    const DayAndSecond split = split_moment(moment);
    return split.day * 86400 + split.second;
}

// Built in one buffer: the lists format a moment for every row they show,
// and a text per part would cost ten temporary strings per moment.
Text format_date_time(DateTime moment) {
    const CalendarParts p = take_apart(moment);
    char buffer[64];
    char* at = buffer;
    auto put = [&at, &buffer](int32_t number, const char* unit) {
        at = std::to_chars(at, buffer + sizeof buffer, number).ptr;
        for (const char* c = unit; *c; ++c) *at++ = *c;
    };
    put(p.year, "年");
    put(p.month, "月");
    put(p.day, "日");
    if (p.hour != 0 || p.minute != 0 || p.second != 0) put(p.hour, "时");
    if (p.minute != 0 || p.second != 0) put(p.minute, "分");
    if (p.second != 0) put(p.second, "秒");
    return Text(buffer, size_t(at - buffer));
}

}  // namespace morvane

namespace morvane {

MomentParts moment_parts(DateTime moment) {
    const CalendarParts p = take_apart(moment);
    return {p.year, p.month, p.day, p.hour, p.minute, p.second};
}

Text format_iso_date_time(DateTime moment) {
    const CalendarParts p = take_apart(moment);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return text;
}

namespace {

// Reads digits followed by the unit `unit` from the front of `text`.
std::optional<int> read_part(std::string_view& text, std::string_view unit) {
    int value = 0;
    size_t digits = 0;
    while (digits < text.size() && digits < 5 && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + (text[digits++] - '0');
    if (digits == 0 || text.substr(digits, unit.size()) != unit) return std::nullopt;
    text.remove_prefix(digits + unit.size());
    return value;
}

}  // namespace

std::optional<DateTime> parse_date_time_text(std::string_view text) {
    static constexpr std::string_view units[] = {"年", "月", "日", "时", "分", "秒"};
    const std::string_view original = text;
    int parts[6] = {0, 0, 0, 0, 0, 0};
    size_t read = 0;
    for (; read < 6 && !text.empty(); ++read) {
        const std::optional<int> part = read_part(text, units[read]);
        if (!part) return std::nullopt;
        parts[read] = *part;
    }
    if (!text.empty() || read < 3) return std::nullopt;
    const DateTime moment = make_date_time(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
    // Only a text that the text form would write names a moment: no 0月, no 25时.
    if (format_date_time(moment) != original) return std::nullopt;
    return moment;
}

}  // namespace morvane
