#include "ledger/book_changes.h"

#include <limits>
#include <memory>
#include <optional>

#include "ledger/balance.h"
#include "ledger/data_files.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// The names under which the two files are selected while both are open.
constexpr const char* entry_alias = "entries";
constexpr const char* balance_alias = "balance";

std::optional<int32_t> in_balance_range(int64_t value) {
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return std::nullopt;
    return static_cast<int32_t>(value);
}

BookChange failed(int32_t code) { return {BookChange::Outcome::store_failed, code != 0 ? code : -1, 0}; }

// With both files open and the balance held (its file current): plans the
// step, saves the balance, writes the new one, makes the step. Leaves the
// balance file current; gives whether the step was made (and so must be kept).
BookChange change_held_books(const EntryStep& step, bool& keep) {
    keep = false;
    int32_t code = 0;
    const std::optional<int32_t> old_balance = current_balance(code);
    if (!old_balance) return failed(code);

    select_record_file(entry_alias);
    RecordFileInfo entries;
    record_file_info(entries);
    EntryPlan plan = step.plan();
    select_record_file(balance_alias);
    if (plan.verdict == EntryPlan::Verdict::not_found) return {BookChange::Outcome::not_found, 0, 0};
    if (plan.verdict == EntryPlan::Verdict::failed) return failed(plan.store_code);
    const std::optional<int32_t> new_balance = in_balance_range(int64_t{*old_balance} + plan.balance_change);
    if (!new_balance) return {BookChange::Outcome::out_of_range, 0, 0};

    plan.witness.path = entries.full_path;
    const ChangeWitness witnesses[] = {plan.witness};
    if (!save_file_for_change(witnesses) || !replace_balance(*new_balance)) return failed(store_error_code());

    select_record_file(entry_alias);
    const bool made = step.make();
    code = store_error_code();
    select_record_file(balance_alias);
    if (!made) return failed(code);
    keep = true;
    return {BookChange::Outcome::done, 0, *new_balance};
}

// Without a balance file the entry step is made on its own, and the balance
// is left to the next start, which rebuilds a lost balance file from the
// entries.
BookChange change_entries_only(const EntryKind& kind, const EntryStep& step, int32_t balance_code) {
    if (!open_record_file(data_file_path(kind.record_file), entry_alias)) return failed(store_error_code());
    EntryPlan plan = step.plan();
    BookChange change{BookChange::Outcome::balance_lost, balance_code, 0};
    if (plan.verdict == EntryPlan::Verdict::not_found) change = {BookChange::Outcome::not_found, 0, 0};
    else if (plan.verdict == EntryPlan::Verdict::failed) change = failed(plan.store_code);
    else if (!step.make()) change = failed(store_error_code());
    close_record_file(entry_alias);
    return change;
}

}  // namespace

EntryStep adding_entry(const EntryKind& kind, std::vector<FieldValue> values, int32_t amount) {
    auto shared_values = std::make_shared<std::vector<FieldValue>>(std::move(values));
    auto id = std::make_shared<int32_t>(0);
    EntryStep step;
    step.plan = [&kind, amount, id] {
        RecordFileInfo info;
        if (!record_file_info(info)) return EntryPlan{EntryPlan::Verdict::failed, store_error_code(), 0, {}};
        *id = info.header.next_record_id < 1 ? 1 : info.header.next_record_id;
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
    step.plan = [&kind, find = std::move(find)] {
        if (!find()) return EntryPlan{EntryPlan::Verdict::not_found, 0, 0, {}};
        EntryPlan plan;
        const int32_t amount = static_cast<int32_t>(number_of(read_field(kind.amount_field)));
        plan.balance_change = -int64_t{kind.balance_sign} * amount;
        plan.witness = {ChangeWitness::Kind::record_absent, Text(), current_record_id(), Bytes()};
        return plan;
    };
    step.make = [] { return remove_record(); };
    return step;
}

BookChange change_books(const EntryKind& kind, const EntryStep& step) {
    const LedgerLockWait wait;
    // The balance first, then the entries: every copy takes them in this
    // order, so two copies never hold one each while waiting for the other.
    if (!open_record_file(data_file_path(balance_file), balance_alias)) {
        const int32_t code = store_error_code();
        if (code == -3) return change_entries_only(kind, step, code);
        return failed(code);
    }
    if (!begin_file_change()) {
        const BookChange change = failed(store_error_code());
        close_record_file(balance_alias);
        return change;
    }
    BookChange change;
    bool keep = false;
    if (!open_record_file(data_file_path(kind.record_file), entry_alias)) {
        change = failed(store_error_code());
    } else {
        select_record_file(balance_alias);
        change = change_held_books(step, keep);
    }
    // Once the step is made the books count as changed: a failure to sync the
    // balance now leaves its journal, whose witness holds, so it is kept.
    end_file_change(keep);
    close_record_file(entry_alias);
    close_record_file(balance_alias);
    return change;
}

}  // namespace morvane
