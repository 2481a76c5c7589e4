#pragma once
// One TCP stream socket with window-socket-like events (the rules are in SocketEvents.h).
// The listener makes one per accepted peer; TcpClient makes one per connect attempt.
#include "platform/SocketEvents.h"

#include <asio/ip/tcp.hpp>

#include <functional>
#include <memory>
#include <string>

// The event handlers of a socket. `socket` is the object the owner knows: the accepted
// connection for a listener, the TcpClient for a client.
struct SocketHandlers {
    std::function<void(StreamSocket& socket)> onConnect;
    std::function<void(StreamSocket& socket)> onRead;
    std::function<void(StreamSocket& socket)> onWrite;
    std::function<void(StreamSocket& socket)> onDisconnect;
    std::function<void(StreamSocket& socket, int errorCode)> onError;
};

class TcpConnection final : public StreamSocket, public std::enable_shared_from_this<TcpConnection> {
public:
    enum class State { Connecting, Connected, Closing, Closed };

    // `face` is passed to the handlers (nullptr: this connection itself).
    TcpConnection(asio::ip::tcp::socket socket, std::shared_ptr<SocketHandlers> handlers, StreamSocket* face);
    ~TcpConnection() override;

    // Client side: starts a non-blocking connect.
    void StartConnect(const asio::ip::tcp::endpoint& peer);
    // Listener side: the socket is connected; delivers connect and write-ready, starts reading.
    void StartAccepted();
    // Ends the connection without any further event (owner going away).
    void Abandon();
    // Called once after the disconnect event (the listener forgets the connection).
    void SetOnClosed(std::function<void()> onClosed) { onClosed_ = std::move(onClosed); }

    State GetState() const { return state_; }
    // Connecting or connected, and not closing.
    bool Active() const { return state_ == State::Connecting || state_ == State::Connected; }

    uint64_t Id() const override { return id_; }
    // True from the connect until the disconnect event has been delivered.
    bool Connected() const override { return state_ == State::Connected || state_ == State::Closing; }
    int32_t Send(const void* data, int32_t n) override;
    int32_t Receive(void* dest, int32_t n) override;
    void SetBufferSizes(int32_t bytes) override;
    void SetReadPaused(bool paused) override;
    void SetReadPolled(bool polled) override;
    void Close() override;
    std::string RemoteAddress() const override { return remoteAddress_; }

private:
    void Connected_();
    void ArmRead();
    void ArmWrite();
    void OnReadable();
    // A fatal error on an established connection: error event, then the disconnect.
    void Fail(int err);
    void PostFail(int err);
    void DeliverDisconnect();
    template <class Fn>
    void Deliver(const char* what, Fn&& fn);
    StreamSocket& Face() { return face_ ? *face_ : *this; }

    asio::ip::tcp::socket socket_;
    std::shared_ptr<SocketHandlers> handlers_;
    StreamSocket* face_;
    std::function<void()> onClosed_;
    uint64_t id_;
    State state_ = State::Connecting;
    std::string remoteAddress_;
    bool readPaused_ = false;
    bool readPolled_ = false;
    bool readArmed_ = false;
    bool writeArmed_ = false;
    bool disconnectScheduled_ = false;
};

// The next socket id; ids start at 1 and are never reused.
uint64_t NewSocketId();
