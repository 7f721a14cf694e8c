// The fonts of the windows: the default GUI font, and a font a widget asks
// for by name, falling back to an installed CJK font when it is missing.
#pragma once

#include <QFont>

namespace morvane {

// The application's font at the 12-pixel height the layouts were drawn for.
QFont default_gui_font();

// The family asked for (GBK name), then common CJK families, at that
// character height in pixels.
QFont asked_font(const char* gbk_family, int pixel_size);

}  // namespace morvane
