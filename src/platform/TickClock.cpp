/*
 * Answers time from one static state: monotonic milliseconds since that state was first used plus
 * a base, or a hand-moved count in manual mode. Ticks are those milliseconds divided by ten,
 * except while a pass is open, when the tick it read is answered instead.
 */
#include "platform/TickClock.h"

#include <atomic>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {
using Clock = std::chrono::steady_clock;

uint64_t ReadCycles() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count());
#endif
}

struct ClockState {
    Clock::time_point start = Clock::now();
    uint64_t startCycles = ReadCycles();
    uint64_t base = 0;  // ms added to the real clock (re-basing after manual mode)
    bool manual = false;
    uint64_t manualMs = 0;
    bool inPass = false;
    uint32_t passTicks = 0;
};

ClockState& State() {
    static ClockState s;
    return s;
}

uint64_t RealMs() {
    auto& s = State();
    return s.base + uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s.start).count());
}
}  // namespace

uint64_t TickClock::Millis64() {
    auto& s = State();
    return s.manual ? s.manualMs : RealMs();
}

uint32_t TickClock::Millis() { return uint32_t(Millis64()); }

uint64_t TickClock::Cycles() { return ReadCycles(); }

uint64_t TickClock::CyclesPerMs() {
    auto& s = State();
    if (s.manual) return 0;
    const uint64_t cycles = ReadCycles() - s.startCycles;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - s.start).count();
    if (ns < 100'000'000) return 0;
    // Cycles per nanosecond times a million: 300,000,000 cycles in 100,000,000 ns give 3,000,000 a
    // millisecond.
    return uint64_t(double(cycles) * 1e6 / double(ns));
}

uint32_t TickClock::Ticks() {
    auto& s = State();
    return s.inPass ? s.passTicks : uint32_t(Millis64() / 10);
}

// The tick is read before inPass is set: an outer pass takes it from the clock, a nested one gets
// the outer tick back and writes the same value.
TickClock::Pass::Pass() : tick_(Ticks()), outer_(!State().inPass) {
    auto& s = State();
    s.inPass = true;
    s.passTicks = tick_;
}

TickClock::Pass::~Pass() {
    if (outer_) State().inPass = false;
}

void TickClock::SetManual(bool manual) {
    auto& s = State();
    if (manual == s.manual) return;
    if (manual) {
        s.manualMs = RealMs();
    } else {
        uint64_t real = RealMs();
        // Manual time at 5000 against a real 3000 adds 2000 to the base, so the clock goes on from
        // 5000.
        if (s.manualMs > real) s.base += s.manualMs - real;
    }
    s.manual = manual;
}

bool TickClock::IsManual() { return State().manual; }

void TickClock::AdvanceMs(uint64_t ms) {
    auto& s = State();
    if (s.manual) s.manualMs += ms;
}

void TickClock::SetTicks(uint32_t ticks) {
    auto& s = State();
    if (s.manual) s.manualMs = uint64_t(ticks) * 10;
}
