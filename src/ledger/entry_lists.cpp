#include "ledger/entry_lists.h"

#include <array>

#include "ledger/data_files.h"
#include "store/record_store.h"
#include "ui/widget_ops.h"
#include "values/text_form.h"

namespace morvane {

void fill_entry_list(const EntryKind& kind) {
    open_record_file(data_file_path(kind.record_file));
    const Widget list = main_widget(kind.list);
    list_delete_all(list);
    go_to_first_record();
    const int32_t count = record_count();
    const std::array<FieldRef, 4> fields = {kind.time_field, kind.way_field, kind.amount_field, kind.memo_field};
    for (int32_t i = 0; i < count; ++i) {
        // One lock and one read per record rather than four.
        const std::vector<TypedValue> values = read_fields(fields);
        const int32_t row = list_insert_row(list);
        for (int32_t column = 0; column < 4; ++column)
            list_set_cell_text(list, row, column, format_value(values[column]));
        skip_records(1);
    }
    close_record_file();
}

void fill_expense_list() { fill_entry_list(expense_kind()); }
void fill_income_list() { fill_entry_list(income_kind()); }

}  // namespace morvane
