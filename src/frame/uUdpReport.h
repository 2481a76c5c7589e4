#pragma once
// The UDP reporter: one datagram per event to the collector of its report kind. Nothing in
// the game waits for a collector; a datagram that cannot be sent is lost and, at most, logged.
//
// Datagram (little-endian): i32 Size (the bytes that follow), u8 Kind, u16 text length, the
// text (CP949, no terminator). Size + 4 bytes in all.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr uint8_t kUdpReportKind = 1;
// The datagram is built in a buffer of this size.
constexpr int32_t kUdpReportBuffer = 8192;

// The report data the senders take: the kind byte and the text as a word string. Size is
// the word string's size + 1.
std::vector<uint8_t> MakeReportData(std::string_view text, uint8_t kind = kUdpReportKind);
// The whole datagram of the report data: Size, then the data.
std::vector<uint8_t> MakeReportDatagram(const uint8_t* data, int32_t size);

// The report kinds, one settings section each.
enum class TUdpTarget { Item, MouseEvent, Moniter, Connect, Pay, Object };
constexpr size_t kUdpTargetCount = 6;

struct TUdpTargetInfo {
    const char* Section;
    int32_t DefaultPort;
};
const TUdpTargetInfo& UdpTargetInfo(TUdpTarget target);

class TUdpReporter {
public:
    // Sends one datagram to host:port; may throw (the reporter catches).
    using SendFn = std::function<void(const std::string& host, uint16_t port, const uint8_t* bytes, size_t n)>;
    explicit TUdpReporter(SendFn send);

    // The collector of a report kind, as last read from the settings.
    void SetTarget(TUdpTarget target, std::string host, int32_t port);
    const std::string& TargetHost(TUdpTarget target) const { return targets_[size_t(target)].host; }
    int32_t TargetPort(TUdpTarget target) const { return targets_[size_t(target)].port; }

    // The six senders: data is the kind byte and the word string, size its size + 1.
    // Each reports true; failures are caught and logged.
    bool UDPSendMouseInfo(int32_t size, const uint8_t* data);
    bool UdpItemMoveInfoAddData(int32_t size, const uint8_t* data);
    bool UdpMonitorAddData(int32_t size, const uint8_t* data);
    bool UdpConnectAddData(int32_t size, const uint8_t* data);
    bool UdpPayAddData(int32_t size, const uint8_t* data);
    bool UdpObjectAddData(int32_t size, const uint8_t* data);

    // Builds the kind-1 report data of a text and hands it to the target's sender.
    bool Report(TUdpTarget target, std::string_view text);

private:
    void Send(TUdpTarget target, int32_t size, const uint8_t* data, const char* failLine);
    // One line a minute per target at most: the first failure, then the count of the rest.
    void LogFailure(TUdpTarget target, const char* failLine, std::string_view reason);

    struct Target {
        std::string host = "127.0.0.1";
        int32_t port = 0;
        bool failedBefore = false;
        uint32_t lastLogTick = 0;
        int64_t unlogged = 0;  // failures since that line
    };
    SendFn send_;
    std::array<Target, kUdpTargetCount> targets_;
};

// The reporter of the sockets window while it exists.
extern TUdpReporter* UdpReporter;
