// Saving a file the user chose: written whole or not at all, with a clear box
// when it cannot be written.
#pragma once

#include <string>
#include <string_view>

namespace morvane {

// `path` in the file system's own encoding. On a failure the box "提示" names
// the file and the reason, and says that nothing was written; gives false.
bool save_whole_file(const std::string& path, std::string_view bytes);

}  // namespace morvane
