#pragma once
// The two tables every life object owns: what it carries and drops at death (have items,
// picked-up items, special drops) and the special abilities its magics switch on, each with its
// parameters and its own cooldown.
#include "gamedata/svMagic.h"
#include "platform/HugePageArena.h"
#include "gamedata/svMagicParam.h"
#include "gamedata/svTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TLifeObject;
struct TItemData;

// The special kinds a magic of type 12 switches on through its Function value.
enum : int32_t {
    SPECIAL_HIDE = 0,
    SPECIAL_SPLIT = 1,
    SPECIAL_HEALOTHER = 2,
    SPECIAL_TRANSFORM = 3,
    SPECIAL_USEITEM = 4,
    SPECIAL_LOOT = 5,
    SPECIAL_PICKUP = 6,
    SPECIAL_AREAATTACK = 7,
    SPECIAL_CALLMONSTER = 8,
    SPECIAL_HITEFFECT = 9,
    SPECIAL_SEEHIDDEN = 10,
};
constexpr int32_t kSpecialKinds = 11;

class TMopHaveItemClass : public TWorldArenaObject {
public:
    static constexpr int kHaveSlots = 10;
    static constexpr int kPickedSlots = 10;
    static constexpr int kSpecialSlots = 5;

    struct HaveItem {
        FixedText<19> Name;
        int32_t Count = 0;
    };
    struct PickedItem {
        FixedText<19> Name;
        int32_t Count = 0;
        int32_t Color = 0;
    };
    struct SpecialItem {
        FixedText<19> Name;
        int32_t Count = 0;
        int32_t Times = 0;
    };

    explicit TMopHaveItemClass(TLifeObject& owner) : owner_(owner) {}
    TMopHaveItemClass(const TMopHaveItemClass&) = delete;
    TMopHaveItemClass& operator=(const TMopHaveItemClass&) = delete;

    void Clear();
    void ClearHaveItems();
    void ClearPickedItems();
    void ClearSpecialItems();

    // Each takes the first free slot; false when the table is full or the name is empty.
    bool AddHaveItem(std::string_view name, int32_t count);
    bool AddPickedItem(std::string_view name, int32_t count, int32_t color);
    bool AddSpecialItem(std::string_view name, int32_t count, int32_t times);

    int32_t PickedItemCount() const;
    int32_t FreePickSlotCount() const { return kPickedSlots - PickedItemCount(); }
    // Slots holding the name.
    int32_t CountPickedItems(std::string_view name) const;
    // The first slot of the name with a count above 0 and, unless color is -1, of that colour
    // loses n; the slot is freed at 0 or below. True when a slot was found.
    bool DeletePickedItem(std::string_view name, int32_t color, int32_t n);

    // FallItemRandomCount: 1 always, N > 1 one chance in N, 0 never.
    void SetSpecialDivisor(int32_t divisor) { specialDivisor_ = divisor; }
    int32_t SpecialDivisor() const { return specialDivisor_; }

    // The drop at death, reported over UDP; the picked items are emptied after it. True when
    // the map took anything. Only what the map took is reported, so the reports name exactly
    // what lies on the ground.
    bool DropItems(int32_t ownerId);

    const HaveItem& HaveAt(int i) const { return have_[i]; }
    const PickedItem& PickedAt(int i) const { return picked_[i]; }
    const SpecialItem& SpecialAt(int i) const { return special_[i]; }

private:
    bool DropOne(TItemData& item, int32_t ownerId, int16_t effect);

    TLifeObject& owner_;
    HaveItem have_[kHaveSlots];
    PickedItem picked_[kPickedSlots];
    SpecialItem special_[kSpecialSlots];
    int32_t specialDivisor_ = 0;
};

// What a check hands back to its caller besides "fires now".
struct TAreaAttack {
    uint8_t Kind = 1;
    int32_t Amount = 0;
    int32_t Range = 0;
    int32_t Motion = 0;
    int32_t Effect = 0;
};

struct TCallMonsterPair {
    std::string Name;
    int32_t Count = 0;
};

class TMopHaveMagicClass : public TWorldArenaObject {
public:
    static constexpr int kMagicSlots = 5;

    explicit TMopHaveMagicClass(TLifeObject& owner) : owner_(owner) {}
    TMopHaveMagicClass(const TMopHaveMagicClass&) = delete;
    TMopHaveMagicClass& operator=(const TMopHaveMagicClass&) = delete;

    // Everything off, every cooldown and once-per-life mark anew.
    void Clear();
    // Up to five magic names joined by ':', stopping at the first empty one; each keyed with the
    // owner's Name in the magic parameters and loaded at level 9999.
    void SetMagics(std::string_view text);
    // The kind a corpse of `owner` with these magics turns into; empty when none of them changes it.
    static std::string TransformTarget(std::string_view owner, std::string_view text);

    bool HasSpecial(int32_t kind) const;
    bool CanSeeHidden() const { return HasSpecial(SPECIAL_SEEHIDDEN); }
    // The magic slot (1..5) that enables the kind; 0 when off.
    int32_t KindSlot(int32_t kind) const;
    // The parameter row of the magic that enables the kind; null when off.
    const TMagicParamData* ParamOf(int32_t kind) const;
    const TMagicData* MagicOf(int32_t kind) const;

    // The checks: each true when the ability fires now, stamping its use tick when it does.
    bool CheckHide(int32_t lifePercent);
    bool CheckSplit(int32_t lifePercent, int32_t& cloneCount);
    bool CheckHealOther(std::string_view name, int32_t lifePercent, int32_t& amount);
    bool CheckTransform(int32_t lifePercent, std::string& newName, bool& dropItems);
    bool UseCarriedItem(int32_t lifePercent, TMopHaveItemClass& items, int32_t& healAmount);
    bool CheckPickUp(int32_t lifePercent, std::string_view itemName);
    bool GetAreaAttack(TAreaAttack& out);
    // The pairs stop at the first empty parameter; a pair without a name or with a count below
    // 1 is skipped.
    bool GetCallMonsters(std::vector<TCallMonsterPair>& pairs, int32_t& width);
    bool GetHitEffect(uint8_t& attackKind, int32_t& areaFactor) const;
    bool UseSeeHidden();

private:
    // The magics of the text keyed with the owner's name, and the slot (1..5) of each special kind.
    static void ReadMagics(std::string_view owner, std::string_view text, TMagicParamData (&params)[kMagicSlots],
                           TMagicData (&magics)[kMagicSlots], uint8_t (&kindSlot)[kSpecialKinds]);
    // Index into the use ticks of a kind; -1 for kind 5, which keeps none.
    static int UseIndex(int32_t kind);
    bool Used(int32_t kind) const;
    // True when the kind was never used this life or at least `ticks` ago.
    bool CooldownPassed(int32_t kind, int32_t ticks) const;
    void Stamp(int32_t kind);
    // True when the name is one of N1..N5 of the kind's row (an empty name never is).
    bool NamedInParams(int32_t kind, std::string_view name) const;

    TLifeObject& owner_;
    uint32_t useTick_[10] = {};
    // A tick may be 0 itself, so "never used" is kept apart from the stamp.
    bool used_[10] = {};
    uint8_t kindSlot_[kSpecialKinds] = {};
    TMagicParamData params_[kMagicSlots];
    TMagicData magics_[kMagicSlots];
};
