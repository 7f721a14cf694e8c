// A change of the books: one step on an entry file (an entry added, removed
// or rewritten) together with the balance change it brings, whole or absent
// across a kill, a crash or a second copy of the program.
//
// How: the balance file is held whole from the start, so two copies take
// turns. Its old bytes are saved in a journal that names the entry step's
// witness (the record that shows the step done); the new balance is written;
// then the entry step runs, and its own last write, synced, is the moment
// both count. A kill before it puts the old balance back; after it, the
// journal's witness holds and the new balance stays.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ledger/entry_kinds.h"
#include "store/record_store.h"

namespace morvane {

// The wait of every store operation of the ledger for another process's
// locks: long enough for another copy's recording or purge, short enough
// that a copy that is stuck is reported instead of waited for.
inline constexpr int32_t ledger_lock_wait_ms = 2000;
// Tries that often find the moment between two of another copy's changes.
inline constexpr int32_t ledger_lock_retry_pause_ms = 1;

// The store's lock wait and pause between tries set to the ledger's while it lives.
class LedgerLockWait {
public:
    LedgerLockWait() : previous_wait_(lock_wait_time()), previous_pause_(lock_retry_pause()) {
        set_lock_wait_time(ledger_lock_wait_ms);
        set_lock_retry_pause(ledger_lock_retry_pause_ms);
    }
    ~LedgerLockWait() {
        set_lock_wait_time(previous_wait_);
        set_lock_retry_pause(previous_pause_);
    }
    LedgerLockWait(const LedgerLockWait&) = delete;
    LedgerLockWait& operator=(const LedgerLockWait&) = delete;

private:
    int32_t previous_wait_;
    int32_t previous_pause_;
};

// What the entry step will do, worked out with the entry file current and the
// balance held.
struct EntryPlan {
    enum class Verdict { go, not_found, failed };
    Verdict verdict = Verdict::go;
    int32_t store_code = 0;        // for failed
    int64_t balance_change = 0;    // added to the balance
    ChangeWitness witness;         // the record that shows the step done (its path is filled in)
};

struct EntryStep {
    std::function<EntryPlan()> plan;
    // With the entry file current: makes the step; false when it failed
    // (nothing done, the store's code left behind).
    std::function<bool()> make;
};

struct BookChange {
    // balance_lost: the balance file is missing; the entry step alone was made.
    enum class Outcome { done, balance_lost, store_failed, out_of_range, not_found };
    Outcome outcome = Outcome::done;
    int32_t store_code = 0;  // for store_failed and balance_lost
    int32_t new_balance = 0; // for done
};

// The step that appends an entry with these field values and amount: the
// record with the id it receives shows it done.
EntryStep adding_entry(const EntryKind& kind, std::vector<FieldValue> values, int32_t amount);

// The step that removes the entry that `find` makes the current record (with
// every record marked deleted): its id, gone from the file, shows it done.
// find gives false when there is no such entry.
EntryStep removing_entry(const EntryKind& kind, std::function<bool()> find);

// Runs the step on the kind's entry file with its balance change. Nothing
// is stored unless the outcome is done or balance_lost. No record file is open afterwards.
BookChange change_books(const EntryKind& kind, const EntryStep& step);

}  // namespace morvane
