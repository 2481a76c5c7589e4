/*
 * Implements StreamSocket on two byte vectors instead of a network connection, so that a test can
 * play the gate at the other end. Put encodes a packet onto `in`, which Receive drains from the
 * front; Send appends to `out`, which Take cuts into packets. The public fields are partly
 * switches for the test to set and partly records of what the server asked for.
 */
#pragma once
// A stream socket in memory: the test puts the peer's bytes in and reads what was sent.
#include "platform/SocketEvents.h"

#include "harness/FakeGate.h"

#include <algorithm>
#include <cstring>
#include <vector>

class MemorySocket final : public StreamSocket {
public:
    MemorySocket() : id_(NextId()) {}
    uint64_t Id() const override { return id_; }
    bool Connected() const override { return !closed; }
    int32_t Send(const void* data, int32_t n) override {
        if (closed) return -1;
        // Models a short write: with acceptLimit 3 and n = 10, three bytes are stored and 3 is
        // returned, so the sender must keep the other seven.
        int32_t take = std::min(n, acceptLimit);
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + take);
        return take;
    }
    int32_t Receive(void* dest, int32_t n) override {
        // An empty queue gives 0 and skips the copy. `closed` is not consulted here, so bytes
        // queued before Close can still be read.
        int32_t take = std::min<int32_t>(n, int32_t(in.size()));
        if (take > 0) std::memcpy(dest, in.data(), size_t(take));
        in.erase(in.begin(), in.begin() + take);
        return take;
    }
    void SetBufferSizes(int32_t bytes) override { bufferSizes = bytes; }
    void SetReadPaused(bool paused) override { readPaused = paused; }
    void Close() override { closed = true; }
    std::string RemoteAddress() const override { return "127.0.0.1"; }

    // The peer (a gate) sends a packet.
    void Put(uint32_t id, uint8_t msg, const void* data = nullptr, size_t size = 0) {
        std::vector<uint8_t> p = harness::EncodeGatePacket(id, msg, data, size);
        in.insert(in.end(), p.begin(), p.end());
    }
    // The packets the server sent since the last call.
    std::vector<harness::GatePacket> Take() { return harness::CutGatePackets(out); }

    std::vector<uint8_t> in, out;
    int32_t acceptLimit = 1 << 30;
    int32_t bufferSizes = 0;
    bool readPaused = false;
    bool closed = false;

private:
    static uint64_t NextId() {
        // The counter is shared by the sockets of the process, so two of them do not carry the
        // same id; the first gets 1.
        static uint64_t next = 1;
        return next++;
    }
    uint64_t id_;
};
