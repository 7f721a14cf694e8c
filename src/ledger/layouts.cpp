/*
 * Keeps the field descriptors of the record files and recycle bins in one shared static object and
 * hands them out as spans that view its vectors. build_layouts fills them from the two entry
 * kinds, and release_layouts empties them. A span taken before either call must not be used after
 * it, since both change the vectors underneath.
 */
#include "ledger/layouts.h"

#include <vector>

#include "ledger/balance.h"
#include "ledger/entry_kinds.h"

namespace morvane {
namespace {

struct Layouts {
    std::vector<FieldInf> expense;
    std::vector<FieldInf> income;
    std::vector<FieldInf> balance;
    std::vector<FieldInf> expense_bin;
    std::vector<FieldInf> income_bin;
};

Layouts& layouts() {
    static Layouts instance;
    return instance;
}

// Every descriptor starts as {empty, 0, 20}; only names, types and the text
// capacities are set, so the other fields keep the 20.
std::vector<FieldInf> entry_layout(const EntryKind& kind) {
    std::vector<FieldInf> fields(4);
    fields[0].name = kind.time_field;
    fields[0].type = field_type::DateTime;
    fields[1].name = kind.way_field;
    fields[1].type = field_type::Text;
    fields[1].max_text_length = 50;
    fields[2].name = kind.amount_field;
    fields[2].type = field_type::Integer;
    fields[3].name = kind.memo_field;
    fields[3].type = field_type::Text;
    fields[3].max_text_length = 100;
    return fields;
}

// Extends the entry layout instead of repeating it, so the entry's fields keep indexes 0 to 3 in a
// bin and the deletion time comes last, at index 4.
std::vector<FieldInf> recycle_layout(const EntryKind& kind) {
    std::vector<FieldInf> fields = entry_layout(kind);
    fields.emplace_back();
    fields.back().name = deleted_field;
    fields.back().type = field_type::DateTime;
    return fields;
}

}  // namespace

void build_layouts() {
    Layouts& all = layouts();
    all.expense = entry_layout(expense_kind());
    all.income = entry_layout(income_kind());
    // assign replaces the old content, so building twice still leaves one field here.
    all.balance.assign(1, FieldInf{});
    all.balance[0].name = balance_field;
    all.balance[0].type = field_type::Integer;
    all.expense_bin = recycle_layout(expense_kind());
    all.income_bin = recycle_layout(income_kind());
}

void release_layouts() {
    Layouts& all = layouts();
    all.expense.clear();
    all.income.clear();
    all.balance.clear();
    all.expense_bin.clear();
    all.income_bin.clear();
}

std::span<const FieldInf> expense_layout() { return layouts().expense; }
std::span<const FieldInf> income_layout() { return layouts().income; }
std::span<const FieldInf> balance_layout() { return layouts().balance; }
std::span<const FieldInf> bin_layout(const EntryKind& kind) {
    // Only the sign counts: a balance_sign of 1 gives the income bin, and -1 or 0 the expense bin.
    return kind.balance_sign > 0 ? layouts().income_bin : layouts().expense_bin;
}

}  // namespace morvane
