// The changes to a stored entry after it was recorded: editing it in place,
// deleting it (keeping it in the recycle bin), and putting a deleted entry
// back. Each finds its record as a list row shows it (entry_identity.h),
// keeps the balance in step, and changes nothing when the record is not
// found or the balance would leave its range.
#pragma once

#include <optional>

#include <cstdint>
#include <functional>
#include <vector>

#include "ledger/book_changes.h"
#include "ledger/entry_identity.h"
#include "ledger/entry_kinds.h"
#include "ledger/recycle_bin.h"
#include "reports/ledger_entry.h"

namespace morvane {

// The four fields of the current record of the kind's entry file (or bin);
// nothing, with the store's code left behind, when they could not be read:
// the empty values a failed read gives would pass for the entry.
std::optional<LedgerEntry> current_entry_values(const EntryKind& kind);

enum class ChangeOutcome {
    done,
    not_found,     // the row's record has changed or gone: nothing written
    out_of_range,  // the balance would leave the signed 32-bit range: nothing written
    bin_unusable,  // the recycle bin cannot keep the entry: nothing deleted
    store_failed,  // a file could not be read or written (store_code)
};

struct ChangeResult {
    ChangeOutcome outcome = ChangeOutcome::done;
    int32_t store_code = 0;
    LedgerEntry entry;      // the entry as it was stored before the change
    // done: the balance stored with the change; balance_lost: ye.edb is gone
    // and only the entry changed (store_code says why).
    int32_t new_balance = 0;
    bool balance_lost = false;
    BooksMarks marks;  // done: the balance file's marks before and after the change
    // A restore that took its record out of the bin: the bin's outline read
    // once the change was on disk, as a read of the bin after it would find
    // it (nothing when it could not be read).
    std::optional<BinOutline> bin_left;
};

// The record behind an entry row: its values, or not_found.
ChangeResult read_entry_of_row(const EntryKind& kind, const EntryRowKey& key);

// Writes `changed` into the record of the row in place and moves the balance
// by the kind's sign times the difference of the amounts.
// `written` runs after the write, with the books still held, the entry file
// current and its cursor on the record, and the change's marks (to show the
// changed row without reading the whole file).
ChangeResult rewrite_entry(const EntryKind& kind, const EntryRowKey& key, const LedgerEntry& changed,
                           const std::function<void(const BooksMarks&)>& written = {});

// Removes the record of the row and takes its amount back out of the
// balance. With keep_in_bin the entry goes to the kind's recycle bin in the
// same change (book_changes.h), with `now` as its deletion moment; when the
// bin cannot take it the result is bin_unusable and nothing is deleted.
ChangeResult remove_entry(const EntryKind& kind, const EntryRowKey& key, bool keep_in_bin, DateTime now);

// Puts the deleted entry of a bin row (key over bin_fields) back at the end
// of the entry file with its own moment, moves the balance as recording
// does, and takes it out of the bin, all in one change.
// `appended` runs once the entry is back, with the entry file current, its
// cursor on the new record, and the change's marks; it may close the file.
// The result tells the bin's outline as the restore left it (bin_left).
ChangeResult restore_entry(const EntryKind& kind, const RowKey& bin_key,
                           const std::function<void(const BooksMarks&)>& appended = {});

}  // namespace morvane
