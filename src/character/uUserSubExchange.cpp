// The exchange between two players: each offers up to four lines, and when both have pressed
// OK both inventories are checked again and the offers change hands at once.
//
// Nothing moves before that moment, and then everything moves or nothing does: each side's
// received lines are first placed on a simulation of its inventory after its own offer has
// left, both offers are taken out (put back whole if a slot refuses), and only then does
// anything arrive. Both records must name each other; an exchange is never settled with a
// player who trades with somebody else.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/SVLog.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/ItemObj.h"

#include <fmt/format.h>

#include <vector>

namespace {

constexpr uint8_t kRefusalStyle = 2;
constexpr uint8_t kOfferStyle = 3;
constexpr uint8_t kKindNotExchanged = 20;
constexpr size_t kPartnerNameMax = 32;
constexpr size_t kLineNameMax = 64;
// What OfferLineFor answers besides a free line.
constexpr int kOfferedAlready = -2, kNoFreeLine = -1;

void Say(TSendClass& sender, std::string_view text, uint8_t style) {
    sender.SendChatMessage(TranslateText(text), style);
}

bool InUse(const TExchangeItem& line) { return !line.Name.empty(); }

// The line that would take the item: kOfferedAlready when a line offers the same item,
// kNoFreeLine when every line is used.
int OfferLineFor(const TExchangeData& record, const TItemData& item) {
    for (const TExchangeItem& line : record.Items)
        if (InUse(line) && line.Name == item.Name.View() && line.Color == item.Color && line.Upgrade == item.Upgrade &&
            line.AddAttrib == item.AddAttrib)
            return kOfferedAlready;
    for (size_t i = 0; i < record.Items.size(); ++i)
        if (!InUse(record.Items[i])) return int(i);
    return kNoFreeLine;
}

// The item as a line describes it, for comparing with a slot.
TItemData OfferedItem(const TExchangeItem& line) {
    TItemData item;
    item.Name.Set(line.Name);
    item.Count = line.Count;
    item.Color = uint8_t(line.Color);
    item.Upgrade = line.Upgrade;
    item.AddAttrib = line.AddAttrib;
    item.CurDurability = line.CurDurability;
    item.Durability = line.MaxDurability;
    return item;
}

TExchangeSide SideOf(const TExchangeData& record) {
    TExchangeSide side;
    side.Ok = record.boOk;
    for (size_t i = 0; i < record.Items.size(); ++i) {
        const TExchangeItem& line = record.Items[i];
        if (InUse(line)) side.Lines[i] = {line.ViewName, line.Count, line.Shape, uint8_t(line.Color)};
    }
    return side;
}

// A piece an offer took, to be put back if the other offer cannot be taken.
struct TTakenPiece {
    THaveItemClass* From;
    int32_t Slot;
    TItemData Piece;
};

// Takes every line of the record out of `items`, each reported as going to the receiver.
// False at the first slot that no longer holds its line; what was taken stays in `taken`.
bool TakeOffer(THaveItemClass& items, int32_t serverId, const TExchangeData& record, const TBasicData& receiver,
               std::string_view receiverText, std::vector<TTakenPiece>& taken) {
    for (const TExchangeItem& line : record.Items) {
        if (!InUse(line)) continue;
        TItemData piece;
        if (!items.MatchesOffer(line.Slot, OfferedItem(line)) || !items.ViewItem(line.Slot, piece)) return false;
        piece.Count = line.Count;
        TItemData moved = piece;
        SetItemDropInfo(moved, serverId, receiver, receiverText);
        if (!items.DeleteItem(line.Slot, line.Count, moved)) return false;
        taken.push_back({&items, line.Slot, piece});
    }
    return true;
}

// Every taken piece back where it came from, the last first.
void PutBack(std::vector<TTakenPiece>& taken) {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
        if (!it->From->AddItemAt(it->Slot, it->Piece) && !it->From->AddItem(it->Piece))
            WriteLogInfo(fmt::format("Exchange: {} x{} of {} could not be put back", it->Piece.Name.View(),
                                     it->Piece.Count, it->From->OwnerName()));
    taken.clear();
}

}  // namespace

bool TShowWindowClass::BuildExchangeItem(const TExchangeItem& line, TItemData& out) {
    out = TItemData{};
    if (!InUse(line) || !ItemClass->GetItemData(line.Name, out)) return false;
    out.Count = line.Count;
    out.Color = uint8_t(line.Color);
    out.Upgrade = line.Upgrade;
    out.CurDurability = line.CurDurability;
    out.Durability = line.MaxDurability;
    out.AddAttrib = line.AddAttrib;
    if (out.Upgrade > 0) JobClass->ApplyUpgradeBonus(out);
    if (out.AddAttrib != 0) ItemClass->GetAddAttribData(out);
    return true;
}

TUser* TShowWindowClass::ExchangePartner(bool anyMap) const {
    const int32_t id = exchange_.PartnerId;
    if (id == 0 || id == owner_.BasicData.Id) return nullptr;
    TUser* online = UserList->GetUserById(id);
    // A player who left may still stand on the map until its pass ends; it trades no more.
    TUser* partner = anyMap ? online : dynamic_cast<TUser*>(FindObject(id));
    if (!partner || partner != online || !partner->ShowWindowClass) return nullptr;
    return partner->ShowWindowClass->exchange_.PartnerId == owner_.BasicData.Id ? partner : nullptr;
}

void TShowWindowClass::SendExchangeMessage(uint16_t msg, TUser* partner) {
    const int32_t partnerId = exchange_.PartnerId;
    if (partner) {
        TSubData sub;
        partner->FieldProc(partner->BasicData.Id, msg, owner_.BasicData, sub);
    }
    // The owner's own copy, as its handler takes one from the partner.
    if (msg == FM_CLOSEWINDOW) CloseWindow();
    else ShowExchangeFrom(partnerId);
}

bool TShowWindowClass::StartExchange(int32_t targetId) {
    if (exchange_.PartnerId != 0) SendExchangeMessage(FM_CLOSEWINDOW, ExchangePartner());
    auto* target = dynamic_cast<TUser*>(FindObject(targetId));
    if (!target || target == &owner_ || !target->ShowWindowClass) return false;
    TShowWindowClass& theirs = *target->ShowWindowClass;
    if (theirs.exchange_.PartnerId != 0) {
        sender_.SendChatMessage(target->Name + TranslateText(K("님은 다른분과 교환중입니다.")), kRefusalStyle);
        return false;
    }
    exchange_ = {};
    exchange_.PartnerId = targetId;
    exchange_.PartnerName = CutCp949(target->Name, kPartnerNameMax);
    TExchangeData record;
    record.PartnerId = owner_.BasicData.Id;
    record.PartnerName = CutCp949(owner_.Name, kPartnerNameMax);
    theirs.SetExchangeData(record);
    SendExchangeMessage(FM_SHOWEXCHANGE, target);
    return kind_ == WK_EXCHANGE;
}

void TShowWindowClass::ShowExchangeFrom(int32_t senderId) {
    if (senderId == 0 || senderId != exchange_.PartnerId) return;
    auto* partner = dynamic_cast<TUser*>(FindObject(senderId));
    if (partner && partner->ShowWindowClass) ShowExchangeWindow(exchange_, partner->ShowWindowClass->exchange_);
}

bool TShowWindowClass::ShowExchangeWindow(const TExchangeData& own, const TExchangeData& partner) {
    if (kind_ != WK_NONE && kind_ != WK_EXCHANGE) {
        Say(sender_, K("먼저 현재 열려진 창을 닫아주세요"), kRefusalStyle);
        return false;
    }
    SetKind(WK_EXCHANGE, 0);
    boExchangeOpen_ = 1;
    sender_.SendExchangeWindow(partner.PartnerName, own.PartnerName, SideOf(own), SideOf(partner));
    return true;
}

bool TShowWindowClass::AddExchangeItem(const TItemData& item) {
    const int line = OfferLineFor(exchange_, item);
    if (line == kOfferedAlready) Say(sender_, K("이미 같은 이름의 아이템이 있습니다"), kOfferStyle);
    else if (line == kNoFreeLine) Say(sender_, K("더 이상 추가할 수 없습니다"), kOfferStyle);
    return line >= 0;
}

void TShowWindowClass::ExchangeCountAnswer(const TCountAnswer& answer) {
    if (kind_ != WK_EXCHANGE) return;
    CloseCountWindow();
    TItemData item;
    if (!inventory_.ViewItem(answer.Slot, item)) return;
    if (item.Kind == kKindNotExchanged || item.boNotExchange) {
        Say(sender_, K("교환할 수 없는 아이템입니다"), kRefusalStyle);
        return;
    }
    const int free = OfferLineFor(exchange_, item);
    if (free == kOfferedAlready) {
        Say(sender_, K("이미 같은 이름의 아이템이 있습니다."), kOfferStyle);
        return;
    }
    TUser* partner = ExchangePartner();
    if (!partner) {
        Say(sender_, K("교환중인 사용자를 찾을 수 없습니다."), kOfferStyle);
        return;
    }
    if (free == kNoFreeLine) {
        Say(sender_, K("더이상 추가할 수 없습니다"), kOfferStyle);
        return;
    }
    // The count is not held against the stack here: the check that follows finds no slot
    // with that many and ends the exchange.
    TExchangeItem& line = exchange_.Items[size_t(free)];
    line.Shape = uint16_t(item.Shape);
    line.Name = CutCp949(item.Name.View(), kLineNameMax);
    line.ViewName = CutCp949(item.ViewName.View(), kLineNameMax);
    line.Count = answer.Count;
    line.Color = item.Color;
    line.Upgrade = item.Upgrade;
    line.AddAttrib = item.AddAttrib;
    line.CurDurability = item.CurDurability;
    line.MaxDurability = item.Durability;
    line.Slot = answer.Slot;
    SendExchangeMessage(CheckExchangeItems() ? FM_SHOWEXCHANGE : FM_CLOSEWINDOW, partner);
}

bool TShowWindowClass::CheckExchangeItems() {
    for (TExchangeItem& line : exchange_.Items) {
        if (!InUse(line)) continue;
        const TItemData offered = OfferedItem(line);
        bool found = false;
        for (int32_t slot = 0; slot < THaveItemClass::kSlotCount && !found; ++slot) {
            if (!inventory_.MatchesOffer(slot, offered)) continue;
            line.Slot = uint16_t(slot);
            found = true;
        }
        if (!found) return false;
    }
    return true;
}

bool TShowWindowClass::HasRoomForExchange(const TExchangeData& partner) const {
    THaveItemClass::TTakenCounts taken{};
    for (const TExchangeItem& line : exchange_.Items)
        if (InUse(line) && line.Slot < taken.size()) taken[line.Slot] += line.Count;
    std::vector<TItemData> arriving;
    for (const TExchangeItem& line : partner.Items) {
        if (!InUse(line)) continue;
        if (!BuildExchangeItem(line, arriving.emplace_back())) return false;
    }
    return inventory_.HasRoomForAll(arriving.data(), arriving.size(), &taken);
}

bool TShowWindowClass::CanGiveExchangeItems(const TExchangeData& own) const {
    for (const TExchangeItem& line : own.Items)
        if (InUse(line) && !inventory_.MatchesOffer(line.Slot, OfferedItem(line))) return false;
    return true;
}

bool TShowWindowClass::RemoveExchangeItems(const TExchangeData& own, const TBasicData& receiver,
                                           std::string_view receiverText) {
    std::vector<TTakenPiece> taken;
    if (TakeOffer(inventory_, owner_.ServerId, own, receiver, receiverText, taken)) return true;
    PutBack(taken);
    return false;
}

bool TShowWindowClass::ReceiveExchangeItems(const TBasicData& giver, const TExchangeData& giverRecord,
                                            std::string_view giverText) {
    bool all = true;
    for (const TExchangeItem& line : giverRecord.Items) {
        if (!InUse(line)) continue;
        TItemData item;
        if (BuildExchangeItem(line, item)) {
            SetItemDropInfo(item, owner_.ServerId, giver, giverText);
            if (inventory_.AddItem(item)) continue;
        }
        // The placement was simulated before anything moved; this is a fault of that check.
        WriteLogInfo(fmt::format("Exchange: {} x{} from {} found no place with {}", line.Name, line.Count,
                                 GetFixedText(giver.Name), owner_.Name));
        all = false;
    }
    return all;
}

void TShowWindowClass::ClickExchange() {
    if (boExchangeOpen_ == 1 && kind_ != WK_EXCHANGE) {
        ReportBadUser(TBadUserTag::ClickExchange01);
        return;
    }
    // Without an exchange window open there is nothing to press.
    if (kind_ != WK_EXCHANGE || exchange_.PartnerId == 0) return;
    exchange_.boOk = exchange_.boOk ? 0 : 1;
    TUser* partner = ExchangePartner();
    if (exchange_.boOk == 0 || (partner && partner->ShowWindowClass->exchange_.boOk == 0)) {
        SendExchangeMessage(partner ? FM_SHOWEXCHANGE : FM_CLOSEWINDOW, partner);
        return;
    }
    auto* self = dynamic_cast<TUser*>(&owner_);
    const auto close = [&] { SendExchangeMessage(FM_CLOSEWINDOW, partner); };
    if (!partner || !self || partner->ShowWindowClass->kind_ != WK_EXCHANGE) return close();
    if (!CheckExchangeItems() || !partner->CheckExchangeItems()) return close();
    const TExchangeData mine = exchange_, theirs = partner->GetExchangeData();
    if (!HasRoomForExchange(theirs) || !partner->HasRoomForExchange(mine)) return close();
    if (!CanGiveExchangeItems(mine)) return ReportBadUser(TBadUserTag::ClickExchange03);
    if (!partner->CanGiveExchangeItems(theirs))
        return partner->ShowWindowClass->ReportBadUser(TBadUserTag::ClickExchange02);

    std::vector<TTakenPiece> taken;
    if (!TakeOffer(inventory_, owner_.ServerId, mine, partner->BasicData, partner->IpText, taken) ||
        !TakeOffer(*partner->HaveItem, partner->ServerId, theirs, owner_.BasicData, owner_.IpText, taken)) {
        PutBack(taken);
        WriteLogInfo(
            fmt::format("Exchange of {} and {} ended: an offer could not be taken", owner_.Name, partner->Name));
        return close();
    }
    ReceiveExchangeItems(partner->BasicData, theirs, partner->IpText);
    partner->ReceiveExchangeItems(owner_.BasicData, mine, owner_.IpText);
    close();
    // Both records are saved at once: the database must not keep one side's old record
    // while the other's new one is already written.
    self->SaveRecordNow();
    partner->SaveRecordNow();
}

void TShowWindowClass::CancelExchange() {
    if (exchange_.PartnerId == 0) return;
    Say(sender_, K("교환을 취소하셨습니다"), kRefusalStyle);
    TUser* partner = ExchangePartner(true);
    if (partner) Say(partner->SendClass, K("교환이 취소되었습니다"), kRefusalStyle);
    SendExchangeMessage(FM_CLOSEWINDOW, partner);
    exchange_ = {};
}

// ---- the player's hand-overs to its window object

TExchangeData TUser::GetExchangeData() const { return ShowWindowClass->GetExchangeData(); }
void TUser::SetExchangeData(const TExchangeData& data) { ShowWindowClass->SetExchangeData(data); }
bool TUser::CheckExchangeItems() { return ShowWindowClass->CheckExchangeItems(); }
bool TUser::HasRoomForExchange(const TExchangeData& partner) const {
    return ShowWindowClass->HasRoomForExchange(partner);
}
bool TUser::CanGiveExchangeItems(const TExchangeData& own) const { return ShowWindowClass->CanGiveExchangeItems(own); }
bool TUser::RemoveExchangeItems(const TExchangeData& own, const TBasicData& receiver, std::string_view receiverText) {
    return ShowWindowClass->RemoveExchangeItems(own, receiver, receiverText);
}
bool TUser::ReceiveExchangeItems(const TBasicData& giver, const TExchangeData& giverRecord,
                                 std::string_view giverText) {
    return ShowWindowClass->ReceiveExchangeItems(giver, giverRecord, giverText);
}
