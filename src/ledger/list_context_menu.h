// The commands of the two entry lists: one table (list_context_menu.cpp) that
// makes the lists' context menu and the main window's keys for the commands
// that have them, so a key shown in the menu is always the key that works.
// Add a row there for a new action on a list.
#pragma once

#include <span>

#include "ledger/entry_kinds.h"

namespace morvane {

struct ListCommand {
    const char* text = nullptr;  // GBK; null: a separator in the menu
    // In QKeySequence's portable text form, e.g. "Ctrl+T": shown beside the
    // text, and a key of the whole main window; null: none.
    const char* keys = nullptr;
    // From the menu, with the kind of the list it was opened on; the row
    // under the mouse, if any, is the selected row by then.
    void (*run)(const EntryKind& kind) = nullptr;
    // From the keys, on whatever page is shown.
    void (*run_by_key)() = nullptr;
};

std::span<const ListCommand> list_commands();

// Gives both lists of the loaded main window their context menu.
void install_list_context_menus();

}  // namespace morvane
