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

// Measures the members' updates of one pass over a list with the millisecond clock, one read
// per member: the end of one member's update is the start of the next. Work between members
// that can take long (a slowest-update line, a removal, a failed update) calls Restart after.
class TMemberTimer {
public:
    TMemberTimer() : mark_(TickClock::Millis()) {}

    // Runs one member's update. When it took longer than `maximum`, the maximum rises and
    // the result is the new maximum (the caller writes its slowest-update line); otherwise -1.
    template <class Update>
    int64_t Run(uint32_t& maximum, Update&& update) {
        update();
        const uint32_t now = TickClock::Millis();
        const uint32_t took = TickElapsed(now, mark_);
        mark_ = now;
        if (took <= maximum) return -1;
        maximum = took;
        return took;
    }
    void Restart() { mark_ = TickClock::Millis(); }

private:
    uint32_t mark_;
};
