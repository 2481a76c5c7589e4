#pragma once
// The update budget of the lists the main loop drives: each pass updates at most
// ProcessListCount members, going on from where the previous pass stopped, so that over
// several passes every member is reached. Each member still decides by its own ticks
// whether its interval has passed.
#include "platform/TickClock.h"

#include <cstdint>

class TListRotation {
public:
    // Visits members cursor, cursor + 1, ... (wrapping to 0 at the end) until `budget`
    // members were visited or the pass comes back to its first member; nobody when the
    // budget is 0 or less or the list is empty. visit(index) may not change the list.
    template <class Visit>
    void Run(int32_t count, int32_t budget, Visit&& visit) {
        if (budget <= 0 || count <= 0) return;
        if (cursor_ < 0 || cursor_ >= count) cursor_ = 0;
        const int32_t n = budget < count ? budget : count;
        for (int32_t i = 0; i < n; ++i) {
            visit(cursor_);
            cursor_ = cursor_ + 1 < count ? cursor_ + 1 : 0;
        }
    }
    int32_t Cursor() const { return cursor_; }
    void Reset() { cursor_ = 0; }

private:
    int32_t cursor_ = 0;
};

// Measures the members' updates of one pass over a list, one reading per member: the end of
// one member's update is the start of the next. Work between members that can take long (a
// slowest-update line, a removal, a failed update) calls Restart after. The readings are of the
// cycle counter (a clock read a member cost more than many of the updates it timed), in whole
// milliseconds; before the counter's rate is known, and in manual mode, of the millisecond clock.
class TMemberTimer {
public:
    TMemberTimer() : perMs_(TickClock::CyclesPerMs()), mark_(Now()) {}

    // Runs one member's update. When it took longer than `maximum` milliseconds, the maximum
    // rises and the result is the new maximum (the caller writes its slowest-update line);
    // otherwise -1.
    template <class Update>
    int64_t Run(uint32_t& maximum, Update&& update) {
        update();
        const uint64_t now = Now();
        const uint32_t took = Took(now);
        mark_ = now;
        if (took <= maximum) return -1;
        maximum = took;
        return took;
    }
    void Restart() { mark_ = Now(); }

private:
    uint64_t Now() const { return perMs_ ? TickClock::Cycles() : TickClock::Millis(); }
    uint32_t Took(uint64_t now) const {
        if (perMs_ == 0) return TickElapsed(uint32_t(now), uint32_t(mark_));
        const uint64_t span = now - mark_;
        // Under a millisecond (the common case) without a division; a counter read on another
        // core that lags a little reads as no time.
        if (span < perMs_ || int64_t(span) < 0) return 0;
        const uint64_t ms = span / perMs_;
        return ms > UINT32_MAX ? UINT32_MAX : uint32_t(ms);
    }

    uint64_t perMs_;
    uint64_t mark_;
};
