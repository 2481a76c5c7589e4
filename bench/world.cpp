// How the world's hot paths grow with the objects in view: one move broadcast, creating and
// ending one object, one more item dropped on a heap, a path search that cannot succeed, the
// gathering spots' tick, and the dynamic objects' pass, hit and lookup by name.
#include "frame/SVLog.h"
#include "gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMineObject.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "world/BasicObj.h"
#include "world/DragDropEvent.h"
#include "world/DynamicObj.h"
#include "world/GateObj.h"
#include "world/GateObjEx.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "world/MapUnit.h"
#include "world/MineObj.h"
#include "world/SearchPath.h"
#include "world/uManager.h"
#include "world/WorldFixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

namespace {

// A walker on the map: steps and jumps are announced to the sectors around.
class Walker : public PlacedObject {
public:
    Walker(TManager* map, int32_t id, uint16_t x, uint16_t y) : PlacedObject(map, id, x, y, RACE_ITEM, "W") {}
    void Step(uint16_t x, uint16_t y) { Announce(x, y); }
    void Jump(uint16_t x, uint16_t y) { Announce(x, y, FM_REPOSITION); }
};

// n objects spread over the 48 x 48 cells the hub reaches around the centre sector.
struct Crowd {
    explicit Crowd(int n) : map(std::make_unique<TManager>(1, "Bench", MakeMaper(80, 80))) {
        SetLogFilesEnabled(false);
        Mt19937Source rng(1);
        for (int i = 0; i < n; ++i) {
            auto o = std::make_unique<Walker>(map.get(), 20002 + 10 * i, uint16_t(16 + BoundedDraw(rng, 48)),
                                              uint16_t(16 + BoundedDraw(rng, 48)));
            o->StartProcess();
            objects.push_back(std::move(o));
        }
    }
    ~Crowd() {
        for (auto& o : objects) RetireObject(std::move(o));
        EmptyGraveyard();
    }
    std::unique_ptr<TManager> map;
    std::vector<std::unique_ptr<Walker>> objects;
};

void BM_MoveBroadcast(benchmark::State& state) {
    Crowd crowd(int(state.range(0)));
    Walker mover(crowd.map.get(), 10002, 40, 40);
    mover.StartProcess();
    bool east = true;
    for (auto _ : state) {
        mover.Step(east ? 41 : 40, 40);
        east = !east;
    }
    state.counters["in_view"] = double(mover.ViewCount());
    mover.EndProcess();
}
BENCHMARK(BM_MoveBroadcast)->Arg(100)->Arg(500)->Arg(2000);

// A reposition of 14 cells back and forth across a sector edge: the hub moves the entry and
// reaches the sectors around both cells.
void BM_JumpBroadcast(benchmark::State& state) {
    Crowd crowd(int(state.range(0)));
    Walker mover(crowd.map.get(), 10002, 40, 40);
    mover.StartProcess();
    bool east = true;
    for (auto _ : state) {
        mover.Jump(east ? 54 : 40, 40);
        east = !east;
    }
    state.counters["in_view"] = double(mover.ViewCount());
    mover.EndProcess();
}
BENCHMARK(BM_JumpBroadcast)->Arg(100)->Arg(500)->Arg(2000);

void BM_CreateAndEnd(benchmark::State& state) {
    Crowd crowd(int(state.range(0)));
    size_t seen = 0;
    for (auto _ : state) {
        Walker o(crowd.map.get(), 10012, 40, 40);
        o.StartProcess();
        seen = o.ViewCount();
        o.EndProcess();
    }
    state.counters["in_view"] = double(seen);
}
BENCHMARK(BM_CreateAndEnd)->Arg(100)->Arg(500)->Arg(2000);

void BM_DropOnHeap(benchmark::State& state) {
    SetLogFilesEnabled(false);
    TManager map(1, "Bench", MakeMaper(80, 80));
    TItemData gold;
    gold.Name.Set("GOLD");
    gold.Count = 1;
    TSubData sub;
    sub.ItemData = gold;
    for (int64_t i = 0; i < state.range(0); ++i) map.ItemList()->AddItemObject(sub, 0, 0, 40, 40);
    for (auto _ : state) {
        map.ItemList()->AddItemObject(sub, 0, 0, 40, 40);
        state.PauseTiming();
        TBasicObject* last = map.ItemList()->At(map.ItemList()->Count() - 1);
        last->boAllowDelete = 1;
        state.ResumeTiming();
        // Removing it is part of the cost of a heap (its view list and every holder's).
        map.ItemList()->UpdateAll(TickClock::Ticks());
        EmptyGraveyard();
    }
    state.counters["heap"] = double(map.ItemList()->Count());
}
BENCHMARK(BM_DropOnHeap)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

void BM_PathToUnreachable(benchmark::State& state) {
    auto map = MakeMaper(100, 100);
    std::string ring;
    auto walled = std::make_unique<TMaper>();
    {
        std::string b = std::string("YRQMAP2", 7) + std::string(1, '\0');
        for (int32_t v : {100, 100})
            for (int i = 0; i < 4; ++i) b.push_back(char(uint32_t(v) >> (8 * i)));
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) b.push_back(std::max(std::abs(x - 50), std::abs(y - 50)) == 3 ? 1 : 0);
        walled->LoadFromBytes(b, "", false);
    }
    TSearchPathClass search;
    search.SetMaper(walled.get());
    int32_t nx = 0, ny = 0;
    for (auto _ : state) benchmark::DoNotOptimize(search.GetNextPos(30, 50, 50, 50, nx, ny));
    state.counters["expanded"] = double(search.LastExpansions());
}
BENCHMARK(BM_PathToUnreachable)->Unit(benchmark::kMicrosecond);

// One tick of a map's gathering spots: n spots of one group, a tenth of them active. An
// inactive spot looks at its group every five seconds, so the ticks stepped here include
// those checks.
void BM_MineSpotsTick(benchmark::State& state) {
    SetLogFilesEnabled(false);
    const int n = int(state.range(0));
    ScopedGameData<TMineObjectClass> mines{MineObjectClass, std::make_unique<TMineObjectClass>()};
    using M = TMineObjectClass;
    mines->LoadFromBytes(M::kMineObject, MakeTable("Name", M::Columns(M::kMineObject),
                                                   {{"IRON", {{"ViewName", "Iron"}, {"Deposits", "5:5:5:5:5"},
                                                              {"RegenIntervals", "1000:2000:3000"}}}}));
    mines->LoadFromBytes(M::kMineAvail,
                         MakeTable("Name", M::Columns(M::kMineAvail),
                                   {{"G", {{"GroupName", "G"}, {"MapID", "1"}, {"PositionCount", std::to_string(n / 10)},
                                           {"Mine1", "IRON:0:100"}}}}));
    std::string spots = "Name,GroupName,X,Y,Shape,\r\n";
    for (int i = 0; i < n; ++i)
        spots += "S" + std::to_string(i) + ",G," + std::to_string(10 + 3 * (i % 100)) + "," +
                 std::to_string(10 + 3 * (i / 100)) + ",40,\r\n";
    TManager map(1, "Bench", MakeMaper(320, 320));
    map.MineObjectList()->LoadFromBytes(spots);
    uint32_t tick = TickClock::Ticks();
    for (auto _ : state) map.MineObjectList()->Update(++tick);
    state.counters["active"] = double(map.MineObjectList()->ActiveCount());
    map.ClearLists();
    EmptyGraveyard();
}
BENCHMARK(BM_MineSpotsTick)->Arg(1000)->Unit(benchmark::kMicrosecond);

// --- dynamic objects -----------------------------------------------------------------------

// A dynamic object row hit open, with the speech rules built in (no file is read).
std::unique_ptr<TDynamicObject> MakeDynamicObject(TManager* map, const std::string& name, uint16_t x, uint16_t y,
                                                  const TDragDropSettings& rules, int32_t life = 100) {
    TCreateDynamicObjectData row{};
    row.ObjectData.Name.Set(name);
    row.ObjectData.ViewName.Set(name);
    row.ObjectData.Kind = 1;
    row.ObjectData.Life = life;
    row.ObjectData.SStep[0].Set("1");
    row.ObjectData.EStep[0].Set("1");
    row.X[0] = x;
    row.Y[0] = y;
    auto o = std::make_unique<TDynamicObject>();
    o->SetManagerClass(map);
    o->SetDragDrop(std::make_unique<TDragDropEvent>(o.get(), rules));
    o->Initial(row);
    return o;
}

// One pass of a map's dynamic object list over n idle objects that speak every 30 s.
void BM_IdleDynamicObjects(benchmark::State& state) {
    SetLogFilesEnabled(false);
    ScopedManualClock clock(1000);
    const int n = int(state.range(0));
    const int side = 16 + int(std::sqrt(double(n))) * 2;
    TManager map(1, "Bench", MakeMaper(side, side));
    const TDragDropSettings rules = ParseDragDropSettings("@SELFSPEECH\nSAY=hello\nSAY=again\nINTERVAL=3000\n", "B");
    TDynamicObjectList& list = *map.DynamicObjectList();
    for (int i = 0; i < n; ++i) {
        auto o = MakeDynamicObject(&map, "D" + std::to_string(i), uint16_t(8 + (i * 2) % (side - 16)),
                                   uint16_t(8 + (i * 2) / (side - 16) * 2 % (side - 16)), rules);
        TDynamicObject* raw = o.get();
        list.Append(std::move(o));
        raw->StartProcess();
    }
    uint32_t tick = 1000;
    for (auto _ : state) {
        TickClock::SetTicks(++tick);
        list.Update(tick);
    }
    state.counters["objects"] = double(list.Count());
    list.Clear();
    EmptyGraveyard();
}
BENCHMARK(BM_IdleDynamicObjects)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One swing on a dynamic object with n players in its view: its life goes to all of them.
void BM_HitDynamicObject(benchmark::State& state) {
    SetLogFilesEnabled(false);
    ScopedManualClock clock(1000);
    TManager map(1, "Bench", MakeMaper(80, 80));
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<PlacedObject>> players;
    Mt19937Source rng(1);
    for (int i = 0; i < n; ++i) {
        players.push_back(std::make_unique<PlacedObject>(&map, 10000 + 10 * (i + 1), uint16_t(30 + BoundedDraw(rng, 20)),
                                                         uint16_t(32 + BoundedDraw(rng, 16)), RACE_USER, "P"));
        players.back()->StartProcess();
    }
    auto object = MakeDynamicObject(&map, "CHEST", 40, 40, TDragDropSettings{}, 1 << 30);
    object->StartProcess();
    PlacedObject hitter(&map, 10000 + 10 * (n + 1), 39, 40, RACE_USER, "H");
    hitter.StartProcess();
    hitter.BasicData.Dir = uint16_t(GetViewDirection(39, 40, 40, 40));
    for (auto _ : state) {
        TSubData hit;
        hit.HitData.DamageBody = 1;
        object->FieldProc(object->BasicData.Id, FM_HIT, hitter.BasicData, hit);
    }
    state.counters["in_view"] = double(object->ViewCount());
    hitter.EndProcess();
    object->EndProcess();
    for (auto& p : players) RetireObject(std::move(p));
    EmptyGraveyard();
}
BENCHMARK(BM_HitDynamicObject)->Arg(100);

// The world event's lookup: the last of 1,000 dynamic objects on the last of 10 maps.
void BM_FindDynamicObjectByName(benchmark::State& state) {
    SetLogFilesEnabled(false);
    TManagerList maps;
    for (int m = 1; m <= 10; ++m) {
        TManager* map = maps.Add(std::make_unique<TManager>(m, "Map" + std::to_string(m), MakeMaper(64, 64)));
        for (int i = 0; i < 1000; ++i)
            map->DynamicObjectList()->Append(
                MakeDynamicObject(map, "OBJ" + std::to_string(m) + "_" + std::to_string(i), 10, 10, {}));
    }
    for (auto _ : state) benchmark::DoNotOptimize(maps.FindObjectByName(RACE_DYNAMICOBJECT, "OBJ10_999"));
    maps.Clear();
}
BENCHMARK(BM_FindDynamicObjectByName)->Unit(benchmark::kMicrosecond);

// --- gates -----------------------------------------------------------------------------------

// n timed warp gates on one map (the map list holds it, as the loader needs), spread over a
// 320 x 320 grid; ticks step on so the countdowns and openings run.
struct GateBench {
    explicit GateBench(int n, bool extended) {
        SetLogFilesEnabled(false);
        ManagerList = &maps;
        maps.Add(std::make_unique<TManager>(1, "Bench", MakeMaper(320, 320)));
        maps.Add(std::make_unique<TManager>(2, "Target", MakeMaper(64, 64)));
        std::vector<FixtureRow> rows;
        for (int i = 0; i < n; ++i)
            rows.push_back({"G" + std::to_string(i),
                            {{"ViewName", "g"}, {"MapID", "1"}, {"X", std::to_string(10 + 3 * (i % 100))},
                             {"Y", std::to_string(10 + 3 * (i / 100))}, {"TX", "10"}, {"TY", "10"},
                             {"TargetServerID0", "2"}, {"TargetX0", "10"}, {"TargetY0", "10"},
                             {"ServerId", "2"}, {"Width", "3"}, {"RegenInterval", "6000"}, {"ActiveInterval", "3000"}}});
        if (extended) {
            std::vector<std::string_view> columns(TGateListEx::Columns());
            for (const char* c : {"TargetServerID0", "TargetX0", "TargetY0"}) columns.push_back(c);
            ex.LoadFromBytes(MakeTable("GateName", columns, rows));
        } else {
            gates.LoadFromBytes(MakeTable("GateName", TGateList::Columns(), rows));
        }
    }
    ~GateBench() {
        gates.Clear();
        ex.Clear();
        maps.Clear();
        EmptyGraveyard();
        ManagerList = nullptr;
    }
    TManagerList maps;
    TGateList gates;
    TGateListEx ex;
};

// One pass of the gate list: args are the gate count and the process budget.
void BM_GateListTick(benchmark::State& state) {
    GateBench bench(int(state.range(0)), false);
    const int32_t saved = ProcessListBudget();
    ProcessListBudget() = int32_t(state.range(1));
    uint32_t tick = TickClock::Ticks();
    for (auto _ : state) bench.gates.Update(tick += 7);
    ProcessListBudget() = saved;
}
BENCHMARK(BM_GateListTick)->Args({1000, 40})->Args({1000, 1000})->Unit(benchmark::kMicrosecond);

void BM_GateListExTick(benchmark::State& state) {
    GateBench bench(int(state.range(0)), true);
    uint32_t tick = TickClock::Ticks();
    for (auto _ : state) bench.ex.Update(tick += 7);
}
BENCHMARK(BM_GateListExTick)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One step of a mover with n gates in its 3 x 3 sectors (the gates stand in the 48 x 48
// cells around the centre sector; none covers the mover's cells).
void BM_StepAmongGates(benchmark::State& state) {
    SetLogFilesEnabled(false);
    TManagerList maps;
    ManagerList = &maps;
    TManager* map = maps.Add(std::make_unique<TManager>(1, "Bench", MakeMaper(80, 80)));
    maps.Add(std::make_unique<TManager>(2, "Target", MakeMaper(64, 64)));
    std::vector<FixtureRow> rows;
    Mt19937Source rng(1);
    for (int i = 0; i < int(state.range(0)); ++i)
        rows.push_back({"G" + std::to_string(i),
                        {{"ViewName", "g"}, {"MapID", "1"}, {"X", std::to_string(32 + BoundedDraw(rng, 16))},
                         {"Y", std::to_string(16 + BoundedDraw(rng, 48))}, {"TX", "10"}, {"TY", "10"},
                         {"ServerId", "2"}, {"Width", "1"}}});
    TGateList gates;
    gates.LoadFromBytes(MakeTable("GateName", TGateList::Columns(), rows));
    Walker mover(map, 10002, 50, 40);
    mover.StartProcess();
    bool east = true;
    for (auto _ : state) {
        mover.Step(east ? 51 : 50, 40);
        east = !east;
    }
    mover.EndProcess();
    gates.Clear();
    maps.Clear();
    EmptyGraveyard();
    ManagerList = nullptr;
}
BENCHMARK(BM_StepAmongGates)->Arg(0)->Arg(10)->Arg(100);

}  // namespace
