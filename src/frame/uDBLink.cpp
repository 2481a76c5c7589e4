/*
 * Carries character records and logouts to the database server and answers that server's storage
 * queries and updates. An entry waits in pending_, moves to sent_ once the sender takes it, and
 * goes back to the head of pending_ when the link drops, so an unanswered record is sent again. An
 * answer ends the oldest sent record of its name, and a refused one can hold that name in held_ so
 * that its logins are refused. Pump drives it all: it flushes, reads the answers, tests the answer
 * timeout and flushes again. unanswered_ counts the records in both queues, sentSaves_ those in
 * sent_ alone, and each step that moves an entry must keep the two in step.
 */
#include "frame/uDBLink.h"

#include "character/uItemLogServices.h"
#include "character/uWindowKinds.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <unistd.h>

namespace {

const std::string& NoStorageFormat() { return K("%s님에게 할당된 보관공간이 없습니다"); }
const std::string& StorageErrorText() { return K("보관창 오류로 취소되었습니다"); }
const std::string& UpdateDoneText() { return K("정상적으로 처리되었습니다"); }

std::string Cut(std::string_view text, size_t max) { return std::string(text.substr(0, std::min(text.size(), max))); }

// The text of a zero-terminated payload, never past the packet.
std::string PayloadText(const TPacketView& packet) { return packet.Payload().ZeroText(); }

// The record's whole name field, for the recovery files and their log lines.
std::string RecordNameField(const std::vector<uint8_t>& bytes) {
    return CharBufToStr(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), kDBLogoutSize));
}

int64_t WallClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// One page as text: owner, page number and password, then one field for each slot, all parted by
// commas. ApplyStorageUpdate reads the same order back, so the two must change together.
std::string StorageLine(std::string_view owner, int32_t number, const TItemLogData& storage) {
    std::string line = std::string(owner) + "," + std::to_string(number) + "," + storage.Password;
    for (const TDBItemData& item : storage.Items) {
        line += ",";
        // An empty slot still gets its field, with an empty name and six zeros, so that the slots
        // behind it keep their places.
        line += item.Name.empty() ? std::string(":0:0:0:0:0:0") : StorageItemText(item);
    }
    return line;
}

// Reads name:color:count:durability:max durability:upgrade:attribute into a slot.
// "Sword:3:1:500:600:2:0" gives color 3, count 1, durability 500 of 600, upgrade 2 and attribute
// 0. An empty part counts as 0, so a wholly empty field is an empty slot, while a name without a
// count is refused.
bool ReadStorageItemField(std::string_view field, TItemLogData& storage, size_t slot) {
    if (slot >= storage.Items.size()) return false;
    std::string_view part[7];
    std::string_view rest = field;
    for (auto& p : part) std::tie(p, rest) = SplitAtChar(rest, ':');
    int32_t value[7] = {};
    for (size_t i = 1; i < 7; ++i)
        if (!part[i].empty() && !TryCheckedStrToInt(part[i], value[i])) return false;
    // The name is written before the numbers are checked, so after a false return the slot may be
    // half filled and the caller has to discard the page.
    TDBItemData& item = storage.Items[slot];
    item.Name = Cut(part[0], kStorageItemNameMax);
    // A named item of no count would swallow whatever is put onto it later.
    const int32_t lowestCount = item.Name.empty() ? 0 : 1;
    // The ranges are tested while the values are still 32 bits wide: cast first, a color of 256
    // would become 0 and pass.
    if (value[1] < 0 || value[1] > UINT8_MAX || value[2] < lowestCount || value[2] > kMaxCountAnswer || value[3] < 0 ||
        value[3] > UINT16_MAX || value[4] < 0 || value[4] > UINT16_MAX || value[5] < 0 || value[5] > UINT8_MAX ||
        value[6] < 0 || value[6] > UINT8_MAX)
        return false;
    item.Color = uint8_t(value[1]);
    item.Count = value[2];
    item.CurDurability = uint16_t(value[3]);
    item.MaxDurability = uint16_t(value[4]);
    item.Upgrade = uint8_t(value[5]);
    item.AddAttrib = uint8_t(value[6]);
    return true;
}

// RetCode 0 comes with the pages as lines ended by a carriage return, RetCode 1 with a message for
// the reader. A missing item log counts as an owner without pages, and one page that cannot be
// read turns the whole answer into the error.
TStorageAnswer AnswerStorageQuery(TItemLog* itemLog, std::string_view owner) {
    int32_t n = itemLog ? GetStorageCount(*itemLog, owner) : 0;
    if (n <= 0) return {1, TranslateFormat(NoStorageFormat(), {owner})};
    n = std::min(n, kMaxStoragesAnswered);
    std::string text;
    for (int32_t i = 0; i < n; ++i) {
        TItemLogData storage;
        if (!ReadStorage(*itemLog, owner, i, storage)) return {1, TranslateText(StorageErrorText())};
        // The carriage return belongs to the line before its length is tested, so a line that fits
        // always goes out with its end mark.
        std::string line = StorageLine(owner, i, storage) + "\r";
        // The answer has room for 2047 bytes: it ends at the last whole line that fits.
        if (text.size() + line.size() > kStorageAnswerSize - 1) break;
        text += line;
    }
    return {0, text};
}

// Takes lines in the form StorageLine writes and stores them one by one. Each page is written
// before the next line is read, so an error answer leaves the pages of earlier lines stored. An
// empty line ends the text, and an empty text counts as done.
TStorageAnswer ApplyStorageUpdate(TItemLog* itemLog, std::string_view text) {
    std::string_view remaining = text;
    while (!remaining.empty()) {
        auto [line, after] = SplitAtChar(remaining, '\r');
        remaining = after;
        if (line.empty()) break;
        // Owner, page and password take fields 0 to 2 and slot n takes field 3 + n. Fields a short
        // line lacks stay empty and so empty their slots.
        std::string_view fields[13];
        std::string_view rest = line;
        for (auto& f : fields) std::tie(f, rest) = SplitAtChar(rest, ',');
        const std::string owner(fields[0]);
        // A page cell that is no number names no page: it must not stand for page 0.
        int32_t number = 0;
        if (fields[1].empty() || !TryCheckedStrToInt(fields[1], number)) return {1, TranslateText(StorageErrorText())};
        // storage is the page to be changed and written back; stored keeps the entries as the file
        // has them, for the slots marked in hidden.
        TItemLogData storage, stored;
        uint16_t hidden = 0;
        // An open storage window writes its pages back at OK: an update now would be undone or
        // its items doubled, so it is refused.
        if (!itemLog || IsStorageWindowOpen(*itemLog, owner) ||
            !ReadStorage(*itemLog, owner, number, storage, &hidden, &stored))
            return {1, TranslateText(StorageErrorText())};
        storage.Password = Cut(fields[2], kStoragePasswordMax);
        for (size_t slot = 0; slot < storage.Items.size(); ++slot) {
            storage.Items[slot] = TDBItemData{};
            if (!ReadStorageItemField(fields[3 + slot], storage, slot)) return {1, TranslateText(StorageErrorText())};
            // The query showed an entry the item table lacks as empty: given back empty, it keeps
            // the file's bytes.
            if (storage.Items[slot].Name.empty() && (hidden & (1u << slot))) storage.Items[slot] = stored.Items[slot];
        }
        if (!WriteStorage(*itemLog, owner, number, storage)) return {1, TranslateText(StorageErrorText())};
    }
    return {0, TranslateText(UpdateDoneText())};
}

// The payload has the same size whatever the text. At least its last byte stays zero, so a reader
// that stops at the first zero never runs past it.
std::vector<uint8_t> StorageAnswerPayload(std::string_view text) {
    std::vector<uint8_t> payload(kStorageAnswerSize, 0);
    const size_t n = std::min(text.size(), kStorageAnswerSize - 1);
    if (n) std::memcpy(payload.data(), text.data(), n);
    return payload;
}

// ---------------------------------------------------------------------------------------------

std::string DBLinkWaitReason(const TDBLink& db) {
    // An up link means the records are only waiting for answers, so the time of the last outage
    // has no place in the text.
    if (db.IsLinkUp()) return "sent to the database server, whose answers have not come yet";
    const int64_t since = db.LinkDownSinceMs();
    const std::time_t t = std::time_t(since / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalDateTime at;
    // tm counts years from 1900 and months from 0, so 124 and 0 mean January 2024.
    at.year = tm.tm_year + 1900, at.month = tm.tm_mon + 1, at.day = tm.tm_mday;
    at.hour = tm.tm_hour, at.minute = tm.tm_min, at.second = tm.tm_sec;
    // The wall clock can be set back during an outage; the lower bound keeps the text from showing
    // negative seconds.
    const int64_t seconds = std::max<int64_t>(0, (WallClockMs() - since) / 1000);
    return fmt::format("the database link is down since {} {} ({} s)", ShortDateText(at), LongTimeText(at), seconds);
}

TDBLink::TDBLink(int32_t senderSize, int32_t receiverSize, std::function<void(const std::string&)> windowLog)
    : log_(std::move(windowLog)),
      link_(TServerLinkConfig{"DB_SENDER", "DB_RECEIVER", senderSize, receiverSize, "DBConnect Socket Error (%s)", log_,
                              false, "DB"}) {
    link_.OnUp = [this] { LinkUp(); };
    link_.OnDown = [this] { LinkDown(); };
    link_.Watch().LostDetail = [this] { return ": " + WaitText(); };
    link_.Watch().BackDetail = [this] { return fmt::format(": {} records sent again", resent_); };
}

TDBLink::~TDBLink() {
    // The callbacks capture this. link_ is destroyed only after this body has run, so they are
    // cleared first, and nothing the link does while it ends can reach a half-destroyed object.
    link_.OnUp = nullptr;
    link_.OnDown = nullptr;
    link_.Watch().LostDetail = nullptr;
    link_.Watch().BackDetail = nullptr;
}

// unanswered_ covers what this link has taken, sent or not; the connector list's own queue holds
// what it has not taken yet. Adding SaveListCount instead would count the taken records twice
// wherever UnansweredSaves reports them.
size_t TDBLink::WaitingRecordCount() const {
    return unanswered_ + (ConnectorList ? ConnectorList->QueuedSaveCount() : 0);
}

std::string TDBLink::WaitText() const { return fmt::format("{} records wait", WaitingRecordCount()); }

std::string TDBLink::StateText() const {
    const size_t queued = ConnectorList ? ConnectorList->QueuedSaveCount() : 0;
    return fmt::format("{}, {} records wait for an answer ({} sent, {} queued)", link_.Watch().StateText(),
                       unanswered_ + queued, unanswered_, queued);
}

bool TDBLink::AddSendDBServerData(uint8_t msg, const uint8_t* bytes, int32_t size) {
    TPacketSender* sender = link_.Sender();
    if (!sender || size < 0 || size >= kMaxPacketLen) return false;
    return sender->PutPacket(0, msg, 0, bytes, size);
}

// Nothing is left in the sender's queue and it may write. Records wait for this, so that they go
// out one at a time and do not pile up behind a slow connection.
bool TDBLink::SenderIdle() const {
    TPacketSender* sender = link_.Sender();
    return sender && sender->Queued() == 0 && sender->WriteAllow();
}

// The one way into sent_: an entry is noted there only after the sender took it. On false nothing
// has changed and the caller still has to keep the entry.
bool TDBLink::Put(const Entry& e) {
    if (!AddSendDBServerData(e.msg, e.bytes.data(), int32_t(e.bytes.size()))) return false;
    // The answer clock starts with the first record that waits; later ones must not push it on, or
    // a steady flow of saves would hide a silent server.
    if (e.msg == DB_SAVEUSERDATA && sentSaves_++ == 0) answerWaitSince_ = CurTick();
    sent_.push_back(e);
    return true;
}

// The name is cut to 19 bytes, and answers and login checks are compared with this form. The bytes
// are copied whole, because the record may have to be sent again after the caller's buffer is
// gone.
TDBLink::Entry TDBLink::SaveEntry(const uint8_t* record, size_t size) {
    return Entry{DB_SAVEUSERDATA,
                 CharBufToStr(reinterpret_cast<const char*>(record), std::min<size_t>(size, kDBRecordNameWidth - 1)),
                 std::vector<uint8_t>(record, record + size),
                 {}};
}

// False means the record was not taken and stays with the caller, who offers it again later. A
// record is refused while anything is pending, so it cannot overtake an older record or logout.
bool TDBLink::SendSaveUserData(const uint8_t* record, size_t size) {
    if (!record || !pending_.empty() || !SenderIdle()) return false;
    if (!Put(SaveEntry(record, size))) return false;
    ++unanswered_;
    return true;
}

// Unlike a save, a logout is always taken: if it cannot go now it waits in pending_, behind what
// is already there, so it does not reach the server before an earlier record. Logouts are not
// counted in unanswered_.
void TDBLink::SendLogout(const uint8_t* name, size_t size) {
    Entry e{DB_LOGOUT,
            CharBufToStr(reinterpret_cast<const char*>(name), std::min<size_t>(size, kDBRecordNameWidth - 1)),
            std::vector<uint8_t>(kDBLogoutSize, 0),
            {}};
    if (name) std::memcpy(e.bytes.data(), name, std::min(size, kDBLogoutSize));
    if (pending_.empty() && Put(e)) return;
    pending_.push_back(std::move(e));
}

void TDBLink::FlushPending() {
    // Logouts go at once; a record only when the sender is empty and may write.
    while (!pending_.empty() && link_.Up()) {
        const Entry& e = pending_.front();
        // A record that must wait also holds back the logouts behind it, which keeps the order of
        // the queue.
        if (e.msg == DB_SAVEUSERDATA && !SenderIdle()) break;
        if (!Put(e)) break;
        pending_.pop_front();
    }
}

void TDBLink::LinkUp() {
    // Counted before anything is flushed: at this point pending_ holds what LinkDown put back and
    // what was recovered, and the watch's line on the link's return tells this number.
    resent_ = size_t(
        std::count_if(pending_.begin(), pending_.end(), [](const Entry& e) { return e.msg == DB_SAVEUSERDATA; }));
    // The ten letters go without a terminator of their own and the rest of the block stays zero.
    // The hello is not noted in sent_, since each new link sends its own.
    uint8_t hello[kDBHelloSize] = {};
    std::memcpy(hello, "GAMESERVER", 10);
    AddSendDBServerData(DB_HELLO, hello, sizeof hello);
}

void TDBLink::LinkDown() {
    // Nothing sent is known to have arrived unless answered: back to the head, in its order.
    pending_.insert(pending_.begin(), std::make_move_iterator(sent_.begin()), std::make_move_iterator(sent_.end()));
    sent_.clear();
    // No record is on its way now, so the answer timeout rests. unanswered_ stays as it is,
    // because the records only changed queues.
    sentSaves_ = 0;
}

// Drops a link that is up but has left its records without an answer for kDBAnswerTimeoutTicks.
// Dividing by 100 gives seconds, as a tick is 10 ms.
void TDBLink::CheckAnswerTimeout() {
    // Back after a silence with nothing left to answer: no answer can come to end the outage.
    if (link_.Watch().Held() && link_.Up() && unanswered_ == 0) link_.Watch().Release(link_.Where());
    if (sentSaves_ == 0 || !link_.Up() || TickElapsed(CurTick(), answerWaitSince_) < kDBAnswerTimeoutTicks) return;
    // Told once an outage: a server that stays silent is connected again every 30 s quietly.
    if (!link_.Watch().Held()) {
        const std::string line = fmt::format("DB server gave no answer for {} s to {} records; connecting again: {}",
                                             kDBAnswerTimeoutTicks / 100, sentSaves_, WaitText());
        if (log_) log_(line);
        link_.Watch().Hold(line);
    }
    link_.Connect();  // the drop puts the records back
}

// The order matters: answers that have already arrived are read before the timeout is tested, so
// they still count. The second flush uses a link that has just come up or a sender that has just
// become free, without waiting for the next call.
void TDBLink::Pump() {
    FlushPending();
    link_.Pump([this](const TPacketView& p) { DBMessageProcess(p); });
    CheckAnswerTimeout();
    FlushPending();
    // The count of a minute is written when the minute is over, not with the next answer.
    if (const uint32_t ended = unmatched_.TakeEnded(CurTick())) LogUnmatchedCount(ended);
}

void TDBLink::LogUnmatchedCount(uint32_t count) {
    WriteLogInfo(fmt::format("DB answers matching no record sent: {} more in the last minute", count));
}

// The answer carries only a name, so it is matched with the oldest sent record of that name. This
// relies on the server answering the records of one name in the order they were sent.
void TDBLink::SaveResult(const TPacketView& packet) {
    const std::string name = PayloadText(packet);
    const bool saved = packet.Header.RetCode == 0;
    if (saved) {
        if (log_) log_("User Data Saved " + name);
    } else {
        // Answered all the same: not sent again (a record that always fails would loop),
        // but never unseen.
        if (log_) log_("User Data Save Failed " + name);
        WriteLogInfo("User Data Save Failed " + name);
    }
    auto answered = std::find_if(sent_.begin(), sent_.end(),
                                 [&](const Entry& e) { return e.msg == DB_SAVEUSERDATA && e.name == name; });
    if (answered == sent_.end()) {
        // A server that answers for names never sent could do so with every message.
        uint32_t ended = 0;
        const bool due = unmatched_.Due(CurTick(), ended);
        if (ended > 0) LogUnmatchedCount(ended);
        if (due) WriteLogInfo("DB answer matches no record sent: " + name);
        return;
    }
    // Must run while the entry is still in sent_: ForgetHeld then finds the entry's own recovery
    // file in use and leaves it to RecoveryRecordAnswered.
    RecordAnswered(*answered, saved);
    // What was sent before the answered record has been read: its logouts need no copy.
    // Records before it stay until they are answered themselves.
    std::deque<Entry> kept;
    // With save A, logout B, save C and logout D sent, an answer for C keeps save A and logout D.
    // Logout B went out before C and has therefore been read.
    for (auto it = sent_.begin(); it != sent_.end(); ++it)
        if (it != answered && (it > answered || it->msg == DB_SAVEUSERDATA)) kept.push_back(std::move(*it));
    sent_.swap(kept);
    --sentSaves_;
    --unanswered_;
    // Each matched answer gives the remaining records the full waiting time again, so a slow
    // server that keeps answering is not cut off.
    answerWaitSince_ = CurTick();
}

// Only queues the records; the next flush sends them. Since SendSaveUserData takes nothing while
// pending_ has entries, they reach the database before any newer record of this run.
void TDBLink::AddRecoveredRecords(std::vector<TRecoveryRecord> records) {
    for (TRecoveryRecord& r : records) {
        Entry e = SaveEntry(r.Bytes.data(), r.Bytes.size());
        e.recoveryFile = std::move(r.File);
        pending_.push_back(std::move(e));
        ++unanswered_;
        ++recovered_;
    }
}

// Settles what is kept for the name. A record read from a recovery file has its file dealt with,
// and if it was refused, the place where it is now kept holds the name. A refused record of this
// run is kept only when a recovery folder is set; otherwise the name is not held.
void TDBLink::RecordAnswered(const Entry& e, bool saved) {
    // Records of a name are answered in their order: a later one makes what is kept of it stale.
    ForgetHeld(e.name, saved);
    if (!e.recoveryFile.empty()) {
        const std::string keptAt =
            RecoveryRecordAnswered(TRecoveryRecord{RecordNameField(e.bytes), {}, e.recoveryFile}, saved);
        if (recovered_ > 0) --recovered_;
        if (!saved && !keptAt.empty()) held_[e.name].Files.push_back(keptAt);
        return;
    }
    if (!saved && !recoveryFolder_.empty()) KeepRefused(e);
}

// Puts a refused record into a file, or into memory when the file cannot be written. Either way an
// entry in held_ is made, and that entry is what refuses the logins. As ForgetHeld has just
// removed the older entry, a name has either files or bytes here, not both.
void TDBLink::KeepRefused(const Entry& e) {
    std::string failure;
    std::string path =
        KeepRefusedRecord(recoveryFolder_, TRecoveryRecord{RecordNameField(e.bytes), e.bytes, {}}, &failure);
    if (path.empty()) {
        held_[e.name].Bytes = e.bytes;
        WriteLogInfo(
            fmt::format("User Data Save Failed {}: the refused record could not be kept in {}; the name is "
                        "held for this run and the record is written to {} at the stop",
                        PrintableName(e.name), failure, recoveryFolder_));
        return;
    }
    WriteLogInfo(
        fmt::format("User Data Save Failed {}: the refused record is kept as {}; the name may not log in "
                    "until it is moved into {} (sent first at the next start) or removed, and the server "
                    "started again",
                    PrintableName(e.name), path, recoveryFolder_));
    held_[e.name].Files.push_back(std::move(path));
}

// Runs for a refused answer as well as for a saved one, because the newer record replaces the
// older in both cases. The name must not be a reference to the key in held_: that entry is erased
// before the name is used in the log line.
void TDBLink::ForgetHeld(const std::string& name, bool saved) {
    const auto held = held_.find(name);
    if (held == held_.end()) return;
    // The operator may have moved the files meanwhile: whatever keeps the name in the folders
    // goes, but for records still to be sent.
    const std::vector<std::string> files =
        recoveryFolder_.empty() ? held->second.Files : KeptFilesOf(recoveryFolder_, name);
    held_.erase(held);
    for (const std::string& file : files)
        if (!WaitsToBeSent(file) && ::unlink(file.c_str()) == 0)
            WriteLogInfo(fmt::format("User Data {} {}: the earlier refused record {} is removed",
                                     saved ? "Saved" : "Save Failed", PrintableName(name), file));
}

// sent_ is searched too: a record on its way has no answer yet, and its file is the copy that
// outlives a stop of the server.
bool TDBLink::WaitsToBeSent(const std::string& file) const {
    for (const std::deque<Entry>* list : {&sent_, &pending_})
        for (const Entry& e : *list)
            if (e.recoveryFile == file) return true;
    return false;
}

// An empty folder turns the keeping of refused records off. Otherwise the names of records set
// aside in earlier runs are held again, so a restart alone does not let them log in.
void TDBLink::SetRecoveryFolder(std::string folder) {
    recoveryFolder_ = std::move(folder);
    if (recoveryFolder_.empty()) return;
    for (auto& [name, files] : ReadKeptAside(recoveryFolder_)) held_[name].Files = std::move(files);
    if (!held_.empty())
        WriteLogInfo(
            fmt::format("Recovery: {} names are held by records kept in {}: their logins are refused until "
                        "each file is moved into {} (sent first at the next start) or removed, and the "
                        "server started again",
                        held_.size(), AsideFolder(recoveryFolder_), recoveryFolder_));
}

// True for a record still without an answer and for one the database refused. In both cases a
// login would load an older state than the one kept here.
bool TDBLink::SaveHeld(std::string_view name) const { return HasUnansweredSave(name) || held_.count(name) > 0; }

std::string TDBLink::HeldRefusal(std::string_view name) const {
    const auto held = held_.find(name);
    if (held == held_.end()) return {};
    // An entry without files is one whose record stayed in memory. It keeps this text after
    // HeldInMemoryWritten has cleared the bytes.
    if (held->second.Files.empty())
        return fmt::format(
            "the record of {} the database refused could not be kept in a file: it is held in memory "
            "and written to {} at the stop, to be sent first at the next start",
            PrintableName(name), recoveryFolder_);
    return fmt::format(
        "the record of {} the database refused is kept as {}: he may log in once the file is moved "
        "into {} (sent first at the next start) or removed, and the server started again",
        PrintableName(name), held->second.Files.back(), recoveryFolder_);
}

std::string TDBLink::HeldStateText() const {
    if (held_.empty()) return {};
    const size_t inMemory =
        size_t(std::count_if(held_.begin(), held_.end(), [](const auto& h) { return h.second.Files.empty(); }));
    std::string text = fmt::format("{} names held by records the database refused: {} kept in {}", held_.size(),
                                   held_.size() - inMemory, AsideFolder(recoveryFolder_));
    if (inMemory > 0) text += fmt::format(", {} in memory only (written to {} at the stop)", inMemory, recoveryFolder_);
    return text;
}

// The refused records that have no file yet, for the caller to write at the stop.
// HeldInMemoryWritten is to follow only once they are written, as it drops the only copy held
// here.
std::vector<TRecoveryRecord> TDBLink::HeldInMemoryRecords() const {
    std::vector<TRecoveryRecord> out;
    for (const auto& [name, held] : held_)
        if (!held.Bytes.empty()) out.push_back({RecordNameField(held.Bytes), held.Bytes, {}});
    return out;
}

void TDBLink::HeldInMemoryWritten() {
    // Only the bytes go; the entries stay, so the names remain held until the server ends.
    for (auto& [name, held] : held_) held.Bytes.clear();
}

// Searches both queues, so a record put back by a lost link still counts. Entry names have at most
// 19 bytes, and a longer name matches none.
bool TDBLink::HasUnansweredSave(std::string_view name) const {
    for (const std::deque<Entry>* list : {&sent_, &pending_})
        for (const Entry& e : *list)
            if (e.msg == DB_SAVEUSERDATA && e.name == name) return true;
    return false;
}

// Copies of the records, oldest first, with their recovery files where they came from one. The
// order has to be kept, since a later record of a name must be the last to reach the database.
std::vector<TRecoveryRecord> TDBLink::UnansweredRecords() const {
    // What was sent is older than what waits to be sent.
    std::vector<TRecoveryRecord> out;
    for (const std::deque<Entry>* list : {&sent_, &pending_})
        for (const Entry& e : *list)
            if (e.msg == DB_SAVEUSERDATA) out.push_back({RecordNameField(e.bytes), e.bytes, e.recoveryFile});
    return out;
}

// For use once the records are kept elsewhere. Logouts stay in their queues, and all three record
// counters go to zero together because no record is left to count.
void TDBLink::DropUnansweredRecords() {
    for (std::deque<Entry>* list : {&sent_, &pending_})
        list->erase(std::remove_if(list->begin(), list->end(), [](const Entry& e) { return e.msg == DB_SAVEUSERDATA; }),
                    list->end());
    sentSaves_ = 0;
    unanswered_ = 0;
    recovered_ = 0;
}

// Id and Msg are given back as they came, so the server can tell which request is answered. The
// answer is not noted in sent_ and is not repeated after a lost link.
void TDBLink::Answer(const TPacketView& packet, const TStorageAnswer& answer) {
    TPacketSender* sender = link_.Sender();
    if (!sender) return;
    std::vector<uint8_t> payload = StorageAnswerPayload(answer.Text);
    sender->PutPacket(packet.Header.Id, packet.Header.Msg, answer.RetCode, payload.data(), int32_t(payload.size()));
}

void TDBLink::DBMessageProcess(const TPacketView& packet) {
    link_.Watch().Release(link_.Where());  // whatever it says, the server answers again
    switch (packet.Header.Msg) {
    case DB_SAVEUSERDATA: SaveResult(packet); break;
    case DB_ITEMLOGQUERY: Answer(packet, AnswerStorageQuery(ItemLog, PayloadText(packet))); break;
    case DB_ITEMLOGUPDATE: Answer(packet, ApplyStorageUpdate(ItemLog, PayloadText(packet))); break;
    default: break;
    }
}
