#pragma once

#include "platform/SocketEvents.h"

#include <string>

// A gate that takes every byte and says nothing, for benchmarks and fuzz targets that only
// need the sending to go somewhere.
class SinkSocket final : public StreamSocket {
public:
    uint64_t Id() const override { return 1; }
    bool Connected() const override { return true; }
    int32_t Send(const void*, int32_t n) override { return n; }
    int32_t Receive(void*, int32_t) override { return 0; }
    void SetBufferSizes(int32_t) override {}
    void SetReadPaused(bool) override {}
    void Close() override {}
    std::string RemoteAddress() const override { return "127.0.0.1"; }
};
