#include "frame/uDBLink.h"

#include "character/uItemLog.h"
#include "frame/SVLog.h"
#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"

#include <algorithm>
#include <cstring>

namespace {

const std::string& NoStorageFormat() { return K("%s님에게 할당된 보관공간이 없습니다"); }
const std::string& StorageErrorText() { return K("보관창 오류로 취소되었습니다"); }
const std::string& UpdateDoneText() { return K("정상적으로 처리되었습니다"); }

std::string Cut(std::string_view text, size_t max) { return std::string(text.substr(0, std::min(text.size(), max))); }

// The text of a zero-terminated payload, never past the packet.
std::string PayloadText(const TPacketView& packet) { return packet.Payload().ZeroText(); }

}  // namespace

std::string StorageLine(std::string_view owner, int32_t number, const TItemLogData& storage) {
    std::string line = std::string(owner) + "," + std::to_string(number) + "," + storage.Password;
    for (const TDBItemData& item : storage.Items) {
        line += ",";
        line += item.Name.empty() ? std::string(":0:0:0:0:0:0") : StorageItemText(item);
    }
    return line;
}

void ReadStorageItemField(std::string_view field, TItemLogData& storage, size_t slot) {
    if (slot >= storage.Items.size()) return;
    std::string_view part[7];
    std::string_view rest = field;
    for (auto& p : part) std::tie(p, rest) = SplitAtChar(rest, ':');
    TDBItemData& item = storage.Items[slot];
    item.Name = Cut(part[0], kStorageItemNameMax);
    item.Color = uint8_t(CheckedStrToInt(part[1]));
    item.Count = CheckedStrToInt(part[2]);
    item.CurDurability = uint16_t(CheckedStrToInt(part[3]));
    item.MaxDurability = uint16_t(CheckedStrToInt(part[4]));
    item.Upgrade = uint8_t(CheckedStrToInt(part[5]));
    item.AddAttrib = uint8_t(CheckedStrToInt(part[6]));
}

TStorageAnswer AnswerStorageQuery(TItemLog* itemLog, std::string_view owner) {
    int32_t n = itemLog ? itemLog->GetStorageCount(owner) : 0;
    if (n <= 0) return {1, TranslateFormat(NoStorageFormat(), {owner})};
    n = std::min(n, kMaxStoragesAnswered);
    std::string text;
    for (int32_t i = 0; i < n; ++i) {
        TItemLogData storage;
        if (!itemLog->ReadStorage(owner, i, storage)) return {1, TranslateText(StorageErrorText())};
        std::string line = StorageLine(owner, i, storage) + "\r";
        // The answer has room for 2047 bytes: it ends at the last whole line that fits.
        if (text.size() + line.size() > kStorageAnswerSize - 1) break;
        text += line;
    }
    return {0, text};
}

TStorageAnswer ApplyStorageUpdate(TItemLog* itemLog, std::string_view text) {
    std::string_view remaining = text;
    while (!remaining.empty()) {
        auto [line, after] = SplitAtChar(remaining, '\r');
        remaining = after;
        if (line.empty()) break;
        std::string_view fields[13];
        std::string_view rest = line;
        for (auto& f : fields) std::tie(f, rest) = SplitAtChar(rest, ',');
        const std::string owner(fields[0]);
        const int32_t number = CheckedStrToInt(fields[1]);
        TItemLogData storage;
        if (!itemLog || !itemLog->ReadStorage(owner, number, storage)) return {1, TranslateText(StorageErrorText())};
        storage.Password = Cut(fields[2], kStoragePasswordMax);
        for (size_t slot = 0; slot < storage.Items.size(); ++slot) {
            storage.Items[slot] = TDBItemData{};
            ReadStorageItemField(fields[3 + slot], storage, slot);
        }
        itemLog->WriteStorage(owner, number, storage);
    }
    return {0, TranslateText(UpdateDoneText())};
}

std::vector<uint8_t> StorageAnswerPayload(std::string_view text) {
    std::vector<uint8_t> payload(kStorageAnswerSize, 0);
    const size_t n = std::min(text.size(), kStorageAnswerSize - 1);
    if (n) std::memcpy(payload.data(), text.data(), n);
    return payload;
}

// ---------------------------------------------------------------------------------------------

TDBLink::TDBLink(int32_t senderSize, int32_t receiverSize, std::function<void(const std::string&)> windowLog)
    : log_(std::move(windowLog)),
      link_(TServerLinkConfig{"DB_SENDER", "DB_RECEIVER", senderSize, receiverSize, "DBConnect Socket Error (%d)",
                              log_, false}) {
    link_.OnUp = [this] { LinkUp(); };
    link_.OnDown = [this] { LinkDown(); };
}

TDBLink::~TDBLink() {
    link_.OnUp = nullptr;
    link_.OnDown = nullptr;
}

bool TDBLink::AddSendDBServerData(uint8_t msg, const uint8_t* bytes, int32_t size) {
    TPacketSender* sender = link_.Sender();
    if (!sender || size < 0 || size >= kMaxPacketLen) return false;
    return sender->PutPacket(0, msg, 0, bytes, size);
}

bool TDBLink::SenderIdle() const {
    TPacketSender* sender = link_.Sender();
    return sender && sender->Queued() == 0 && sender->WriteAllow();
}

bool TDBLink::Put(const Entry& e) {
    if (!AddSendDBServerData(e.msg, e.bytes.data(), int32_t(e.bytes.size()))) return false;
    if (e.msg == DB_SAVEUSERDATA) inFlight_.clear();  // everything before it reached the socket
    inFlight_.push_back(e);
    return true;
}

bool TDBLink::SendSaveUserData(const uint8_t* record, size_t size) {
    if (!record || !pending_.empty() || !SenderIdle()) return false;
    Entry e{DB_SAVEUSERDATA, CharBufToStr(reinterpret_cast<const char*>(record), std::min<size_t>(size, 19)),
            std::vector<uint8_t>(record, record + size)};
    return Put(e);
}

void TDBLink::SendLogout(const uint8_t* name, size_t size) {
    Entry e{DB_LOGOUT, CharBufToStr(reinterpret_cast<const char*>(name), std::min<size_t>(size, 19)),
            std::vector<uint8_t>(kDBLogoutSize, 0)};
    if (name) std::memcpy(e.bytes.data(), name, std::min(size, kDBLogoutSize));
    if (pending_.empty() && Put(e)) return;
    pending_.push_back(std::move(e));
}

void TDBLink::FlushPending() {
    // Logouts go at once; a record only when it would be the one record in flight.
    while (!pending_.empty() && link_.Up()) {
        const Entry& e = pending_.front();
        if (e.msg == DB_SAVEUSERDATA && !SenderIdle()) break;
        if (!Put(e)) break;
        pending_.pop_front();
    }
}

void TDBLink::LinkUp() {
    uint8_t hello[kDBHelloSize] = {};
    std::memcpy(hello, "GAMESERVER", 10);
    AddSendDBServerData(DB_HELLO, hello, sizeof hello);
}

void TDBLink::LinkDown() {
    // What may not have reached the database goes back to the head, in its order.
    pending_.insert(pending_.begin(), inFlight_.begin(), inFlight_.end());
    inFlight_.clear();
}

void TDBLink::Pump() {
    FlushPending();
    link_.Pump([this](const TPacketView& p) { DBMessageProcess(p); });
    FlushPending();
}

void TDBLink::SaveResult(const TPacketView& packet) {
    const std::string name = PayloadText(packet);
    if (packet.Header.RetCode == 0) {
        if (log_) log_("User Data Saved " + name);
        // Confirmed: neither it nor anything sent before it needs to be kept.
        for (size_t i = 0; i < inFlight_.size(); ++i) {
            if (inFlight_[i].msg == DB_SAVEUSERDATA && inFlight_[i].name == name) {
                inFlight_.erase(inFlight_.begin(), inFlight_.begin() + ptrdiff_t(i) + 1);
                break;
            }
        }
    } else {
        // Not queued again (a record that always fails would loop), but never unseen.
        if (log_) log_("User Data Save Failed " + name);
        WriteLogInfo("User Data Save Failed " + name);
    }
}

void TDBLink::Answer(const TPacketView& packet, const TStorageAnswer& answer) {
    TPacketSender* sender = link_.Sender();
    if (!sender) return;
    std::vector<uint8_t> payload = StorageAnswerPayload(answer.Text);
    sender->PutPacket(packet.Header.Id, packet.Header.Msg, answer.RetCode, payload.data(), int32_t(payload.size()));
}

void TDBLink::DBMessageProcess(const TPacketView& packet) {
    switch (packet.Header.Msg) {
        case DB_SAVEUSERDATA: SaveResult(packet); break;
        case DB_ITEMLOGQUERY: Answer(packet, AnswerStorageQuery(ItemLog, PayloadText(packet))); break;
        case DB_ITEMLOGUPDATE: Answer(packet, ApplyStorageUpdate(ItemLog, PayloadText(packet))); break;
        default: break;
    }
}
