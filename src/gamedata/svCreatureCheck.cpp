/*
 * Walks the loaded monster, NPC and mine object tables, then the placement tables of each map, and
 * collects one line for each name that its table does not define. CheckCreatureNames drives the
 * walk and hands each map id to CheckMap. Names are first gathered into a plain list, from a text
 * cell by ListNames or from slots by SlotNames; CheckNames then tests the list with a predicate
 * and appends to the shared faults vector. Setting files and script numbers go to their own checks
 * and add nothing to that vector. The global class tables must be filled before the run.
 */
#include "gamedata/svCreatureCheck.h"

#include "creatures/uCreatureServices.h"
#include "creatures/uMopHave.h"
#include "frame/UserSdb.h"
#include "frame/uStartupFiles.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svCreateRows.h"
#include "gamedata/svDynamicObject.h"
#include "gamedata/svItem.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "platform/Paths.h"
#include "world/BasicObj.h"
#include "world/DragDropEvent.h"

namespace {
// These three share one signature, so CheckNames can take whichever fits the kind of name at hand.
bool IsMonster(std::string_view name) { return MonsterClass->FindMonster(name); }
bool IsNpc(std::string_view name) { return NpcClass->FindNpc(name); }
bool IsItem(std::string_view name) { return ItemClass->FindItem(name); }

// A setting file a row names, or that its kind reads by its own name: a missing one is a
// warning (what reads it goes without), an unreadable one a fault. Refused names have their
// line where they are loaded.
void CheckSettingFile(const std::string& path) {
    // An empty path is skipped, so callers can pass on the path builder's result without testing
    // it first.
    if (!path.empty()) CheckStartupFile(path);
}

// A bit mask, not a kind number: kinds 2 and 3 both match, 1 and 4 do not.
constexpr uint8_t kDynamicKindTakesItems = 2;

void CheckSettingFilesOfKinds() {
    for (int32_t i = 0; i < NpcClass->Count(); ++i) {
        const TNpcData& n = NpcClass->NpcAt(i);
        // An NPC's file is named by its NpcText, so a seller without that text has no file to look
        // for.
        if ((n.boSeller || n.boSale) && !n.NpcText.Empty()) CheckSettingFile(NpcSettingPath(n.NpcText.View()));
    }
    for (int32_t i = 0; i < MonsterClass->Count(); ++i) {
        const TMonsterData& m = MonsterClass->MonsterAt(i);
        // A monster has no such text field here; its file name is its own name with ".txt" added.
        if (m.boSeller) CheckSettingFile(NpcSettingPath(m.Name.Str() + ".txt"));
    }
    // Only an object that takes items has use for its drag-and-drop events.
    for (int32_t i = 0; i < DynamicObjectClass->Count(); ++i) {
        const TDynamicObjectData& d = DynamicObjectClass->ObjectAt(i);
        if (d.Kind & kDynamicKindTakesItems) CheckSettingFile(DragDropFileName(d.Name.View()));
    }
}

// The names of a "name:number[:number]..." cell read `width` fields an entry, up to the first
// empty name.
std::vector<std::string> ListNames(std::string_view cell, int width) {
    // With width 2, "wolf:3:bear:1" gives wolf and bear: each name is taken, then the inner loop
    // drops the one number after it.
    std::vector<std::string> names;
    std::string_view rest = cell;
    while (!rest.empty()) {
        auto [name, after] = SplitAtChar(rest, ':');
        if (name.empty()) break;
        names.emplace_back(name);
        rest = after;
        for (int i = 1; i < width && !rest.empty(); ++i) rest = SplitAtChar(rest, ':').second;
    }
    return names;
}

// Each unknown name adds a line, so a name listed twice is reported twice. An empty name is tested
// like any other; callers with optional slots filter those out first.
template <class Known>
void CheckNames(std::vector<std::string>& faults, const std::string& where, const char* what,
                const std::vector<std::string>& names, Known known) {
    for (const std::string& n : names)
        if (!known(n)) faults.push_back(where + ": " + what + " " + n + " is not defined");
}

// N comes from the array itself, so slot arrays of different lengths need no separate count.
template <size_t N>
std::vector<std::string> SlotNames(const TCheckItem (&slots)[N]) {
    std::vector<std::string> names;
    for (const TCheckItem& s : slots)
        if (!s.Name.Empty()) names.push_back(s.Name.Str());
    return names;
}

void CheckMap(std::vector<std::string>& faults, int32_t id) {
    const std::string number = std::to_string(id);
    const std::string monsterFile = "CreateMonster" + number + ".SDB";
    std::vector<TCreateMonsterData> monsters;
    // A map without this table adds no fault: the loader returns false and the block is skipped.
    if (LoadCreateMonster(".\\Setting\\" + monsterFile, monsters)) {
        for (size_t i = 0; i < monsters.size(); ++i) {
            const TCreateMonsterData& row = monsters[i];
            CheckNames(faults, monsterFile, "monster", {row.MonsterName.Str()}, IsMonster);
            CheckNames(faults, monsterFile, "member", ListNames(row.Member.View(), 2), IsMonster);
            CheckScriptBinding(monsterFile + " row " + std::to_string(i + 1), row.Script, "");
        }
    }
    const std::string npcFile = "CreateNpc" + number + ".SDB";
    std::vector<TCreateNpcData> npcs;
    if (LoadCreateNpc(".\\Setting\\" + npcFile, npcs))
        for (size_t i = 0; i < npcs.size(); ++i) {
            CheckNames(faults, npcFile, "NPC", {npcs[i].NpcName.Str()}, IsNpc);
            CheckScriptBinding(npcFile + " row " + std::to_string(i + 1), npcs[i].Notice, "");
            // BookName is optional, so only rows that fill it have a file to check.
            if (!npcs[i].BookName.Empty()) CheckSettingFile(NpcSettingPath(npcs[i].BookName.View()));
        }
    // The reader logs unknown kinds, arts and items itself; creatures it only tests, and an
    // unknown one leaves nothing behind in the row, so their cells are read here.
    const std::string objectFile = "CreateDynamicObject" + number + ".SDB";
    std::vector<TCreateDynamicObjectData> objects;
    if (LoadCreateDynamicObject(".\\Setting\\" + objectFile, objects)) {
        for (size_t i = 0; i < objects.size(); ++i)
            CheckScriptBinding(objectFile + " row " + std::to_string(i + 1), objects[i].Script, "");
        TUserStringDb table;
        table.LoadFromFile(ResolvePath(".\\Setting\\" + objectFile));
        for (int32_t i = 0; i < table.Count(); ++i) {
            const std::string row = table.GetIndexName(i);
            // Cells are fetched by row name, so a row without one cannot be addressed.
            if (row.empty()) continue;
            // These lines carry the row's own name, while the script check above numbers rows by
            // position, starting at 1.
            const std::string where = objectFile + " row " + row;
            CheckNames(faults, where, "monster", ListNames(table.GetFieldValueString(row, "DropMop"), 2), IsMonster);
            CheckNames(faults, where, "NPC", ListNames(table.GetFieldValueString(row, "CallNpc"), 2), IsNpc);
        }
    }
}
}  // namespace

std::vector<std::string> CheckCreatureNames() {
    std::vector<std::string> faults;
    CheckSettingFilesOfKinds();
    for (int32_t i = 0; i < MonsterClass->Count(); ++i) {
        const TMonsterData& m = MonsterClass->MonsterAt(i);
        const std::string where = "Monster.SDB " + m.Name.Str();
        CheckNames(faults, where, "item", SlotNames(m.HaveItem), IsItem);
        // Fall items have their own slot type, which SlotNames does not accept, so their names are
        // gathered by hand.
        std::vector<std::string> fall;
        for (const TFallItem& f : m.FallItem)
            if (!f.Name.Empty()) fall.push_back(f.Name.Str());
        CheckNames(faults, where, "item", fall, IsItem);
        // The kind its corpse turns into.
        const std::string target = TMopHaveMagicClass::TransformTarget(m.Name.View(), m.HaveMagic.View());
        // An empty target means there is no change to check.
        if (!target.empty()) CheckNames(faults, where, "change target", {target}, IsMonster);
    }
    for (int32_t i = 0; i < NpcClass->Count(); ++i) {
        const TNpcData& n = NpcClass->NpcAt(i);
        CheckNames(faults, "Npc.SDB " + n.Name.Str(), "item", SlotNames(n.HaveItem), IsItem);
    }
    for (int32_t i = 0; i < MineObjectClass->Count(TMineObjectClass::kMineObject); ++i) {
        const TMineObjectData& m = MineObjectClass->MineAt(i);
        CheckNames(faults, "MineObject.SDB " + m.Name.Str(), "monster", SlotNames(m.DropMop), IsMonster);
    }

    TUserStringDb maps;
    maps.LoadFromFile(ResolvePath(".\\Init\\MAP.SDB"));
    for (int32_t i = 0; i < maps.Count(); ++i) {
        const int32_t id = CheckedStrToInt(maps.GetIndexName(i));
        // Map ids are the row names of the map table; zero and below are skipped. Id 7 leads to
        // CreateMonster7.SDB, CreateNpc7.SDB and CreateDynamicObject7.SDB.
        if (id > 0) CheckMap(faults, id);
    }
    return faults;
}
