#include "character/uUserSubItem.h"

THaveItemClass::THaveItemClass(TUserObject& owner, TAttribClass& attrib, TSendClass& sender)
    : owner_(owner), attrib_(&attrib), sender_(sender) {}
THaveItemClass::THaveItemClass(TUserObject& owner, TSendClass& sender) : owner_(owner), sender_(sender) {}
THaveItemClass::~THaveItemClass() = default;

void THaveItemClass::LoadFromRecord(const TDBRecord&) {}
void THaveItemClass::SaveToRecord(TDBRecord&) const {}
void THaveItemClass::Update(uint32_t) {}
bool THaveItemClass::ViewItem(int32_t, TItemData& out) const {
    out = TItemData{};
    return false;
}
int32_t THaveItemClass::FreeSlotCount() const { return 0; }
int32_t THaveItemClass::FindRoomFor(const TItemData&) const { return -1; }
bool THaveItemClass::AddItem(const TItemData&) { return false; }
bool THaveItemClass::AddItemAt(int32_t, const TItemData&) { return false; }
bool THaveItemClass::DeleteItem(int32_t, int32_t, const TItemData&) { return false; }
bool THaveItemClass::DeleteSlot(int32_t) { return false; }
bool THaveItemClass::DeleteItemByData(const TItemData&) { return false; }
bool THaveItemClass::DeleteItemByName(std::string_view) { return false; }
bool THaveItemClass::DeleteKindItems() { return false; }
bool THaveItemClass::DeleteAllItems() { return false; }
bool THaveItemClass::SwapSlots(int32_t, int32_t) { return false; }
int32_t THaveItemClass::GetMoney() const { return 0; }
bool THaveItemClass::PayMoney(int32_t) { return false; }
bool THaveItemClass::Settle(const THaveItemClass&, std::string_view, std::string_view) { return false; }
void THaveItemClass::CopySlots(TSlots& out) const { out = slots_; }
void THaveItemClass::ResendAll() {}
bool THaveItemClass::SetDurabilityByName(std::string_view, int32_t) { return false; }
bool THaveItemClass::HasItem(const TItemData&) const { return false; }
bool THaveItemClass::HasItemCount(const TItemData&, int32_t) const { return false; }
bool THaveItemClass::MatchesOffer(int32_t, const TItemData&) const { return false; }
int32_t THaveItemClass::CountKindItems(uint8_t) const { return 0; }
int32_t THaveItemClass::FindKindSlot(uint8_t) const { return -1; }
int32_t THaveItemClass::FindItemSlot(std::string_view) const { return -1; }
int32_t THaveItemClass::GetItemCount(std::string_view) const { return 0; }
bool THaveItemClass::ItemExists(std::string_view) const { return false; }
const TItemData* THaveItemClass::FindCodeItem(int32_t) const { return nullptr; }
int32_t THaveItemClass::FindWeaponSlot(uint8_t) const { return -1; }
int32_t THaveItemClass::FindPlainWeaponSlot(uint8_t) const { return -1; }
bool THaveItemClass::SlotHasCount(int32_t, int32_t) const { return false; }
void THaveItemClass::RefreshWaterFlag() {}
void THaveItemClass::RefreshRegainFlag() {}
void THaveItemClass::RefreshFlatBonus() {}
void THaveItemClass::RefreshLifeBonus() {}
void THaveItemClass::RefreshLifeData() {}
