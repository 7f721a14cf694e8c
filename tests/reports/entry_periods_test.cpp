// The periods of the lists' filter, around the turns of months and years.
#include "reports/entry_periods.h"

#include <gtest/gtest.h>

#include "values/date_time.h"

namespace morvane {
namespace {

// Asks period_range for the range of a period as seen from a given moment and probes that range at
// its edges. Each case of the table names the first and last second that must be inside, and the
// loop also steps one second beyond each, so a range that is too wide fails as surely as one too
// narrow. Custom ranges and the day counts of the daily average have tests of their own, which use
// fixed dates instead of the table.
struct PeriodCase {
    const char* label;
    Period period;
    DateTime now;
    DateTime first_in, last_in;     // the first and last second inside
};

TEST(EntryPeriods, EachPeriodHoldsExactlyItsSeconds) {
    const DateTime mid_march = make_date_time(2026, 3, 15, 12);
    // One second into the year, so the month before lies in December 2025 and the year before is
    // 2025.
    const DateTime new_year = make_date_time(2026, 1, 1, 0, 0, 1);
    // A DateTime counts days, so a second is 1/86400 of one.
    const DateTime second = 1.0 / 86400;
    const PeriodCase cases[] = {
        {"this month", Period::this_month, mid_march, make_date_time(2026, 3, 1), make_date_time(2026, 3, 31, 23, 59, 59)},
        {"last month (February)", Period::last_month, mid_march, make_date_time(2026, 2, 1),
         make_date_time(2026, 2, 28, 23, 59, 59)},
        {"last month across the year", Period::last_month, new_year, make_date_time(2025, 12, 1),
         make_date_time(2025, 12, 31, 23, 59, 59)},
        {"this year", Period::this_year, mid_march, make_date_time(2026, 1, 1), make_date_time(2026, 12, 31, 23, 59, 59)},
        {"last year", Period::last_year, new_year, make_date_time(2025, 1, 1), make_date_time(2025, 12, 31, 23, 59, 59)},
        {"this month in December", Period::this_month, make_date_time(2026, 12, 21, 8, 10, 16),
         make_date_time(2026, 12, 1), make_date_time(2026, 12, 31, 23, 59, 59)},
    };
    for (const PeriodCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<MomentRange> range = period_range(c.period, c.now);
        // The lines below dereference the range, so a missing one has to end the test here.
        ASSERT_TRUE(range.has_value());
        EXPECT_TRUE(range->holds(c.first_in));
        EXPECT_TRUE(range->holds(c.last_in));
        // For this month seen from 15 March, these two are 28 February 23:59:59 and 1 April
        // 00:00:00.
        EXPECT_FALSE(range->holds(c.first_in - second));
        EXPECT_FALSE(range->holds(c.last_in + second));
    }
    EXPECT_FALSE(period_range(Period::all, mid_march).has_value());
}

TEST(EntryPeriods, CustomTakesWholeDaysInEitherOrder) {
    const DateTime now = make_date_time(2026, 3, 15);
    // The same two days both ways round: the range must come out equal whichever is given first.
    for (const auto& [first, last] : {std::pair{CalendarDay{2024, 2, 28}, CalendarDay{2024, 3, 1}},
                                      std::pair{CalendarDay{2024, 3, 1}, CalendarDay{2024, 2, 28}}}) {
        const MomentRange range = *period_range(Period::custom, now, first, last);
        EXPECT_FALSE(range.holds(make_date_time(2024, 2, 27, 23, 59, 59)));
        EXPECT_TRUE(range.holds(make_date_time(2024, 2, 28)));
        EXPECT_TRUE(range.holds(make_date_time(2024, 2, 29, 12)));  // a leap day
        EXPECT_TRUE(range.holds(make_date_time(2024, 3, 1, 23, 59, 59)));
        EXPECT_FALSE(range.holds(make_date_time(2024, 3, 2)));
    }
    // One day as both ends still covers the whole of it: 23:00 is inside, the next midnight is
    // not.
    const MomentRange one_day = *period_range(Period::custom, now, {2026, 1, 5}, {2026, 1, 5});
    EXPECT_TRUE(one_day.holds(make_date_time(2026, 1, 5, 23)));
    EXPECT_FALSE(one_day.holds(make_date_time(2026, 1, 6)));
}

TEST(EntryPeriods, DaysOfTheDailyAverage) {
    // The current month counts only up to today, today included: 15 on 15 March, not 31.
    EXPECT_EQ(days_for_daily_average(Period::this_month, make_date_time(2026, 3, 15, 12)), 15);
    EXPECT_EQ(days_for_daily_average(Period::last_month, make_date_time(2026, 3, 15)), 28);
    // Past months count in full: 29 for the February of a leap year, and 31 from January, which
    // goes back to December.
    EXPECT_EQ(days_for_daily_average(Period::last_month, make_date_time(2024, 3, 1)), 29);
    EXPECT_EQ(days_for_daily_average(Period::last_month, make_date_time(2026, 1, 31)), 31);
    EXPECT_FALSE(days_for_daily_average(Period::this_year, make_date_time(2026, 3, 15)).has_value());
    // 2100 divides by 100 but not by 400, so it is no leap year.
    EXPECT_EQ(days_in_month(2100, 2), 28);
}

}  // namespace
}  // namespace morvane
