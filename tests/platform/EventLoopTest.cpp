// The bounded poll of the shutdown: a handler that keeps re-arming itself (a descriptor
// that stays ready) must not hold the caller, while ordinary ready work still runs.
#include "platform/EventLoop.h"

#include <asio/post.hpp>
#include <gtest/gtest.h>

#include <functional>

TEST(EventLoop, PollForReturnsWhileAHandlerKeepsRearming) {
    int runs = 0;
    bool keepGoing = true;
    std::function<void()> again = [&] {
        ++runs;
        if (keepGoing) asio::post(EventLoop::Context(), again);
    };
    bool once = false;
    asio::post(EventLoop::Context(), [&] { once = true; });
    asio::post(EventLoop::Context(), again);
    EventLoop::PollFor(50);
    EXPECT_TRUE(once);
    EXPECT_GT(runs, 1);
    // Leave nothing behind for the next test.
    keepGoing = false;
    EventLoop::Poll();
}
