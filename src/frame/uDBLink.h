#pragma once
// The database link: the hello, saved character records, logouts, and the answers to the
// item storage queries and updates that the database server sends in.
//
// No save is lost while the process runs: a record counts as saved only when the database
// server answers for it. Every record sent and not yet answered is kept, in its order, with
// the logouts sent among and after them (a logout is known to have arrived once a save sent
// after it is answered). When the link drops, all of them go back to the head of the pending
// messages, in their order, and leave again after the next hello. A database server that
// keeps records 30 s without an answer is taken for lost, and the link is made again.
// Logouts made while the link is down wait in the pending messages too and go out right
// after the hello, in their order, so the logout of a character always precedes its save
// from the save queue.
#include "frame/uRecovery.h"
#include "frame/uServerLink.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TItemLog;
struct TItemLogData;

constexpr uint8_t DB_SAVEUSERDATA = 3, DB_LOGOUT = 5, DB_HELLO = 6, DB_ITEMLOGQUERY = 7, DB_ITEMLOGUPDATE = 8;
constexpr size_t kDBHelloSize = 20;
constexpr size_t kDBLogoutSize = 20;
// Ticks the database server may keep sent records without answering before the link is
// made again (30 s).
constexpr uint32_t kDBAnswerTimeoutTicks = 3000;
// Storage answers: a zero-terminated text in 2048 bytes.
constexpr size_t kStorageAnswerSize = 2048;
constexpr int32_t kMaxStoragesAnswered = 4;
constexpr size_t kStoragePasswordMax = 8;
constexpr size_t kStorageItemNameMax = 19;

// One storage as a line of the storage text (without its CR): owner, number, password and
// the ten slots in the storage item form (current durability before maximum).
std::string StorageLine(std::string_view owner, int32_t number, const TItemLogData& storage);
// The slots of a line's item field: name:colour:count:cur:max:upgrade:attribute, the name
// cut to its width, missing parts empty or 0. False when a number is none or lies outside its
// field (a named item's count outside 1..10000, the most a storage entry holds).
bool ReadStorageItemField(std::string_view field, TItemLogData& storage, size_t slot);

struct TStorageAnswer {
    uint8_t RetCode = 0;
    std::string Text;
};
// The answer to a storage query: at most the first four storages, cut at the last whole
// line that fits the answer.
TStorageAnswer AnswerStorageQuery(TItemLog* itemLog, std::string_view owner);
// Writes the storages a storage text names, line by line, stopping at the first storage
// that cannot be read or written, or whose line names an item with a count below 1 (the
// lines before stay written).
TStorageAnswer ApplyStorageUpdate(TItemLog* itemLog, std::string_view text);
// The 2048-byte payload of an answer: the text (cut to 2047 bytes), a zero, zeros.
std::vector<uint8_t> StorageAnswerPayload(std::string_view text);

class TDBLink;
// Why records wait on the link, for the operator: "the database link is down since <date
// time> (<n> s)", or that they are sent and their answers awaited.
std::string DBLinkWaitReason(const TDBLink& db);

class TDBLink {
public:
    TDBLink(int32_t senderSize, int32_t receiverSize, std::function<void(const std::string&)> windowLog);
    ~TDBLink();

    TServerLink& Link() { return link_; }
    bool Up() const { return link_.Up(); }

    // Queues a packet (Id 0, RetCode 0) when 0 <= size < 8200 and the link is up.
    bool AddSendDBServerData(uint8_t msg, const uint8_t* bytes, int32_t size);
    // DB_SAVEUSERDATA from the save queue; false (the record stays queued) unless the link
    // is up, nothing is pending, and the sender is empty and may write. A record taken is
    // kept by the link until the database server answers for it.
    bool SendSaveUserData(const uint8_t* record, size_t size);
    // DB_LOGOUT: sent at once, or kept in order until the link can take it.
    void SendLogout(const uint8_t* name, size_t size);

    // The 10 ms pump: pending messages, the sender, the receiver and its packets.
    void Pump();
    void DBMessageProcess(const TPacketView& packet);

    // Messages waiting for the link, and copies of those sent and not known to have arrived.
    size_t PendingCount() const { return pending_.size(); }
    size_t InFlightCount() const { return sent_.size(); }
    // Records taken from the save queue and not yet answered, wherever they wait: part of
    // what the shutdown waits for.
    size_t UnansweredCount() const { return unanswered_; }
    // A record of that name is among them.
    bool HasUnansweredSave(std::string_view name) const;
    // Where records the database refuses are kept (the recovery folder's aside folder); none
    // are kept while it is empty. The names the aside folder holds are read here, once.
    void SetRecoveryFolder(std::string folder);
    // A login of the name must wait: a record of it is unanswered, or one the database
    // refused is kept (the database would hand back an older record).
    bool SaveHeld(std::string_view name) const;
    // Why a login of the name is refused while a record the database refused holds it (where
    // the record is and what lets him in); empty when none holds it.
    std::string HeldRefusal(std::string_view name) const;
    // For `status`: the names held by refused records and where those are; empty when none.
    std::string HeldStateText() const;
    // The refused records no file could keep, to be written to the recovery folder at the
    // stop; once written they are held by their files.
    std::vector<TRecoveryRecord> HeldInMemoryRecords() const;
    void HeldInMemoryWritten();

    // Up while connected and answering (a server silent for 30 s holds it down until it
    // answers again).
    bool IsLinkUp() const { return link_.Watch().IsUp(); }
    // Wall-clock milliseconds since the epoch when the link went down; 0 while it is up.
    int64_t LinkDownSinceMs() const { return link_.Watch().DownSinceMs(); }
    // Records sent or queued and not yet answered: those the link holds and those still in
    // the connector list's save queue.
    size_t WaitingRecordCount() const;
    // "DB link down since ... (42 s), 170 records wait for an answer (3 sent, 167 queued)".
    std::string StateText() const;

    // Records of the recovery folder: sent before anything else, each file removed when its
    // answer comes.
    void AddRecoveredRecords(std::vector<TRecoveryRecord> records);
    size_t RecoveredWaiting() const { return recovered_; }
    // Every record taken and not answered, in the order it was taken, and their removal
    // once they are kept elsewhere (the logouts stay).
    std::vector<TRecoveryRecord> UnansweredRecords() const;
    void DropUnansweredRecords();

private:
    void LogUnmatchedCount(uint32_t count);
    struct Entry {
        uint8_t msg;
        std::string name;  // the record's or the logout's name
        std::vector<uint8_t> bytes;
        std::string recoveryFile;  // the file the record came from, if any
    };
    bool SenderIdle() const;
    bool Put(const Entry& e);
    void FlushPending();
    void LinkUp();
    void LinkDown();
    void SaveResult(const TPacketView& packet);
    void CheckAnswerTimeout();
    std::string WaitText() const;
    void Answer(const TPacketView& packet, const TStorageAnswer& answer);
    static Entry SaveEntry(const uint8_t* record, size_t size);
    void RecordAnswered(const Entry& e, bool saved);
    void KeepRefused(const Entry& e);
    void ForgetHeld(const std::string& name, bool saved);
    bool WaitsToBeSent(const std::string& file) const;

    std::function<void(const std::string&)> log_;
    TServerLink link_;
    std::deque<Entry> pending_;
    std::deque<Entry> sent_;
    size_t sentSaves_ = 0;          // records among sent_
    size_t unanswered_ = 0;         // records in pending_ and sent_
    uint32_t answerWaitSince_ = 0;  // since when the oldest record of sent_ waits for an answer
    size_t recovered_ = 0;          // records of the recovery folder not yet answered
    std::string recoveryFolder_;
    // Names held by a record the database refused: the files that keep it, or the record
    // itself when no file could.
    struct THeld {
        std::vector<std::string> Files;
        std::vector<uint8_t> Bytes;
    };
    std::map<std::string, THeld, std::less<>> held_;
    size_t resent_ = 0;     // records that went back to be sent again at the last connect
    TDropCount unmatched_;  // answers that match no record sent
};
