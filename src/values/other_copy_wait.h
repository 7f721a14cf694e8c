// How long the program waits for another process (another copy of it, as a
// rule) to let go of something that process holds: a record file's locks, a
// folder during a removal of left temporary files. One wait for all of them,
// so that a copy that is merely busy is waited for everywhere alike, and one
// that is stopped (a debugger, Ctrl+Z in its terminal) or hangs is reported
// as a failure everywhere alike instead of waited for without end.
#pragma once

#include <cstdint>

namespace morvane {

// Long enough for another copy's recording, purge or start-up removal;
// short enough that the user is told instead of left waiting.
inline constexpr int32_t other_copy_wait_ms = 2000;
// Tries that often find the moment between two of another copy's steps.
inline constexpr int32_t other_copy_retry_pause_ms = 1;

}  // namespace morvane
