/*
 * Accepts TCP peers in a loop on the event loop and owns the resulting connections. Each accepted
 * peer passes the optional filter, is entered in the connection map, is shown to onAccept and only
 * then starts delivering events. It leaves the map once its disconnect has been delivered. Open
 * reports failures by return value, as window-socket numbers, with 0 for success.
 */
#include "platform/TcpListener.h"

#include "platform/EventLoop.h"
#include "platform/TcpClient.h"

#include <asio/steady_timer.hpp>

#include <cerrno>
#include <chrono>
#include <map>

// Held by shared pointer because pending accept and timer callbacks keep a reference and may run
// after the TcpListener is gone.
struct TcpListener::Impl : std::enable_shared_from_this<TcpListener::Impl> {
    asio::ip::tcp::acceptor acceptor{EventLoop::Context()};
    asio::steady_timer backoff{EventLoop::Context()};
    std::shared_ptr<SocketHandlers> handlers = std::make_shared<SocketHandlers>();
    std::function<void(const std::shared_ptr<TcpConnection>&)> onAccept;
    std::function<bool(const std::string&)> filter;
    std::map<uint64_t, std::shared_ptr<TcpConnection>> connections;

    void Accept() {
        acceptor.async_accept([self = shared_from_this()](const asio::error_code& ec, asio::ip::tcp::socket peer) {
            if (!self->acceptor.is_open()) return;
            if (ec) {
                // Close cancels the pending accept, but its callback may run after a new Open,
                // when is_open is true again. Returning here keeps the old loop from running
                // beside the new one.
                if (ec == asio::error::operation_aborted) return;
                // Out of descriptors or memory: wait a moment rather than spin.
                const int e = ec.value();
                if (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM) {
                    self->backoff.expires_after(std::chrono::milliseconds(100));
                    self->backoff.async_wait([self](const asio::error_code& wec) {
                        if (!wec && self->acceptor.is_open()) self->Accept();
                    });
                    return;
                }
                self->Accept();
                return;
            }
            self->Take(std::move(peer));
            self->Accept();
        });
    }

    void Take(asio::ip::tcp::socket peer) {
        asio::error_code ec;
        const auto remote = peer.remote_endpoint(ec);
        if (ec) return;  // gone already
        if (filter) {
            // Stays false unless the filter returns true, so a filter that does not finish refuses
            // the peer.
            bool keep = false;
            const std::string address = remote.address().to_string();
            EventLoop::Guard("socket accept filter", [&] { keep = filter(address); });
            if (!keep) return;  // peer closes with the socket
        }
        auto conn = std::make_shared<TcpConnection>(std::move(peer), handlers, nullptr);
        const uint64_t id = conn->Id();
        connections[id] = conn;
        // A strong reference would form a cycle: Impl owns the map, the map owns the connection,
        // and the connection owns this callback.
        std::weak_ptr<Impl> weak = shared_from_this();
        conn->SetOnClosed([weak, id] {
            if (auto self = weak.lock()) self->connections.erase(id);
        });
        // Runs before StartAccepted, so the owner can set up the connection before its connect
        // event.
        EventLoop::Guard("socket accept", [&] {
            if (onAccept) onAccept(conn);
        });
        conn->StartAccepted();
    }
};

TcpListener::TcpListener() : impl_(std::make_shared<Impl>()) {}

TcpListener::~TcpListener() {
    *impl_->handlers = SocketHandlers{};
    impl_->onAccept = nullptr;
    asio::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->backoff.cancel();
    // Takes the map out first and then abandons each connection, so no disconnect event follows;
    // Close, by contrast, lets them be delivered.
    auto connections = std::move(impl_->connections);
    for (auto& [id, conn] : connections) conn->Abandon();
}

void TcpListener::SetHandlers(SocketHandlers handlers,
                              std::function<void(const std::shared_ptr<TcpConnection>&)> onAccept) {
    *impl_->handlers = std::move(handlers);
    impl_->onAccept = std::move(onAccept);
}

void TcpListener::SetAcceptFilter(std::function<bool(const std::string&)> filter) { impl_->filter = std::move(filter); }

int TcpListener::Open(const std::string& bindAddress, uint16_t port) {
    // Comes first, so even a call that fails on a bad address ends the earlier listening and
    // closes its connections.
    Close();
    asio::error_code ec;
    const auto ip = asio::ip::make_address(bindAddress, ec);
    if (ec) return kSockErrHostNotFound;
    const asio::ip::tcp::endpoint endpoint(ip, port);
    auto& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    // Allows binding again while old connections on the port linger in TIME_WAIT.
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        asio::error_code ignored;
        a.close(ignored);
        return SocketErrorFromCode(ec);
    }
    impl_->Accept();
    return 0;
}

void TcpListener::Close() {
    asio::error_code ignored;
    impl_->acceptor.close(ignored);
    impl_->backoff.cancel();
    // Iterates over a copy that keeps every connection alive. The map itself shrinks later, as
    // each posted disconnect is delivered.
    auto connections = impl_->connections;
    for (auto& [id, conn] : connections) conn->Close();
}

bool TcpListener::Listening() const { return impl_->acceptor.is_open(); }

// After opening with port 0 this gives the port the system chose; 0 when not listening.
uint16_t TcpListener::LocalPort() const {
    asio::error_code ec;
    const auto endpoint = impl_->acceptor.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

// Includes closing connections until their disconnect has been delivered.
size_t TcpListener::ConnectionCount() const { return impl_->connections.size(); }
