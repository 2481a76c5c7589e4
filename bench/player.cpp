// The player's costs as the number of players grows: one login, start and logout beside 0,
// 100 or 1,000 players in view; one user-list pass over 2,000 idle players at budget 40 and
// at budget 2,000 (all of them); one idle player's update; one map message to 2,000 players;
// the combat paths: a melee hit and a due palm hit taken from a creature, and one melee swing
// at a player standing next to the swinger; one NPC script event asking ten words of the
// player who triggered it; a starting player's letters taken from a store of 10,000 (none, or
// ten of them).
// player who triggered it; a game master's '@' line that matches the last row of his table,
// and one that matches no row of either table.
// The gate behind them is a sink; emptying its buffers, the save queue and the wait list, and
// refilling a struck player's pools, is not timed.
#include "PlayerBenchWorld.h"
#include "character/uUserSub.h"
#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "gamedata/svPrison.h"
#include "harness/CharacterRecord.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/uLetter.h"
#include "player/uMacroChecker.h"
#include "script/uScriptManager.h"
#include "world/AttackedMagic.h"
#include "world/Geometry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Record(const std::string& name, uint16_t x, uint16_t y) {
    harness::CharacterSpec spec;
    spec.Name = name;
    spec.X = x;
    spec.Y = y;
    return harness::BuildCharacterRecord(spec);
}

// n players on random free cells of the square of the given side around (cx, cy).
void Populate(PlayerBenchWorld& world, int n, int32_t cx, int32_t cy, int32_t side) {
    Mt19937Source rng(1);
    for (int i = 0; i < n; ++i) {
        const auto x = uint16_t(cx - side / 2 + int32_t(BoundedDraw(rng, uint32_t(side))));
        const auto y = uint16_t(cy - side / 2 + int32_t(BoundedDraw(rng, uint32_t(side))));
        world.Join(Record("P" + std::to_string(i), x, y));
        world.Flush();
    }
}

void BM_LoginStartLogout(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    // The others stand in the cells the hub reaches around the login cell.
    Populate(world, int(state.range(0)), 500, 500, 40);
    const uint32_t id = 1000000;
    int64_t round = 0;
    for (auto _ : state) {
        // A new name each time: a name that just left waits before it may come back.
        state.PauseTiming();
        const std::vector<uint8_t> r = Record("B" + std::to_string(round++), 500, 500);
        state.ResumeTiming();
        world.connectors.CreateConnect(0, id, r.data(), r.size());
        world.connectors.DeleteConnect(0, id);
        EmptyGraveyard();
        state.PauseTiming();
        world.Flush();
        state.ResumeTiming();
    }
    if (world.users.Count() != state.range(0)) state.SkipWithError("a player was refused");
}
BENCHMARK(BM_LoginStartLogout)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_UserListPass(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    Populate(world, 2000, 500, 500, 1000);
    const int32_t budget = ProcessListCount;
    ProcessListCount = int32_t(state.range(0));
    for (auto _ : state) world.users.Update(CurTick());
    ProcessListCount = budget;
    if (world.users.Count() != 2000) state.SkipWithError("a player was refused");
}
BENCHMARK(BM_UserListPass)->Arg(40)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The one player of a bench near the map's middle; null (the bench marked) when refused.
TUser* OnePlayer(PlayerBenchWorld& world, benchmark::State& state) {
    Populate(world, 1, 500, 500, 10);
    TUser* user = world.users.GetUserByIndex(0);
    if (!user) state.SkipWithError("no player");
    return user;
}

// One idle player's update as the user list makes it, the clock a pass further each time (so
// a keep-alive goes out every 50th).
void BM_IdleUserUpdate(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    TUser* user = OnePlayer(world, state);
    if (!user) return;
    int64_t n = 0;
    for (auto _ : state) {
        TickClock::Advance(10);
        user->Update(CurTick());
        if (++n % 1000 == 0) {
            state.PauseTiming();
            world.Drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_IdleUserUpdate);

// One anti-bot check of a full window that no rule flags, so every rule is tried.
void BM_MacroCheck(benchmark::State& state) {
    TMacroChecker checker;
    for (int32_t i = 0; i < kMacroReportSlots; ++i)
        checker.AddReport({100 + 40 * i, 30, 7 * i, 0, 1, 2, 3, 4, 5, 900 - i}, uint32_t(10000 + 30000 * i));
    for (auto _ : state) benchmark::DoNotOptimize(checker.Check("Hanul"));
    if (checker.Check("Hanul")) state.SkipWithError("the window was flagged");
}
BENCHMARK(BM_MacroCheck);

void BM_SendMapMessage(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    Populate(world, 2000, 500, 500, 1000);
    for (auto _ : state) {
        world.users.SendMapMessage(1, "The gates close at dusk.", 2);
        state.PauseTiming();
        world.Drain();
        state.ResumeTiming();
    }
    if (world.users.Count() != 2000) state.SkipWithError("a player was refused");
}
BENCHMARK(BM_SendMapMessage)->Unit(benchmark::kMicrosecond);

// The combat benches: one struck player (and a swinger beside it) alone on map 1; the struck
// player's pools are refilled every 1,000 blows, before they run out.
constexpr int64_t kRefillEvery = 1000;

struct CombatBench {
    InstalledTable<TMagicClass> magics{MagicClass};
    PlayerBenchWorld world{1000};
    TUser* victim = nullptr;
    TUser* striker = nullptr;

    CombatBench() {
        TMagicSources s;
        s.Magic = MakeTable(
            "Name", TMagicClass::MagicColumns(),
            {{"WRESTLING",
              {{"MagicType", "0"}, {"Shape", "1"}, {"AttackSpeed", "60"}, {"DamageBody", "30"}, {"Accuracy", "20"}}}});
        magics.table.LoadAllFromSources(s);
        world.Join(Record("Victim", 500, 500));
        world.Join(Record("Striker", 499, 500));
        world.Flush();
        victim = world.users.GetUserByName("Victim");
        striker = world.users.GetUserByName("Striker");
        if (!victim || !striker) return;
        // Two groups: players of one group do not strike each other.
        striker->GroupKey = 1;
        victim->GroupKey = 2;
        TSubData none;
        striker->FieldProc(striker->BasicData.Id, FM_REFILL, striker->BasicData, none);
        Refill();
    }
    // Whole pools again; no blow misses (avoid 0), and armour leaves 1 of every part's damage
    // so that a thousand blows do not empty the pools.
    void Refill() {
        TSubData none;
        victim->FieldProc(victim->BasicData.Id, FM_REFILL, victim->BasicData, none);
        TLifeData& l = victim->LifeData;
        l.Avoid = 0;
        l.ArmorBody = l.ArmorHead = l.ArmorArm = l.ArmorLeg = l.ArmorExp = 100000;
        victim->CanActTick = 0;
        world.Drain();
    }
    void RefillEvery(benchmark::State& state, int64_t& n) {
        if (++n % kRefillEvery != 0) return;
        state.PauseTiming();
        Refill();
        state.ResumeTiming();
    }
};

// A creature's melee blow from the cell west of the player, facing it.
void BM_MeleeHitTaken(benchmark::State& state) {
    CombatBench bench;
    if (!bench.victim) {
        state.SkipWithError("no player");
        return;
    }
    TBasicData creature;
    creature.Id = 10001;
    creature.Race = RACE_MONSTER;
    creature.X = 499;
    creature.Y = 500;
    creature.Dir = uint16_t(GetViewDirection(499, 500, 500, 500));
    int64_t n = 0, hits = 0;
    for (auto _ : state) {
        TSubData sub;
        sub.HitData.DamageBody = sub.HitData.DamageHead = sub.HitData.DamageArm = sub.HitData.DamageLeg = 1;
        sub.HitData.DamageExp = 1;
        sub.HitData.HitBase = 75;
        sub.HitData.AttackerRace = RACE_MONSTER;
        bench.victim->FieldProc(bench.victim->BasicData.Id, FM_HIT, creature, sub);
        hits += sub.HitData.HitCount;
        bench.RefillEvery(state, n);
    }
    if (hits != n) state.SkipWithError("a blow did not land");
}
BENCHMARK(BM_MeleeHitTaken);

// A due palm hit from a creature (no protecting art: nothing absorbed).
void BM_PalmHitTaken(benchmark::State& state) {
    CombatBench bench;
    if (!bench.victim) {
        state.SkipWithError("no player");
        return;
    }
    TAttackedMagicSlot slot{};
    slot.ArtClass = 2;
    slot.Attacker = 10001;
    slot.AttackerRace = RACE_MONSTER;
    slot.DamageBody = slot.DamageHead = slot.DamageArm = slot.DamageLeg = slot.DamageExp = 1;
    int64_t n = 0;
    for (auto _ : state) {
        bench.victim->CommandAttackedMagic(slot);
        bench.RefillEvery(state, n);
    }
    if (bench.victim->BasicData.State == 3) state.SkipWithError("the player died");
}
BENCHMARK(BM_PalmHitTaken);

// One swing of wrestling at the player to the east, the clock a swing interval further each
// time; the struck player takes the blow within the swing.
void BM_MeleeSwing(benchmark::State& state) {
    CombatBench bench;
    if (!bench.victim || !bench.striker) {
        state.SkipWithError("no players");
        return;
    }
    TUser& a = *bench.striker;
    a.HaveMagic->SetAttackMagic(TMagicRef::Basic(0));
    if (!a.HaveMagic->AttackMagic()) {
        state.SkipWithError("no attack art");
        return;
    }
    a.BasicData.Dir = uint16_t(GetViewDirection(499, 500, 500, 500));
    bench.world.Drain();
    const uint32_t interval = uint32_t(std::max(a.LifeData.AttackSpeed, 1));
    int64_t n = 0, swings = 0;
    for (auto _ : state) {
        TickClock::Advance(interval);
        swings += a.HitAttack(CurTick(), true);
        bench.RefillEvery(state, n);
    }
    if (swings != n) state.SkipWithError("a swing was not made");
}
BENCHMARK(BM_MeleeSwing);

// One event of an NPC's unit that asks ten words of the player who clicked it.
void BM_NpcEventAsksTenSenderWords(benchmark::State& state) {
    PlayerBenchWorld world(1000);
    world.Join(Record("Asker", 500, 500));
    world.Flush();
    TUser* user = world.users.GetUserByName("Asker");
    if (!user) {
        state.SkipWithError("no player");
        return;
    }
    // The script manager runs events only with every list it may name installed.
    ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>()};
    TScriptManager scripts;
    std::string body;
    for (const char* word : {"getsenderage", "getsenderlife", "getsendermaxlife", "getsenderinpower",
                             "getsenderoutpower", "getsendermagic", "getsenderpower", "getsendervirtue",
                             "getsenderuseattackmagic", "getsenderitemcountbyname GOLD"})
        body += std::string("  a := callfunc('") + word + "');\n";
    const int32_t unit = scripts.AddUnitFromText(
        "unit asks;\ninterface\n  function callfunc(s: string): string;\nimplementation\n"
        "function onleftclick(s: string): string;\nvar a: string;\nbegin\n" +
        body + "  result := a;\nend;\nend.\n");
    PlacedObject npc(world.map, 20001, 501, 500, RACE_NPC, "NPC");
    npc.StartProcess();
    npc.SetScript(unit);
    std::string answer;
    for (auto _ : state) benchmark::DoNotOptimize(answer = npc.RunEvent(EV_ONLEFTCLICK, user, ""));
    if (answer != "0") state.SkipWithError("the last word was not answered");
    npc.EndProcess();
}
BENCHMARK(BM_NpcEventAsksTenSenderWords);

// 10,000 letters for 1,000 receivers, ten each on ten days; the store is read again (not
// timed) whenever a hundred receivers have taken theirs, so it holds 9,000 to 10,000.
void BM_TakeLetters(benchmark::State& state) {
    const bool withLetters = state.range(0) != 0;
    std::string file = "YEAR,MONTH,DAY,HOUR,MIN,SEC,SENDER,RECEIVER,SAYSTRING\r\n";
    for (int r = 0; r < 1000; ++r)
        for (int d = 1; d <= 10; ++d)
            file += "2024,1," + std::to_string(d) + ",9,0,0,Sojin,R" + std::to_string(1000 + r) + ",a letter text\r\n";
    TLetterManager store(7, 1000, "");
    store.SetSaveOnDestroy(false);
    store.LoadFromBytes(file);
    std::vector<TLetterData> taken;
    int next = 0;
    for (auto _ : state) {
        if (withLetters && next == 100) {
            state.PauseTiming();
            store.LoadFromBytes(file);
            next = 0;
            state.ResumeTiming();
        }
        const std::string name = withLetters ? "R" + std::to_string(1000 + next * 9) : "R0999";
        ++next;
        taken.clear();
        benchmark::DoNotOptimize(store.TakeLetters(name, &taken));
    }
    if (withLetters && taken.size() != 10) state.SkipWithError("the letters were not taken");
}
BENCHMARK(BM_TakeLetters)->Arg(0)->Arg(10);

}  // namespace

namespace {

// The line as a game master types it; the translation table is installed (empty), so every
// Korean word is looked up as on a running server.
void BM_GmCommandLine(benchmark::State& state, const std::string& line) {
    ScopedTranslation translation(std::make_unique<TVyrStringClass>());
    // The prison's register, which the term query reads, kept in a folder of its own.
    const testsupport::TempDir dir;
    const ScopedGlobal<TPrisonClass> prison(PrisonClass, std::make_unique<TPrisonClass>(dir.File("Prison.SDB")));
    PlayerBenchWorld world(1000);
    TUser* gm = OnePlayer(world, state);
    if (!gm) return;
    gm->SysopLevel = 100;
    for (auto _ : state) gm->UserSay(line);
}
BENCHMARK_CAPTURE(BM_GmCommandLine, LastGmRow, Cp949FromUtf8("@수감정보 Nobody"));
BENCHMARK_CAPTURE(BM_GmCommandLine, NoRow, std::string("@NOSUCHWORD a b c"));

}  // namespace
