// Copy and delete of the selected entry, and the joined cells of a row
// (declared in entry_lists.h).
#include <optional>

#include "ledger/amounts.h"
#include "ledger/balance.h"
#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/entry_identity.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_lists.h"
#include "ledger/prompts.h"
#include "store/record_store.h"
#include "ui/desktop_services.h"
#include "ui/properties.h"
#include "ui/widget_ops.h"
#include "values/date_time.h"
#include "values/text_form.h"

namespace morvane {
namespace {

// Asked when the recycle bin cannot keep the entry: the deletion may still go
// ahead, but the user must know that it cannot be undone.
bool delete_without_bin_anyway(const ChangeResult& refused) {
    const Text reason = store_error_message(refused.store_code);
    return confirmed(Text("这条记录无法放入“最近删除”") + (reason.empty() ? Text() : "（" + reason + "）") +
                     "，删除后将不能恢复。\r\n仍要删除吗？");
}

// The record is found by the key of the row's cells, not by its position in the list. The first
// try asks for the bin. If the bin refuses, nothing has been deleted yet, so the second try can
// reuse the same key and moment. A user who declines that second try leaves without a further
// message.
void delete_entry_of_row(const EntryKind& kind, const Widget& list, int32_t row) {
    const EntryRowKey key = entry_row_key(list, row);
    const DateTime now = current_date_time();
    ChangeResult result = remove_entry(kind, key, true, now);
    if (result.outcome == ChangeOutcome::bin_unusable) {
        if (!delete_without_bin_anyway(result)) return;
        result = remove_entry(kind, key, false, now);
    }
    // Judges the last attempt made, as a second try overwrites the result of the first. Every case
    // but done returns, so the list and the balance line stay as they were.
    switch (result.outcome) {
    case ChangeOutcome::done: break;
    case ChangeOutcome::not_found: tell("未找到这条记录，没有删除任何数据"); return;
    case ChangeOutcome::out_of_range: tell("删除后的余额将超出可记录的范围，没有删除"); return;
    case ChangeOutcome::bin_unusable:
    case ChangeOutcome::store_failed: tell(Text("未能删除：") + store_error_message(result.store_code)); return;
    }
    // Reached when the entry is gone from its file, even if the balance was lost. In that case the
    // marks are still default ones, because of_books fills them only for a change that also stored
    // the balance.
    show_removed_row(kind, row, result.marks);
    if (result.balance_lost) {
        tell(Text("余额未能更新：") + data_failure_text(result.store_code));
    } else {
        // Only here does new_balance hold a stored figure; after a lost balance it is still 0 and
        // would show as a real one.
        write_balance_line(result.new_balance);
    }
}

}  // namespace

// Null on any page that is neither list, so callers test the pointer before using it.
const EntryKind* kind_on_show() {
    const int32_t page = read_integer(main_widget("高级选择夹1"), prop::current_page);
    if (page == income_kind().list_page) return &income_kind();
    if (page == expense_kind().list_page) return &expense_kind();
    return nullptr;
}

ListSelection selection_on_show() {
    const EntryKind* kind = kind_on_show();
    if (!kind) return {};
    const Widget list = main_widget(kind->list);
    return {kind, list, read_integer(list, prop::current_row)};
}

// The separator stands only between cells: a, b, c, d with "—" give "a—b—c—d". An empty cell keeps
// its separators, so the text still has four places.
Text joined_row_cells(const Widget& list, int32_t row, const char* separator) {
    Text line;
    for (int32_t column = 0; column < 4; ++column) {
        if (column > 0) line += separator;
        line += list_cell_text(list, row, column);
    }
    return line;
}

void copy_selected_entry() {
    const ListSelection selected = selection_on_show();
    if (!selected.kind) return;
    if (selected.row < 0) {
        tell(selected.kind->copy_needs_row);
        return;
    }
    if (set_clipboard_text(joined_row_cells(selected.list, selected.row, "—")))
        tell("复制成功，请按CTRL+V粘贴");
    else
        tell("复制失败：剪贴板不可用，请稍后再试");
}

void delete_selected_entry() {
    const ListSelection selected = selection_on_show();
    if (!selected.kind) return;
    if (selected.row < 0) {
        tell("请选择一个错误的事件！");
        return;
    }
    // This question comes before the bin is tried, so a refusing bin leads to a second one.
    if (!confirmed("确定要删除这个数据吗？")) return;
    delete_entry_of_row(*selected.kind, selected.list, selected.row);
}

}  // namespace morvane
