#pragma once
// Random sources for the game-data tests.
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// Hands out planned draws: each value v is returned as a 32-bit number that the bounded draw
// maps to v (v must be below the range asked for).
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<uint32_t> values) : values_(std::move(values)) {}
    uint32_t NextU32() override {
        if (values_.empty()) {
            ADD_FAILURE() << "scripted random source ran dry";
            return 0;
        }
        uint32_t v = values_.front();
        values_.pop_front();
        return v;
    }

private:
    std::deque<uint32_t> values_;
};

inline std::unique_ptr<RandomSource> Scripted(std::deque<uint32_t> values) {
    return std::make_unique<ScriptedRandom>(std::move(values));
}
inline std::unique_ptr<RandomSource> Seeded(uint32_t seed) { return std::make_unique<Mt19937Source>(seed); }
