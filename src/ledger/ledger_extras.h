// What the ledger adds to the main window beyond its form: the keyboard
// shortcuts of the reports and the lists' context menu.
#pragma once

namespace morvane {

// Once, from the main window's created handler.
void install_ledger_extras();

}  // namespace morvane
