// The main window's handlers, registered under the names its bindings use.
#pragma once

namespace morvane {

// The main window's created handler: the first-run setup, the themed look,
// the hidden bottom strip, the balance line and the preset lists.
void on_main_created();

// Registers every handler the main window binds (the feedback page's too).
void register_ledger_handlers();

}  // namespace morvane
