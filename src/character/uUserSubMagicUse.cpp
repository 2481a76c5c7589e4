// Selection, costs and the per-tick update of the player's martial arts.
#include "character/uUserSubMagic.h"

#include "character/uUserSubItem.h"
#include "character/uUserSubWear.h"

bool THaveMagicClass::CheckSelectRequirement(int32_t magicType, bool skipHeadCheck) {
    (void)magicType, (void)skipHeadCheck;
    return true;
}
int32_t THaveMagicClass::SelectBasicMagic(int32_t slot, bool skipHeadCheck) {
    (void)slot, (void)skipHeadCheck;
    return MSR_DONE;
}
int32_t THaveMagicClass::SelectMagic(int32_t slot, bool skipHeadCheck) {
    (void)slot, (void)skipHeadCheck;
    return MSR_DONE;
}
int32_t THaveMagicClass::SelectRiseMagic(int32_t slot, bool skipHeadCheck) {
    (void)slot, (void)skipHeadCheck;
    return MSR_DONE;
}
int32_t THaveMagicClass::SelectPalmMagic(int32_t slot, bool skipHeadCheck) {
    (void)slot, (void)skipHeadCheck;
    return MSR_DONE;
}
void THaveMagicClass::DblClickBasicMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    (void)slot, (void)items, (void)wear;
}
void THaveMagicClass::DblClickMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    (void)slot, (void)items, (void)wear;
}
void THaveMagicClass::DblClickRiseMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    (void)slot, (void)items, (void)wear;
}
void THaveMagicClass::DblClickPalmMagic(int32_t slot, THaveItemClass& items, TWearItemClass& wear) {
    (void)slot, (void)items, (void)wear;
}
bool THaveMagicClass::SelectWeaponMagic(int32_t hitType, bool skipHeadCheck) {
    (void)hitType, (void)skipHeadCheck;
    return true;
}
void THaveMagicClass::SetAttackMagic(const TMagicRef& ref) { curAttack_ = ref; }
void THaveMagicClass::SetBreathMagic(const TMagicRef& ref) { curBreath_ = ref; }
void THaveMagicClass::SetRunningMagic(const TMagicRef& ref) { curRunning_ = ref; }
void THaveMagicClass::SetProtectingMagic(const TMagicRef& ref) { curProtecting_ = ref; }
void THaveMagicClass::SetAssistMagic(const TMagicRef& ref) { curAssist_ = ref; }
void THaveMagicClass::SetPalmMagic(const TMagicRef& ref) { curPalmHit_ = ref; }
bool THaveMagicClass::SwapMagicSlots(int32_t a, int32_t b) {
    (void)a, (void)b;
    return false;
}
bool THaveMagicClass::SwapRiseMagicSlots(int32_t a, int32_t b) {
    (void)a, (void)b;
    return false;
}
bool THaveMagicClass::SwapPalmMagicSlots(int32_t a, int32_t b) {
    (void)a, (void)b;
    return false;
}
int32_t THaveMagicClass::PayMagicCost(const TMagicData& magic) {
    (void)magic;
    return 1;
}
void THaveMagicClass::PayKeepCost(const TMagicData& magic) { (void)magic; }
bool THaveMagicClass::HasKeepMinimum(const TMagicData& magic) const {
    (void)magic;
    return true;
}
void THaveMagicClass::PayRunningCost(const TMagicData& magic) { (void)magic; }
void THaveMagicClass::ApplyBreathEffect(const TMagicData& magic) { (void)magic; }
int32_t THaveMagicClass::Update(uint32_t now) {
    (void)now;
    return MUR_NONE;
}
