#include "ledger/stored_entries.h"

#include "ledger/data_files.h"
#include "reports/entry_reading.h"

namespace morvane {

std::vector<LedgerEntry> stored_entries(const EntryKind& kind) {
    return read_entries(data_file_path(kind.record_file), kind.fields());
}

}  // namespace morvane
