/*
 * Keeps the process generator in one replaceable slot; seeding and scoped sources swap its
 * content, which ends references taken earlier.
 */
#include "platform/Random.h"

namespace {
std::unique_ptr<RandomSource>& Slot() {
    static std::unique_ptr<RandomSource> src = std::make_unique<Mt19937Source>(kStartRandomSeed);
    return src;
}
}  // namespace

void SeedRandom(uint32_t seed) { Slot() = std::make_unique<Mt19937Source>(seed); }

RandomSource& CurrentRandomSource() { return *Slot(); }

uint32_t BoundedDraw(RandomSource& src, uint32_t n) {
    // For n = 10 the limit is 4294967290, a multiple of 10, so the six draws from there up are
    // repeated.
    if (n == 0) return 0;
    // Reject the top values that would make some results more likely.
    const uint32_t limit = UINT32_MAX - (UINT32_MAX % n);
    uint32_t r;
    do {
        r = src.NextU32();
    } while (r >= limit);
    return r % n;
}

int32_t RandomInt(int32_t n) {
    if (n <= 0) return 0;
    return int32_t(BoundedDraw(CurrentRandomSource(), uint32_t(n)));
}

ScopedRandomSource::ScopedRandomSource(std::unique_ptr<RandomSource> src) : previous_(std::move(Slot())) {
    Slot() = std::move(src);
}

// Scopes must end in reverse order to restore the right source.
ScopedRandomSource::~ScopedRandomSource() { Slot() = std::move(previous_); }
