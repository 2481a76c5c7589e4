#pragma once
// A listening TCP socket (the gate listener). Every accepted peer becomes a TcpConnection
// whose events (SocketEvents.h) go to the listener's handlers with that connection; the
// accept event comes first and hands the owner a shared pointer it may keep. The listener
// itself keeps each connection until its disconnect event has been delivered.
#include "platform/TcpConnection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TcpListener {
public:
    TcpListener();
    ~TcpListener();  // closes everything without further events
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // onConnect of the handlers is not used: onAccept takes its place.
    void SetHandlers(SocketHandlers handlers, std::function<void(const std::shared_ptr<TcpConnection>&)> onAccept);
    // Decides by the peer's address whether a connection is kept; a refused one is closed
    // at once and produces no event. No filter: every peer is kept.
    void SetAcceptFilter(std::function<bool(const std::string& address)> filter);

    // Binds to the numeric address and port (0: any free port) and listens. Returns 0, or
    // the socket error number when the address is not numeric or the bind fails.
    int Open(const std::string& bindAddress, uint16_t port);
    // Stops listening and closes every accepted connection (each gets its disconnect).
    void Close();
    bool Listening() const;
    uint16_t LocalPort() const;
    size_t ConnectionCount() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};
