#pragma once
// Player connections: one TConnector per player behind a gate, the list that logs players in
// and out and paces their saves, and the list of names that must wait before logging in again.
#include "platform/HugePageArena.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/uBuffer.h"
#include "frame/uDropCount.h"
#include "frame/uGConnect.h"
#include "frame/uKeyClass.h"
#include "frame/uMissLog.h"
#include "frame/uListRotation.h"
#include "platform/Prefetch.h"

// The character record as the gate delivers it at login and the database stores it.
constexpr size_t kDBRecordSize = 4532;
constexpr size_t kDBRecordNameOffset = 0;
constexpr size_t kDBRecordMasterNameOffset = 20;
constexpr size_t kDBRecordNameWidth = 20;
constexpr size_t kPayDataOffset = 4466;
constexpr size_t kPayDataSize = 61;
// The pay block and the 5 bytes behind it never leave this server again.
constexpr size_t kPayBlockClearSize = 66;
static_assert(kPayDataOffset + kPayBlockClearSize == kDBRecordSize);
using TDBRecord = std::array<uint8_t, kDBRecordSize>;

// The account's pay block inside the record.
struct TPayData {
    static constexpr size_t kIpTextOffset = 21, kIpTextWidth = 20;
    static constexpr size_t kPayEndTimeOffset = 42;
    static constexpr size_t kReportTextOffset = 50, kReportTextWidth = 5;
    static constexpr size_t kReportNumberOffset = 56;
    static constexpr size_t kPayKindOffset = 60;
    static_assert(kPayKindOffset + 1 == kPayDataSize);

    std::string IpText;
    double PayEndTime = 0;  // OLE Automation date, local time
    std::string PayReportText;
    int32_t PayReportNumber = 0;
    uint8_t PayKind = 0;

    static TPayData Read(const uint8_t* block);
    // Kinds 1, 2 and 4 have no end time.
    bool HasEndTime() const { return PayKind != 1 && PayKind != 2 && PayKind != 4; }
};

// The 66-byte login and logout record of the notice link.
constexpr size_t kNoticeDataSize = 66;
using TNoticeData = std::array<uint8_t, kNoticeDataSize>;
constexpr uint8_t NOTICE_LOGIN = 1, NOTICE_LOGOUT = 2, NOTICE_RESET = 3;
// The notice server's command message and its kinds.
constexpr uint8_t NOTICE_COMMAND = 7;
constexpr uint8_t NOTICE_KICKUSER = 1, NOTICE_REQUESTLIST = 2;
TNoticeData MakeNoticeData(uint8_t kind, std::string_view masterName, std::string_view name, std::string_view ipText,
                           uint8_t payKind);

// The fixed intervals of player connections, in ticks.
constexpr uint32_t kWaitPlayerTicks = 1000;
constexpr uint32_t kPeriodicSaveTicks = 60000;
constexpr uint32_t kSaveSendTicks = 10;
// Client message bodies are at most this long (the u16 size field comes in front).
constexpr size_t kMaxComDataBody = 4096;
// The save queue holds any number of records; past this many a log line tells the operator.
constexpr size_t kSaveQueueWarnCount = 925;

// Names whose connection has just ended; their login is refused for 1000 ticks.
class TWaitPlayerList {
public:
    void Add(std::string_view name);
    bool IsWaiting(std::string_view name) const;
    void Update(uint32_t tick);
    size_t Count() const { return entries_.size(); }

private:
    struct Entry {
        std::string name;  // cut to 20 characters
        uint32_t tick;
    };
    std::vector<Entry> entries_;
};
extern TWaitPlayerList* WaitPlayerList;

// The links a connector talks to besides its gate. Each is installed by the link that
// carries it; an empty one counts as a link that is down (nothing sent, false returned).
struct TConnectorLinks {
    std::function<void(const TNoticeData&)> SendToNoticeServer;
    std::function<bool(const uint8_t* record, size_t size)> SendSaveUserData;  // DB_SAVEUSERDATA
    std::function<void(const uint8_t* name, size_t size)> SendDBLogout;        // DB_LOGOUT
    // Records the database link took from the save queue and holds until they are answered.
    std::function<size_t()> UnansweredSaves;
    // True while the link holds a record of that name the database has not answered for.
    std::function<bool(std::string_view name)> SaveUnanswered;
    // Why a record the database refused holds the name (empty when none does).
    std::function<std::string(std::string_view name)> HeldRefusal;
    std::function<bool(uint32_t id, uint8_t msg, const uint8_t* bytes, size_t size)> SendToBattle;
    std::function<bool()> BattleLinkUp;
    std::function<void(const std::string& text)> ConnectReport;  // UDP_CONNECT
    std::function<void(const std::string& text)> PayReport;      // UDP_PAY
};

// Messages to the battle server.
constexpr uint8_t BATTLE_ENTER = 1, BATTLE_LEAVE = 2, BATTLE_DATA = 3;

class TConnectorList;

// What the list's walk tests of a connector, kept beside it in a row: the tick of its last
// periodic save, and whether anything else (a pay block with an end time, a battle hand-over
// or relay) wants its update.
struct TConnectorDue {
    uint32_t SaveTick = 0;
    bool Wanted = false;
};

class TConnector : public TWorldArenaObject {
public:
    TConnector(TConnectorList& list, int32_t gateSlot, uint32_t connectionId);
    ~TConnector();
    TConnector(const TConnector&) = delete;
    TConnector& operator=(const TConnector&) = delete;

    // The login steps; false when the world refused the player.
    bool Init(const uint8_t* record);
    // The periodic steps: paid time, periodic save, battle transfer.
    void Update(uint32_t tick);
    // One client message body, queued with its u16 size in front; false (logged) when full.
    bool AddReceiveData(const uint8_t* body, size_t size);
    // The same without the log line (the caller logs, rate-limited).
    bool PutReceiveData(const uint8_t* body, size_t size);
    // Takes the oldest queued client message (u16 size and body); false when none.
    bool GetReceiveData(std::vector<uint8_t>& entry);
    int32_t ReceiveCount() const { return receiveQueue_.Count(); }
    // One server message (u16 size included in `size`) to the player through its gate; a
    // keep-alive goes as control traffic, which a full gate buffer still takes, and so does
    // what the player is sent while he starts.
    void AddSendData(const uint8_t* bytes, size_t size, TGateTraffic traffic = TGateTraffic::Data);
    // The same for the connection `connectionId` of the gate in `gateSlot`; false when the gate
    // could not queue it.
    static bool SendToGate(int32_t gateSlot, uint32_t connectionId, const uint8_t* bytes, size_t size,
                           TGateTraffic traffic = TGateTraffic::Data);
    // The player object leaves the world and writes its state into the record.
    void EndPlayer();
    // The player comes back from the battle server.
    void BattleReturn();
    // A message of the player's start was lost: he would stand in the world without his map.
    bool StartLost() const { return startLost_; }
    // The gate's socket took a keep-alive of this player.
    void KeepAliveSent(uint32_t tick);
    // True, with the tick it left at, when the player's last keep-alive has left for his gate;
    // false while it waits behind the server's backlog or when his gate could not take it.
    bool KeepAliveLeft(uint32_t& tick) const;
    // The logout steps; run once, by the list, before the connector is freed.
    void Close();

    int32_t GateSlot() const { return gateSlot_; }
    uint32_t ConnectionId() const { return connectionId_; }
    const std::string& Name() const { return name_; }
    const std::string& MasterName() const { return masterName_; }
    const std::string& IpText() const { return ipText_; }
    const std::string& LoginTimeText() const { return loginTimeText_; }
    const std::string& LoginTimeStamp() const { return loginTimeStamp_; }
    const TPayData& PayData() const { return payData_; }
    const TNoticeData& NoticeRecord() const { return noticeRecord_; }
    uint8_t BattleState() const { return battleState_; }
    // Set to 1 by the player object when the player asks for the battle server.
    void SetBattleState(uint8_t state);
    TConnectorDue Due() const { return {saveTick_, payEnds_ || battleState_ != 0}; }
    // The battle server can take players now.
    bool BattleLinkUp() const;
    // What the player paid to go (item names and counts), kept until the hand-over goes out:
    // a player who comes back without it having gone gets it back.
    void SetBattleToll(std::vector<std::pair<std::string, int32_t>> toll) { battleToll_ = std::move(toll); }
    std::vector<std::pair<std::string, int32_t>> TakeBattleToll() { return std::exchange(battleToll_, {}); }
    bool HasBattleToll() const { return !battleToll_.empty(); }
    // The player object reads and writes the record in place.
    TDBRecord& Record() { return record_; }
    // Ahead of a pass that comes to this connection: what its update and its player's read.
    void PrefetchHot() const { PrefetchBetween(this, &name_); }
    // The record goes into the save queue now (a change the database must not miss).
    void QueueSave();

private:
    // Puts the player into the world; false when the world refused him.
    bool Start();
    // The entry to the battle server could not be sent: the player starts here again.
    void ComeBackFromFailedEntry();
    // After a start whose messages the gate lost: the player's letters go back and he is closed.
    void EndLostStart(const std::string& what);

    TConnectorList& list_;
    // What the update and the player's pass read come first, so that with nothing due they
    // touch one line of the connector; the record and the texts follow.
    int32_t gateSlot_;
    uint32_t connectionId_;
    uint32_t saveTick_;
    uint8_t battleState_ = 0;
    // The pay block has an end time, so the update reads the clock to test it.
    bool payEnds_ = false;
    bool closed_ = false;
    // While the player starts (login or return from the battle server) his own messages are
    // start traffic; one his gate could not keep spoils the start.
    bool starting_ = false;
    bool startLost_ = false;
    bool keepAliveDropped_ = false;
    uint16_t keepAlivesUnsent_ = 0;
    uint32_t keepAliveSentTick_ = 0;
    std::vector<std::pair<std::string, int32_t>> battleToll_;
    TPacketBuffer receiveQueue_;
    std::string name_;
    std::string loginTimeText_;
    std::string loginTimeStamp_;
    std::string masterName_;
    std::string ipText_;
    TPayData payData_;
    std::array<uint8_t, kPayDataSize> payBlock_{};
    TNoticeData noticeRecord_{};
    TDBRecord record_{};
};

// What became of a gate message that names a connection.
enum class TConnectResult { Done, UnknownId, OtherGate };

class TConnectorList {
public:
    TConnectorList();
    ~TConnectorList();
    TConnectorList(const TConnectorList&) = delete;
    TConnectorList& operator=(const TConnectorList&) = delete;

    // Main loop step: one save offered to the database, then a budget of connectors.
    void Update(uint32_t tick);

    size_t Count() const { return connectors_.size(); }
    size_t NameKeyCount() const { return size_t(nameIndex_.Count()); }
    size_t IdKeyCount() const { return size_t(idIndex_.Count()); }
    // Records not yet saved: the save queue and those the database has not answered for.
    // Records in the save queue alone, not yet taken by the database link.
    size_t QueuedSaveCount() const { return saveQueue_.size(); }
    size_t SaveListCount() const { return saveQueue_.size() + (links_.UnansweredSaves ? links_.UnansweredSaves() : 0); }

    // Gate message 0 (login) with its payload, gate message 1 (logout), gate message 3 (client data).
    void CreateConnect(int32_t gateSlot, uint32_t connectionId, const uint8_t* payload, size_t size);
    TConnectResult DeleteConnect(int32_t gateSlot, uint32_t connectionId);
    TConnectResult ReceiveData(int32_t gateSlot, uint32_t connectionId, const uint8_t* body, size_t size);
    // The gate of that slot wrote the connection's keep-alive to its socket.
    void KeepAliveSent(int32_t gateSlot, uint32_t connectionId, uint32_t tick);
    // Every connection of a lost gate ends as at a logout, without a word to that gate.
    void DeleteGateConnects(int32_t gateSlot);

    // Asks the gate to close the named player's connection; its gate message 1 ends it.
    void CloseByName(std::string_view name);
    void CloseAll();
    // Appends a record to the save queue; the queue has no fixed limit.
    bool AddSaveData(const uint8_t* record, size_t size);
    // A record of the name waits in the save queue or for the database's answer: a login now
    // would bring back the database's older record.
    bool SaveInFlight(std::string_view name) const;

    // Battle link messages 2 and 3.
    void BattleReturn(uint32_t connectionId);
    void BattleData(uint32_t connectionId, const uint8_t* payload, size_t size);

    // Notice link message 7: kick a player (kind 1) or send the list of everyone online (kind 2).
    void NoticeProc(uint8_t msg, const uint8_t* payload, size_t size);

    void SendConnectReport(const std::string& text);
    void SendPayReport(const std::string& text);

    TConnector* GetConnectorById(uint32_t connectionId) const;
    TConnector* GetConnectorByName(std::string_view name) const;
    // The oldest queued save, for the operator and tests; nullptr when empty.
    const TDBRecord* FirstSave() const { return saveQueue_.empty() ? nullptr : &saveQueue_.front(); }
    // The save queue, oldest first, and its removal once the records are kept elsewhere.
    const std::deque<TDBRecord>& SaveQueue() const { return saveQueue_; }
    void DropSaveQueue() { saveQueue_.clear(); }
    // Every connector ends at once, as at a logout (its record is queued).
    void EndAllConnectors();

    TConnectorLinks& Links() { return links_; }
    const TConnectorLinks& Links() const { return links_; }

private:
    friend class TConnector;
    void Add(std::unique_ptr<TConnector> connector);
    void Remove(TConnector* connector);
    void Clear();
    // The connector changed what its update tests.
    void Refresh(const TConnector& connector);

    TListRotation rotation_;
    TIntegerKeyClass<TConnector> idIndex_;
    TStringKeyClass<TConnector> nameIndex_{"ConnectorName"};
    std::vector<std::unique_ptr<TConnector>> connectors_;
    // In the order of connectors_: the walk reads these and touches a connector only when due.
    std::vector<TConnectorDue> due_;
    std::deque<TDBRecord> saveQueue_;
    uint32_t lastSaveSendTick_ = 0;
    bool saveWarned_ = false;
    // Refused logins, each kind's line folded per name: a client can ask again and again.
    TMissLog longNames_{"Login refused: the name ", " fills all 20 bytes of its field (19 at most)",
                        "logins of other names of 20 bytes"};
    TMissLog waitingNames_{"Login refused: ", " logged out less than 10 s ago",
                           "logins of other names just logged out"};
    TMissLog savingNames_{"Login refused: ", " is being saved or held", "logins of other names being saved or held"};
    TConnectorLinks links_;
};
extern TConnectorList* ConnectorList;
