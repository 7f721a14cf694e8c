#include "ledger/book_changes.h"

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "ledger/balance.h"
#include "ledger/data_files.h"
#include "ledger/recycle_bin.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// The names under which the files are selected while they are open together.
constexpr const char* entry_alias = "entries";
constexpr const char* balance_alias = "balance";

std::optional<int32_t> in_balance_range(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

BookChange failed(int32_t code) { return {BookChange::Outcome::store_failed, code != 0 ? code : -1, 0, {}}; }
BookChange not_found() { return {BookChange::Outcome::not_found, 0, 0, {}}; }

BooksMark mark_of_current_file() {
    RecordCounters counters;
    if (!record_file_counters(counters)) return {};
    return {counters.created, counters.next_record_id};
}

// What a change has open and held.
struct HeldBooks {
    bool balance = false;       // ye.edb, held
    int32_t balance_code = 0;   // why ye.edb is not open, when it is missing
    bool bin = false;           // the bin, held
    bool bin_open = false;
    bool entries = false;       // the entry file, held
};

// Opening the bin for writing puts right what a killed change left in it,
// while the entry file still shows what its journal's witness looks for.
// While the balance is held no other copy's change of the books can be
// under way in the bin, and a bin without a journal beside it has nothing
// to put right: it is then not opened at all.
void settle_bin(const EntryKind& kind, bool balance_held) {
    const Text path = data_file_path(kind.bin_file);
    if (balance_held && !journal_lies_beside(path)) return;
    if (open_record_file(path, bin_file_alias)) close_record_file(bin_file_alias);
}

// Opens and holds the files in the one order every copy keeps: balance, bin, entries.
BookChange hold_books(const EntryKind& kind, const EntryStep& step, const BinStep* bin, HeldBooks& held) {
    if (open_record_file(data_file_path(balance_file), balance_alias)) {
        if (!begin_file_change()) return failed(store_error_code());
        held.balance = true;
    } else if (store_error_code() == -3) {
        // Without a balance file the steps are made on their own, and the
        // balance is left to the next start, which rebuilds a lost balance
        // file from the entries.
        held.balance_code = -3;
    } else {
        return failed(store_error_code());
    }
    if (bin) {
        int32_t code = 0;
        if (!open_bin(kind, bin->create, code)) return {BookChange::Outcome::bin_unusable, code, 0, {}};
        held.bin_open = true;
        if (!begin_file_change()) return failed(store_error_code());
        held.bin = true;
    } else if (!step.rewrites) {
        // A removal takes away a record, an addition adds one under the id
        // the next record gets: either can make the witness of a change
        // left in the bin hold that did not happen (the deletion into it of
        // that record, or a restore planned under that id and killed before
        // its entry was added), so the bin is put right first. An edit
        // changes no record's presence.
        settle_bin(kind, held.balance);
    }
    if (!open_record_file(data_file_path(kind.record_file), entry_alias)) return failed(store_error_code());
    // A removal or a rewrite finds its record and then writes it by its
    // place, an addition plans the id its record gets: held from before the
    // plan, no other copy can move, change or add records in between. The
    // balance file, held first, keeps the others out too, but only while
    // there is one.
    if (!begin_file_change()) return failed(store_error_code());
    held.entries = true;
    return {};
}

// Saves every held file's journal, all naming the entry step's witness, so
// that they share one journal, with one sync of the data folder for it. A removal that saves no journal
// (no balance file, no bin, the last record cut off) syncs the folder
// itself: journals of earlier changes, only removed, must not come back
// after it takes away what they witness.
bool save_held_books(const EntryStep& step, const BinPlan& bin_plan, const EntryPlan& plan, const HeldBooks& held) {
    const ChangeWitness witnesses[] = {plan.witness};
    std::vector<ChangeSave> saves;
    if (held.balance) saves.push_back({balance_alias, -1, 0, witnesses});
    if (held.bin) saves.push_back({bin_file_alias, bin_plan.first_changed_record, 0, witnesses});
    if (step.rewrites) saves.push_back({entry_alias, plan.rewritten_record, 1, witnesses});
    if (saves.empty()) return !step.removes || (select_record_file(entry_alias) && sync_file_folder());
    return save_files_for_change(saves);
}

// With the files held: plans the steps, saves the balance and the bin,
// writes them, and makes the entry step last. Gives in `keep` whether the
// entry step was made (and so every saved change must be kept).
BookChange change_held_books(const EntryStep& step, const BinStep* bin, const HeldBooks& held, bool& keep) {
    keep = false;
    int32_t code = 0;
    std::optional<int32_t> old_balance;
    if (held.balance) {
        select_record_file(balance_alias);
        old_balance = current_balance(code);
        if (!old_balance) return failed(code);
    }
    BinPlan bin_plan;
    if (bin) {
        select_record_file(bin_file_alias);
        bin_plan = bin->plan();
        if (bin_plan.verdict == EntryPlan::Verdict::not_found) return not_found();
        if (bin_plan.verdict == EntryPlan::Verdict::failed) return failed(bin_plan.store_code);
    }

    select_record_file(entry_alias);
    RecordFileInfo entries;
    record_file_info(entries);
    EntryPlan plan = step.plan();
    if (plan.verdict == EntryPlan::Verdict::not_found) return not_found();
    if (plan.verdict == EntryPlan::Verdict::failed) return failed(plan.store_code);
    plan.witness.path = entries.full_path;
    if (step.rewrites && plan.rewritten_record < 0) return failed(-60);

    std::optional<int32_t> new_balance;
    if (held.balance) {
        new_balance = in_balance_range(int64_t{*old_balance} + plan.balance_change);
        if (!new_balance) return {BookChange::Outcome::out_of_range, 0, 0, {}};
    }
    if (!save_held_books(step, bin_plan, plan, held)) return failed(store_error_code());
    BooksMarks marks;
    if (held.balance) {
        select_record_file(balance_alias);
        marks.found = mark_of_current_file();
        if (!replace_balance(*new_balance)) return failed(store_error_code());
        marks.left = mark_of_current_file();
    }
    if (bin) {
        select_record_file(bin_file_alias);
        // A bin that cannot take the change is one that cannot keep the entry.
        if (!bin->make()) return {BookChange::Outcome::bin_unusable, store_error_code(), 0, {}};
    }
    // Both on the disk before the entry step writes anything: a power cut
    // after the step must find them changed.
    if (held.balance && !(select_record_file(balance_alias) && sync_file_change())) return failed(store_error_code());
    if (bin && !(select_record_file(bin_file_alias) && sync_file_change()))
        return {BookChange::Outcome::bin_unusable, store_error_code(), 0, {}};

    select_record_file(entry_alias);
    if (!step.make()) return failed(store_error_code());
    keep = true;
    if (step.made) step.made(marks);
    if (!held.balance) return {BookChange::Outcome::balance_lost, held.balance_code, 0, {}};
    return {BookChange::Outcome::done, 0, *new_balance, marks};
}

// Ends the held changes, keeping them once the entry step is made (a failure
// to sync them now leaves their journals, whose witness holds), and closes
// every file the change opened.
void release_books(const BinStep* bin, const HeldBooks& held, bool keep) {
    if (held.entries && select_record_file(entry_alias)) end_file_change(keep);
    close_record_file(entry_alias);
    if (held.bin && select_record_file(bin_file_alias)) end_file_change(keep);
    if (held.balance && select_record_file(balance_alias)) end_file_change(keep);
    if (keep && held.bin && bin->after && select_record_file(bin_file_alias)) bin->after();
    if (held.bin_open) close_record_file(bin_file_alias);
    close_record_file(balance_alias);
}

}  // namespace

EntryStep adding_entry(const EntryKind& kind, std::vector<FieldValue> values, int32_t amount) {
    auto shared_values = std::make_shared<std::vector<FieldValue>>(std::move(values));
    auto id = std::make_shared<int32_t>(0);
    EntryStep step;
    step.plan = [&kind, amount, id] {
        RecordCounters counters;
        if (!record_file_counters(counters)) return EntryPlan{EntryPlan::Verdict::failed, store_error_code(), 0, {}};
        *id = counters.next_record_id < 1 ? 1 : counters.next_record_id;
        EntryPlan plan;
        plan.balance_change = int64_t{kind.balance_sign} * amount;
        plan.witness = {ChangeWitness::Kind::record_present, Text(), *id, Bytes()};
        return plan;
    };
    step.make = [shared_values, id] { return append_record(*shared_values, *id); };
    return step;
}

EntryStep removing_entry(const EntryKind& kind, std::function<bool()> find) {
    EntryStep step;
    step.removes = true;
    step.plan = [&kind, find = std::move(find)] {
        if (!find()) return EntryPlan{EntryPlan::Verdict::not_found, 0, 0, {}};
        EntryPlan plan;
        const TypedValue stored_amount = read_field(kind.amount_field);
        // An amount that could not be read would leave the balance as if nothing was taken out.
        if (store_error_code() != 0) return EntryPlan{EntryPlan::Verdict::failed, store_error_code(), 0, {}};
        const int32_t amount = static_cast<int32_t>(number_of(stored_amount));
        plan.balance_change = -int64_t{kind.balance_sign} * amount;
        plan.witness = {ChangeWitness::Kind::record_absent, Text(), current_record_id(), Bytes()};
        return plan;
    };
    step.make = [] { return remove_record(); };
    return step;
}

BooksMark current_books_mark() {
    const LedgerLockWait wait;
    RecordFileInfo before;
    const bool had_current = record_file_info(before);
    BooksMark mark;
    constexpr const char* mark_alias = "books_mark";
    if (open_record_file(data_file_path(balance_file), mark_alias)) {
        mark = mark_of_current_file();
        close_record_file(mark_alias);
    }
    if (had_current) select_record_file(before.full_path);
    return mark;
}

BookChange change_books(const EntryKind& kind, const EntryStep& step, const BinStep* bin) {
    const LedgerLockWait wait;
    HeldBooks held;
    bool keep = false;
    BookChange change = hold_books(kind, step, bin, held);
    if (change.outcome == BookChange::Outcome::done) change = change_held_books(step, bin, held, keep);
    release_books(bin, held, keep);
    return change;
}

}  // namespace morvane
