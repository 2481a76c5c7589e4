#pragma once
// The sockets window: the notice link (login and logout notices to the notice server, its
// kick and list orders) and the UDP reporter. Nothing in the game waits for either.
#include "frame/uServerLink.h"
#include "frame/uUdpReport.h"
#include "platform/WindowTimer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

constexpr uint8_t NOTICE_USERINFO = 1;  // link message to the notice server
constexpr uint32_t kSocketsProcessMs = 10;
constexpr uint32_t kNoticeReconnectMs = 30000;

struct TNetTarget;

class TFrmSockets {
public:
    // Without a send function the reporter sends through a UDP socket of the event loop.
    explicit TFrmSockets(int32_t bufferSizeS2S, TUdpReporter::SendFn udpSend = nullptr);
    ~TFrmSockets();
    TFrmSockets(const TFrmSockets&) = delete;
    TFrmSockets& operator=(const TFrmSockets&) = delete;

    // Makes the notice sender and receiver, installs the reporter and the connector list's
    // notice and report links, starts the timers. The link connects at the first reload.
    void FormCreate();
    void FormDestroy();

    // Closes an open notice socket, takes the address and connects.
    void ConnectNoticeServer(const std::string& host, int32_t port);
    // NOTICE_USERINFO with the record; true while the sender exists.
    bool SendToNoticeServer(const uint8_t* record, size_t size);
    // The report collectors, as the settings give them at each reload.
    void SetReportTarget(TUdpTarget target, const TNetTarget& address);

    void TimerProcessTimer();
    void timerDisplayTimer();
    // Notice server orders: kick the named character, or send the full list.
    void NoticeProc(const TPacketView& packet);

    TServerLink& NoticeLink() { return notice_; }
    TUdpReporter& Reporter() { return reporter_; }

private:
    void InstallConnectorLinks();
    void RemoveConnectorLinks();

    TServerLink notice_;
    TUdpReporter reporter_;
    WindowTimer timerProcess_, timerDisplay_;
    bool created_ = false;
};

extern TFrmSockets* FrmSockets;
