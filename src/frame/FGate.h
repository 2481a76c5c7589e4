#pragma once
// The gate window "Gate Accept": the database and battle links, the gate listener, the
// link statistics pages and the window log of the last 30 lines.
#include "frame/uBattleLink.h"
#include "frame/uDBLink.h"
#include "platform/WindowTimer.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

constexpr size_t kGateWindowLogLines = 30;
constexpr uint32_t kGateProcessMs = 10;
constexpr uint32_t kGateDisplayMs = 1000;

// One box of the "Gate" page: the figures of a sender and receiver pair.
struct TLinkStatsBox {
    bool Shown = false;
    int32_t SendKB = 0, RecvKB = 0, WouldBlock = 0;
    bool WriteAllow = false;  // the "WouldBlock Sign": green when writing is allowed
    std::string SendText() const { return std::to_string(SendKB) + "K"; }
    std::string RecvText() const { return std::to_string(RecvKB) + "K"; }
};

struct TGateWindowSettings {
    int32_t BufferSizeS2S = 1048576, BufferSizeS2C = 8192;
    std::string DbHost = "127.0.0.1";
    int32_t DbPort = 3051;
    std::string BattleHost = "127.0.0.1";
    int32_t BattlePort = 3040;
};

class TfrmGate {
public:
    explicit TfrmGate(const TGateWindowSettings& settings);
    ~TfrmGate();
    TfrmGate(const TfrmGate&) = delete;
    TfrmGate& operator=(const TfrmGate&) = delete;

    // Closes the battle gates, starts both links, opens the gate listener, starts the timers.
    void FormCreate();
    void FormDestroy();

    bool AddSendDBServerData(uint8_t msg, const uint8_t* bytes, int32_t size);
    bool AddSendBattleServerData(uint32_t id, uint8_t msg, uint8_t retCode, const uint8_t* bytes, size_t size);
    void AddLog(const std::string& text);
    const std::deque<std::string>& LogLines() const { return log_; }

    // Timers: the 10 ms link pump, and the 1000 ms reconnect and statistics.
    void timerProcessTimer();
    void timerDisplayTimer();

    TDBLink& DBLink() { return db_; }
    TBattleLink& BattleLink() { return battle_; }

    // The "Gate" page: four gate boxes, the database and the battle boxes.
    const std::array<TLinkStatsBox, 4>& GateBoxes() const { return gateBoxes_; }
    const TLinkStatsBox& DBBox() const { return dbBox_; }
    const TLinkStatsBox& BattleBox() const { return battleBox_; }
    // The "Etc" page.
    struct TEtcPage {
        size_t SaveListCount = 0, ConnectorCount = 0, NameKeyCount = 0, UniqueKeyCount = 0;
    };
    const TEtcPage& EtcPage() const { return etc_; }

    // The gate listener waits while records of the recovery folder wait for their answers.
    bool GateListenerHeld() const { return listenerHeld_; }

    // The gate listener on TCP port 3052 (the gate link opens and closes it).
    std::function<void()> OpenGateListener, CloseGateListener;
    // The world's battle gates.
    std::function<void(bool open)> SetBattleGateOpen;
    // Runs after each statistics refresh (the console shows the pages).
    std::function<void(const TfrmGate&)> OnDisplay;

private:
    void InstallConnectorLinks();
    void RemoveConnectorLinks();
    void OpenListenerAfterRecovery();

    TGateWindowSettings settings_;
    std::deque<std::string> log_;
    TDBLink db_;
    TBattleLink battle_;
    std::array<TLinkStatsBox, 4> gateBoxes_{};
    TLinkStatsBox dbBox_, battleBox_;
    TEtcPage etc_;
    WindowTimer timerProcess_, timerDisplay_;
    bool created_ = false;
    bool listenerHeld_ = false;
    int32_t heldSeconds_ = 0;
};

extern TfrmGate* frmGate;
