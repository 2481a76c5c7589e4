// Interpreter speed: a loop of a million lines and a deep recursion, in lines per second;
// the script manager: an event with its commands, a query, map ticks of objects bound to
// OnTimer and a step seen by objects bound to OnMove.
#include "creatures/uGuild.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "script/ScriptCls.h"
#include "script/uScriptManager.h"
#include "world/BasicObj.h"
#include "world/MapUnit.h"
#include "world/uManager.h"
#include "common/world/WorldFixture.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
const char* kUnit =
    "unit bench;\n"
    "interface\n"
    "  procedure inc(i: integer);\n"
    "  procedure rec(k: integer);\n"
    "var one: integer = 1;\n"
    "implementation\n"
    // 4 lines per round (body, compare, step, jump): 250000 rounds are a million lines
    "function loop(s: string): string;\n"
    "var i, a, n: integer;\n"
    "begin\n"
    "  a := 0;\n"
    "  n := 250000;\n"
    "  for i := 1 to n do a := a + i;\n"
    "  result := a;\n"
    "end;\n"
    "procedure rec(k: integer);\n"
    "begin\n"
    "  if k > 0 then begin\n"
    "    k := k - one;\n"
    "    rec(k);\n"
    "  end;\n"
    "end;\n"
    "function recurse(s: string): string;\n"
    "var d: integer;\n"
    "begin\n"
    "  d := 990;\n"
    "  rec(d);\n"
    "end;\n"
    "function onhear(s: string): string;\n"
    "var t: string; n: integer;\n"
    "begin\n"
    "  t := s;\n"
    "  n := 3;\n"
    "  if n > 2 then t := t + s;\n"
    "  result := t;\n"
    "end;\n"
    "end.\n";

void RunLines(benchmark::State& state, const char* function) {
    ScopedScriptLimits limits({100000000, kScriptCallDepthCeiling});
    TScriptClass unit;
    unit.LoadFromStream(kUnit);
    int64_t lines = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit.CallFunction(function, {"hello world"}));
        lines += unit.LinesRun();
    }
    state.counters["lines"] = benchmark::Counter(double(unit.LinesRun()));
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

void BM_ScriptLoopMillionLines(benchmark::State& state) { RunLines(state, "loop"); }
void BM_ScriptRecursion(benchmark::State& state) { RunLines(state, "recurse"); }
void BM_ScriptSmallEvent(benchmark::State& state) { RunLines(state, "onhear"); }
}  // namespace

BENCHMARK(BM_ScriptLoopMillionLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRecursion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSmallEvent);

// ---- the script manager on a small world

namespace {

const char* kEvents =
    "unit events;\n"
    "interface\n"
    "  procedure print(s: string);\n"
    "  function callfunc(s: string): string;\n"
    "implementation\n"
    "function onhear(s: string): string;\n"
    "begin\n"
    "  print('say Hello_there 0');\n"
    "  print('attack 12345');\n"
    "end;\n"
    "function onleftclick(s: string): string;\n"
    "var n: string;\n"
    "begin\n"
    "  n := callfunc('getsendername');\n"
    "  result := n;\n"
    "end;\n"
    "function ontimer(s: string): string;\n"
    "var n: integer;\n"
    "begin\n"
    "  n := 1;\n"
    "  if n > 0 then print('say tick 0');\n"
    "end;\n"
    "function onmove(s: string): string;\n"
    "var d: string;\n"
    "begin\n"
    "  d := callfunc('getdistance');\n"
    "end;\n"
    "end.\n";

// An object bound to the unit, placed on the map as every kind is.
class Probe : public PlacedObject {
public:
    Probe(TManager* map, int32_t id, uint16_t x, uint16_t y) : PlacedObject(map, id, x, y, RACE_MONSTER, "P") {}
};

// The lists a call needs, one map, and objects bound to the unit, n of them spread over
// the map (or all in one view when `inView`).
struct ScriptBench {
    ScriptBench(int n, bool inView)
        : maps(ManagerList, std::make_unique<TManagerList>()),
          users(UserList, std::make_unique<TUserList>()),
          guilds(GuildList, std::make_unique<TGuildList>()) {
        SetLogFilesEnabled(false);
        TickClock::SetManual(true);
        TickClock::SetTicks(1000);
        map = maps->Add(std::make_unique<TManager>(1, "Bench", MakeMaper(400, 400)));
        unit = manager.AddUnitFromText(kEvents);
        for (int i = 0; i < n; ++i) {
            uint16_t x = inView ? uint16_t(30 + i % 10) : uint16_t(10 + (i * 7) % 380);
            uint16_t y = inView ? uint16_t(30 + i / 10 % 10) : uint16_t(10 + (i * 13) % 380);
            auto o = std::make_unique<Probe>(map, 20002 + 10 * i, x, y);
            o->StartProcess();
            o->SetScript(unit);
            // Timers spread over the 100 ticks, as objects started at different times are.
            o->TimerTick = uint32_t(1000 - i % 100);
            objects.push_back(std::move(o));
        }
    }
    ~ScriptBench() {
        for (auto& o : objects) RetireObject(std::move(o));
        maps->Clear();
        EmptyGraveyard();
        TickClock::SetManual(false);
    }
    ScopedGlobal<TManagerList> maps;
    ScopedGlobal<TUserList> users;
    ScopedGlobal<TGuildList> guilds;
    TScriptManager manager;
    TManager* map = nullptr;
    int32_t unit = 0;
    std::vector<std::unique_ptr<Probe>> objects;
};

// One OnHear printing two commands, both queued as works (the box is emptied each time).
void BM_ManagerEventTwoCommands(benchmark::State& state) {
    ScriptBench w(2, true);
    Probe& self = *w.objects[0];
    for (auto _ : state) {
        benchmark::DoNotOptimize(self.RunEvent(EV_ONHEAR, w.objects[1].get(), "hello"));
        self.WorkBox.Clear();
    }
}
BENCHMARK(BM_ManagerEventTwoCommands);

// One query (the sender's name) inside an event.
void BM_ManagerQuery(benchmark::State& state) {
    ScriptBench w(2, true);
    for (auto _ : state) benchmark::DoNotOptimize(w.objects[0]->RunEvent(EV_ONLEFTCLICK, w.objects[1].get(), ""));
}
BENCHMARK(BM_ManagerQuery);

// One map tick: every object's update, a hundredth of them running OnTimer (one say each);
// the time is the average over 100 ticks.
void BM_ManagerTimerTick(benchmark::State& state) {
    ScriptBench w(int(state.range(0)), false);
    uint32_t tick = 1000;
    for (auto _ : state) {
        ++tick;
        for (auto& o : w.objects) o->Update(tick);
    }
    size_t works = 0;
    for (auto& o : w.objects) works += o->WorkBox.Count();
    state.counters["timer_runs"] = double(works);
}
BENCHMARK(BM_ManagerTimerTick)->Arg(1000)->Arg(10000)->Iterations(100)->Unit(benchmark::kMicrosecond);

// One step among 100 objects in view, each bound to OnMove (one query each).
void BM_ManagerMoveAmongOnMove(benchmark::State& state) {
    ScriptBench w(100, true);
    Probe mover(w.map, 10002, 35, 35);
    mover.StartProcess();
    bool east = true;
    for (auto _ : state) {
        mover.Announce(east ? 36 : 35, 35);
        east = !east;
    }
    state.counters["in_view"] = double(mover.ViewCount());
    mover.EndProcess();
}
BENCHMARK(BM_ManagerMoveAmongOnMove);

}  // namespace
