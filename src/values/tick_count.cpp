#include "values/tick_count.h"

#include <time.h>

namespace morvane {

uint32_t tick_count_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return uint32_t(ms);  // wraps at 32 bits, as the callers expect
}

void sleep_ms(uint32_t milliseconds) {
    timespec span{time_t(milliseconds / 1000u), long(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&span, &span) != 0) {
        // interrupted by a signal: sleep the rest
    }
}

}  // namespace morvane
