#include "ledger/ledger_extras.h"

#include <QShortcut>

#include "ledger/entry_edit.h"
#include "ledger/list_context_menu.h"
#include "ledger/list_finder.h"
#include "ledger/recycle_bin_actions.h"
#include "ledger/statistics_window.h"
#include "ui/form_window.h"

namespace morvane {
namespace {

struct WindowShortcut {
    const char* keys;  // in QKeySequence's portable text form
    void (*run)();
};

constexpr WindowShortcut shortcuts[] = {
    {"Ctrl+T", [] { open_statistics_window(); }},
    {"Ctrl+F", [] { open_find_bar_on_show(); }},
    {"F2", [] { edit_selected_entry(); }},        // on a list page: edit the selected entry
    {"Ctrl+R", [] { open_recycle_bin(); }},       // on a list page: its 最近删除 window
};

}  // namespace

void install_ledger_extras() {
    FormWindow* main = loaded_window(WindowId::main);
    if (!main) return;
    for (const WindowShortcut& shortcut : shortcuts) {
        auto* action = new QShortcut(QKeySequence(QString::fromLatin1(shortcut.keys)), main);
        action->setContext(Qt::WindowShortcut);
        QObject::connect(action, &QShortcut::activated, main, shortcut.run);
    }
    install_list_finders();
    install_list_context_menus();
}

}  // namespace morvane
