/*
 * Runs the database and battle links from two timers and lends them to the connector list as
 * callbacks. FormCreate wires the callbacks, starts both links and opens the gate listener, unless
 * recovered records still wait for the database. The fast timer then pumps both links; the slow
 * one releases a held listener, reconnects idle links and refreshes the figures for display.
 * FormDestroy undoes this and does nothing if FormCreate has not run. ConnectorList has to exist
 * across both calls.
 */
#include "frame/FGate.h"

#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"

TfrmGate* frmGate = nullptr;

namespace {
TLinkStatsBox LinkBox(TServerLink& link) {
    TLinkStatsBox box;
    TPacketSender* s = link.Sender();
    TPacketReceiver* r = link.Receiver();
    // Without both halves of the link the box stays at its defaults, with Shown false.
    if (!s || !r) return box;
    box.Shown = true;
    box.SendKB = s->SendRate();
    box.RecvKB = r->ReceiveRate();
    box.WouldBlock = s->WouldBlockCount();
    box.WriteAllow = s->WriteAllow();
    return box;
}
}  // namespace

TfrmGate::TfrmGate(const TGateWindowSettings& settings)
    : settings_(settings),
      db_(settings.BufferSizeS2S, settings.BufferSizeS2C, [this](const std::string& t) { AddLog(t); }),
      battle_(settings.BufferSizeS2S, settings.BufferSizeS2C, [this](const std::string& t) { AddLog(t); }),
      timerProcess_("gate process", [this] { timerProcessTimer(); }),
      timerDisplay_("gate display", [this] { timerDisplayTimer(); }) {
    // Looks up the window's SetBattleGateOpen at the time of the call, so the owner may bind it
    // after construction.
    battle_.SetBattleGateOpen = [this](bool open) {
        if (SetBattleGateOpen) SetBattleGateOpen(open);
    };
}

TfrmGate::~TfrmGate() { FormDestroy(); }

void TfrmGate::FormCreate() {
    // Set before anything starts, so FormDestroy also cleans up after a start that stopped
    // halfway.
    created_ = true;
    SetGateWindowLogSink([this](const std::string& t) { AddLog(t); });
    InstallConnectorLinks();
    // The battle gates start closed before the battle link gets its chance to connect; later
    // changes arrive through the callback bound in the constructor.
    if (SetBattleGateOpen) SetBattleGateOpen(false);
    db_.Link().SetAddress(settings_.DbHost, settings_.DbPort);
    db_.Link().Connect();
    battle_.Link().SetAddress(settings_.BattleHost, settings_.BattlePort);
    battle_.Link().Connect();
    // A player must not log in before the database has the record the last run left.
    if (db_.RecoveredWaiting() > 0) listenerHeld_ = true;
    else if (OpenGateListener) OpenGateListener();
    timerDisplay_.Start(kGateDisplayMs);
    timerProcess_.Start(kGateProcessMs);
}

void TfrmGate::FormDestroy() {
    if (!created_) return;
    created_ = false;
    // Timers stop first, so no tick can pump or reconnect a link that is being shut down. The
    // connector callbacks go next because they capture this window. The log sink goes last, so
    // lines written during the shutdown still reach the log.
    timerProcess_.Stop();
    timerDisplay_.Stop();
    RemoveConnectorLinks();
    db_.Link().Shutdown();
    battle_.Link().Shutdown();
    if (CloseGateListener) CloseGateListener();
    SetGateWindowLogSink(nullptr);
}

void TfrmGate::InstallConnectorLinks() {
    // Each callback set here captures `this` and needs its counterpart in RemoveConnectorLinks;
    // one left behind would call into a destroyed window.
    TConnectorLinks& l = ConnectorList->Links();
    l.SendSaveUserData = [this](const uint8_t* record, size_t size) { return db_.SendSaveUserData(record, size); };
    l.SendDBLogout = [this](const uint8_t* name, size_t size) { db_.SendLogout(name, size); };
    l.UnansweredSaves = [this] { return db_.UnansweredCount(); };
    l.SaveUnanswered = [this](std::string_view name) { return db_.HasUnansweredSave(name); };
    l.HeldRefusal = [this](std::string_view name) { return db_.HeldRefusal(name); };
    l.SendToBattle = [this](uint32_t id, uint8_t msg, const uint8_t* bytes, size_t size) {
        // Messages from connectors go out with a return code of 0.
        return AddSendBattleServerData(id, msg, 0, bytes, size);
    };
    l.BattleLinkUp = [this] { return battle_.Up(); };
}

void TfrmGate::RemoveConnectorLinks() {
    TConnectorLinks& l = ConnectorList->Links();
    l.SendSaveUserData = nullptr;
    l.SendDBLogout = nullptr;
    l.UnansweredSaves = nullptr;
    l.SaveUnanswered = nullptr;
    l.HeldRefusal = nullptr;
    l.SendToBattle = nullptr;
    l.BattleLinkUp = nullptr;
}

bool TfrmGate::AddSendDBServerData(uint8_t msg, const uint8_t* bytes, int32_t size) {
    return db_.AddSendDBServerData(msg, bytes, size);
}

bool TfrmGate::AddSendBattleServerData(uint32_t id, uint8_t msg, uint8_t retCode, const uint8_t* bytes, size_t size) {
    return battle_.AddSendBattleServerData(id, msg, retCode, bytes, size);
}

void TfrmGate::AddLog(const std::string& raw) {
    // The links' lines carry names from the database's answers.
    const std::string text = LogLineText(raw);
    while (log_.size() >= kGateWindowLogLines) log_.pop_front();
    // The window keeps its own copy of the line, and the installed console, if there is one, gets
    // the same cleaned text.
    log_.push_back(text);
    WriteGateLog(text);
}

void TfrmGate::timerProcessTimer() {
    db_.Pump();
    battle_.Pump();
}

// Runs on each display tick but opens the listener once: the flag is cleared before the opening,
// and later ticks return at the first test.
void TfrmGate::OpenListenerAfterRecovery() {
    if (!listenerHeld_) return;
    if (db_.RecoveredWaiting() == 0) {
        listenerHeld_ = false;
        SetConsoleCondition("recovery", "");
        WriteLogInfo("Recovery: every record of the recovery folder is answered; gates are accepted");
        if (OpenGateListener) OpenGateListener();
        return;
    }
    const std::string text = "not accepting gates: waiting for " + std::to_string(db_.RecoveredWaiting()) +
                             " records of the recovery folder: " + DBLinkWaitReason(db_);
    SetConsoleCondition("recovery", text);
    // The counter goes up once per display tick, about a second apart, so the log gets the text on
    // ticks 0, 60, 120 and so on, while the console condition is renewed on every tick.
    if (heldSeconds_++ % 60 == 0) WriteLogInfo(text);
}

void TfrmGate::timerDisplayTimer() {
    OpenListenerAfterRecovery();
    db_.Link().ReconnectIfInactive();
    battle_.Link().ReconnectIfInactive();
    for (size_t i = 0; i < gateBoxes_.size(); ++i) {
        TGateConnector* g = GateConnectorList ? GateConnectorList->GetGate(i) : nullptr;
        // A fresh box each time, so the figures of a gate that has gone disappear, unlike those of
        // the database and battle links below.
        TLinkStatsBox box;
        if (g) {
            box.Shown = true;
            box.SendKB = g->GetSendSpeed();
            box.RecvKB = g->GetReceiveSpeed();
            box.WouldBlock = g->GetWouldBlockCount();
            box.WriteAllow = g->GetWriteAllow();
        }
        gateBoxes_[i] = box;
    }
    // The boxes keep their last figures while a link is down.
    if (db_.Up()) dbBox_ = LinkBox(db_.Link());
    if (battle_.Up()) battleBox_ = LinkBox(battle_.Link());
    etc_.SaveListCount = ConnectorList->SaveListCount();
    etc_.ConnectorCount = ConnectorList->Count();
    etc_.NameKeyCount = ConnectorList->NameKeyCount();
    etc_.UniqueKeyCount = ConnectorList->IdKeyCount();
    // Called last, so the receiver reads figures from this tick.
    if (OnDisplay) OnDisplay(*this);
}
