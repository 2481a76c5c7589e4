/*
 * Runs handlers on one shared asio context, either until stopped or in bounded polls. A file-level
 * flag carries the stop request into the run loop, and Guard turns a callback's exception into one
 * line for a replaceable sink. In manual clock mode AdvanceManual steps through the window timers
 * itself.
 */
#include "platform/EventLoop.h"

#include "platform/TickClock.h"
#include "platform/WindowTimerImpl.h"

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <chrono>
#include <exception>
#include <vector>

namespace {
std::function<void(const std::string&)>& ErrorSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}
bool gStopped = false;
}  // namespace

asio::io_context& EventLoop::Context() {
    static asio::io_context ctx;
    return ctx;
}

void EventLoop::Run() {
    gStopped = false;
    auto& ctx = Context();
    // Counts as work, so run_one blocks while nothing is pending instead of returning at once and
    // spinning the loop.
    auto guard = asio::make_work_guard(ctx);
    while (!gStopped) {
        ctx.run_one();
    }
    ctx.restart();
}

void EventLoop::Stop() {
    gStopped = true;
    // Wake a blocked run_one.
    asio::post(Context(), [] {});
}

bool EventLoop::Stopped() { return gStopped; }

void EventLoop::Poll() {
    auto& ctx = Context();
    ctx.poll();
    // poll leaves the context stopped once it runs out of work; without the restart later calls
    // would run nothing.
    ctx.restart();
}

void EventLoop::PollFor(uint32_t ms) {
    auto& ctx = Context();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (ctx.poll_one() > 0 && std::chrono::steady_clock::now() < end) {
    }
    ctx.restart();
}

void EventLoop::Guard(std::string_view where, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::string line = std::string(where) + " exception: " + e.what();
        if (ErrorSink()) {
            // A throwing sink is silenced, or its exception would escape from Guard's own catch
            // block.
            try {
                ErrorSink()(line);
            } catch (...) {
            }
        }
    } catch (...) {
        std::string line = std::string(where) + " exception";
        if (ErrorSink()) {
            try {
                ErrorSink()(line);
            } catch (...) {
            }
        }
    }
}

void EventLoop::SetErrorSink(std::function<void(const std::string&)> sink) { ErrorSink() = std::move(sink); }

void EventLoop::AdvanceManual(uint64_t ms) {
    if (!TickClock::IsManual()) return;
    const uint64_t target = TickClock::Millis64() + ms;
    // From 1000 with ms 50 and timers due at 1020 and 1050, the clock steps to 1020, fires, steps
    // to 1050 and fires. An overdue timer fires without moving the clock.
    for (;;) {
        WindowTimer::State* next = ManualTimers::NextDue(target);
        if (!next) break;
        uint64_t now = TickClock::Millis64();
        if (next->due > now) TickClock::AdvanceMs(next->due - now);
        ManualTimers::Fire(next);
    }
    uint64_t now = TickClock::Millis64();
    if (target > now) TickClock::AdvanceMs(target - now);
}
