/*
 * Pins random_int to a linear congruential generator whose state is stepped once per draw and read
 * as bits 16 to 30. Seeding fixes the sequence, so the tests recompute it with step() or compare
 * two runs from one seed.
 */
#include "values/random.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace morvane {
namespace {

uint32_t step(uint32_t state) { return state * 214013u + 2531011u; }

TEST(RandomInt, FollowsTheGeneratorStep) {
    seed_random(1);
    // 1 * 214013 + 2531011 is 2745024; shifted right by 16 that is 41, and 41 modulo 10 is 1.
    EXPECT_EQ(random_int(0, 9), 1);  // the first step from 1 yields 41

    for (const int32_t seed : {0, 1, 12345, -1, INT32_MIN}) {
        seed_random(seed);
        uint32_t state = uint32_t(seed);
        for (int i = 0; i < 3; ++i) {
            state = step(state);
            EXPECT_EQ(random_int(0, 32767), int32_t((state >> 16) & 0x7FFF)) << "seed " << seed;
        }
    }
}

TEST(RandomInt, EqualBoundsDoNotStepTheGenerator) {
    seed_random(1);
    EXPECT_EQ(random_int(0, 0), 0);
    EXPECT_EQ(random_int(0, -1), 0);  // -1 is taken as 0
    EXPECT_EQ(random_int(-5, -9), 0);
    EXPECT_EQ(random_int(7, 7), 7);
    EXPECT_EQ(random_int(0, 9), 1);  // still the first step from 1
}

TEST(RandomInt, StaysWithinBothBoundsAndReachesThem) {
    seed_random(42);
    std::set<int32_t> seen;
    for (int i = 0; i < 100000; ++i) seen.insert(random_int(3333, 5555));
    EXPECT_EQ(*seen.begin(), 3333);
    EXPECT_EQ(*seen.rbegin(), 5555);

    std::vector<int32_t> forward, backward;
    seed_random(9);
    for (int i = 0; i < 50; ++i) forward.push_back(random_int(3333, 5555));
    seed_random(9);
    for (int i = 0; i < 50; ++i) backward.push_back(random_int(5555, 3333));
    EXPECT_EQ(forward, backward);
}

// A draw has 15 bits, so the offset from the lower bound ends at 32767 however wide the range is.
TEST(RandomInt, AWideRangeYieldsOnlyItsFirst32768Values) {
    seed_random(7);
    int32_t highest = 0;
    for (int i = 0; i < 100000; ++i) {
        const int32_t value = random_int();
        ASSERT_GE(value, 0);
        highest = std::max(highest, value);
        ASSERT_LE(random_int(100, 2147483647), 100 + 32767);
    }
    EXPECT_EQ(highest, 32767);
}

TEST(RandomInt, EachThreadStartsFromStateOne) {
    // Seed 999 would give 3300 on its first step, hence 0 for this range, so a state shared
    // between threads would show.
    seed_random(999);
    int32_t first = -1;
    std::thread([&] { first = random_int(0, 9); }).join();
    EXPECT_EQ(first, 1);
}

TEST(SeedRandom, TwoSeedingsInOneMillisecondDiffer) {
    std::vector<int32_t> draws[2];
    for (auto& d : draws) {
        seed_random();
        // Four draws are compared because a single one could match by chance.
        for (int i = 0; i < 4; ++i) d.push_back(random_int(0, 32767));
    }
    EXPECT_NE(draws[0], draws[1]);
}

}  // namespace
}  // namespace morvane
