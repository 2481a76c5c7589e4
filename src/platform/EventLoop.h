#pragma once
// The one event loop of the process. Everything (timers, sockets, console input, signals)
// runs as handlers on the main thread; a handler never runs while another is on the stack.
#include <asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class EventLoop {
public:
    static asio::io_context& Context();

    // Runs handlers until Stop() is called.
    static void Run();
    static void Stop();
    static bool Stopped();
    // Runs whatever handlers are ready now, without waiting (tools and tests).
    static void Poll();
    // The same, but returns after at most `ms` milliseconds even while handlers keep
    // becoming ready (a source that never settles must not hold up the shutdown).
    static void PollFor(uint32_t ms);

    // Runs fn and catches every exception, reporting it with the handler's name.
    // Every handler boundary goes through here: a failure never leaves the loop.
    static void Guard(std::string_view where, const std::function<void()>& fn);

    // Where Guard reports caught exceptions (the server log once the frame is up).
    static void SetErrorSink(std::function<void(const std::string&)> sink);

    // Manual clock mode: moves the clock forward by ms, firing every window timer that
    // falls due on the way, in due order, with the clock set to each timer's due time.
    static void AdvanceManual(uint64_t ms);
};
