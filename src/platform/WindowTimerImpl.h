#pragma once
// Internal state of WindowTimer, shared with the manual-mode driver of EventLoop.
#include "platform/WindowTimer.h"

#include <asio/steady_timer.hpp>

#include <cstdint>

struct WindowTimer::State {
    std::string name;
    std::function<void()> onTimer;
    uint32_t interval = 1000;
    bool enabled = false;
    uint64_t due = 0;         // planned expiry, TickClock::Millis64 time
    uint64_t generation = 0;  // bumps on every re-schedule; stale waits see a mismatch
    uint64_t order = 0;       // creation order, breaks ties between equal due times
    std::unique_ptr<asio::steady_timer> timer;
};

namespace ManualTimers {
// The enabled timer with the smallest due time not after `limit`, or null.
WindowTimer::State* NextDue(uint64_t limit);
void Fire(WindowTimer::State* s);
}  // namespace ManualTimers
