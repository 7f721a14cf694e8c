// Base64 with the standard alphabet and "=" padding, as mail needs it.
#pragma once

#include <string_view>

#include "values/typed_value.h"

namespace morvane {

// The base64 of the bytes, in one line (no line breaks).
Text base64_encode(std::string_view bytes);

}  // namespace morvane
