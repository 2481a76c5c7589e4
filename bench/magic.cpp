// The martial arts' costs on the tick: the per-tick update of players with an attack art (the
// sword's), breath, running and protecting selected, each with keep costs and the breath
// restoring what they take; the combined values of the four; one training gain of the attack
// art per hit. 2,000 players stand on one map behind a sink gate; emptying its buffers is not
// timed.
#include "PlayerBenchWorld.h"
#include "character/uUserSub.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const char* const kItems =
    "Name,ViewName,Kind,boDouble,Color,Price,Durability,boDurability,DecDelay,DecSize,WearPos,WearShape,HitType,"
    "HitMotion,Attribute,cLife,SpecialKind,\r\n"
    "GOLD,Gold,0,TRUE,1,1,0,FALSE,0,0,0,0,0,0,0,0,0,\r\n"
    "SWORD,Sword,6,FALSE,1,100,100,FALSE,0,0,9,3,1,1,0,0,0,\r\n";

// The ten basic arts; the attack, running and protecting arts cost a little of four pools
// every keep interval and the breath art gives back more of them.
std::string Magics() {
    const char* names[] = {"WRESTLING", "FENCING",  "SWORDSHIP", "HAMMERING", "SPEARING",
                           "BOWING",    "THROWING", "RUNNING",   "BREATHNG",  "PROTECTING"};
    std::vector<FixtureRow> rows;
    for (int type = 0; type < 10; ++type) {
        FixtureRow r{names[type],
                     {{"MagicType", std::to_string(type)},
                      {"Shape", "1"},
                      {"EnergyPoint", "10"},
                      {"AttackSpeed", "60"},
                      {"Recovery", "50"},
                      {"Avoid", "20"},
                      {"Accuracy", "20"},
                      {"KeepRecovery", "20"},
                      {"DamageBody", "30"},
                      {"ArmorBody", "10"},
                      {"eInPower", "5"},
                      {"eOutPower", "5"},
                      {"eLife", "5"}}};
        if (type == 1 || type == 7 || type == 9)
            for (const char* c : {"5InPower", "5OutPower", "5Magic", "5Life"}) r.cells[c] = "2";
        if (type == 8)
            for (const char* c : {"eInPower", "eOutPower", "eMagic", "eLife"}) r.cells[c] = "-20";
        rows.push_back(std::move(r));
    }
    return MakeTable("Name", TMagicClass::MagicColumns(), rows);
}

std::vector<uint8_t> Record(const std::string& name) {
    harness::FullCharacter c;
    c.Login.Name = name;
    c.Login.X = 500;
    c.Login.Y = 500;
    c.Sex = Cp949FromUtf8("남");
    c.Exp = {360000, 0, 20000, 5000, 5000, 5000, 5000, 0, 0, 0, 1000, 1000, 0, 100};
    c.Pools = {10000, 500, 500, 500, 1000, 100, 100, 100, 800, 800, 800};
    // The record keeps breath (7) before running (8); all four arts at 40.00.
    const int32_t exp = GetLevelExpAt(40, 0);
    for (int32_t slot : {1, 7, 8, 9}) c.BasicMagicExp[size_t(slot)] = exp;
    c.Have[0].Name = "GOLD";
    c.Have[0].Count = 1000;
    c.Wear[7].Name = "SWORD";  // slot 9: the start selects fencing
    c.Wear[7].Count = 1;
    c.Wear[7].MaxDurability = c.Wear[7].CurDurability = 100;
    return harness::BuildFullRecord(c);
}

// Map 1 with experience on and the item and magic tables, installed as the globals for as
// long as it lives.
struct MagicBench {
    InstalledTable<TItemClass> items{ItemClass};
    InstalledTable<TMagicClass> magics{MagicClass};
    PlayerBenchWorld world{1000};

    MagicBench() {
        items.table.LoadItemsFromBytes(kItems);
        TMagicSources s;
        s.Magic = Magics();
        magics.table.LoadAllFromSources(s);
        world.map->boGetExp = 1;
    }
    // n players, each with fencing (from the sword), breath, running and protecting selected;
    // the selections are spread over one keep interval so that a tick finds a fiftieth due.
    bool Populate(int n) {
        for (int i = 0; i < n; ++i) {
            world.Join(Record("M" + std::to_string(i)));
            world.Flush();
        }
        if (world.users.Count() != n) return false;
        for (int i = 0; i < n; ++i) {
            if (i % (n / 50 + 1) == 0) TickClock::Advance(10);
            THaveMagicClass& m = *world.users.GetUserByIndex(i)->HaveMagic;
            m.SetAttackMagic(TMagicRef::Basic(1));
            m.SetBreathMagic(TMagicRef::Basic(8));
            m.SetRunningMagic(TMagicRef::Basic(7));
            m.SetProtectingMagic(TMagicRef::Basic(9));
            if (!m.AttackMagic() || !m.BreathMagic() || !m.RunningMagic() || !m.ProtectingMagic()) return false;
            // Running and protecting keep the load's keep clock: their first payment is due now.
            if (m.Update(CurTick()) != MUR_NONE) return false;
        }
        world.Flush();
        return true;
    }
};

// Every player's update once a pass, the clock `step` ticks further each time.
void UpdateAll(benchmark::State& state, uint32_t step) {
    MagicBench bench;
    if (!bench.Populate(2000)) {
        state.SkipWithError("a player or a selection was refused");
        return;
    }
    TUserList& users = bench.world.users;
    int64_t stopped = 0;
    for (auto _ : state) {
        TickClock::Advance(step);
        const uint32_t now = CurTick();
        for (int i = 0; i < 2000; ++i) stopped += users.GetUserByIndex(i)->HaveMagic->Update(now) != MUR_NONE;
        state.PauseTiming();
        bench.world.Drain();
        state.ResumeTiming();
    }
    state.counters["players"] = 2000;
    state.counters["stopped"] = double(stopped);
}

// One tick after another: each player pays its keep costs and breathes every 50th tick, a
// fiftieth of them on each tick.
void BM_MagicUpdateTick(benchmark::State& state) { UpdateAll(state, 10); }
BENCHMARK(BM_MagicUpdateTick)->Unit(benchmark::kMicrosecond);

// The worst tick: all 2,000 players due at once, each paying three keep costs and breathing
// (with its training).
void BM_MagicUpdateAllDue(benchmark::State& state) { UpdateAll(state, THaveMagicClass::kKeepInterval + 10); }
BENCHMARK(BM_MagicUpdateAllDue)->Unit(benchmark::kMicrosecond);

// One player's combined values of its four selected arts, with SM_USINGMAGIC and the owner's
// life data.
void BM_MagicRecalculate(benchmark::State& state) {
    MagicBench bench;
    if (!bench.Populate(1)) {
        state.SkipWithError("the player or a selection was refused");
        return;
    }
    THaveMagicClass& m = *bench.world.users.GetUserByIndex(0)->HaveMagic;
    int64_t n = 0;
    for (auto _ : state) {
        m.Recalculate();
        if (++n % 1000 == 0) {
            state.PauseTiming();
            bench.world.Drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_MagicRecalculate);

// One hit's training of the attack art from a monster, the art set back to 40.00 every
// 1,000 hits so that it never reaches mastery.
void BM_MagicAddAttackExp(benchmark::State& state) {
    MagicBench bench;
    if (!bench.Populate(1)) {
        state.SkipWithError("the player or a selection was refused");
        return;
    }
    THaveMagicClass& m = *bench.world.users.GetUserByIndex(0)->HaveMagic;
    int64_t n = 0, gained = 0;
    for (auto _ : state) {
        gained += m.AddAttackExp(100, true);
        if (++n % 1000 == 0) {
            state.PauseTiming();
            m.SetMagicLevelEx("FENCING", 40, 0);
            bench.world.Drain();
            state.ResumeTiming();
        }
    }
    state.counters["gain"] = benchmark::Counter(double(gained) / double(n > 0 ? n : 1));
}
BENCHMARK(BM_MagicAddAttackExp);

}  // namespace
