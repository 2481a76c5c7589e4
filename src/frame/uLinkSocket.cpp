/*
 * Adapts the loop's TcpClient to the link socket interface: calls pass straight through, and the
 * client's handlers fire the link's events. The handlers look into events_ only when they run, so
 * SetEvents may follow construction. A factory set beforehand takes the place of this adapter for
 * sockets made afterwards.
 */
#include "frame/uLinkSocket.h"

#include "platform/TcpClient.h"

namespace {

// The loop's TCP client with the link's events.
class ClientLinkSocket final : public TLinkSocket {
public:
    ClientLinkSocket() {
        client_.SetHandlers(
            {[this](StreamSocket&) { Fire(events_.Connect); }, [this](StreamSocket&) { Fire(events_.Read); },
             [this](StreamSocket&) { Fire(events_.Write); }, [this](StreamSocket&) { Fire(events_.Disconnect); },
             [this](StreamSocket&, int code) {
                 // Tested here because Fire only takes functions without arguments.
                 if (events_.Error) events_.Error(code);
             }});
    }

    void Open(const std::string& host, uint16_t port) override { client_.Open(host, port); }
    bool Active() const override { return client_.Active(); }
    uint64_t Id() const override { return client_.Id(); }
    bool Connected() const override { return client_.Connected(); }
    int32_t Send(const void* data, int32_t n) override { return client_.Send(data, n); }
    int32_t Receive(void* dest, int32_t n) override { return client_.Receive(dest, n); }
    void SetBufferSizes(int32_t bytes) override { client_.SetBufferSizes(bytes); }
    void SetReadPaused(bool paused) override { client_.SetReadPaused(paused); }
    void Close() override { client_.Close(); }
    std::string RemoteAddress() const override { return client_.RemoteAddress(); }

private:
    static void Fire(const std::function<void()>& fn) {
        if (fn) fn();
    }
    TcpClient client_;
};

TLinkSocketFactory& Factory() {
    // Built on the first call, so code that installs a factory during static initialisation finds
    // it ready.
    static TLinkSocketFactory factory;
    return factory;
}

}  // namespace

std::unique_ptr<TLinkSocket> NewLinkSocket() {
    // An empty factory, as at start-up, falls through to the TCP client.
    if (Factory()) return Factory()();
    return std::make_unique<ClientLinkSocket>();
}

void SetLinkSocketFactory(TLinkSocketFactory factory) { Factory() = std::move(factory); }
