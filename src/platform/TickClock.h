#pragma once
// The process clock: the 10 ms tick count and the millisecond clock, both from the
// monotonic clock (never from wall time). Tests switch to manual mode and move time by hand.
#include <cstdint>

class TickClock {
public:
    // 10 ms steps since start (wraps after about 497 days).
    static uint32_t Ticks();
    // Milliseconds since start (wraps after about 49 days); callers use unsigned differences.
    static uint32_t Millis();
    // Milliseconds since start without wrap, for timer scheduling.
    static uint64_t Millis64();

    // Manual mode: time moves only through Advance/AdvanceMs/SetTicks. Leaving it
    // re-bases the real clock so that time never goes back.
    static void SetManual(bool manual);
    static bool IsManual();
    static void AdvanceMs(uint64_t ms);
    static void Advance(uint32_t ticks) { AdvanceMs(uint64_t(ticks) * 10); }
    // Manual mode only: jump to a tick value (for wrap tests).
    static void SetTicks(uint32_t ticks);
};

// Ticks (or milliseconds) passed from `since` to `now`, correct across the 32-bit wrap.
// Every interval test is written TickElapsed(now, since) >= interval.
// A `since` later than `now` has not elapsed at all: a stamp taken with a fresh clock reading
// may meet a tick value read earlier in the same pass, which must not look like 2^32 - 1.
inline uint32_t TickElapsed(uint32_t now, uint32_t since) {
    uint32_t d = now - since;
    return int32_t(d) < 0 ? 0 : d;
}

// RAII manual clock for tests.
class ScopedManualClock {
public:
    explicit ScopedManualClock(uint32_t startTicks = 0) : was_(TickClock::IsManual()) {
        TickClock::SetManual(true);
        TickClock::SetTicks(startTicks);
    }
    ~ScopedManualClock() { TickClock::SetManual(was_); }
    ScopedManualClock(const ScopedManualClock&) = delete;
    ScopedManualClock& operator=(const ScopedManualClock&) = delete;

private:
    bool was_;
};
