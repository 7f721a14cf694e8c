// Every entry of a record file, in file order.
#pragma once

#include <cstdint>
#include <vector>

#include "reports/ledger_entry.h"

namespace morvane {

// What a read gave: every entry, or the store's code of the step that
// failed (the entries then stand for nothing: a report made of them would
// show a part of the ledger as if it were all of it).
struct EntryReading {
    std::vector<LedgerEntry> entries;
    int32_t store_code = 0;
    bool read() const { return store_code == 0; }
};

// Opens the file (open_record_file_to_read: a file that may only be read is
// read too), reads its records and closes it again, waiting for other
// processes' locks as long as the store's lock wait allows.
EntryReading read_entries(const Text& path, const EntryFieldNames& fields);

}  // namespace morvane
