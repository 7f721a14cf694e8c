// A 32-bit millisecond tick count that wraps; its origin is free.
#pragma once

#include <cstdint>

namespace morvane {

uint32_t tick_count_ms();

// Sleeps the calling thread for the given milliseconds.
void sleep_ms(uint32_t milliseconds);

}  // namespace morvane
