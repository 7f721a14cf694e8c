#include "ledger/recycle_bin_actions.h"

#include <algorithm>
#include <optional>

#include "ledger/balance.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_lists.h"
#include "ledger/prompts.h"
#include "ledger/recycle_bin.h"
#include "ui/properties.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/text_form.h"

namespace morvane {
namespace {

constexpr int32_t bin_columns = 5;

const EntryKind*& bin_kind() {
    static const EntryKind* shown = nullptr;
    return shown;
}

Widget bin_list() { return bin_widget("超级列表最近删除"); }

Text count_text(int32_t n) { return format_value(TypedValue::of_integer(n)); }

// The bin as the list shows it: what it held at the last rebuild, less what
// was taken out through the window since.
BinOutline& shown_outline() {
    static BinOutline shown;
    return shown;
}

void write_shown_count(int32_t count) {
    write_text(bin_widget("标签说明"), "共 " + count_text(count) + " 条。保留最近 1000 次删除及 180 天内的全部删除。");
}

// Rebuilds the window's list from the bin, newest deletion first, that row
// selected, so that the keys reach the buttons with a row to act on.
void fill_bin_list(const EntryKind& kind) {
    const Widget list = bin_list();
    list_delete_all(list);
    std::vector<std::vector<TypedValue>> records;
    int32_t code = 0;
    const bool read = read_bin_outline(kind, shown_outline(), code) && read_bin(kind, records, code);
    for (auto record = records.rbegin(); record != records.rend(); ++record) {
        const int32_t row = list_insert_row(list);
        for (int32_t column = 0; column < bin_columns; ++column)
            list_set_cell_text(list, row, column, format_value((*record)[size_t(column)]));
    }
    list_select_row(list, 0);
    if (int32_t(records.size()) != shown_outline().records) {
        // Another copy changed the bin between the two reads: the next
        // change through the window rebuilds the list.
        shown_outline() = {int32_t(records.size()), -1};
    }
    if (read) write_shown_count(int32_t(records.size()));
    else write_text(bin_widget("标签说明"), Text("无法读取最近删除：") + store_error_message(code));
}

// After records left the bin through the window: their rows go, when the bin
// holds just what the list showed less them (nobody else changed it); else
// the list is rebuilt. `left`: the bin's outline as the last change through
// the window read it once done, when that is the last the bin was read.
void show_bin_without(const EntryKind& kind, std::vector<int32_t> taken_rows, std::optional<BinOutline> left) {
    BinOutline expected = shown_outline();
    expected.records -= int32_t(taken_rows.size());
    BinOutline now;
    int32_t code = 0;
    if (left) now = *left;
    else if (!read_bin_outline(kind, now, code)) return fill_bin_list(kind);
    if (now != expected) return fill_bin_list(kind);
    std::sort(taken_rows.begin(), taken_rows.end());
    for (auto row = taken_rows.rbegin(); row != taken_rows.rend(); ++row) list_delete_row(bin_list(), *row);
    shown_outline() = now;
    list_select_row(bin_list(), 0);
    write_shown_count(now.records);
}

// The selected rows, oldest deletion first.
std::vector<int32_t> selected_rows() {
    std::vector<int32_t> rows = list_selected_rows(bin_list());
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// The keys of the rows, in their order.
std::vector<RowKey> keys_of(const std::vector<int32_t>& rows) {
    std::vector<RowKey> keys;
    for (int32_t row : rows) keys.push_back(row_key(bin_list(), row, bin_columns, RowOrder::newest_first));
    return keys;
}

std::vector<RowKey> selected_keys() { return keys_of(selected_rows()); }

// Once a record has left the bin, the records that showed the same cells
// after it move up one rank, and those after it in the file one place.
void forget_taken(std::vector<RowKey>& keys, size_t taken) {
    for (size_t later = taken + 1; later < keys.size(); ++later) {
        RowKey& key = keys[later];
        if (key.cells == keys[taken].cells) {
            const int32_t rank = rank_of(key);
            key.rank = rank > rank_of(keys[taken]) ? rank - 1 : rank;
            key.count_rank = nullptr;  // counted now, over the rows as they were filled
        }
        if (key.position > keys[taken].position) --key.position;
    }
}

}  // namespace

void open_recycle_bin() {
    const EntryKind* kind = kind_on_show();
    if (!kind) return;
    bin_kind() = kind;
    load_window(WindowId::recycle_bin, std::nullopt, true);
}

void on_recycle_bin_created() {
    const EntryKind* kind = bin_kind();
    if (!kind) return;
    write_text(window_widget(WindowId::recycle_bin), kind->bin_title);
    fill_bin_list(*kind);
    set_focus(bin_list());
}

void restore_deleted_entries() {
    const EntryKind* kind = bin_kind();
    if (!kind) return;
    const std::vector<int32_t> rows = selected_rows();
    std::vector<RowKey> keys = keys_of(rows);
    if (keys.empty()) {
        tell("请选择要恢复的记录！");
        return;
    }
    std::vector<int32_t> restored_rows;
    int32_t restored = 0, missing = 0;
    Text stopped;
    std::optional<BinOutline> bin_left;  // as the last restore found the bin, when it was done
    for (size_t i = 0; i < keys.size() && stopped.empty(); ++i) {
        // The list of the kind gets the entry's row as recording gives it.
        const ChangeResult result = restore_entry(*kind, keys[i], [kind](const BooksMarks& marks) { fill_entry_list_after_recording(*kind, marks); });
        bin_left = result.outcome == ChangeOutcome::done ? result.bin_left : std::nullopt;
        switch (result.outcome) {
        case ChangeOutcome::done:
            ++restored;
            restored_rows.push_back(rows[i]);
            forget_taken(keys, i);
            if (result.balance_lost) {
                stopped = Text("余额未能更新：") + data_failure_text(result.store_code);
            } else {
                write_balance_line(result.new_balance);
            }
            break;
        case ChangeOutcome::not_found: ++missing; break;
        case ChangeOutcome::out_of_range: stopped = "恢复后的余额将超出可记录的范围，余下的记录未恢复"; break;
        case ChangeOutcome::bin_unusable:
        case ChangeOutcome::store_failed: stopped = Text("未能恢复：") + store_error_message(result.store_code); break;
        }
    }
    if (missing == 0) show_bin_without(*kind, restored_rows, bin_left);
    else fill_bin_list(*kind);
    Text report = "已恢复 " + count_text(restored) + " 条" + kind->name;
    if (missing > 0) report += "，" + count_text(missing) + " 条已不在最近删除中";
    if (!stopped.empty()) report += "。\r\n" + stopped;
    tell(report);
}

void erase_deleted_entries() {
    const EntryKind* kind = bin_kind();
    if (!kind) return;
    const std::vector<RowKey> keys = selected_keys();
    if (keys.empty()) {
        tell("请选择要彻底删除的记录！");
        return;
    }
    if (!confirmed("确定要彻底删除选中的 " + count_text(int32_t(keys.size())) + " 条记录吗？彻底删除后不能恢复。"))
        return;
    int32_t code = 0;
    const int32_t erased = erase_from_bin(*kind, keys, code);
    fill_bin_list(*kind);
    if (code != 0) {
        tell(Text("未能彻底删除：") + store_error_message(code));
    } else if (erased < int32_t(keys.size())) {
        // Another copy restored or erased some of the rows meanwhile: say so
        // rather than let the list's rebuild alone show it.
        tell("已彻底删除 " + count_text(erased) + " 条记录，" + count_text(int32_t(keys.size()) - erased) +
             " 条已不在最近删除中");
    }
}

void empty_recycle_bin() {
    const EntryKind* kind = bin_kind();
    if (!kind) return;
    if (list_row_count(bin_list()) == 0) {
        tell("最近删除中没有记录");
        return;
    }
    if (!confirmed(Text("确定要清空") + kind->bin_title + "吗？清空后不能恢复。")) return;
    int32_t code = 0;
    if (!empty_bin(*kind, code)) tell(Text("未能清空：") + store_error_message(code));
    fill_bin_list(*kind);
}

}  // namespace morvane
