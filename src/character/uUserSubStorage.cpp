// The storage window: up to four pages of the player's storage and a work copy of the
// inventory, edited together and kept or dropped together. Nothing reaches the storage file or
// the inventory before OK, and OK either writes every page and settles the inventory or leaves
// both as they were.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "platform/Cp949.h"
#include "player/UUser.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

constexpr uint8_t kRefusalStyle = 2;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

const std::string& StorageErrorText() { return K("보관창 오류로 취소되었습니다"); }
const std::string& CloseFirstText() { return K("먼저 현재 열려진 창을 닫아주세요"); }

size_t PageOf(uint16_t windowSlot) {
    return std::min<size_t>(windowSlot / TItemLog::kEntries, TShowWindowClass::kStoragePages - 1);
}
size_t EntryOf(uint16_t windowSlot) { return windowSlot % TItemLog::kEntries; }

bool SameStack(const TItemData& item, std::string_view name, uint8_t color, int32_t upgrade, uint8_t addAttrib) {
    return item.boDouble && item.Name.View() == name && item.Color == color && item.Upgrade == upgrade &&
           item.AddAttrib == addAttrib;
}

// The item an entry shows: the table's item with the entry's colour and count; an empty entry
// (or one the table does not know) shows an empty slot.
TItemData ShownItem(const TDBItemData& entry) {
    TItemData item;
    if (entry.Name.empty() || !ItemClass->GetItemData(entry.Name, item)) return TItemData{};
    item.Color = entry.Color;
    item.Count = entry.Count;
    return item;
}

// `count` pieces of an entry as the inventory holds them.
bool ItemFromEntry(const TDBItemData& entry, int32_t count, TItemData& item) {
    if (!ItemClass->GetItemData(entry.Name, item)) return false;
    item.Color = entry.Color;
    item.Count = count;
    item.Upgrade = entry.Upgrade;
    item.AddAttrib = entry.AddAttrib;
    item.Durability = entry.MaxDurability;
    item.CurDurability = entry.CurDurability;
    if (item.Upgrade > 0) JobClass->ApplyUpgradeBonus(item);
    if (item.AddAttrib != 0) ItemClass->GetAddAttribData(item);
    return true;
}

void SendEntry(TSendClass& sender, uint16_t windowSlot, const TDBItemData& entry) {
    sender.SendWindowItem(uint8_t(windowSlot), ShownItem(entry));
}

using TWrittenPages = std::vector<std::pair<int32_t, TItemLogData>>;

// Puts the records back that the pages replaced.
void RestorePages(TItemLog& log, std::string_view owner, const TWrittenPages& written) {
    for (const auto& [page, original] : written)
        if (!log.WriteStorage(owner, page, original))
            WriteLogInfo(fmt::format("TItemLog: page {} of {} could not be put back", page, owner));
}

// Writes the window's pages over the owner's records, each merged into the record as the file
// holds it now: only the ten entries are the window's, and an entry the window kept hidden
// keeps the file's bytes. `written` gets each replaced record; on any failure they are put
// back at once.
bool WritePages(TItemLog& log, std::string_view owner, const std::array<TItemLogData, 4>& pages,
                const std::array<uint16_t, 4>& hidden, TWrittenPages& written) {
    written.clear();
    for (size_t p = 0; p < pages.size(); ++p) {
        if (pages[p].InUse != 1) continue;
        TItemLogData original;
        if (!log.ReadStorageRecord(owner, int32_t(p), original)) {
            RestorePages(log, owner, written);
            return false;
        }
        TItemLogData merged = original;
        for (size_t e = 0; e < merged.Items.size(); ++e)
            if (!(hidden[p] & (1u << e))) merged.Items[e] = pages[p].Items[e];
        // A failed write may have left part of the record: it is put back with the others.
        written.emplace_back(int32_t(p), original);
        if (!log.WriteStorage(owner, int32_t(p), merged)) {
            RestorePages(log, owner, written);
            return false;
        }
    }
    return true;
}

// The record the connection holds takes the player's state now and goes to the database at
// once: the storage file has changed, and the saved character must agree with it.
void SaveOwnerNow(TUserObject& owner) {
    if (auto* user = dynamic_cast<TUser*>(&owner)) user->SaveUserData(user->Name);
    owner.SaveToRecord();
    if (owner.Connector) owner.Connector->QueueSave();
}

}  // namespace

bool TShowWindowClass::ShowItemLogWindow(std::string& result) {
    result.clear();
    const std::string& name = owner_.Name;
    int32_t pages = 0;
    std::array<TItemLogData, kStoragePages> read{};
    std::array<uint16_t, kStoragePages> hidden{};
    if (ItemLog->ItemLogEnabled == 0) {
        result = T(K("아이템 보관기능을 사용할 수 없습니다"));
    } else if (kind_ != WK_NONE || inventory_.IsLocked() || workCopy_) {
        result = T(CloseFirstText());
    } else if ((pages = std::min<int32_t>(ItemLog->GetStorageCount(name), int32_t(kStoragePages))) < 1) {
        result = TranslateFormat(K("%s님에게 할당된 보관공간이 없습니다"), {name});
    } else if (ItemLog->IsLocked(name)) {
        result = TranslateFormat(K("%s님의 보관창에 비밀번호가 설정되어 있습니다"), {name});
    } else {
        for (int32_t p = 0; p < pages && result.empty(); ++p)
            if (!ItemLog->ReadStorage(name, p, read[size_t(p)], &hidden[size_t(p)])) result = T(StorageErrorText());
    }
    if (result.empty() && !OpenWorkWindow(WK_ITEMLOG, 0)) result = T(CloseFirstText());
    if (!result.empty()) {
        sender_.SendChatMessage(result, kRefusalStyle);
        if (TBasicObject* opener = FindOpener()) opener->CommandSay(result);
        return false;
    }
    Records().Pages = read;
    storageHidden_ = hidden;
    storageHold_ = TItemLogHold(name);
    sender_.SendShowWindow(CK_ITEMLOG, 0, T(K("아이템 보관창")),
                           T(K("DRAG&DROP으로 아이템을 이동시킨 후 확인을 선택해 주세요")));
    for (int32_t p = 0; p < pages; ++p)
        for (size_t e = 0; e < TItemLog::kEntries; ++e)
            SendEntry(sender_, uint16_t(size_t(p) * TItemLog::kEntries + e), read[size_t(p)].Items[e]);
    return true;
}

bool TShowWindowClass::ItemLogEntryTakes(uint16_t windowSlot, const TItemData& item) const {
    if (!records_ || item.Upgrade < 0 || item.Upgrade > UINT8_MAX) return false;
    const size_t page = PageOf(windowSlot), entry = EntryOf(windowSlot);
    const TItemLogData& record = records_->Pages[page];
    if (record.InUse == 0 || (storageHidden_[page] & (1u << entry))) return false;
    const TDBItemData& held = record.Items[entry];
    return held.Name.empty() || SameStack(item, held.Name, held.Color, held.Upgrade, held.AddAttrib);
}

void TShowWindowClass::FromItemLogToItemWindow(const TDragData& drag) {
    if (kind_ != WK_ITEMLOG) {
        ReportBadUser(TBadUserTag::FromItemLogToItemWindow);
        return;
    }
    THaveItemClass* copy = WorkCopy("FromItemLogToItemWindow");
    if (!copy || drag.TargetSlot >= THaveItemClass::kSlotCount) return;
    const TItemLogData& record = Records().Pages[PageOf(drag.SourceSlot)];
    const TDBItemData& entry = record.Items[EntryOf(drag.SourceSlot)];
    TItemData shown = ShownItem(entry);
    if (record.InUse == 0 || shown.Name.View().empty()) return;
    TItemData there;
    if (copy->ViewItem(drag.TargetSlot, there) &&
        !(there.boDouble && there.Name.View() == entry.Name && there.Color == entry.Color))
        return;
    if (entry.Count > 1)
        RequestCount(CR_ITEMLOGOUT, drag.SourceSlot, drag.TargetSlot, entry.Count, shown.ViewName.View());
    else AnswerOnePiece(CR_ITEMLOGOUT, drag.SourceSlot, drag.TargetSlot);
}

void TShowWindowClass::ItemLogInAnswer(const TCountAnswer& answer) {
    CloseCountWindow();
    if (kind_ != WK_ITEMLOG || !workCopy_) return;
    TItemData item;
    if (!workCopy_->ViewItem(answer.Slot, item)) return;
    if (item.boNotSSamzie) {
        sender_.SendChatMessage(T(K("쌈지에 넣을 수 없는 아이템입니다.")), kRefusalStyle);
        return;
    }
    if (item.Count < answer.Count || !ItemLogEntryTakes(answer.Parameter, item)) return;
    TDBItemData& entry = Records().Pages[PageOf(answer.Parameter)].Items[EntryOf(answer.Parameter)];
    if (int64_t(entry.Count) + answer.Count > kMaxCountAnswer) {
        sender_.SendChatMessage(T(K("수량이 초과되었습니다")), kRefusalStyle);
        return;
    }
    TItemData moved = item;
    moved.Count = answer.Count;
    if (!workCopy_->DeleteItem(answer.Slot, answer.Count, moved)) return;
    entry.Name = item.Name.Str();
    entry.Color = item.Color;
    entry.Count += answer.Count;
    entry.Upgrade = uint8_t(item.Upgrade);
    entry.AddAttrib = item.AddAttrib;
    entry.MaxDurability = DurabilityField(item.Durability);
    entry.CurDurability = DurabilityField(item.CurDurability);
    SendEntry(sender_, answer.Parameter, entry);
}

void TShowWindowClass::ItemLogOutAnswer(const TCountAnswer& answer) {
    CloseCountWindow();
    // The work-copy slot comes from the client: outside the 30 slots nothing is placed.
    if (kind_ != WK_ITEMLOG || !workCopy_ || answer.Parameter >= THaveItemClass::kSlotCount) return;
    const size_t page = PageOf(answer.Slot), e = EntryOf(answer.Slot);
    TItemLogData& record = Records().Pages[page];
    TDBItemData& entry = record.Items[e];
    if (record.InUse == 0 || (storageHidden_[page] & (1u << e)) || entry.Name.empty() || entry.Count < answer.Count)
        return;
    TItemData item;
    if (!ItemFromEntry(entry, answer.Count, item)) return;
    TItemData there;
    if (workCopy_->ViewItem(answer.Parameter, there) &&
        !SameStack(there, entry.Name, entry.Color, entry.Upgrade, entry.AddAttrib))
        return;
    // Placed first: the entry gives up only what the work copy took.
    if (!workCopy_->AddItemAt(answer.Parameter, item)) return;
    entry.Count -= answer.Count;
    if (entry.Count < 1) entry = TDBItemData{};
    SendEntry(sender_, answer.Slot, entry);
}

void TShowWindowClass::ItemLogConfirm(uint8_t answer) {
    if (kind_ != WK_ITEMLOG) return;
    if (answer == 1 && workCopy_) {
        const std::string name = owner_.Name;
        TWrittenPages written;
        if (!WritePages(*ItemLog, name, Records().Pages, storageHidden_, written)) {
            WriteLogInfo(
                fmt::format("TShowWindowClass: the storage of {} could not be written; the window is cancelled", name));
            CancelWorkWindow();
            sender_.SendChatMessage(T(StorageErrorText()), kRefusalStyle);
        } else if (!CommitWorkWindow(K("@쌈지"))) {
            // The inventory did not take the copy: the pages go back as they were.
            RestorePages(*ItemLog, name, written);
            WriteLogInfo(fmt::format("TShowWindowClass: the inventory of {} refused the storage window", name));
            sender_.SendChatMessage(T(StorageErrorText()), kRefusalStyle);
        } else {
            SaveOwnerNow(owner_);
        }
    } else {
        CancelWorkWindow();
    }
}
