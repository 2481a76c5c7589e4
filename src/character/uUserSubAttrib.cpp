/*
 * Holds a character's experience, levels and current pools, and works out the maxima, trainings,
 * potion effects and regeneration that follow from them. LoadFromRecord has to run first: it fills
 * block_ with stored experience, from which Recompute derives levels and base maxima, and the
 * GetMax functions add percent and flat bonuses on top when asked. Setters and trainings only
 * raise valuesChanged_ or levelsChanged_; Update, the periodic step, runs whatever is due and then
 * sends the matching message. SaveToRecord writes the state back, books the play time since the
 * last save as light or dark experience and restarts that count.
 */
#include "character/uUserSubAttrib.h"

#include "character/uUserSubItem.h"
#include "character/uUserSubWear.h"
#include "frame/FrameGlobals.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "player/ServerSwitches.h"
#include "player/UUser.h"
#include "player/uDBRecord.h"
#include "player/uSendCls.h"
#include "world/HitRoll.h"
#include "world/uManager.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int32_t kI32Max = std::numeric_limits<int32_t>::max();
// Levels are held in hundredths, so 9999 reads as 99.99 and 9998 as 99.98.
constexpr int32_t kTopLevel = 9999;
constexpr int32_t kLastTrainable = 9998;
// Light and dark count from the start of level 5, so a new character shows 5.00.
constexpr int32_t kLightDarkOffset = 664;
// The gain asked for by one finished resist, regeneration or power training, before AddExpCapped
// limits it for the level.
constexpr int32_t kTrainGain = 10000;
constexpr int32_t kCodeItemWeapon = 199;
// In ticks, of which 100 make a second in the play time sums below: 1, 18, 30 and 9 seconds. The
// comparisons are strict, so a step runs on the first tick past its interval.
constexpr uint32_t kPotionInterval = 100, kEnergyInterval = 1800, kDecayInterval = 3000, kStepInterval = 900;

// Literals are kept in code page 949 and pass through here before they are sent or compared, as
// with the stored sex in LoadFromRecord.
std::string T(std::string_view cp949) { return TranslateText(cp949); }

// Takes 64 bits so that callers can add play time and an offset to a stored experience without
// wrapping; the sum is clamped before GetLevel sees it.
int32_t LevelOf(int64_t exp) { return GetLevel(int32_t(std::clamp<int64_t>(exp, 0, kI32Max))); }

// Experience after a gain: never above the i32 maximum, and a loss stops at 0.
int32_t AddToExp(int32_t exp, int64_t gain) {
    const int64_t sum = int64_t(exp) + gain;
    if (sum > kI32Max) return kI32Max;
    // An experience that is already negative stays as it is rather than being raised to 0 by a
    // loss.
    if (gain < 0 && sum < 0) return std::min(exp, 0);
    return int32_t(sum);
}

// Adds the percentage to the base instead of replacing it: 4000 with 10 gives 4400, with -25 gives
// 3000. The product is 64-bit, so a large base does not overflow before the division.
int32_t Percent(int32_t base, int32_t percent) { return SaturateI32(int64_t(base) + int64_t(base) * percent / 100); }

// A bonus from the tables may be negative; a maximum never is.
int32_t Maximum(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, kI32Max)); }

void RaiseByPercent(int32_t& value, int32_t percent) { value = Percent(value, percent); }
}  // namespace

int32_t CapExpGain(int32_t level, int32_t amount) { return std::min(amount, GetLevelMaxExpGain(level)); }

// The limit comes from the level before the gain, and level is then derived again from the new
// experience. The result is the gain before ExpMultiplier, so callers can use it only to tell
// whether anything was added, not how much the experience moved.
int32_t AddExpCapped(int32_t& level, int32_t& exp, int32_t amount, bool multiply) {
    // Up to three times the level's usual maximum gain passes. Only the top is limited; a negative
    // amount goes through unchanged.
    const int32_t gain = int32_t(std::min<int64_t>(amount, 3 * int64_t(GetLevelMaxExpGain(level))));
    exp = AddToExp(exp, int64_t(gain) * (multiply ? ExpMultiplier : 1));
    level = GetLevel(exp);
    return gain;
}

int32_t AddExpPercent(int32_t& level, int32_t& exp, int32_t amount, int32_t percent) {
    const int64_t capped = std::min<int64_t>(amount, 3 * int64_t(GetLevelMaxExpGain(level)));
    // The percentage applies after the cap, so it can lift the gain above it: a capped 1000 at 150
    // percent adds 1500. Unlike AddExpCapped, this returns the amount after scaling.
    const int32_t added = SaturateI32(int64_t(percent) * capped / 100);
    exp = AddToExp(exp, added);
    level = GetLevel(exp);
    return added;
}

int32_t AddVirtueExpCapped(int32_t& level, int32_t& exp, int32_t amount) {
    // Virtue is held to a single maximum gain where AddExpCapped allows three, and
    // VirtueMultiplier is applied after the cap and left out of the result.
    const int32_t gain = std::min(amount, GetLevelMaxExpGain(level));
    exp = AddToExp(exp, int64_t(gain) * VirtueMultiplier);
    level = GetLevel(exp);
    return gain;
}

// Applies no per-level cap. The level is checked only before the gain, so one large amount can
// still carry it past 9998; AddTalentExp pulls it back.
int32_t AddExpUnderTop(int32_t& level, int32_t& exp, int32_t amount) {
    if (level > kLastTrainable) return 0;
    exp = AddToExp(exp, amount);
    level = GetLevel(exp);
    return amount;
}

std::string FormatLevel(int32_t level) { return GetLevelString(level); }

// Returns whether the value really changed. A value above the maximum is brought down even when
// the amount is positive: 500 plus 10 with a maximum of 300 becomes 300. A negative maximum counts
// as 0, since std::clamp needs its bounds in order.
bool AddClamped(int32_t& value, int32_t amount, int32_t maximum) {
    if (value == maximum) return false;
    const int32_t before = value;
    value = int32_t(std::clamp<int64_t>(int64_t(value) + amount, 0, std::max(maximum, 0)));
    return value != before;
}

// ---------------------------------------------------------------------------------------

TAttribClass::TAttribClass(TUserObject& owner, TSendClass& sender) : owner_(owner), sender_(sender) {}

// Clears the running state first, then reads the record, then derives levels. Recompute needs both
// the experience and saveTick_, because the age it computes includes the ticks since saveTick_.
void TAttribClass::LoadFromRecord(TDBRecord& record, uint32_t now) {
    NoteChange();
    saveTick_ = now;
    posture_ = kPostureSit;
    regenArmed_ = inPowerArmed_ = outPowerArmed_ = magicArmed_ = false;
    block_.fill(0);
    pools_.fill(0);
    percent_.fill(0);
    percentLifeData_ = TLifeData{};
    flatLifeData_ = TLifeData{};
    potions_.fill(TItemDrugData{});
    timedRunning_ = false;
    timedStart_ = 0;
    timedDuration_ = 0;
    energyTick_ = step900Tick_ = potionTick_ = now;

    TDBRecordAccess r(record);
    male_ = r.Sex() == T(K("남"));
    block_[abLightExp] = r.Exp(REC_LIGHTEXP);
    block_[abDarkExp] = r.Exp(REC_DARKEXP);
    // Age has no field of its own in the record; it is the sum of light and dark experience, here
    // and again after a save.
    block_[abAgeExp] = SaturateI32(int64_t(block_[abLightExp]) + block_[abDarkExp]);
    block_[abEnergyExp] = r.Exp(REC_ENERGYEXP);
    block_[abInPowerExp] = r.Exp(REC_INPOWEREXP);
    block_[abOutPowerExp] = r.Exp(REC_OUTPOWEREXP);
    block_[abMagicExp] = r.Exp(REC_MAGICEXP);
    block_[abLifeExp] = r.Exp(REC_LIFEEXP);
    block_[abTalentExp] = r.Exp(REC_TALENTEXP);
    block_[abTrainExpA] = r.Exp(REC_TRAINEXPA);
    block_[abTrainExpB] = r.Exp(REC_TRAINEXPB);
    // Comes from a constant, which is why SaveToRecord does not write it back.
    block_[abFixedExp] = kFixedExp;
    block_[abResistExp] = r.Exp(REC_RESISTEXP);
    block_[abRegenExp] = r.Exp(REC_REGENEXP);
    block_[abTrainExpC] = r.Exp(REC_TRAINEXPC);
    block_[abVirtueExp] = std::max(r.Exp(REC_VIRTUEEXP), 0);
    // Pools are taken as stored, without a clamp, because the maxima are not known until Recompute
    // has run.
    for (int32_t i = 0; i < kAttribPoolCount; ++i) pools_[size_t(i)] = r.CurPool(i);

    Recompute();
    // Starting from the loaded age keeps Step900 from announcing a birthday right after loading.
    // An age of 1834 is 18 years.
    announcedYears_ = block_[abAge] / 100;
    SendValues();
    SendBase();
    valuesChanged_ = levelsChanged_ = false;
}

// Play time goes into the record first and is then read back into block_, so the two agree. The
// caller's record must be the one this character was loaded from, since light and dark are
// increased in place rather than overwritten.
void TAttribClass::SaveToRecord(TDBRecord& record, uint32_t now) {
    TDBRecordAccess r(record);
    // Unsigned subtraction stays right when the tick counter wraps. The division drops the rest:
    // 12345 ticks count as 123 seconds.
    const int32_t seconds = int32_t((now - saveTick_) / 100);
    // The whole span since the last save goes to one side, chosen by IsMorning at the moment of
    // saving. Step900 uses the same choice for the level it shows.
    const int32_t which = IsMorning ? REC_DARKEXP : REC_LIGHTEXP;
    r.SetExp(which, AddToExp(r.Exp(which), seconds));
    for (int32_t i = 0; i < kAttribPoolCount; ++i) r.SetCurPool(i, pools_[size_t(i)]);
    r.SetExp(REC_ENERGYEXP, block_[abEnergyExp]);
    r.SetExp(REC_INPOWEREXP, block_[abInPowerExp]);
    r.SetExp(REC_OUTPOWEREXP, block_[abOutPowerExp]);
    r.SetExp(REC_MAGICEXP, block_[abMagicExp]);
    r.SetExp(REC_LIFEEXP, block_[abLifeExp]);
    r.SetExp(REC_TALENTEXP, block_[abTalentExp]);
    r.SetExp(REC_TRAINEXPA, block_[abTrainExpA]);
    r.SetExp(REC_TRAINEXPB, block_[abTrainExpB]);
    r.SetExp(REC_RESISTEXP, block_[abResistExp]);
    r.SetExp(REC_REGENEXP, block_[abRegenExp]);
    r.SetExp(REC_TRAINEXPC, block_[abTrainExpC]);
    r.SetExp(REC_VIRTUEEXP, block_[abVirtueExp]);

    // Has to move together with the experience below. Otherwise AgeAt would add the seconds just
    // booked a second time.
    saveTick_ = now;
    block_[abLightExp] = r.Exp(REC_LIGHTEXP);
    block_[abDarkExp] = r.Exp(REC_DARKEXP);
    block_[abAgeExp] = SaturateI32(int64_t(block_[abLightExp]) + block_[abDarkExp]);
    Recompute();
}

// Rebuilds every derived entry of block_ from the experience entries, so a level or base written
// directly is lost here unless its experience was changed too. Percent and flat bonuses are left
// out on purpose of the bases; the GetMax functions apply them, so repeated calls do not stack
// them.
void TAttribClass::Recompute() {
    NoteChange();
    TAttribBlock& b = block_;
    // Maximum energy is the energy experience itself, not a level looked up from it.
    b[abMaxEnergy] = b[abEnergyExp];
    b[abInPowerBase] = GetLevel(b[abInPowerExp]) + 1000;
    b[abOutPowerBase] = GetLevel(b[abOutPowerExp]) + 1000;
    b[abMagicBase] = GetLevel(b[abMagicExp]) + 500;
    b[abLifeBase] = GetLevel(b[abLifeExp]) + 2000;
    // The age shown counts the play time since the save; the maxima follow the age of the save.
    b[abAge] = AgeAt(CurTick());
    const int32_t savedAge = GetLevel(b[abAgeExp]);
    b[abLight] = LevelOf(int64_t(b[abLightExp]) + kLightDarkOffset);
    b[abDark] = LevelOf(int64_t(b[abDarkExp]) + kLightDarkOffset);
    // Half the saved age goes to each power and the full age to life. With a power level of 2000
    // and a saved age of 3001 the in power base is 1000 + 2000 + 1500 = 4500.
    b[abInPowerBase] += savedAge / 2;
    b[abOutPowerBase] += savedAge / 2;
    b[abMagicBase] += savedAge / 2;
    b[abLifeBase] += savedAge;
    b[abTalent] = GetLevel(b[abTalentExp]);
    b[abTrainA] = GetLevel(b[abTrainExpA]);
    b[abTrainB] = GetLevel(b[abTrainExpB]);
    b[abFixed] = b[abFixedExp];
    b[abResist] = GetLevel(b[abResistExp]);
    b[abRegen] = GetLevel(b[abRegenExp]);
    b[abTrainC] = GetLevel(b[abTrainExpC]);
    b[abVirtue] = GetLevel(b[abVirtueExp]);
    // Runs after the age was added to the life base, so the head, arm, leg and part maxima include
    // it as well.
    for (TAttribIndex i : {abHeadBase, abArmBase, abLegBase, abMaxPart1, abMaxPart2, abMaxPart3})
        b[size_t(i)] = b[abLifeBase];
    SetBareHandLifeData();
}

void TAttribClass::SetBareHandLifeData() {
    bareHand_ = TLifeData{};
    bareHand_.DamageBody = bareHand_.DamageHead = bareHand_.DamageArm = bareHand_.DamageLeg = 41;
    bareHand_.AttackSpeed = 70;
    bareHand_.Avoid = 25;
    bareHand_.Recovery = 50;
    bareHand_.DamageExp = 41;
    // Called last, so bareHand_ is complete when the owner sets its life data.
    owner_.SetLifeData();
}

// ---------------------------------------------------------------------------------------
// Maxima and pools

int32_t TAttribClass::GetMaxEnergy() const { return std::max(block_[abMaxEnergy], 0); }
int32_t TAttribClass::GetMaxInPower() const { return Maximum(Percent(block_[abInPowerBase], percent_[abInPowerBase])); }
int32_t TAttribClass::GetMaxOutPower() const {
    return Maximum(Percent(block_[abOutPowerBase], percent_[abOutPowerBase]));
}
int32_t TAttribClass::GetMaxMagicPower() const { return Maximum(Percent(block_[abMagicBase], percent_[abMagicBase])); }
int32_t TAttribClass::GetMaxLife() const {
    // The percentage works on the base alone and the flat bonus comes after it: base 4000, 10
    // percent and flat 300 give 4700. Head, arm and leg maxima below take only the flat part.
    return Maximum(int64_t(Percent(block_[abLifeBase], percent_[abLifeBase])) + flat_[abLifeBase]);
}
int32_t TAttribClass::GetMaxHeadLife() const { return Maximum(int64_t(block_[abHeadBase]) + flat_[abHeadBase]); }
int32_t TAttribClass::GetMaxArmLife() const { return Maximum(int64_t(block_[abArmBase]) + flat_[abArmBase]); }
int32_t TAttribClass::GetMaxLegLife() const { return Maximum(int64_t(block_[abLegBase]) + flat_[abLegBase]); }

int32_t TAttribClass::GetMaxPool(TAttribPool pool) const {
    switch (pool) {
    case apEnergy: return GetMaxEnergy();
    case apInPower: return GetMaxInPower();
    case apOutPower: return GetMaxOutPower();
    case apMagicPower: return GetMaxMagicPower();
    case apLife: return GetMaxLife();
    case apPartValue1: return GetMaxPartValue1();
    case apPartValue2: return GetMaxPartValue2();
    case apPartValue3: return GetMaxPartValue3();
    case apHeadLife: return GetMaxHeadLife();
    case apArmLife: return GetMaxArmLife();
    case apLegLife: return GetMaxLegLife();
    default: return 0;
    }
}

// The comparison uses the value before it is limited to the maximum. Setting a pool to the value
// it already has therefore changes nothing, even if the pool stands above its maximum; callers
// that lower a maximum trim the pools themselves.
void TAttribClass::SetPoolClamped(TAttribPool pool, int32_t value, bool& flag) {
    NoteChange();
    value = std::max(value, 0);
    int32_t& cur = pools_[size_t(pool)];
    if (value == cur) return;
    cur = std::min(value, GetMaxPool(pool));
    flag = true;
}

// Chooses the flag by message: pools carried by SendValues raise valuesChanged_, those carried by
// SendBase raise levelsChanged_. A new pool needs a case here and in GetMaxPool, whose default of
// 0 would empty it.
void TAttribClass::SetPool(TAttribPool pool, int32_t value) {
    switch (pool) {
    case apEnergy: SetEnergy(value); return;
    case apInPower:
    case apOutPower:
    case apMagicPower:
    case apLife: SetPoolClamped(pool, value, valuesChanged_); return;
    case apPartValue1:
    case apPartValue2:
    case apPartValue3:
    case apHeadLife:
    case apArmLife:
    case apLegLife: SetPoolClamped(pool, value, levelsChanged_); return;
    default: return;
    }
}

void TAttribClass::SetInPower(int32_t value) { SetPool(apInPower, value); }
void TAttribClass::SetOutPower(int32_t value) { SetPool(apOutPower, value); }
void TAttribClass::SetMagicPower(int32_t value) { SetPool(apMagicPower, value); }
void TAttribClass::SetLife(int32_t value) { SetPool(apLife, value); }
void TAttribClass::SetHeadLife(int32_t value) { SetPool(apHeadLife, value); }
void TAttribClass::SetArmLife(int32_t value) { SetPool(apArmLife, value); }
void TAttribClass::SetLegLife(int32_t value) { SetPool(apLegLife, value); }
void TAttribClass::SetPartValue1(int32_t value) { SetPool(apPartValue1, value); }
void TAttribClass::SetPartValue2(int32_t value) { SetPool(apPartValue2, value); }
void TAttribClass::SetPartValue3(int32_t value) { SetPool(apPartValue3, value); }

// Has no upper limit, unlike the other pools. Energy may stand above its maximum, and Update lets
// the excess decay.
void TAttribClass::SetEnergy(int32_t value) {
    NoteChange();
    value = std::max(value, 0);
    if (value == pools_[apEnergy]) return;
    pools_[apEnergy] = value;
    valuesChanged_ = true;
}

// The experience is also the maximum energy, so Recompute must run before the new maximum can be
// sent.
void TAttribClass::SetEnergyExp(int32_t value) {
    block_[abEnergyExp] = value;
    Recompute();
    valuesChanged_ = true;
}

void TAttribClass::SetTalentExp(int32_t exp) {
    block_[abTalentExp] = exp;
    Recompute();
    levelsChanged_ = true;
}

// ---------------------------------------------------------------------------------------
// Trainings

void TAttribClass::AddResistExp(int32_t /*amount*/) {
    NoteChange();
    if (!expSwitch_) return;
    const int32_t before = block_[abResist];
    if (AddExpCapped(block_[abResist], block_[abResistExp], kTrainGain, false) != 0)
        sender_.SendAttribName(T(K("내성")));
    if (block_[abResist] != before) levelsChanged_ = true;
}

void TAttribClass::AddTalentExp(int32_t amount) {
    NoteChange();
    if (!expSwitch_) return;
    const int32_t before = block_[abTalent];
    const int32_t added = AddExpUnderTop(block_[abTalent], block_[abTalentExp], amount);
    if (added != 0 && block_[abTalent] < kLastTrainable) sender_.SendAttribName(T(K("재능")));
    // Talent stops one hundredth short of the top, which only a virtue title gives.
    if (before <= kLastTrainable && block_[abTalent] >= kTopLevel) {
        block_[abTalent] = kLastTrainable;
        // Level and experience are set together because Recompute derives the level from the
        // experience. The check on the earlier level leaves a talent that already stood at 9999
        // alone.
        block_[abTalentExp] = GetLevelExpAt(99, 98);
    }
    if (block_[abTalent] != before) levelsChanged_ = true;
}

void TAttribClass::AddVirtueExp(int32_t amount) {
    NoteChange();
    if (!expSwitch_) return;
    const int32_t before = block_[abVirtue];
    if (AddVirtueExpCapped(block_[abVirtue], block_[abVirtueExp], amount) != 0)
        sender_.SendAttribName(T(K("호연지기")));
    if (block_[abVirtue] != before) levelsChanged_ = true;
}

void TAttribClass::DecVirtueExp(int32_t amount) {
    NoteChange();
    if (!expSwitch_ || amount <= 0) return;
    // A loss never takes the level down, only back to its start.
    const int32_t floor = std::max(GetLevelStartExp(block_[abVirtue]), 0);
    int32_t& exp = block_[abVirtueExp];
    // With a level start of 5000, an experience of 5200 and a loss of 500 the result is 5000. At
    // or below the start nothing is taken.
    if (exp > floor) exp = int32_t(std::max<int64_t>(int64_t(exp) - amount, floor));
    block_[abVirtue] = GetLevel(exp);
}

// Regeneration arms above nine tenths of the maximum life and trains at no life.
bool TAttribClass::RegenWouldAct() const {
    // With a maximum life of 4000 it arms above 3600. Update acts on this test and TicksUntilDue
    // predicts with it, so the two cannot disagree.
    const int32_t life = pools_[apLife], maxLife = GetMaxLife();
    return regenArmed_ ? life < 1 : life > maxLife - maxLife / 10;
}

// A power arms below a tenth of its maximum and trains above nine tenths.
bool TAttribClass::PowerWouldAct(TAttribPool pool, bool armed) const {
    // With a maximum of 3000 a power arms below 300 and trains above 2700, so one gain takes a
    // full swing from nearly empty to nearly full.
    const int32_t cur = pools_[size_t(pool)], max = GetMaxPool(pool);
    return armed ? cur > max - max / 10 : cur < max / 10;
}

// Works in two visits: the first only arms, a later one at no life gives the gain. True is
// returned for the gain alone, which tells Update to recompute.
bool TAttribClass::TrainRegen() {
    if (!expSwitch_ || !RegenWouldAct()) return false;
    NoteChange();
    if (!regenArmed_) {
        regenArmed_ = true;
        return false;
    }
    const int32_t before = block_[abRegen];
    if (AddExpCapped(block_[abRegen], block_[abRegenExp], kTrainGain, false) != 0) sender_.SendAttribName(T(K("재생")));
    if (block_[abRegen] != before) levelsChanged_ = true;
    // Reaching no life also disarms the three powers, so a swing that was half done has to start
    // again from a low pool.
    regenArmed_ = inPowerArmed_ = outPowerArmed_ = magicArmed_ = false;
    return true;
}

bool TAttribClass::TrainPower(TAttribPool pool, TAttribIndex exp, bool& armed, std::string_view cp949Name) {
    if (!expSwitch_ || !PowerWouldAct(pool, armed)) return false;
    NoteChange();
    if (!armed) {
        armed = true;
        return false;
    }
    // block_ keeps no plain level for a power, only the base with constant and age added, so the
    // level is looked up from the experience for the cap. Recompute later folds the new experience
    // into the base.
    int32_t level = GetLevel(block_[size_t(exp)]);
    const int32_t before = level;
    if (AddExpCapped(level, block_[size_t(exp)], kTrainGain, false) != 0) sender_.SendAttribName(T(cp949Name));
    if (level != before) valuesChanged_ = true;
    armed = false;
    return true;
}

bool TAttribClass::TrainInPower() { return TrainPower(apInPower, abInPowerExp, inPowerArmed_, K("내공")); }
bool TAttribClass::TrainOutPower() { return TrainPower(apOutPower, abOutPowerExp, outPowerArmed_, K("외공")); }
bool TAttribClass::TrainMagicPower() { return TrainPower(apMagicPower, abMagicExp, magicArmed_, K("무공")); }

// ---------------------------------------------------------------------------------------
// Potions and bonuses

bool TAttribClass::AddPotion(std::string_view drugName) {
    NoteChange();
    TItemDrugData drug;
    if (!ItemDrugClass->GetItemDrugData(drugName, drug)) return false;
    // Types 0 and 1 may run side by side. Other types are refused while a timed bonus runs or
    // while the same type is waiting in a slot, so one does not overwrite the other.
    if (drug.Type != 0 && drug.Type != 1) {
        if (timedRunning_) return false;
        for (const TItemDrugData& slot : potions_)
            if (!slot.Name.Empty() && slot.Type == drug.Type) return false;
    }
    for (TItemDrugData& slot : potions_) {
        if (!slot.Name.Empty()) continue;
        slot = drug;
        slot.UsedCount = 0;
        slot.StartTick = int32_t(CurTick());
        int32_t& part3 = pools_[apPartValue3];
        // Each accepted potion costs a tenth of this pool: 500 becomes 450. Below 10 the tenth
        // rounds to 0 and nothing is taken.
        if (part3 / 10 != 0) {
            part3 -= part3 / 10;
            levelsChanged_ = true;
        }
        return true;
    }
    return false;
}

// Applies one use of a slot. Type 0 adds fixed amounts, type 1 adds shares of the maxima, and type
// 2 starts the timed percent bonus. The slot is changed in place and emptied after its last use.
void TAttribClass::ApplyPotion(TItemDrugData& drug, uint32_t now) {
    auto add = [this](TAttribPool pool, int32_t amount) {
        SetPool(pool, SaturateI32(int64_t(pools_[size_t(pool)]) + amount));
    };
    switch (drug.Type) {
    case 0: {
        add(apHeadLife, drug.eHeadLife);
        add(apArmLife, drug.eArmLife);
        add(apLegLife, drug.eLegLife);
        // Energy already above its maximum is left alone; without this check the minimum below
        // would cut it down.
        if (pools_[apEnergy] < GetMaxEnergy())
            SetEnergy(int32_t(std::min<int64_t>(int64_t(pools_[apEnergy]) + drug.eEnergy, GetMaxEnergy())));
        add(apInPower, drug.eInPower);
        add(apOutPower, drug.eOutPower);
        add(apMagicPower, drug.eMagic);
        const int64_t life = int64_t(pools_[apLife]) + drug.eLife;
        const int32_t maxLife = GetMaxLife();
        if (life > maxLife) {
            SetLife(maxLife);
            // Life beyond the maximum turns into shield: 2900 plus 500 with a maximum of 3000
            // fills life and adds 400 to the shield.
            owner_.SetShieldValue(SaturateI32(int64_t(owner_.GetShieldValue()) + (life - maxLife)));
        } else {
            SetLife(int32_t(life));
        }
        break;
    }
    case 1: {
        // A table row with no use count is used up at once.
        const int64_t uses = std::max(drug.UseCount, 1);
        const std::pair<TAttribPool, int32_t> columns[] = {{apHeadLife, drug.eHeadLife}, {apArmLife, drug.eArmLife},
                                                           {apLegLife, drug.eLegLife},   {apInPower, drug.eInPower},
                                                           {apOutPower, drug.eOutPower}, {apMagicPower, drug.eMagic},
                                                           {apLife, drug.eLife}};
        // The column is a percentage of the maximum spread over all uses: a maximum of 3000, a
        // column of 50 and 5 uses give 300 per use.
        for (const auto& [pool, column] : columns)
            add(pool, SaturateI32(int64_t(GetMaxPool(pool)) * column / 100 / uses));
        // Needed because SetPoolClamped returns early when the value does not change, so an amount
        // of 0 would leave a pool above its maximum.
        for (TAttribPool pool : {apInPower, apOutPower, apMagicPower, apLife}) {
            const int32_t max = GetMaxPool(pool);
            if (pools_[size_t(pool)] > max) pools_[size_t(pool)] = max;
        }
        break;
    }
    case 2: {
        // The bonus is copied out of the drug, so it lasts until EndTimedBonus even after the slot
        // is emptied below.
        percent_.fill(0);
        percent_[abInPowerBase] = drug.eInPower;
        percent_[abOutPowerBase] = drug.eOutPower;
        percent_[abMagicBase] = drug.eMagic;
        percent_[abLifeBase] = drug.eLife;
        TLifeData& p = percentLifeData_;
        p.DamageBody = drug.DamageBody, p.DamageHead = drug.DamageHead, p.DamageArm = drug.DamageArm;
        p.DamageLeg = drug.DamageLeg, p.ArmorBody = drug.ArmorBody, p.ArmorHead = drug.ArmorHead;
        p.ArmorArm = drug.ArmorArm, p.ArmorLeg = drug.ArmorLeg, p.AttackSpeed = drug.AttackSpeed;
        p.Avoid = drug.Avoid, p.Recovery = drug.Recovery, p.Accuracy = drug.Accuracy;
        p.KeepRecovery = drug.KeepRecovery;
        timedRunning_ = true;
        timedStart_ = now;
        timedDuration_ = drug.StillInterval;
        break;
    }
    default: break;
    }
    drug.UsedCount += 1;
    valuesChanged_ = levelsChanged_ = true;
    if (drug.UsedCount >= drug.UseCount) drug = TItemDrugData{};
}

// Lowers the maxima without touching the pools. The next Step900 brings in power, out power, magic
// power and life down through AddClamped.
void TAttribClass::EndTimedBonus() {
    percent_.fill(0);
    percentLifeData_ = TLifeData{};
    timedRunning_ = false;
    timedStart_ = 0;
    timedDuration_ = 0;
    valuesChanged_ = levelsChanged_ = true;
}

void TAttribClass::SetFlatBonus(const TAttribBlock& block) {
    NoteChange();
    // Must be replaced before the loop, since GetMaxPool reads it. The four pools trimmed are the
    // ones whose maximum has a flat part.
    flat_ = block;
    for (TAttribPool pool : {apLife, apHeadLife, apArmLife, apLegLife}) {
        const int32_t max = GetMaxPool(pool);
        if (pools_[size_t(pool)] > max) pools_[size_t(pool)] = max;
    }
    valuesChanged_ = levelsChanged_ = true;
}

void TAttribClass::SetFlatLifeDataBonus(const TLifeData& bonus) { flatLifeData_ = bonus; }

void TAttribClass::LoadCodeItemBonus() {
    const int32_t code = owner_.WearItem ? owner_.WearItem->GetWeaponCode() : 0;
    SetCodeItemBonus(code,
                     code == kCodeItemWeapon && owner_.HaveItem ? owner_.HaveItem->CodeItemLifeData(code) : nullptr);
}

// Replaces the former bonus in any case, so another weapon or a null pointer leaves codeItem_ at
// its defaults.
void TAttribClass::SetCodeItemBonus(int32_t weaponCode, const TLifeData* codeItemLifeData) {
    weaponCode_ = weaponCode;
    codeItem_ = TLifeData{};
    if (weaponCode == kCodeItemWeapon && codeItemLifeData) codeItem_ = *codeItemLifeData;
}

// Raises the values already in the total, so what is added to it afterwards is not scaled: a
// damage of 200 with 15 percent becomes 230.
void TAttribClass::ApplyPercentBonus(TLifeData& total) const {
    const TLifeData& p = percentLifeData_;
    RaiseByPercent(total.DamageBody, p.DamageBody);
    RaiseByPercent(total.DamageHead, p.DamageHead);
    RaiseByPercent(total.DamageArm, p.DamageArm);
    RaiseByPercent(total.DamageLeg, p.DamageLeg);
    RaiseByPercent(total.ArmorBody, p.ArmorBody);
    RaiseByPercent(total.ArmorHead, p.ArmorHead);
    RaiseByPercent(total.ArmorArm, p.ArmorArm);
    RaiseByPercent(total.ArmorLeg, p.ArmorLeg);
    RaiseByPercent(total.Accuracy, p.Accuracy);
    RaiseByPercent(total.Avoid, p.Avoid);
    RaiseByPercent(total.KeepRecovery, p.KeepRecovery);
}

void TAttribClass::AddItemBonusTo(TLifeData& total) const {
    total.Avoid = SaturateI32(int64_t(total.Avoid) + flatLifeData_.Avoid);
    total.Accuracy = SaturateI32(int64_t(total.Accuracy) + flatLifeData_.Accuracy);
}

// ---------------------------------------------------------------------------------------
// The per-tick step

void TAttribClass::Update(uint32_t now) {
    // 1. A timed bonus ends with its time or off a map that allows it.
    if (timedRunning_) {
        // An owner without a Manager counts as standing on a map that does not allow the bonus.
        const bool mapAllows = owner_.Manager && owner_.Manager->boUseChemistDrug == 1;
        if (!mapAllows || int64_t(now - timedStart_) >= int64_t(timedDuration_)) EndTimedBonus();
    }

    // 2. The pool trainings.
    if (TrainRegen()) Recompute();
    if (TrainInPower()) Recompute();
    if (TrainOutPower()) Recompute();
    if (TrainMagicPower()) Recompute();

    // 3. One use of every running potion.
    if (now - potionTick_ > kPotionInterval) {
        // The clock restarts from now, so a late step gives one use and does not make up for
        // missed ones.
        potionTick_ = now;
        for (TItemDrugData& slot : potions_)
            if (!slot.Name.Empty()) ApplyPotion(slot, now);
    }

    // 4. Energy regeneration.
    const int64_t energyInterval = int64_t(kEnergyInterval) + owner_.AddAttribTotals[aaEnergyRegenDec];
    if (int64_t(now - energyTick_) > energyInterval) {
        energyTick_ = now;
        const int32_t max = GetMaxEnergy();
        if (pools_[apEnergy] < max) {
            pools_[apEnergy] = int32_t(std::min<int64_t>(int64_t(pools_[apEnergy]) + int64_t(max) * 10 / 100, max));
            valuesChanged_ = true;
        }
    }

    // 5. Energy above its maximum decays; with no maximum there is nothing to decay towards.
    const int32_t maxEnergy = GetMaxEnergy();
    if (maxEnergy > 0 && pools_[apEnergy] > maxEnergy && now - decayTick_ > kDecayInterval) {
        const int64_t hundreds = pools_[apEnergy] / 100;
        // The loss grows with the square of the energy: 5000 over a maximum of 2000 gives 50 * 50
        // * 400 / 2000 = 500, leaving 4500.
        const int64_t loss = hundreds * hundreds * 400 / maxEnergy;
        SetEnergy(SaturateI32(int64_t(pools_[apEnergy]) - loss));
        // A loss that reaches or passes the maximum is stopped exactly there. The clock is
        // restarted only while an excess remains.
        if (pools_[apEnergy] > maxEnergy) decayTick_ = now;
        else pools_[apEnergy] = maxEnergy;
        valuesChanged_ = true;
    }

    // 6. Age, light or dark, and the slow regeneration.
    if (now - step900Tick_ > kStepInterval) {
        step900Tick_ = now;
        Step900(now);
    }

    // 7.
    if (valuesChanged_) SendValues();
    if (levelsChanged_) SendBase();
    valuesChanged_ = levelsChanged_ = false;
    // Lowered only here because the steps above raise it through NoteChange; any earlier and their
    // own changes would look like new ones.
    owner_.boAttribPending = 0;
    owner_.AttribStepTick = now;
    // Asked after both flags are cleared, since TicksUntilDue returns 0 while either is up.
    owner_.AttribWait = uint16_t(std::min<uint32_t>(TicksUntilDue(now), UINT16_MAX));
}

// The wait stored by Update holds only for the state it was computed from, so a change made
// between steps raises this flag on the owner.
void TAttribClass::NoteChange() { owner_.boAttribPending = 1; }

// Has to mirror the conditions in Update: a step added there without its clock here could run
// late. A timed bonus gives 0 because the map can end it at any moment, not just its duration.
uint32_t TAttribClass::TicksUntilDue(uint32_t now) const {
    if (timedRunning_ || valuesChanged_ || levelsChanged_) return 0;
    if (expSwitch_ && (RegenWouldAct() || PowerWouldAct(apInPower, inPowerArmed_) ||
                       PowerWouldAct(apOutPower, outPowerArmed_) || PowerWouldAct(apMagicPower, magicArmed_)))
        return 0;
    // A clock step runs once more than `interval` ticks have passed since `since`.
    auto left = [now](uint32_t since, int64_t interval) {
        // The extra 1 matches the strict comparisons in Update: 40 ticks into an interval of 100
        // leaves 61. An overdue clock gives 0 instead of a negative number.
        return uint32_t(std::clamp<int64_t>(interval + 1 - int64_t(now - since), 0, UINT32_MAX));
    };
    uint32_t wait = std::min(left(potionTick_, kPotionInterval), left(step900Tick_, kStepInterval));
    wait = std::min(wait, left(energyTick_, int64_t(kEnergyInterval) + owner_.AddAttribTotals[aaEnergyRegenDec]));
    const int32_t maxEnergy = GetMaxEnergy();
    if (maxEnergy > 0 && pools_[apEnergy] > maxEnergy) wait = std::min(wait, left(decayTick_, kDecayInterval));
    return wait;
}

// Play time since the save is added on the fly and not stored, so calling this often does not age
// the character faster.
int32_t TAttribClass::AgeAt(uint32_t now) const { return LevelOf(int64_t((now - saveTick_) / 100) + block_[abAgeExp]); }

void TAttribClass::Step900(uint32_t now) {
    const int64_t seconds = (now - saveTick_) / 100;
    const int32_t age = AgeAt(now);
    // Once a year of age, whatever recomputed the age since.
    if (age / 100 != announcedYears_) {
        Recompute();
        sender_.SendChatMessage(FormatText(T(K("나이가 %d세가 되었습니다.")), {age / 100}), 2);
        announcedYears_ = age / 100;
    }
    block_[abAge] = age;
    if (IsMorning) {
        // Only the level shown moves here. The experience stays at its saved value until
        // SaveToRecord books the seconds, so it is not counted twice.
        const int32_t dark = LevelOf(seconds + block_[abDarkExp] + kLightDarkOffset);
        if (dark != block_[abDark]) {
            block_[abDark] = dark;
            sender_.SendAttribName(T(K("음기")));
        }
    } else {
        const int32_t light = LevelOf(seconds + block_[abLightExp] + kLightDarkOffset);
        if (light != block_[abLight]) {
            block_[abLight] = light;
            sender_.SendAttribName(T(K("양기")));
        }
    }

    const int32_t regen = block_[abRegen];
    // Each hundredth of regeneration level adds a ten-thousandth of the base: 80 at level 2500
    // gives 100, and at 9999 gives 159, just short of double.
    auto grown = [regen](int32_t base) { return SaturateI32(base + int64_t(base) * regen / 10000); };
    // These also serve postures without a case of their own; sitting raises only the part amount
    // and keeps 50 for the powers.
    int32_t partBase = 50, powerBase = 50;
    switch (posture_) {
    case kPostureSit: partBase = 80; break;
    case kPostureStand: partBase = 10, powerBase = 20; break;
    case kPostureBattle: partBase = 150, powerBase = 70; break;
    case kPostureDead: partBase = 300, powerBase = 100; break;
    default: break;
    }
    const int32_t r = grown(partBase);
    for (TAttribPool pool : {apPartValue1, apPartValue2, apPartValue3, apHeadLife, apArmLife, apLegLife})
        SetPool(pool, SaturateI32(int64_t(pools_[size_t(pool)]) + r));
    const int32_t s = grown(powerBase);
    // Written straight to the pools, since both flags are raised below anyway. Magic power gets
    // half the amount, and energy is missing because it has its own clock in Update.
    AddClamped(pools_[apInPower], s, GetMaxInPower());
    AddClamped(pools_[apOutPower], s, GetMaxOutPower());
    AddClamped(pools_[apMagicPower], s / 2, GetMaxMagicPower());
    AddClamped(pools_[apLife], s, GetMaxLife());
    valuesChanged_ = levelsChanged_ = true;
}

// ---------------------------------------------------------------------------------------

void TAttribClass::SendValues() {
    TAttribValues v;
    v.Age = GetAge();
    v.Energy = GetEnergy(), v.MaxEnergy = GetMaxEnergy();
    v.InPower = GetInPower(), v.MaxInPower = GetMaxInPower();
    v.OutPower = GetOutPower(), v.MaxOutPower = GetMaxOutPower();
    v.MagicPower = GetMagicPower(), v.MaxMagicPower = GetMaxMagicPower();
    v.Life = GetLife(), v.MaxLife = GetMaxLife();
    sender_.SendAttribValues(v);
    valuesChanged_ = false;
}

void TAttribClass::SendBase() {
    TAttribBase b;
    b.Light = GetLightLevel(), b.Dark = GetDarkLevel(), b.MaxMagicPower = GetMaxMagicPower();
    b.Talent = GetTalentLevel(), b.TrainedA = GetTrainedLevelA(), b.TrainedB = GetTrainedLevelB();
    b.Fixed = GetFixedLevel(), b.Resist = GetResistLevel(), b.Regen = GetRegenLevel();
    b.TrainedC = GetTrainedLevelC(), b.Virtue = GetVirtueLevel();
    // From here on each pair is the current value followed by its maximum. These are the pools for
    // which SetPool raises levelsChanged_.
    b.PartValue1 = {GetPartValue1(), GetMaxPartValue1()};
    b.PartValue2 = {GetPartValue2(), GetMaxPartValue2()};
    b.PartValue3 = {GetPartValue3(), GetMaxPartValue3()};
    b.HeadLife = {GetHeadLife(), GetMaxHeadLife()};
    b.ArmLife = {GetArmLife(), GetMaxArmLife()};
    b.LegLife = {GetLegLife(), GetMaxLegLife()};
    sender_.SendAttribBase(b);
    levelsChanged_ = false;
}
