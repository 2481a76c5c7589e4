// Training, mastery, the series tables and the power grade of the player's martial arts.
#include "character/uUserSubMagic.h"

#include "character/uUserSubAttrib.h"
#include "frame/uVyrString.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "player/uSendCls.h"
#include "world/BasicData.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Windows whose slots SendMagicInfo can describe; a request naming another window gets nothing
// back.
constexpr int32_t kWindowBasicMagics = 4, kWindowMagics = 5, kWindowRiseMagics = 15;
constexpr int32_t kLevelStepEffect = 4001, kMasteredRunEffect = 5001;
constexpr uint16_t kInfoBoxShape = 53;
// Experience handed to the running art once per kRunStepsPerTraining counted steps, not per step.
constexpr int32_t kRunTrainAmount = 10000;
constexpr int32_t kLowestSetLevel = 100;
// Weapon arts of types 0..4 make up a relation; a type's relations are 0..6.
constexpr int32_t kWeaponTypes = 5;
// Entries of this relation name a slot among the basic arts, in the basic and the rise table
// alike, so SeriesEntryMastered looks them up in a different place from the other six.
constexpr int32_t kBasicRelation = 3;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// Saturates instead of wrapping: 3000000000 becomes 2147483647. Callers must therefore form their
// sum or product in 64 bits before passing it in.
int32_t ToI32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Types 5 to 8 and numbers out of range give the static empty string, which outlives the call.
// GetTypeSeriesName tests for it before translating.
const std::string& TypeName(int32_t type) {
    static const std::string none;
    switch (type) {
    case 0: return K("권법");
    case 1: return K("검법");
    case 2: return K("도법");
    case 3: return K("퇴법");
    case 4: return K("창술");
    case 9: return K("강신");
    default: return none;
    }
}

// A relation has a different name in each table, so the table must go along with the number.
const std::string& RelationName(TSeriesTable table, int32_t relation) {
    static const std::string none;
    const bool basic = table == TSeriesTable::Basic;
    switch (relation) {
    case 0: return basic ? K("무영발") : K("무영질풍각");
    case 1: return basic ? K("선풍각") : K("폭풍연환퇴");
    case 2: return basic ? K("태극권") : K("태극팔각권");
    case 3: return basic ? K("무명권법") : K("낭인권법");
    case 4: return basic ? K("골가격") : K("두황권");
    case 5: return basic ? K("소림오권") : K("백보신권");
    case 6: return basic ? K("여래금강권") : K("여래천왕권");
    default: return none;
    }
}

// Def is tested first because a slot without a definition holds no art, whatever level is left in
// it.
bool Mastered(const THeldMagic& m) { return m.Def && m.SkillLevel == THaveMagicClass::kMastered; }

}  // namespace

// ---------------------------------------------------------------------------------------
// Series tables

void THaveMagicClass::SetSeriesSlot(TSeriesTable table, int32_t type, int32_t slot, int32_t relation) {
    // Out-of-range types and relations are dropped silently, so EnterSwapSeries can pass on what a
    // definition holds. The slot is stored unchecked: -1 clears an entry, and SeriesEntryMastered
    // tests the range when it reads.
    if (type < 0 || type >= kSeriesTypes || relation < 0 || relation >= kSeriesRelations) return;
    (table == TSeriesTable::Basic ? seriesTable_ : riseSeriesTable_)[size_t(type)][size_t(relation)] = slot;
}

void THaveMagicClass::SetPalmSeriesSlot(int32_t relation, int32_t slot) {
    if (relation < 0 || relation >= kPalmRelations) return;
    palmSeriesTable_[size_t(relation)] = slot;
}

// An entry may name a slot emptied or refilled since it was written, so the slot itself is tested.
bool THaveMagicClass::SeriesEntryMastered(TSeriesTable table, int32_t type, int32_t relation) const {
    // Type and relation index the table without a check here; IsRelationComplete and
    // IsTypeComplete test them before they call.
    const int32_t slot = GetSeriesTable(table)[size_t(type)][size_t(relation)];
    if (relation == kBasicRelation) return slot >= 0 && slot < kBasicSlots && Mastered(basicSlots_[size_t(slot)]);
    if (slot < 0 || slot >= kSlots) return false;
    return Mastered(SlotArray(table == TSeriesTable::Basic ? TMagicGroup::Learned : TMagicGroup::Rise)[slot]);
}

bool THaveMagicClass::IsRelationComplete(TSeriesTable table, int32_t relation) const {
    if (relation < 0 || relation >= kSeriesRelations) return false;
    // A relation needs a mastered art in each of the five weapon types. The protecting type is not
    // asked for, although IsTypeComplete accepts it.
    for (int32_t t = 0; t < kWeaponTypes; ++t)
        if (!SeriesEntryMastered(table, t, relation)) return false;
    return true;
}

bool THaveMagicClass::IsTypeComplete(TSeriesTable table, int32_t type) const {
    if (!((type >= 0 && type < kWeaponTypes) || type == MT_PROTECTING)) return false;
    for (int32_t r = 0; r < kSeriesRelations; ++r)
        if (!SeriesEntryMastered(table, type, r)) return false;
    return true;
}

bool THaveMagicClass::IsPalmComplete() const {
    // An entry of -1, or one whose slot has been emptied, counts as not mastered, so a single gap
    // withholds the palm bonus.
    for (int32_t slot : palmSeriesTable_)
        if (slot < 0 || slot >= kSlots || !Mastered(SlotArray(TMagicGroup::Palm)[slot])) return false;
    return true;
}

// Types and relations are rewarded separately, so one mastered weapon art can count towards both.
// With everything complete, the six types give 6 * 1750, the seven relations 7 * 1250 and the
// palms 1500, together 20750.
int32_t THaveMagicClass::SeriesBonusPoints() const {
    int32_t points = 0;
    for (int32_t type : {0, 1, 2, 3, 4, int32_t(MT_PROTECTING)}) {
        if (IsTypeComplete(TSeriesTable::Basic, type)) points += 700;
        if (IsTypeComplete(TSeriesTable::Rise, type)) points += 1050;
    }
    for (int32_t r = 0; r < kSeriesRelations; ++r) {
        if (IsRelationComplete(TSeriesTable::Basic, r)) points += 500;
        if (IsRelationComplete(TSeriesTable::Rise, r)) points += 750;
    }
    if (IsPalmComplete()) points += 1500;
    return points;
}

std::string THaveMagicClass::GetTypeSeriesName(TSeriesTable table, int32_t type) {
    if (type < 0 || type >= kSeriesTypes) return {};
    const std::string head = T(table == TSeriesTable::Basic ? K("기본무공") : K("상승무공"));
    const std::string& name = TypeName(type);
    return head + " " + (name.empty() ? std::string() : T(name));
}

std::string THaveMagicClass::GetRelationSeriesName(TSeriesTable table, int32_t relation) {
    const std::string& name = RelationName(table, relation);
    return name.empty() ? std::string() : T(name);
}

// The worth of one slot's art in magic points; the data file's EnergyPoint may be anything, so
// the product is formed in 64 bits.
int32_t THaveMagicClass::MagicPoints(const TMagicData& magic, TMagicGroup group) {
    // An empty name marks an empty record, worth nothing. Otherwise the level carried by the
    // record is used; the other overload lets the caller supply one.
    return magic.Name.Empty() ? 0 : MagicPoints(magic, magic.SkillLevel, group);
}

int32_t THaveMagicClass::MagicPoints(const TMagicData& magic, int32_t level, TMagicGroup group) {
    const int64_t e = magic.EnergyPoint;
    const int32_t a = level;
    // Rise arts, and arts of class 1 kept in a basic slot, are worth all or nothing: below
    // kMastered they give 0.
    const bool riseRule = group == TMagicGroup::Rise || (group == TMagicGroup::Basic && magic.MagicClass == 1);
    if (riseRule) return a == kMastered ? magic.EnergyPoint : 0;
    if (a == kMastered) return magic.EnergyPoint;
    // With an EnergyPoint of 200, level 4999 gives 0, level 7350 gives 7 - 4 = 3 tenths or 60, and
    // kMastered jumps to the full 200.
    if (a < 5000) return 0;
    const int64_t tenths = std::min<int64_t>(a / 1000 - 4, 5);  // 5000..5999 one tenth .. 9000..9998 five
    return ToI32(e * tenths / 10);
}

// ---------------------------------------------------------------------------------------
// Power grade

// The load's total (completion bonuses included) becomes the energy experience and the reach;
// the chosen grade starts at the reach with a full vital energy.
void THaveMagicClass::SetPowerGradeFromPoints(int32_t points) {
    attrib_.SetEnergyExp(points);
    // A negative answer from the table counts as grade 0. The earned grade is the ceiling up to
    // which RaisePowerGrade may climb.
    earnedPowerGrade_ = std::max(0, Table().GetPowerLevel(points));
    powerGrade_ = earnedPowerGrade_;
    CalcMaxVitalEnergy();
    // The refill must follow CalcMaxVitalEnergy, or it would copy the maximum that belonged to the
    // previous grade.
    vitalEnergy_ = maxVitalEnergy_;
    powerGradeName_ = powerGrade_ == 0 ? std::string() : Table().GetPowerLevelName(powerGrade_);
    // The grade goes out as 16 bits, so it is clamped to 0..65535 rather than cut off.
    sender_.SendPowerGradeName(powerGradeName_, uint16_t(std::clamp(powerGrade_, 0, 0xFFFF)));
}

// Moves one grade per call, up to the earned grade. False means that nothing changed, and then
// nothing is sent or recalculated either.
bool THaveMagicClass::RaisePowerGrade() {
    if (powerGrade_ >= earnedPowerGrade_) return false;
    ++powerGrade_;
    AfterPowerGradeChange();
    return true;
}

// Grade 0 is the floor. The earned grade stays untouched, so the player can climb back.
bool THaveMagicClass::LowerPowerGrade() {
    if (powerGrade_ <= 0) return false;
    --powerGrade_;
    AfterPowerGradeChange();
    return true;
}

// Raising does not refill the vital energy; lowering may cut it to the new maximum. Recalculate
// ends with the owner's life data.
void THaveMagicClass::AfterPowerGradeChange() {
    powerGradeName_ = powerGrade_ == 0 ? std::string() : Table().GetPowerLevelName(powerGrade_);
    CalcMaxVitalEnergy();
    sender_.SendPowerGradeName(powerGradeName_, uint16_t(std::clamp(powerGrade_, 0, 0xFFFF)));
    Recalculate();
}

void THaveMagicClass::AddPowerGradeBonus(TLifeData& data) const {
    const TMagicClass& t = Table();
    // The chosen grade counts here, not the earned one. Each sum below is formed in 64 bits and
    // saturates, so a large table value cannot flip a sign.
    const int32_t g = powerGrade_;
    data.DamageBody = ToI32(int64_t(data.DamageBody) + t.GetPowerLevelDamage(g));
    data.ArmorBody = ToI32(int64_t(data.ArmorBody) + t.GetPowerLevelArmor(g));
    data.AttackSpeed = ToI32(int64_t(data.AttackSpeed) + t.GetPowerLevelAttackSpeed(g));
    data.Avoid = ToI32(int64_t(data.Avoid) + t.GetPowerLevelAvoid(g));
    data.Recovery = ToI32(int64_t(data.Recovery) + t.GetPowerLevelRecovery(g));
    data.Accuracy = ToI32(int64_t(data.Accuracy) + t.GetPowerLevelAccuracy(g));
    data.KeepRecovery = ToI32(int64_t(data.KeepRecovery) + t.GetPowerLevelKeepRecovery(g));
}

// ---------------------------------------------------------------------------------------
// Training

namespace {

// Ends in a comma without a space, and the callers append their sentence directly. A guild name,
// when there is one, goes in brackets behind the player's name.
std::string CongratulationHead(const TUserObject& owner) {
    const std::string text = owner.GuildName.empty()
                                 ? TranslateFormat(K("%s님 축하합니다"), {owner.Name})
                                 : TranslateFormat(K("%s님(%s) 축하합니다"), {owner.Name, owner.GuildName});
    return text + ",";
}

void SendToAll(std::string_view text) { UserList->SendAllCongratulation(text); }

void SendMasteryText(const TUserObject& owner, const TMagicData& magic) {
    SendToAll(TranslateFormat(K("%s님 축하합니다"), {owner.Name}) + "," +
              TranslateFormat(K("%s의 수련치가 극이 되었습니다"), {magic.Name.Str()}));
}

}  // namespace

// Runs after the new level has been written, so oldLevel is what Train read beforehand. Train
// calls it just on a level change, which keeps the mastery messages from repeating with later
// gains.
void THaveMagicClass::LevelEvent(const TMagicRef& ref, int32_t oldLevel, bool attackOrPalm, bool palmTrained) {
    THeldMagic* held = Held(ref);
    if (!held) return;
    const TMagicData* magic = held->Def;
    const bool guild = magic->boGuildMagic != 0;
    const int32_t level = held->SkillLevel;
    // Integer division finds a crossed thousand: 4980 to 5003 compares 4 with 5 and shows the
    // effect, 5003 to 5900 does not. Guild arts, protecting arts and assists are left out.
    if (attackOrPalm && !guild && oldLevel / 1000 != level / 1000) {
        owner_.ShowEffect(kLevelStepEffect, 1);
        TSubData sound;
        sound.SetText("4000.wav");
        owner_.SendLocalMessage(0, FM_SOUND, sound, owner_.BasicData);
    }
    // A guild art trained as attack or palm reaches the top without an announcement; one trained
    // as protecting or assist art is announced.
    if (level == kMastered && !(attackOrPalm && guild)) {
        SendMasteryText(owner_, *magic);
        if (attackOrPalm) {
            if (palmTrained || magic->MagicClass == 2) {
                if (IsPalmComplete()) SendToAll(CongratulationHead(owner_) + T(K("장법이 모두 극이 되었습니다")));
            } else if (magic->MagicClass == 0 || magic->MagicClass == 1) {
                const TSeriesTable table = magic->MagicClass == 0 ? TSeriesTable::Basic : TSeriesTable::Rise;
                // This gain can have completed just the relation and the type the art belongs to,
                // so no others are tested. One art may finish both, and then two messages go out.
                if (IsRelationComplete(table, magic->MagicRelation))
                    SendToAll(CongratulationHead(owner_) +
                              TranslateFormat(K("%s 계열 무공이 모두 극이 되었습니다"),
                                              {GetRelationSeriesName(table, magic->MagicRelation)}));
                if (IsTypeComplete(table, magic->MagicType))
                    SendToAll(
                        CongratulationHead(owner_) +
                        TranslateFormat(K("%s이 모두 극이 되었습니다"), {GetTypeSeriesName(table, magic->MagicType)}));
            }
        }
    }
    SendMagicSlot(ref);
    sender_.SendAttribName(magic->Name.View());
    // Set after the slot has been sent, so during SendMagicSlot FigureLevel still holds its old
    // value beside the new SkillLevel.
    held->FigureLevel = held->SkillLevel;
}

// Common path of attack, palm, protecting and assist training. It returns the experience gained; 0
// also stands for inactive training or a selection without an art.
int32_t THaveMagicClass::Train(const TMagicRef& ref, int32_t amount, bool multiply, bool attackOrPalm,
                               bool palmTrained) {
    if (!boActive_) return 0;
    THeldMagic* magic = Held(ref);
    if (!magic) return 0;
    // Kept aside because AddExpCapped writes the new level over the old one.
    const int32_t before = magic->SkillLevel;
    const int32_t gain = AddExpCapped(magic->SkillLevel, magic->SkillExp, amount, multiply);
    if (magic->SkillLevel != before) LevelEvent(ref, before, attackOrPalm, palmTrained);
    FollowSlots();
    return gain;
}

// Counts one step per call. True comes back just on the call that trains, and the running cost is
// paid on that call too.
bool THaveMagicClass::AddRunningExp() {
    if (!boActive_) return false;
    THeldMagic* magic = Held(curRunning_);
    if (!magic) return false;
    const TMagicData& def = *magic->Def;
    ++runStepCount_;
    // A mastered art shows its effect on even counts, as long as the player is not hidden.
    if (magic->SkillLevel == kMastered && runStepCount_ % 2 == 0 && owner_.BasicData.Hidden == 0)
        owner_.ShowEffect(kMasteredRunEffect, 2);
    if (runStepCount_ < kRunStepsPerTraining) return false;
    runStepCount_ = 0;
    // A magic without an event sound stays silent at every level.
    const int32_t sound = def.SoundEvent.SoundNumber;
    // With a sound number of 10 the art plays 10 below level 5000, 11 from 5000 to 8999 and 12
    // from 9000 on.
    const int32_t raise = magic->SkillLevel >= 9000 ? 2 : magic->SkillLevel >= 5000 ? 1 : 0;
    QueueSound(sound == 0 ? 0 : sound + raise);
    const int32_t before = magic->SkillLevel;
    AddExpCapped(magic->SkillLevel, magic->SkillExp, kRunTrainAmount, false);
    if (magic->SkillLevel != before) {
        // Running arts do not pass through LevelEvent: no effect at a crossed thousand and no
        // series message, just the mastery text.
        if (magic->SkillLevel == kMastered) SendMasteryText(owner_, def);
        SendMagicSlot(curRunning_);
        sender_.SendAttribName(def.Name.View());
    }
    FollowSlots();
    // The cost depends on SkillLevel, so it is reckoned from what ShowHeld gives for the held art
    // and not from def.
    PayRunningCost(ShowHeld(kShowRunning, *magic));
    return true;
}

int32_t THaveMagicClass::AddAttackExp(int32_t amount, bool multiply) {
    if (!boActive_ || !Held(curAttack_)) return 0;
    const int32_t gain = Train(curAttack_, amount, multiply, true, false);
    // With an assist selected the attack art still takes its training, but the caller gets the
    // gain capped by the assist's level. The assist itself is trained by AddAssistExp.
    if (const THeldMagic* assist = Held(curAssist_)) return CapExpGain(assist->SkillLevel, amount);
    return gain;
}

int32_t THaveMagicClass::AddPalmExp(int32_t amount, bool multiply) {
    // Trains the art noted by SetPalmMagic, which may differ from the selected attack art. The
    // last flag makes LevelEvent test the palm series whatever the art's class.
    return Train(curPalmHit_, amount, multiply, true, true);
}

int32_t THaveMagicClass::AddProtectingExp(int32_t amount, bool multiply) {
    // With both flags false a new level brings no thousand-step effect and no series message;
    // reaching kMastered is still announced.
    return Train(curProtecting_, amount, multiply, false, false);
}

int32_t THaveMagicClass::AddAssistExp(int32_t amount) { return Train(curAssist_, amount, false, false, false); }

// ---------------------------------------------------------------------------------------
// Information, queries and the game master's level setting

std::string THaveMagicClass::BuildMagicInfoText(const TMagicData& magic) const {
    if (magic.Name.Empty()) return {};
    const TLifeData& d = magic.LifeData;
    const std::string br = "<br>";
    return TranslateFormat(K("수련레벨: %s"), {FormatLevel(magic.SkillLevel)}) + br +
           TranslateFormat(K("공격속도: %d"), {d.AttackSpeed}) + br +
           TranslateFormat(K("자세보정: %d 회피: %d"), {d.Recovery, d.Avoid}) + br +
           TranslateFormat(K("정확도: %d 자세유지: %d"), {d.Accuracy, d.KeepRecovery}) + br +
           TranslateFormat(K("파괴력: %d/%d/%d/%d"), {d.DamageBody, d.DamageHead, d.DamageArm, d.DamageLeg}) + br +
           TranslateFormat(K("방어력: %d/%d/%d/%d"), {d.ArmorBody, d.ArmorHead, d.ArmorArm, d.ArmorLeg}) + br;
}

void THaveMagicClass::SendMagicInfo(int32_t windowId, int32_t slot) {
    TMagicData magic;
    bool found = false;
    if (windowId == kWindowBasicMagics) found = ViewBasicMagic(slot, magic);
    else if (windowId == kWindowMagics) found = ViewMagic(slot, magic);
    else if (windowId == kWindowRiseMagics) found = ViewRiseMagic(slot, magic);
    if (!found) return;
    sender_.SendInfoBox(magic.Name.View(), 0, kInfoBoxShape, 0, 0, BuildMagicInfoText(magic));
}

bool THaveMagicClass::HasMagicTypeLevel(int32_t type, int32_t level) const {
    // A negative type asks for a weapon art of types 0 to 4. An empty slot does not fit, not even
    // for level 0.
    auto fits = [&](const THeldMagic& m) {
        if (!m.Def || m.SkillLevel < level) return false;
        return type < 0 ? m.Def->MagicType >= 0 && m.Def->MagicType < kWeaponTypes : m.Def->MagicType == type;
    };
    // Just the first kDefaultSlots basic slots and the learned slots are searched; rise and palm
    // arts do not count.
    for (int32_t i = 0; i < kDefaultSlots; ++i)
        if (fits(basicSlots_[size_t(i)])) return true;
    return std::any_of(magicSlots_.begin(), magicSlots_.end(), fits);
}

bool THaveMagicClass::SetMagicLevel(std::string_view name, int32_t level) {
    if (name.empty() || level < kLowestSetLevel || level > kMastered) return false;
    // The level is turned into experience first, and SetSlotExp derives the level from that
    // experience, so the two fields agree.
    return SetSlotExp(name, GetNextLevelStartExp(level));
}

bool THaveMagicClass::SetMagicLevelEx(std::string_view name, int32_t whole, int32_t hundredths) {
    if (name.empty() || whole < 1 || whole > 99 || hundredths < 0 || hundredths > 99) return false;
    return SetSlotExp(name, GetLevelExpAt(whole, hundredths));
}

bool THaveMagicClass::SetSlotExp(std::string_view name, int32_t exp) {
    // The first slot of the name over the basic, learned, rise and palm groups.
    TMagicRef ref;
    for (TMagicGroup group : {TMagicGroup::Basic, TMagicGroup::Learned, TMagicGroup::Rise, TMagicGroup::Palm}) {
        const THeldMagic* slots = std::as_const(*this).SlotArray(group);
        // The IsNone test ends the search at the first match and lets the remaining groups pass. A
        // name held in two groups is therefore changed in the earlier one.
        for (int32_t i = 0; ref.IsNone() && i < GroupSize(group); ++i)
            if (slots[i].Def && slots[i].Def->Name == name) ref = {group, i};
    }
    THeldMagic* magic = Held(ref);
    if (!magic) return false;
    magic->SkillExp = exp;
    // Both level fields are set together, and the level may go down as well as up. LevelEvent is
    // not run, so there are no effects or announcements.
    magic->SkillLevel = magic->FigureLevel = GetLevel(exp);
    SendMagicSlot(ref);
    FollowSlots();
    return true;
}
