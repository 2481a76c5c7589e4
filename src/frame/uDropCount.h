#pragma once
// A drop that can repeat with every message must not write a line per drop: the first drop
// gets its line, the drops of the next minute are counted, and their count is logged once the
// minute is over (which starts the next minute of counting). After a quiet minute the next
// drop has its own line again.
#include "platform/TickClock.h"

#include <cstdint>

// The counting minute, in ticks.
constexpr uint32_t kDropCountTicks = 6000;

class TDropCount {
public:
    // A drop at `tick`: true when it gets its own line now; otherwise it is counted. `ended` is
    // the count of a minute that was over before this drop (the caller logs it first), else 0.
    bool Due(uint32_t tick, uint32_t& ended) {
        ended = 0;
        if (logged_ && TickElapsed(tick, since_) < kDropCountTicks) {
            if (count_ < UINT32_MAX) ++count_;
            return false;
        }
        ended = count_;
        count_ = 0;
        logged_ = true;
        since_ = tick;
        return true;
    }
    // The count of a minute that is over, for its line, and the next minute of counting
    // starts; 0 while none is due.
    uint32_t TakeEnded(uint32_t tick) {
        if (count_ == 0 || TickElapsed(tick, since_) < kDropCountTicks) return 0;
        const uint32_t ended = count_;
        count_ = 0;
        since_ = tick;
        return ended;
    }
    // What is counted and not yet logged, at the end of whatever is counted (a player leaving).
    uint32_t TakeAll() {
        const uint32_t all = count_;
        count_ = 0;
        return all;
    }
    bool Counting() const { return count_ > 0; }

private:
    uint32_t since_ = 0;
    uint32_t count_ = 0;
    bool logged_ = false;
};
