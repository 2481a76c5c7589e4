#include "platform/WindowTimer.h"

#include "platform/EventLoop.h"
#include "platform/TickClock.h"
#include "platform/WindowTimerImpl.h"

#include <chrono>
#include <set>

namespace {
std::set<WindowTimer::State*>& AllTimers() {
    static std::set<WindowTimer::State*> all;
    return all;
}
uint64_t gOrder = 0;

void Arm(const std::shared_ptr<WindowTimer::State>& s);

void RunDue(const std::shared_ptr<WindowTimer::State>& s) {
    // Next expiry from the planned one; after a stall re-base on the present (no burst).
    uint64_t now = TickClock::Millis64();
    uint64_t next = s->due + s->interval;
    if (next <= now) next = now + s->interval;
    s->due = next;
    ++s->generation;
    uint64_t gen = s->generation;
    EventLoop::Guard(s->name, [&] {
        if (s->onTimer) s->onTimer();
    });
    // The handler may have changed or stopped the timer; it re-armed it itself then.
    if (s->enabled && s->generation == gen) Arm(s);
}

void Arm(const std::shared_ptr<WindowTimer::State>& s) {
    if (TickClock::IsManual()) return;  // the manual driver fires by due time
    if (!s->timer) s->timer = std::make_unique<asio::steady_timer>(EventLoop::Context());
    uint64_t now = TickClock::Millis64();
    uint64_t wait = s->due > now ? s->due - now : 0;
    s->timer->expires_after(std::chrono::milliseconds(wait));
    std::weak_ptr<WindowTimer::State> weak = s;
    uint64_t gen = s->generation;
    s->timer->async_wait([weak, gen](const std::error_code& ec) {
        if (ec) return;
        auto s = weak.lock();
        if (!s || !s->enabled || s->generation != gen) return;
        RunDue(s);
    });
}

void Restart(const std::shared_ptr<WindowTimer::State>& s) {
    ++s->generation;
    if (s->timer) s->timer->cancel();
    if (!s->enabled) return;
    s->due = TickClock::Millis64() + s->interval;
    Arm(s);
}
}  // namespace

namespace ManualTimers {
WindowTimer::State* NextDue(uint64_t limit) {
    WindowTimer::State* best = nullptr;
    for (auto* s : AllTimers()) {
        if (!s->enabled || s->due > limit) continue;
        if (!best || s->due < best->due || (s->due == best->due && s->order < best->order)) best = s;
    }
    return best;
}

void Fire(WindowTimer::State* raw) {
    // Keep the state alive while its handler runs, even if the timer object is destroyed.
    // The set holds raw pointers; the shared owner is reached through the handler's own timer.
    uint64_t now = TickClock::Millis64();
    uint64_t next = raw->due + raw->interval;
    if (next <= now) next = now + raw->interval;
    raw->due = next;
    ++raw->generation;
    EventLoop::Guard(raw->name, [&] {
        if (raw->onTimer) {
            auto fn = raw->onTimer;
            fn();
        }
    });
}
}  // namespace ManualTimers

WindowTimer::WindowTimer(std::string name, std::function<void()> onTimer) : state_(std::make_shared<State>()) {
    state_->name = std::move(name);
    state_->onTimer = std::move(onTimer);
    state_->order = ++gOrder;
    AllTimers().insert(state_.get());
}

WindowTimer::~WindowTimer() {
    state_->enabled = false;
    ++state_->generation;
    if (state_->timer) state_->timer->cancel();
    AllTimers().erase(state_.get());
}

void WindowTimer::SetInterval(uint32_t ms) {
    state_->interval = ms == 0 ? 1 : ms;
    if (state_->enabled) Restart(state_);
}

void WindowTimer::SetEnabled(bool enabled) {
    if (enabled == state_->enabled) return;
    state_->enabled = enabled;
    Restart(state_);
}

uint32_t WindowTimer::Interval() const { return state_->interval; }
bool WindowTimer::Enabled() const { return state_->enabled; }
const std::string& WindowTimer::Name() const { return state_->name; }
