// Arbitrary bytes as a map's monster placement file: the rows read from it are loaded by the
// map's monster list, which then runs 200 ticks. Every row, follower text and spawn spot must
// end in monsters that live, wander and die on the map, or in nothing.
#include "creatures/uMonster.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svCreateRows.h"
#include "gamedata/svMonster.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/ObjectList.h"
#include "world/uManager.h"
#include "common/world/WorldFixture.h"
#include "common/world/WorldTables.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Four kinds of the demo world: a wanderer, two fighters that notice users, and a leader
// whose rows usually carry followers.
const char kMonsters[] =
    "Name,ViewName,SoundStart,SoundNormal,SoundAttack,SoundDie,SoundStructed,Animate,WalkSpeed,Damage,"
    "DamageHead,DamageArm,DamageLeg,AttackSpeed,Avoid,Accuracy,Recovery,SpendLife,Armor,HitArmor,Life,Shape,"
    "boViewHuman,boAutoAttack,boGoodHeart,boAttack,EscapeLife,ViewWidth,boChangeTarget,boBoss,boVassal,"
    "VassalCount,ActionWidth,FallItem,HaveItem,AttackType,AttackMagic,HaveMagic,SpellResistRate,Virtue,"
    "VirtueLevel,RegenInterval,boSeller,boHit,boNotBowHit,boIce,boControl,boRightRemove,XControl,YControl,"
    "boRandom,boPK,EventType,ShortExp,RiseShortExp,LongExp,RiseLongExp,HandExp,LimitSkill,ArmorWHPercent,"
    "EffectStart,EffectStructed,EffectEnd,FallItemRandomCount,FirstDir,MonType,\r\n"
    "TOKKI,Rabbit,1000:0,1001:0,1002:0,1003:0,1004:0,0,80,4,2,2,2,150,10,10,50,0,1,0,300,1,FALSE,FALSE,FALSE,"
    "TRUE,0,4,FALSE,FALSE,FALSE,0,6,,GOLD:5:1,0,,,0,30,200,500,FALSE,TRUE,FALSE,FALSE,FALSE,FALSE,0,0,TRUE,"
    "FALSE,0,0,0,0,0,0,9999,0,0,0,0,0,0,0,\r\n"
    "NEUKDAE,Wolf,1010:0,1011:0,1012:0,1013:0,1014:0,0,60,12,6,6,6,130,15,20,50,0,4,0,900,2,TRUE,TRUE,FALSE,"
    "TRUE,0,6,FALSE,FALSE,FALSE,0,6,,GOLD:20:1,0,,,0,90,500,0,FALSE,TRUE,FALSE,FALSE,FALSE,FALSE,0,0,FALSE,"
    "FALSE,0,0,0,0,0,0,9999,0,0,0,0,0,0,0,\r\n"
    "SANJEOK,Bandit,1020:0,1021:0,1022:0,1023:0,1024:0,0,70,18,9,9,9,140,15,25,50,0,8,0,1500,3,TRUE,TRUE,"
    "FALSE,TRUE,0,4,FALSE,FALSE,FALSE,0,6,,GOLD:50:1,0,,,0,150,800,-1,FALSE,TRUE,FALSE,FALSE,FALSE,TRUE,0,0,"
    "FALSE,FALSE,0,0,0,0,0,0,9999,0,0,0,0,0,0,0,\r\n"
    "SANJEOKDAE,Chief,1030:0,1031:0,1032:0,1033:0,1034:0,0,70,35,17,17,17,130,20,35,50,0,15,0,6000,4,TRUE,"
    "TRUE,FALSE,TRUE,0,4,FALSE,TRUE,FALSE,0,6,,GOLD:300:1,0,,,0,600,1500,500,FALSE,TRUE,FALSE,TRUE,FALSE,"
    "FALSE,0,0,FALSE,FALSE,0,0,0,0,0,0,9999,0,0,0,0,0,0,0,\r\n";

// Bounds that keep one input quick; the list's own bound on a map's monsters is not what
// is searched here.
constexpr size_t kMaxRows = 32;
constexpr int32_t kMaxCount = 16;
constexpr uint32_t kTicks = 200;

struct ScopedBudget {
    explicit ScopedBudget(int32_t b) : saved(ProcessListBudget()) { ProcessListBudget() = b; }
    ~ScopedBudget() { ProcessListBudget() = saved; }
    int32_t saved;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        SetLogFilesEnabled(false);
        TickClock::SetManual(true);
        return true;
    }();
    (void)once;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SeedRandom(uint32_t(size));
    TickClock::SetTicks(1000);
    // What the monsters reach as they load, live and die; nobody is online.
    ScopedWorldTables tables;
    ScopedGlobal<TMonsterClass> monsters(MonsterClass, std::make_unique<TMonsterClass>());
    monsters->LoadFromBytes(kMonsters);
    ScopedGlobal<TUserList> users(UserList, std::make_unique<TUserList>());

    std::vector<TCreateMonsterData> rows;
    LoadCreateMonsterFromBytes(bytes, "CreateMonster2.SDB", rows);
    if (rows.size() > kMaxRows) rows.resize(kMaxRows);
    for (TCreateMonsterData& r : rows) r.Count = std::min(r.Count, kMaxCount);

    // Odd sizes turn through the list a few at a time (with wrap), even sizes update all.
    ScopedBudget budget(size % 2 ? 7 : 1000);
    TManagerList maps;
    ManagerList = &maps;
    {
        // A 64 x 64 field with a wall across, so spots on and beyond it must be refused.
        TManager* map = maps.Add(std::make_unique<TManager>(
            2, "Fuzz", MakeMaper(64, 64, [](int x, int y) { return uint8_t(x == 32 && y > 8 ? 1 : 0); })));
        TMonsterList& list = *map->MonsterList();
        list.LoadFromRows(rows);
        for (uint32_t t = 0; t < kTicks; ++t) {
            TickClock::SetTicks(TickClock::Ticks() + 1);
            list.Update(TickClock::Ticks());
            // The corpse and regeneration rules run on hundreds of ticks: step over them too.
            if (t % 50 == 49) TickClock::SetTicks(TickClock::Ticks() + 500);
        }
        maps.Clear();
        EmptyGraveyard();
    }
    ManagerList = nullptr;
    ClearDataFaults();
    return 0;
}
