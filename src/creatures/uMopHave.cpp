#include "creatures/uMopHave.h"

#include "creatures/uLifeObj.h"
#include "gamedata/svItem.h"

// --- item table ------------------------------------------------------------------------------

void TMopHaveItemClass::Clear() {
    ClearHaveItems();
    ClearPickedItems();
    ClearSpecialItems();
}

void TMopHaveItemClass::ClearHaveItems() {
    for (auto& s : have_) s = HaveItem{};
}

void TMopHaveItemClass::ClearPickedItems() {
    for (auto& s : picked_) s = PickedItem{};
}

void TMopHaveItemClass::ClearSpecialItems() {
    for (auto& s : special_) s = SpecialItem{};
    specialDivisor_ = 0;
}

bool TMopHaveItemClass::AddHaveItem(std::string_view, int32_t) { return false; }
bool TMopHaveItemClass::AddPickedItem(std::string_view, int32_t, int32_t) { return false; }
bool TMopHaveItemClass::AddSpecialItem(std::string_view, int32_t, int32_t) { return false; }
int32_t TMopHaveItemClass::PickedItemCount() const { return 0; }
int32_t TMopHaveItemClass::CountPickedItems(std::string_view) const { return 0; }
bool TMopHaveItemClass::DeletePickedItem(std::string_view, int32_t, int32_t) { return false; }
bool TMopHaveItemClass::DropItems(int32_t) { return false; }
void TMopHaveItemClass::DropOne(TItemData&, int32_t) {}

// --- magic table -----------------------------------------------------------------------------

void TMopHaveMagicClass::Clear() {
    for (auto& t : useTick_) t = 0;
    for (auto& k : kindSlot_) k = 0;
    for (auto& p : params_) p = TMagicParamData{};
    for (auto& m : magics_) m = TMagicData{};
}

void TMopHaveMagicClass::SetMagics(std::string_view) { Clear(); }
bool TMopHaveMagicClass::HasSpecial(int32_t kind) const { return KindSlot(kind) != 0; }
int32_t TMopHaveMagicClass::KindSlot(int32_t kind) const {
    return kind >= 0 && kind < kSpecialKinds ? kindSlot_[kind] : 0;
}
const TMagicParamData* TMopHaveMagicClass::ParamOf(int32_t kind) const {
    const int32_t s = KindSlot(kind);
    return s ? &params_[s - 1] : nullptr;
}
const TMagicData* TMopHaveMagicClass::MagicOf(int32_t kind) const {
    const int32_t s = KindSlot(kind);
    return s ? &magics_[s - 1] : nullptr;
}
bool TMopHaveMagicClass::CheckHide(int32_t) { return false; }
bool TMopHaveMagicClass::CheckSplit(int32_t, int32_t&) { return false; }
bool TMopHaveMagicClass::CheckHealOther(std::string_view, int32_t, int32_t&) { return false; }
bool TMopHaveMagicClass::CheckTransform(int32_t, std::string&, bool&) { return false; }
bool TMopHaveMagicClass::UseCarriedItem(int32_t, TMopHaveItemClass&, int32_t&) { return false; }
bool TMopHaveMagicClass::CheckPickUp(int32_t, std::string_view) const { return false; }
bool TMopHaveMagicClass::GetAreaAttack(TAreaAttack&) { return false; }
bool TMopHaveMagicClass::GetCallMonsters(std::vector<TCallMonsterPair>&, int32_t&) { return false; }
bool TMopHaveMagicClass::GetHitEffect(uint8_t&, int32_t&) const { return false; }
bool TMopHaveMagicClass::UseSeeHidden() { return false; }
int TMopHaveMagicClass::UseIndex(int32_t) { return -1; }
bool TMopHaveMagicClass::CooldownPassed(int32_t, int32_t) const { return false; }
void TMopHaveMagicClass::Stamp(int32_t) {}
