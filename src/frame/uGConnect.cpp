/*
 * Accepts gate server connections from allowed addresses, gives each a slot, and carries packets
 * between the gates and the player connector list. The listener owns the sockets and tells the
 * gate list of accepted, writable and lost ones. The list's pass first removes lost gates with
 * their players, then lets each gate read, handle its packets and send. Outgoing messages go to a
 * gate's sender or, for control and start traffic, may wait in order until there is room. Repeated
 * drops are counted per gate, reason and message kind instead of logged one by one.
 */
#include "frame/uGConnect.h"

#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/FrameGlobals.h"
#include "frame/ServerSettings.h"
#include "frame/uListRotation.h"
#include "frame/uConnect.h"
#include "frame/uPackets.h"
#include "frame/uUtil.h"
#include "platform/Settings.h"
#include "platform/TextTrim.h"
#include "platform/SocketEvents.h"
#include "platform/TcpListener.h"
#include "platform/TickClock.h"
#include "platform/WindowTimer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

// Accept, ClientRead, ClientWrite and ClientDisconnect use GateConnectorList without a null check,
// so it must be set before the listener opens and stay set while sockets can still raise events.
TGateConnectorList* GateConnectorList = nullptr;
TGateListener* GateListener = nullptr;

namespace {

// The sink is a local static, so it is constructed at first use and can be reached from other
// static initialisers whatever their order.
std::function<void(const std::string&)>& GateLogSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

// Read again for each gate added, so a changed setting applies to the gates accepted afterwards
// and leaves present buffers as they are.
int32_t GateBufferSize() { return ServerSettings.BufferSizeS2S; }

}  // namespace

// The text is normalised before either path. With an empty sink, as at the start, it goes to
// WriteLog.
void GateWindowLog(const std::string& raw) {
    const std::string text = LogLineText(raw);
    if (GateLogSink()) GateLogSink()(text);
    else WriteLog(text);
}

void SetGateWindowLogSink(std::function<void(const std::string&)> sink) { GateLogSink() = std::move(sink); }

// ---------------------------------------------------------------------------------------------
// Drop log

namespace {

// Words for the line that reports a minute's count. Only some reasons show the kind; for the
// others msg still takes part in the key, so two kinds may give two lines with the same words.
std::string DropLabel(TGateDrop reason, uint8_t msg) {
    switch (reason) {
    case TGateDrop::UnknownMessage: return fmt::format("Unknown Message Received (kind {})", msg);
    case TGateDrop::Oversize: return fmt::format("packets of kind {} longer than 8200 bytes skipped", msg);
    case TGateDrop::OversizeLogin: return "logins longer than 8200 bytes skipped";
    case TGateDrop::OtherGate: return "messages naming another gate's connection dropped";
    case TGateDrop::ClientTooLong: return "client messages longer than 4096 bytes dropped";
    case TGateDrop::ReceiveQueueFull: return "TConnector.AddReceiveData() failed";
    case TGateDrop::SendBufferFull:
        return fmt::format("messages of kind {} to the gate dropped: its send buffer is full", msg);
    }
    return "dropped messages";
}

}  // namespace

// Each pair of reason and kind has its own counter. Reason 2 with kind 3 gives key 2 * 256 + 3 =
// 515, and LogCount gets them back as 515 / 256 = 2 and 515 % 256 = 3. A true result tells the
// caller to write its own line for this drop.
bool TGateDropLog::Due(TGateDrop reason, uint8_t msg, uint32_t tick) {
    const size_t key = size_t(reason) * 256 + msg;
    TDropCount& e = entries_[key];
    const bool wasCounting = e.Counting();
    uint32_t ended = 0;
    const bool due = e.Due(tick, ended);
    // This count belongs to a minute that ended before the present drop, so it is logged ahead of
    // the line the caller is about to write.
    if (ended > 0) LogCount(key, ended);
    // The count has just gone from 0 to 1, so Update must start watching this key; otherwise its
    // count would stay unlogged until another drop came. The cast keeps the whole key as long as
    // there are at most 256 reasons.
    if (!due && !wasCounting) counting_.push_back(uint16_t(key));
    return due;
}

void TGateDropLog::LogCount(size_t key, uint32_t count) {
    WriteLogInfo(fmt::format("Gate {}: {} more in the last minute: {}", slot_, count,
                             DropLabel(TGateDrop(key / 256), uint8_t(key % 256))));
}

// Looks just at the keys listed in counting_, not at every counter, and logs those whose minute is
// over.
void TGateDropLog::Update(uint32_t tick) {
    for (size_t i = 0; i < counting_.size();) {
        TDropCount& e = entries_[counting_[i]];
        const uint32_t ended = e.TakeEnded(tick);
        if (ended > 0) LogCount(counting_[i], ended);
        else if (e.Counting()) {
            // The minute is still running, so the key stays listed for a later pass.
            ++i;
            continue;
        }
        // The last key takes the freed place, so i must not advance or that key would be passed
        // over. This also removes keys whose count Due has already logged. A later drop that is
        // counted lists the key again.
        counting_[i] = counting_.back();
        counting_.pop_back();
    }
}

// When there is no gate list or no gate in the slot, there is nothing to count with, and every
// drop gets its line.
bool GateDropDue(int32_t slot, TGateDrop reason, uint8_t msg) {
    TGateDropLog* log = GateConnectorList ? GateConnectorList->DropLog(slot) : nullptr;
    return !log || log->Due(reason, msg, CurTick());
}

// ---------------------------------------------------------------------------------------------
// Gate connector

TGateConnector::TGateConnector(StreamSocket* socket, int32_t slot, int32_t bufferSize)
    : socket_(socket),
      socketId_(socket ? socket->Id() : 0),
      slot_(slot),
      sender_(std::make_unique<TPacketSender>("Gate", bufferSize, socket, false, true)),
      receiver_(std::make_unique<TPacketReceiver>("Gate", bufferSize, false)),
      dropLog_(slot),
      reserve_(std::min(kGateControlReserve, sender_->FreeRoom() / 4)),
      broadcastKeep_(reserve_ + (sender_->FreeRoom() - reserve_) / 2) {
    receiver_->SetSocket(socket);
    // A gate's bytes are handled in its pass only: they are read there, once a pass, too.
    receiver_->SetPolled(true);
    // The handler keeps a pointer to this connector. The list holds gates by unique_ptr, so the
    // pointer stays good when gates_ grows or shifts.
    receiver_->SetSkipHandler([this](const TPacketHeader& header) { PacketSkipped(header); });
}

TGateConnector::~TGateConnector() = default;

// socketId_ is kept on purpose: the list finds the gate by it to remove it in the next pass. Until
// then the gate still holds its slot, but has no socket to send on.
void TGateConnector::DetachSocket() {
    socket_ = nullptr;
    sender_->SetSocket(nullptr);
    receiver_->SetSocket(nullptr);
}

void TGateConnector::AddReceiveData(const uint8_t* bytes, int32_t length) {
    if (length <= 0) return;
    receiver_->PutData(bytes, length);
}

bool TGateConnector::AddSendData(uint32_t connectionId, const uint8_t* bytes, size_t size, TGateTraffic traffic) {
    return Queue(connectionId, GATE_DATA, bytes, size, traffic);
}

bool TGateConnector::SendMessage(uint32_t connectionId, uint8_t msg, const uint8_t* bytes, size_t size) {
    // The kind decides the traffic class, so GATE_SENDTOALL, for one, goes as Data and must leave
    // the reserve free. A GATE_KEEPALIVE sent here is Control, not TGateTraffic::KeepAlive, so its
    // sending is not reported to ConnectorList.
    const bool control =
        msg == GATE_CONNECTOK || msg == GATE_CONNECTFAIL || msg == GATE_CLOSECONNECT || msg == GATE_KEEPALIVE;
    return Queue(connectionId, msg, bytes, size, control ? TGateTraffic::Control : TGateTraffic::Data);
}

// Returns true once the message is in the sender or in waiting_, and false when it is dropped. An
// oversized message is refused at once, without a drop line and without changing accepted_.
bool TGateConnector::Queue(uint32_t connectionId, uint8_t msg, const uint8_t* bytes, size_t size,
                           TGateTraffic traffic) {
    if (size >= kMaxGateMessage) return false;
    const bool control = traffic == TGateTraffic::Control || traffic == TGateTraffic::KeepAlive;
    // Room the sender is asked to leave free, so that less urgent traffic is refused first. With
    // 40000 bytes free at the start and a reserve of 10000, broadcastKeep_ is 10000 + 30000 / 2 =
    // 25000: broadcasts stop at 25000 free bytes, data at 10000, while control and start messages
    // may use all of it.
    const int32_t keepFree = control || traffic == TGateTraffic::Start ? 0
                             : traffic == TGateTraffic::Broadcast      ? broadcastKeep_
                                                                       : reserve_;
    // Nothing passes a message still waiting: the gate would hear it first.
    bool taken = waiting_.empty() && sender_->PutPacket(connectionId, msg, 0, bytes, int32_t(size), keepFree);
    // Control messages are limited by their own size and by their number, start messages by their
    // total bytes, so neither kind can use up the other's allowance. Data and broadcasts do not
    // wait.
    const bool mayWait = control ? size <= kGateWaitingPayload && waitingControl_ < kGateWaitingLimit
                                 : traffic == TGateTraffic::Start && waitingStart_ + size <= kGateWaitingBytes;
    if (!taken && mayWait) {
        TWaiting& w = waiting_.emplace_back();
        w.Id = connectionId;
        w.Msg = msg;
        w.Control = control;
        // The bytes are copied, since the message leaves in a later pass, when the caller's buffer
        // may be gone.
        w.Data.assign(bytes, bytes + size);
        waitingBytes_ += size;
        if (control) ++waitingControl_;
        else waitingStart_ += size;
        taken = true;
    }
    if (taken) {
        // Counts every accepted byte once, header included, whether it went to the sender or is
        // waiting. ReportKeepAlivesSent relies on this, so a new path into sender_ must count here
        // too.
        accepted_ += size + size_t(kPacketHeaderSize);
        // The total after this message marks the position of its last byte in the outgoing stream.
        if (traffic == TGateTraffic::KeepAlive) keepAlives_.push_back({accepted_, connectionId});
        return true;
    }
    // A gate that reads slower than its players are sent to loses the overflow; say so.
    if (dropLog_.Due(TGateDrop::SendBufferFull, msg, tick_))
        WriteLogInfo(fmt::format("Gate {}: the send buffer is full; a message of kind {} for connection {} was dropped",
                                 slot_, msg, connectionId));
    return false;
}

// Moves messages from the front and stops at the first one the sender refuses, which keeps their
// order. accepted_ is left alone because Queue has already counted them.
bool TGateConnector::MoveWaiting() {
    bool moved = false;
    for (; !waiting_.empty(); waiting_.pop_front(), moved = true) {
        const TWaiting& w = waiting_.front();
        if (!sender_->PutPacket(w.Id, w.Msg, 0, w.Data.data(), int32_t(w.Data.size()))) break;
        // The totals are reduced before the loop step pops the entry, as w refers to the front
        // element.
        waitingBytes_ -= w.Data.size();
        if (w.Control) --waitingControl_;
        else waitingStart_ -= w.Data.size();
    }
    return moved;
}

void TGateConnector::Flush() {
    sender_->Update();
    // The first Update may have made room for waiting messages; the second sends those moved
    // without leaving them for the next pass.
    if (MoveWaiting()) sender_->Update();
    ReportKeepAlivesSent();
}

void TGateConnector::ReportKeepAlivesSent() {
    if (keepAlives_.empty()) return;
    // What has left is everything accepted minus what is still queued or waiting, waiting headers
    // included. With 1000 bytes accepted and 300 unsent, 700 have left: a keep-alive ending at 640
    // is reported and one ending at 720 stays. The ends rise in list order, so the loop may stop
    // at the first one not reached.
    const uint64_t unsent = uint64_t(sender_->Queued()) + waitingBytes_ + waiting_.size() * size_t(kPacketHeaderSize);
    const uint64_t sent = accepted_ - unsent;
    const uint32_t now = CurTick();
    for (; !keepAlives_.empty() && keepAlives_.front().End <= sent; keepAlives_.pop_front())
        ConnectorList->KeepAliveSent(slot_, keepAlives_.front().Id, now);
}

void TGateConnector::Update(uint32_t tick) {
    // Stored first, because the skip handler, MessageProcess and Queue use it for the drop log
    // during this pass.
    tick_ = tick;
    dropLog_.Update(tick);
    receiver_->Update();
    // Each packet is read where it lies in the receive ring.
    TPacketView view;
    while (receiver_->NextPacket(view)) MessageProcess(view);
    // Sending comes last, so that answers made while handling the packets can leave in the same
    // pass.
    Flush();
}

void TGateConnector::PacketSkipped(const TPacketHeader& header) {
    if (header.Msg == GATE_CREATECONNECT) {
        // The gate waits for an answer to every login.
        if (dropLog_.Due(TGateDrop::OversizeLogin, header.Msg, tick_))
            WriteLogInfo(
                fmt::format("Login refused: the login packet of connection {} from gate {} is {} bytes, "
                            "longer than a gate packet, and was skipped",
                            header.Id, slot_, header.Len));
        // Outside the drop check, so each skipped login is answered even when its log line is
        // merely counted.
        SendMessage(header.Id, GATE_CONNECTFAIL, nullptr, 0);
    } else if (dropLog_.Due(TGateDrop::Oversize, header.Msg, tick_)) {
        WriteLogInfo(
            fmt::format("Gate {}: a packet of kind {} for connection {} is {} bytes, longer than a gate "
                        "packet, and was skipped",
                        slot_, header.Msg, header.Id, header.Len));
    }
}

void TGateConnector::MessageProcess(const TPacketView& packet) {
    const uint32_t id = packet.Header.Id;
    const size_t size = size_t(packet.DataSize);
    // Stays Done for kinds that return no result. Drops for another gate's connection are counted
    // under kind 0, so data and disconnects share one counter.
    TConnectResult result = TConnectResult::Done;
    switch (packet.Header.Msg) {
    case GATE_CREATECONNECT: ConnectorList->CreateConnect(slot_, id, packet.Data, size); break;
    case GATE_DELETECONNECT: result = ConnectorList->DeleteConnect(slot_, id); break;
    case GATE_IGNORED: break;
    case GATE_DATA: result = ConnectorList->ReceiveData(slot_, id, packet.Data, size); break;
    case GATE_KEEPALIVE: SendMessage(uint32_t(slot_), GATE_KEEPALIVE, nullptr, 0); break;
    default:
        if (dropLog_.Due(TGateDrop::UnknownMessage, packet.Header.Msg, tick_))
            WriteLogInfo(fmt::format("Unknown Message Received (kind {} from gate {})", packet.Header.Msg, slot_));
        break;
    }
    // A gate may only act on its own players.
    if (result == TConnectResult::OtherGate && dropLog_.Due(TGateDrop::OtherGate, 0, tick_))
        WriteLogInfo("Gate " + std::to_string(slot_) + " named connection " + std::to_string(id) +
                     " of another gate; its message was dropped");
}

void TGateConnector::SetWriteAllow(bool allow) { sender_->SetWriteAllow(allow); }
int32_t TGateConnector::GetSendSpeed() const { return sender_->SendRate(); }
int32_t TGateConnector::GetReceiveSpeed() const { return receiver_->ReceiveRate(); }
int32_t TGateConnector::GetWouldBlockCount() const { return sender_->WouldBlockCount(); }
bool TGateConnector::GetWriteAllow() const { return sender_->WriteAllow(); }

// ---------------------------------------------------------------------------------------------
// Gate connector list

TGateConnectorList::TGateConnectorList() = default;
TGateConnectorList::~TGateConnectorList() = default;

// Compares ids, not pointers, so a gate whose socket is already detached is still found.
TGateConnector* TGateConnectorList::FindBySocket(uint64_t socketId) const {
    for (const auto& g : gates_)
        if (g->SocketId() == socketId) return g.get();
    return nullptr;
}

TGateDropLog* TGateConnectorList::DropLog(int32_t slot) const {
    TGateConnector* g = FindBySlot(slot);
    return g ? &g->DropLog() : nullptr;
}

TGateConnector* TGateConnectorList::FindBySlot(int32_t slot) const {
    for (const auto& g : gates_)
        if (g->Slot() == slot) return g.get();
    return nullptr;
}

// Takes the lowest free slot. A lost gate keeps its slot until Update has deleted its players, so
// a new gate cannot inherit them. False means that all kMaxGates slots are taken.
bool TGateConnectorList::AddGate(StreamSocket* socket) {
    for (int32_t slot = 0; slot < kMaxGates; ++slot) {
        if (FindBySlot(slot)) continue;
        gates_.push_back(std::make_unique<TGateConnector>(socket, slot, GateBufferSize()));
        return true;
    }
    return false;
}

bool TGateConnectorList::DeleteGate(StreamSocket* socket) {
    // The socket may go away before the pump: messages to its players are dropped with the gate.
    uint64_t id = socket->Id();
    for (const auto& g : gates_)
        if (g->SocketId() == id) g->DetachSocket();
    // Only the id is noted here; the players and the gate itself go in the next Update. An unknown
    // or repeated id does no harm, as Update skips ids it cannot find.
    lostSockets_.push_back(id);
    return true;
}

void TGateConnectorList::AddReceiveData(StreamSocket* socket, const uint8_t* bytes, int32_t length) {
    if (TGateConnector* g = FindBySocket(socket->Id())) g->AddReceiveData(bytes, length);
}

bool TGateConnectorList::HasGate(StreamSocket* socket) const { return FindBySocket(socket->Id()) != nullptr; }

bool TGateConnectorList::AddSendData(int32_t slot, uint32_t connectionId, size_t size, const uint8_t* bytes,
                                     TGateTraffic traffic) {
    TGateConnector* g = FindBySlot(slot);
    // A slot without a gate counts as success: false means that a present gate refused the
    // message.
    return !g || g->AddSendData(connectionId, bytes, size, traffic);
}

bool TGateConnectorList::SendGateMessage(int32_t slot, uint32_t connectionId, uint8_t msg, const uint8_t* bytes,
                                         size_t size) {
    TGateConnector* g = FindBySlot(slot);
    return !g || g->SendMessage(connectionId, msg, bytes, size);
}

void TGateConnectorList::SendToAllGates(const uint8_t* bytes, size_t size) {
    for (const auto& g : gates_) g->SendMessage(0, GATE_SENDTOALL, bytes, size);
}

void TGateConnectorList::SetWriteAllow(StreamSocket* socket) {
    if (TGateConnector* g = FindBySocket(socket->Id())) g->SetWriteAllow(true);
}

void TGateConnectorList::Update(uint32_t tick) {
    std::vector<uint64_t> lost;
    // The list is taken out first, so ids added while players are being deleted wait for the next
    // pass and do not disturb this loop.
    lost.swap(lostSockets_);
    for (uint64_t socketId : lost) {
        auto it = std::find_if(gates_.begin(), gates_.end(), [socketId](const std::unique_ptr<TGateConnector>& g) {
            return g->SocketId() == socketId;
        });
        if (it == gates_.end()) continue;
        // The players go before the gate is erased, while the slot is still occupied.
        ConnectorList->DeleteGateConnects((*it)->Slot());
        gates_.erase(it);
    }
    TMemberTimer timer;
    for (size_t i = 0; i < gates_.size(); ++i) {
        int64_t slowest = timer.Run(DiagnosticMaxima.GatePump, [&] { gates_[i]->Update(tick); });
        if (slowest < 0) continue;
        WriteLog("MDGCT:" + std::to_string(slowest));
        timer.Restart();
    }
}

// Sends what was queued after a gate's own pass, without reading or handling packets.
void TGateConnectorList::Flush() {
    for (const auto& g : gates_) g->Flush();
}

// ---------------------------------------------------------------------------------------------
// Gate listener

bool TGateListenSettings::Allows(std::string_view address) const {
    // An exact text comparison: ranges, wildcards and host names do not match.
    return std::find(AllowedAddresses.begin(), AllowedAddresses.end(), address) != AllowedAddresses.end();
}

TGateListenSettings ReadGateListenSettings(const SettingsFile& settings) {
    TGateListenSettings s;
    // Read as a full integer and checked before narrowing, since 65537 would otherwise become port
    // 1. A bad value leaves the default in place.
    int32_t port = settings.ReadInteger("SERVER", "GATEPORT", s.Port);
    if (port > 0 && port <= 65535) s.Port = uint16_t(port);
    else WriteLogInfo("[SERVER] GATEPORT " + std::to_string(port) + " is not a port; using " + std::to_string(s.Port));
    s.BindAddress = std::string(TrimBlanks(settings.ReadString("SERVER", "GATEBIND", s.BindAddress)));
    std::string allow = settings.ReadString("SERVER", "GATEALLOW", "127.0.0.1");
    s.AllowedAddresses.clear();
    std::string_view rest = allow;
    while (!rest.empty()) {
        // Splits at commas, trims blanks and skips empty parts: "a, ,b" gives a and b. A list of
        // nothing but commas and blanks allows no address, so every gate is refused.
        size_t comma = rest.find(',');
        std::string one(TrimBlanks(rest.substr(0, comma)));
        if (!one.empty()) s.AllowedAddresses.push_back(one);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return s;
}

namespace {
const char* const kListenerCondition = "gate listener";
}

TGateListener::TGateListener() : retry_(std::make_unique<WindowTimer>("TGateListener.Retry", [this] { TryOpen(); })) {}

TGateListener::~TGateListener() { Close(); }

// Closes first, so opening again also drops the gates already connected. The settings are kept for
// the retries. A nonzero result is the socket error of the first try; the timer goes on trying.
int TGateListener::Open(const TGateListenSettings& settings) {
    Close();
    settings_ = settings;
    return TryOpen();
}

int TGateListener::TryOpen() {
    listener_ = std::make_unique<TcpListener>();
    SocketHandlers handlers;
    handlers.onRead = [this](StreamSocket& s) { ClientRead(s); };
    handlers.onWrite = [this](StreamSocket& s) { ClientWrite(s); };
    handlers.onDisconnect = [this](StreamSocket& s) { ClientDisconnect(s); };
    handlers.onError = [this](StreamSocket& s, int code) { ClientError(s, code); };
    listener_->SetHandlers(std::move(handlers), [this](const std::shared_ptr<TcpConnection>& c) { Accept(c); });
    listener_->SetAcceptFilter([this](const std::string& address) {
        if (settings_.Allows(address)) return true;
        WriteLogInfo("Gate Server Refused " + address + " (not on the [SERVER] GATEALLOW list)");
        return false;
    });
    const std::string where = settings_.BindAddress + ":" + std::to_string(settings_.Port);
    int err = listener_->Open(settings_.BindAddress, settings_.Port);
    if (err == 0) {
        if (failures_ > 0) {
            WriteLogInfo("Gate listener opened " + where + " after " + std::to_string(failures_) + " failed tries");
            // The condition is shown only while failures_ is above 0, so it needs clearing only
            // here and in Close.
            SetConsoleCondition(kListenerCondition, "");
        }
        failures_ = 0;
        retry_->Stop();
        return 0;
    }
    listener_.reset();
    ++failures_;
    const std::string text = "Gate listener cannot open " + where + ": " + SocketErrorText(err);
    // The alert and the timer start belong to the first failure alone; later tries rely on the
    // timer to keep firing until a success or Close stops it. If kRetriesPerLogLine were 60,
    // failures 61 and 121 would get a log line.
    if (failures_ == 1) {
        ShowAlert(text);
        retry_->Start(kRetryInterval);
    } else if (failures_ % kRetriesPerLogLine == 1) {
        WriteLogInfo(text + ", still after " + std::to_string(failures_ - 1) + " tries");
    }
    SetConsoleCondition(kListenerCondition, text + ", " + std::to_string(failures_) +
                                                " tries: no gate can connect; trying again every second");
    return err;
}

// The order matters: gates are detached while their sockets still exist, then the listener closes
// and the sockets are released. The gates themselves leave the list in its next Update.
void TGateListener::Close() {
    retry_->Stop();
    if (failures_ > 0) SetConsoleCondition(kListenerCondition, "");
    failures_ = 0;
    // The gates lose their sockets now; no gate connector may keep a pointer to one.
    if (GateConnectorList)
        for (const auto& c : sockets_)
            if (GateConnectorList->HasGate(c.get())) GateConnectorList->DeleteGate(c.get());
    if (listener_) listener_->Close();
    listener_.reset();
    sockets_.clear();
}

uint16_t TGateListener::LocalPort() const { return listener_ ? listener_->LocalPort() : 0; }

void TGateListener::Accept(const std::shared_ptr<TcpConnection>& connection) {
    // sockets_ shares ownership, which keeps the connection alive while the gate connector holds
    // its plain pointer.
    sockets_.push_back(connection);
    // The buffers first: the gate connector sets how the socket is read, within them.
    connection->SetBufferSizes(65536);
    const bool added = GateConnectorList->AddGate(connection.get());
    GateWindowLog("Gate Server Accepted " + connection->RemoteAddress());
    if (!added) {
        // No free slot: a gate that is never served would wait forever; it may retry later.
        WriteLogInfo("Gate Server Refused " + connection->RemoteAddress() + " (all " + std::to_string(kMaxGates) +
                     " gate slots in use)");
        GateWindowLog("Gate Server Refused " + connection->RemoteAddress());
        connection->Close();
    }
}

void TGateListener::ClientRead(StreamSocket& socket) {
    // A gate's socket is polled: its own pass reads it. Only a socket no gate holds is drained.
    if (GateConnectorList->HasGate(&socket)) return;
    uint8_t drop[16384];
    while (socket.Receive(drop, sizeof drop) > 0) {
    }
}

void TGateListener::ClientWrite(StreamSocket& socket) { GateConnectorList->SetWriteAllow(&socket); }

void TGateListener::ClientDisconnect(StreamSocket& socket) {
    // The gate is removed and the loss logged only if the socket still counts as connected; the
    // entry in sockets_ goes either way.
    if (socket.Connected()) {
        GateConnectorList->DeleteGate(&socket);
        GateWindowLog("Gate Server Disconnected " + socket.RemoteAddress());
    }
    // The id is copied first because the erase may release the last owner of the socket, and the
    // comparison must not read from it then.
    const uint64_t id = socket.Id();
    sockets_.erase(std::remove_if(sockets_.begin(), sockets_.end(),
                                  [id](const std::shared_ptr<TcpConnection>& c) { return c->Id() == id; }),
                   sockets_.end());
}

void TGateListener::ClientError(StreamSocket& socket, int errorCode) {
    GateWindowLog("Gate Accept Socket Error (" + SocketErrorText(errorCode) + ", " + socket.RemoteAddress() + ")");
    // Only these two errors close the socket here; others are just logged.
    if (errorCode == kSockErrConnAborted || errorCode == kSockErrConnRefused) socket.Close();
}
