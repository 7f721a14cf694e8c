#include "values/random.h"

#include <atomic>
#include <utility>

#include "values/tick_count.h"

namespace morvane {
namespace {

thread_local uint32_t random_state = 1;
// Moves at every seeding from the tick count, so that two such seedings in one
// millisecond still start from different states.
std::atomic<uint32_t> seed_counter{0};

// The linear congruential step; bits 16 to 30 of the new state, 0 to 32767.
int32_t next15() {
    random_state = random_state * 214013u + 2531011u;
    return int32_t((random_state >> 16) & 0x7FFFu);
}

}  // namespace

void seed_random(std::optional<int32_t> seed) {
    if (seed) {
        random_state = uint32_t(*seed);
        return;
    }
    const uint32_t tick = tick_count_ms();
    uint32_t counter = seed_counter.load();
    while (!seed_counter.compare_exchange_weak(counter, counter + ((tick + counter) & 0xFFu) + 100u)) {
    }
    random_state = tick + counter;
}

int32_t random_int(std::optional<int32_t> low, std::optional<int32_t> high) {
    int32_t lo = low.value_or(0);
    int32_t hi = high.value_or(INT32_MAX);
    if (lo < 0) lo = 0;
    if (hi < 0) hi = 0;
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) return lo;
    int32_t range = hi - lo;
    if (range > 2147483646) range = 2147483646;
    return lo + next15() % (range + 1);
}

}  // namespace morvane
