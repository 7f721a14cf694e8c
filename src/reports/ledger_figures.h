// The figures of the statistics window, computed once from the stored
// entries: income and expenses per month of each year, and the sums of each
// way for a year or one of its months.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "reports/ledger_entry.h"

namespace morvane {

struct IncomeAndExpense {
    int64_t income = 0;
    int64_t expense = 0;
    int64_t net() const { return income - expense; }

    friend bool operator==(const IncomeAndExpense&, const IncomeAndExpense&) = default;
};

struct WaySum {
    Text way;
    int64_t amount = 0;
    // The way's part of the sum of all ways, 0 when that sum is 0.
    double share = 0;
};

// Month 0 stands for the whole year.
inline constexpr int32_t whole_year = 0;

class LedgerFigures {
public:
    LedgerFigures(std::span<const LedgerEntry> expenses, std::span<const LedgerEntry> incomes);

    // The years that have entries, ascending.
    const std::vector<int32_t>& years() const { return years_; }
    // Months 1..12 at indexes 0..11; zeros for a year without entries.
    std::array<IncomeAndExpense, 12> months_of(int32_t year) const;
    IncomeAndExpense totals(int32_t year, int32_t month) const;
    // The ways of the period, largest sum first (ties in byte order of the way).
    std::vector<WaySum> expense_ways(int32_t year, int32_t month) const;
    std::vector<WaySum> income_ways(int32_t year, int32_t month) const;

private:
    // An entry reduced to what the figures need; the way as an index into ways_.
    struct Booking {
        int32_t year;
        int32_t month;
        int32_t way;
        int32_t amount;
    };
    std::vector<Booking> book(std::span<const LedgerEntry> entries);
    std::vector<WaySum> ways_of(const std::vector<Booking>& bookings, int32_t year, int32_t month) const;

    std::vector<Text> ways_;
    std::unordered_map<Text, int32_t> way_index_;
    std::vector<Booking> expenses_, incomes_;
    std::vector<int32_t> years_;
    std::unordered_map<int32_t, std::array<IncomeAndExpense, 12>> months_;
};

}  // namespace morvane
