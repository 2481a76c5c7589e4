#pragma once
// A stream socket in memory: takes at most `takeLimit` bytes per Send, hands out its input in
// pieces of at most `pieceLimit` bytes, and records pauses, buffer sizes and closes.
#include "platform/SocketEvents.h"

#include <algorithm>
#include <cstring>
#include <string>

class FakeSocket final : public StreamSocket {
public:
    std::string sent;
    std::string input;
    size_t inputPos = 0;
    int32_t takeLimit = 1 << 30;
    int32_t pieceLimit = 1 << 30;
    int32_t sendCalls = 0;
    int32_t largestOffer = 0;
    int32_t bufferSizes = 0;
    bool paused = false;
    bool closed = false;

    uint64_t Id() const override { return 1; }
    bool Connected() const override { return !closed; }
    int32_t Send(const void* data, int32_t n) override {
        ++sendCalls;
        largestOffer = std::max(largestOffer, n);
        if (closed) return -1;
        const int32_t k = std::min(n, takeLimit);
        sent.append(static_cast<const char*>(data), size_t(k));
        return k;
    }
    int32_t Receive(void* dest, int32_t n) override {
        if (closed) return 0;
        const size_t k = std::min({size_t(n), size_t(pieceLimit), input.size() - inputPos});
        std::memcpy(dest, input.data() + inputPos, k);
        inputPos += k;
        return int32_t(k);
    }
    void SetBufferSizes(int32_t bytes) override { bufferSizes = bytes; }
    void SetReadPaused(bool p) override { paused = p; }
    void Close() override { closed = true; }
    std::string RemoteAddress() const override { return "127.0.0.1"; }
    size_t Unread() const { return input.size() - inputPos; }
};
