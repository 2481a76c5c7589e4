#include "character/uUserSubMagic.h"

#include "character/uUserSubAttrib.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "player/uSendCls.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {
constexpr uint8_t kChatStyle = 2;
// Record slot arrays by slot group.
constexpr TRecordMagicArr kRecordArr[] = {TRecordMagicArr::Have, TRecordMagicArr::Rise, TRecordMagicArr::Palm};
constexpr TMagicGroup kRecordGroup[] = {TMagicGroup::Learned, TMagicGroup::Rise, TMagicGroup::Palm};

// The record keeps breath before running; the basic slots hold running (7) before breath (8).
constexpr int32_t RecordExpIndex(int32_t slot) { return slot == 7 ? 8 : slot == 8 ? 7 : slot; }

const std::string& DefaultMagicName(int32_t slot) {
    const TGameIni& g = GameIni();
    const std::string* names[THaveMagicClass::kDefaultSlots] = {
        &g.DEF_WRESTLING, &g.DEF_FENCING,  &g.DEF_SWORDSHIP, &g.DEF_HAMMERING, &g.DEF_SPEARING,
        &g.DEF_BOWING,    &g.DEF_THROWING, &g.DEF_RUNNING,   &g.DEF_BREATHNG,  &g.DEF_PROTECTING};
    return *names[slot];
}

// The second art granted beside a mastered basic art of that type; none for running and others.
const std::string* SecondMagicName(int32_t type) {
    const TGameIni& g = GameIni();
    switch (type) {
    case MT_WRESTLING: return &g.DEF_WRESTLING2;
    case MT_FENCING: return &g.DEF_FENCING2;
    case MT_SWORDSHIP: return &g.DEF_SWORDSHIP2;
    case MT_HAMMERING: return &g.DEF_HAMMERING2;
    case MT_SPEARING: return &g.DEF_SPEARING2;
    case MT_BOWING: return &g.DEF_BOWING2;
    case MT_THROWING: return &g.DEF_THROWING2;
    case MT_BREATHNG: return &g.DEF_BREATHNG2;
    case MT_PROTECTING: return &g.DEF_PROTECTING2;
    default: return nullptr;
    }
}

int32_t Clamp32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}
// f + f x a / d, in 64 bits so a large figure at a high level cannot wrap.
int32_t Grow(int32_t f, int64_t a, int64_t d) { return Clamp32(f + int64_t(f) * a / d); }
int32_t Shrink(int32_t f, int64_t a, int64_t d) { return Clamp32(f - int64_t(f) * a / d); }
void AddTo(int32_t& total, int32_t v) { total = Clamp32(int64_t(total) + v); }
}  // namespace

THaveMagicClass::THaveMagicClass(TUserObject& owner, TAttribClass& attrib, TSendClass& sender)
    : owner_(owner), attrib_(attrib), sender_(sender) {
    for (auto& row : seriesTable_) row.fill(-1);
    for (auto& row : riseSeriesTable_) row.fill(-1);
    palmSeriesTable_.fill(-1);
}

THaveMagicClass::~THaveMagicClass() = default;

const TMagicClass& THaveMagicClass::Table() const { return *MagicClass; }

namespace {
using TSlotGroup = std::array<THeldMagic, THaveMagicClass::kSlots>;
const TSlotGroup kUnmadeGroup{};

THeldMagic* Made(std::unique_ptr<TSlotGroup>& group) {
    if (!group) group = std::make_unique<TSlotGroup>();
    return group->data();
}
}  // namespace

THeldMagic* THaveMagicClass::SlotArray(TMagicGroup group) {
    switch (group) {
    case TMagicGroup::Rise: return Made(riseSlots_);
    case TMagicGroup::Palm: return Made(palmSlots_);
    default: return const_cast<THeldMagic*>(std::as_const(*this).SlotArray(group));
    }
}

const THeldMagic* THaveMagicClass::SlotArray(TMagicGroup group) const {
    switch (group) {
    case TMagicGroup::Basic: return basicSlots_.data();
    case TMagicGroup::Learned: return magicSlots_.data();
    case TMagicGroup::Rise: return (riseSlots_ ? *riseSlots_ : kUnmadeGroup).data();
    case TMagicGroup::Palm: return (palmSlots_ ? *palmSlots_ : kUnmadeGroup).data();
    case TMagicGroup::None: break;
    }
    return nullptr;
}

void THaveMagicClass::PutSlot(TMagicGroup group, int32_t slot, const THeldMagic& held) {
    if (IsEmpty(held) && std::as_const(*this).SlotArray(group) == kUnmadeGroup.data()) return;
    SlotArray(group)[slot] = held;
}

TKeptEntries& THaveMagicClass::Kept(TMagicGroup group) { return kept_[size_t(group)]; }
const TKeptEntries& THaveMagicClass::Kept(TMagicGroup group) const { return kept_[size_t(group)]; }

int32_t THaveMagicClass::KeptCount() const {
    int32_t n = 0;
    for (const TKeptEntries& kept : kept_) n += kept.HeldCount();
    return n;
}

bool THaveMagicClass::Free(TMagicGroup group, int32_t slot) const {
    const THeldMagic* slots = SlotArray(group);
    return slots && slot >= 0 && slot < GroupSize(group) && IsEmpty(slots[slot]) && !Kept(group).Has(slot);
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

const THeldMagic* THaveMagicClass::Held(const TMagicRef& ref) const {
    const THeldMagic* slots = SlotArray(ref.Group);
    if (!slots || ref.Slot < 0 || ref.Slot >= GroupSize(ref.Group)) return nullptr;
    const THeldMagic& m = slots[ref.Slot];
    return IsEmpty(m) ? nullptr : &m;
}

THeldMagic* THaveMagicClass::Held(const TMagicRef& ref) {
    return const_cast<THeldMagic*>(static_cast<const THaveMagicClass*>(this)->Held(ref));
}

THeldMagic THaveMagicClass::Hold(const TMagicData& magic) const {
    THeldMagic held;
    held.Def = Table().KeepDefinition(magic);
    if (!held.Def) return {};
    held.SkillExp = magic.SkillExp;
    held.SkillLevel = magic.SkillLevel;
    held.KeepTick = magic.KeepTick;
    return held;
}

THeldMagic THaveMagicClass::Hold(std::string_view name, int32_t exp) const {
    THeldMagic held;
    held.Def = Table().KeepDefinition(name);
    if (!held.Def) return {};
    held.SkillExp = exp;
    held.SkillLevel = held.FigureLevel = GetLevel(exp);
    return held;
}

// The figures are worked out again from the definition at the level they were last worked
// out at, so the copy equals what a full copy kept in the slot would hold.
void THaveMagicClass::BuildCopy(const THeldMagic& held, TMagicData& out) const {
    out = *held.Def;
    if (held.FigureLevel >= 0) {
        out.SkillLevel = held.FigureLevel;
        Table().Calculate(out);
    }
    out.SkillExp = held.SkillExp;
    out.SkillLevel = held.SkillLevel;
    out.KeepTick = held.KeepTick;
}

const TMagicData& THaveMagicClass::ShowHeld(TShown which, const THeldMagic& held) const {
    std::unique_ptr<TShownMagic>& slot = shown_[which];
    if (!slot) slot = std::make_unique<TShownMagic>();
    TShownMagic& shown = *slot;
    if (shown.Def != held.Def || shown.FigureLevel != held.FigureLevel) {
        BuildCopy(held, shown.Art);
        shown.Def = held.Def;
        shown.FigureLevel = held.FigureLevel;
    } else {
        shown.Art.SkillExp = held.SkillExp;
        shown.Art.SkillLevel = held.SkillLevel;
        shown.Art.KeepTick = held.KeepTick;
    }
    return shown.Art;
}

const TMagicData* THaveMagicClass::Show(TShown which, const TMagicRef& ref) const {
    const THeldMagic* held = Held(ref);
    return held ? &ShowHeld(which, *held) : nullptr;
}

void THaveMagicClass::FollowSlots() const {
    AttackMagic();
    BreathMagic();
    RunningMagic();
    ProtectingMagic();
    AssistMagic();
    PalmHitMagic();
}

const TMagicData* THaveMagicClass::Resolve(const TMagicRef& ref) const {
    const TMagicRef selected[] = {curAttack_, curBreath_, curRunning_, curProtecting_, curAssist_, curPalmHit_};
    for (size_t n = 0; n < std::size(selected); ++n)
        if (!ref.IsNone() && ref == selected[n]) return Show(TShown(n), ref);
    return Show(kShowOther, ref);
}

bool THaveMagicClass::IsSelected(const TMagicRef& ref) const {
    if (ref.IsNone()) return false;
    return ref == curAttack_ || ref == curBreath_ || ref == curRunning_ || ref == curProtecting_ || ref == curAssist_;
}

void THaveMagicClass::SetVitalEnergy(int32_t value) { vitalEnergy_ = std::clamp(value, 0, maxVitalEnergy_); }

void THaveMagicClass::Say(std::string_view text) { sender_.SendChatMessage(text, kChatStyle); }

void THaveMagicClass::StartText(const THeldMagic& magic) {
    Say(std::string(magic.Def->Name.View()) + " " + TranslateText(K("시작")));
}

void THaveMagicClass::StopText(const THeldMagic& magic) {
    Say(std::string(magic.Def->Name.View()) + " " + TranslateText(K("종료")));
}

void THaveMagicClass::SendSlot(TMagicGroup group, int32_t slot) {
    const THeldMagic* slots = std::as_const(*this).SlotArray(group);
    if (!slots || slot < 0 || slot >= GroupSize(group)) return;
    const THeldMagic& m = slots[slot];
    const auto shape = uint16_t(m.Def ? m.Def->Shape : 0);
    const auto level = uint16_t(m.SkillLevel);
    const std::string_view name = m.Def ? m.Def->Name.View() : std::string_view("");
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

// ---- load and save ---------------------------------------------------------------------

void THaveMagicClass::QueueSound(int32_t sound) {
    pendingSound_ = sound;
    owner_.boSoundQueued = 1;
}

void THaveMagicClass::LoadFromRecord(const TDBRecord& record) {
    TDBRecord copy = record;
    LoadFromRecord(TDBRecordAccess(copy));
}

void THaveMagicClass::LoadFromRecord(const TDBRecordAccess& record) {
    const TMagicClass& table = Table();
    pendingSound_ = 0;
    keepIdleUntil_ = 0;
    for (auto& row : seriesTable_) row.fill(-1);
    for (auto& row : riseSeriesTable_) row.fill(-1);
    palmSeriesTable_.fill(-1);

    for (TKeptEntries& kept : kept_) kept.Clear();
    // An entry whose name the magic table lacks (the table logs it) shows an empty slot and
    // stays in the record as it came.
    auto fromRecord = [&](TMagicGroup group, int32_t slot, TRecordMagicArr arr, int32_t entry) {
        const TDBMagicData data = record.Magic(arr, entry);
        const std::string text = MagicTextForm(data);
        const auto [name, exp] = TMagicClass::SplitMagicString(text);
        THeldMagic held = Hold(name, exp);
        if (IsEmpty(held) && !data.Name.empty())
            Kept(group).Keep(slot, record, TDBRecordAccess::MagicEntry(arr, entry));
        return held;
    };
    for (int32_t n = 0; n < kDefaultSlots; ++n) {
        basicSlots_[size_t(n)] = Hold(DefaultMagicName(n), record.BasicMagicExp(RecordExpIndex(n)));
        // A default art the table lacks keeps what was earned in it.
        if (IsEmpty(basicSlots_[size_t(n)]))
            Kept(TMagicGroup::Basic).Keep(n, record, TDBRecordAccess::BasicMagicExpEntry(RecordExpIndex(n)));
    }
    for (int32_t n = 0; n < kDefaultSlots; ++n) SendSlot(TMagicGroup::Basic, n);
    for (int32_t n = kDefaultSlots; n < kBasicSlots; ++n) {
        basicSlots_[size_t(n)] = fromRecord(TMagicGroup::Basic, n, TRecordMagicArr::Basic, n - kDefaultSlots);
        SendSlot(TMagicGroup::Basic, n);
    }

    // Masters of a basic art with virtue and energy enough earn its second art.
    if (attrib_.GetVirtueLevel() > 6000 && attrib_.GetMaxEnergy() > 8000) {
        for (int32_t n = 0; n < kDefaultSlots; ++n) {
            const THeldMagic& basic = basicSlots_[size_t(n)];
            THeldMagic& second = basicSlots_[size_t(n + kDefaultSlots)];
            if (IsEmpty(basic) || basic.SkillLevel != kMastered || !Free(TMagicGroup::Basic, n + kDefaultSlots))
                continue;
            const std::string* name = SecondMagicName(basic.Def->MagicType);
            if (!name) continue;
            second = Hold(*name, 0);
            if (IsEmpty(second)) continue;
            SendSlot(TMagicGroup::Basic, n + kDefaultSlots);
        }
    }

    int64_t points = attrib_.GetAge() / 2;
    for (int32_t n = 0; n < kBasicSlots; ++n) {
        const THeldMagic& m = basicSlots_[size_t(n)];
        if (IsEmpty(m)) continue;
        EnterSeries(TMagicGroup::Basic, n);
        points += MagicPoints(*m.Def, m.SkillLevel, TMagicGroup::Basic);
    }
    for (size_t g = 0; g < std::size(kRecordArr); ++g) {
        const TMagicGroup group = kRecordGroup[g];
        for (int32_t n = 0; n < kSlots; ++n) {
            const THeldMagic m = fromRecord(group, n, kRecordArr[g], n);
            PutSlot(group, n, m);
            SendSlot(group, n);
            if (IsEmpty(m)) continue;
            EnterSeries(group, n);
            points += MagicPoints(*m.Def, m.SkillLevel, group);
        }
    }

    points += SeriesBonusPoints();
    const int32_t total = Clamp32(points);
    attrib_.SetEnergyExp(total);
    earnedPowerGrade_ = std::max(0, table.GetPowerLevel(total));
    powerGrade_ = earnedPowerGrade_;
    CalcMaxVitalEnergy();
    vitalEnergy_ = maxVitalEnergy_;
    powerGradeName_ = powerGrade_ != 0 ? table.GetPowerLevelName(powerGrade_) : std::string();
    sender_.SendPowerGradeName(powerGradeName_, uint16_t(powerGrade_));

    runStepCount_ = 0;
    curAttack_ = curBreath_ = curRunning_ = curProtecting_ = curAssist_ = TMagicRef::None();
    Recalculate();
}

void THaveMagicClass::SaveToRecord(TDBRecord& record) const {
    TDBRecordAccess access(record);
    SaveToRecord(access);
}

void THaveMagicClass::SaveToRecord(TDBRecordAccess& record) const {
    auto entry = [](const THeldMagic& m) {
        return ParseMagicTextForm(TMagicClass::GetMagicString(m.Def ? m.Def->Name.View() : "", m.SkillExp));
    };
    const TKeptEntries& basicKept = Kept(TMagicGroup::Basic);
    for (int32_t n = 0; n < kDefaultSlots; ++n)
        if (!basicKept.WriteBack(n, record, TDBRecordAccess::BasicMagicExpEntry(RecordExpIndex(n))))
            record.SetBasicMagicExp(RecordExpIndex(n), basicSlots_[size_t(n)].SkillExp);
    for (int32_t n = kDefaultSlots; n < kBasicSlots; ++n)
        if (!basicKept.WriteBack(n, record, TDBRecordAccess::MagicEntry(TRecordMagicArr::Basic, n - kDefaultSlots)))
            record.SetMagic(TRecordMagicArr::Basic, n - kDefaultSlots, entry(basicSlots_[size_t(n)]));
    for (size_t g = 0; g < std::size(kRecordArr); ++g) {
        const THeldMagic* slots = SlotArray(kRecordGroup[g]);
        const TKeptEntries& kept = Kept(kRecordGroup[g]);
        for (int32_t n = 0; n < kSlots; ++n)
            if (!kept.WriteBack(n, record, TDBRecordAccess::MagicEntry(kRecordArr[g], n)))
                record.SetMagic(kRecordArr[g], n, entry(slots[n]));
    }
}

void THaveMagicClass::EnterSeries(TMagicGroup group, int32_t slot) {
    const THeldMagic* held = Held({group, slot});
    if (!held) return;
    const TMagicData* m = held->Def;
    switch (group) {
    case TMagicGroup::Basic:
        if (m->MagicClass == 0) SetSeriesSlot(TSeriesTable::Basic, m->MagicType, slot, 3);
        else if (m->MagicClass == 1) SetSeriesSlot(TSeriesTable::Rise, m->MagicType, slot, 3);
        break;
    case TMagicGroup::Learned:
        if (!m->boGuildMagic) SetSeriesSlot(TSeriesTable::Basic, m->MagicType, slot, m->MagicRelation);
        break;
    case TMagicGroup::Rise: SetSeriesSlot(TSeriesTable::Rise, m->MagicType, slot, m->MagicRelation); break;
    case TMagicGroup::Palm: SetPalmSeriesSlot(m->MagicRelation, slot); break;
    case TMagicGroup::None: break;
    }
}

// ---- learning and deleting -----------------------------------------------------------------

bool THaveMagicClass::AddMagic(const TMagicData& magic) {
    if (IsEmpty(magic)) return false;
    auto any = [](const auto& slots, auto pred) { return std::any_of(slots.begin(), slots.end(), pred); };
    if (magic.MagicType == MT_ASSIST && magic.Function == 3) {
        auto weaponArt = [](const THeldMagic& m) { return m.Def && m.Def->MagicType >= 0 && m.Def->MagicType <= 4; };
        const bool ok =
            any(basicSlots_, [&](const THeldMagic& m) { return weaponArt(m) && m.SkillLevel == kMastered; }) ||
            any(magicSlots_, [&](const THeldMagic& m) { return weaponArt(m) && m.SkillLevel >= 5001; });
        if (!ok) return false;
    }
    if (magic.MagicType == MT_ASSIST && magic.Function == 2 && !any(magicSlots_, [](const THeldMagic& m) {
            return m.Def && m.Def->MagicType == MT_ASSIST && m.Def->Function == 3 && m.SkillLevel == kMastered;
        }))
        return false;
    if (magic.boGuildMagic && any(magicSlots_, [](const THeldMagic& m) { return m.Def && m.Def->boGuildMagic; }))
        return false;
    if (FindMagicSlot(magic.Name.View()) >= 0) return false;
    const int32_t n = PutInFirstEmptySlot(TMagicGroup::Learned, magic);
    if (n < 0) return false;
    if (!magic.boGuildMagic && magic.MagicType != MT_ASSIST)
        SetSeriesSlot(TSeriesTable::Basic, magic.MagicType, n, magic.MagicRelation);
    SendSlot(TMagicGroup::Learned, n);
    return true;
}

int32_t THaveMagicClass::PutInFirstEmptySlot(TMagicGroup group, const TMagicData& magic) {
    THeldMagic* slots = SlotArray(group);
    for (int32_t n = 0; slots && n < GroupSize(group); ++n) {
        if (!Free(group, n)) continue;
        slots[n] = Hold(magic);
        return n;
    }
    return -1;
}

bool THaveMagicClass::AddRiseMagic(const TMagicData& magic) {
    if (IsEmpty(magic)) return false;
    const THeldMagic* rise = std::as_const(*this).SlotArray(TMagicGroup::Rise);
    if (magic.boGuildMagic &&
        std::any_of(rise, rise + kSlots, [](const THeldMagic& m) { return m.Def && m.Def->boGuildMagic; }))
        return false;
    if (FindRiseMagicSlot(magic.Name.View()) >= 0) return false;
    const int32_t n = PutInFirstEmptySlot(TMagicGroup::Rise, magic);
    if (n < 0) return false;
    SendSlot(TMagicGroup::Rise, n);
    return true;
}

bool THaveMagicClass::AddPalmMagic(const TMagicData& magic) {
    if (IsEmpty(magic)) return false;
    const THeldMagic* palm = std::as_const(*this).SlotArray(TMagicGroup::Palm);
    for (int32_t n = 0; n < kSlots; ++n)
        if (!IsEmpty(palm[n]) && palm[n].Def->Name.View() == magic.Name.View()) return false;
    const int32_t n = PutInFirstEmptySlot(TMagicGroup::Palm, magic);
    if (n < 0) return false;
    SendSlot(TMagicGroup::Palm, n);
    return true;
}

bool THaveMagicClass::HasMasteredLearnedMagic(int32_t type, int32_t relation) const {
    return std::any_of(magicSlots_.begin(), magicSlots_.end(), [&](const THeldMagic& m) {
        return !IsEmpty(m) && !m.Def->boGuildMagic && m.Def->MagicType == type && m.Def->MagicRelation == relation &&
               m.SkillLevel == kMastered;
    });
}

bool THaveMagicClass::DeleteMagic(int32_t slot) {
    if (slot < 0 || slot >= kSlots || IsSelected(TMagicRef::Learned(slot))) return false;
    THeldMagic& m = magicSlots_[size_t(slot)];
    if (!IsEmpty(m) && !m.Def->boGuildMagic)
        SetSeriesSlot(TSeriesTable::Basic, m.Def->MagicType, -1, m.Def->MagicRelation);
    m = THeldMagic{};
    SendSlot(TMagicGroup::Learned, slot);
    return true;
}

bool THaveMagicClass::DeleteRiseMagic(int32_t slot) {
    if (slot < 0 || slot >= kSlots || IsSelected(TMagicRef::Rise(slot))) return false;
    PutSlot(TMagicGroup::Rise, slot, THeldMagic{});
    SendSlot(TMagicGroup::Rise, slot);
    return true;
}

// ---- lookups and views ---------------------------------------------------------------------

namespace {
// An empty name never matches: it would find the first empty slot.
int32_t FindByName(const THeldMagic* slots, size_t count, std::string_view name) {
    if (name.empty()) return -1;
    for (size_t n = 0; n < count; ++n)
        if (slots[n].Def && slots[n].Def->Name.View() == name) return int32_t(n);
    return -1;
}
}  // namespace

int32_t THaveMagicClass::FindMagicSlot(std::string_view name) const {
    return FindByName(magicSlots_.data(), kSlots, name);
}
int32_t THaveMagicClass::FindRiseMagicSlot(std::string_view name) const {
    return FindByName(SlotArray(TMagicGroup::Rise), kSlots, name);
}

int32_t THaveMagicClass::GetMagicLevel(std::string_view name) const {
    if (name.empty()) return 0;
    if (const int32_t n = FindByName(basicSlots_.data(), kBasicSlots, name); n >= 0)
        return basicSlots_[size_t(n)].SkillLevel;
    if (const int32_t level = GetLearnedMagicLevel(name); level > 0) return level;
    if (const int32_t level = GetRiseMagicLevel(name); level > 0) return level;
    return 0;
}

int32_t THaveMagicClass::GetLearnedMagicLevel(std::string_view name) const {
    const int32_t n = FindMagicSlot(name);
    return n >= 0 ? magicSlots_[size_t(n)].SkillLevel : -1;
}

int32_t THaveMagicClass::GetRiseMagicLevel(std::string_view name) const {
    const int32_t n = FindRiseMagicSlot(name);
    return n >= 0 ? SlotArray(TMagicGroup::Rise)[n].SkillLevel : -1;
}

bool THaveMagicClass::ViewSlot(TMagicGroup group, int32_t slot, TMagicData& out) const {
    out = TMagicData{};
    const THeldMagic* held = Held({group, slot});
    if (!held) return false;
    BuildCopy(*held, out);
    return true;
}

bool THaveMagicClass::ViewBasicMagic(int32_t slot, TMagicData& out) const {
    return ViewSlot(TMagicGroup::Basic, slot, out);
}
bool THaveMagicClass::ViewMagic(int32_t slot, TMagicData& out) const {
    return ViewSlot(TMagicGroup::Learned, slot, out);
}
bool THaveMagicClass::ViewRiseMagic(int32_t slot, TMagicData& out) const {
    return ViewSlot(TMagicGroup::Rise, slot, out);
}
bool THaveMagicClass::ViewPalmMagic(int32_t slot, TMagicData& out) const {
    return ViewSlot(TMagicGroup::Palm, slot, out);
}

std::string THaveMagicClass::GetUsingMagicNames() const {
    std::string text;
    for (const TMagicData* m : {AttackMagic(), BreathMagic(), RunningMagic(), ProtectingMagic(), AssistMagic()})
        if (m) text += " " + m->Name.Str();
    return text;
}

// ---- combined values -----------------------------------------------------------------------

void THaveMagicClass::AddMagicLifeData(const TMagicData& magic) {
    const TMagicValues& mv = GameIni().MagicValues;
    const TMagicValues& rv = GameIni().RiseMagicValues;
    const TLifeData& b = magic.BaseLifeData;
    TLifeData& t = magicLifeData_;
    const int64_t a = magic.SkillLevel;
    switch (magic.MagicClass) {
    case 1:
        AddTo(t.DamageBody, Grow(b.DamageBody, a, 3000));
        AddTo(t.DamageHead, Grow(b.DamageHead, a, rv.SKILL_DIV_DAMAGE));
        AddTo(t.DamageArm, Grow(b.DamageArm, a, rv.SKILL_DIV_DAMAGE));
        AddTo(t.DamageLeg, Grow(b.DamageLeg, a, rv.SKILL_DIV_DAMAGE));
        AddTo(t.ArmorBody, Grow(b.ArmorBody, a, rv.SKILL_DIV_ARMOR));
        AddTo(t.ArmorHead, Grow(b.ArmorHead, a, rv.SKILL_DIV_ARMOR));
        AddTo(t.ArmorArm, Grow(b.ArmorArm, a, rv.SKILL_DIV_ARMOR));
        AddTo(t.ArmorLeg, Grow(b.ArmorLeg, a, rv.SKILL_DIV_ARMOR));
        AddTo(t.AttackSpeed, Shrink(b.AttackSpeed, a, 15000));
        AddTo(t.Avoid, b.Avoid);
        AddTo(t.Accuracy, Shrink(b.Accuracy, 10000 - a, 10000));
        AddTo(t.KeepRecovery, Shrink(b.KeepRecovery, 10000 - a, 10000));
        break;
    case 2:
        AddTo(t.DamageBody, Grow(b.DamageBody, a, 2500));
        AddTo(t.AttackSpeed, Shrink(b.AttackSpeed, a, 50000));
        AddTo(t.Avoid, Grow(b.Avoid, a, 9999));
        AddTo(t.Accuracy, Grow(b.Accuracy, a, 9999));
        AddTo(t.KeepRecovery, Grow(b.KeepRecovery, a, 9999));
        break;
    default:
        AddTo(t.DamageBody, Grow(b.DamageBody, a, mv.SKILL_DIV_DAMAGE));
        AddTo(t.DamageHead, Grow(b.DamageHead, a, mv.SKILL_DIV_DAMAGE));
        AddTo(t.DamageArm, Grow(b.DamageArm, a, mv.SKILL_DIV_DAMAGE));
        AddTo(t.DamageLeg, Grow(b.DamageLeg, a, mv.SKILL_DIV_DAMAGE));
        AddTo(t.ArmorBody, Grow(b.ArmorBody, a, mv.SKILL_DIV_ARMOR));
        AddTo(t.ArmorHead, Grow(b.ArmorHead, a, mv.SKILL_DIV_ARMOR));
        AddTo(t.ArmorArm, Grow(b.ArmorArm, a, mv.SKILL_DIV_ARMOR));
        AddTo(t.ArmorLeg, Grow(b.ArmorLeg, a, mv.SKILL_DIV_ARMOR));
        AddTo(t.AttackSpeed, Shrink(b.AttackSpeed, a, mv.SKILL_DIV_ATTACKSPEED));
        AddTo(t.Avoid, b.Avoid);
        AddTo(t.Accuracy, b.Accuracy);
        AddTo(t.KeepRecovery, b.KeepRecovery);
        break;
    }
    AddTo(t.Recovery, b.Recovery);
    t.Percent = uint8_t(std::min(100, int32_t(t.Percent) + int32_t(b.Percent)));
}

void THaveMagicClass::Recalculate() {
    const TMagicClass& table = Table();
    magicLifeData_ = TLifeData{};
    TLifeData& t = magicLifeData_;
    const TMagicData* attack = AttackMagic();
    if (attack) {
        AddMagicLifeData(*attack);
        // Here the body damage is still the attack art's own share.
        if (attack->MagicClass == 2) {
            AddTo(t.DamageBody, Clamp32(int64_t(t.DamageBody) * table.GetAddPalmDamageBody(attack->SkillLevel) / 100));
            t.LongAvoid = table.GetAddPalmLongAvoid(attack->SkillLevel);
        } else {
            AddTo(t.DamageBody, Clamp32(int64_t(t.DamageBody) * table.GetAddDamageBody(attack->SkillLevel) / 100));
        }
    }
    for (const TMagicData* m : {BreathMagic(), RunningMagic(), ProtectingMagic()})
        if (m) AddMagicLifeData(*m);
    if (const TMagicData* protect = ProtectingMagic())
        AddTo(t.ArmorBody, Clamp32(int64_t(t.ArmorBody) * table.GetAddArmorBody(protect->SkillLevel) / 100));
    if (const TMagicData* assist = AssistMagic()) AddMagicLifeData(*assist);

    std::vector<std::string> names;
    for (const TMagicData* m : {attack, BreathMagic(), RunningMagic(), ProtectingMagic(), AssistMagic()})
        if (m) names.push_back(m->Name.Str());
    sender_.SendUsingMagicNames(names);

    t.DamageExp = t.DamageBody;
    t.ArmorExp = t.ArmorBody;
    if (attack && attack->MagicClass == 1) {
        AddTo(t.DamageBody, 300);
        AddTo(t.DamageHead, 200);
        AddTo(t.DamageArm, 200);
        AddTo(t.DamageLeg, 200);
        AddTo(t.ArmorBody, 100);
    }
    if (attack && (attack->MagicClass == 0 || attack->MagicClass == 1)) AddPowerGradeBonus(t);
    owner_.SetLifeData();
}
