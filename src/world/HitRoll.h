#pragma once
// What every kind that takes hits computes alike: sums kept within 32 bits, and the hit roll.
#include "platform/Random.h"
#include "world/BasicData.h"

#include <algorithm>
#include <cstdint>
#include <limits>

inline int32_t SaturateI32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A draw in 0..avoid + hit base + accuracy - 1; a draw below the avoid misses.
inline bool HitRollLands(int32_t avoid, const THitData& hit) {
    return RandomInt(SaturateI32(int64_t(avoid) + hit.HitBase + hit.Accuracy)) >= avoid;
}
