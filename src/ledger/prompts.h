// The ledger's own boxes: a notice to read and a question to confirm, both
// under the one caption every notice of the ledger carries.
#pragma once

#include "values/typed_value.h"

namespace morvane {

inline constexpr const char* prompt_caption = "提示";

// An information box with `text`; returns once the user closed it.
void tell(const Text& text);

// A box asking `question` with OK and Cancel; true for OK.
bool confirmed(const Text& question);

}  // namespace morvane
