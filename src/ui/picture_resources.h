// The pictures are Qt resources compiled into this static library; a static
// library's resource table must be registered by hand before first use.
#pragma once

namespace morvane {

// Registers the pictures once; later calls do nothing.
void register_picture_resources();

}  // namespace morvane
