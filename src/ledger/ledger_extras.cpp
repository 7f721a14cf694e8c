/*
 * Turns the shared command table into shortcuts of the main window, then installs the find bars
 * and context menus of the entry lists.
 */
#include "ledger/ledger_extras.h"

#include <QShortcut>

#include "ledger/list_context_menu.h"
#include "ledger/list_finder.h"
#include "ui/form_window.h"

namespace morvane {

void install_ledger_extras() {
    FormWindow* main = loaded_window(WindowId::main);
    if (!main) return;
    for (const ListCommand& command : list_commands()) {
        // Separators and commands offered only in the menu have null keys.
        if (!command.keys) continue;
        auto* key = new QShortcut(QKeySequence(QString::fromLatin1(command.keys)), main);
        key->setContext(Qt::WindowShortcut);
        // Connected without a null check, so a table row with keys must also have run_by_key.
        QObject::connect(key, &QShortcut::activated, main, command.run_by_key);
    }
    install_list_finders();
    install_list_context_menus();
}

}  // namespace morvane
