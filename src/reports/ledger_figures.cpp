/*
 * Reduces the entries once to bookings of year, month, way and amount, and answers every question
 * from those. Expenses and incomes share one list of ways, so an index means the same way in both.
 * Month and year totals come from sums gathered in the constructor, while sums by way are added up
 * from the bookings at each call.
 */
#include "reports/ledger_figures.h"

#include <algorithm>

#include "values/date_time.h"

namespace morvane {

// book() fills ways_ and way_index_ while the initialisers run. This works because the class
// declares both before expenses_ and incomes_; declared later, they would be used before they are
// constructed.
LedgerFigures::LedgerFigures(std::span<const LedgerEntry> expenses, std::span<const LedgerEntry> incomes)
    : expenses_(book(expenses)), incomes_(book(incomes)) {
    // The first booking of a year creates its twelve months as zeros, so a year with entries of
    // one kind has figures for the other.
    for (const Booking& b : expenses_) months_[b.year][size_t(b.month - 1)].expense += b.amount;
    for (const Booking& b : incomes_) months_[b.year][size_t(b.month - 1)].income += b.amount;
    for (const auto& [year, months] : months_) years_.push_back(year);
    std::sort(years_.begin(), years_.end());
}

std::vector<LedgerFigures::Booking> LedgerFigures::book(std::span<const LedgerEntry> entries) {
    std::vector<Booking> bookings;
    bookings.reserve(entries.size());
    for (const LedgerEntry& entry : entries) {
        const MomentParts parts = moment_parts(entry.moment);
        // A new way gets the count of ways so far as its index; a known one keeps its own. Ways A,
        // B, A give 0, 1, 0.
        auto [place, added] = way_index_.try_emplace(entry.way, static_cast<int32_t>(ways_.size()));
        if (added) ways_.push_back(entry.way);
        bookings.push_back({parts.year, parts.month, place->second, entry.amount});
    }
    return bookings;
}

std::array<IncomeAndExpense, 12> LedgerFigures::months_of(int32_t year) const {
    const auto found = months_.find(year);
    return found == months_.end() ? std::array<IncomeAndExpense, 12>{} : found->second;
}

IncomeAndExpense LedgerFigures::totals(int32_t year, int32_t month) const {
    const std::array<IncomeAndExpense, 12> months = months_of(year);
    if (month != whole_year) return month >= 1 && month <= 12 ? months[size_t(month - 1)] : IncomeAndExpense{};
    IncomeAndExpense sum;
    for (const IncomeAndExpense& m : months) {
        sum.income += m.income;
        sum.expense += m.expense;
    }
    return sum;
}

std::vector<WaySum> LedgerFigures::ways_of(const std::vector<Booking>& bookings, int32_t year, int32_t month) const {
    std::vector<int64_t> sums(ways_.size(), 0);
    // Kept apart from the sums so that a way whose amounts cancel out, such as 50 and -50, is
    // still listed.
    std::vector<bool> seen(ways_.size(), false);
    int64_t total = 0;
    for (const Booking& b : bookings) {
        if (b.year != year || (month != whole_year && b.month != month)) continue;
        sums[size_t(b.way)] += b.amount;
        seen[size_t(b.way)] = true;
        total += b.amount;
    }
    std::vector<WaySum> result;
    for (size_t i = 0; i < ways_.size(); ++i) {
        if (!seen[i]) continue;
        result.push_back({ways_[i], sums[i], total == 0 ? 0.0 : double(sums[i]) / double(total)});
    }
    std::sort(result.begin(), result.end(), [](const WaySum& a, const WaySum& b) {
        return a.amount != b.amount ? a.amount > b.amount : a.way < b.way;
    });
    return result;
}

std::vector<WaySum> LedgerFigures::expense_ways(int32_t year, int32_t month) const {
    return ways_of(expenses_, year, month);
}

std::vector<WaySum> LedgerFigures::income_ways(int32_t year, int32_t month) const {
    return ways_of(incomes_, year, month);
}

}  // namespace morvane
