/*
 * Checks moments held as a double: whole days from 30 December 1899, with a fraction for the time
 * of day. The tests build day counts with make_date_time and follow them through the part readers,
 * the Chinese text form with its key and its parser, and the ISO form. Text is rounded to the
 * second, and counts outside the years 100 to 9999 are held to the nearer end, with NaN going to
 * the upper one. The test of the current moment changes the process's time zone through a guard
 * that puts it back.
 */
#include "values/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace morvane {
namespace {

constexpr double kSecond = 1.0 / 86400.0;

TEST(MakeDateTime, CountsDaysFromTheEndOf1899) {
    EXPECT_EQ(make_date_time(1899, 12, 30), 0.0);
    EXPECT_EQ(make_date_time(1900, 1, 1), 2.0);
    EXPECT_EQ(make_date_time(1900, 3, 1) - make_date_time(1900, 2, 28), 1.0);  // 1900 is no leap year
    EXPECT_EQ(make_date_time(2000, 3, 1) - make_date_time(2000, 2, 28), 2.0);  // 2000 is one
    EXPECT_EQ(make_date_time(2000, 1, 1), 36526.0);
    EXPECT_EQ(make_date_time(9999, 12, 31), 2958465.0);
    EXPECT_EQ(make_date_time(100, 1, 1), -657434.0);
    EXPECT_EQ(make_date_time(2012, 4, 17, 6), 41016.25);
    EXPECT_EQ(make_date_time(1899, 12, 29, 6), -1.25);  // below day 0 the fraction still runs forward
}

TEST(DateTimeParts, RoundTripAcrossTheWholeRange) {
    // From the second day on: a time of day on 1 January 100 lies below the range.
    for (int day = -657433; day < 2958465; day += 97) {
        // In C++ the remainder keeps the sign of day, so 86400 is added and the remainder taken
        // again: -657433 gives -52633, then 33767 seconds, which is 9:22:47. A step of 97 days
        // thus also moves the time by 97 seconds.
        const double time_of_day = (day % 86400 + 86400) % 86400 * kSecond;
        // Before day 0 the time is taken off, not added: 6 o'clock on day -1 is -1 - 0.25 = -1.25.
        const DateTime moment = day < 0 ? day - time_of_day : day + time_of_day;
        const DateTime rebuilt = make_date_time(year_of(moment), month_of(moment), day_of(moment),
                                                hour_of(moment), minute_of(moment), second_of(moment));
        ASSERT_NEAR(rebuilt, moment, 1e-6) << "day " << day;
    }
}

TEST(DateTimeParts, TakeAMomentApart) {
    const DateTime moment = make_date_time(2012, 4, 17, 9, 5, 3);
    EXPECT_EQ(year_of(moment), 2012);
    EXPECT_EQ(month_of(moment), 4);
    EXPECT_EQ(day_of(moment), 17);
    EXPECT_EQ(hour_of(moment), 9);
    EXPECT_EQ(minute_of(moment), 5);
    EXPECT_EQ(second_of(moment), 3);
    EXPECT_EQ(year_of(std::numeric_limits<double>::quiet_NaN()), 9999);
    EXPECT_EQ(year_of(-1e9), 100);
}

// Zero parts at the end are left out, but a zero before a written part stays: 14:00:05 keeps its
// 0分. The fraction counts by its size, so -0.25 is 6 o'clock on day 0. The upper end is the start
// of the last day, so 2958465.5 gives the bare date and no noon.
TEST(DateTimeText, WritesTheTimePartTheMomentNeeds) {
    const DateTime day = make_date_time(2012, 4, 17);
    const std::pair<DateTime, Text> cases[] = {
        {make_date_time(2012, 4, 17, 9, 5, 3), "2012年4月17日9时5分3秒"},
        {make_date_time(2012, 4, 17, 14, 30, 0), "2012年4月17日14时30分"},
        {make_date_time(2012, 4, 17, 14, 0, 0), "2012年4月17日14时"},
        {make_date_time(2012, 4, 17, 14, 0, 5), "2012年4月17日14时0分5秒"},
        {make_date_time(2012, 4, 17, 1, 0, 0), "2012年4月17日1时"},
        {day, "2012年4月17日"},
        {day + 1 * kSecond, "2012年4月17日0时0分1秒"},
        {day + 0.1 * kSecond, "2012年4月17日"},
        {day + 0.4 * kSecond, "2012年4月17日"},
        {day - 0.4 * kSecond, "2012年4月17日"},           // rounds up into the next day
        {day - 0.6 * kSecond, "2012年4月16日23时59分59秒"},  // stays on its own day
        {make_date_time(1999, 1, 2, 3, 4, 5), "1999年1月2日3时4分5秒"},
        {0.0, "1899年12月30日"},
        {-0.25, "1899年12月30日6时"},
        {-1.25, "1899年12月29日6时"},
        {-1.0 - 0.6 * kSecond, "1899年12月29日0时0分1秒"},
        {2958465.9, "9999年12月31日"},
        {2958465.0 + 0.5, "9999年12月31日"},
        {std::numeric_limits<double>::quiet_NaN(), "9999年12月31日"},
        {std::numeric_limits<double>::infinity(), "9999年12月31日"},
        {-700000.0, "100年1月1日"},
        {-657434.5, "100年1月1日"},
        {-std::numeric_limits<double>::infinity(), "100年1月1日"},
    };
    for (const auto& [moment, expected] : cases) {
        EXPECT_EQ(format_date_time(moment), expected) << "day count " << moment;
    }
}

// The key of a moment's text: equal keys exactly for equal texts, over the
// moments of the text form's table and their neighbours a fraction of a
// second and a second away, and every second of a day across midnight.
TEST(DateTimeText, TheKeyIsEqualExactlyWhenTheTextIs) {
    std::vector<DateTime> moments = {0.0, -0.25, -1.25, -1.0 - 0.6 * kSecond, 2958465.9, 2958465.5, -700000.0,
                                     -657434.5, std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const DateTime day = make_date_time(2012, 4, 17);
    // Offsets on both sides of half a second, and half itself, where rounding switches from one
    // text to the next.
    for (double offset : {-0.6, -0.5, -0.4, 0.0, 0.1, 0.4, 0.5, 0.6, 1.0}) moments.push_back(day + offset * kSecond);
    for (int second = -90; second < 90; ++second) moments.push_back(day + second * kSecond);
    for (int month = 1; month <= 12; ++month) moments.push_back(make_date_time(2012, month, 1, 1, 2, 3));
    for (const DateTime a : moments) {
        for (const DateTime b : moments) {
            // Comparing the two equalities catches a key that is too coarse as well as one that is
            // too fine.
            ASSERT_EQ(moment_text_key(a) == moment_text_key(b), format_date_time(a) == format_date_time(b))
                << format_date_time(a) << " / " << format_date_time(b);
        }
    }
}

// Sets TZ for one test and puts the previous zone back.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // The old value is copied before setenv, which may overwrite what getenv points to; tzset
        // then makes the C library take up the new zone.
        if (const char* old = std::getenv("TZ")) saved_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        // An unset TZ is removed again rather than set to empty, since the two can mean different
        // zones.
        if (had_) setenv("TZ", saved_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool had_ = false;
};

// 25569 is 1 January 1970 as a day count: 36526 for 1 January 2000 less the 10957 days between.
DateTime utc_day_count(time_t seconds) { return double(seconds) / 86400.0 + 25569.0; }

TEST(CurrentDateTime, IsTheLocalMomentInWholeSeconds) {
    // A POSIX TZ value counts hours west of Greenwich as positive, so CST-8 lies eight hours ahead
    // of UTC and its offset here is +8.
    for (const auto& [zone, offset_hours] : {std::pair{"UTC0", 0}, std::pair{"CST-8", 8}, std::pair{"EST5", -5}}) {
        TimeZone tz(zone);
        const time_t before = time(nullptr);
        const DateTime now = current_date_time();
        const time_t after = time(nullptr);
        // The clock is read before and after, so the result must lie between the two however long
        // the call takes; 1e-9 of a day, about 0.09 ms, covers rounding.
        EXPECT_GE(now, utc_day_count(before) + offset_hours / 24.0 - 1e-9) << zone;
        EXPECT_LE(now, utc_day_count(after) + offset_hours / 24.0 + 1e-9) << zone;
        const double seconds = now * 86400.0;
        EXPECT_NEAR(seconds, std::round(seconds), 1e-3) << zone;
    }
}

}  // namespace
}  // namespace morvane

namespace morvane {
namespace {

TEST(IsoDateTime, ZeroPaddedWithMidnightWrittenOut) {
    EXPECT_EQ(format_iso_date_time(make_date_time(2026, 12, 21, 8, 10, 16)), "2026-12-21 08:10:16");
    EXPECT_EQ(format_iso_date_time(make_date_time(2012, 4, 7)), "2012-04-07 00:00:00");
    EXPECT_EQ(format_iso_date_time(make_date_time(999, 1, 2, 23, 59, 59)), "0999-01-02 23:59:59");
    // Rounded to the second as the text form is: 0.4 s before midnight is the next day.
    EXPECT_EQ(format_iso_date_time(make_date_time(2012, 4, 17) - 0.4 / 86400), "2012-04-17 00:00:00");
}

TEST(DateTimeText, ReadsBackEveryFormTheTextFormWrites) {
    for (const DateTime moment :
         {make_date_time(2012, 4, 17, 9, 5, 3), make_date_time(2012, 4, 17, 14, 30), make_date_time(2012, 4, 17, 14),
          make_date_time(2012, 4, 17), make_date_time(2012, 4, 17, 0, 0, 1), make_date_time(100, 1, 1),
          make_date_time(9999, 12, 31)}) {
        SCOPED_TRACE(format_iso_date_time(moment));
        const std::optional<DateTime> read = parse_date_time_text(format_date_time(moment));
        ASSERT_TRUE(read.has_value());
        EXPECT_NEAR(*read, moment, 1e-7);
    }
}

// Real moments are refused too when the writer would spell them otherwise: 14时0分 is written as
// 14时, and 04月 as 4月.
TEST(DateTimeText, RefusesTextsTheTextFormNeverWrites) {
    for (const char* text : {"", "2012年", "2012年4月", "2012年4月17", "2012年4月17日9时5分3秒x", "2012年13月1日",
                             "2012年2月30日", "2012年4月17日25时", "2012年4月17日14时0分", "2012年04月17日",
                             "2012-04-17", "午饭"}) {
        EXPECT_FALSE(parse_date_time_text(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace morvane
