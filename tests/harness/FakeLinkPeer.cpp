#include "FakeLinkPeer.h"

#include "frame/uCodec.h"
#include "frame/uReadCursor.h"
#include "platform/EventLoop.h"
#include "platform/TickClock.h"

#include <asio/write.hpp>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <functional>

namespace harness {

void KeepFromChildren(int fd) {
    // A server started by the test must not inherit the fake's port.
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// The packet is an 8-byte header plus the payload, turned into text and put between parentheses.
// Its 16-bit length includes the header, so size can be at most 65527.
std::string EncodeLinkFrame(uint32_t id, uint8_t msg, uint8_t retCode, const void* data, size_t size) {
    std::vector<uint8_t> packet(8 + size);
    TWriteCursor w(packet.data(), packet.size());
    w.U16(uint16_t(8 + size));
    w.U32(id);
    w.U8(msg);
    w.U8(retCode);
    if (size) w.Bytes(data, size);
    std::string frame(size_t(TLinkCodec::EncodedLength(int32_t(packet.size()))) + 1, '\0');
    int32_t n = EncodeText(packet.data(), int32_t(packet.size()), frame.data(), int32_t(frame.size()));
    frame.resize(size_t(n < 0 ? 0 : n));
    return "(" + frame + ")";
}

// Removes what it has dealt with from the stream and leaves an unfinished frame, from its opening
// parenthesis on, for the next call. Text outside parentheses is skipped without counting as bad.
std::vector<LinkPacket> CutLinkFrames(std::string& stream, size_t* bad) {
    std::vector<LinkPacket> out;
    size_t pos = 0;
    while (true) {
        size_t open = stream.find('(', pos);
        if (open == std::string::npos) {
            pos = stream.size();
            break;
        }
        size_t close = stream.find(')', open);
        if (close == std::string::npos) {
            pos = open;
            break;
        }
        size_t reopen = stream.find('(', open + 1);
        // A second opening before the close means the first frame was cut short. In "(AB(CD)" the
        // part "(AB" is dropped and counted, and cutting goes on at "(CD)".
        if (reopen != std::string::npos && reopen < close) {
            pos = reopen;
            if (bad) ++*bad;
            continue;
        }
        const int32_t len = int32_t(close - open - 1);
        // Four characters decode to three bytes, with three more for an incomplete group: 12
        // characters get room for 12 bytes.
        std::vector<uint8_t> bytes(size_t(len / 4 * 3 + 3));
        int32_t n = DecodeText(stream.data() + open + 1, len, bytes.data(), int32_t(bytes.size()));
        pos = close + 1;
        if (n < 8) {
            if (bad) ++*bad;
            continue;
        }
        TReadCursor r(bytes.data(), size_t(n));
        LinkPacket p;
        const uint16_t plen = r.U16();
        p.Id = r.U32();
        p.Msg = r.U8();
        p.RetCode = r.U8();
        // The packet's own length must cover the header and fit in the decoded bytes. Bytes beyond
        // it are ignored: with 12 decoded and a length of 10, Data gets 2.
        if (plen < 8 || plen > n) {
            if (bad) ++*bad;
            continue;
        }
        p.Data.assign(bytes.begin() + 8, bytes.begin() + plen);
        out.push_back(std::move(p));
    }
    stream.erase(0, pos);
    return out;
}

// Reads up to the first zero, the field's width or the end of the data, whichever comes first. An
// offset past the end gives an empty text.
std::string ZeroText(const std::vector<uint8_t>& data, size_t offset, size_t width) {
    if (offset >= data.size()) return {};
    size_t end = offset + std::min(width, data.size() - offset);
    size_t i = offset;
    while (i < end && data[i] != 0) ++i;
    return std::string(data.begin() + ptrdiff_t(offset), data.begin() + ptrdiff_t(i));
}

FakeLinkPeer::FakeLinkPeer(uint16_t port) : port_(port) {}

FakeLinkPeer::~FakeLinkPeer() {
    // Before Stop, because closing the sockets makes pending handlers complete later, when this
    // object is gone; they see the expired token and leave.
    alive_.reset();
    Stop();
}

bool FakeLinkPeer::Start() {
    if (acceptor_) return true;
    std::error_code ec;
    auto a = std::make_unique<asio::ip::tcp::acceptor>(EventLoop::Context());
    asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port_);
    a->open(ep.protocol(), ec);
    if (!ec) a->set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a->bind(ep, ec);
    if (!ec) a->listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return false;
    KeepFromChildren(a->native_handle());
    // With port 0 the system picks one. Keeping it means that Start after Stop listens on the same
    // port again.
    port_ = a->local_endpoint().port();
    acceptor_ = std::move(a);
    ++listenGeneration_;
    Accept();
    return true;
}

void FakeLinkPeer::Stop() {
    std::error_code ec;
    if (acceptor_) acceptor_->close(ec);
    acceptor_.reset();
    DropConnection();
}

// Also throws away queued output and half-received text, so the next connection starts clean. It
// may be called with no connection.
void FakeLinkPeer::DropConnection() {
    std::error_code ec;
    if (socket_) {
        socket_->shutdown(asio::socket_base::shutdown_both, ec);
        socket_->close(ec);
    }
    socket_.reset();
    in_.clear();
    out_.clear();
    writing_ = false;
}

void FakeLinkPeer::ResetConnection() {
    std::error_code ec;
    if (socket_) {
        // A linger time of zero makes close send a reset instead of an orderly end of stream.
        socket_->set_option(asio::socket_base::linger(true, 0), ec);
        socket_->close(ec);
    }
    DropConnection();
}

void FakeLinkPeer::Accept() {
    if (!acceptor_) return;
    std::weak_ptr<int> alive = alive_;
    const uint64_t gen = listenGeneration_;
    acceptor_->async_accept([this, alive, gen](const std::error_code& ec, asio::ip::tcp::socket s) {
        // The token is tested first, since the other tests read members. The generation catches a
        // handler from before a Stop and Start: acceptor_ is set again by then, and going on would
        // start a second chain of accepts.
        if (alive.expired() || !acceptor_ || listenGeneration_ != gen) return;
        if (!ec) {
            DropConnection();  // one game server at a time: the newest wins
            socket_ = std::make_unique<asio::ip::tcp::socket>(std::move(s));
            KeepFromChildren(socket_->native_handle());
            ++accepted_;
            ++connGeneration_;
            // A hold on reading ends with the connection it was set on.
            holding_ = false;
            OnConnect();
            Read();
        }
        Accept();
    });
}

void FakeLinkPeer::Read() {
    if (!socket_) return;
    std::weak_ptr<int> alive = alive_;
    const uint64_t conn = connGeneration_;
    asio::ip::tcp::socket* s = socket_.get();
    s->async_read_some(asio::buffer(readBuf_), [this, alive, conn](const std::error_code& ec, size_t n) {
        if (alive.expired() || !socket_ || connGeneration_ != conn) return;
        if (ec) {
            DropConnection();
            return;
        }
        in_.append(readBuf_.data(), n);
        for (LinkPacket& p : CutLinkFrames(in_, &bad_)) {
            // OnPacket may start a hold; later frames from the same read are then neither recorded
            // nor passed on.
            if (holding_) break;
            received_.push_back(p);
            OnPacket(received_.back());
            // OnPacket may also have dropped the link, in which case the remaining frames no
            // longer matter.
            if (!socket_ || connGeneration_ != conn) return;
        }
        if (!holding_) Read();
    });
}

void FakeLinkPeer::Send(uint32_t id, uint8_t msg, uint8_t retCode, const void* data, size_t size) {
    if (!socket_) return;
    out_.push_back(EncodeLinkFrame(id, msg, retCode, data, size));
    Write();
}

void FakeLinkPeer::Write() {
    // One write at a time, as overlapping writes could mix their bytes. The front frame stays
    // queued until its write completes, because asio sends straight from that string.
    if (writing_ || out_.empty() || !socket_) return;
    writing_ = true;
    std::weak_ptr<int> alive = alive_;
    const uint64_t conn = connGeneration_;
    asio::ip::tcp::socket* s = socket_.get();
    asio::async_write(*s, asio::buffer(out_.front()), [this, alive, conn](const std::error_code& ec, size_t) {
        if (alive.expired() || !socket_ || connGeneration_ != conn) return;
        writing_ = false;
        if (ec) {
            DropConnection();
            return;
        }
        out_.pop_front();
        Write();
    });
}

size_t FakeLinkPeer::CountOf(uint8_t msg) const {
    size_t n = 0;
    for (const LinkPacket& p : received_) n += p.Msg == msg;
    return n;
}

// The timeout is real time even when the tick clock is manual. pred is tested before the deadline,
// so one that already holds succeeds without running the loop.
bool RunLoopUntil(const std::function<bool()>& pred, int timeoutMs, uint32_t stepMs) {
    auto& ctx = EventLoop::Context();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // A context that ran out of work stays stopped, and run_for would return at once without
        // this.
        ctx.restart();
        ctx.run_for(std::chrono::milliseconds(1));
        if (TickClock::IsManual()) EventLoop::AdvanceManual(stepMs);
    }
    return true;
}

}  // namespace harness
