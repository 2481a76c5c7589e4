/*
 * Presents a series of connect attempts as one lasting socket. Each Open makes a new
 * TcpConnection, and the other calls forward to the latest one. All of them share one handlers
 * object, so replacing its contents reaches every connection at once.
 */
#include "platform/TcpClient.h"

#include "platform/EventLoop.h"

#include <asio/post.hpp>

TcpClient::TcpClient() : handlers_(std::make_shared<SocketHandlers>()) {}

TcpClient::~TcpClient() {
    *handlers_ = SocketHandlers{};
    // Emptying the shared handlers above also silences earlier connections whose disconnect is
    // still queued; Abandon reaches only the current one.
    if (conn_) conn_->Abandon();
}

void TcpClient::SetHandlers(SocketHandlers handlers) { *handlers_ = std::move(handlers); }

void TcpClient::Open(const std::string& address, uint16_t port) {
    if (conn_) conn_->Close();
    asio::error_code ec;
    const auto ip = asio::ip::make_address(address, ec);
    conn_ = std::make_shared<TcpConnection>(asio::ip::tcp::socket(EventLoop::Context()), handlers_, this);
    if (ec) {
        // Names are not resolved on the loop; the error comes as an event like any other.
        conn_->Close();
        // The destructor empties the handlers, so a client gone meanwhile is never called.
        asio::post(EventLoop::Context(), [handlers = handlers_, self = this] {
            EventLoop::Guard("socket connect error", [&] {
                if (handlers->onError) handlers->onError(*self, kSockErrHostNotFound);
            });
        });
        return;
    }
    conn_->StartConnect(asio::ip::tcp::endpoint(ip, port));
}

bool TcpClient::Active() const { return conn_ && conn_->Active(); }
bool TcpClient::Connecting() const { return conn_ && conn_->GetState() == TcpConnection::State::Connecting; }
// Changes with each Open; 0 means none yet, as real ids start at 1.
uint64_t TcpClient::Id() const { return conn_ ? conn_->Id() : 0; }
bool TcpClient::Connected() const { return conn_ && conn_->Connected(); }
int32_t TcpClient::Send(const void* data, int32_t n) { return conn_ ? conn_->Send(data, n) : -1; }
int32_t TcpClient::Receive(void* dest, int32_t n) { return conn_ ? conn_->Receive(dest, n) : 0; }
void TcpClient::SetBufferSizes(int32_t bytes) {
    if (conn_) conn_->SetBufferSizes(bytes);
}
void TcpClient::SetReadPaused(bool paused) {
    if (conn_) conn_->SetReadPaused(paused);
}
void TcpClient::Close() {
    if (conn_) conn_->Close();
}
std::string TcpClient::RemoteAddress() const { return conn_ ? conn_->RemoteAddress() : std::string(); }
