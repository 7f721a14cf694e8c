#include "ledger/entry_changes.h"

#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/recycle_bin.h"
#include "store/record_store.h"

namespace morvane {
namespace {

ChangeResult failed(ChangeOutcome outcome, int32_t store_code = 0) {
    ChangeResult result;
    result.outcome = outcome;
    result.store_code = store_code;
    return result;
}

ChangeResult store_failure() { return failed(ChangeOutcome::store_failed, store_error_code()); }

// Closes every file a step here opened, however it ends.
struct OpenFiles {
    ~OpenFiles() {
        close_record_file(bin_file_alias);
        close_record_file(entry_file_alias);
    }
};

bool open_entry_file(const EntryKind& kind) {
    return open_record_file(data_file_path(kind.record_file), entry_file_alias);
}

std::vector<FieldValue> as_field_values(const EntryKind& kind, const LedgerEntry& values) {
    return {{kind.time_field, TypedValue::of_date_time(values.moment)},
            {kind.way_field, TypedValue::of_text(values.way)},
            {kind.amount_field, TypedValue::of_integer(values.amount)},
            {kind.memo_field, TypedValue::of_text(values.memo)}};
}

// The result of a change of the books, with the entry as it was before.
ChangeResult of_books(const BookChange& change, const LedgerEntry& entry) {
    ChangeResult result;
    result.entry = entry;
    result.store_code = change.store_code;
    switch (change.outcome) {
    case BookChange::Outcome::done:
        result.new_balance = change.new_balance;
        result.marks = change.marks;
        break;
    case BookChange::Outcome::balance_lost: result.balance_lost = true; break;
    case BookChange::Outcome::store_failed: result.outcome = ChangeOutcome::store_failed; break;
    case BookChange::Outcome::out_of_range: result.outcome = ChangeOutcome::out_of_range; break;
    case BookChange::Outcome::not_found: result.outcome = ChangeOutcome::not_found; break;
    case BookChange::Outcome::bin_unusable: result.outcome = ChangeOutcome::bin_unusable; break;
    }
    return result;
}

bool books_changed(const BookChange& change) {
    return change.outcome == BookChange::Outcome::done || change.outcome == BookChange::Outcome::balance_lost;
}

// The bin's step of a deletion: the entry, as the entry step found it, and
// its deletion moment appended.
BinStep keeping_in_bin(const EntryKind& kind, const LedgerEntry& entry, DateTime now) {
    BinStep bin;
    bin.create = true;
    bin.plan = [] { return BinPlan{EntryPlan::Verdict::go, 0, record_count()}; };
    bin.make = [&kind, &entry, now] {
        std::vector<FieldValue> values = as_field_values(kind, entry);
        values.push_back({deleted_field, TypedValue::of_date_time(now)});
        return append_record(values);
    };
    bin.after = [now] { trim_bin(now); };
    return bin;
}

// The bin's step of a restore: the record of the bin row taken out; `entry`
// receives its values, and `left` the bin's outline once the change is on
// disk (the bin still open then, so the window need not open it again to
// tell whether anyone else changed it).
BinStep taking_from_bin(const EntryKind& kind, const RowKey& bin_key, LedgerEntry& entry,
                        std::optional<BinOutline>& left) {
    BinStep bin;
    bin.plan = [&kind, &bin_key, &entry] {
        if (!find_record_showing(bin_fields(kind), bin_key)) return BinPlan{EntryPlan::Verdict::not_found, 0, 0};
        const std::optional<LedgerEntry> kept = current_entry_values(kind);
        if (!kept) return BinPlan{EntryPlan::Verdict::failed, store_error_code(), 0};
        entry = *kept;
        // Removing it purges every record marked deleted, which a killed
        // erase may have left before it.
        int32_t first_saved = 0;
        if (int32_t code = first_marked_record(record_cursor(), first_saved))
            return BinPlan{EntryPlan::Verdict::failed, code, 0};
        return BinPlan{EntryPlan::Verdict::go, 0, first_saved};
    };
    bin.make = [] { return remove_record(); };
    bin.after = [&left] {
        BinOutline outline;
        if (current_bin_outline(outline)) left = outline;
    };
    return bin;
}

}  // namespace

std::optional<LedgerEntry> current_entry_values(const EntryKind& kind) {
    const std::vector<TypedValue> values = read_fields(entry_field_refs(kind));
    if (store_error_code() != 0 || values.size() != 4) return std::nullopt;
    return LedgerEntry{values[0].as_double(), values[1].as_text(), values[2].as_integer(), values[3].as_text()};
}

ChangeResult read_entry_of_row(const EntryKind& kind, const EntryRowKey& key) {
    const LedgerLockWait wait;  // another copy's change of the file is waited for, not taken for a missing entry
    OpenFiles files;
    if (!open_entry_file(kind)) return store_failure();
    if (!find_entry_of_row(kind, key)) return failed(ChangeOutcome::not_found);
    const std::optional<LedgerEntry> entry = current_entry_values(kind);
    if (!entry) return store_failure();
    ChangeResult result;
    result.entry = *entry;
    return result;
}

ChangeResult rewrite_entry(const EntryKind& kind, const EntryRowKey& key, const LedgerEntry& changed,
                           const std::function<void(const BooksMarks&)>& written) {
    LedgerEntry before;
    EntryStep step;
    step.rewrites = true;
    step.plan = [&] {
        if (!find_entry_of_row(kind, key)) return EntryPlan{EntryPlan::Verdict::not_found, 0, 0, {}};
        const std::optional<LedgerEntry> read = current_entry_values(kind);
        if (!read) return EntryPlan{EntryPlan::Verdict::failed, store_error_code(), 0, {}};
        before = *read;
        EntryPlan plan;
        plan.balance_change = int64_t{kind.balance_sign} * (int64_t{changed.amount} - before.amount);
        // The record as the rewrite leaves it: a kill that rolls the rewrite
        // back must roll the balance back too.
        Bytes rewritten;
        if (!rewritten_record(as_field_values(kind, changed), rewritten))
            return EntryPlan{EntryPlan::Verdict::failed, store_error_code(), 0, {}};
        plan.witness = {ChangeWitness::Kind::record_present, Text(), current_record_id(), rewritten};
        plan.rewritten_record = record_cursor();
        return plan;
    };
    step.make = [&] { return rewrite_record(as_field_values(kind, changed)) && sync_file_change(); };
    step.made = written;
    return of_books(change_books(kind, step), before);
}

ChangeResult remove_entry(const EntryKind& kind, const EntryRowKey& key, bool keep_in_bin, DateTime now) {
    LedgerEntry before;
    int32_t unread = 0;  // the store's code when the entry was found but could not be read
    const EntryStep step = removing_entry(kind, [&] {
        if (!find_entry_of_row(kind, key)) return false;
        const std::optional<LedgerEntry> read = current_entry_values(kind);
        if (!read) unread = store_error_code();
        else before = *read;
        return read.has_value();
    });
    const BinStep bin = keeping_in_bin(kind, before, now);
    const BookChange change = change_books(kind, step, keep_in_bin ? &bin : nullptr);
    if (unread != 0) return failed(ChangeOutcome::store_failed, unread);
    return of_books(change, before);
}

ChangeResult restore_entry(const EntryKind& kind, const RowKey& bin_key,
                           const std::function<void(const BooksMarks&)>& appended) {
    LedgerEntry entry;
    std::optional<BinOutline> bin_left;
    const BinStep bin = taking_from_bin(kind, bin_key, entry, bin_left);
    // The addition is made once the bin has given the entry.
    EntryStep adding;
    EntryStep step;
    step.plan = [&] {
        adding = adding_entry(kind, as_field_values(kind, entry), entry.amount);
        return adding.plan();
    };
    step.make = [&] { return adding.make(); };
    const BookChange change = change_books(kind, step, &bin);
    if (books_changed(change) && appended) {
        // The entry file again, its cursor on the entry just put back.
        if (open_record_file(data_file_path(kind.record_file))) {
            go_to_first_record();
            const int32_t count = record_count();
            if (count > 1) skip_records(count - 1);
            appended(change.marks);
            close_record_file(data_file_path(kind.record_file));
        }
    }
    ChangeResult result = of_books(change, entry);
    result.bin_left = bin_left;
    return result;
}

}  // namespace morvane
