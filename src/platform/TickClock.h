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
    // A count that grows at a fixed rate, for timing short spans cheaply: the processor's
    // time-stamp counter where there is one (read without a fence, so it may be taken a
    // little before the work ahead of it ends), else the monotonic clock in nanoseconds.
    static uint64_t Cycles();
    // Cycles in a millisecond, measured over the life of the process; 0 in its first 100 ms
    // (too short to tell) and in manual mode, where only the manual clock counts.
    static uint64_t CyclesPerMs();

    // Manual mode: time moves only through Advance/AdvanceMs/SetTicks. Leaving it
    // re-bases the real clock so that time never goes back.
    static void SetManual(bool manual);
    static bool IsManual();
    static void AdvanceMs(uint64_t ms);
    static void Advance(uint32_t ticks) { AdvanceMs(uint64_t(ticks) * 10); }
    // Manual mode only: jump to a tick value (for wrap tests).
    static void SetTicks(uint32_t ticks);

    // One pass of the main loop. While it is open, Ticks() answers the tick read when it
    // opened: a stamp taken anywhere in the pass (a name closed by the gate pump, an object
    // made by a player) equals the tick the pass hands to the lists, never a later one.
    // A pass opened inside another keeps the outer tick.
    class Pass {
    public:
        Pass();
        ~Pass();
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;
        uint32_t Tick() const { return tick_; }

    private:
        uint32_t tick_;
        bool outer_;
    };
};

// Ticks (or milliseconds) passed from `since` to `now`, modulo 2^32: correct across the wrap
// and for any stamp up to 2^32 - 1 ticks old. Every interval test is written
// TickElapsed(now, since) >= interval, with `since` never later than `now` (see Pass).
inline uint32_t TickElapsed(uint32_t now, uint32_t since) { return now - since; }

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
