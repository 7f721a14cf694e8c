// Writing a file whole, so that it never exists half-written: the bytes go to
// a temporary file beside it, which is flushed and then renamed over it.
#pragma once

#include <string_view>

#include "values/typed_value.h"

namespace morvane {

// 0 when `path` now holds exactly `bytes`; otherwise the errno of the step
// that failed, and `path` is as it was (no temporary file is left behind).
int replace_file_whole(const Text& path, std::string_view bytes);

// A short Chinese reason for a failed replace_file_whole, GBK.
Text file_failure_reason(int error_number);

}  // namespace morvane
