// The one context menu of the two entry lists. Its entries are a table in
// list_context_menu.cpp: add a row there for a new action on a list.
#pragma once

#include "ledger/entry_kinds.h"

namespace morvane {

struct ListMenuEntry {
    const char* text = nullptr;      // GBK; null: a separator
    const char* shortcut = nullptr;  // shown beside the text, e.g. "Ctrl+T"; null: none
    // Runs with the kind of the list the menu was opened on; the row under
    // the mouse, if any, is the selected row by then.
    void (*run)(const EntryKind& kind) = nullptr;
};

// Gives both lists of the loaded main window their context menu.
void install_list_context_menus();

}  // namespace morvane
