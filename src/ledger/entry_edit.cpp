#include "ledger/entry_edit.h"

#include <optional>

#include "ledger/amounts.h"
#include "ledger/balance.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_lists.h"
#include "ledger/prompts.h"
#include "ui/properties.h"
#include "ui/text_guard.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// The entry the open dialog edits: its row as the list showed it when the
// dialog opened, and its stored values then.
struct EditSession {
    const EntryKind* kind = nullptr;
    int32_t row = -1;
    EntryRowKey key;
    LedgerEntry stored;
};

EditSession& session() {
    static EditSession open;
    return open;
}

Text dialog_text(const char* name) { return read_text(edit_widget(name)); }

// The texts of the dialog's boxes as 确定 found them: the entry is made of
// them and the log line shows them, read once for both.
struct TypedTexts {
    Text way = dialog_text("组合框方式");
    Text amount = dialog_text("编辑框金额");
    Text memo = dialog_text("编辑框备注");
};

// The entry as the dialog's fields now give it; nothing when the amount
// lies outside its field's range.
std::optional<LedgerEntry> entry_in_dialog(const EditSession& edit, const TypedTexts& typed) {
    const std::optional<int32_t> amount = whole_amount(typed.amount);
    if (!amount) return std::nullopt;
    LedgerEntry entry;
    // An unchanged moment keeps its stored value to the last bit.
    const DateTime shown = read_property(edit_widget("编辑框时间"), prop::moment).as_double();
    entry.moment = format_date_time(shown) == format_date_time(edit.stored.moment) ? edit.stored.moment : shown;
    entry.way = typed.way;
    entry.amount = *amount;
    entry.memo = typed.memo.empty() ? Text("无") : typed.memo;
    return entry;
}

// The operation log line, in the form of a recording's line.
Text log_line(const EditSession& edit, const TypedTexts& typed) {
    Text line = "修改—";
    line += edit.kind->log_prefix;
    line += format_date_time(current_date_time());
    for (const Text* text : {&typed.way, &typed.amount, &typed.memo}) {
        line += '_';
        line += *text;
    }
    line += "\r\n";
    return line;
}

void close_dialog() { destroy_window(WindowId::edit_entry); }

// After a change the list shows the file again, the edited row selected.
void show_list_again(const EditSession& edit) {
    fill_entry_list(*edit.kind);
    list_select_row(main_widget(edit.kind->list), edit.row);
}

}  // namespace

void edit_selected_entry() {
    const ListSelection selected = selection_on_show();
    if (!selected.kind) return;
    if (selected.row < 0) {
        tell(Text("请选择要修改的") + selected.kind->name + "！");
        return;
    }
    const EntryRowKey key = entry_row_key(selected.list, selected.row);
    const ChangeResult found = read_entry_of_row(*selected.kind, key);
    if (found.outcome == ChangeOutcome::not_found) {
        tell("未找到这条记录，可能已被修改或删除");
        return;
    }
    if (found.outcome != ChangeOutcome::done) {
        tell(Text("未能读取这条记录：") + store_error_message(found.store_code));
        return;
    }
    session() = {selected.kind, selected.row, key, found.entry};
    load_window(WindowId::edit_entry, std::nullopt, true);
}

void on_edit_entry_created() {
    const EditSession& edit = session();
    if (!edit.kind) return;
    write_text(window_widget(WindowId::edit_entry), edit.kind->edit_title);
    write_property(edit_widget("编辑框时间"), prop::moment, TypedValue::of_date_time(edit.stored.moment));
    // The preset ways of the kind, without the custom entry at index 0.
    const Widget presets = main_widget(edit.kind->way_combo);
    const Widget ways = edit_widget("组合框方式");
    for (int32_t i = 1; i < combo_item_count(presets); ++i) combo_add_item(ways, combo_item_text(presets, i));
    write_text(ways, edit.stored.way);
    write_text(edit_widget("编辑框金额"), format_value(TypedValue::of_integer(edit.stored.amount)));
    write_text(edit_widget("编辑框备注"), edit.stored.memo);
    set_focus(edit_widget("编辑框金额"));
}

void confirm_entry_edit() {
    const EditSession& edit = session();
    if (!edit.kind || !is_window_loaded(WindowId::edit_entry)) return;
    if (!box_texts_fit_gbk({edit_widget("组合框方式"), edit_widget("编辑框金额"), edit_widget("编辑框备注")},
                           prompt_caption))
        return;  // the dialog stays open, as typed
    const TypedTexts typed;
    const std::optional<LedgerEntry> changed = entry_in_dialog(edit, typed);
    if (!changed) {
        tell(Text("金额超出可记录的范围，未修改") + edit.kind->name);
        return;  // the dialog stays open for a better amount
    }
    if (*changed == edit.stored) {
        close_dialog();
        return;
    }
    bool row_shown = false;
    const ChangeResult result =
        rewrite_entry(*edit.kind, edit.key, *changed,
                      [&](const BooksMarks& marks) { row_shown = show_edited_row(*edit.kind, edit.row, marks); });
    switch (result.outcome) {
    case ChangeOutcome::done: break;
    case ChangeOutcome::out_of_range: tell(Text("修改后的余额将超出可记录的范围，未修改") + edit.kind->name); return;
    case ChangeOutcome::not_found:
        tell("这条记录已被修改或删除，没有修改任何数据");
        close_dialog();
        show_list_again(edit);
        return;
    case ChangeOutcome::bin_unusable:
    case ChangeOutcome::store_failed:
        tell(Text("未能修改：") + store_error_message(result.store_code));
        close_dialog();
        return;
    }
    edit_append_text(main_widget("编辑框当前操作"), log_line(edit, typed));
    close_dialog();
    if (!row_shown) show_list_again(edit);
    if (result.balance_lost) {
        tell(Text("余额未能更新：") + data_failure_text(result.store_code));
    } else {
        write_balance_line(result.new_balance);
    }
}

void cancel_entry_edit() { close_dialog(); }

}  // namespace morvane
