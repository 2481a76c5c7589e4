#pragma once
// The player's trained attributes, pools and running potions.
#include "frame/uConnect.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svLifeData.h"
#include "platform/HugePageArena.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TSendClass;
class TUserObject;

// Level operations on an experience and its level value (level x 100); each recomputes the level
// after adding. Experience stays within 0..i32 maximum: products are formed in 64 bits and a
// negative gain never takes it below 0.
// The smaller of the amount and the gain unit of the level (0 at 99.99).
int32_t CapExpGain(int32_t level, int32_t amount);
// Adds at most three gain units, times ExpMultiplier when `multiply`; the gain before the multiplier.
int32_t AddExpCapped(int32_t& level, int32_t& exp, int32_t amount, bool multiply);
// Adds percent of at most three gain units; what was added.
int32_t AddExpPercent(int32_t& level, int32_t& exp, int32_t amount, int32_t percent);
// Adds at most one gain unit times VirtueMultiplier; the gain before the multiplier.
int32_t AddVirtueExpCapped(int32_t& level, int32_t& exp, int32_t amount);
// Adds the amount (which may be negative) below 99.99; the amount, or 0 at 99.99.
int32_t AddExpUnderTop(int32_t& level, int32_t& exp, int32_t amount);
// "12.05" for 1205.
std::string FormatLevel(int32_t level);
// Nothing when the value already equals the maximum; otherwise adds and holds it to 0..maximum.
// True when the value changed.
bool AddClamped(int32_t& value, int32_t amount, int32_t maximum);

// The attribute block: experiences and what is derived from them, a row to each group (the
// formatter keeps the rows).
// clang-format off
enum TAttribIndex : int32_t {
    abAgeExp, abAge, abLightExp, abLight, abDarkExp, abDark, abEnergyExp, abMaxEnergy,
    abInPowerExp, abInPowerBase, abOutPowerExp, abOutPowerBase, abMagicExp, abMagicBase, abLifeExp, abLifeBase,
    abHeadBase, abArmBase, abLegBase, abMaxPart1, abMaxPart2, abMaxPart3,
    abTalentExp, abTalent, abTrainExpA, abTrainA, abTrainExpB, abTrainB, abFixedExp, abFixed,
    abResistExp, abResist, abRegenExp, abRegen, abTrainExpC, abTrainC, abVirtueExp, abVirtue,
    kAttribBlockSize
};
// clang-format on
using TAttribBlock = std::array<int32_t, kAttribBlockSize>;

// The current pools in record order.
enum TAttribPool : int32_t {
    apEnergy,
    apInPower,
    apOutPower,
    apMagicPower,
    apLife,
    apPartValue1,
    apPartValue2,
    apPartValue3,
    apHeadLife,
    apArmLife,
    apLegLife,
    kAttribPoolCount
};

// Character states as the attributes read them (regeneration by posture).
enum : uint8_t { kPostureSit = 0, kPostureStand = 1, kPostureBattle = 2, kPostureDead = 3 };

class TAttribClass : public TWorldArenaObject {
public:
    static constexpr int32_t kPotionSlots = 3;
    static constexpr int32_t kFixedExp = 5000;

    TAttribClass(TUserObject& owner, TSendClass& sender);

    // The record's sex, experiences and pools; sends both attribute messages.
    void LoadFromRecord(TDBRecord& record, uint32_t now);
    // Moves the play time since the last load or save into LightExp (DarkExp in the morning).
    void SaveToRecord(TDBRecord& record, uint32_t now);
    // The per-tick step; sends what changed once at its end. The owner then holds when the next
    // step has anything to do (boAttribPending, AttribStepTick and AttribWait): every change
    // made here from outside the step marks it pending, so a step skipped until then does nothing.
    void Update(uint32_t now);
    void Recompute();
    void SetBareHandLifeData();

    // Trainings reported by other parts; nothing while the experience switch is off.
    void AddResistExp(int32_t amount);  // the amount is not used: one hit trains one unit
    void AddTalentExp(int32_t amount);
    void AddVirtueExp(int32_t amount);
    void DecVirtueExp(int32_t amount);
    // The pool trainings the update runs; true when one trained.
    bool TrainRegen();
    bool TrainInPower();
    bool TrainOutPower();
    bool TrainMagicPower();

    // True when the drug went into a potion slot.
    bool AddPotion(std::string_view drugName);
    // The flat bonus block of the carried life items; pools above the new maxima come down.
    void SetFlatBonus(const TAttribBlock& block);
    // The avoid and accuracy of the carried bonus item; cleared with an empty life data.
    void SetFlatLifeDataBonus(const TLifeData& bonus);
    void ClearFlatLifeDataBonus() { SetFlatLifeDataBonus(TLifeData{}); }
    // Reads the worn weapon's code and the carried code item that belongs to it.
    void LoadCodeItemBonus();
    // The same with both given: a code of 199 with an item takes that item's life data.
    void SetCodeItemBonus(int32_t weaponCode, const TLifeData* codeItemLifeData);

    // What the player's life data takes from here.
    void GetBaseLifeData(TLifeData& out) const { out = bareHand_; }
    void ApplyPercentBonus(TLifeData& total) const;
    void AddItemBonusTo(TLifeData& total) const;
    const TLifeData& GetCodeItemLifeData() const { return codeItem_; }
    int32_t GetWeaponCode() const { return weaponCode_; }

    // The 45 accessors and setters.
    int32_t GetAge() const { return block_[abAge]; }
    int32_t GetVirtueLevel() const { return block_[abVirtue]; }
    int32_t GetResistLevel() const { return block_[abResist]; }
    int32_t GetTalentLevel() const { return block_[abTalent]; }
    int32_t GetLightLevel() const { return block_[abLight]; }
    int32_t GetDarkLevel() const { return block_[abDark]; }
    int32_t GetTrainedLevelA() const { return block_[abTrainA]; }
    int32_t GetTrainedLevelB() const { return block_[abTrainB]; }
    int32_t GetFixedLevel() const { return block_[abFixed]; }
    int32_t GetRegenLevel() const { return block_[abRegen]; }
    int32_t GetTrainedLevelC() const { return block_[abTrainC]; }

    int32_t GetMaxEnergy() const;
    int32_t GetMaxInPower() const;
    int32_t GetMaxOutPower() const;
    int32_t GetMaxMagicPower() const;
    int32_t GetMaxLife() const;
    int32_t GetMaxHeadLife() const;
    int32_t GetMaxArmLife() const;
    int32_t GetMaxLegLife() const;
    int32_t GetMaxPartValue1() const { return block_[abMaxPart1]; }
    int32_t GetMaxPartValue2() const { return block_[abMaxPart2]; }
    int32_t GetMaxPartValue3() const { return block_[abMaxPart3]; }

    int32_t GetEnergy() const { return pools_[apEnergy]; }
    int32_t GetInPower() const { return pools_[apInPower]; }
    int32_t GetOutPower() const { return pools_[apOutPower]; }
    int32_t GetMagicPower() const { return pools_[apMagicPower]; }
    int32_t GetLife() const { return pools_[apLife]; }
    int32_t GetHeadLife() const { return pools_[apHeadLife]; }
    int32_t GetArmLife() const { return pools_[apArmLife]; }
    int32_t GetLegLife() const { return pools_[apLegLife]; }
    int32_t GetPartValue1() const { return pools_[apPartValue1]; }
    int32_t GetPartValue2() const { return pools_[apPartValue2]; }
    int32_t GetPartValue3() const { return pools_[apPartValue3]; }

    // Clamped sets: below 0 is 0, above the maximum is the maximum. A maximum is never below 0.
    void SetInPower(int32_t value);
    void SetOutPower(int32_t value);
    void SetMagicPower(int32_t value);
    void SetLife(int32_t value);
    void SetHeadLife(int32_t value);
    void SetArmLife(int32_t value);
    void SetLegLife(int32_t value);
    void SetPartValue1(int32_t value);
    void SetPartValue2(int32_t value);
    void SetPartValue3(int32_t value);
    // Below 0 is 0; energy may pass its maximum and then decays.
    void SetEnergy(int32_t value);
    // The martial arts' total magic points: the maximum energy.
    void SetEnergyExp(int32_t value);

    // The pool of an index, its maximum, and the clamped set of it.
    int32_t GetPool(TAttribPool pool) const { return pools_[size_t(pool)]; }
    int32_t GetMaxPool(TAttribPool pool) const;
    void SetPool(TAttribPool pool, int32_t value);
    // An entry of the attribute block (experiences and levels).
    int32_t GetBlockValue(TAttribIndex index) const { return block_[size_t(index)]; }
    // The job's talent: experience set, everything recomputed.
    void SetTalentExp(int32_t exp);

    // The map's experience switch; off: nothing trains.
    void SetExpSwitch(bool on) {
        expSwitch_ = on;
        NoteChange();
    }
    bool GetExpSwitch() const { return expSwitch_; }
    // The player's character state, written at every change of it.
    void SetPosture(uint8_t posture) { posture_ = posture; }
    uint8_t GetPosture() const { return posture_; }
    bool IsMale() const { return male_; }

    const TItemDrugData& GetPotion(int32_t slot) const { return potions_[size_t(slot)]; }
    bool IsTimedBonusRunning() const { return timedRunning_; }
    // Energy pushed past its maximum by a hit waits a full interval before it decays.
    void RestartEnergyDecay(uint32_t now) {
        decayTick_ = now;
        NoteChange();
    }

    // The next update sends the values (levels) message.
    void MarkValuesChanged() {
        valuesChanged_ = true;
        NoteChange();
    }
    void MarkLevelsChanged() {
        levelsChanged_ = true;
        NoteChange();
    }
    // Sends at once (the refill answer, the login); what is sent is no longer pending.
    void SendValues();
    void SendBase();

private:
    // The owner's next update runs the step.
    void NoteChange();
    // The ticks from `now` until the step has anything to do; 0 while it has something every tick.
    uint32_t TicksUntilDue(uint32_t now) const;
    // True when the training would arm or train at the next step.
    bool RegenWouldAct() const;
    bool PowerWouldAct(TAttribPool pool, bool armed) const;
    void SetPoolClamped(TAttribPool pool, int32_t value, bool& flag);
    bool TrainPower(TAttribPool pool, TAttribIndex exp, bool& armed, std::string_view cp949Name);
    void ApplyPotion(TItemDrugData& drug, uint32_t now);
    void EndTimedBonus();
    void Step900(uint32_t now);
    // The age with the play time since the last save, which the next save moves into the record.
    int32_t AgeAt(uint32_t now) const;

    TUserObject& owner_;
    TSendClass& sender_;
    bool expSwitch_ = true;
    bool male_ = false;
    bool levelsChanged_ = false;
    bool valuesChanged_ = false;
    bool regenArmed_ = false, inPowerArmed_ = false, outPowerArmed_ = false, magicArmed_ = false;
    uint8_t posture_ = 0;
    uint32_t saveTick_ = 0;
    int32_t announcedYears_ = 0;  // the whole years of age the player was last told
    uint32_t energyTick_ = 0, step900Tick_ = 0, potionTick_ = 0, decayTick_ = 0;
    std::array<TItemDrugData, kPotionSlots> potions_{};
    std::array<int32_t, kAttribPoolCount> pools_{};
    TAttribBlock block_{};
    TAttribBlock percent_{};
    TAttribBlock flat_{};
    TLifeData bareHand_{};
    TLifeData percentLifeData_{};
    TLifeData flatLifeData_{};
    bool timedRunning_ = false;
    uint32_t timedStart_ = 0;
    int32_t timedDuration_ = 0;
    TLifeData codeItem_{};
    int32_t weaponCode_ = 0;
};
