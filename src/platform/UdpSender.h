#pragma once
// The one UDP report sender: the target is set before each send, datagrams go out
// without ever blocking, and one that cannot go out now is dropped (and counted).
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <string>

class UdpSender {
public:
    UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // False (and no target) when the address is not numeric.
    bool SetRemote(const std::string& address, uint16_t port);
    // True when the datagram was handed to the system.
    bool Send(const void* data, int32_t n);
    int32_t DroppedCount() const { return dropped_; }
    // Why the last SetRemote or Send failed, in the system's words.
    const std::string& LastError() const { return lastError_; }

private:
    asio::ip::udp::socket socket_;
    asio::ip::udp::endpoint target_;
    bool hasTarget_ = false;
    int32_t dropped_ = 0;
    std::string lastError_;
};
