// Selection, costs and the per-tick update of the player's martial arts.
#include "character/uUserSubMagic.h"

#include "character/uUserSubAttrib.h"
#include "character/uUserSubItem.h"
#include "character/uUserSubWear.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/BasicData.h"
#include "world/uManager.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr int32_t kHeadRatioFloor = 10;  // a head life at or below this percent refuses attack arts
// Stands in when SKILL_DIV_EVENT is zero or negative, so PayRunningCost cannot divide by zero.
constexpr int32_t kDefaultEventDivisor = 5000;
// Full training amount of one breath; UpdateKeptArts grants a percentage of it, by the share of
// restorable pools still below their maximum.
constexpr int32_t kBreathTrainExp = 10000;
constexpr uint8_t kStateDead = 3;

// The range test relies on the types from MT_WRESTLING to MT_THROWING being consecutive. Palm arts
// count as attack arts but not as weapon types, so DblClick has to ask about them separately.
bool IsAttackType(int32_t type) { return (type >= MT_WRESTLING && type <= MT_THROWING) || type == MT_PALM; }
bool IsWeaponType(int32_t type) { return type >= MT_WRESTLING && type <= MT_THROWING; }

int32_t ToInt32(int64_t value) {
    return int32_t(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The pools a cost names, in the order the four cost arrays keep them.
constexpr std::array<TAttribPool, kMagicCostCount> kCostPool{apEnergy, apInPower,  apOutPower, apMagicPower,
                                                             apLife,   apHeadLife, apArmLife,  apLegLife};
// The attribute base each pool of the breath effect is measured against (energy has none).
constexpr std::array<TAttribIndex, kMagicCostCount> kCostBase{abMaxEnergy, abInPowerBase, abOutPowerBase, abMagicBase,
                                                              abLifeBase,  abHeadBase,    abArmBase,      abLegBase};
// The pools of keep costs, minimums and the running cost.
constexpr std::array<TMagicCost, 4> kKeepCosts{mcInPower, mcOutPower, mcMagic, mcLife};
// The seven pools a breath art may restore.
constexpr std::array<TMagicCost, 7> kBreathCosts{mcDamageHead, mcDamageArm, mcDamageLeg, mcInPower,
                                                 mcOutPower,   mcMagic,     mcLife};

// Strictly later than tick plus interval: an art paid at 1000 is due from 1001 + kKeepInterval on.
// The sum is meant to wrap as an unsigned number, and KeepTick is stored signed, hence the cast.
bool KeepDue(const THeldMagic& m, uint32_t now) { return uint32_t(m.KeepTick) + THaveMagicClass::kKeepInterval < now; }

}  // namespace

// ---- selection --------------------------------------------------------------------------------

bool THaveMagicClass::CheckSelectRequirement(int32_t magicType, bool skipHeadCheck) {
    if (IsAttackType(magicType)) {
        // Head life is measured against the maximum of the main life, not of the head. With a
        // maximum of 900, head life 90 gives 10 and is refused, 99 gives 11 and passes. A maximum
        // of 0 counts as ratio 0, and skipHeadCheck assumes 100.
        const int32_t maxLife = attrib_.GetMaxLife();
        const int32_t ratio =
            skipHeadCheck ? 100 : (maxLife > 0 ? ToInt32(int64_t(attrib_.GetHeadLife()) * 100 / maxLife) : 0);
        if (ratio <= kHeadRatioFloor) {
            Say(TranslateText(K("머리활력 때문에 무공선택에 실패했습니다")));
            return false;
        }
        return true;
    }
    if (magicType == MT_ASSIST) {
        // An assist works on top of an attack art, so one must be selected and must stand at
        // kMastered. The two failures have separate messages.
        const THeldMagic* attack = Held(curAttack_);
        if (!attack) {
            Say(TranslateText(K("보조무공을 사용할 수 없습니다")));
            return false;
        }
        if (attack->SkillLevel < kMastered) {
            Say(TranslateText(K("보조무공은 극성인 무공에만 사용될 수 있습니다")));
            return false;
        }
    }
    return true;
}

// Common path of the basic, learned and rise slots. An empty slot answers MSR_DONE, MSR_REFUSED
// comes back before anything has changed, and the started and stopped results tell DblClick which
// state the character must enter.
int32_t THaveMagicClass::SelectSlot(const TMagicRef& ref, bool skipHeadCheck) {
    const THeldMagic* m = Held(ref);
    if (!m) return MSR_DONE;
    if (!CheckSelectRequirement(m->Def->MagicType, skipHeadCheck)) return MSR_REFUSED;
    int32_t result = MSR_DONE;
    switch (m->Def->MagicType) {
    case MT_WRESTLING:
    case MT_FENCING:
    case MT_SWORDSHIP:
    case MT_HAMMERING:
    case MT_SPEARING:
    case MT_BOWING:
    case MT_THROWING:
        // Written directly, without the start and stop texts or the fresh KeepTick that
        // SetAttackMagic gives. Update still notices a different slot, because keepRefs_ no longer
        // matches.
        curAttack_ = ref;
        // An assist demands a mastered attack art, so changing to a lesser one ends it.
        if (!curAssist_.IsNone() && m->SkillLevel < kMastered) SetAssistMagic(TMagicRef::None());
        break;
    case MT_RUNNING:
        // While a running art is selected, choosing another one also just stops it. The result is
        // therefore read from curRunning_ after the call instead of being assumed.
        SetRunningMagic(ref);
        result = curRunning_.IsNone() ? MSR_STOPPED : MSR_RUNNING_STARTED;
        break;
    case MT_BREATHNG:
        SetBreathMagic(ref);
        // Breath and protecting arts exclude each other. The protecting art is ended just when the
        // breath art really started, since the toggle may have switched breathing off instead.
        if (!curBreath_.IsNone()) SetProtectingMagic(TMagicRef::None());
        result = curBreath_.IsNone() ? MSR_STOPPED : MSR_BREATH_STARTED;
        break;
    case MT_PROTECTING:
        SetProtectingMagic(ref);
        // Passing none to the toggle can stop a breath art but cannot start one, so no test for a
        // selected one is needed.
        if (!curProtecting_.IsNone()) SetBreathMagic(TMagicRef::None());
        break;
    case MT_ASSIST:
        if (ref.Group == TMagicGroup::Learned) {
            const THeldMagic* attack = Held(curAttack_);
            // A palm attack takes no assist from the learned slots. The answer is MSR_DONE and not
            // MSR_REFUSED, although the selection stays as it was.
            if (attack && attack->Def->MagicClass == 2) {
                Say(TranslateText(K("장법에는 오선방(팔진격)을 사용할 수 없습니다")));
                return MSR_DONE;
            }
            if (attack) SetAssistMagic(ref);
        } else if (ref.Group == TMagicGroup::Rise) {
            SetAssistMagic(ref);
        }
        break;
    default: break;
    }
    Recalculate();
    return result;
}

int32_t THaveMagicClass::SelectBasicMagic(int32_t slot, bool skipHeadCheck) {
    return SelectSlot(TMagicRef::Basic(slot), skipHeadCheck);
}
int32_t THaveMagicClass::SelectMagic(int32_t slot, bool skipHeadCheck) {
    return SelectSlot(TMagicRef::Learned(slot), skipHeadCheck);
}
int32_t THaveMagicClass::SelectRiseMagic(int32_t slot, bool skipHeadCheck) {
    return SelectSlot(TMagicRef::Rise(slot), skipHeadCheck);
}

int32_t THaveMagicClass::SelectPalmMagic(int32_t slot, bool skipHeadCheck) {
    const TMagicRef ref = TMagicRef::Palm(slot);
    const THeldMagic* m = Held(ref);
    if (!m) return MSR_DONE;
    if (!CheckSelectRequirement(m->Def->MagicType, skipHeadCheck)) return MSR_REFUSED;
    // A palm attack replaces the selected attack art and drops the assist whatever the palm's
    // level. An art of another type in a palm slot changes no selection.
    if (m->Def->MagicType == MT_PALM) {
        curAttack_ = ref;
        SetAssistMagic(TMagicRef::None());
    }
    Recalculate();
    return MSR_DONE;
}

bool THaveMagicClass::SelectWeaponMagic(int32_t hitType, bool skipHeadCheck) {
    // Hit type 7 readies the player for gathering: the attack art is laid down, and a target under
    // attack is let go. Other numbers serve directly as the slot of a basic art.
    if (hitType == 7) {
        if (owner_.GetActionState() == AS_ATTACK) owner_.SetTargetId(0);
        SetAttackMagic(TMagicRef::None());
        Say(TranslateText(K("재료 채취가 가능한 상태가 되었습니다")));
        return true;
    }
    // The reverse change: on leaving gathering, the target being gathered is dropped before the
    // art is selected.
    if (owner_.GetActionState() == AS_GATHER) owner_.SetTargetId(0);
    return SelectBasicMagic(hitType, skipHeadCheck) != MSR_REFUSED;
}

// ---- selection steps --------------------------------------------------------------------------

void THaveMagicClass::SetAttackMagic(const TMagicRef& ref) {
    if (const THeldMagic* old = Held(curAttack_)) StopText(*old);
    THeldMagic* m = Held(ref);
    // A reference to an empty slot is stored as none, so curAttack_ names a held art or nothing
    // after this line.
    curAttack_ = m ? ref : TMagicRef::None();
    if (m) {
        StartText(*m);
        // The first keep cost falls due a full interval after the selection. Clearing
        // keepIdleUntil_ makes the next Update look at the kept arts again and note the new due
        // time.
        m->KeepTick = int32_t(CurTick());
        keepIdleUntil_ = 0;
    } else if (!curAssist_.IsNone()) {
        // Without an attack art the assist has nothing to work on, so it ends along with it.
        if (const THeldMagic* assist = Held(curAssist_)) StopText(*assist);
        curAssist_ = TMagicRef::None();
    }
    FollowSlots();
    Recalculate();
}

// The toggle of the breath, running and assist selections.
void THaveMagicClass::ToggleSelection(TMagicRef& current, const TMagicRef& ref, bool keepFromStart) {
    // A selected art is switched off and ref is ignored, so changing from one art to another takes
    // two calls. The parameter current is the member itself, so writing to it changes the
    // selection.
    if (!current.IsNone()) {
        if (const THeldMagic* old = Held(current)) StopText(*old);
        current = TMagicRef::None();
    } else if (THeldMagic* m = Held(ref)) {
        current = ref;
        StartText(*m);
        // Asked for by breath arts alone. A running art keeps its earlier KeepTick, so its first
        // keep cost may be due at the next Update.
        if (keepFromStart) {
            m->KeepTick = int32_t(CurTick());
            keepIdleUntil_ = 0;
        }
    }
    FollowSlots();
    Recalculate();
}

void THaveMagicClass::SetBreathMagic(const TMagicRef& ref) { ToggleSelection(curBreath_, ref, true); }
void THaveMagicClass::SetRunningMagic(const TMagicRef& ref) { ToggleSelection(curRunning_, ref, false); }
void THaveMagicClass::SetAssistMagic(const TMagicRef& ref) { ToggleSelection(curAssist_, ref, false); }

void THaveMagicClass::SetProtectingMagic(const TMagicRef& ref) {
    // Unlike ToggleSelection, one call can replace the selected art by another: the old one gets
    // its stop text and end sound, then the new one its start text and sound. Choosing the same
    // art again switches it off.
    if (const THeldMagic* old = Held(curProtecting_)) {
        StopText(*old);
        QueueSound(old->Def->SoundEnd.SoundNumber);
        if (ref == curProtecting_) {
            curProtecting_ = TMagicRef::None();
            Recalculate();
            return;
        }
    }
    const THeldMagic* m = Held(ref);
    curProtecting_ = m ? ref : TMagicRef::None();
    if (m) {
        StartText(*m);
        QueueSound(m->Def->SoundStart.SoundNumber);
    }
    Recalculate();
}

// Just notes which art AddPalmExp will train; the selected attack art and the keep costs are not
// touched.
void THaveMagicClass::SetPalmMagic(const TMagicRef& ref) { curPalmHit_ = ref; }

// ---- double-click -----------------------------------------------------------------------------

bool THaveMagicClass::WeaponSwapNeeded(const TMagicData& magic, THaveItemClass& items, TWearItemClass& wear,
                                       bool plainOnly, bool& needed, int32_t& weaponSlot) {
    // Decides without moving anything, so DblClick can still give up. False means stop. On true,
    // needed tells whether to swap and weaponSlot where the new weapon lies, with -1 for a bare
    // hand.
    needed = false;
    weaponSlot = -1;
    const int32_t type = magic.MagicType;
    if (wear.GetWeaponHitType() == type) return true;
    needed = true;
    const uint8_t hitType = uint8_t(type);
    weaponSlot = plainOnly ? items.FindPlainWeaponSlot(hitType) : items.FindWeaponSlot(hitType);
    // Wrestling and palm arts can do without a weapon, so finding none is a failure for the other
    // types alone.
    if (weaponSlot < 0 && type != MT_WRESTLING && type != MT_PALM) {
        Say(TranslateText(K("해당 무공에 적합한 무기가 없습니다")));
        return false;
    }
    // The weapon taken off must have a place before anything moves; a slot whose one weapon is
    // put on becomes that place.
    TItemData worn;
    if (wear.ViewItem(TWearItemClass::kWeaponSlot, worn)) {
        // Room is sought for a single piece, whatever count the worn record shows.
        worn.Count = 1;
        if (items.FindRoomAfterTaking(worn, weaponSlot, 1) < 0) return false;
    }
    return true;
}

bool THaveMagicClass::SwapWeapon(int32_t weaponSlot, THaveItemClass& items, TWearItemClass& wear) {
    TItemData worn;
    const bool wearing = wear.ViewItem(TWearItemClass::kWeaponSlot, worn);
    worn.Count = 1;
    TItemData there;
    if (weaponSlot < 0 || !items.ViewItem(weaponSlot, there)) {
        // Bare hand: the worn weapon goes into the inventory (the empty slot when one was found).
        if (!wearing) return true;
        // The weapon comes off before it is stored, so it does not exist in two places. The copy
        // in worn was made beforehand and serves to put it back on if the inventory does not take
        // it.
        if (!wear.TakeOff(TWearItemClass::kWeaponSlot, false)) return false;
        const bool stored = weaponSlot < 0 ? items.AddItem(worn) : items.AddItemAt(weaponSlot, worn);
        if (!stored) wear.PutOn(worn, false);
        return stored;
    }
    // The request names one piece even where the slot holds several.
    TItemData one = there;
    one.Count = 1;
    return items.WearFromSlot(weaponSlot, wear, false, one);
}

// The order matters: map rules, weapon check and selection can each refuse, and they come before
// the state change, the message and the weapon swap. A refusal therefore leaves the selection and
// the worn weapon as they were.
void THaveMagicClass::DblClick(TMagicGroup group, int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    const THeldMagic* held = Held(TMagicRef{group, slot});
    if (!held) return;
    // A definition outlives the slot: whatever the selection does to it, this stays valid.
    const TMagicData& magic = *held->Def;
    const TManager* map = owner_.Manager;
    // A player without a map is treated as standing where each of these flags is off.
    auto allowed = [map](uint8_t TManager::*flag) { return map && map->*flag != 0; };

    switch (group) {
    case TMagicGroup::Basic:
    case TMagicGroup::Rise:
        // Class 1 arts may sit in basic slots as well, so the class decides and not the window.
        if (magic.MagicClass == 1 && !allowed(&TManager::boUseRiseMagic)) {
            Say(TranslateText(K("상승무공을 사용할 수 없는 지역입니다")));
            return;
        }
        break;
    case TMagicGroup::Learned:
        if (magic.boGuildMagic && !allowed(&TManager::boUseGuildMagic)) {
            Say(TranslateText(K("문파무공을 사용할 수 없는 지역입니다")));
            return;
        }
        if (magic.MagicType == MT_ASSIST && !allowed(&TManager::boUseEtcMagic)) {
            Say(TranslateText(K("보조무공을 선택하고 들어갈 수 없습니다")));
            return;
        }
        break;
    case TMagicGroup::Palm:
        if (magic.MagicClass == 2 && !allowed(&TManager::boUseWindMagic)) {
            Say(TranslateText(K("장법을 사용할 수 없는 지역입니다")));
            return;
        }
        break;
    case TMagicGroup::None: return;
    }

    bool swapNeeded = false;
    int32_t weaponSlot = -1;
    const bool palmWindow = group == TMagicGroup::Palm;
    if (palmWindow ? magic.MagicType == MT_PALM : IsWeaponType(magic.MagicType)) {
        // On maps that forbid power items just plain weapons are looked for; palm arts are exempt
        // from that rule.
        const bool plainOnly = !palmWindow && !allowed(&TManager::boUsePowerItem);
        if (!WeaponSwapNeeded(magic, items, wear, plainOnly, swapNeeded, weaponSlot)) return;
    }

    int32_t result = MSR_DONE;
    switch (group) {
    case TMagicGroup::Basic: result = SelectBasicMagic(slot, false); break;
    case TMagicGroup::Learned: result = SelectMagic(slot, false); break;
    case TMagicGroup::Rise: result = SelectRiseMagic(slot, false); break;
    case TMagicGroup::Palm: result = SelectPalmMagic(slot, false); break;
    case TMagicGroup::None: return;
    }
    // No message is needed here, since CheckSelectRequirement has already told the player the
    // reason.
    if (result == MSR_REFUSED) return;
    // MSR_DONE leaves the character's state alone; attack, protecting and assist arts end that
    // way.
    if (result == MSR_STOPPED) owner_.CommandChangeCharState(0);
    else if (result == MSR_BREATH_STARTED) owner_.CommandChangeCharState(2);
    else if (result == MSR_RUNNING_STARTED) owner_.CommandChangeCharState(4);
    TSubData sub;
    sub.SetText(magic.Name.View());
    // Sent for whatever was not refused, which includes switching a running or breath art off.
    owner_.SendLocalMessage(0, FM_SAYUSEMAGIC, sub, owner_.BasicData);

    if (swapNeeded) SwapWeapon(weaponSlot, items, wear);
}

void THaveMagicClass::DblClickBasicMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    DblClick(TMagicGroup::Basic, slot, items, wear);
}
void THaveMagicClass::DblClickMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    DblClick(TMagicGroup::Learned, slot, items, wear);
}
void THaveMagicClass::DblClickRiseMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    DblClick(TMagicGroup::Rise, slot, items, wear);
}
void THaveMagicClass::DblClickPalmMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    DblClick(TMagicGroup::Palm, slot, items, wear);
}

// ---- slot swaps -------------------------------------------------------------------------------

void THaveMagicClass::EnterSwapSeries(TMagicGroup group, int32_t slot, bool remove) {
    // Works on the art that lies in the slot at the moment of the call: with remove its table
    // entry becomes -1, otherwise the slot number. SwapSlots therefore calls it both before and
    // after the exchange.
    const THeldMagic* held = Held(TMagicRef{group, slot});
    if (!held) return;
    const TMagicData* m = held->Def;
    const int32_t entry = remove ? -1 : slot;
    if (group == TMagicGroup::Learned) {
        // Guild arts have no place in the series table.
        if (!m->boGuildMagic && m->MagicType >= 0 && m->MagicType <= 9)
            SetSeriesSlot(TSeriesTable::Basic, m->MagicType, entry, m->MagicRelation);
    } else if (group == TMagicGroup::Rise) {
        if (m->MagicClass == 1) SetSeriesSlot(TSeriesTable::Rise, m->MagicType, entry, m->MagicRelation);
    } else if (group == TMagicGroup::Palm) {
        if (m->MagicClass == 2) SetPalmSeriesSlot(m->MagicRelation, entry);
    }
}

bool THaveMagicClass::SwapSlots(TMagicGroup group, int32_t a, int32_t b) {
    if (a < 0 || a >= kSlots || b < 0 || b >= kSlots) return false;
    // A selection is stored as group and slot, not as an art, so after a swap it would point at
    // the other art.
    if (IsSelected(TMagicRef{group, a}) || IsSelected(TMagicRef{group, b})) return false;
    // An entry the table lacks stays in its slot.
    if (Kept(group).Has(a) || Kept(group).Has(b)) return false;
    // Both removals must precede the swap and both entries. If the two arts share type and
    // relation, a removal after an entry would wipe the new entry. An art of type 1 and relation 4
    // moving from slot 2 to an empty slot 5 takes its entry from 2 to -1 to 5.
    EnterSwapSeries(group, a, true);
    EnterSwapSeries(group, b, true);
    THeldMagic* slots = SlotArray(group);
    std::swap(slots[a], slots[b]);
    EnterSwapSeries(group, a, false);
    EnterSwapSeries(group, b, false);
    SendSlot(group, a);
    SendSlot(group, b);
    return true;
}

bool THaveMagicClass::SwapMagicSlots(int32_t a, int32_t b) { return SwapSlots(TMagicGroup::Learned, a, b); }
bool THaveMagicClass::SwapRiseMagicSlots(int32_t a, int32_t b) { return SwapSlots(TMagicGroup::Rise, a, b); }
bool THaveMagicClass::SwapPalmMagicSlots(int32_t a, int32_t b) { return SwapSlots(TMagicGroup::Palm, a, b); }

// ---- costs ------------------------------------------------------------------------------------

int32_t THaveMagicClass::PayMagicCost(const TMagicData& magic) {
    // Clamped so that a reduction can neither raise a cost nor turn it into a gain. The function
    // answers 1 when paid and 0 when a pool is short, and in that case no pool has changed.
    const int32_t reduction = std::clamp(owner_.GetPowerConsumeReduction(), 0, 100);
    if (magic.MagicClass == 2) {
        palmEnergyPaid_ = 0;
        const int64_t maxEnergy = attrib_.GetMaxEnergy();
        // With a maximum energy of 5000 and 50 from the table the cost is (150 - 50) * 5000 / 1000
        // = 500; a reduction of 20 leaves 400.
        int64_t cost = (150 - int64_t(Table().GetConsumePercent(int32_t(maxEnergy)))) * maxEnergy / 1000;
        cost = cost * (100 - reduction) / 100;
        if (attrib_.GetEnergy() < cost) return 0;
        // Holds what the latest palm payment took; a refused payment leaves it at 0.
        palmEnergyPaid_ = ToInt32(cost);
        attrib_.SetEnergy(ToInt32(attrib_.GetEnergy() - cost));
        return 1;
    }
    std::array<int64_t, 5> cost{};
    for (int32_t c = mcEnergy; c <= mcLife; ++c)
        cost[size_t(c)] = int64_t(magic.EventCost[c]) * (100 - reduction) / 100;
    // The five pools are all tested before the first one is charged, so a shortage cannot leave a
    // cost half paid.
    for (TMagicCost c : {mcLife, mcMagic, mcInPower, mcOutPower, mcEnergy})
        if (attrib_.GetPool(kCostPool[c]) < cost[size_t(c)]) return 0;
    for (TMagicCost c : {mcLife, mcMagic, mcInPower, mcOutPower})
        attrib_.SetPool(kCostPool[c], ToInt32(attrib_.GetPool(kCostPool[c]) - cost[size_t(c)]));
    attrib_.SetEnergy(ToInt32(attrib_.GetEnergy() - cost[mcEnergy]));
    return 1;
}

// There is no test beforehand: a pool too low for the cost simply runs down to 0, and
// HasKeepMinimum, asked afterwards, decides whether the art goes on. The owner's consume reduction
// does not apply here.
void THaveMagicClass::PayKeepCost(const TMagicData& magic) {
    // The pool setters hold each pool within 0..its maximum.
    for (TMagicCost c : kKeepCosts)
        attrib_.SetPool(kCostPool[c], ToInt32(int64_t(attrib_.GetPool(kCostPool[c])) - magic.FiveSecCost[c]));
}

// Exactly the minimum is enough. Energy is not looked at, as keep costs do not draw on it.
bool THaveMagicClass::HasKeepMinimum(const TMagicData& magic) const {
    for (TMagicCost c : kKeepCosts)
        if (attrib_.GetPool(kCostPool[c]) < magic.KeepMin[c]) return false;
    return true;
}

void THaveMagicClass::PayRunningCost(const TMagicData& magic) {
    int64_t divisor = GameIni().MagicValues.SKILL_DIV_EVENT;
    if (divisor <= 0) divisor = kDefaultEventDivisor;
    for (TMagicCost c : kKeepCosts) {
        // The cost grows with the level: an event cost of 10 at level 9000 with divisor 5000 takes
        // 10 + 90000 / 5000 = 28.
        const int64_t e = magic.EventCost[c];
        attrib_.SetPool(kCostPool[c], ToInt32(attrib_.GetPool(kCostPool[c]) - (e + e * magic.SkillLevel / divisor)));
    }
}

void THaveMagicClass::ApplyBreathEffect(const TMagicData& magic) {
    const int64_t level = std::clamp(magic.SkillLevel, 0, kMastered);
    // The divisor shrinks as the level grows, from 20 at level 0 to 13 at level 6000, so a better
    // art moves a larger share of the base with each breath.
    const int64_t divisor = (168000 - 14 * level) / 12000 + 6;
    for (TMagicCost c : kBreathCosts) {
        const int64_t base = attrib_.GetBlockValue(kCostBase[c]);
        // A base of 1300 with divisor 13 and a raw cost of -50 gives -100 * -50 / 100 = 50 points
        // restored. A positive raw cost would take points away.
        const int64_t change = -base / divisor * magic.EventCostRaw[c] / 100;
        attrib_.SetPool(kCostPool[c], ToInt32(attrib_.GetPool(kCostPool[c]) + change));
    }
}

// ---- per-tick update --------------------------------------------------------------------------

int32_t THaveMagicClass::Update(uint32_t now) {
    // Stands before the early return so that vital energy also recovers on ticks where no art is
    // due.
    if (owner_.BasicData.State != kStateDead) RegenVitalEnergy(now);
    // The skip holds while no kept art is due and the four selections are those noted last time; a
    // changed selection ends it at once.
    if (now <= keepIdleUntil_ &&
        keepRefs_ == std::array<TMagicRef, 4>{curAttack_, curRunning_, curProtecting_, curBreath_})
        return MUR_NONE;
    const int32_t result = UpdateKeptArts(now);
    NoteNextKeepDue();
    FollowSlots();
    return result;
}

void THaveMagicClass::NoteNextKeepDue() {
    keepRefs_ = {curAttack_, curRunning_, curProtecting_, curBreath_};
    // The same sum KeepDue compares, so the skip agrees with it across the wrap too.
    keepIdleUntil_ = std::numeric_limits<uint32_t>::max();
    // The earliest due time wins. With no art selected the maximum stays, and Update goes on
    // skipping until a selection changes.
    for (const TMagicRef& ref : keepRefs_)
        if (const THeldMagic* m = Held(ref))
            keepIdleUntil_ = std::min(keepIdleUntil_, uint32_t(m->KeepTick) + kKeepInterval);
}

int32_t THaveMagicClass::UpdateKeptArts(uint32_t now) {
    // Pairs a selection with the answer Update gives when that art's keep minimum is no longer
    // met.
    struct Kept {
        const TMagicRef& ref;
        int32_t shortResult;
    };
    for (const Kept& k : {Kept{curAttack_, MUR_ATTACK_SHORT}, Kept{curRunning_, MUR_STOP_RUNNING},
                          Kept{curProtecting_, MUR_STOP_PROTECTING}}) {
        THeldMagic* m = Held(k.ref);
        if (!m || !KeepDue(*m, now)) continue;
        // The next interval counts from now and not from the missed due time, so a late Update
        // charges once instead of catching up.
        m->KeepTick = int32_t(now);
        PayKeepCost(*m->Def);
        // The first shortage ends the pass. Arts further down stay due, NoteNextKeepDue records
        // their past due time, and the next Update takes them up.
        if (!HasKeepMinimum(*m->Def)) return k.shortResult;
    }

    THeldMagic* breath = Held(curBreath_);
    if (!breath || !KeepDue(*breath, now)) return MUR_NONE;
    const TMagicData& def = *breath->Def;
    const int32_t level = breath->SkillLevel;
    QueueSound(def.SoundEvent.SoundNumber + (level >= 9000 ? 4 : level >= 5000 ? 2 : 0));
    if (level >= 8501 && level <= kMastered && def.SEffectNumber != 0)
        owner_.ShowEffect(uint16_t(def.SEffectNumber + 1), 1);
    // Raises the sound just queued, so it must follow QueueSound. A sound number of 100 at level
    // 9200 becomes 104, and 105 for a female character.
    if (!attrib_.IsMale()) pendingSound_ += 1;
    breath->KeepTick = int32_t(now);
    // Unlike the three arts above, a breath art pays no keep cost; it just has to find the minimum
    // in the pools.
    if (!HasKeepMinimum(def)) return MUR_STOP_BREATH;

    int32_t restored = 0, below = 0;
    for (TMagicCost c : kBreathCosts) {
        // A negative event cost marks a pool that the art restores; the others have no say in
        // whether breathing goes on.
        if (def.EventCost[c] >= 0) continue;
        ++restored;
        if (attrib_.GetPool(kCostPool[c]) < attrib_.GetMaxPool(kCostPool[c])) ++below;
    }
    // Breathing ends when the pools it restores are full, or when it restores none. This also
    // guarantees that restored is at least 1 in the division further down.
    if (below == 0) return MUR_STOP_BREATH;

    ApplyBreathEffect(ShowHeld(kShowBreath, *breath));
    attrib_.SendValues();
    if (boActive_ != 0) {
        // Training follows need: with three restored pools, two of them below their maximum, the
        // art gets 200 / 3 = 66 percent. The pools were counted before the breath took effect.
        AddExpPercent(breath->SkillLevel, breath->SkillExp, kBreathTrainExp, below * 100 / restored);
        // The variable level still holds the value read before the training, so the slot is sent
        // again just on a change.
        if (breath->SkillLevel != level) {
            SendMagicSlot(curBreath_);
            sender_.SendAttribName(def.Name.View());
        }
    }
    return MUR_NONE;
}
