/*
 * Maps a window id to its layout table; main leaves the switch, so a value outside the enumerators
 * gets main's layout too.
 */
#include "ui/window_layout.h"

namespace morvane {

const WindowLayout& window_layout(WindowId window) {
    switch (window) {
    case WindowId::about: return about_window_layout();
    case WindowId::edit_entry: return edit_entry_window_layout();
    case WindowId::recycle_bin: return recycle_bin_window_layout();
    case WindowId::main: break;
    }
    return main_window_layout();
}

}  // namespace morvane
