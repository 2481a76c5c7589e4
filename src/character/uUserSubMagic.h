#pragma once
// The player's martial arts: the four slot groups, the arts selected for use, the power grade
// and vital energy, and the combined combat values of the selected arts.
//
// Holdings, load and save, learning, lookups and combined values: uUserSubMagic.cpp.
// Selection, costs and the per-tick update: uUserSubMagicUse.cpp.
// Training, mastery, series and power grade: uUserSubMagicTrain.cpp.
#include "gamedata/svLifeData.h"
#include "gamedata/svMagic.h"
#include "platform/HugePageArena.h"
#include "platform/Prefetch.h"
#include "player/uDBRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TAttribClass;
class THaveItemClass;
class TSendClass;
class TUserObject;
class TWearItemClass;

// The slot groups; a selection names a group and a slot, never a copy of the art.
enum class TMagicGroup : uint8_t { None = 0, Basic, Learned, Rise, Palm };

struct TMagicRef {
    TMagicGroup Group = TMagicGroup::None;
    int32_t Slot = -1;

    bool IsNone() const { return Group == TMagicGroup::None; }
    friend bool operator==(const TMagicRef& a, const TMagicRef& b) {
        return a.Group == b.Group && (a.Group == TMagicGroup::None || a.Slot == b.Slot);
    }
    static TMagicRef None() { return {}; }
    static TMagicRef Basic(int32_t slot) { return {TMagicGroup::Basic, slot}; }
    static TMagicRef Learned(int32_t slot) { return {TMagicGroup::Learned, slot}; }
    static TMagicRef Rise(int32_t slot) { return {TMagicGroup::Rise, slot}; }
    static TMagicRef Palm(int32_t slot) { return {TMagicGroup::Palm, slot}; }
};

// A held art: a reference to its definition (kept for the run, so a reload of the tables
// leaves it valid) and what the slot itself changes.
struct THeldMagic {
    const TMagicData* Def = nullptr;  // null: an empty slot
    int32_t SkillExp = 0;
    int32_t SkillLevel = 0;
    int32_t KeepTick = 0;
    // The level the effective figures (LifeData) were last worked out at; -1: never, they
    // are the definition's own. Training alone does not work them out again.
    int32_t FigureLevel = -1;
};

// The series tables a series question names.
enum class TSeriesTable : uint8_t { Basic, Rise };

// What the selection operations answer.
enum TMagicSelectResult : int32_t {
    MSR_REFUSED = -1,
    MSR_DONE = 0,
    MSR_STOPPED = 1,  // running or breath stopped
    MSR_BREATH_STARTED = 2,
    MSR_RUNNING_STARTED = 3,
};

// What the per-tick update tells the player object.
enum TMagicUpdateResult : int32_t {
    MUR_NONE = 0,
    MUR_STOP_RUNNING = 1,
    MUR_STOP_BREATH = 2,
    MUR_ATTACK_SHORT = 3,
    MUR_STOP_PROTECTING = 4,
};

// The art types as the magic table keeps them.
enum : int32_t {
    MT_WRESTLING = 0,
    MT_FENCING = 1,
    MT_SWORDSHIP = 2,
    MT_HAMMERING = 3,
    MT_SPEARING = 4,
    MT_BOWING = 5,
    MT_THROWING = 6,
    MT_RUNNING = 7,
    MT_BREATHNG = 8,
    MT_PROTECTING = 9,
    MT_ASSIST = 10,
    MT_PALM = 13,
};

class THaveMagicClass : public TWorldArenaObject {
public:
    static constexpr int32_t kBasicSlots = 20;
    static constexpr int32_t kDefaultSlots = 10;  // 0..9 the default arts, 10..19 the second arts
    static constexpr int32_t kSlots = 30;         // learned, rise and palm groups
    static constexpr int32_t kSeriesTypes = 10;
    static constexpr int32_t kSeriesRelations = 7;
    static constexpr int32_t kPalmRelations = 6;
    static constexpr int32_t kMastered = 9999;
    static constexpr uint32_t kKeepInterval = 500;
    static constexpr uint32_t kVitalInterval = 3000;
    static constexpr int32_t kRunStepsPerTraining = 10;

    using SeriesArray = std::array<std::array<int32_t, kSeriesRelations>, kSeriesTypes>;

    // The arts are read from the server's magic table (MagicClass), which outlives every player.
    THaveMagicClass(TUserObject& owner, TAttribClass& attrib, TSendClass& sender);
    ~THaveMagicClass();
    THaveMagicClass(const THaveMagicClass&) = delete;
    THaveMagicClass& operator=(const THaveMagicClass&) = delete;

    // ---- Holdings (uUserSubMagic.cpp) ----

    // After the attributes: every slot from the record, the points into the energy experience,
    // the grade and vital energy; selections cleared.
    void LoadFromRecord(const TDBRecord& record);
    void LoadFromRecord(const TDBRecordAccess& record);
    void SaveToRecord(TDBRecord& record) const;
    void SaveToRecord(TDBRecordAccess& record) const;
    // Entries of the record kept because the art table lacks their names, in every group.
    int32_t KeptCount() const;

    // True when the art was placed.
    bool AddMagic(const TMagicData& magic);
    bool AddRiseMagic(const TMagicData& magic);
    bool AddPalmMagic(const TMagicData& magic);
    // A learned art of that type and relation, not a guild art, at 99.99.
    bool HasMasteredLearnedMagic(int32_t type, int32_t relation) const;
    // False outside 0..29 or for a selected slot; an empty slot is "deleted" and sent.
    bool DeleteMagic(int32_t slot);
    bool DeleteRiseMagic(int32_t slot);

    // The first slot of the exact name, else -1.
    int32_t FindMagicSlot(std::string_view name) const;
    int32_t FindRiseMagicSlot(std::string_view name) const;
    int32_t GetMagicLevel(std::string_view name) const;
    // -1 when no slot of the group holds the name.
    int32_t GetLearnedMagicLevel(std::string_view name) const;
    int32_t GetRiseMagicLevel(std::string_view name) const;

    // `out` is zeroed, then gets the slot; false outside or for an empty slot.
    bool ViewBasicMagic(int32_t slot, TMagicData& out) const;
    bool ViewMagic(int32_t slot, TMagicData& out) const;
    bool ViewRiseMagic(int32_t slot, TMagicData& out) const;
    bool ViewPalmMagic(int32_t slot, TMagicData& out) const;
    // " name" for each selected art: attack, breath, running, protecting, assist.
    std::string GetUsingMagicNames() const;

    // The slot message of the slot a reference names; nothing for none or outside.
    void SendMagicSlot(const TMagicRef& ref);
    // The art a reference names, or null for none, outside or an empty slot. A selected art
    // has a copy of its own that follows its slot; any other slot is shown in one shared copy,
    // valid until the next such call.
    const TMagicData* Resolve(const TMagicRef& ref) const;

    // The combined values of the selected arts, SM_USINGMAGIC, then the owner's life data.
    void Recalculate();
    void CalcMaxVitalEnergy();
    void RegenVitalEnergy(uint32_t now);

    // ---- Selection and costs (uUserSubMagicUse.cpp) ----

    // False refuses (the player is told).
    bool CheckSelectRequirement(int32_t magicType, bool skipHeadCheck);
    // TMagicSelectResult.
    int32_t SelectBasicMagic(int32_t slot, bool skipHeadCheck);
    int32_t SelectMagic(int32_t slot, bool skipHeadCheck);
    int32_t SelectRiseMagic(int32_t slot, bool skipHeadCheck);
    int32_t SelectPalmMagic(int32_t slot, bool skipHeadCheck);
    // A double-click in one of the four windows: area check, weapon check and swap, selection,
    // state change and FM_SAYUSEMAGIC. The weapon swap moves nothing unless all of it can.
    void DblClickBasicMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear);
    void DblClickMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear);
    void DblClickRiseMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear);
    void DblClickPalmMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear);
    // A weapon of that hit type put on or taken off; true when the change may go on.
    bool SelectWeaponMagic(int32_t hitType, bool skipHeadCheck);

    void SetAttackMagic(const TMagicRef& ref);
    // Toggles: a selected art stops whatever `ref` is.
    void SetBreathMagic(const TMagicRef& ref);
    void SetRunningMagic(const TMagicRef& ref);
    void SetProtectingMagic(const TMagicRef& ref);
    void SetAssistMagic(const TMagicRef& ref);
    // The palm art of the last palm attack; nothing else changes.
    void SetPalmMagic(const TMagicRef& ref);

    // Drags within a window; true when swapped.
    bool SwapMagicSlots(int32_t a, int32_t b);
    bool SwapRiseMagicSlots(int32_t a, int32_t b);
    bool SwapPalmMagicSlots(int32_t a, int32_t b);

    // 1 when paid, 0 when a pool is short (nothing taken).
    int32_t PayMagicCost(const TMagicData& magic);
    void PayKeepCost(const TMagicData& magic);
    bool HasKeepMinimum(const TMagicData& magic) const;
    void PayRunningCost(const TMagicData& magic);
    void ApplyBreathEffect(const TMagicData& magic);
    // TMagicUpdateResult.
    int32_t Update(uint32_t now);
    // Ahead of the owner's update: what Update reads when nothing is due.
    void PrefetchUpdate() const { PrefetchBetween(this, &keepIdleUntil_ + 1); }

    // ---- Training, series and power grade (uUserSubMagicTrain.cpp) ----

    // Per accepted step; true when a training step was taken.
    bool AddRunningExp();
    // The gain (0 when nothing trained); multiply: the sender was a monster.
    int32_t AddAttackExp(int32_t amount, bool multiply);
    int32_t AddPalmExp(int32_t amount, bool multiply);
    int32_t AddProtectingExp(int32_t amount, bool multiply);
    int32_t AddAssistExp(int32_t amount);

    // The points a slot's art adds at load, by its group.
    static int32_t MagicPoints(const TMagicData& magic, TMagicGroup group);
    void SetSeriesSlot(TSeriesTable table, int32_t type, int32_t slot, int32_t relation);
    void SetPalmSeriesSlot(int32_t relation, int32_t slot);
    bool IsRelationComplete(TSeriesTable table, int32_t relation) const;
    bool IsTypeComplete(TSeriesTable table, int32_t type) const;
    bool IsPalmComplete() const;
    // The completion bonuses of every complete series.
    int32_t SeriesBonusPoints() const;
    static std::string GetTypeSeriesName(TSeriesTable table, int32_t type);
    static std::string GetRelationSeriesName(TSeriesTable table, int32_t relation);

    // True when the grade changed.
    bool RaisePowerGrade();
    bool LowerPowerGrade();
    void AddPowerGradeBonus(TLifeData& data) const;

    // CM_INFOBOX on the basic, learned or rise window (other windows send nothing).
    void SendMagicInfo(int32_t windowId, int32_t slot);
    std::string BuildMagicInfoText(const TMagicData& magic) const;
    // Type below 0: any weapon art of types 0..4.
    bool HasMagicTypeLevel(int32_t type, int32_t level) const;
    bool SetMagicLevel(std::string_view name, int32_t level);
    bool SetMagicLevelEx(std::string_view name, int32_t whole, int32_t hundredths);

    // ---- What the player object reads ----

    // Full copies of the selected arts, kept equal to their slots.
    const TMagicData* AttackMagic() const { return Show(kShowAttack, curAttack_); }
    const TMagicData* BreathMagic() const { return Show(kShowBreath, curBreath_); }
    const TMagicData* RunningMagic() const { return Show(kShowRunning, curRunning_); }
    const TMagicData* ProtectingMagic() const { return Show(kShowProtecting, curProtecting_); }
    const TMagicData* AssistMagic() const { return Show(kShowAssist, curAssist_); }
    const TMagicData* PalmHitMagic() const { return Show(kShowPalmHit, curPalmHit_); }
    TMagicRef AttackRef() const { return curAttack_; }
    TMagicRef BreathRef() const { return curBreath_; }
    TMagicRef RunningRef() const { return curRunning_; }
    TMagicRef ProtectingRef() const { return curProtecting_; }
    TMagicRef AssistRef() const { return curAssist_; }
    TMagicRef PalmHitRef() const { return curPalmHit_; }
    // True when the reference is one of the five selections (never deleted or swapped).
    bool IsSelected(const TMagicRef& ref) const;

    const TLifeData& GetMagicLifeData() const { return magicLifeData_; }
    int32_t GetVitalEnergy() const { return vitalEnergy_; }
    void SetVitalEnergy(int32_t value);
    int32_t GetMaxVitalEnergy() const { return maxVitalEnergy_; }
    int32_t GetPowerGrade() const { return powerGrade_; }
    int32_t GetEarnedPowerGrade() const { return earnedPowerGrade_; }
    const std::string& GetPowerGradeName() const { return powerGradeName_; }
    int32_t GetPalmEnergyPaid() const { return palmEnergyPaid_; }
    // Played around the player by its next update, then cleared.
    int32_t GetPendingSound() const { return pendingSound_; }
    void ClearPendingSound() { pendingSound_ = 0; }
    int32_t GetRunStepCount() const { return runStepCount_; }
    // The experience switch: the map's boGetExp.
    bool IsActive() const { return boActive_ != 0; }
    void SetActive(bool active) { boActive_ = active ? 1 : 0; }

    const SeriesArray& GetSeriesTable(TSeriesTable table) const {
        return table == TSeriesTable::Basic ? seriesTable_ : riseSeriesTable_;
    }
    const std::array<int32_t, kPalmRelations>& GetPalmSeriesTable() const { return palmSeriesTable_; }

private:
    friend class THaveMagicTestAccess;

    // The copies handed out: one per selection and one shared by every other slot.
    enum TShown : uint8_t {
        kShowAttack,
        kShowBreath,
        kShowRunning,
        kShowProtecting,
        kShowAssist,
        kShowPalmHit,
        kShowOther,
        kShownCount
    };
    struct TShownMagic {
        const TMagicData* Def = nullptr;  // what the copy was built from
        int32_t FigureLevel = -1;
        TMagicData Art{};
    };

    const TMagicClass& Table() const;
    static bool IsEmpty(const THeldMagic& m) { return m.Def == nullptr; }
    // The sound the player's update plays next; the player learns one is queued.
    void QueueSound(int32_t sound);
    static bool IsEmpty(const TMagicData& m) { return m.Name.Empty(); }
    // The writable form makes a rise or palm group's slots when they are not there yet; the
    // other form shows such a group as empty slots.
    THeldMagic* SlotArray(TMagicGroup group);
    const THeldMagic* SlotArray(TMagicGroup group) const;
    // Writes a slot; an empty one into a group not made yet leaves it unmade.
    void PutSlot(TMagicGroup group, int32_t slot, const THeldMagic& held);
    // The slot a reference names, or null for none, outside or an empty slot.
    const THeldMagic* Held(const TMagicRef& ref) const;
    THeldMagic* Held(const TMagicRef& ref);
    // A slot holding the copy's art (an empty name: an empty slot).
    THeldMagic Hold(const TMagicData& magic) const;
    // A slot holding the named art at `exp`, its figures worked out; empty (the name logged)
    // when the table lacks it.
    THeldMagic Hold(std::string_view name, int32_t exp) const;
    // The full copy of a held art.
    void BuildCopy(const THeldMagic& held, TMagicData& out) const;
    bool ViewSlot(TMagicGroup group, int32_t slot, TMagicData& out) const;
    // The copy `which`, brought up to the slot `ref` names; null for an empty slot.
    const TMagicData* Show(TShown which, const TMagicRef& ref) const;
    const TMagicData& ShowHeld(TShown which, const THeldMagic& held) const;
    // After a slot changed: the copies of the selections follow it, also those a caller holds.
    void FollowSlots() const;
    // The index of the learned, rise or palm slot the art went into; -1 when all are full.
    int32_t PutInFirstEmptySlot(TMagicGroup group, const TMagicData& magic);
    static int32_t GroupSize(TMagicGroup group);
    static int32_t MagicPoints(const TMagicData& def, int32_t level, TMagicGroup group);
    // One art's share of the combined values, by its class.
    void AddMagicLifeData(const TMagicData& magic);
    void SendSlot(TMagicGroup group, int32_t slot);
    TKeptEntries& Kept(TMagicGroup group);
    const TKeptEntries& Kept(TMagicGroup group) const;
    // Empty and keeping no entry the table lacks.
    bool Free(TMagicGroup group, int32_t slot) const;
    // Enters a loaded or learned slot in its series table.
    void EnterSeries(TMagicGroup group, int32_t slot);
    // A slot of a series entry at 99.99 (basic for relation 3, else learned or rise).
    bool SeriesEntryMastered(TSeriesTable table, int32_t type, int32_t relation) const;
    void SetPowerGradeFromPoints(int32_t points);
    // The name, vital energy, message and combined values after the chosen grade moved.
    void AfterPowerGradeChange();
    // The game master's level setting of the first slot of the name; false when none.
    bool SetSlotExp(std::string_view name, int32_t exp);
    // The level-event steps of a training gain on the art at `ref`.
    void LevelEvent(const TMagicRef& ref, int32_t oldLevel, bool attackOrPalm, bool palmTrained);
    int32_t Train(const TMagicRef& ref, int32_t amount, bool multiply, bool attackOrPalm, bool palmTrained);
    void Say(std::string_view text);
    void StartText(const THeldMagic& magic);
    void StopText(const THeldMagic& magic);
    // The weapon check and swap of a double-click; false ends it (the player may have been told).
    bool WeaponSwapNeeded(const TMagicData& magic, THaveItemClass& items, TWearItemClass& wear, bool plainOnly,
                          bool& needed, int32_t& weaponSlot);
    bool SwapWeapon(int32_t weaponSlot, THaveItemClass& items, TWearItemClass& wear);
    void DblClick(TMagicGroup group, int32_t slot, THaveItemClass& items, TWearItemClass& wear);
    int32_t SelectSlot(const TMagicRef& ref, bool skipHeadCheck);
    // The breath, running and assist toggle; only the breath art starts its keep clock.
    void ToggleSelection(TMagicRef& current, const TMagicRef& ref, bool keepFromStart);
    bool SwapSlots(TMagicGroup group, int32_t a, int32_t b);
    void EnterSwapSeries(TMagicGroup group, int32_t slot, bool remove);
    // The keep costs and the breath of the update, and when the next of them falls due.
    int32_t UpdateKeptArts(uint32_t now);
    void NoteNextKeepDue();

    // What the per-tick update and the queued sound read for every player each pass comes
    // first, in two cache lines, ahead of the 110 slots.
    TUserObject& owner_;
    TAttribClass& attrib_;
    uint32_t vitalEnergyTick_ = 0;
    int32_t vitalEnergy_ = 0;
    int32_t maxVitalEnergy_ = 0;
    int32_t pendingSound_ = 0;
    TMagicRef curAttack_;
    TMagicRef curRunning_;
    TMagicRef curProtecting_;
    TMagicRef curBreath_;
    // While the selections are still these and the tick has not passed keepIdleUntil_, no
    // kept art is due: most passes then leave the slots unread. Writing a selected art's keep
    // clock outside the update sets keepIdleUntil_ to 0.
    std::array<TMagicRef, 4> keepRefs_{};
    uint32_t keepIdleUntil_ = 0;
    TSendClass& sender_;
    uint8_t boActive_ = 1;
    TMagicRef curPalmHit_;
    TMagicRef curAssist_;
    int32_t runStepCount_ = 0;
    int32_t powerGrade_ = 0;
    int32_t earnedPowerGrade_ = 0;
    int32_t palmEnergyPaid_ = 0;
    std::string powerGradeName_;
    TLifeData magicLifeData_{};
    SeriesArray seriesTable_{};
    SeriesArray riseSeriesTable_{};
    std::array<int32_t, kPalmRelations> palmSeriesTable_{};
    std::array<THeldMagic, kBasicSlots> basicSlots_{};
    // Per group, the record's entries whose names the magic table lacks; for a default art
    // (basic slots 0..9) its experience, so that a table fault erases nothing earned.
    std::array<TKeptEntries, 5> kept_{};
    std::array<THeldMagic, kSlots> magicSlots_{};
    // Made with their first art: most players hold none.
    std::unique_ptr<std::array<THeldMagic, kSlots>> riseSlots_;
    std::unique_ptr<std::array<THeldMagic, kSlots>> palmSlots_;
    // Made when first shown: most players show few of them.
    mutable std::array<std::unique_ptr<TShownMagic>, kShownCount> shown_{};
};
