// The small seeded generator behind the history ticker.
#pragma once

#include <cstdint>
#include <optional>

namespace morvane {

// Seeds the calling thread's generator: with the seed given, or from the tick
// count mixed with a counter so that two seedings in one millisecond differ.
void seed_random(std::optional<int32_t> seed = std::nullopt);

// An integer from low to high, both included (defaults 0 and 2147483647;
// negative bounds are taken as 0). Only the first 32768 values of a wider
// range can come out.
int32_t random_int(std::optional<int32_t> low = std::nullopt, std::optional<int32_t> high = std::nullopt);

}  // namespace morvane
