#include "ledger/entry_changes.h"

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

std::vector<FieldValue> as_field_values(const EntryKind& kind, const EntryValues& values) {
    return {{kind.time_field, TypedValue::of_date_time(values.moment)},
            {kind.way_field, TypedValue::of_text(values.way)},
            {kind.amount_field, TypedValue::of_integer(values.amount)},
            {kind.memo_field, TypedValue::of_text(values.memo)}};
}

// The result of a change of the books, with the entry as it was before.
ChangeResult of_books(const BookChange& change, const EntryValues& entry) {
    ChangeResult result;
    result.entry = entry;
    result.store_code = change.store_code;
    switch (change.outcome) {
    case BookChange::Outcome::done: result.new_balance = change.new_balance; break;
    case BookChange::Outcome::balance_lost: result.balance_lost = true; break;
    case BookChange::Outcome::store_failed: result.outcome = ChangeOutcome::store_failed; break;
    case BookChange::Outcome::out_of_range: result.outcome = ChangeOutcome::out_of_range; break;
    case BookChange::Outcome::not_found: result.outcome = ChangeOutcome::not_found; break;
    }
    return result;
}

bool books_changed(const BookChange& change) {
    return change.outcome == BookChange::Outcome::done || change.outcome == BookChange::Outcome::balance_lost;
}

// Moves the current file's cursor to the record with the id.
bool find_record_id(int32_t id) {
    const Condition has_the_id([id] { return TypedValue::of_bool(current_record_id() == id); });
    go_to_first_record();
    return find_record(has_the_id);
}

// Takes the record with the id out of the kind's bin, if it is there.
void remove_from_bin(const EntryKind& kind, int32_t id, int32_t& store_code) {
    OpenFiles files;
    if (!open_bin(kind, false, store_code)) return;
    if (find_record_id(id) && !remove_record()) store_code = store_error_code();
}

}  // namespace

EntryValues current_entry_values(const EntryKind& kind) {
    const std::vector<TypedValue> values = read_fields(entry_field_refs(kind));
    return {values[0].as_double(), values[1].as_text(), values[2].as_integer(), values[3].as_text()};
}

ChangeResult read_entry_of_row(const EntryKind& kind, const EntryRowKey& key) {
    OpenFiles files;
    if (!open_entry_file(kind)) return store_failure();
    if (!find_entry_of_row(kind, key)) return failed(ChangeOutcome::not_found);
    ChangeResult result;
    result.entry = current_entry_values(kind);
    return result;
}

ChangeResult rewrite_entry(const EntryKind& kind, const EntryRowKey& key, const EntryValues& changed,
                           const std::function<void()>& written) {
    EntryValues before;
    EntryStep step;
    step.plan = [&] {
        if (!find_entry_of_row(kind, key)) return EntryPlan{EntryPlan::Verdict::not_found, 0, 0, {}};
        before = current_entry_values(kind);
        EntryPlan plan;
        plan.balance_change = int64_t{kind.balance_sign} * (int64_t{changed.amount} - before.amount);
        // The record as the rewrite leaves it: a kill that rolls the rewrite
        // back must roll the balance back too.
        Bytes rewritten;
        if (!rewritten_record(as_field_values(kind, changed), rewritten))
            return EntryPlan{EntryPlan::Verdict::failed, store_error_code(), 0, {}};
        plan.witness = {ChangeWitness::Kind::record_present, Text(), current_record_id(), rewritten};
        return plan;
    };
    step.make = [&] {
        if (!rewrite_record(as_field_values(kind, changed))) return false;
        if (written) written();
        return true;
    };
    return of_books(change_books(kind, step), before);
}

ChangeResult remove_entry(const EntryKind& kind, const EntryRowKey& key, bool keep_in_bin, DateTime now) {
    // The bin keeps the entry before it leaves its file: a kill in between
    // leaves it in both places, never in neither.
    int32_t kept_id = 0;
    if (keep_in_bin) {
        const ChangeResult found = read_entry_of_row(kind, key);
        if (found.outcome != ChangeOutcome::done) return found;
        OpenFiles files;
        int32_t bin_code = 0;
        if (!open_bin(kind, true, bin_code)) return failed(ChangeOutcome::bin_unusable, bin_code);
        std::vector<FieldValue> values = as_field_values(kind, found.entry);
        values.push_back({deleted_field, TypedValue::of_date_time(now)});
        if (!append_record(values)) return failed(ChangeOutcome::bin_unusable, store_error_code());
        kept_id = current_record_id();
        trim_bin(kind, now);
    }
    EntryValues before;
    const BookChange change = change_books(kind, removing_entry(kind, [&] {
                                               if (!find_entry_of_row(kind, key)) return false;
                                               before = current_entry_values(kind);
                                               return true;
                                           }));
    if (!books_changed(change) && kept_id > 0) {
        int32_t ignored = 0;
        remove_from_bin(kind, kept_id, ignored);
    }
    return of_books(change, before);
}

ChangeResult restore_entry(const EntryKind& kind, const RowKey& bin_key, const std::function<void()>& appended) {
    EntryValues entry;
    int32_t bin_id = 0;
    {
        OpenFiles files;
        int32_t bin_code = 0;
        if (!open_bin(kind, false, bin_code))
            return failed(bin_code == -3 ? ChangeOutcome::not_found : ChangeOutcome::store_failed, bin_code);
        if (!find_record_showing(bin_fields(kind), bin_key)) return failed(ChangeOutcome::not_found);
        entry = current_entry_values(kind);
        bin_id = current_record_id();
    }
    const BookChange change = change_books(kind, adding_entry(kind, as_field_values(kind, entry), entry.amount));
    ChangeResult result = of_books(change, entry);
    if (!books_changed(change)) return result;
    if (appended) {
        // The entry file again, its cursor on the entry just put back.
        if (open_record_file(data_file_path(kind.record_file))) {
            go_to_first_record();
            const int32_t count = record_count();
            if (count > 1) skip_records(count - 1);
            appended();
            close_record_file(data_file_path(kind.record_file));
        }
    }
    // Back in its file before it leaves the bin: a failure here leaves it in
    // both places rather than in neither.
    remove_from_bin(kind, bin_id, result.store_code);
    return result;
}

}  // namespace morvane
