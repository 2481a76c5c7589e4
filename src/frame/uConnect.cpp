/*
 * Keeps one TConnector for each player logged in through a gate and carries his messages between
 * the gate, this world and the battle server. CreateConnect checks the login record, starts the
 * player and puts the connector into the list and both indexes; ReceiveData then queues his
 * messages here or forwards them, depending on his battle state. TConnectorList::Update sends
 * queued saves and gives connectors with work their turn. CloseByName and CloseAll merely ask the
 * gate to close; the connector goes when DeleteConnect or another caller of Remove runs its Close,
 * which reports the logout and queues the last save.
 */
#include "frame/uConnect.h"

#include "frame/SVLog.h"
#include "frame/FrameGlobals.h"
#include "frame/ServerSettings.h"
#include "frame/uGConnect.h"
#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "player/UserListServices.h"

#include <algorithm>
#include <cstring>

// Must be set before logins are handled and stay set until the last connector is closed:
// CreateConnect and TConnector::Close use it without a null test.
TWaitPlayerList* WaitPlayerList = nullptr;
TConnectorList* ConnectorList = nullptr;

namespace {

// char[20] name fields hold at most 19 bytes before their zero.
std::string ReadNameField(const uint8_t* record, size_t offset) {
    return CharBufToStr(reinterpret_cast<const char*>(record + offset), kDBRecordNameWidth - 1);
}

// False only when the gate could not queue the message.
bool SendToGate(int32_t slot, uint32_t id, uint8_t msg) {
    // Without a gate list the message counts as sent, so the login steps go on as usual.
    return !GateConnectorList || GateConnectorList->SendGateMessage(slot, id, msg, nullptr, 0);
}

// Date and time come from one clock reading, so they cannot fall on two sides of midnight. This
// form goes into the connect report, NowDateTimeStamp into the pay report.
std::string NowShortDateLongTime() {
    LocalDateTime now = LocalNow();
    return ShortDateText(now) + " " + LongTimeText(now);
}

std::string NowDateTimeStamp() {
    LocalDateTime now = LocalNow();
    return GetDateStr(now) + " " + GetTimeStr(now);
}

}  // namespace

// Reads the fields strictly in block order after one skip, so each position depends on the widths
// before it. The asserts below tie those widths to the named offsets.
TPayData TPayData::Read(const uint8_t* block) {
    TPayData p;
    TReadCursor r(block, kPayDataSize);
    r.Skip(kIpTextOffset);
    p.IpText = r.ShortText(kIpTextWidth);
    p.PayEndTime = r.F64();
    p.PayReportText = r.ShortText(kReportTextWidth);
    p.PayReportNumber = r.I32();
    p.PayKind = r.U8();
    return p;
}
// A short text takes one byte more than its width. Changing a width or offset alone stops the
// build here instead of shifting every later field.
static_assert(TPayData::kIpTextOffset + 1 + TPayData::kIpTextWidth == TPayData::kPayEndTimeOffset);
static_assert(TPayData::kPayEndTimeOffset + 8 == TPayData::kReportTextOffset);
static_assert(TPayData::kReportTextOffset + 1 + TPayData::kReportTextWidth == TPayData::kReportNumberOffset);
static_assert(TPayData::kReportNumberOffset + 4 == TPayData::kPayKindOffset);

TNoticeData MakeNoticeData(uint8_t kind, std::string_view masterName, std::string_view name, std::string_view ipText,
                           uint8_t payKind) {
    TNoticeData d{};
    TWriteCursor w(d.data(), d.size());
    w.U8(kind);
    w.ShortText(masterName, 20);
    w.ShortText(name, 20);
    w.ShortText(ipText, 20);
    w.U8(payKind);
    w.U8(0);
    return d;
}

// ---------------------------------------------------------------------------------------------
// Waiting list

void TWaitPlayerList::Add(std::string_view name) {
    // During a main-loop pass the clock answers the pass's tick: an entry is never stamped
    // later than the tick of the Update that follows in the same pass.
    entries_.push_back({std::string(name.substr(0, 20)), CurTick()});
}

// Add does not look for duplicates, so a name may be listed several times and waits until its last
// entry has expired.
bool TWaitPlayerList::IsWaiting(std::string_view name) const {
    for (const Entry& e : entries_)
        if (e.name == name) return true;
    return false;
}

// Runs from the back so that an erase does not move entries still to be visited. An entry is gone
// once exactly kWaitPlayerTicks have passed.
void TWaitPlayerList::Update(uint32_t tick) {
    for (size_t i = entries_.size(); i-- > 0;)
        if (TickElapsed(tick, entries_[i].tick) >= kWaitPlayerTicks) entries_.erase(entries_.begin() + i);
}

// ---------------------------------------------------------------------------------------------
// Connector

TConnector::TConnector(TConnectorList& list, int32_t gateSlot, uint32_t connectionId)
    : list_(list),
      gateSlot_(gateSlot),
      connectionId_(connectionId),
      saveTick_(CurTick()),
      // Most players queue a few short messages at a time: the queue grows only when used.
      receiveQueue_(ServerSettings.BufferSizeS2C, true),
      loginTimeText_(NowShortDateLongTime()),
      loginTimeStamp_(NowDateTimeStamp()) {
    payEnds_ = payData_.HasEndTime();
}

// Runs no logout steps. Whoever drops a connector calls Close first, as Remove and the failure
// paths of CreateConnect do.
TConnector::~TConnector() = default;

// Reads kDBRecordSize bytes, so the caller must have checked the size. False means the player
// could not be started; the caller still has to Close the connector.
bool TConnector::Init(const uint8_t* record) {
    std::memcpy(record_.data(), record, kDBRecordSize);
    name_ = ReadNameField(record_.data(), kDBRecordNameOffset);
    masterName_ = ReadNameField(record_.data(), kDBRecordMasterNameOffset);
    // The pay block is copied and parsed before the memset below clears that part of record_; the
    // other way round, end time and report fields would be lost.
    std::memcpy(payBlock_.data(), record_.data() + kPayDataOffset, kPayDataSize);
    payData_ = TPayData::Read(payBlock_.data());
    payEnds_ = payData_.HasEndTime();
    ipText_ = payData_.IpText;
    std::memset(record_.data() + kPayDataOffset, 0, kPayBlockClearSize);

    if (!Start()) return false;

    // Made only after a successful start, and kept: NoticeProc sends it again when the notice
    // server asks for the list, and Close turns it into the logout notice.
    noticeRecord_ = MakeNoticeData(NOTICE_LOGIN, masterName_, name_, ipText_, payData_.PayKind);
    if (list_.Links().SendToNoticeServer) list_.Links().SendToNoticeServer(noticeRecord_);
    return true;
}

// The list copies the record, so later changes to record_ do not reach a save already queued.
void TConnector::QueueSave() { list_.AddSaveData(record_.data(), record_.size()); }

// Checks the paid time first, then the periodic save, then the battle state. An expired player
// skips the rest of this turn; he stays listed until the gate confirms the close.
void TConnector::Update(uint32_t tick) {
    if (payEnds_ && ToOleDate(LocalNow()) >= payData_.PayEndTime) {
        payData_.PayKind = 1;  // the test does not repeat until the gate confirms the close
        payEnds_ = false;
        list_.CloseByName(name_);
        return;
    }
    // The walk in TConnectorList::Update makes the same test on its copied row; change both
    // together, or a connector with a due save may not be visited.
    if (SaveUserDataChecked && TickElapsed(tick, saveTick_) > kPeriodicSaveTicks) {
        QueueSave();
        saveTick_ = tick;
    }
    TConnectorLinks& links = list_.Links();
    // State 1 is a hand-over asked for, state 2 one that has gone out. The player is ended in this
    // world before his record is sent, which is why a failed send has to start him again.
    if (battleState_ == 1) {
        EndPlayer();
        // Gone out, the hand-over has spent what the player paid for it.
        if (links.SendToBattle && links.SendToBattle(connectionId_, BATTLE_ENTER, record_.data(), record_.size())) {
            battleToll_.clear();
            battleState_ = 2;
            return;
        }
        // The entry never left: the battle server has not got him, so he is back here at once,
        // and what he paid comes back with him.
        ComeBackFromFailedEntry();
    } else if (battleState_ == 2) {
        // Drains what was queued while he was still in this world; ReceiveData forwards newer
        // messages itself. Without a battle link the entries are taken out and dropped.
        std::vector<uint8_t> entry;
        while (GetReceiveData(entry))
            if (links.SendToBattle) links.SendToBattle(connectionId_, BATTLE_DATA, entry.data(), entry.size());
    }
}

// Logs every failure. ReceiveData calls PutReceiveData directly instead, so that GateDropDue
// decides whether a line is written.
bool TConnector::AddReceiveData(const uint8_t* body, size_t size) {
    if (PutReceiveData(body, size)) return true;
    WriteLogInfo("TConnector.AddReceiveData() failed");
    return false;
}

// Stores the size as two bytes, low byte first, ahead of the body: 300 bytes become 0x2C, 0x01 and
// the body, 302 bytes in all. The size test must precede the copy, as the stack buffer holds no
// more than kMaxComDataBody and those two bytes.
bool TConnector::PutReceiveData(const uint8_t* body, size_t size) {
    uint8_t entry[kMaxComDataBody + 2];
    if (size > kMaxComDataBody) return false;
    entry[0] = uint8_t(size & 0xFF);
    entry[1] = uint8_t(size >> 8);
    if (size) std::memcpy(entry + 2, body, size);
    return receiveQueue_.Put(entry, int32_t(size + 2));
}

// Takes the front message and resizes entry to fit it. False means the queue is empty, which ends
// the drain loop in Update.
bool TConnector::GetReceiveData(std::vector<uint8_t>& entry) {
    int32_t size = receiveQueue_.FrontSize();
    if (size <= 0) return false;
    entry.resize(size_t(size));
    return receiveQueue_.Get(entry.data(), size);
}

void TConnector::SetBattleState(uint8_t state) {
    battleState_ = state;
    // A state the walk does not know of yet; one that has ended is seen at the next update.
    if (state != 0) list_.Refresh(*this);
}

// While Start runs, ordinary data is marked as start traffic, so that a message the gate cannot
// queue sets startLost_. Losses of other traffic do not set it. Keep-alives are also counted, so
// that KeepAliveLeft can tell when the last one went out.
void TConnector::AddSendData(const uint8_t* bytes, size_t size, TGateTraffic traffic) {
    if (starting_ && traffic == TGateTraffic::Data) traffic = TGateTraffic::Start;
    const bool queued = SendToGate(gateSlot_, connectionId_, bytes, size, traffic);
    if (!queued && traffic == TGateTraffic::Start) startLost_ = true;
    if (traffic != TGateTraffic::KeepAlive) return;
    keepAliveDropped_ = !queued;
    // Without gates nothing waits: it leaves at once.
    if (!queued) return;
    // With gates the message is only queued here, and KeepAliveSent takes it off the count later.
    if (GateConnectorList) ++keepAlivesUnsent_;
    else keepAliveSentTick_ = CurTick();
}

// The test for zero keeps a surplus report from wrapping the count.
void TConnector::KeepAliveSent(uint32_t tick) {
    if (keepAlivesUnsent_ > 0) --keepAlivesUnsent_;
    keepAliveSentTick_ = tick;
}

// True only if the newest keep-alive was accepted and none is still queued: with two queued and
// one reported sent, it is still false. The tick is written in either case, so callers must look
// at the result.
bool TConnector::KeepAliveLeft(uint32_t& tick) const {
    tick = keepAliveSentTick_;
    return !keepAliveDropped_ && keepAlivesUnsent_ == 0;
}

bool TConnector::SendToGate(int32_t gateSlot, uint32_t connectionId, const uint8_t* bytes, size_t size,
                            TGateTraffic traffic) {
    return !GateConnectorList || GateConnectorList->AddSendData(gateSlot, connectionId, size, bytes, traffic);
}

// Both flags are set before InitialLayer, because messages sent during the start already pass
// through AddSendData. True says that the player was started, not that the gate got everything;
// callers must also look at startLost_, directly or through EndLostStart.
bool TConnector::Start() {
    starting_ = true;
    startLost_ = false;
    const bool started = userlist::InitialLayer(name_, this);
    if (started) userlist::StartChar(name_);
    starting_ = false;
    return started;
}

// A link function that was not set counts as a link that is down.
bool TConnector::BattleLinkUp() const {
    const TConnectorLinks& links = list_.Links();
    return links.BattleLinkUp && links.BattleLinkUp();
}

void TConnector::EndPlayer() { userlist::FinalLayer(this); }

// The state returns to 0 before EndLostStart, so that a close it asks for later ends him as a
// player of this world.
void TConnector::BattleReturn() {
    if (!Start()) return;
    battleState_ = 0;
    EndLostStart("Return of " + name_ + " from the battle server");
}

// State 0 comes first, so that his close takes the path of this world whether or not the new start
// works. A failed start asks the gate to close him; a start whose messages were lost does so
// through EndLostStart.
void TConnector::ComeBackFromFailedEntry() {
    battleState_ = 0;
    const std::string what = "Hand-over of " + name_ + " to the battle server failed";
    if (!Start()) {
        WriteLogInfo(what + ", and so did his start here; the connection is closed");
        list_.CloseByName(name_);
        return;
    }
    WriteLogInfo(what + "; he stays in this world");
    EndLostStart(what + "; his start here");
}

// Does nothing if the start reached the gate. Otherwise the start letters are put back and the
// gate is asked to close; the connector itself stays until that is confirmed.
void TConnector::EndLostStart(const std::string& what) {
    if (!startLost_) return;
    WriteLogInfo(what + " ended: gate " + std::to_string(gateSlot_) + " has no room for its start");
    userlist::PutBackStartLetters(name_);
    list_.CloseByName(name_);
}

// The logout steps, run once at most: closed_ is set first, so a repeated or nested call returns
// at once.
void TConnector::Close() {
    if (closed_) return;
    closed_ = true;
    // A hand-over asked for but not yet gone out leaves the player in this world: he ends as
    // any player here does, and the battle server, which never had him, hears nothing.
    if (battleState_ == 1) battleState_ = 0;
    TConnectorLinks& links = list_.Links();
    noticeRecord_[0] = NOTICE_LOGOUT;
    if (links.SendToNoticeServer) links.SendToNoticeServer(noticeRecord_);
    GateWindowLog("close " + name_);
    // Only state 2 gets here with a nonzero value, since state 1 was reset above.
    if (battleState_ != 0 && links.SendToBattle) links.SendToBattle(connectionId_, BATTLE_LEAVE, nullptr, 0);
    if (!name_.empty()) {
        // Ending the player precedes the save, so changes this makes to record_ are in the queued
        // copy. In state 2 he was already ended at the hand-over.
        if (battleState_ == 0) EndPlayer();
        QueueSave();
        if (links.SendDBLogout) links.SendDBLogout(record_.data(), kDBRecordNameWidth);
    }
    const LocalDateTime now = LocalNow();
    list_.SendPayReport(masterName_ + "," + name_ + "," + ipText_ + "," + loginTimeStamp_ + "," + GetDateStr(now) +
                        " " + GetTimeStr(now) + "," + payData_.PayReportText + "," +
                        std::to_string(payData_.PayReportNumber));
    list_.SendConnectReport(masterName_ + "," + name_ + "," + ipText_ + "," + loginTimeText_ + "," +
                            ShortDateText(now) + " " + LongTimeText(now));
    // Blocks a new login under this name until TWaitPlayerList::Update drops the entry.
    WaitPlayerList->Add(name_);
    receiveQueue_.Clear();
}

// ---------------------------------------------------------------------------------------------
// Connector list

TConnectorList::TConnectorList() : lastSaveSendTick_(CurTick()) {}

// Runs the logout steps of every connector still listed, so WaitPlayerList and the links must
// still be usable at this point.
TConnectorList::~TConnectorList() { Clear(); }

void TConnectorList::EndAllConnectors() {
    while (!connectors_.empty()) Remove(connectors_.front().get());
}

// Records still in the save queue, including those queued by these logouts, are discarded, not
// sent.
void TConnectorList::Clear() {
    // Each connector runs its logout steps; they may queue saves, so the queue goes last.
    EndAllConnectors();
    idIndex_.Clear();
    nameIndex_.Clear();
    saveQueue_.clear();
}

// due_ and connectors_ run in parallel: row i describes connector i, and each change must touch
// both. Due is read first because the move leaves the pointer empty.
void TConnectorList::Add(std::unique_ptr<TConnector> connector) {
    due_.push_back(connector->Due());
    connectors_.push_back(std::move(connector));
}

// Takes the connector out of both indexes and the list and then closes it, so code called by Close
// no longer finds it. The object is destroyed on return, even if Close throws; the caller's
// pointer is dead afterwards.
void TConnectorList::Remove(TConnector* connector) {
    // The entry is deleted only if it points to this connector, so another one under the same id
    // keeps its entry.
    if (idIndex_.Select(int32_t(connector->ConnectionId())) == connector)
        idIndex_.Delete(int32_t(connector->ConnectionId()));
    if (nameIndex_.Select(connector->Name()) == connector) nameIndex_.Delete(connector->Name());
    auto it = std::find_if(connectors_.begin(), connectors_.end(),
                           [connector](const std::unique_ptr<TConnector>& c) { return c.get() == connector; });
    if (it == connectors_.end()) return;
    std::unique_ptr<TConnector> owned = std::move(*it);
    // Must come before the erase of connectors_, which invalidates the iterator the index is
    // computed from.
    due_.erase(due_.begin() + (it - connectors_.begin()));
    connectors_.erase(it);
    owned->Close();
}

void TConnectorList::Refresh(const TConnector& connector) {
    // A connector not yet listed (or no longer) gives its state when it is added.
    for (size_t i = 0; i < connectors_.size(); ++i)
        if (connectors_[i].get() == &connector) due_[i] = connector.Due();
}

TConnector* TConnectorList::GetConnectorById(uint32_t connectionId) const {
    return idIndex_.Select(int32_t(connectionId));
}

TConnector* TConnectorList::GetConnectorByName(std::string_view name) const { return nameIndex_.Select(name); }

// Goes through the refusals from cheap to costly and answers the gate itself, so the caller gets
// no result. The connector is listed only after the start worked and the gate accepted the answer.
void TConnectorList::CreateConnect(int32_t gateSlot, uint32_t connectionId, const uint8_t* payload, size_t size) {
    // The size must match exactly, because Init copies kDBRecordSize bytes without a further test.
    if (size != kDBRecordSize) {
        WriteLogInfo("Login refused: record of " + std::to_string(size) + " bytes for connection " +
                     std::to_string(connectionId));
        SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
        return;
    }
    if (GetConnectorById(connectionId)) {
        WriteLogInfo("Login refused: connection id " + std::to_string(connectionId) + " already in use");
        SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
        return;
    }
    // A name that fills its whole field has no room for its zero: the record cannot hold it,
    // and nothing could match the database's answer for it.
    if (!std::memchr(payload + kDBRecordNameOffset, 0, kDBRecordNameWidth)) {
        longNames_.Count(
            std::string_view(reinterpret_cast<const char*>(payload + kDBRecordNameOffset), kDBRecordNameWidth),
            CurTick());
        SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
        return;
    }
    std::string name = ReadNameField(payload, kDBRecordNameOffset);
    if (name.empty()) {
        WriteLogInfo("NOName Char found");
        SendToGate(gateSlot, connectionId, GATE_CLOSECONNECT);
        return;
    }
    // A second login under a name ends both: the old connection is closed and the new one refused.
    // Removing the old one queues its save and puts the name on the waiting list, so a retry has
    // to wait.
    if (TConnector* old = GetConnectorByName(name)) {
        SendToGate(old->GateSlot(), old->ConnectionId(), GATE_CLOSECONNECT);
        SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
        try {
            Remove(old);
        } catch (const std::exception&) {
            WriteLogInfo("TConnectorList.CreateConnect () failed");
        }
        return;
    }
    if (WaitPlayerList->IsWaiting(name)) {
        waitingNames_.Count(name, CurTick());
        SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
        return;
    }
    // The record in this login may be older than the one still being saved, and starting from it
    // could undo that save. HeldRefusal is asked only if no save is pending; an empty text means
    // no objection.
    if (std::string why = SaveInFlight(name)   ? "the record of " + name + " is not yet saved by the database"
                          : links_.HeldRefusal ? links_.HeldRefusal(name)
                                               : std::string();
        !why.empty()) {
        // Due limits only the log line; the refusal itself goes out every time.
        if (savingNames_.Due(name, CurTick())) WriteLogInfo("Login refused: " + why);
        SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
        return;
    }
    // Until Add, the list and its indexes do not know this connector, so the failure paths below
    // must call Close themselves; Remove would not find it.
    auto connector = std::make_unique<TConnector>(*this, gateSlot, connectionId);
    if (connector->Init(payload)) {
        if (connector->StartLost()) {
            // His map or what came before his first view never reached the gate.
            WriteLogInfo("Login of " + name + " ended: gate " + std::to_string(gateSlot) +
                         " has no room for its start");
            SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
            userlist::PutBackStartLetters(name);
            connector->Close();
            return;
        }
        if (!SendToGate(gateSlot, connectionId, GATE_CONNECTOK)) {
            // A player his gate never hears of could neither play nor be closed: he leaves now.
            WriteLogInfo("Login of " + name + " ended: gate " + std::to_string(gateSlot) +
                         " has no room for its answer");
            userlist::PutBackStartLetters(name);
            connector->Close();
            return;
        }
        // Id index, name index and list are filled together, and Remove undoes all three. The
        // pointers are taken before the move empties the local one.
        idIndex_.Insert(int32_t(connectionId), connector.get());
        nameIndex_.Insert(connector->Name(), connector.get());
        Add(std::move(connector));
    } else {
        SendToGate(gateSlot, connectionId, GATE_CONNECTFAIL);
        connector->Close();
        connector.reset();
        CloseByName(name);
    }
}

// The slot must match too, so a report from one gate cannot change the count of a connection on
// another.
void TConnectorList::KeepAliveSent(int32_t gateSlot, uint32_t connectionId, uint32_t tick) {
    TConnector* c = GetConnectorById(connectionId);
    if (c && c->GateSlot() == gateSlot) c->KeepAliveSent(tick);
}

// Done means that id and gate matched; it is returned even if a logout step threw. After Remove, c
// must not be used.
TConnectResult TConnectorList::DeleteConnect(int32_t gateSlot, uint32_t connectionId) {
    TConnector* c = GetConnectorById(connectionId);
    if (!c) return TConnectResult::UnknownId;
    if (c->GateSlot() != gateSlot) return TConnectResult::OtherGate;
    try {
        Remove(c);
    } catch (const std::exception&) {
        WriteLogInfo("TConnectorList.DeleteConnect () failed");
    }
    return TConnectResult::Done;
}

TConnectResult TConnectorList::ReceiveData(int32_t gateSlot, uint32_t connectionId, const uint8_t* body, size_t size) {
    TConnector* c = GetConnectorById(connectionId);
    if (!c) return TConnectResult::UnknownId;
    if (c->GateSlot() != gateSlot) return TConnectResult::OtherGate;
    // Too long a message is dropped but still answers Done, since the connection itself was found.
    // A full queue below is treated likewise.
    if (size > kMaxComDataBody) {
        if (GateDropDue(gateSlot, TGateDrop::ClientTooLong, GATE_DATA))
            WriteLogInfo("Client message of " + std::to_string(size) + " bytes dropped for " + c->Name());
        return TConnectResult::Done;
    }
    if (c->BattleState() == 0) {
        if (!c->PutReceiveData(body, size) && GateDropDue(gateSlot, TGateDrop::ReceiveQueueFull, GATE_DATA))
            WriteLogInfo("TConnector.AddReceiveData() failed");
    } else if (links_.SendToBattle) {
        links_.SendToBattle(connectionId, BATTLE_DATA, body, size);
    }
    return TConnectResult::Done;
}

void TConnectorList::DeleteGateConnects(int32_t gateSlot) {
    for (size_t i = connectors_.size(); i-- > 0;) {
        // Remove runs logout steps that may shorten the list by more than one, so the index is
        // tested again before use.
        if (i >= connectors_.size()) continue;
        TConnector* c = connectors_[i].get();
        if (c->GateSlot() != gateSlot) continue;
        try {
            Remove(c);
        } catch (const std::exception&) {
            WriteLogInfo("TConnectorList.DeleteConnect () failed");
        }
    }
}

// Sends a request to the gate and leaves the list unchanged, so it may be called from within a
// connector's own Update. An unknown name does nothing.
void TConnectorList::CloseByName(std::string_view name) {
    for (size_t i = connectors_.size(); i-- > 0;) {
        TConnector* c = connectors_[i].get();
        if (c->Name() == name) {
            SendToGate(c->GateSlot(), c->ConnectionId(), GATE_CLOSECONNECT);
            return;
        }
    }
}

void TConnectorList::CloseAll() {
    for (const auto& c : connectors_) SendToGate(c->GateSlot(), c->ConnectionId(), GATE_CLOSECONNECT);
}

// Copies the record to the back of the queue; a wrong size is refused. The warning is written once
// when the count passes kSaveQueueWarnCount and becomes possible again after it has fallen back.
bool TConnectorList::AddSaveData(const uint8_t* record, size_t size) {
    if (size != kDBRecordSize) return false;
    TDBRecord& r = saveQueue_.emplace_back();
    std::memcpy(r.data(), record, kDBRecordSize);
    if (saveQueue_.size() > kSaveQueueWarnCount && !saveWarned_) {
        saveWarned_ = true;
        WriteLogInfo("Save queue holds " + std::to_string(saveQueue_.size()) + " records (last " +
                     ReadNameField(record, kDBRecordNameOffset) + ")");
    } else if (saveQueue_.size() <= kSaveQueueWarnCount) {
        saveWarned_ = false;
    }
    return true;
}

// A save counts as pending from its queueing until the database has answered: first the queue is
// searched, then the link is asked about records already sent.
bool TConnectorList::SaveInFlight(std::string_view name) const {
    for (const TDBRecord& r : saveQueue_)
        if (ReadNameField(r.data(), kDBRecordNameOffset) == name) return true;
    return links_.SaveUnanswered && links_.SaveUnanswered(name);
}

void TConnectorList::Update(uint32_t tick) {
    // At most one record leaves per kSaveSendTicks. If sending fails it stays in front and is
    // tried again after the next interval, so several saves of one player keep their order.
    if (!saveQueue_.empty() && TickElapsed(tick, lastSaveSendTick_) >= kSaveSendTicks) {
        if (links_.SendSaveUserData && links_.SendSaveUserData(saveQueue_.front().data(), kDBRecordSize))
            saveQueue_.pop_front();
        if (saveQueue_.size() <= kSaveQueueWarnCount) saveWarned_ = false;
        lastSaveSendTick_ = tick;
    }
    // A minute of counted refusals has its line when it is over, not with the next refusal.
    for (TMissLog* refusals : {&longNames_, &waitingNames_, &savingNames_}) refusals->LogCounts(tick);
    int32_t budget = ProcessListCount;
    // The walk reads what each update would test from the row beside the connectors; a
    // connector (mostly not in the cache) is touched only when its update has work.
    const bool saving = SaveUserDataChecked;
    rotation_.Run(int32_t(connectors_.size()), budget, [&](int32_t i) {
        const TConnectorDue due = due_[size_t(i)];
        // Skips a connector that neither wants a turn nor has a save due. The copied row suffices
        // because Add, Refresh and the line after each update renew it.
        if (!due.Wanted && !(saving && TickElapsed(tick, due.SaveTick) > kPeriodicSaveTicks)) return;
        TConnector& connector = *connectors_[size_t(i)];
        // Row i is written back after this call, so the update must not remove connectors; it only
        // asks gates to close them.
        connector.Update(tick);
        due_[size_t(i)] = connector.Due();
    });
}

void TConnectorList::BattleReturn(uint32_t connectionId) {
    TConnector* c = GetConnectorById(connectionId);
    // Only a player who was handed over can return, so a late or repeated return is ignored.
    if (!c || c->BattleState() != 2) return;
    c->BattleReturn();
}

void TConnectorList::BattleData(uint32_t connectionId, const uint8_t* payload, size_t size) {
    TConnector* c = GetConnectorById(connectionId);
    // Data arriving after his return is dropped, as this world serves him again.
    if (!c || c->BattleState() != 2) return;
    c->AddSendData(payload, size);
}

void TConnectorList::NoticeProc(uint8_t msg, const uint8_t* payload, size_t size) {
    if (msg != NOTICE_COMMAND) return;
    // A longer message is accepted and its tail ignored; a shorter one would not hold the fields
    // read below.
    if (size < kNoticeDataSize) {
        WriteLogInfo("Notice command of " + std::to_string(size) + " bytes dropped");
        return;
    }
    TReadCursor r(payload, size);
    const uint8_t kind = r.U8();
    if (kind == NOTICE_KICKUSER) {
        // Passes over the first text, a length byte and 20 bytes, to reach the character name.
        r.Skip(21);
        const std::string name = r.ShortText(20);
        if (!GetConnectorByName(name)) return;
        WriteLogInfo("Notice server kicks " + name);
        // The message is handed over before the close request, so that he can be told the reason.
        userlist::SendChatMessage(name, TranslateText(K("중복 접속, 또는 사용시간초과로 인해서 접속이 끊어집니다")), 2);
        CloseByName(name);
    } else if (kind == NOTICE_REQUESTLIST) {
        if (!links_.SendToNoticeServer) return;
        // The reset goes ahead of the player records; they are the stored login notices, one for
        // each connector with a name.
        TNoticeData reset{};
        reset[0] = NOTICE_RESET;
        links_.SendToNoticeServer(reset);
        for (const auto& c : connectors_)
            if (!c->Name().empty()) links_.SendToNoticeServer(c->NoticeRecord());
    }
}

// The added comma closes the last field; SendPayReport does the same.
void TConnectorList::SendConnectReport(const std::string& text) {
    if (links_.ConnectReport) links_.ConnectReport(text + ",");
}

void TConnectorList::SendPayReport(const std::string& text) {
    if (links_.PayReport) links_.PayReport(text + ",");
}
