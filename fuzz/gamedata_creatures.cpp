// Arbitrary bytes as each creature and object table and as each placement file: loading, every
// list and look built, every lookup and every mine draw must stay within bounds.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svCreateRows.h"
#include "gamedata/svDynamicObject.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svRandom.h"
#include "platform/Random.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
// A small item and art table, so that looks, attack arts and list entries can resolve.
const char kItems[] = "Name,WearShape,Color,HitType,\r\nSword,3,4,1,\r\nBow,5,6,8,\r\nCloth,7,8,0,\r\nGOLD,0,0,0,\r\n";
const char kArts[] = "Name,MagicType,\r\nFENCING,1,\r\nBOWING,5,\r\n";
}  // namespace

// The lists and looks built from the input depend on the item and art tables, so RandomClass,
// ItemClass and MagicClass are filled first. The holders are locals and go in reverse order: the
// creature, object and mine tables are gone before the items and arts they were built against.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Seeding from the length makes the draws repeatable: the same input replays with the same
    // random numbers.
    SeedRandom(uint32_t(size));
    ScopedGlobal<TRandomClass> random(RandomClass, std::make_unique<TRandomClass>());
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes(kItems);
    ScopedGlobal<TMagicClass> arts(MagicClass, std::make_unique<TMagicClass>());
    TMagicSources sources;
    sources.Magic = kArts;
    arts->LoadAllFromSources(sources);

    ScopedGlobal<TMonsterClass> monsters(MonsterClass, std::make_unique<TMonsterClass>());
    monsters->LoadFromBytes(bytes);
    ScopedGlobal<TNpcClass> npcs(NpcClass, std::make_unique<TNpcClass>());
    npcs->LoadFromBytes(bytes);
    ScopedGlobal<TDynamicObjectClass> objects(DynamicObjectClass, std::make_unique<TDynamicObjectClass>());
    objects->LoadFromBytes(bytes);
    ScopedGlobal<TMineObjectClass> mines(MineObjectClass, std::make_unique<TMineObjectClass>());
    // All four mine tables read the same bytes, so a name in one can also turn up in the others.
    for (auto table : {TMineObjectClass::kMineObject, TMineObjectClass::kMineShape, TMineObjectClass::kMineAvail,
                       TMineObjectClass::kToolRate})
        mines->LoadFromBytes(table, bytes);
    // Drops the data warnings of the loads above, which would otherwise carry over to the next
    // input in the same process.
    ClearDataFaults();

    for (int32_t i = 0; i < monsters->Count(); ++i) {
        if (const TMonsterData* m = monsters->GetMonsterData(monsters->MonsterAt(i).Name.View()))
            for (const TCheckItem& c : m->HaveItem) RandomClass->CheckChance(c.Name.View(), m->Name.View());
    }
    for (int32_t i = 0; i < npcs->Count(); ++i) npcs->GetNpcData(npcs->NpcAt(i).Name.View());

    // Only the object rows are walked below; for monster and NPC rows the load itself is the test.
    std::vector<TCreateMonsterData> monsterRows;
    std::vector<TCreateNpcData> npcRows;
    std::vector<TCreateDynamicObjectData> objectRows;
    LoadCreateMonsterFromBytes(bytes, "CreateMonster1.SDB", monsterRows);
    LoadCreateNpcFromBytes(bytes, "CreateNpc1.SDB", npcRows);
    LoadCreateDynamicObjectFromBytes(bytes, "CreateDynamicObject1.SDB", objectRows);
    for (const TCreateDynamicObjectData& row : objectRows) {
        TDynamicObjectData d;
        objects->GetDynamicObjectData(row.ObjectData.Name.View(), d);
        for (const TCheckItem& c : row.GiveItem) RandomClass->CheckChance(c.Name.View(), row.ObjectData.Name.View());
    }

    // Every group gets every row name as a spot, then draws as a map and a gathering would.
    for (int32_t i = 0; i < mines->Count(TMineObjectClass::kMineAvail); ++i) {
        // A copy of the name, so it stays valid while the calls below change the mine lists.
        const std::string group = mines->GroupAt(i).GroupName.Str();
        mines->ClearMapGroups(mines->GroupAt(i).MapID);
        // The cap bounds the work per group: a table of 200 monsters offers its first 50 names,
        // and SPOT makes 51.
        for (int32_t k = 0; k < monsters->Count() && k < 50; ++k)
            mines->AddFreePosition(group, monsters->MonsterAt(k).Name.View());
        // A fixed name gives the group a spot to offer even when no monster row loaded, and gives
        // the two calls after the draw a name that was offered.
        mines->AddFreePosition(group, "SPOT");
        mines->AssignRandomPositions(group);
        mines->IsPositionUsed(group, "SPOT");
        mines->MovePosition(group, "SPOT");
        // The drawn name is used unchecked. An empty one would still be looked up, and the tool
        // rate would then be asked for the bare suffix.
        const std::string kind = mines->GetRandomMineName(group);
        mines->GetMineObjectData(kind);
        mines->GetToolRate(kind + "GOKGAENGI");
    }
    // The row count of the object table sets the shape numbers asked for: 3 rows ask for 0, 1 and
    // 2.
    for (int32_t i = 0; i < mines->Count(TMineObjectClass::kMineObject); ++i) mines->GetShapeData(i);
    return 0;
}
