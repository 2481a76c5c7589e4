#include "platform/TcpConnection.h"

#include "platform/EventLoop.h"

#include <asio/post.hpp>

#include <sys/socket.h>

#include <cerrno>

uint64_t NewSocketId() {
    static uint64_t next = 0;
    return ++next;
}

TcpConnection::TcpConnection(asio::ip::tcp::socket socket, std::shared_ptr<SocketHandlers> handlers, StreamSocket* face)
    : socket_(std::move(socket)), handlers_(std::move(handlers)), face_(face), id_(NewSocketId()) {
    // An accepted socket knows its peer already; the accept event reports it.
    asio::error_code ec;
    if (socket_.is_open()) {
        auto peer = socket_.remote_endpoint(ec);
        if (!ec) remoteAddress_ = peer.address().to_string();
    }
}

TcpConnection::~TcpConnection() {
    asio::error_code ignored;
    socket_.close(ignored);
}

template <class Fn>
void TcpConnection::Deliver(const char* what, Fn&& fn) {
    // Both stay alive through the handler even if it closes or abandons this socket.
    auto keep = shared_from_this();
    auto handlers = handlers_;
    EventLoop::Guard(what, [&] {
        if (handlers) fn(*handlers);
    });
}

void TcpConnection::StartConnect(const asio::ip::tcp::endpoint& peer) {
    state_ = State::Connecting;
    remoteAddress_ = peer.address().to_string();
    socket_.async_connect(peer, [self = shared_from_this()](const asio::error_code& ec) {
        if (self->state_ != State::Connecting) return;  // closed meanwhile
        if (ec) {
            // A failed connect leaves the socket closed and inactive: the owner retries.
            asio::error_code ignored;
            self->socket_.close(ignored);
            self->state_ = State::Closed;
            const int code = SocketErrorFromCode(ec);
            self->Deliver("socket connect error", [&](SocketHandlers& h) {
                if (h.onError) h.onError(self->Face(), code);
            });
            return;
        }
        self->Connected_();
    });
}

void TcpConnection::StartAccepted() {
    asio::error_code ec;
    auto peer = socket_.remote_endpoint(ec);
    if (!ec) remoteAddress_ = peer.address().to_string();
    Connected_();
}

void TcpConnection::Connected_() {
    state_ = State::Connected;
    asio::error_code ignored;
    socket_.non_blocking(true, ignored);
    Deliver("socket connect", [&](SocketHandlers& h) {
        if (h.onConnect) h.onConnect(Face());
    });
    if (state_ != State::Connected) return;
    Deliver("socket write", [&](SocketHandlers& h) {
        if (h.onWrite) h.onWrite(Face());
    });
    ArmRead();
}

// The reactor is edge-triggered, but each wait it starts re-registers the socket with the
// kernel (EPOLL_CTL_MOD), which tests the socket then and reports it at once when it is ready
// already: a socket that became ready before the wait, or was not read to its end, is not
// missed. So an arm needs no test of its own (a poll per read and write was a large part of
// the system calls of a busy pass).
void TcpConnection::ArmRead() {
    if (state_ != State::Connected || readPaused_ || readArmed_) return;
    readArmed_ = true;
    auto done = [self = shared_from_this()](const asio::error_code& ec) {
        self->readArmed_ = false;
        if (ec || self->state_ != State::Connected || self->readPaused_) return;
        self->OnReadable();
    };
    socket_.async_wait(asio::socket_base::wait_read, done);
}

void TcpConnection::ArmWrite() {
    if (state_ != State::Connected || writeArmed_) return;
    writeArmed_ = true;
    auto done = [self = shared_from_this()](const asio::error_code& ec) {
        self->writeArmed_ = false;
        if (ec || self->state_ != State::Connected) return;
        self->Deliver("socket write", [&](SocketHandlers& h) {
            if (h.onWrite) h.onWrite(self->Face());
        });
    };
    socket_.async_wait(asio::socket_base::wait_write, done);
}

void TcpConnection::OnReadable() {
    char probe;
    const ssize_t r = ::recv(socket_.native_handle(), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r > 0) {
        bool read = false;
        Deliver("socket read", [&](SocketHandlers& h) {
            if (h.onRead) {
                h.onRead(Face());
                read = true;
            }
        });
        if (!read) {
            // Nobody reads this socket: its bytes are dropped so that the loop does not spin.
            char sink[16384];
            while (state_ == State::Connected && Receive(sink, sizeof sink) > 0) {
            }
        }
        ArmRead();
    } else if (r == 0) {
        Close();  // the peer closed and every byte has been read
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        ArmRead();
    } else {
        Fail(errno);
    }
}

int32_t TcpConnection::Send(const void* data, int32_t n) {
    if (state_ != State::Connected) return -1;
    if (n <= 0) return 0;
    const ssize_t r = ::send(socket_.native_handle(), data, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            PostFail(errno);
            return -1;
        }
        ArmWrite();
        return 0;
    }
    if (r < n) ArmWrite();
    return int32_t(r);
}

int32_t TcpConnection::Receive(void* dest, int32_t n) {
    if (state_ != State::Connected || n <= 0) return 0;
    const ssize_t r = ::recv(socket_.native_handle(), dest, size_t(n), MSG_DONTWAIT);
    if (r > 0) return int32_t(r);
    if (r == 0) Close();
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) PostFail(errno);
    return 0;
}

void TcpConnection::SetBufferSizes(int32_t bytes) {
    asio::error_code ignored;
    socket_.set_option(asio::socket_base::send_buffer_size(bytes), ignored);
    socket_.set_option(asio::socket_base::receive_buffer_size(bytes), ignored);
}

void TcpConnection::SetReadPaused(bool paused) {
    readPaused_ = paused || readPolled_;
    if (!readPaused_) ArmRead();
}

void TcpConnection::SetReadPolled(bool polled) {
    if (polled == readPolled_) return;
    readPolled_ = polled;
    // The kernel signals a socket readable only once this many bytes wait (or when its buffer
    // is pressed or the peer closed): a polled socket then wakes nobody for each segment. Half
    // the buffer, the most the kernel takes without growing it. Back at 1 before a wait can
    // start again.
    int lowWater = 1;
    if (polled) {
        int buffer = 0;
        socklen_t size = sizeof buffer;
        if (::getsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVBUF, &buffer, &size) == 0 && buffer > 2)
            lowWater = buffer / 2;
    }
    ::setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVLOWAT, &lowWater, sizeof lowWater);
    SetReadPaused(polled);
}

void TcpConnection::PostFail(int err) {
    asio::post(socket_.get_executor(), [self = shared_from_this(), err] { self->Fail(err); });
}

void TcpConnection::Fail(int err) {
    if (state_ != State::Connected) return;
    const int code = SocketErrorFromErrno(err);
    Deliver("socket error", [&](SocketHandlers& h) {
        if (h.onError) h.onError(Face(), code);
    });
    Close();
}

void TcpConnection::Close() {
    if (state_ == State::Connecting) {
        state_ = State::Closed;
        asio::error_code ignored;
        socket_.close(ignored);
        return;
    }
    if (state_ != State::Connected || disconnectScheduled_) return;
    disconnectScheduled_ = true;
    state_ = State::Closing;
    asio::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    socket_.close(ignored);
    // Never on the caller's stack: the owner may free the link in its disconnect handler.
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->DeliverDisconnect(); });
}

void TcpConnection::DeliverDisconnect() {
    Deliver("socket disconnect", [&](SocketHandlers& h) {
        if (h.onDisconnect) h.onDisconnect(Face());
    });
    state_ = State::Closed;
    if (onClosed_) {
        auto closed = std::move(onClosed_);
        closed();
    }
}

void TcpConnection::Abandon() {
    handlers_.reset();
    onClosed_ = nullptr;
    face_ = nullptr;
    state_ = State::Closed;
    asio::error_code ignored;
    socket_.close(ignored);
}
