#pragma once
// The client socket of an outgoing link (database, battle, notice) with the events of a
// window socket. The event rules are those of every stream socket (platform/SocketEvents.h):
// connect, then one write-ready; level-triggered reads; exactly one disconnect after a
// connection ends; a connect that fails gives the error event and leaves the socket
// inactive (no disconnect), so the owner's timer can retry.
#include "platform/SocketEvents.h"

#include <functional>
#include <memory>
#include <string>

class TLinkSocket : public StreamSocket {
public:
    struct Events {
        std::function<void()> Connect, Disconnect, Read, Write;
        // The error number; the handler may set it to 0 (cleared: the layer raises nothing).
        std::function<void(int& code)> Error;
    };
    void SetEvents(Events events) { events_ = std::move(events); }
    // Starts connecting; the socket is active from here until it is closed or the connect fails.
    virtual void Open(const std::string& host, uint16_t port) = 0;
    // Connecting or connected.
    virtual bool Active() const = 0;

protected:
    Events events_;
};

// Makes the client sockets of the links (the loop's TCP client; tests install their own).
using TLinkSocketFactory = std::function<std::unique_ptr<TLinkSocket>()>;
std::unique_ptr<TLinkSocket> NewLinkSocket();
void SetLinkSocketFactory(TLinkSocketFactory factory);
