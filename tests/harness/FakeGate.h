#pragma once
// A fake gate server: connects to the game server's gate port over loopback, logs characters
// in from records it builds, sends client data, answers close requests as a real gate does
// (with its own close for that connection id) and records every packet it gets.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harness {

constexpr size_t kRecordSize = 4532;

// What a login record holds; every other byte of the record is zero.
struct CharacterSpec {
    std::string Name;
    std::string Account = "account";
    std::string Ip = "127.0.0.1";
    uint8_t PayKind = 1;  // 1, 2 and 4 never run out
    double PayEndTime = 0;
    std::string PayReportText;
    int32_t PayReportNumber = 0;
    uint8_t ServerId = 1;
    uint16_t X = 500, Y = 500;
};
std::vector<uint8_t> BuildCharacterRecord(const CharacterSpec& spec);

struct GatePacket {
    uint32_t Id = 0;
    uint8_t Msg = 0;
    uint8_t RetCode = 0;
    std::vector<uint8_t> Data;
    std::chrono::steady_clock::time_point At;
};
// One link packet as bytes: u16 length, u32 id, u8 msg, u8 return code, payload.
std::vector<uint8_t> EncodeGatePacket(uint32_t id, uint8_t msg, const void* data, size_t size);
// Takes the whole packets from the front of a stream; `bad` is set on a length below 8.
std::vector<GatePacket> CutGatePackets(std::vector<uint8_t>& stream, bool* bad = nullptr);

class FakeGate {
public:
    FakeGate() = default;
    ~FakeGate();
    FakeGate(const FakeGate&) = delete;
    FakeGate& operator=(const FakeGate&) = delete;

    // Connects to host:port (numeric IPv4); false when it could not within the timeout.
    bool Connect(uint16_t port, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                 const std::string& host = "127.0.0.1");
    // Binds the local end to `localAddress` before connecting (to come from another loopback address).
    void SetLocalAddress(std::string address) { localAddress_ = std::move(address); }
    void Close();
    bool Connected() const { return fd_ >= 0 && !peerClosed_; }
    // True once the server closed the link.
    bool PeerClosed();

    void Send(uint32_t id, uint8_t msg, const void* data = nullptr, size_t size = 0);
    void SendBytes(const std::vector<uint8_t>& bytes);
    void Login(uint32_t id, const CharacterSpec& spec);
    void Logout(uint32_t id);
    void SendData(uint32_t id, const std::vector<uint8_t>& body);
    void KeepAlive(uint32_t id);

    // Reads whatever arrived, without waiting; answers close requests when that is on.
    void Pump();
    // Pumps until pred() holds or the timeout passes. `idle` (optional) runs between reads,
    // for a server in the same process.
    bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout);
    // Waits for the first packet of that kind (and id, unless nullopt) after index `from`.
    std::optional<GatePacket> WaitForPacket(uint8_t msg, std::optional<uint32_t> id, std::chrono::milliseconds timeout,
                                            size_t from = 0);
    // The login answer for the id (GATE_CONNECTOK 0, GATE_CLOSECONNECT 1 or GATE_CONNECTFAIL 4);
    // nullopt at once when the server has closed the link.
    std::optional<uint8_t> WaitForLoginAnswer(uint32_t id, std::chrono::milliseconds timeout);

    const std::vector<GatePacket>& Received() const { return received_; }
    size_t CountOf(uint8_t msg, std::optional<uint32_t> id = std::nullopt) const;
    void ClearReceived() { received_.clear(); }

    bool AnswerCloseRequests = true;
    std::function<void()> Idle;
    // Sees every packet as it is cut (the bots' router); off, packets are not kept in
    // Received(), for long runs with many connections.
    std::function<void(const GatePacket&)> OnPacket;
    bool KeepReceived = true;

private:
    void Cut();

    int fd_ = -1;
    bool peerClosed_ = false;
    std::string localAddress_;
    std::vector<uint8_t> in_;
    std::vector<GatePacket> received_;
};

}  // namespace harness
