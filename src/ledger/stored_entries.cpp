/*
 * Reads a kind's record file and words the message for a failed reading.
 */
#include "ledger/stored_entries.h"

#include "ledger/book_changes.h"
#include "ledger/data_files.h"

namespace morvane {

EntryReading stored_entries(const EntryKind& kind) {
    // A named object, so it lasts until read_entries has returned.
    const LedgerLockWait wait;
    return read_entries(data_file_path(kind.record_file), kind.fields());
}

Text entry_reading_failure_text(const EntryKind& kind, const EntryReading& reading) {
    return Text("无法读取") + kind.name + "记录 " + Text(kind.record_file) + "：" +
           data_failure_text(reading.store_code);
}

}  // namespace morvane
