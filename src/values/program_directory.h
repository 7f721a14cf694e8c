// The directory that holds the program's own file: the ledger keeps its data there.
#pragma once

#include "values/typed_value.h"

namespace morvane {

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
