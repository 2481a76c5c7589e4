#pragma once
// The one process-wide pseudo-random generator. A draw with range n yields 0..n-1 (0 for
// n <= 0). Tests install a scripted or seeded source with ScopedRandomSource.
#include <cstdint>
#include <memory>
#include <random>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniformly distributed 32-bit value.
    virtual uint32_t NextU32() = 0;
};

class Mt19937Source final : public RandomSource {
public:
    explicit Mt19937Source(uint32_t seed) : gen_(seed) {}
    uint32_t NextU32() override { return uint32_t(gen_()); }

private:
    std::mt19937 gen_;
};

// The seed the process generator starts from.
constexpr uint32_t kStartRandomSeed = 5489u;

// Seeds the process generator (start-up does this once).
void SeedRandom(uint32_t seed);
RandomSource& CurrentRandomSource();

// 0..n-1 without modulo bias; 0 when n <= 0.
int32_t RandomInt(int32_t n);
// Unbiased draw in [0, n) from any source.
uint32_t BoundedDraw(RandomSource& src, uint32_t n);

class ScopedRandomSource {
public:
    explicit ScopedRandomSource(std::unique_ptr<RandomSource> src);
    ~ScopedRandomSource();
    ScopedRandomSource(const ScopedRandomSource&) = delete;
    ScopedRandomSource& operator=(const ScopedRandomSource&) = delete;

private:
    std::unique_ptr<RandomSource> previous_;
};
