#include "character/uUserSubMagic.h"

#include "character/uUserSubAttrib.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "player/uSendCls.h"

#include <algorithm>

namespace {
constexpr uint8_t kChatStyle = 2;
}  // namespace

THaveMagicClass::THaveMagicClass(TUserObject& owner, TAttribClass& attrib, TSendClass& sender, const TMagicClass* table)
    : owner_(owner), attrib_(attrib), sender_(sender), table_(table) {
    for (auto& row : seriesTable_) row.fill(-1);
    for (auto& row : riseSeriesTable_) row.fill(-1);
    palmSeriesTable_.fill(-1);
}

THaveMagicClass::~THaveMagicClass() = default;

const TMagicClass& THaveMagicClass::Table() const { return table_ ? *table_ : *MagicClass; }

TMagicData* THaveMagicClass::SlotArray(TMagicGroup group) {
    return const_cast<TMagicData*>(static_cast<const THaveMagicClass*>(this)->SlotArray(group));
}

const TMagicData* THaveMagicClass::SlotArray(TMagicGroup group) const {
    switch (group) {
    case TMagicGroup::Basic: return basicSlots_.data();
    case TMagicGroup::Learned: return magicSlots_.data();
    case TMagicGroup::Rise: return riseSlots_.data();
    case TMagicGroup::Palm: return palmSlots_.data();
    case TMagicGroup::None: break;
    }
    return nullptr;
}

int32_t THaveMagicClass::GroupSize(TMagicGroup group) {
    switch (group) {
    case TMagicGroup::Basic: return kBasicSlots;
    case TMagicGroup::Learned:
    case TMagicGroup::Rise:
    case TMagicGroup::Palm: return kSlots;
    case TMagicGroup::None: break;
    }
    return 0;
}

const TMagicData* THaveMagicClass::Resolve(const TMagicRef& ref) const {
    const TMagicData* slots = SlotArray(ref.Group);
    if (!slots || ref.Slot < 0 || ref.Slot >= GroupSize(ref.Group)) return nullptr;
    const TMagicData& m = slots[ref.Slot];
    return IsEmpty(m) ? nullptr : &m;
}

TMagicData* THaveMagicClass::Resolve(const TMagicRef& ref) {
    return const_cast<TMagicData*>(static_cast<const THaveMagicClass*>(this)->Resolve(ref));
}

bool THaveMagicClass::IsSelected(const TMagicRef& ref) const {
    if (ref.IsNone()) return false;
    return ref == curAttack_ || ref == curBreath_ || ref == curRunning_ || ref == curProtecting_ || ref == curAssist_;
}

void THaveMagicClass::SetVitalEnergy(int32_t value) { vitalEnergy_ = std::clamp(value, 0, maxVitalEnergy_); }

void THaveMagicClass::Say(std::string_view text) { sender_.SendChatMessage(text, kChatStyle); }

void THaveMagicClass::StartText(const TMagicData& magic) {
    Say(std::string(magic.Name.View()) + " " + TranslateText(K("시작")));
}

void THaveMagicClass::StopText(const TMagicData& magic) {
    Say(std::string(magic.Name.View()) + " " + TranslateText(K("종료")));
}

void THaveMagicClass::SendSlot(TMagicGroup group, int32_t slot) {
    const TMagicData* slots = SlotArray(group);
    if (!slots || slot < 0 || slot >= GroupSize(group)) return;
    const TMagicData& m = slots[slot];
    const auto shape = uint16_t(m.Shape);
    const auto level = uint16_t(m.SkillLevel);
    const std::string_view name = m.Name.View();
    switch (group) {
    case TMagicGroup::Basic: sender_.SendBasicMagic(uint8_t(slot), shape, name, level); break;
    case TMagicGroup::Learned: sender_.SendHaveMagic(uint8_t(slot), shape, name, level); break;
    case TMagicGroup::Rise: sender_.SendRiseMagic(uint8_t(slot), shape, name, level); break;
    case TMagicGroup::Palm: sender_.SendPalmMagic(uint8_t(slot), shape, name, level); break;
    case TMagicGroup::None: break;
    }
}

void THaveMagicClass::SendMagicSlot(const TMagicRef& ref) { SendSlot(ref.Group, ref.Slot); }

void THaveMagicClass::CalcMaxVitalEnergy() {
    maxVitalEnergy_ = powerGrade_ != 0 ? powerGrade_ * 500 - 500 : 0;
    vitalEnergy_ = std::min(vitalEnergy_, maxVitalEnergy_);
}

void THaveMagicClass::RegenVitalEnergy(uint32_t now) {
    if (now <= vitalEnergyTick_ + kVitalInterval) return;
    vitalEnergyTick_ = now;
    vitalEnergy_ = std::min(vitalEnergy_ + maxVitalEnergy_ / 10, maxVitalEnergy_);
}

// ---- still to be filled ------------------------------------------------------------------

void THaveMagicClass::LoadFromRecord(const TDBRecord& record) {
    TDBRecord copy = record;
    LoadFromRecord(TDBRecordAccess(copy));
}
void THaveMagicClass::LoadFromRecord(const TDBRecordAccess& record) { (void)record; }
void THaveMagicClass::SaveToRecord(TDBRecord& record) const {
    TDBRecordAccess access(record);
    SaveToRecord(access);
}
void THaveMagicClass::SaveToRecord(TDBRecordAccess& record) const { (void)record; }
bool THaveMagicClass::AddMagic(const TMagicData& magic) { (void)magic; return false; }
bool THaveMagicClass::AddRiseMagic(const TMagicData& magic) { (void)magic; return false; }
bool THaveMagicClass::AddPalmMagic(const TMagicData& magic) { (void)magic; return false; }
bool THaveMagicClass::HasMasteredLearnedMagic(int32_t type, int32_t relation) const {
    (void)type, (void)relation;
    return false;
}
bool THaveMagicClass::DeleteMagic(int32_t slot) { (void)slot; return false; }
bool THaveMagicClass::DeleteRiseMagic(int32_t slot) { (void)slot; return false; }
int32_t THaveMagicClass::FindMagicSlot(std::string_view name) const { (void)name; return -1; }
int32_t THaveMagicClass::FindRiseMagicSlot(std::string_view name) const { (void)name; return -1; }
int32_t THaveMagicClass::GetMagicLevel(std::string_view name) const { (void)name; return 0; }
int32_t THaveMagicClass::GetLearnedMagicLevel(std::string_view name) const { (void)name; return -1; }
int32_t THaveMagicClass::GetRiseMagicLevel(std::string_view name) const { (void)name; return -1; }
bool THaveMagicClass::ViewBasicMagic(int32_t slot, TMagicData& out) const { (void)slot; out = {}; return false; }
bool THaveMagicClass::ViewMagic(int32_t slot, TMagicData& out) const { (void)slot; out = {}; return false; }
bool THaveMagicClass::ViewRiseMagic(int32_t slot, TMagicData& out) const { (void)slot; out = {}; return false; }
bool THaveMagicClass::ViewPalmMagic(int32_t slot, TMagicData& out) const { (void)slot; out = {}; return false; }
std::string THaveMagicClass::GetUsingMagicNames() const { return {}; }
void THaveMagicClass::Recalculate() {}
void THaveMagicClass::AddMagicLifeData(const TMagicData& magic) { (void)magic; }
void THaveMagicClass::EnterSeries(TMagicGroup group, int32_t slot) { (void)group, (void)slot; }
