// Asks the test responder, if one is installed, to answer a box or dialog.
#pragma once

#include <optional>

#include "ui/test_seam.h"

namespace morvane {

std::optional<int32_t> consult_modal_responder(const ModalRequest& request);

}  // namespace morvane
