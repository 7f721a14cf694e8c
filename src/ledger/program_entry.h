// The program from its start to its exit code.
#pragma once

namespace morvane {

// Starts the widget toolkit, builds the layouts, loads the main window and
// runs the message loop; gives 0 when the loop ends. The first-run Cancel and
// the toolbar's exit end the process with 0 from inside, the fatal runtime
// error with -1.
int run_morvane(int argc, char** argv);

// What the start does once the toolkit and the folders are set up: the
// layouts, the handlers and the main window, loaded and shown. The program
// entry and the start-up benchmark share it.
void start_morvane();

}  // namespace morvane
