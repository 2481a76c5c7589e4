#pragma once
// An outgoing TCP link socket (database, battle and notice links). Open starts a
// non-blocking connect to a numeric address; the events follow the rules of
// SocketEvents.h and are handed this TcpClient. A connect that fails, for whatever reason,
// gives the error event and leaves the client inactive, so the owner's timer retries with
// another Open.
#include "platform/TcpConnection.h"

#include <memory>
#include <string>

constexpr int kSockErrHostNotFound = 11001;  // WSAHOST_NOT_FOUND: the address is not numeric

class TcpClient final : public StreamSocket {
public:
    TcpClient();
    ~TcpClient() override;  // no event after this
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    void SetHandlers(SocketHandlers handlers);
    // Closes any earlier connection (its disconnect still follows) and starts connecting.
    void Open(const std::string& address, uint16_t port);
    // Connecting or connected.
    bool Active() const;
    bool Connecting() const;

    uint64_t Id() const override;
    bool Connected() const override;
    int32_t Send(const void* data, int32_t n) override;
    int32_t Receive(void* dest, int32_t n) override;
    void SetBufferSizes(int32_t bytes) override;
    void SetReadPaused(bool paused) override;
    void Close() override;
    std::string RemoteAddress() const override;

private:
    std::shared_ptr<SocketHandlers> handlers_;
    std::shared_ptr<TcpConnection> conn_;
};
