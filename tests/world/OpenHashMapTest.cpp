#include "world/OpenHashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

// Keys of one kind, every one of them at the same home slot: the probe runs and the shifts on
// removal are all that keeps them apart.
struct OneHome {
    static uint64_t Mix(int32_t) { return 0; }
    static bool IsEmpty(int32_t, int32_t value) { return value == 0; }
};
struct Spread {
    static uint64_t Mix(int32_t key) { return SpreadBits(uint32_t(key)); }
    static bool IsEmpty(int32_t, int32_t value) { return value == 0; }
};

// Random sets, overwrites and removals against std::map, the lookups of every key in the
// range checked after each step (0 and negative keys among them).
template <class Policy>
void MatchesAnOrderedMap(int32_t keyRange, int steps) {
    OpenHashMap<int32_t, int32_t, Policy> map;
    std::map<int32_t, int32_t> expected;
    std::mt19937 random(7);
    for (int step = 0; step < steps; ++step) {
        const int32_t key = int32_t(random() % uint32_t(keyRange)) - keyRange / 4;
        if (random() % 3 == 0) {
            EXPECT_EQ(map.Erase(key), expected.erase(key) == 1);
        } else {
            const int32_t value = int32_t(random() % 1000) + 1;
            map.Set(key, value);
            expected[key] = value;
        }
        ASSERT_EQ(map.Size(), expected.size());
        for (int32_t k = -keyRange / 4; k < keyRange - keyRange / 4; ++k) {
            const int32_t* found = map.Find(k);
            auto it = expected.find(k);
            ASSERT_EQ(found != nullptr, it != expected.end()) << "key " << k << " at step " << step;
            if (found) {
                ASSERT_EQ(*found, it->second);
            }
        }
    }
    size_t visited = 0;
    map.ForEach([&](int32_t key, int32_t value) {
        ++visited;
        EXPECT_EQ(expected.at(key), value);
    });
    EXPECT_EQ(visited, expected.size());
}

TEST(OpenHashMap, SetsOverwritesAndRemovalsMatchAnOrderedMap) {
    MatchesAnOrderedMap<Spread>(400, 3000);
    MatchesAnOrderedMap<OneHome>(40, 600);
}

}  // namespace
