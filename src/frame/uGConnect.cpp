#include "frame/uGConnect.h"

#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uPackets.h"
#include "platform/SocketEvents.h"
#include "platform/TickClock.h"

#include <algorithm>

TGateConnectorList* GateConnectorList = nullptr;
uint32_t MaxGatePumpTime = 0;

namespace {

std::function<void(const std::string&)>& GateLogSink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

int32_t GateBufferSize() { return 1048576; }

}  // namespace

void GateWindowLog(const std::string& text) {
    if (GateLogSink()) GateLogSink()(text);
    else WriteLog(text);
}

void SetGateWindowLogSink(std::function<void(const std::string&)> sink) { GateLogSink() = std::move(sink); }

// ---------------------------------------------------------------------------------------------
// Gate connector

TGateConnector::TGateConnector(StreamSocket* socket, int32_t slot, int32_t bufferSize)
    : socket_(socket),
      socketId_(socket ? socket->Id() : 0),
      slot_(slot),
      sender_(std::make_unique<TPacketSender>("Gate", bufferSize, socket, false, true)),
      receiver_(std::make_unique<TPacketReceiver>("Gate", bufferSize, false)) {
    receiver_->SetSocket(socket);
}

TGateConnector::~TGateConnector() = default;

void TGateConnector::DetachSocket() {
    socket_ = nullptr;
    sender_->SetSocket(nullptr);
    receiver_->SetSocket(nullptr);
}

void TGateConnector::AddReceiveData(const uint8_t* bytes, int32_t length) {
    if (length <= 0) return;
    receiver_->PutData(bytes, length);
}

void TGateConnector::ReadSocket() { receiver_->ReadSocket(); }

void TGateConnector::AddSendData(uint32_t connectionId, const uint8_t* bytes, size_t size) {
    SendMessage(connectionId, GATE_DATA, bytes, size);
}

void TGateConnector::SendMessage(uint32_t connectionId, uint8_t msg, const uint8_t* bytes, size_t size) {
    if (size >= kMaxGateMessage) return;
    sender_->PutPacket(connectionId, msg, 0, bytes, int32_t(size));
}

void TGateConnector::Update(uint32_t) {
    receiver_->Update();
    uint8_t packet[kMaxPacketLen];
    int32_t size = 0;
    while (receiver_->GetPacket(packet, sizeof packet, &size)) {
        TPacketView view;
        if (ReadPacket(packet, size, view)) MessageProcess(view);
    }
    sender_->Update();
}

void TGateConnector::MessageProcess(const TPacketView& packet) {
    const uint32_t id = packet.Header.Id;
    const size_t size = size_t(packet.DataSize);
    TConnectResult result = TConnectResult::Done;
    switch (packet.Header.Msg) {
        case GATE_CREATECONNECT:
            if (ConnectorList) ConnectorList->CreateConnect(slot_, id, packet.Data, size);
            break;
        case GATE_DELETECONNECT:
            if (ConnectorList) result = ConnectorList->DeleteConnect(slot_, id);
            break;
        case 2:
            break;
        case GATE_DATA:
            if (ConnectorList) result = ConnectorList->ReceiveData(slot_, id, packet.Data, size);
            break;
        case GATE_KEEPALIVE:
            SendMessage(uint32_t(slot_), GATE_KEEPALIVE, nullptr, 0);
            break;
        default:
            WriteLogInfo("Unknown Message Received");
            break;
    }
    // A gate may only act on its own players; the first attempt on another's is logged.
    if (result == TConnectResult::OtherGate && !otherGateLogged_) {
        otherGateLogged_ = true;
        WriteLogInfo("Gate " + std::to_string(slot_) + " named connection " + std::to_string(id) +
                     " of another gate; its message was dropped");
    }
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

TGateConnector* TGateConnectorList::FindBySocket(uint64_t socketId) const {
    for (const auto& g : gates_)
        if (g->SocketId() == socketId) return g.get();
    return nullptr;
}

TGateConnector* TGateConnectorList::FindBySlot(int32_t slot) const {
    for (const auto& g : gates_)
        if (g->Slot() == slot) return g.get();
    return nullptr;
}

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
    lostSockets_.push_back(id);
    return true;
}

void TGateConnectorList::AddReceiveData(StreamSocket* socket, const uint8_t* bytes, int32_t length) {
    if (TGateConnector* g = FindBySocket(socket->Id())) g->AddReceiveData(bytes, length);
}

void TGateConnectorList::ReadSocket(StreamSocket* socket) {
    if (TGateConnector* g = FindBySocket(socket->Id())) g->ReadSocket();
}

void TGateConnectorList::AddSendData(int32_t slot, uint32_t connectionId, size_t size, const uint8_t* bytes) {
    if (TGateConnector* g = FindBySlot(slot)) g->AddSendData(connectionId, bytes, size);
}

void TGateConnectorList::SendGateMessage(int32_t slot, uint32_t connectionId, uint8_t msg, const uint8_t* bytes,
                                         size_t size) {
    if (TGateConnector* g = FindBySlot(slot)) g->SendMessage(connectionId, msg, bytes, size);
}

void TGateConnectorList::SendToAllGates(const uint8_t* bytes, size_t size) {
    for (const auto& g : gates_) g->SendMessage(0, GATE_SENDTOALL, bytes, size);
}

void TGateConnectorList::SetWriteAllow(StreamSocket* socket) {
    if (TGateConnector* g = FindBySocket(socket->Id())) g->SetWriteAllow(true);
}

void TGateConnectorList::Update(uint32_t tick) {
    std::vector<uint64_t> lost;
    lost.swap(lostSockets_);
    for (uint64_t socketId : lost) {
        auto it = std::find_if(gates_.begin(), gates_.end(),
                               [socketId](const std::unique_ptr<TGateConnector>& g) { return g->SocketId() == socketId; });
        if (it == gates_.end()) continue;
        if (ConnectorList) ConnectorList->DeleteGateConnects((*it)->Slot());
        gates_.erase(it);
    }
    for (size_t i = 0; i < gates_.size(); ++i) {
        const uint32_t start = TickClock::Millis();
        gates_[i]->Update(tick);
        const uint32_t took = TickElapsed(TickClock::Millis(), start);
        if (took > MaxGatePumpTime) {
            MaxGatePumpTime = took;
            WriteLog("MDGCT:" + std::to_string(took));
        }
    }
}
