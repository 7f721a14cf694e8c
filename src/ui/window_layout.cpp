#include "ui/window_layout.h"

namespace morvane {

const WindowLayout& window_layout(WindowId window) {
    return window == WindowId::about ? about_window_layout() : main_window_layout();
}

}  // namespace morvane
