// Entries as a CSV file for spreadsheet programs: UTF-8 with a byte-order
// mark (so that they read the Chinese texts right), RFC 4180, a header row,
// the moment as 2026-12-21 08:10:16, then way, amount and memo; a way or memo
// that a spreadsheet would evaluate as a formula is led by an apostrophe.
#pragma once

#include <span>
#include <string>

#include "reports/ledger_entry.h"

namespace morvane {

// The entries of one kind, in the order given, under a header row of the
// column names given (GBK): moment, way, amount, memo.
std::string entries_csv(std::span<const LedgerEntry> entries, const EntryFieldNames& header);

// Both kinds in one file, by moment (an expense before an income of the same
// moment), with a first column 类型 that reads 支出 or 支入.
std::string both_kinds_csv(std::span<const LedgerEntry> expenses, std::span<const LedgerEntry> incomes);

}  // namespace morvane
