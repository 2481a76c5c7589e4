#pragma once
// Output of the headless console: lines go to a file descriptor without ever blocking the
// loop. What the descriptor cannot take now waits in a bounded buffer; when that is full,
// lines are dropped and counted, and the count is reported once there is room again.
#include <asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TNonBlockingOutput {
public:
    TNonBlockingOutput(int fd, size_t capacity);
    void WriteLine(std::string_view line);
    // Writes what the descriptor takes now; arms a retry for the rest.
    void Flush();
    // At the end: waits up to `ms` milliseconds in all for the rest to go out.
    void Drain(int ms);

    size_t Pending() const { return pending_.size(); }
    uint64_t Dropped() const { return droppedTotal_; }

private:
    size_t WriteSome(int timeoutMs);
    int fd_;
    size_t capacity_;
    size_t chunk_;
    std::string pending_;
    uint64_t dropped_ = 0, droppedTotal_ = 0;
    bool closed_ = false;
    bool retryArmed_ = false;
    asio::steady_timer retry_;
};
