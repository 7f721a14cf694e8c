// What the ledger adds to the main window beyond its form: the keys of the
// list commands, the lists' find bars and their context menu.
#pragma once

namespace morvane {

// Once, from the main window's created handler.
void install_ledger_extras();

}  // namespace morvane
