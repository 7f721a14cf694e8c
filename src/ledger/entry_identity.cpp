#include "ledger/entry_identity.h"

#include "store/record_store.h"
#include "ui/widget_ops.h"
#include "values/text_form.h"

namespace morvane {

EntryRowKey entry_row_key(const Widget& list, int32_t row) {
    EntryRowKey key;
    for (int32_t column = 0; column < 4; ++column) key.cells[size_t(column)] = list_cell_text(list, row, column);
    for (int32_t above = 0; above < row; ++above) {
        bool same = true;
        for (int32_t column = 0; column < 4 && same; ++column)
            same = list_cell_text(list, above, column) == key.cells[size_t(column)];
        if (same) ++key.rank;
    }
    return key;
}

std::array<Text, 4> current_entry_cells(const EntryKind& kind) {
    const std::vector<TypedValue> values =
        read_fields({kind.time_field, kind.way_field, kind.amount_field, kind.memo_field});
    std::array<Text, 4> cells;
    for (size_t column = 0; column < 4; ++column) cells[column] = format_value(values[column]);
    return cells;
}

bool find_entry_of_row(const EntryKind& kind, const EntryRowKey& key) {
    const Condition shows_the_row([&kind, &key] {
        // The moment alone rules out almost every record: compare it first.
        if (format_value(read_field(kind.time_field)) != key.cells[0]) return TypedValue::of_bool(false);
        return TypedValue::of_bool(current_entry_cells(kind) == key.cells);
    });
    go_to_first_record();
    if (!find_record(shows_the_row)) return false;
    for (int32_t i = 0; i < key.rank; ++i)
        if (!skip_records(1) || !find_record(shows_the_row)) return false;
    return true;
}

}  // namespace morvane
