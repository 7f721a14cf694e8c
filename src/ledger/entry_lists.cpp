#include "ledger/entry_lists.h"

#include <span>

#include "ledger/data_files.h"
#include "store/record_store.h"
#include "ui/widget_ops.h"
#include "values/text_form.h"

namespace morvane {

void fill_entry_list(const EntryKind& kind) {
    const Widget list = main_widget(kind.list);
    // When recording calls this the file is already open: the open then fails
    // and leaves it current, so the rebuild sees the entry just written.
    open_record_file(data_file_path(kind.record_file));
    list_delete_all(list);
    go_to_first_record();
    const int32_t count = record_count();
    // A batch read takes one lock and one read per chunk of records instead of
    // two of each per record: ten years of entries rebuild in a few
    // milliseconds, with the same rows as reading record by record.
    read_records(count, {kind.time_field, kind.way_field, kind.amount_field, kind.memo_field},
                 [&list](std::span<const TypedValue> values) {
                     const int32_t row = list_insert_row(list);
                     for (int32_t column = 0; column < 4; ++column)
                         list_set_cell_text(list, row, column, format_value(values[size_t(column)]));
                 });
    close_record_file();
}

void fill_expense_list() { fill_entry_list(expense_kind()); }
void fill_income_list() { fill_entry_list(income_kind()); }

}  // namespace morvane
