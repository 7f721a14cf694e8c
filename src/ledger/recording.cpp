/*
 * Takes an entry from the form's boxes into the books and then brings the window in line with
 * them. record_entry checks the texts and the amount first, hands the values to change_books, and
 * acts on the outcome it gets back. Only a stored entry reaches the list, the log and the form
 * reset; every earlier return leaves the form filled in.
 */
#include "ledger/recording.h"

#include <vector>

#include "ledger/amounts.h"
#include "ledger/balance.h"
#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/entry_lists.h"
#include "ledger/prompts.h"
#include "store/record_store.h"
#include "ui/properties.h"
#include "ui/text_guard.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane {
namespace {

// Reads the box anew on each call, so whatever uses it must run before reset_form empties the
// boxes.
Text form_text(const char* box) { return read_text(main_widget(box)); }

// The moment of the entry: the one picked in the form's "时间" field, or,
// while it says "现在", the click's own moment.
DateTime entry_moment(const EntryKind& kind) {
    const Widget field = main_widget(kind.time_box);
    if (read_text(field) == "现在") return current_date_time();
    return read_property(field, prop::moment).as_double();
}

// The entry's four fields as the form holds them now.
std::vector<FieldValue> entry_values(const EntryKind& kind, int32_t amount) {
    // An empty memo is stored as "无"; log_line reads the box itself and leaves that part empty.
    const Text memo = form_text(kind.memo_box);
    return {
        {kind.time_field, TypedValue::of_date_time(entry_moment(kind))},
        {kind.way_field, TypedValue::of_text(form_text(kind.way_box))},
        {kind.amount_field, TypedValue::of_integer(amount)},
        {kind.memo_field, TypedValue::of_text(memo.empty() ? Text("无") : memo)},
    };
}

// The list after a recording: from the entry file with its cursor on the last
// record, which the fill takes for the new one when nothing else changed.
void fill_list_after_recording(const EntryKind& kind, const BooksMarks& marks) {
    open_record_file(data_file_path(kind.record_file));
    const int32_t count = record_count();
    go_to_first_record();
    // Skipping counts from the first record: with 5 records, a skip of 4 lands on the last. With
    // one record the cursor is already there.
    if (count > 1) skip_records(count - 1);
    fill_entry_list_after_recording(kind, marks);  // closes the file
}

// The time is the moment of logging, not the entry's own: an entry dated yesterday is still logged
// under the present time. The amount appears as typed, not as the parsed number.
Text log_line(const EntryKind& kind) {
    Text line = kind.log_prefix;
    line += format_date_time(current_date_time());
    line += '_';
    line += form_text(kind.way_box);
    line += '_';
    line += form_text(kind.amount_box);
    line += '_';
    line += form_text(kind.memo_box);
    line += "\r\n";
    return line;
}

void reset_form(const EntryKind& kind) {
    write_integer(main_widget(kind.way_combo), prop::current_item, -1);
    write_integer(main_widget(kind.amount_combo), prop::current_item, -1);
    write_text(main_widget(kind.memo_box), Text());
    write_text(main_widget(kind.amount_box), Text());
    write_text(main_widget(kind.way_box), Text());
    write_text(main_widget(kind.time_box), "现在");
}

}  // namespace

void record_entry(const EntryKind& kind) {
    if (!box_texts_fit_gbk({main_widget(kind.way_box), main_widget(kind.amount_box), main_widget(kind.memo_box)},
                           prompt_caption)) {
        return;
    }
    // Parsed once, so the stored amount field and the change to the books rest on the same number.
    const std::optional<int32_t> amount = whole_amount(form_text(kind.amount_box));
    if (!amount) {
        tell(Text("金额超出可记录的范围，未新增") + kind.name);
        return;
    }
    const BookChange change = change_books(kind, adding_entry(kind, entry_values(kind, *amount), *amount));
    if (change.outcome == BookChange::Outcome::out_of_range) {
        tell(Text("新的余额将超出可记录的范围，未新增") + kind.name);
        return;
    }
    // With balance_lost the entry itself is in its file and only the balance failed, so it counts
    // as stored: the list and the log must still show it.
    const bool stored = change.outcome == BookChange::Outcome::done || change.outcome == BookChange::Outcome::balance_lost;
    if (!stored) {
        tell(Text("未能新增") + kind.name + "：" + data_failure_text(change.store_code));
        return;
    }
    tell(kind.success_message);
    // Runs once the user has closed the success box. The marks from the change let the fill judge
    // whether anything else changed meanwhile.
    fill_list_after_recording(kind, change.marks);
    edit_append_text(main_widget("编辑框当前操作"), log_line(kind));
    // The balance line is rewritten only when the new balance was really stored; otherwise it
    // keeps its old text and the user is told why.
    if (change.outcome == BookChange::Outcome::done) write_balance_line(change.new_balance);
    else tell(Text("余额未能更新：") + data_failure_text(change.store_code));
    reset_form(kind);
}

void record_income() { record_entry(income_kind()); }
void record_expense() { record_entry(expense_kind()); }

}  // namespace morvane
