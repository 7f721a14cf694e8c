// The clipboard and the timed pause that keeps handling window events.
#pragma once

#include <cstdint>

#include "values/typed_value.h"

namespace morvane {

// Puts the GBK text on the system clipboard as plain text. False when there is
// no clipboard to take it (no application, or the platform refused it).
bool set_clipboard_text(const Text& text);

// Handles window events (timers, queued clicks) for the given milliseconds and
// then returns; 0 or less returns at once. Waits on the event loop rather
// than spinning. Returns early when the application is told to quit.
void pause_processing_events(int32_t milliseconds);

}  // namespace morvane
