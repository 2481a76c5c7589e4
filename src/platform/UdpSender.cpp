/*
 * Sends datagrams to one target at a time over a socket that is opened at the first send and kept
 * for later ones.
 */
#include "platform/UdpSender.h"

#include "platform/EventLoop.h"

UdpSender::UdpSender() : socket_(EventLoop::Context()) {}

bool UdpSender::SetRemote(const std::string& address, uint16_t port) {
    asio::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    hasTarget_ = !ec;
    if (!hasTarget_) lastError_ = "not a numeric address";
    if (hasTarget_) target_ = asio::ip::udp::endpoint(ip, port);
    return hasTarget_;
}

bool UdpSender::Send(const void* data, int32_t n) {
    asio::error_code ec;
    if (!hasTarget_ || n < 0) {
        ++dropped_;
        return false;
    }
    // An open socket serves one address family: when the target changes from IPv4 to IPv6 it is
    // closed here and reopened below.
    if (socket_.is_open() && socket_.local_endpoint(ec).protocol() != target_.protocol()) socket_.close(ec);
    if (!socket_.is_open()) {
        socket_.open(target_.protocol(), ec);
        if (!ec) socket_.non_blocking(true, ec);
        if (ec) {
            // Taken before the close, which overwrites ec and would lose the reason.
            lastError_ = ec.message();
            socket_.close(ec);
            ++dropped_;
            return false;
        }
    }
    // Non-blocking: a full send queue or any error drops this datagram only.
    socket_.send_to(asio::buffer(data, size_t(n)), target_, 0, ec);
    if (ec) {
        lastError_ = ec.message();
        ++dropped_;
        return false;
    }
    return true;
}
