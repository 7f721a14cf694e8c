#include "ledger/entry_lists.h"

#include <array>

#include "ledger/data_files.h"
#include "ledger/entry_file_snapshot.h"
#include "store/record_store.h"
#include "ui/widget_ops.h"
#include "values/text_form.h"

namespace morvane {

namespace {

void add_row(const Widget& list, const EntryValues& values) {
    const int32_t row = list_insert_row(list);
    for (int32_t column = 0; column < 4; ++column) list_set_cell_text(list, row, column, format_value(values[column]));
}

}  // namespace

void fill_entry_list(const EntryKind& kind) {
    const Widget list = main_widget(kind.list);
    // Held alone (share mode 4), the file has no other store user that could
    // be writing, so one read of the whole file gives the same rows as a read
    // per record: ten years of entries in a blink instead of seconds.
    const Text path = data_file_path(kind.record_file);
    if (open_record_file(path, {}, false, 4)) {
        if (const auto entries = read_entry_snapshot(kind)) {
            list_delete_all(list);
            for (const EntryValues& values : *entries) add_row(list, values);
            close_record_file();
            return;
        }
    } else if (store_error_code() != -38) {
        open_record_file(path);  // another program has it open: share it
    }
    list_delete_all(list);
    go_to_first_record();
    const int32_t count = record_count();
    const std::array<FieldRef, 4> fields = {kind.time_field, kind.way_field, kind.amount_field, kind.memo_field};
    for (int32_t i = 0; i < count; ++i) {
        // One lock and one read per record rather than four.
        const std::vector<TypedValue> values = read_fields(fields);
        add_row(list, {values[0], values[1], values[2], values[3]});
        skip_records(1);
    }
    close_record_file();
}

void fill_expense_list() { fill_entry_list(expense_kind()); }
void fill_income_list() { fill_entry_list(income_kind()); }

}  // namespace morvane
