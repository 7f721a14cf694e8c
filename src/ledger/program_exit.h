// The end of the program: what start-up built is released first.
#pragma once

namespace morvane {

// Ends a still open mail session and releases the record layouts.
void release_program();

// release_program, then ends the process at once with the exit code.
[[noreturn]] void end_program(int exit_code);

}  // namespace morvane
