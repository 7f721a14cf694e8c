// The first text the toolkit measures makes fontconfig read its
// configuration files and font caches: about 6 ms here, the largest single
// step of a start. None of it needs the toolkit, so a start has it done on a
// thread of its own while Qt starts up and the first page's pictures are
// decoded; building the first window waits for it before it measures text.
#pragma once

namespace morvane {

// Starts reading the font configuration on its own thread; call it first
// thing, before the QApplication exists. Later calls do nothing.
void start_reading_font_configuration();

// Returns once that reading is over (at once when it was never started).
void wait_for_font_configuration();

}  // namespace morvane
