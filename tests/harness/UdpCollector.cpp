/*
 * Listens on a loopback UDP port and stores each datagram received without error whole, in arrival
 * order. Start opens the socket, and each completed receive begins the next until the object goes
 * away.
 */
#include "UdpCollector.h"

#include "FakeLinkPeer.h"

#include "frame/uReadCursor.h"
#include "platform/EventLoop.h"

namespace harness {

UdpCollector::UdpCollector(uint16_t port) : port_(port) {}

UdpCollector::~UdpCollector() {
    // Expires the handler's token before closing, so a cancelled receive that completes later
    // returns without touching this object.
    alive_.reset();
    std::error_code ec;
    if (socket_) socket_->close(ec);
}

bool UdpCollector::Start() {
    if (socket_) return true;
    std::error_code ec;
    auto s = std::make_unique<asio::ip::udp::socket>(EventLoop::Context());
    asio::ip::udp::endpoint ep(asio::ip::make_address("127.0.0.1"), port_);
    s->open(ep.protocol(), ec);
    if (!ec) s->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) s->bind(ep, ec);
    if (ec) return false;
    KeepFromChildren(s->native_handle());
    // Port 0 lets the system choose; the real number is kept here.
    port_ = s->local_endpoint().port();
    socket_ = std::move(s);
    Receive();
    return true;
}

void UdpCollector::Receive() {
    std::weak_ptr<int> alive = alive_;
    socket_->async_receive_from(asio::buffer(buf_), from_, [this, alive](const std::error_code& ec, size_t n) {
        if (alive.expired() || !socket_) return;
        if (!ec) datagrams_.emplace_back(buf_.begin(), buf_.begin() + ptrdiff_t(n));
        Receive();
    });
}

std::string UdpCollector::ReportText(const std::vector<uint8_t>& d) {
    TReadCursor r(d.data(), d.size());
    const int32_t size = r.I32();
    if (r.U8() != 1 || size != int32_t(d.size()) - 4) return {};
    // Size excludes its own four bytes: a two-byte text gives 9 bytes, size 5, n 2.
    const uint16_t n = r.U16();
    if (r.Remaining() != n) return {};
    return std::string(d.begin() + 7, d.end());
}

}  // namespace harness
