// The pictures are Qt resources compiled into this static library; a static
// library's resource table must be registered by hand before first use.
#pragma once

#include <QPixmap>

namespace morvane {

// Registers the pictures once; later calls do nothing.
void register_picture_resources();

// The picture at the resource path, decoded once and kept: a window can have
// its pictures decoded before it is built (while the font configuration is
// read on another thread) and then take them from here.
QPixmap program_picture(const char* path);

}  // namespace morvane
