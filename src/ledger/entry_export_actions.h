// "导出…": the entries a list shows, or both kinds of the whole ledger, to a
// CSV file the user picks.
#pragma once

#include "ledger/entry_kinds.h"

namespace morvane {

// The rows the kind's list shows now (after search, period and sort).
void export_shown_entries(const EntryKind& kind);
// Every stored expense and income, read from the files, by moment.
void export_whole_ledger();

}  // namespace morvane
