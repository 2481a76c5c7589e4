#pragma once
// The part every outgoing server link shares: a client socket, an encoded packet sender
// and receiver, the connect, disconnect, error, read and write events, the 10 ms pump and
// the reconnect of an inactive socket.
#include "frame/uLinkSocket.h"
#include "frame/uPackets.h"

#include <functional>
#include <memory>
#include <string>

struct TServerLinkConfig {
    std::string SenderName, ReceiverName;
    int32_t SenderSize = 0, ReceiverSize = 0;
    // Window log line of a socket error ("DBConnect Socket Error (%d)"); empty: never logged.
    std::string ErrorFormat;
    // Where those lines go.
    std::function<void(const std::string&)> Log;
    // Sender and receiver live as long as the link (emptied at connect and disconnect)
    // instead of being made at each connect and freed at each disconnect.
    bool KeepObjects = false;
};

class TServerLink {
public:
    explicit TServerLink(TServerLinkConfig config);
    ~TServerLink();
    TServerLink(const TServerLink&) = delete;
    TServerLink& operator=(const TServerLink&) = delete;

    void SetAddress(std::string host, int32_t port);
    const std::string& Host() const { return host_; }
    int32_t Port() const { return port_; }
    // Closes the socket when it is open and starts a new connect.
    void Connect();
    // The reconnect timer: a socket that is not active is closed and connected again.
    void ReconnectIfInactive();
    // Closes the socket and frees the link objects.
    void Shutdown();

    // Sender update, receiver update, then every complete packet to the dispatcher.
    void Pump(const std::function<void(const TPacketView&)>& dispatch);

    // Up exactly while the link objects exist and hold the connected socket.
    bool Up() const { return sender_ && attached_; }
    TPacketSender* Sender() const { return Up() ? sender_.get() : nullptr; }
    TPacketReceiver* Receiver() const { return Up() ? receiver_.get() : nullptr; }
    // The sender even while the link is down (kept objects only), for queueing.
    TPacketSender* KeptSender() const { return sender_.get(); }
    bool SocketActive() const { return socket_ && socket_->Active(); }

    // Run after the link objects are made at a connect and after they are freed.
    std::function<void()> OnUp, OnDown;

    // The socket events (public for tests that drive a link by hand).
    void SocketConnect();
    void SocketDisconnect();
    void SocketError(int& code);
    void SocketRead();
    void SocketWrite();

private:
    void MakeObjects();
    void FreeObjects();

    TServerLinkConfig config_;
    std::string host_ = "127.0.0.1";
    int32_t port_ = 0;
    std::unique_ptr<TLinkSocket> socket_;
    std::unique_ptr<TPacketSender> sender_;
    std::unique_ptr<TPacketReceiver> receiver_;
    bool attached_ = false;
};
