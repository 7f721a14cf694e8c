// The Message-ID of a new message: spam filters mark mail without one, and
// mail programs thread replies by it.
#pragma once

#include <ctime>
#include <string_view>

#include "values/typed_value.h"

namespace morvane {

// "<20261221012843.5f2a9c1e8b7d4a36@example.com>": the moment in UTC, 64
// random bits, and the sender's domain (the local host name, or
// "localhost", when the sender has none that may stand there).
Text new_message_id(std::string_view sender_address, std::time_t moment);

}  // namespace morvane
