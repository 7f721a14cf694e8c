// Every stored entry of a kind, read from its record file for the reports.
#pragma once

#include <vector>

#include "ledger/entry_kinds.h"
#include "reports/ledger_entry.h"

namespace morvane {

std::vector<LedgerEntry> stored_entries(const EntryKind& kind);

}  // namespace morvane
