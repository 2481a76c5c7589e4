// The answers the client sends for the server's windows: counts, confirmations and the guild
// martial-art form. Each answer is taken only while its window is open; the answers that
// belong to the exchange, storage, trade and shop windows live in those windows' files and are
// called from the tables here.
#include "character/uUserSubItem.h"
#include "character/uUserSubJob.h"
#include "character/uUserSubWindow.h"
#include "creatures/uGuild.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uNameCheck.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/ItemObj.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// A count answer's request kind names the window it belongs to; the answer is taken only while
// that window is open (with its sub-kind where it has one, and its work copy where it needs one).
constexpr uint8_t kAnySubKind = 0xFF;
struct TCountRow {
    uint32_t Request;
    uint8_t Window;
    uint8_t SubKind;
    bool NeedsCopy;
};
constexpr std::array<TCountRow, 12> kCountRows{{
    {CR_DROP, WK_COUNT, kAnySubKind, false},
    {CR_EXCHANGEADD, WK_EXCHANGE, kAnySubKind, false},
    {CR_ITEMLOGIN, WK_ITEMLOG, kAnySubKind, true},
    {CR_ITEMLOGOUT, WK_ITEMLOG, kAnySubKind, true},
    {CR_TRADESELL, WK_TRADE, WS_TRADEBUYS, true},
    {CR_TRADEBUY, WK_TRADE, WS_TRADESELLS, true},
    {CR_JOBIN, WK_COUNT, kAnySubKind, false},
    {CR_JOBOUT, WK_COUNT, kAnySubKind, false},
    {CR_SHOPSELL, WK_SHOP, WS_SHOPSELL, true},
    {CR_SHOPBUY, WK_SHOP, WS_SHOPSTOCK, true},
    {CR_SMELT, WK_COUNT, kAnySubKind, false},
    {CR_EXCHANGERECIPE, WK_COUNT, kAnySubKind, false},
}};

// A confirmation for a window that is not open is a tampered client.
struct TConfirmRow {
    uint8_t Confirm;
    uint8_t Window;
    TBadUserTag Tag;
};
constexpr std::array<TConfirmRow, 5> kConfirmRows{{
    {CK_ITEMLOG, WK_ITEMLOG, TBadUserTag::ConfirmSsamzie},
    {CK_ALERT, WK_ALERT, TBadUserTag::ConfirmAlert},
    {CK_ALLIANCE, WK_ALLIANCE, TBadUserTag::ConfirmAgree},
    {CK_TRADE, WK_TRADE, TBadUserTag::ConfirmTrade},
    {CK_SHOP, WK_SHOP, TBadUserTag::ConfirmSale},
}};

constexpr uint8_t kAnswerOk = 1;

// What leaves the inventory for the crafting window is stamped as handed to it.
TBasicData CraftingWindowSender(const TBasicData& at) {
    TBasicData s{};
    s.Race = RACE_NPC;
    s.X = at.X;
    s.Y = at.Y;
    SetFixedText(s.Name, K("기술창"));
    return s;
}
// The client answers the alliance question with this sub-kind.
constexpr uint8_t kAllianceAnswerSubKind = 1;

// A guild martial art costs this many of the item named "금화", whatever the money item is.
constexpr int32_t kGuildMagicPrice = 40;
constexpr int32_t kGuildMagicSkillExp = 100;
constexpr uint8_t kGuildMagicEffectColor = 1;

// The name goes into a table file as a row key: nothing that could split a row or a cell.
bool IsSafeGuildMagicName(std::string_view name) {
    return !name.empty() && name.find_first_of(",\r\n\"") == std::string_view::npos && IsValidNameChars(name);
}

// The form's 17 figures in their order, into the record a guild art is built from.
void FillGuildMagicFigures(TMagicData& art, const std::array<uint16_t, 17>& f) {
    TLifeData& l = art.BaseLifeData;
    int32_t* const fields[] = {&l.AttackSpeed,
                               &l.DamageBody,
                               &l.Recovery,
                               &l.Avoid,
                               &l.Accuracy,
                               &l.KeepRecovery,
                               &l.DamageHead,
                               &l.DamageArm,
                               &l.DamageLeg,
                               &l.ArmorBody,
                               &l.ArmorHead,
                               &l.ArmorArm,
                               &l.ArmorLeg,
                               &art.EventCost[mcOutPower],
                               &art.EventCost[mcInPower],
                               &art.EventCost[mcMagic],
                               &art.EventCost[mcLife]};
    static_assert(std::size(fields) == 17);
    for (size_t i = 0; i < f.size(); ++i) *fields[i] = f[i];
}

}  // namespace

// ---- count answers

void TShowWindowClass::CloseCountWindow() {
    request_ = {};
    // A recipe an NPC asked for is made through its own count window only.
    if (owner_.HaveJob) owner_.HaveJob->ClearPendingNames();
    switch (kind_) {
    case WK_EXCHANGE:
    case WK_ITEMLOG:
    case WK_HELP:
    case WK_TRADE:
    case WK_SHOP:
    case WK_MARKET: return;
    default: SetKind(WK_NONE, 0);
    }
}

void TShowWindowClass::CountWindowAnswer(const TCountAnswer& answer) {
    // Only the answer to the question asked: a client cannot pick another answer's handler.
    // Taking items out of crafting is never asked; it is taken only in place of the answer to a
    // drag into the crafting window, and only for the crafting slot that drag named.
    const bool asked = request_.Open && answer.RequestKind == request_.Kind && answer.Slot == request_.Slot &&
                       answer.Parameter == request_.Parameter;
    const bool craftingOut = request_.Open && request_.Kind == CR_JOBIN && answer.RequestKind == CR_JOBOUT &&
                             answer.Slot == request_.Parameter;
    if (!asked && !craftingOut) return;
    if (answer.Ok == 0) {
        CloseCountWindow();
        return;
    }
    if (answer.Count < 1) {
        sender_.SendChatMessage(T(K("수량을 정확히 입력해주세요")), 2);
        return;
    }
    if (answer.Count > kMaxCountAnswer) {
        sender_.SendChatMessage(T(K("수량이 초과되었습니다")), 2);
        CloseCountWindow();
        return;
    }
    DispatchCount(answer);
}

void TShowWindowClass::DispatchCount(const TCountAnswer& answer) {
    const auto row = std::find_if(kCountRows.begin(), kCountRows.end(),
                                  [&](const TCountRow& r) { return r.Request == answer.RequestKind; });
    // Kinds without an answer, and answers whose window is not open, do nothing.
    if (row == kCountRows.end() || kind_ != row->Window || (row->SubKind != kAnySubKind && subKind_ != row->SubKind) ||
        (row->NeedsCopy && !workCopy_))
        return;
    // One line per kind.
    switch (answer.RequestKind) {
    case CR_DROP: DropAnswer(answer); return;
    case CR_JOBIN: JobInAnswer(answer); return;
    case CR_JOBOUT: JobOutAnswer(answer); return;
    case CR_EXCHANGEADD: ExchangeCountAnswer(answer); return;
    case CR_ITEMLOGIN: ItemLogInAnswer(answer); return;
    case CR_ITEMLOGOUT: ItemLogOutAnswer(answer); return;
    case CR_TRADESELL:
        SellToListAnswer(answer);
        CloseCountWindow();
        return;
    case CR_TRADEBUY:
        BuyFromListAnswer(answer);
        CloseCountWindow();
        return;
    case CR_SHOPSELL:
        SellToListAnswer(answer);
        CloseCountWindow();
        return;
    case CR_SHOPBUY:
        BuyFromListAnswer(answer);
        CloseCountWindow();
        return;
    case CR_SMELT:
    case CR_EXCHANGERECIPE: RecipeAnswer(answer); return;
    default: CloseCountWindow(); return;
    }
}

void TShowWindowClass::DropAnswer(const TCountAnswer& answer) {
    TItemData item;
    if (!inventory_.ViewItem(answer.Slot, item)) return;
    if (item.boNotDrop) {
        sender_.SendChatMessage(T(K("땅에 놓을 수 없는 아이템입니다")), 2);
        return;
    }
    // Checked before the map takes anything: the slot gives up what the ground gets.
    if (item.Count < answer.Count) {
        CloseCountWindow();
        return;
    }
    TBasicData& self = owner_.BasicData;
    self.NextX = self.X;
    self.NextY = self.Y;
    TSubData drop;
    drop.ItemData = item;
    SetItemDropInfo(drop.ItemData, owner_.ServerId, self, owner_.IpText);
    drop.ItemData.Count = answer.Count;
    drop.ServerId = owner_.ServerId;
    if (owner_.Phone && owner_.Phone->SendMessage(1, FM_ADDITEM, drop, self) == 0) {
        TBasicData ground{};
        ground.Race = RACE_NPC;
        ground.X = self.X;
        ground.Y = self.Y;
        SetFixedText(ground.Name, K("바닥"));
        TItemData moved = drop.ItemData;
        SetItemDropInfo(moved, owner_.ServerId, ground, "");
        if (!inventory_.DeleteItem(answer.Slot, answer.Count, moved))
            WriteLogInfo(fmt::format("Drop of {} x{} placed but slot {} of {} refused it", item.Name.Str(),
                                     answer.Count, answer.Slot, owner_.Name));
    } else {
        sender_.SendChatMessage(T(K("이곳에는 내려놓을 수 없습니다")), 2);
    }
    CloseCountWindow();
}

void TShowWindowClass::JobInAnswer(const TCountAnswer& answer) {
    THaveJobClass& job = *owner_.HaveJob;
    TItemData item;
    if (!inventory_.ViewItem(answer.Slot, item)) return;
    if (item.boNotSkill) {
        sender_.SendChatMessage(T(K("넣을 수 없는 아이템입니다.")), 2);
        CloseCountWindow();
        return;
    }
    if (item.Count < answer.Count) {
        CloseCountWindow();
        return;
    }
    if (answer.Parameter > THaveJobClass::kProductSlot) return;
    const bool product = answer.Parameter == THaveJobClass::kProductSlot;
    if (product ? !job.IsProductSlotEmpty() : job.FindMaterialSlot(item) < 0) {
        sender_.SendChatMessage(T(K("더 이상 추가할 수 없습니다")), 2);
        return;
    }
    TItemData piece = item;
    SetItemDropInfo(piece, owner_.ServerId, CraftingWindowSender(owner_.BasicData), "");
    piece.Count = answer.Count;
    // The crafting slots' own tests come before the inventory gives anything up.
    if (product ? !job.CanPutToSlot(answer.Parameter, piece) : !job.CanAddMaterial(piece)) return;
    if (!inventory_.DeleteItem(answer.Slot, answer.Count, piece)) return;
    if (product ? !job.PutToSlot(answer.Parameter, piece) : !job.AddMaterial(piece)) {
        inventory_.AddItemAt(answer.Slot, piece);
        WriteLogInfo(fmt::format("Crafting slot refused {} x{} of {} after its test", item.Name.Str(), answer.Count,
                                 owner_.Name));
        return;
    }
    inventory_.RefreshCarriedValues();
    CloseCountWindow();
}

void TShowWindowClass::JobOutAnswer(const TCountAnswer& answer) {
    THaveJobClass& job = *owner_.HaveJob;
    TItemData item;
    if (!job.ViewSlot(answer.Slot, item)) return;
    if (item.Count < answer.Count) {
        CloseCountWindow();
        return;
    }
    item.Count = answer.Count;
    if (inventory_.FindRoomFor(item) < 0) return;
    // Placed first, then taken: a refusal of both places leaves the crafting slot whole.
    if (!inventory_.AddItemAt(answer.Parameter, item) && !inventory_.AddItem(item)) return;
    job.TakeFromSlot(answer.Slot, answer.Count);
    CloseCountWindow();
}

void TShowWindowClass::RecipeAnswer(const TCountAnswer& answer) {
    const bool smelt = answer.RequestKind == CR_SMELT;
    const THaveJobClass* job = owner_.HaveJob.get();
    const std::string pending = !job ? "" : smelt ? job->PendingSmeltName() : job->PendingExchangeName();
    TSmeltItemData recipe;
    if (pending.empty() ||
        !(smelt ? ItemClass->GetSmeltItemData(pending, recipe) : ItemClass->GetSmeltItemData2(pending, recipe)))
        return;
    TItemData material, product;
    // A row that asks nothing or pays the player makes nothing.
    if (!inventory_.ViewItem(answer.Slot, material) || !(material.Name == recipe.NeedItem.Name) ||
        !ItemClass->GetItemData(recipe.Name.View(), product) || recipe.NeedItem.Count < 1 || recipe.Price < 0)
        return;
    const int64_t need = int64_t(answer.Count) * recipe.NeedItem.Count;
    if (need > material.Count) {
        sender_.SendChatMessage(TranslateFormat(K("%s의 수량이 부족합니다"), {material.Name.Str()}), 2);
        CloseCountWindow();
        return;
    }
    // The fee is paid from what is left once the materials are gone: they may be the money.
    const int64_t cost = int64_t(recipe.Price) * answer.Count;
    if (cost > 0 && !CanPayAfterTaking(answer.Slot, int32_t(need), cost)) {
        sender_.SendChatMessage(T(smelt ? K("제련비용이 부족합니다") : K("교환비용이 부족합니다")), 2);
        CloseCountWindow();
        return;
    }
    // A product that does not stack arrives as single pieces, one slot each.
    std::vector<TItemData> products;
    if (product.boDouble) {
        product.Count = answer.Count;
        products.push_back(product);
    } else if (answer.Count <= THaveItemClass::kSlotCount) {
        product.Count = 1;
        products.assign(size_t(answer.Count), product);
    }
    THaveItemClass::TTakenCounts taken{};
    taken[answer.Slot] = int32_t(need);
    if (products.empty() || !inventory_.HasRoomForAll(products.data(), products.size(), &taken)) {
        sender_.SendChatMessage(T(K("아이템창의 공간이 부족합니다")), 2);
        CloseCountWindow();
        return;
    }
    TItemData moved = material;
    moved.Count = int32_t(need);
    if (!inventory_.DeleteItem(answer.Slot, moved.Count, moved)) return;
    if (cost > 0 && !inventory_.PayMoney(int32_t(cost))) {
        inventory_.AddItemAt(answer.Slot, moved);
        return;
    }
    for (const TItemData& piece : products)
        if (!inventory_.AddItem(piece))
            WriteLogInfo(fmt::format("Recipe {} of {}: a product found no place", pending, owner_.Name));
    // The player reads the product as the item table shows it, not its row name.
    sender_.SendEventText(TranslateFormat(K("%s %d개 획득"), {product.ViewName.Str(), answer.Count}));
    CloseCountWindow();
}

bool TShowWindowClass::CanPayAfterTaking(int32_t slot, int32_t count, int64_t cost) const {
    // As the fee is paid: from the first money slot that holds it whole.
    for (int32_t i = 0; i < THaveItemClass::kSlotCount; ++i) {
        TItemData money;
        if (!inventory_.ViewItem(i, money) || !(money.Name == GameIni().GOLD)) continue;
        if (int64_t(money.Count) - (i == slot ? count : 0) >= cost) return true;
    }
    return false;
}

// ---- confirm answers

void TShowWindowClass::ConfirmWindowAnswer(uint8_t confirmKind, uint8_t subKind, uint8_t answer) {
    const auto row = std::find_if(kConfirmRows.begin(), kConfirmRows.end(),
                                  [&](const TConfirmRow& r) { return r.Confirm == confirmKind; });
    if (row == kConfirmRows.end()) return;
    if (kind_ != row->Window) {
        ReportBadUser(row->Tag);
        return;
    }
    // One line per kind; whatever an answer left unsettled is cancelled by the common end below.
    switch (confirmKind) {
    case CK_ALERT: AlertAnswer(answer); break;
    case CK_ALLIANCE: AllianceAnswer(subKind, answer); break;
    case CK_ITEMLOG: ItemLogConfirm(answer); break;
    case CK_TRADE: ConfirmTradeAnswer(answer == kAnswerOk); break;
    case CK_SHOP: ConfirmShopAnswer(answer == kAnswerOk); break;
    default: break;
    }
    EndConfirm();
}

void TShowWindowClass::EndConfirm() {
    CancelWorkWindow();
    request_ = {};
    SetKind(WK_NONE, 0);
    openerId_ = 0;
    openerServerId_ = 0;
    shopNpcId_ = 0;
}

void TShowWindowClass::AlertAnswer(uint8_t answer) {
    // The alert's own record says whether it asked for agreement: the client's sub-kind byte
    // could pass an agreement off as a notice.
    if (subKind_ == WS_ALERTAGREE && answer != kAnswerOk) ConnectorList->CloseByName(owner_.Name);
}

void TShowWindowClass::AllianceAnswer(uint8_t subKind, uint8_t answer) {
    auto* user = dynamic_cast<TUser*>(&owner_);
    if (subKind != kAllianceAnswerSubKind || !user) return;
    const std::string own = user->AllyOwnGuild, proposing = user->AllyProposingGuild;
    user->AllyOwnGuild.clear();
    user->AllyProposingGuild.clear();
    if (own.empty() || proposing.empty()) return;
    if (answer == kAnswerOk) {
        TSubData toOwn;
        SetFixedText(toOwn.GuildName, proposing);
        GuildList->SendGuildMessage(own, FM_ADDALLY, toOwn);
        TSubData toProposing;
        SetFixedText(toProposing.GuildName, own);
        GuildList->SendGuildMessage(proposing, FM_ADDALLY, toProposing);
        return;
    }
    for (const std::string& guild : {own, proposing}) {
        TSubData refusal;
        refusal.SetText(T(K("동맹 제의가 거절 되었습니다")));
        GuildList->SendGuildMessage(guild, FM_SAYTEXT, refusal);
    }
}

// ---- the guild martial-art form

void TShowWindowClass::MakeGuildMagic(std::string_view guildName, const TGuildMagicRequest& form) {
    if (kind_ != WK_GUILDMAGIC) {
        ReportBadUser(TBadUserTag::MakeGuildMagic);
        return;
    }
    SetKind(WK_NONE, 0);
    if (guildName.empty() || !GuildList->GetGuildByName(guildName)) return;
    TGuildStone* guild = GuildList->GetGuildByName(guildName);
    if (!guild->IsGuildSysop(owner_.Name)) {
        sender_.SendChatMessage(T(K("문파무공 신청은 문주만 가능합니다")), 2);
        return;
    }
    if (!guild->GetGuildMagicName().empty()) {
        sender_.SendChatMessage(T(K("이미 문파무공이 있습니다")), 2);
        return;
    }
    TItemData price;
    if (!ItemClass->GetItemData(T(K("금화")), price)) return;
    price.Count = kGuildMagicPrice;
    if (!inventory_.HasItem(price)) {
        sender_.SendChatMessage(T(K("문파무공 신청시에는 금화 40개가 필요합니다")), 2);
        return;
    }
    if (!IsSafeGuildMagicName(form.Name)) {
        sender_.SendChatMessage(T(K("사용할 수 없는 문파무공명입니다")), 2);
        return;
    }
    TMagicData art{};
    art.Name.Set(form.Name);
    art.boGuildMagic = 1;
    art.MagicType = form.MagicType;
    art.Shape = form.MagicType + 1;
    art.EffectColor = kGuildMagicEffectColor;
    art.SkillExp = kGuildMagicSkillExp;
    FillGuildMagicFigures(art, form.Figures);
    std::string refusal;
    if (!MagicClass->CheckGuildMagic(art, refusal)) {
        if (!refusal.empty()) sender_.SendChatMessage(refusal, 2);
        return;
    }
    // The price leaves first; a table that will not take the art gives it back.
    if (!inventory_.DeleteItemByData(price)) return;
    if (!MagicClass->AddGuildMagic(art, guildName)) {
        inventory_.AddItem(price);
        sender_.SendChatMessage(T(K("문파무공을 추가할 수 없습니다")), 2);
        return;
    }
    guild = GuildList->GetGuildByName(guildName);
    if (!guild) {
        inventory_.AddItem(price);
        sender_.SendChatMessage(T(K("가입된 문파를 찾을 수 없습니다")), 2);
        return;
    }
    guild->SetGuildMagic(art.Name.View());
    sender_.SendChatMessage(TranslateFormat(K("%s문의 문파무공은 %s입니다"), {std::string(guildName), art.Name.Str()}),
                            2);
}
