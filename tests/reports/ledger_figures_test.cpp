// The statistics figures of a small ledger whose sums are worked out by hand.
#include "reports/ledger_figures.h"

#include <gtest/gtest.h>

#include "values/date_time.h"

namespace morvane {
namespace {

// Two years. 2025: December only. 2026: January, March, December.
const std::vector<LedgerEntry> expenses = {
    {make_date_time(2025, 12, 31, 23, 59, 59), "午饭", 10, "无"},
    {make_date_time(2026, 1, 1), "午饭", 12, "无"},
    {make_date_time(2026, 1, 31, 23, 59, 59), "房租", 800, "无"},
    {make_date_time(2026, 1, 15, 8), "午饭", 15, "无"},
    {make_date_time(2026, 3, 2, 12), "交通", 3, "无"},
    {make_date_time(2026, 3, 3, 12), "交通", 5, "无"},
    {make_date_time(2026, 12, 21, 8, 10, 16), "午饭", 20, "无"},
    {make_date_time(2026, 12, 22), "礼物", 20, "无"},
};
// The -100 lowers March's income to 4900. There is no income in 2025 or in December 2026, so those
// sums must come out as 0.
const std::vector<LedgerEntry> incomes = {
    {make_date_time(2026, 1, 10), "工资", 5000, "无"},
    {make_date_time(2026, 3, 10), "工资", 5000, "无"},
    {make_date_time(2026, 3, 11), "红包", -100, "退回"},
};

TEST(LedgerFigures, YearsThatHaveEntries) {
    // Years come from both lists, ascending and without repeats: 2026 occurs in both but is listed
    // once.
    EXPECT_EQ(LedgerFigures(expenses, incomes).years(), (std::vector<int32_t>{2025, 2026}));
    EXPECT_TRUE(LedgerFigures({}, {}).years().empty());
    EXPECT_EQ(LedgerFigures({}, incomes).years(), (std::vector<int32_t>{2026}));
}

TEST(LedgerFigures, MonthlySumsAndNet) {
    const LedgerFigures figures(expenses, incomes);
    const std::array<IncomeAndExpense, 12> months = figures.months_of(2026);
    // Index 0 is January: 12 + 800 + 15 = 827. The rent of 31 January 23:59:59 still belongs to
    // it.
    EXPECT_EQ(months[0], (IncomeAndExpense{.income = 5000, .expense = 827}));
    EXPECT_EQ(months[1], IncomeAndExpense{});
    // 5000 - 100 of income against 3 + 5 of expense, which leaves the net of 4892 below.
    EXPECT_EQ(months[2], (IncomeAndExpense{.income = 4900, .expense = 8}));
    EXPECT_EQ(months[11], (IncomeAndExpense{.income = 0, .expense = 40}));
    EXPECT_EQ(months[2].net(), 4892);
    EXPECT_EQ(months[11].net(), -40);
    // The last second of 2025 stays in that year and does not slip into January 2026.
    EXPECT_EQ(figures.months_of(2025)[11], (IncomeAndExpense{.income = 0, .expense = 10}));
    // A year without entries gives twelve zero months, not an error.
    EXPECT_EQ(figures.months_of(2024), (std::array<IncomeAndExpense, 12>{}));
}

TEST(LedgerFigures, TotalsOfAYearAndOfAMonth) {
    const LedgerFigures figures(expenses, incomes);
    // Expenses of January, March and December: 827 + 8 + 40 = 875. Income: 5000 + 4900 = 9900.
    EXPECT_EQ(figures.totals(2026, whole_year), (IncomeAndExpense{.income = 9900, .expense = 875}));
    // Months are numbered from 1 here, while the array of months_of starts at 0.
    EXPECT_EQ(figures.totals(2026, 1), (IncomeAndExpense{.income = 5000, .expense = 827}));
    EXPECT_EQ(figures.totals(2025, whole_year), (IncomeAndExpense{.income = 0, .expense = 10}));
    // A month that does not exist matches no entry and gives zeros.
    EXPECT_EQ(figures.totals(2026, 13), IncomeAndExpense{});
}

TEST(LedgerFigures, WaysLargestFirstWithShares) {
    const LedgerFigures figures(expenses, incomes);
    const std::vector<WaySum> year = figures.expense_ways(2026, whole_year);
    ASSERT_EQ(year.size(), 4u);
    EXPECT_EQ(year[0].way, "房租");
    EXPECT_EQ(year[0].amount, 800);
    // The share is taken of all expenses in the chosen span, here the 875 of the year.
    EXPECT_DOUBLE_EQ(year[0].share, 800.0 / 875.0);
    EXPECT_EQ(year[1].way, "午饭");
    // 12 + 15 + 20; the 10 spent in 2025 must not be added.
    EXPECT_EQ(year[1].amount, 47);
    EXPECT_EQ(year[2].way, "礼物");  // 礼物 20 before 交通 8
    EXPECT_EQ(year[3].way, "交通");
    EXPECT_EQ(year[3].amount, 8);

    // December: 午饭 and 礼物 tie at 20 and keep one order, half each.
    const std::vector<WaySum> december = figures.expense_ways(2026, 12);
    ASSERT_EQ(december.size(), 2u);
    EXPECT_EQ(december[0].amount, 20);
    EXPECT_EQ(december[1].amount, 20);
    // Equal sums are ordered by the way's name, so the result does not depend on the order of the
    // entries.
    EXPECT_LT(december[0].way, december[1].way);
    EXPECT_DOUBLE_EQ(december[0].share, 0.5);

    const std::vector<WaySum> march = figures.income_ways(2026, 3);
    ASSERT_EQ(march.size(), 2u);
    EXPECT_EQ(march[0].way, "工资");
    EXPECT_EQ(march[1].way, "红包");
    // A way whose sum is negative is still listed, after the positive ones.
    EXPECT_EQ(march[1].amount, -100);
    EXPECT_TRUE(figures.income_ways(2026, 2).empty());
}

}  // namespace
}  // namespace morvane
