// The directory that holds the program's own file: the ledger keeps its data there.
#pragma once

#include <optional>

#include "values/typed_value.h"

namespace morvane {

// The folder of the running program's file (/proc/self/exe), without a
// trailing "/", whatever the program directory has been set to: the empty
// text for a program at "/", nothing when the path cannot be read.
std::optional<Text> program_file_folder();

// Takes the running program's path (/proc/self/exe), cuts it at its last "/"
// and makes the result the process's current directory. Call once at start-up.
// A program at "/" gives the empty text, so paths come out as "/zcgl.edb".
bool init_program_directory();

// Puts the program directory elsewhere (tests and tools); also changes the
// current directory when it exists.
void set_program_directory(const Text& directory);

// A copy of the program directory, without a trailing "/".
Text program_directory();

}  // namespace morvane
