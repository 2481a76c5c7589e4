/*
 * Forwards calls made with a map or a plain object to the monster and NPC lists and to the
 * creature classes. The calls by name go through the list the map holds and use it without a
 * check, so the map must already have its lists. The calls on a single object cast it first and do
 * nothing, or return false, when it is of another kind.
 */
#include "creatures/uCreatureServices.h"

#include "creatures/uAttackSkill.h"
#include "creatures/uLifeObj.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "world/uManager.h"

// The deletion stands here, where the list classes are complete; the header merely declares them,
// and deleting an incomplete type would skip its destructor.
void TMonsterListDeleter::operator()(TMonsterList* list) const { delete list; }
void TNpcListDeleter::operator()(TNpcList* list) const { delete list; }

TMonsterListPtr CreateMonsterList(TManager& map) { return TMonsterListPtr(new TMonsterList(&map)); }
TNpcListPtr CreateNpcList(TManager& map) { return TNpcListPtr(new TNpcList(&map)); }

void ClearMonsters(TMonsterList& list) { list.Clear(); }
void ClearNpcs(TNpcList& list) { list.Clear(); }
void LoadMonsters(TMonsterList& list) { list.LoadFromFile(); }
void LoadNpcs(TNpcList& list) { list.LoadFromFile(); }
void UpdateMonsters(TMonsterList& list, uint32_t curTick) { list.Update(curTick); }
void UpdateNpcs(TNpcList& list, uint32_t curTick) { list.Update(curTick); }

int32_t GetLiveMonsterCount(const TManager& map) { return map.MonsterList()->GetLiveCount(); }

int32_t GetLiveMonsterCountByName(const TManager& map, std::string_view name) {
    return map.MonsterList()->GetLiveCountByName(name);
}

TBasicObject* GetMonsterByName(const TManager& map, std::string_view name, bool withDead) {
    return map.MonsterList()->GetMonsterByName(name, withDead);
}

void RegenMonster(TManager& map, std::string_view name) { map.MonsterList()->RegenMonster(name); }

void DeleteMonster(TManager& map, std::string_view name) { map.MonsterList()->DeleteMonster(name); }

void SetMonsterIceByName(TManager& map, std::string_view name, uint8_t value) {
    map.MonsterList()->SetIceByName(name, value);
}

void SetMonsterHitByName(TManager& map, std::string_view name, uint8_t value) {
    map.MonsterList()->SetHitByName(name, value);
}

TBasicObject* AddMonster(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                         std::string_view members) {
    return map.MonsterList()->AddMonster(name, x, y, width, script, members);
}

TBasicObject* AddMonsterEx(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                           uint8_t regen) {
    return map.MonsterList()->AddMonsterEx(name, x, y, width, script, regen);
}

int32_t GetLiveNpcCount(const TManager& map) { return map.NpcList()->GetLiveCount(); }

TBasicObject* GetNpcByName(const TManager& map, std::string_view name, bool withDead) {
    return map.NpcList()->GetNpcByName(name, withDead);
}

void RegenNpc(TManager& map, std::string_view name) { map.NpcList()->RegenNpc(name); }

namespace {
// Ties a called creature's attack skill to the object it guards. A null creature, from a call that
// placed none, comes out as null again.
TBasicObject* BindGuardian(TLifeObject* creature, TAttackSkill* skill, TBasicObject* object) {
    if (!creature || !skill) return nullptr;
    skill->SetDynamicObject(object);
    return creature;
}
}  // namespace

TBasicObject* CallGuardianMonster(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width,
                                  std::string_view followName, TBasicObject* object) {
    TMonster* m = map.MonsterList()->CallMonster(name, x, y, width, followName);
    // The skill is asked for through m only when there is one; BindGuardian then turns the null
    // pair into a null result.
    return BindGuardian(m, m ? m->EnsureAttackSkill() : nullptr, object);
}

TBasicObject* CallGuardianNpc(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width,
                              std::string_view followName, TBasicObject* object) {
    TNpc* n = map.NpcList()->CallNpc(name, x, y, width, followName);
    return BindGuardian(n, n ? n->EnsureAttackSkill() : nullptr, object);
}

void SetGuardianFollowName(TBasicObject& creature, std::string_view name) {
    auto* life = dynamic_cast<TLifeObject*>(&creature);
    // Covers both a failed cast and a creature without an attack skill: either way there is
    // nothing to set.
    if (TAttackSkill* skill = life ? life->GetAttackSkill() : nullptr) skill->SetFollowName(name);
}

void ReleaseGuardian(TBasicObject& creature) {
    auto* life = dynamic_cast<TLifeObject*>(&creature);
    if (TAttackSkill* skill = life ? life->GetAttackSkill() : nullptr) skill->SetDynamicObject(nullptr);
}

bool MoveMonsterTo(TBasicObject& monster, int32_t x, int32_t y) {
    auto* m = dynamic_cast<TMonster*>(&monster);
    // A monster off its map is refused before MoveTo, so its position stays untouched.
    if (!m || !m->boReg) return false;
    m->MoveTo(x, y);
    return true;
}

bool HoldCreatureForEvent(TBasicObject& creature) {
    auto* life = dynamic_cast<TLifeObject*>(&creature);
    // A creature already in LS_NPCWAIT is left so: putting LS_HOLD over it would lose the state
    // that ReviveWaitingCreature looks for.
    if (!life || life->GetLifeState() == LS_NPCWAIT) return false;
    life->SetLifeState(LS_HOLD);
    return true;
}

bool ReviveWaitingCreature(TBasicObject& creature) {
    auto* life = dynamic_cast<TLifeObject*>(&creature);
    // A creature still in LS_HOLD is not waiting yet, so a revival asked for too early returns
    // false and the hold stands.
    if (!life || life->GetLifeState() != LS_NPCWAIT) return false;
    life->SetLifeState(LS_END);
    return true;
}

void StopCreatureRegen(TBasicObject& creature) {
    // Clears the flag and leaves the life state alone, so a living creature goes on as it was.
    if (auto* life = dynamic_cast<TLifeObject*>(&creature)) life->boRegen = 0;
}
