#pragma once
// The gate link: one TGateConnector per gate server socket, with its slot, packet sender and
// receiver and the dispatcher of gate messages; the list routes messages to the gate of a
// slot and removes a lost gate together with all its players.
#include "frame/uDropCount.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Gate message kinds from the gate. GATE_IGNORED is a kind gates send that asks nothing of the
// server: it is passed over without a log line, unlike an unknown kind.
constexpr uint8_t GATE_CREATECONNECT = 0, GATE_DELETECONNECT = 1, GATE_IGNORED = 2;
// To the gate.
constexpr uint8_t GATE_CONNECTOK = 0, GATE_CLOSECONNECT = 1, GATE_CONNECTFAIL = 4, GATE_SENDTOALL = 5;
// Both directions.
constexpr uint8_t GATE_DATA = 3, GATE_KEEPALIVE = 6;

constexpr int32_t kMaxGates = 10;
// A gate packet carries at most this many bytes; bigger messages are not sent.
constexpr size_t kMaxGateMessage = 8200;

// What a gate must hear even when its send buffer is full: the login answers and closes it
// acts on, its keep-alive answers and the players' keep-alives. Ordinary data may not use the
// last part of the buffer, kept for these; what even that cannot hold waits, in order, in a
// short queue of the gate and goes into the buffer ahead of anything newer.
// A player's own start (his map and what comes before his first view) is kept the same way:
// without it he would stand in the world with no map. Copies of a map-wide or world-wide
// broadcast may be lost first: they may not use the last half of the buffer, which keeps
// room for what is addressed to one player.
// A player's keep-alive is control traffic whose departure to the gate is reported to his
// connector: his silence counts from then, not from when the server fell behind.
enum class TGateTraffic : uint8_t { Data, Control, Start, Broadcast, KeepAlive };
// The part of the send buffer kept for control traffic: this much, at most a quarter of it.
constexpr int32_t kGateControlReserve = 65536;
// The waiting queue's bounds: control messages, payload bytes of one (a keep-alive has 11),
// and payload bytes of start messages in all (a start is about 5 KB).
constexpr size_t kGateWaitingLimit = 4096;
constexpr size_t kGateWaitingPayload = 16;
constexpr size_t kGateWaitingBytes = 1048576;

// A line for the gate window's log (bytes below 0x20 as %XX, as in every log line).
void GateWindowLog(const std::string& text);
// Where gate window lines go (the gate window installs itself; until then the log window).
void SetGateWindowLogSink(std::function<void(const std::string&)> sink);

// Why a message from a gate was dropped.
enum class TGateDrop : uint8_t {
    UnknownMessage,
    Oversize,
    OversizeLogin,
    OtherGate,
    ClientTooLong,
    ReceiveQueueFull,
    SendBufferFull
};
constexpr int32_t kGateDropReasons = 7;
// Each reason (and message kind) is logged once in this many ticks (a minute) per gate.
constexpr uint32_t kGateDropLogTicks = kDropCountTicks;

// A flooding gate must not flood the log: each reason and message kind is counted on its own
// (TDropCount), the first drop with its line and then a count a minute.
class TGateDropLog {
public:
    explicit TGateDropLog(int32_t slot) : slot_(slot) {}
    // True when this drop gets its own line now; otherwise it is counted.
    bool Due(TGateDrop reason, uint8_t msg, uint32_t tick);
    // Logs the counts whose minute is over.
    void Update(uint32_t tick);

private:
    void LogCount(size_t key, uint32_t count);

    int32_t slot_;
    std::array<TDropCount, size_t(kGateDropReasons) * 256> entries_{};
    std::vector<uint16_t> counting_;
};

// For drops found behind the gate connector (the connector list's checks of client data):
// true when the drop from the gate of that slot gets its line now; true without a gate.
bool GateDropDue(int32_t slot, TGateDrop reason, uint8_t msg);

class StreamSocket;
class SettingsFile;
class TcpListener;
class TcpConnection;
class WindowTimer;
struct TPacketView;
struct TPacketHeader;
class TPacketSender;
class TPacketReceiver;

class TGateConnector {
public:
    // The socket is not owned; the list detaches it when the gate is reported lost.
    TGateConnector(StreamSocket* socket, int32_t slot, int32_t bufferSize);
    ~TGateConnector();
    TGateConnector(const TGateConnector&) = delete;
    TGateConnector& operator=(const TGateConnector&) = delete;

    // Received bytes for the receiver; a length of 0 or less is ignored.
    void AddReceiveData(const uint8_t* bytes, int32_t length);
    // GATE_DATA for a connection, or any message kind (the login answers, closes and keep-alive
    // answers as control traffic); nothing for 8200 bytes or more. False when nothing was queued.
    bool AddSendData(uint32_t connectionId, const uint8_t* bytes, size_t size,
                     TGateTraffic traffic = TGateTraffic::Data);
    bool SendMessage(uint32_t connectionId, uint8_t msg, const uint8_t* bytes, size_t size);
    // Cuts and dispatches what arrived, then writes what is queued (replies leave in the same pass).
    void Update(uint32_t tick);
    // Writes what the socket takes while writing is allowed, the waiting control messages
    // going into the buffer as soon as it has room for them.
    void Flush();
    size_t WaitingCount() const { return waiting_.size(); }
    void MessageProcess(const TPacketView& packet);
    void SetWriteAllow(bool allow);
    void DetachSocket();
    TGateDropLog& DropLog() { return dropLog_; }

    int32_t Slot() const { return slot_; }
    uint64_t SocketId() const { return socketId_; }
    int32_t GetSendSpeed() const;
    int32_t GetReceiveSpeed() const;
    int32_t GetWouldBlockCount() const;
    bool GetWriteAllow() const;

private:
    StreamSocket* socket_;
    uint64_t socketId_;
    int32_t slot_;
    std::unique_ptr<TPacketSender> sender_;
    std::unique_ptr<TPacketReceiver> receiver_;
    TGateDropLog dropLog_;
    uint32_t tick_ = 0;
    int32_t reserve_ = 0;
    // What a broadcast copy leaves free: the reserve and half of the rest.
    int32_t broadcastKeep_ = 0;
    // Control and start messages the send buffer had no room for, oldest first.
    struct TWaiting {
        uint32_t Id = 0;
        uint8_t Msg = 0;
        bool Control = false;
        std::vector<uint8_t> Data;
    };
    std::deque<TWaiting> waiting_;
    size_t waitingControl_ = 0;
    size_t waitingBytes_ = 0;
    size_t waitingStart_ = 0;
    // Bytes taken for the gate (into the buffer or the waiting queue), in the order they leave.
    uint64_t accepted_ = 0;
    // Where each keep-alive not yet written to the socket ends in that count, and its player.
    struct TKeepAliveMark {
        uint64_t End = 0;
        uint32_t Id = 0;
    };
    std::deque<TKeepAliveMark> keepAlives_;

    bool Queue(uint32_t connectionId, uint8_t msg, const uint8_t* bytes, size_t size, TGateTraffic traffic);
    // Moves waiting messages into the send buffer while it has room; true when one moved.
    bool MoveWaiting();
    // Tells the players whose keep-alives the socket took since the last call.
    void ReportKeepAlivesSent();
    // A packet longer than any gate packet, skipped by the receiver.
    void PacketSkipped(const TPacketHeader& header);
};

class TGateConnectorList {
public:
    TGateConnectorList();
    ~TGateConnectorList();
    TGateConnectorList(const TGateConnectorList&) = delete;
    TGateConnectorList& operator=(const TGateConnectorList&) = delete;

    TGateConnector* GetGate(size_t index) const { return index < gates_.size() ? gates_[index].get() : nullptr; }
    size_t Count() const { return gates_.size(); }

    // Gives the socket the lowest free slot 0..9; false, with nothing made, when all are used.
    bool AddGate(StreamSocket* socket);
    // The gate of that socket is removed at the next Update, together with its players.
    bool DeleteGate(StreamSocket* socket);
    void AddReceiveData(StreamSocket* socket, const uint8_t* bytes, int32_t length);
    bool HasGate(StreamSocket* socket) const;
    // The drop log of the gate of a slot; nullptr when no gate holds it.
    TGateDropLog* DropLog(int32_t slot) const;
    // GATE_DATA to the gate of a slot; nothing when no gate holds the slot. False when that
    // gate could not queue it.
    bool AddSendData(int32_t slot, uint32_t connectionId, size_t size, const uint8_t* bytes,
                     TGateTraffic traffic = TGateTraffic::Data);
    // Any message kind to the gate of a slot; false only when that gate could not queue it.
    bool SendGateMessage(int32_t slot, uint32_t connectionId, uint8_t msg, const uint8_t* bytes, size_t size);
    // GATE_SENDTOALL through every gate.
    void SendToAllGates(const uint8_t* bytes, size_t size);
    // The gate pump: lost gates first, then every gate in list order.
    void Update(uint32_t tick);
    // Every gate writes what the pass queued (the pass's replies leave in that pass).
    void Flush();
    void SetWriteAllow(StreamSocket* socket);

private:
    TGateConnector* FindBySocket(uint64_t socketId) const;
    TGateConnector* FindBySlot(int32_t slot) const;

    std::vector<std::unique_ptr<TGateConnector>> gates_;
    std::vector<uint64_t> lostSockets_;
};
extern TGateConnectorList* GateConnectorList;

// Where the gate listener listens and whom it lets in ([SERVER] of the settings file).
// Gates have no way to prove who they are, so only the listed addresses may be gates.
struct TGateListenSettings {
    uint16_t Port = 3052;
    std::string BindAddress = "127.0.0.1";
    std::vector<std::string> AllowedAddresses{"127.0.0.1"};
    bool Allows(std::string_view address) const;
};
TGateListenSettings ReadGateListenSettings(const SettingsFile& settings);

// The listener of the gate servers and its socket events.
class TGateListener {
public:
    TGateListener();
    ~TGateListener();
    TGateListener(const TGateListener&) = delete;
    TGateListener& operator=(const TGateListener&) = delete;

    // Returns 0, or the socket error number when the port could not be opened (an alert).
    // A port still held (an old process closing) is tried again every second until it
    // opens or Close() is called; the console shows the problem meanwhile.
    int Open(const TGateListenSettings& settings);
    void Close();
    uint16_t LocalPort() const;
    bool Listening() const { return listener_ != nullptr; }

    static constexpr uint32_t kRetryInterval = 1000;
    // Failed tries between two log lines while the port stays closed (one a minute).
    static constexpr uint32_t kRetriesPerLogLine = 60;

private:
    int TryOpen();
    void Accept(const std::shared_ptr<TcpConnection>& connection);
    void ClientRead(StreamSocket& socket);
    void ClientWrite(StreamSocket& socket);
    void ClientDisconnect(StreamSocket& socket);
    void ClientError(StreamSocket& socket, int errorCode);

    TGateListenSettings settings_;
    std::unique_ptr<TcpListener> listener_;
    std::unique_ptr<WindowTimer> retry_;
    uint32_t failures_ = 0;
    // Accepted sockets stay alive until their disconnect was handled.
    std::vector<std::shared_ptr<TcpConnection>> sockets_;
};
extern TGateListener* GateListener;
