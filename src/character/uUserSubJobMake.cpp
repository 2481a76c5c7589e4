// Making, processing, smelting and gathering: what the crafting window turns into new items,
// the count window an NPC's smelting or recipe exchange opens, and the units a gathering spot
// yields. Both rolls draw from the process generator, so tests script them.
#include "character/uUserSubAttrib.h"
#include "character/uUserSubItem.h"
#include "character/uUserSubJob.h"
#include "character/uUserSubWindow.h"
#include "frame/uUdpReport.h"
#include "frame/uVyrString.h"
#include "gamedata/svAddAttrib.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svItemMaterial.h"
#include "gamedata/svJob.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "player/uSendCls.h"
#include "world/BasicData.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// A gathering unit is due once the progress passes this.
constexpr int32_t kGatherUnit = 100;
// The making roll is 0..100, the upgrade roll 0..99.
constexpr int32_t kMakeRollRange = 101;
constexpr int32_t kUpgradeRollRange = 100;
// A product rate of this or more is made without a roll.
constexpr int32_t kSureRate = 100;
constexpr uint8_t kAttribItemKind = 43;
constexpr uint8_t kQuestMarkKind = 39;
constexpr uint8_t kBoosterKind = 31;
// Upgrades from this step on are told to every player.
constexpr int32_t kCongratulatedStep = 3;
constexpr int32_t kReagentLevels = 4;
constexpr int32_t kItemGrades = 10;

// The wear class an attribute item must name: 1 clothes and armour, 2 hats, 3 weapons.
int32_t AttribWearClass(uint8_t wearPos) {
    switch (wearPos) {
    case 1:
    case 3:
    case 8: return 1;
    case 6: return 2;
    case 9: return 3;
    default: return 0;
    }
}

bool TakesReagent(uint8_t wearPos) {
    return wearPos == 1 || wearPos == 3 || wearPos == 6 || wearPos == 8 || wearPos == 9;
}

const std::string& ReagentName(int32_t level) {
    const TGameIni& ini = GameIni();
    const std::array<const std::string*, kReagentLevels> names{&ini.DEF_ITEMPROCESS1, &ini.DEF_ITEMPROCESS2,
                                                               &ini.DEF_ITEMPROCESS3, &ini.DEF_ITEMPROCESS4};
    return *names[size_t(level - 1)];
}

void ReportObject(const std::string& text) { UdpReporter->Report(TUdpTarget::Object, text); }

}  // namespace

// ---- making

std::string THaveJobClass::GetMaterialKey() const {
    std::string key;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (slots_[size_t(i)].Empty()) continue;
        if (!key.empty()) key += ',';
        key += slots_[size_t(i)]->Name.Str() + ":" + std::to_string(slots_[size_t(i)].Count);
    }
    return key;
}

void THaveJobClass::MakeItem() {
    if (!Free(kProductSlot)) {
        SendResult(false, T(K("이미 아이템이 존재합니다")));
        return;
    }
    bool anyMaterial = false;
    for (int32_t i = 0; i < kMaterialSlots; ++i) anyMaterial |= !slots_[size_t(i)].Empty();
    if (!anyMaterial) {
        SendResult(false, T(K("재료가 없습니다")));
        return;
    }
    if (!HasJob()) {
        SendResult(false, T(K("직업을 선택하지 않았습니다")));
        return;
    }
    const std::string product = ItemMaterialClass->GetProductName(jobKind_, GetMaterialKey());
    if (product.empty()) {
        SendResult(false, T(K("아이템 제조에 실패하였습니다")));
        Announce(T(K("재료조합이 맞지 않습니다")));
        return;
    }
    const bool made = TryMake(product);
    if (made) {
        SendResult(true, T(K("아이템 제조에 성공하였습니다")));
        ReportObject("Make:" + product + ",1,");
    } else {
        SendResult(false, T(K("아이템 제조에 실패하였습니다")));
    }
    Announce(made ? TranslateFormat(K("%s님이 %s 제조에 성공하였습니다"), {owner_.Name, product})
                  : TranslateFormat(K("%s님이 %s 제조에 실패하였습니다"), {owner_.Name, product}));
    const TItemData* kind = ItemClass->FindItem(product);
    if (kind && kind->Grade == 1)
        UserList->SendAllCongratulation(
            made ? TranslateFormat(K("%s님이 %s 제조에,성공하였습니다"), {owner_.Name, product})
                 : TranslateFormat(K("%s님이 %s 제조에,실패하였습니다"), {owner_.Name, product}));
}

bool THaveJobClass::TryMake(std::string_view productName) {
    TItemData item;
    if (!ItemClass->GetItemData(productName, item) || item.Name.Empty() || !Free(kProductSlot) || item.Grade < 1 ||
        item.Grade > kItemGrades)
        return false;
    TJobGradeData row;
    if (!JobClass->GetGradeData(jobGrade_, row)) return false;
    // A better product than the grade may make costs the materials.
    if (item.Grade < row.MaxItemGrade) {
        ClearSlots();
        return false;
    }
    const int32_t rate = row.GradeRate[item.Grade - 1];
    if (item.SuccessRate < kSureRate && RandomInt(kMakeRollRange) > rate) {
        ClearSlots();
        ReportItem(K("@제조실패"), item);
        return false;
    }
    if (item.boTalentExp == 1) {
        // A sure product (rate above 90) costs talent.
        const int64_t gain = int64_t(90 - rate) * JobClass->GetMaxTalent(int16_t(item.Grade)) * 25 / 10;
        attrib_.AddTalentExp(int32_t(
            std::clamp<int64_t>(gain, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max())));
    }
    ClearSlots();
    PutProduct(item);
    const uint8_t grade = jobGrade_;
    RefreshGrade();
    if (jobGrade_ != grade) RefreshToolSound();
    return true;
}

bool THaveJobClass::PutProduct(const TItemData& item) {
    if (!Free(kProductSlot) || item.Name.Empty()) return false;
    slots_[kProductSlot].Set(item);
    ReportItem(K("@기술성공"), item);
    SendSlot(kProductSlot);
    return true;
}

// ---- processing

bool THaveJobClass::IsAttribAddSet() const {
    int32_t attribItems = 0;
    for (int32_t i = 0; i < kMaterialSlots; ++i)
        attribItems += !slots_[size_t(i)].Empty() && slots_[size_t(i)]->Kind == kAttribItemKind;
    const uint8_t role = slots_[kProductSlot]->RoleType;
    return attribItems == 1 && role >= 1 && role <= 4;
}

bool THaveJobClass::CheckAttribAdd(int32_t& value) const {
    value = 0;
    const THeldItem* attribItem = nullptr;
    for (int32_t i = 0; i < kMaterialSlots; ++i) {
        const THeldItem& s = slots_[size_t(i)];
        if (s.Empty()) continue;
        if (s->Kind != kAttribItemKind || attribItem) return false;
        attribItem = &s;
    }
    const THeldItem& product = slots_[kProductSlot];
    if (!attribItem || AttribWearClass(product->WearPos) != (*attribItem)->SpecialKind) return false;
    const int32_t needed = AddAttribClass->GetAttribItemCount(product->Grade);
    if (attribItem->Count != needed) return false;
    value = (*attribItem)->Attribute;
    return true;
}

void THaveJobClass::ApplyAttribAdd(int32_t value) {
    const THeldItem& product = slots_[kProductSlot];
    const int32_t n = AddAttribClass->RollGrade(AddAttribClass->GetMaxRange(product->Grade), value);
    if (n <= 0 || n > std::numeric_limits<uint8_t>::max()) return;
    TItemData item = product.View();
    item.AddAttrib = uint8_t(n);
    ItemClass->GetAddAttribData(item);
    ClearSlots();
    SendResult(true, T(K("속성이 추가되었습니다")));
    slots_[kProductSlot].Set(item);
    SendSlot(kProductSlot);
}

bool THaveJobClass::IsQuestUpgradeSet() const {
    std::array<bool, kMaterialSlots> seen{};
    for (int32_t i = 0; i < kMaterialSlots; ++i) {
        const THeldItem& s = slots_[size_t(i)];
        if (s.Empty() || s->Kind != kQuestMarkKind || s.Count != 1) return false;
        const int32_t mark = s->SpecialKind;
        if (mark < 1 || mark > kMaterialSlots || seen[size_t(mark - 1)]) return false;
        seen[size_t(mark - 1)] = true;
    }
    return true;
}

bool THaveJobClass::FindReagent(int32_t& level, int32_t& booster) const {
    level = 0;
    booster = 0;
    int32_t filled = 0;
    for (int32_t i = 0; i < kMaterialSlots; ++i) {
        const THeldItem& s = slots_[size_t(i)];
        if (s.Empty()) continue;
        ++filled;
        for (int32_t l = 1; l <= kReagentLevels && level == 0; ++l)
            if (s->Name == ReagentName(l)) level = l;
    }
    if (level == 0 || (filled != 1 && filled != 2)) return false;
    if (filled == 1) return true;
    for (int32_t i = 0; i < kMaterialSlots; ++i) {
        const THeldItem& s = slots_[size_t(i)];
        if (s.Empty() || s->Kind != kBoosterKind) continue;
        const TItemData* record = ItemClass->FindItem(s->Name.View());
        if (!record) continue;
        booster = record->SuccessRate;
        return true;
    }
    return false;
}

bool THaveJobClass::TryUpgrade(TItemData& item, int32_t level, int32_t booster) {
    int32_t base = 0;
    if (item.MaxUpgrade == 3) base = JobClass->GetUpgradeSuccessRate(int16_t(level));
    else if (item.MaxUpgrade == 4) base = JobClass->GetUpgradeDungeonRate(int16_t(level));
    else return false;
    const int64_t chance = int64_t(base) + int64_t(booster) * base / 100;
    if (RandomInt(kUpgradeRollRange) < chance) {
        ClearSlots();
        item.Upgrade += 1;
        JobClass->ApplyUpgradeBonus(item);
        PutProduct(item);
        return true;
    }
    ClearSlots();
    ReportItem(K("@가공실패"), item);
    return false;
}

void THaveJobClass::ProcessItem() {
    if (IsProductSlotEmpty()) {
        SendResult(false, T(K("가공할 아이템이 없습니다")));
        return;
    }
    const TItemData product = slots_[kProductSlot].View();
    if (IsAttribAddSet()) {
        int32_t value = 0;
        if (product.AddAttrib != 0) SendResult(false, T(K("이미 속성이 추가된 아이템입니다")));
        else if (!CheckAttribAdd(value))
            SendResult(false, T(K("다른 종류의 속성추가아이템이거나 속성아이템의 갯수가 맞지 않습니다")));
        else ApplyAttribAdd(value);
        return;
    }
    if (IsQuestUpgradeSet()) {
        if (product.Upgrade >= product.MaxUpgrade) {
            SendResult(false, T(K("더 이상 가공할 수 없습니다")));
            return;
        }
        TItemData item = product;
        item.Upgrade += 1;
        ClearSlots();
        JobClass->ApplyUpgradeBonus(item);
        ItemClass->GetAddAttribData(item);
        slots_[kProductSlot].Set(item);
        ReportItem(K("@명소가공"), item);
        SendSlot(kProductSlot);
        SendResult(true, T(K("퀘스트를 이용한 아이템 가공에 성공하였습니다")));
        return;
    }
    if (!HasJob()) {
        SendResult(false, T(K("직업을 선택하지 않았습니다")));
        return;
    }
    int32_t level = 0, booster = 0;
    if (!FindReagent(level, booster)) {
        SendResult(false, "");
        return;
    }
    if (!TakesReagent(product.WearPos)) return;
    if (product.boUpgrade == 0 || product.MaxUpgrade < level) {
        SendResult(false, T(K("아이템 가공에 실패하였습니다")));
        return;
    }
    if (level != product.Upgrade + 1) {
        const std::string text = T(K("아이템에 맞는 가공시약을 넣어주십시오"));
        Announce(text);
        SendResult(false, text);
        return;
    }
    TItemData item = product;
    const bool upgraded = TryUpgrade(item, level, booster);
    const int32_t step = product.Upgrade + 1;
    const std::string name = product.Name.Str();
    if (upgraded) {
        SendResult(true, T(K("아이템 가공에 성공하였습니다")));
        ReportObject("Process:" + name + ":" + std::to_string(step) + "," + std::to_string(product.Count) + ",");
    } else {
        SendResult(false, T(K("아이템 가공에 실패하였습니다")));
    }
    Announce(upgraded ? TranslateFormat(K("%s님이 %s %d단 가공에 성공하였습니다"), {owner_.Name, name, step})
                      : TranslateFormat(K("%s님이 %s %d단 가공에 실패하였습니다"), {owner_.Name, name, step}));
    if (step >= kCongratulatedStep)
        UserList->SendAllCongratulation(
            upgraded ? TranslateFormat(K("%s님이 %s %d단 가공에,성공하였습니다"), {owner_.Name, name, step})
                     : TranslateFormat(K("%s님이 %s %d단 가공에,실패하였습니다"), {owner_.Name, name, step}));
}

// ---- smelting and recipe exchange

namespace {

// The texts and table of one of the two NPC services that open a recipe count window.
struct TRecipeService {
    uint32_t Request;
    bool (TItemClass::*Recipe)(std::string_view, TSmeltItemData&) const;
    std::string_view Refusal;      // the recipe or its product is unknown
    std::string_view NeedsFormat;  // item name, needed item name, needed count
};

const TRecipeService& SmeltService() {
    static const TRecipeService s{CR_SMELT, &TItemClass::GetSmeltItemData, K("제련할 수 없습니다"),
                                  K("%s의 제련에는 %s %d개가 필요합니다")};
    return s;
}
const TRecipeService& ExchangeService() {
    static const TRecipeService s{CR_EXCHANGERECIPE, &TItemClass::GetSmeltItemData2, K("교환할 수 없습니다"),
                                  K("%s의 교환에는 %s %d개가 필요합니다")};
    return s;
}

}  // namespace

// Both services check the same things in the same order; only the table, texts and request
// kind differ.
static bool OpenRecipeWindow(const TRecipeService& service, std::string_view itemName, TUserObject& owner,
                             THaveItemClass& inventory, TSendClass& sender, TShowWindowClass& window) {
    const auto say = [&](const std::string& text) { sender.SendChatMessage(text, 2); };
    if (!owner.LockPassword.empty()) {
        say(T(K("비밀번호가 설정되어 있습니다.")));
        return false;
    }
    TSmeltItemData recipe;
    if (!(ItemClass->*service.Recipe)(itemName, recipe)) {
        say(T(service.Refusal));
        return false;
    }
    const std::string needName = recipe.NeedItem.Name.Str();
    const auto needs = [&] {
        say(TranslateFormat(service.NeedsFormat, {std::string(itemName), needName, recipe.NeedItem.Count}));
    };
    const int32_t slot = inventory.FindItemSlot(needName);
    if (slot < 0) {
        needs();
        return false;
    }
    if (!ItemClass->FindItem(itemName)) {
        say(T(service.Refusal));
        return false;
    }
    TItemData held;
    if (!inventory.ViewItem(slot, held) || held.Count < recipe.NeedItem.Count) {
        needs();
        return false;
    }
    // Over an open window the count window would take its place: a storage, trade or
    // exchange window is closed first.
    if (window.GetWindowKind() != WK_NONE) {
        say(T(K("먼저 현재 열려진 창을 닫아주세요")));
        return false;
    }
    return window.RequestCount(service.Request, uint16_t(slot), uint16_t(slot), kMaxCountAnswer, itemName);
}

void THaveJobClass::RequestSmelt(std::string_view itemName, TShowWindowClass& window) {
    pendingSmeltName_.clear();
    if (itemName.empty()) return;
    if (OpenRecipeWindow(SmeltService(), itemName, owner_, inventory_, sender_, window)) pendingSmeltName_ = itemName;
}

void THaveJobClass::RequestExchange(std::string_view itemName, TShowWindowClass& window) {
    pendingExchangeName_.clear();
    if (itemName.empty()) return;
    if (OpenRecipeWindow(ExchangeService(), itemName, owner_, inventory_, sender_, window))
        pendingExchangeName_ = itemName;
}

void THaveJobClass::ClearPendingNames() {
    pendingSmeltName_.clear();
    pendingExchangeName_.clear();
}

// ---- gathering

bool THaveJobClass::Gather(int32_t spotId, TSubData& subData) {
    if (gatherTarget_ != spotId) {
        if (gatherTarget_ != 0) gatherProgress_ = 0;
        gatherTarget_ = spotId;
    }
    // The spot's rate is its own table's; a hostile row cannot wrap the progress.
    const int64_t step = int64_t(std::clamp(subData.HitData.GatherRate, 0, kGatherUnit)) * kGatherRate;
    gatherProgress_ = int32_t(std::min<int64_t>(gatherProgress_ + step, std::numeric_limits<int32_t>::max()));
    if (gatherProgress_ <= kGatherUnit) return false;
    gatherProgress_ -= kGatherUnit;
    TSubData request;
    request.SetText(toolName_);
    // The spot alone, by its id on the map.
    if (owner_.Phone) owner_.Phone->SendMessage(spotId, FM_GATHERITEM, request, owner_.BasicData);
    if (request.ItemData.Name.Empty()) return false;
    if (!inventory_.AddItem(request.ItemData)) {
        Say(K("가진 물건이 너무 많습니다"));
        return false;
    }
    // The player reads the item as the item table shows it, not its row name.
    sender_.SendEventText(
        TranslateFormat(K("%s %d개 채취"), {request.ItemData.ViewName.Str(), request.ItemData.Count}));
    return true;
}
