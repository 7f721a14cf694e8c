// Every entry of a record file, in file order.
#pragma once

#include <vector>

#include "reports/ledger_entry.h"

namespace morvane {

// Opens the file, reads its records and closes it again. A file that cannot
// be opened reads as no entries, as its list shows none.
std::vector<LedgerEntry> read_entries(const Text& path, const EntryFieldNames& fields);

}  // namespace morvane
