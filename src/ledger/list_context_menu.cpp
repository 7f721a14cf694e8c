/*
 * Holds the command table of the entry lists and builds their context menu from it. A right click
 * reaches show_menu, which selects the row under the mouse, makes a fresh menu and runs the chosen
 * command with the list's kind. The same table goes out through list_commands to the code that
 * makes the window's shortcuts.
 */
#include "ledger/list_context_menu.h"

#include <QMenu>

#include "ledger/entry_export_actions.h"
#include "ledger/entry_lists.h"
#include "ledger/list_finder.h"
#include "ledger/entry_edit.h"
#include "ledger/recycle_bin_actions.h"
#include "ledger/statistics_window.h"
#include "ui/list_view.h"
#include "ui/qt_text.h"
#include "ui/form_window.h"

namespace morvane {
namespace {

// Values stand in the order text, keys, run, run_by_key. A row that leaves out the last one has it
// null, which is allowed only while its keys are null too. The empty row is a separator.
constexpr ListCommand commands[] = {
    {"修改…", "F2", [](const EntryKind&) { edit_selected_entry(); }, [] { edit_selected_entry(); }},
    {"复制", nullptr, [](const EntryKind&) { copy_selected_entry(); }},
    {"删除…", nullptr, [](const EntryKind&) { delete_selected_entry(); }},
    {},
    {"查找…", "Ctrl+F", [](const EntryKind& kind) { open_find_bar(kind); }, [] { open_find_bar_on_show(); }},
    {"导出显示的记录…", nullptr, [](const EntryKind& kind) { export_shown_entries(kind); }},
    {"导出全部支出和支入…", nullptr, [](const EntryKind&) { export_whole_ledger(); }},
    {"最近删除…", "Ctrl+R", [](const EntryKind&) { open_recycle_bin(); }, [] { open_recycle_bin(); }},
    {"统计…", "Ctrl+T", [](const EntryKind&) { open_statistics_window(); }, [] { open_statistics_window(); }},
};

void show_menu(ListView* list, const EntryKind& kind, const QPoint& place) {
    // The row under the mouse becomes the selected one, as a right click
    // on a row of a report list does.
    const QModelIndex row = list->indexAt(place);
    // A click below the last row leaves the selection as it was.
    if (row.isValid()) list->setCurrentIndex(row);
    QMenu menu(list);
    for (const ListCommand& command : commands) {
        if (!command.text) {
            menu.addSeparator();
            continue;
        }
        QString text = to_qt(command.text);
        // Qt shows what follows a tab in a menu text in the shortcut column. It is display only;
        // the working key is the QShortcut made from the same table.
        if (command.keys) text += QStringLiteral("\t") + QString::fromLatin1(command.keys);
        QAction* action = menu.addAction(text);
        const auto run = command.run;
        // run is copied, but kind is held by reference and must outlive the menu.
        QObject::connect(action, &QAction::triggered, list, [run, &kind] { run(kind); });
    }
    // exec returns only once the menu has closed, so the menu can live on the stack. The place is
    // in viewport coordinates and has to be mapped to the screen.
    menu.exec(list->viewport()->mapToGlobal(place));
}

}  // namespace

std::span<const ListCommand> list_commands() { return commands; }

void install_list_context_menus() {
    for (const EntryKind* kind : {&expense_kind(), &income_kind()}) {
        FormEntry* entry = find_entry(main_widget(kind->list));
        auto* list = entry ? dynamic_cast<ListView*>(entry->widget) : nullptr;
        if (!list) continue;
        // Without this policy the widget does not emit customContextMenuRequested.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, list,
                         [list, kind](const QPoint& place) { show_menu(list, *kind, place); });
    }
}

}  // namespace morvane
