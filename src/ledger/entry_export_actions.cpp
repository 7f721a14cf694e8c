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
    if (!path || !save_whole_file(*path, csv)) return;
    message_box("已导出 " + std::to_string(entries) + " 条记录。", message_flags::information, "提示");
}

}  // namespace

void export_shown_entries(const EntryKind& kind) {
    const std::vector<LedgerEntry> entries = shown_entries(kind);
    const ExportHeader header{kind.time_field, kind.way_field, kind.amount_field, "备注"};
    save_csv(kind.export_file_name, entries_csv(entries, header), entries.size());
}

void export_whole_ledger() {
    const std::vector<LedgerEntry> expenses = stored_entries(expense_kind());
    const std::vector<LedgerEntry> incomes = stored_entries(income_kind());
    save_csv("全部收支.csv", both_kinds_csv(expenses, incomes), expenses.size() + incomes.size());
}

}  // namespace morvane
