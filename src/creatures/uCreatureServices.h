#pragma once
// The creature services that the world and the scripts call, declared without the creature
// classes: a map's monsters and NPCs by name, adding monsters, moving one, and the life state
// and regeneration that world events change. Objects that are no creature of the asked kind
// are left alone.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TBasicObject;
class TManager;
class TMonsterList;
class TNpcList;

// A map's own monster and NPC lists: made with the map, freed with it.
struct TMonsterListDeleter {
    void operator()(TMonsterList* list) const;
};
struct TNpcListDeleter {
    void operator()(TNpcList* list) const;
};
using TMonsterListPtr = std::unique_ptr<TMonsterList, TMonsterListDeleter>;
using TNpcListPtr = std::unique_ptr<TNpcList, TNpcListDeleter>;
TMonsterListPtr CreateMonsterList(TManager& map);
TNpcListPtr CreateNpcList(TManager& map);
// Ends and frees every member.
void ClearMonsters(TMonsterList& list);
void ClearNpcs(TNpcList& list);
// The map's creation rows.
void LoadMonsters(TMonsterList& list);
void LoadNpcs(TNpcList& list);
void UpdateMonsters(TMonsterList& list, uint32_t curTick);
void UpdateNpcs(TNpcList& list, uint32_t curTick);

// The map's monster list.
int32_t GetLiveMonsterCount(const TManager& map);
int32_t GetLiveMonsterCountByName(const TManager& map, std::string_view name);
TBasicObject* GetMonsterByName(const TManager& map, std::string_view name, bool withDead);
void RegenMonster(TManager& map, std::string_view name);
void DeleteMonster(TManager& map, std::string_view name);
void SetMonsterIceByName(TManager& map, std::string_view name, uint8_t value);
void SetMonsterHitByName(TManager& map, std::string_view name, uint8_t value);
// A leader with the followers of "name:count:..." (empty: none); none for a name the monster
// table lacks. Each is placed by its first update.
TBasicObject* AddMonster(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                         std::string_view members);
// One monster with its own regeneration flag, placed by its first update.
TBasicObject* AddMonsterEx(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                           uint8_t regen);

// The map's NPC list.
int32_t GetLiveNpcCount(const TManager& map);
TBasicObject* GetNpcByName(const TManager& map, std::string_view name, bool withDead);
void RegenNpc(TManager& map, std::string_view name);

// Guardians of a dynamic object: a monster or NPC called near (x, y) within the width to go
// for the named player, bound to the object; none when it cannot be placed.
TBasicObject* CallGuardianMonster(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width,
                                  std::string_view followName, TBasicObject* object);
TBasicObject* CallGuardianNpc(TManager& map, std::string_view name, int32_t x, int32_t y, int32_t width,
                              std::string_view followName, TBasicObject* object);
// A guardian goes for the named player; with no object it no longer guards one.
void SetGuardianFollowName(TBasicObject& creature, std::string_view name);
void ReleaseGuardian(TBasicObject& creature);

// A monster on its map ends, takes the cell and starts again; false for any other object and
// for a monster that is off its map (it comes back where its own rules say).
bool MoveMonsterTo(TBasicObject& monster, int32_t x, int32_t y);

// World events. A creature is held (it leaves its map at its next update and waits off it)
// unless it already waits; true when it was held.
bool HoldCreatureForEvent(TBasicObject& creature);
// A waiting creature comes back at its next update; true when it was waiting.
bool ReviveWaitingCreature(TBasicObject& creature);
// The creature does not come back after its death.
void StopCreatureRegen(TBasicObject& creature);

// ".\NpcSetting\" + fileName, or empty when the name is empty, absolute or climbs out with
// "..": a name from a table cell must not reach files outside that folder. Loading an empty
// name finds no file.
std::string NpcSettingPath(std::string_view fileName);
