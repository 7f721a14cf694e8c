// Where the ledger keeps its files: the seven data files, mail.ini, the
// backups and anything else it writes.
//
// A program that runs from a folder of its own keeps them beside itself, so
// that the folder carries the books with it. An installed program - one in a
// folder of the system (under /usr or /opt) or in a folder it cannot write -
// keeps them in the user's data folder, $XDG_DATA_HOME/morvane, by default
// ~/.local/share/morvane. So the superuser running /usr/bin/morvane never
// writes into /usr/bin, and no rebuild or package upgrade touches the data.
#pragma once

#include "values/typed_value.h"

namespace morvane {

// True for /usr, /opt and every folder below them.
bool is_system_folder(const Text& folder);

// The choice from its inputs. xdg_data_home counts only when it is an
// absolute path (the XDG rule); home may be empty, and the program
// directory is the last resort when both are.
Text choose_data_directory(const Text& program_directory, bool program_directory_writable,
                           const Text& xdg_data_home, const Text& home);

// Decides from the program directory (init_program_directory first) and the
// environment, creates the user's data folder (mode 0700) when that is the
// choice, and makes the data directory the current directory. Call once at
// start-up. False when the user's data folder cannot be made.
bool init_data_directory();

// A copy of the data directory, without a trailing "/". Until
// init_data_directory decides otherwise it follows the program directory,
// as it does for a program in a folder of its own.
Text data_directory();

}  // namespace morvane
