#pragma once
// The server side of an encoded link (database, battle, notice) for the fake peers: listens
// on a loopback port, takes one game server connection at a time, cuts "(...)" frames into
// link packets and sends packets framed the same way. Runs on the process event loop, so a
// test can drive it together with an in-process server, and a tool can run it alone.
// Stop() and Start() restart it on the same port while keeping what it stored.
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace harness {

struct LinkPacket {
    uint32_t Id = 0;
    uint8_t Msg = 0;
    uint8_t RetCode = 0;
    std::vector<uint8_t> Data;
};

// "(" + the encoded packet + ")".
std::string EncodeLinkFrame(uint32_t id, uint8_t msg, uint8_t retCode, const void* data, size_t size);
// Takes every whole frame from the front of the stream; bytes outside frames are dropped,
// and frames that do not decode to one packet are counted in `bad`.
std::vector<LinkPacket> CutLinkFrames(std::string& stream, size_t* bad = nullptr);
// Marks a descriptor close-on-exec.
void KeepFromChildren(int fd);
// The text of a zero-terminated field, bounded by the bytes there are.
std::string ZeroText(const std::vector<uint8_t>& data, size_t offset = 0, size_t width = SIZE_MAX);

class FakeLinkPeer {
public:
    // Port 0 picks a free port at the first Start.
    explicit FakeLinkPeer(uint16_t port = 0);
    virtual ~FakeLinkPeer();
    FakeLinkPeer(const FakeLinkPeer&) = delete;
    FakeLinkPeer& operator=(const FakeLinkPeer&) = delete;

    bool Start();
    // Closes the listener and the connection, as a server that went away.
    void Stop();
    bool Listening() const { return acceptor_ != nullptr; }
    uint16_t Port() const { return port_; }
    bool Connected() const { return socket_ != nullptr; }
    // Connections accepted since creation.
    int32_t Accepted() const { return accepted_; }

    void Send(uint32_t id, uint8_t msg, uint8_t retCode, const void* data, size_t size);
    const std::vector<LinkPacket>& Received() const { return received_; }
    size_t CountOf(uint8_t msg) const;
    size_t BadFrames() const { return bad_; }

    // Stops taking bytes from the connection, as a peer that hangs: frames already read and
    // not yet handled are dropped unseen. The next connection is read again.
    void HoldReading() { holding_ = true; }
    bool Holding() const { return holding_; }
    // Drops the connection with a reset, whatever is still unread.
    void ResetConnection();

protected:
    virtual void OnPacket(const LinkPacket&) {}
    virtual void OnConnect() {}

private:
    void Accept();
    void Read();
    void Write();
    void DropConnection();

    uint16_t port_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unique_ptr<asio::ip::tcp::acceptor> acceptor_;
    std::unique_ptr<asio::ip::tcp::socket> socket_;
    std::vector<char> readBuf_ = std::vector<char>(65536);
    std::string in_;
    std::deque<std::string> out_;
    bool writing_ = false;
    bool holding_ = false;
    int32_t accepted_ = 0;
    uint64_t listenGeneration_ = 0, connGeneration_ = 0;
    size_t bad_ = 0;
    std::vector<LinkPacket> received_;
};

// Runs the process event loop until pred() holds or the timeout passes; with a manual
// clock it also moves the clock by `stepMs` per turn so the window timers fire.
bool RunLoopUntil(const std::function<bool()>& pred, int timeoutMs = 10000, uint32_t stepMs = 10);

}  // namespace harness
