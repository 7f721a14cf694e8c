// A change of the books: one step on an entry file (an entry added, removed
// or rewritten) together with the balance change it brings and, for a
// deletion or a restore, the change of the kind's recycle bin, whole or
// absent across a kill, a crash or a second copy of the program.
//
// How: the files are held whole from the start, always in the order
// balance, bin, entries, so two copies take turns and never wait for each
// other in a circle. Holding the entry file itself keeps what a step plans
// on (the record it finds by its cells and writes by its place, or the id
// an addition gives) from moving or changing before the step, also when
// there is no balance file (lost, or a folder copied without it) to keep
// the other copies out. The entry step is the one moment the change
// counts: it is made last, and its own final write, synced, decides.
// Before it, every other file saves in its journal what it will
// overwrite, naming the entry step's witness (the record that shows the
// step done: the new record of an addition, the id gone after a removal,
// the whole new bytes of a rewritten record), and is changed and synced.
// A rewrite saves its record in a journal of the entry file too, witnessed
// by those same new bytes: a torn or missing write fails the witness and
// all of it rolls back. The files share one journal, synced once, with one
// sync of their folder (save_files_for_change).
// A kill before the entry step leaves journals whose witness does not hold,
// and whoever next opens those files puts the old bytes back; a kill after
// it leaves journals whose witness holds, and the new bytes stay. The bin
// saves only its last records (save_records_for_change): a deletion appends
// to it and a restore takes out one record, so its journal stays small
// however full the bin is.
//
// A witness must keep holding until its journal is dealt with. An addition
// stays (only a removal can take it away), and every removal from an entry
// file opens the balance and the bin first, which deals with their journals
// while the witness still holds. An id gone from an entry file never comes
// back: ids are never given twice. A witness that does not hold must keep
// not holding just as well: the id that an addition killed before its
// record planned is the one the next addition gives, so every addition
// opens the bin first too (a restore killed so has left its journal there).
//
// At the end the journals are only removed, not first made to stop counting
// (which would cost a sync each): until the data folder is next synced a
// power cut can bring them back, and then their witness must still hold.
// So every change that can take a witness away (an edit rewrites a record,
// a removal takes one out) syncs the data folder before it writes an entry
// file: saving its journals does it, and a removal that saves none (no
// balance file, no bin, the last record cut off) syncs the folder itself.
// All journals of the ledger lie in that one folder. An addition takes no
// witness away and needs no folder sync.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "ledger/entry_kinds.h"
#include "store/record_store.h"
#include "values/other_copy_wait.h"

namespace morvane {

// The wait of every store operation of the ledger for another process's
// locks: the program's one wait for another copy (values/other_copy_wait.h).
inline constexpr int32_t ledger_lock_wait_ms = other_copy_wait_ms;
inline constexpr int32_t ledger_lock_retry_pause_ms = other_copy_retry_pause_ms;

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

// ye.edb's header as seen at one moment. Every change of the books replaces
// the balance record, and the new record takes a new id, so the next id
// grows with every change of either entry file by any copy of the program,
// an edit that keeps the amount included; the file's creation moment tells
// a balance file made anew from the one before. next_id 0: no balance file
// (nothing can then be told from it).
struct BooksMark {
    DateTime created = 0;
    int32_t next_id = 0;
    bool known() const { return next_id != 0; }
    friend bool operator==(const BooksMark&, const BooksMark&) = default;
};

// The mark a change of the books found before it wrote anything and the
// one it left (both unknown without a balance file).
struct BooksMarks {
    BooksMark found;
    BooksMark left;
};

// The balance file's mark now; unknown when it cannot be opened. Leaves the
// file that was current current again.
BooksMark current_books_mark();

// What the entry step will do, worked out with the entry file current and the
// balance held.
struct EntryPlan {
    enum class Verdict { go, not_found, failed };
    Verdict verdict = Verdict::go;
    int32_t store_code = 0;        // for failed
    int64_t balance_change = 0;    // added to the balance
    ChangeWitness witness;         // the record that shows the step done (its path is filled in)
    int32_t rewritten_record = -1; // for a rewrite: the record (the witness shows its new bytes)
};

struct EntryStep {
    bool removes = false;  // takes a record out of the file
    // Rewrites one record in place: the entry file's journal saves that
    // record, witnessed by its own new bytes; make writes and syncs it
    // (sync_file_change), which decides.
    bool rewrites = false;
    std::function<EntryPlan()> plan;
    // With the entry file current: makes the step; false when it failed
    // (nothing done, the store's code left behind).
    std::function<bool()> make;
    // Runs once make succeeded, every file still held and the entry file
    // current as make left it, with the books' marks; may be empty.
    std::function<void(const BooksMarks&)> made;
};

// The change of the kind's recycle bin that completes with the entry step.
struct BinPlan {
    EntryPlan::Verdict verdict = EntryPlan::Verdict::go;
    int32_t store_code = 0;         // for failed
    int32_t first_changed_record = 0;  // the records from here on are saved (the count for an append)
};

struct BinStep {
    bool create = false;  // makes the bin when it is missing
    // With the bin current and held; runs before the entry step's plan.
    std::function<BinPlan()> plan;
    // With the bin current and its last records saved: the change; false
    // when it failed (the store's code left behind).
    std::function<bool()> make;
    // With the bin current once the whole change is on disk and the bin is
    // no longer held (to trim it); may be empty.
    std::function<void()> after;
};

struct BookChange {
    // balance_lost: the balance file is missing; the entry step alone (with
    // the bin's) was made. bin_unusable: the bin cannot be opened or is not a
    // bin of the kind; nothing was made.
    enum class Outcome { done, balance_lost, store_failed, out_of_range, not_found, bin_unusable };
    Outcome outcome = Outcome::done;
    int32_t store_code = 0;  // for store_failed and balance_lost
    int32_t new_balance = 0; // for done
    BooksMarks marks;        // for done; unknown for balance_lost
};

// The step that appends an entry with these field values and amount: the
// record with the id it receives shows it done.
EntryStep adding_entry(const EntryKind& kind, std::vector<FieldValue> values, int32_t amount);

// The step that removes the entry that `find` makes the current record (with
// every record marked deleted): its id, gone from the file, shows it done.
// find gives false when there is no such entry.
EntryStep removing_entry(const EntryKind& kind, std::function<bool()> find);

// Runs the step on the kind's entry file with its balance change and, when
// given, the bin's step. Nothing is stored unless the outcome is done or
// balance_lost. No record file is open afterwards.
BookChange change_books(const EntryKind& kind, const EntryStep& step, const BinStep* bin = nullptr);

}  // namespace morvane
