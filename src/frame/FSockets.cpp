/*
 * Connects the connector list to the notice server and to the UDP reports. Outgoing notices and
 * reports arrive through callbacks that FormCreate installs; incoming notice packets are pumped by
 * one timer and handed back to ConnectorList, while the other timer reconnects an idle link. The
 * notice address is set separately through ConnectNoticeServer. FormDestroy stops the timers
 * before it removes the callbacks and shuts the link down.
 */
#include "frame/FSockets.h"

#include "frame/SVLog.h"
#include "frame/ServerSettings.h"
#include "frame/uConnect.h"
#include "platform/EventLoop.h"
#include "platform/UdpSender.h"

#include <stdexcept>

TFrmSockets* FrmSockets = nullptr;

namespace {

// The one UDP sender; each send names its collector first. A datagram that cannot go out
// throws, and the reporter logs it.
TUdpReporter::SendFn LoopUdpSender() {
    // Shared because std::function copies its target: each copy of the callback then uses the same
    // sender.
    auto sender = std::make_shared<UdpSender>();
    return [sender](const std::string& host, uint16_t port, const uint8_t* bytes, size_t n) {
        if (!sender->SetRemote(host, port)) throw std::invalid_argument(sender->LastError());
        if (!sender->Send(bytes, int32_t(n))) throw std::runtime_error(sender->LastError());
    };
}

}  // namespace

// An empty `udpSend` selects the real UDP sender; a caller that passes its own function receives
// the datagrams instead.
TFrmSockets::TFrmSockets(int32_t bufferSizeS2S, TUdpReporter::SendFn udpSend)
    : notice_(TServerLinkConfig{"NoticeSender", "NoticeReceiver", bufferSizeS2S, bufferSizeS2S, "", nullptr, true,
                                "Notice"}),
      reporter_(udpSend ? std::move(udpSend) : LoopUdpSender()),
      timerProcess_("sockets process", [this] { TimerProcessTimer(); }),
      timerDisplay_("sockets display", [this] { timerDisplayTimer(); }) {}

TFrmSockets::~TFrmSockets() { FormDestroy(); }

void TFrmSockets::FormCreate() {
    created_ = true;
    UdpReporter = &reporter_;
    InstallConnectorLinks();
    timerProcess_.Start(kSocketsProcessMs);
    timerDisplay_.Start(kNoticeReconnectMs);
}

void TFrmSockets::FormDestroy() {
    if (!created_) return;
    created_ = false;
    timerProcess_.Stop();
    timerDisplay_.Stop();
    RemoveConnectorLinks();
    // Cleared only while it still points at this object's reporter, so another instance that has
    // installed itself since keeps its own.
    if (UdpReporter == &reporter_) UdpReporter = nullptr;
    notice_.Shutdown();
}

void TFrmSockets::InstallConnectorLinks() {
    TConnectorLinks& l = ConnectorList->Links();
    // The result is dropped here, so a connector does not learn that a notice could not be queued.
    l.SendToNoticeServer = [this](const TNoticeData& d) { SendToNoticeServer(d.data(), d.size()); };
    l.ConnectReport = [this](const std::string& text) { reporter_.Report(TUdpTarget::Connect, text); };
    l.PayReport = [this](const std::string& text) { reporter_.Report(TUdpTarget::Pay, text); };
}

void TFrmSockets::RemoveConnectorLinks() {
    TConnectorLinks& l = ConnectorList->Links();
    l.SendToNoticeServer = nullptr;
    l.ConnectReport = nullptr;
    l.PayReport = nullptr;
}

void TFrmSockets::ConnectNoticeServer(const std::string& host, int32_t port) {
    notice_.SetAddress(host, port);
    notice_.Connect(true);
}

// False means there was no sender to hold the record. True means only that it was handed to the
// sender, not that the notice server received it.
bool TFrmSockets::SendToNoticeServer(const uint8_t* record, size_t size) {
    TPacketSender* sender = notice_.KeptSender();
    if (!sender) return false;
    // Kept in the ring while the link is down; the next connect drops it.
    sender->PutPacket(0, NOTICE_USERINFO, 0, record, int32_t(size));
    return true;
}

void TFrmSockets::SetReportTarget(TUdpTarget target, const TNetTarget& address) {
    reporter_.SetTarget(target, address.IpAddress, address.Port);
}

void TFrmSockets::TimerProcessTimer() {
    // Packets are handled inside the Pump call, on this timer's tick.
    notice_.Pump([this](const TPacketView& p) { NoticeProc(p); });
}

void TFrmSockets::timerDisplayTimer() { notice_.ReconnectIfInactive(); }

void TFrmSockets::NoticeProc(const TPacketView& packet) {
    ConnectorList->NoticeProc(packet.Header.Msg, packet.Data, size_t(packet.DataSize));
}
