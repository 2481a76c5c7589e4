#include "character/uUserSubWear.h"

#include "player/UUser.h"
#include "world/BasicData.h"

#include <cstring>

void TWearFeature::CopyTo(TBasicData& data) const {
    (void)data;
}

TWearItemClass::TWearItemClass(TUserObject& owner, THaveItemClass& items, TAttribClass& attrib, TSendClass& sender)
    : owner_(owner), items_(items), attrib_(attrib), sender_(sender) {}

TWearItemClass::~TWearItemClass() = default;

void TWearItemClass::LoadFromRecord(const TDBRecordAccess& record) { (void)record; }
void TWearItemClass::SaveToRecord(TDBRecordAccess& record) const { (void)record; }
void TWearItemClass::Update(uint32_t curTick) { (void)curTick; }
void TWearItemClass::GetFeature(TWearFeature& out) { out = feature_; }
void TWearItemClass::CopyFeatureToOwner() {}
void TWearItemClass::ShowChange() {}
void TWearItemClass::RecalcTotals() {}

bool TWearItemClass::ViewItem(int32_t slot, TItemData& out) const {
    (void)slot;
    out = TItemData{};
    return false;
}

std::string TWearItemClass::GetWearItemName(int32_t slot) const {
    (void)slot;
    return {};
}

int32_t TWearItemClass::GetWeaponCode() const { return 0; }
int32_t TWearItemClass::GetWeaponKind() const { return 0; }
int32_t TWearItemClass::GetWeaponHitType() const { return 0; }
int32_t TWearItemClass::CountFlaggedItems() const { return 0; }
void TWearItemClass::SetFeatureState(uint8_t state) { (void)state; }
void TWearItemClass::SetFeatureWord(uint16_t word) { (void)word; }
void TWearItemClass::SetFeatureFlagA(uint8_t flag) { (void)flag; }
void TWearItemClass::SetFeatureFlagB(uint8_t flag) { (void)flag; }
void TWearItemClass::DecDurability(int32_t slot) { (void)slot; }

bool TWearItemClass::ApplyRepairLoss(int32_t slot) {
    (void)slot;
    return false;
}

int32_t TWearItemClass::Repair(int32_t slot, int32_t repairerKind) {
    (void)slot, (void)repairerKind;
    return REPAIR_NOITEM;
}

bool TWearItemClass::DyeItem(int32_t slot, const TItemData& dye) {
    (void)slot, (void)dye;
    return false;
}

bool TWearItemClass::PutOn(const TItemData& item, bool weaponCheck) {
    (void)item, (void)weaponCheck;
    return false;
}

bool TWearItemClass::PutOnSwap(const TItemData& item, TItemData& takenOff, bool weaponCheck) {
    (void)item, (void)weaponCheck;
    takenOff = TItemData{};
    return false;
}

bool TWearItemClass::TakeOff(int32_t slot, bool weaponCheck) {
    (void)slot, (void)weaponCheck;
    return false;
}

bool TWearItemClass::DragWearToItem(int32_t sourceSlot, int32_t targetSlot, int32_t windowKind) {
    (void)sourceSlot, (void)targetSlot, (void)windowKind;
    return false;
}
