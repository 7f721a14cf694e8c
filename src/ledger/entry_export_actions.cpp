/*
 * Exports entries as CSV in two ways that meet in one saving step: the rows a list shows now, or
 * both kinds read whole from their files. The entries are gathered before the save dialog opens,
 * so a failed read ends the export without asking for a path.
 */
#include "ledger/entry_export_actions.h"

#include <string>

#include "ledger/file_saving.h"
#include "ledger/list_finder.h"
#include "ledger/stored_entries.h"
#include "reports/entry_export.h"
#include "ui/form_window.h"
#include "ui/qt_text.h"
#include "ui/save_dialog.h"
#include "ui/windows.h"

namespace morvane {
namespace {

void save_csv(const char* suggested_name, const std::string& csv, size_t entries) {
    FormWindow* main = loaded_window(WindowId::main);
    const std::optional<std::string> path =
        ask_save_path(main, to_qt("导出为 CSV 文件"), to_qt(suggested_name), to_qt("CSV 文件 (*.csv)"));
    // A cancelled dialog and a failed save both end here, so the count is told only after the file
    // was written.
    if (!path || !save_whole_file(*path, csv)) return;
    message_box("已导出 " + std::to_string(entries) + " 条记录。", message_flags::information, "提示");
}

// Before the save dialog: there is nothing to save.
void tell_unread(const EntryKind& kind, const EntryReading& reading) {
    message_box(entry_reading_failure_text(kind, reading) + "\r\n没有导出任何内容。", message_flags::information,
                "提示");
}

}  // namespace

// No reading failure is handled here, since the rows come from the list and not from the files.
void export_shown_entries(const EntryKind& kind) {
    const std::vector<LedgerEntry> entries = shown_entries(kind);
    const EntryFieldNames header{kind.time_field, kind.way_field, kind.amount_field, "备注"};
    save_csv(kind.export_file_name, entries_csv(entries, header), entries.size());
}

void export_whole_ledger() {
    const EntryReading expenses = stored_entries(expense_kind());
    // One unreadable kind stops the whole export, so the ledger's CSV cannot come out with only
    // expenses or only incomes.
    if (!expenses.read()) return tell_unread(expense_kind(), expenses);
    const EntryReading incomes = stored_entries(income_kind());
    if (!incomes.read()) return tell_unread(income_kind(), incomes);
    save_csv("全部收支.csv", both_kinds_csv(expenses.entries, incomes.entries),
             expenses.entries.size() + incomes.entries.size());
}

}  // namespace morvane
