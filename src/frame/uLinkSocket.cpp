#include "frame/uLinkSocket.h"

#include "platform/EventLoop.h"

#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>

#include <sys/socket.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<uint64_t> g_nextSocketId{1};

// Asio reports system errors in its own category; their values are errno values.
int ErrorNumber(const std::error_code& ec) {
    if (ec && ec.category() == asio::system_category()) return SocketErrorFromErrno(ec.value());
    return SocketErrorFromCode(ec);
}

// The state the loop's handlers share with the socket object; the handlers hold it alive
// after the object is gone and then do nothing.
struct LinkSocketState {
    explicit LinkSocketState(TLinkSocket::Events* events) : socket(EventLoop::Context()), events(events) {}
    asio::ip::tcp::socket socket;
    TLinkSocket::Events* events;  // null once the owner is gone
    uint64_t generation = 0;      // bumped at each open and close: stale handlers stop
    bool active = false, connected = false, paused = false, readWaiting = false, writeWaiting = false;
};

class AsioLinkSocket final : public TLinkSocket {
public:
    AsioLinkSocket() : id_(g_nextSocketId++), s_(std::make_shared<LinkSocketState>(&events_)) {}
    ~AsioLinkSocket() override {
        s_->events = nullptr;
        ++s_->generation;
        std::error_code ec;
        s_->socket.close(ec);
    }

    uint64_t Id() const override { return id_; }
    bool Connected() const override { return s_->connected; }
    bool Active() const override { return s_->active; }

    void Open(const std::string& host, uint16_t port) override {
        CloseQuietly();
        std::error_code ec;
        asio::ip::address address = asio::ip::make_address(host, ec);
        s_->active = true;
        const uint64_t gen = ++s_->generation;
        auto s = s_;
        if (ec) {
            asio::post(EventLoop::Context(), [s, gen] { FailConnect(s, gen, kSockErrHostUnreachable); });
            return;
        }
        s_->socket.async_connect(asio::ip::tcp::endpoint(address, port), [s, gen](const std::error_code& e) {
            if (s->generation != gen || !s->events) return;
            if (e) return FailConnect(s, gen, ErrorNumber(e));
            std::error_code ignored;
            s->socket.non_blocking(true, ignored);
            s->connected = true;
            Fire(s, gen, "link socket connect", s->events->Connect);
            if (s->generation != gen) return;
            Fire(s, gen, "link socket write", s->events->Write);
            ArmRead(s, gen);
        });
    }

    int32_t Send(const void* data, int32_t n) override {
        if (!s_->connected || n < 0) return -1;
        if (n == 0) return 0;
        ssize_t k = ::send(s_->socket.native_handle(), data, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (k < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                LostConnection(s_, s_->generation, SocketErrorFromErrno(errno));
                return -1;
            }
            k = 0;
        }
        if (k < n) ArmWrite(s_, s_->generation);
        return int32_t(k);
    }

    int32_t Receive(void* dest, int32_t n) override {
        if (!s_->connected || n <= 0) return 0;
        ssize_t k = ::recv(s_->socket.native_handle(), dest, size_t(n), MSG_DONTWAIT);
        return k > 0 ? int32_t(k) : 0;
    }

    void SetBufferSizes(int32_t bytes) override {
        std::error_code ec;
        s_->socket.set_option(asio::socket_base::send_buffer_size(bytes), ec);
        s_->socket.set_option(asio::socket_base::receive_buffer_size(bytes), ec);
    }

    void SetReadPaused(bool paused) override {
        s_->paused = paused;
        if (!paused && s_->connected) ArmRead(s_, s_->generation);
    }

    void Close() override {
        const bool wasConnected = s_->connected;
        CloseQuietly();
        if (wasConnected) {
            auto s = s_;
            const uint64_t gen = s_->generation;
            // The disconnect comes as its own handler, never on the caller's stack.
            asio::post(EventLoop::Context(), [s, gen] {
                if (s->generation != gen || !s->events) return;
                s->connected = true;  // still counts as connected during the event
                Fire(s, gen, "link socket disconnect", s->events->Disconnect);
                if (s->generation == gen) s->connected = false;
            });
        }
    }

    std::string RemoteAddress() const override {
        std::error_code ec;
        auto ep = s_->socket.remote_endpoint(ec);
        return ec ? std::string() : ep.address().to_string();
    }

private:
    using State = std::shared_ptr<LinkSocketState>;

    void CloseQuietly() {
        ++s_->generation;
        s_->active = s_->connected = false;
        s_->readWaiting = s_->writeWaiting = false;
        std::error_code ec;
        s_->socket.close(ec);
    }

    static void Fire(const State& s, uint64_t gen, const char* where, const std::function<void()>& fn) {
        if (s->generation != gen || !s->events || !fn) return;
        EventLoop::Guard(where, fn);
    }

    static void RaiseError(const State& s, uint64_t gen, int code) {
        if (s->generation != gen || !s->events || !s->events->Error) return;
        EventLoop::Guard("link socket error", [&] { s->events->Error(code); });
    }

    // A refused or failed connect: the error event, and the socket is inactive (no disconnect).
    static void FailConnect(const State& s, uint64_t gen, int code) {
        if (s->generation != gen) return;
        std::error_code ec;
        s->socket.close(ec);
        s->active = s->connected = false;
        ++s->generation;
        RaiseError(s, gen + 1, code);
    }

    // A connection that ends: the error event (when there is one), then the one disconnect.
    static void LostConnection(const State& s, uint64_t gen, int code) {
        if (s->generation != gen || !s->connected) return;
        const uint64_t next = ++s->generation;
        if (code) RaiseError(s, next, code);
        if (s->generation != next) return;  // closed from the error event: its own disconnect follows
        if (s->events && s->events->Disconnect) EventLoop::Guard("link socket disconnect", s->events->Disconnect);
        if (s->generation != next) return;
        std::error_code ec;
        s->socket.close(ec);
        s->active = s->connected = false;
        ++s->generation;
    }

    static void ArmRead(const State& s, uint64_t gen) {
        if (s->readWaiting || s->paused || !s->connected) return;
        s->readWaiting = true;
        s->socket.async_wait(asio::socket_base::wait_read, [s, gen](const std::error_code& e) {
            if (s->generation != gen) return;
            s->readWaiting = false;
            if (e) return LostConnection(s, gen, ErrorNumber(e));
            if (s->paused) return;
            uint8_t probe;
            ssize_t k = ::recv(s->socket.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (k == 0) return LostConnection(s, gen, 0);
            if (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return LostConnection(s, gen, SocketErrorFromErrno(errno));
            if (k > 0) Fire(s, gen, "link socket read", s->events ? s->events->Read : nullptr);
            ArmRead(s, gen);
        });
    }

    static void ArmWrite(const State& s, uint64_t gen) {
        if (s->writeWaiting || !s->connected) return;
        s->writeWaiting = true;
        s->socket.async_wait(asio::socket_base::wait_write, [s, gen](const std::error_code& e) {
            if (s->generation != gen) return;
            s->writeWaiting = false;
            if (e) return;
            Fire(s, gen, "link socket write", s->events ? s->events->Write : nullptr);
        });
    }

    uint64_t id_;
    State s_;
};

TLinkSocketFactory& Factory() {
    static TLinkSocketFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<TLinkSocket> NewLinkSocket() {
    if (Factory()) return Factory()();
    return std::make_unique<AsioLinkSocket>();
}

void SetLinkSocketFactory(TLinkSocketFactory factory) { Factory() = std::move(factory); }
