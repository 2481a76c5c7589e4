// How the world's hot paths grow with the objects in view: one move broadcast, creating and
// ending one object, one more item dropped on a heap, a path search that cannot succeed, the
// gathering spots' tick, the dynamic objects' pass, hit and lookup by name, and the hidden
// one-cell kinds: sound objects, zone effects and mirrors.
#include "PlayerBenchWorld.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMineObject.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "world/BasicObj.h"
#include "world/DragDropEvent.h"
#include "world/DynamicObj.h"
#include "world/GroupMoveObj.h"
#include "world/GateObj.h"
#include "world/GateObjEx.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "world/MapUnit.h"
#include "world/MineObj.h"
#include "world/MirrorObj.h"
#include "world/SearchPath.h"
#include "world/SoundObj.h"
#include "world/ZoneEffectObj.h"
#include "world/VirtualObj.h"
#include "world/uManager.h"
#include "common/world/WorldFixture.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <functional>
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
    ScopedGlobal<TMineObjectClass> mines{MineObjectClass, std::make_unique<TMineObjectClass>()};
    using M = TMineObjectClass;
    mines->LoadFromBytes(
        M::kMineObject,
        MakeTable("Name", M::Columns(M::kMineObject),
                  {{"IRON", {{"ViewName", "Iron"}, {"Deposits", "5:5:5:5:5"}, {"RegenIntervals", "1000:2000:3000"}}}}));
    mines->LoadFromBytes(M::kMineAvail, MakeTable("Name", M::Columns(M::kMineAvail),
                                                  {{"G",
                                                    {{"GroupName", "G"},
                                                     {"MapID", "1"},
                                                     {"PositionCount", std::to_string(n / 10)},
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
        players.push_back(std::make_unique<PlacedObject>(&map, 10000 + 10 * (i + 1),
                                                         uint16_t(30 + BoundedDraw(rng, 20)),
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

// --- zone effects, sound objects and mirrors ------------------------------------------------

// Rows of a hidden-object table: 1,000 per map on a 100 x 10 grid three columns apart, the
// row's own cells after the map and cell columns.
std::string HiddenRows(const std::string& header, int maps, int perMap,
                       const std::function<std::string(int map, int i)>& cells) {
    std::string rows = header + "\r\n";
    for (int m = 1; m <= maps; ++m)
        for (int i = 0; i < perMap; ++i) rows += cells(m, i) + ",\r\n";
    return rows;
}
std::string GridX(int i) { return std::to_string(5 + 3 * (i % 100)); }
std::string GridY(int i) { return std::to_string(5 + 30 * (i / 100)); }

// One main-loop call of the sound list: 1,000 objects on each of 10 maps. With a step of 100
// ticks every object checks at each call (and plays every fifth); with 1 the checks are spread.
void BM_SoundObjectsTick(benchmark::State& state) {
    SetLogFilesEnabled(false);
    TManagerList maps;
    ScopedManagerList installed(&maps);
    for (int m = 1; m <= 10; ++m) maps.Add(MakeMap(m, 320, 320));
    TSoundObjList sounds;
    sounds.LoadFromBytes(HiddenRows(TableHeader("Name", TSoundObjList::Columns()), 10, 1000, [](int m, int i) {
        return "S" + std::to_string(m) + "_" + std::to_string(i) + ",7," + std::to_string(m) + "," + GridX(i) + "," +
               GridY(i) + ",500";
    }));
    const uint32_t step = uint32_t(state.range(0));
    uint32_t tick = TickClock::Ticks() + 1000;
    for (auto _ : state) sounds.Update(tick += step);
    state.counters["objects"] = double(sounds.Count());
    sounds.Clear();
    EmptyGraveyard();
}
BENCHMARK(BM_SoundObjectsTick)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// 1,000 zone effects of different names on one map: the main loop's call, and one effect
// fired by name (the whole list is searched, one broadcast goes out).
struct ZoneEffectBench {
    TManagerList maps;
    ScopedManagerList installed{&maps};
    TZoneEffectList zones;
    ZoneEffectBench() {
        SetLogFilesEnabled(false);
        maps.Add(MakeMap(1, 320, 320));
        zones.LoadFromBytes(HiddenRows(TableHeader("Index", TZoneEffectList::Columns()), 1, 1000, [](int, int i) {
            return std::to_string(i) + ",Z" + std::to_string(i) + ",1," + GridX(i) + "," + GridY(i) + ",3,1,10";
        }));
    }
    ~ZoneEffectBench() {
        zones.Clear();
        EmptyGraveyard();
    }
};

void BM_ZoneEffectListTick(benchmark::State& state) {
    ZoneEffectBench b;
    uint32_t tick = 1000;
    for (auto _ : state) b.zones.Update(++tick);
    state.counters["objects"] = double(b.zones.Count());
}
BENCHMARK(BM_ZoneEffectListTick)->Unit(benchmark::kMicrosecond);

void BM_SendZoneEffect(benchmark::State& state) {
    ZoneEffectBench b;
    for (auto _ : state) benchmark::DoNotOptimize(b.zones.SendZoneEffect("Z500"));
}
BENCHMARK(BM_SendZoneEffect)->Unit(benchmark::kMicrosecond);

// 1,000 mirrors on one map: the main loop's call.
void BM_MirrorListTick(benchmark::State& state) {
    SetLogFilesEnabled(false);
    TManagerList maps;
    ScopedManagerList installed(&maps);
    maps.Add(MakeMap(1, 320, 320));
    TMirrorList mirrors;
    mirrors.LoadFromBytes(HiddenRows(TableHeader("Index", TMirrorList::Columns()), 1, 1000, [](int, int i) {
        return std::to_string(i) + ",M" + std::to_string(i) + "," + GridX(i) + "," + GridY(i) + ",1,TRUE";
    }));
    uint32_t tick = 1000;
    for (auto _ : state) mirrors.Update(++tick);
    state.counters["objects"] = double(mirrors.Count());
    mirrors.Clear();
    EmptyGraveyard();
}
BENCHMARK(BM_MirrorListTick)->Unit(benchmark::kMicrosecond);

// One step seen by 100 mirrors around it, each with a player watching from across the map:
// every mirror passes the step on as a client message to its viewer.
void BM_StepSeenByMirrors(benchmark::State& state) {
    PlayerBenchWorld world(200);
    ScopedGlobal<TMirrorList> mirrors(MirrorList, std::make_unique<TMirrorList>());
    const int n = int(state.range(0));
    mirrors->LoadFromBytes(HiddenRows(TableHeader("Index", TMirrorList::Columns()), 1, n, [](int, int i) {
        return std::to_string(i) + ",M" + std::to_string(i) + "," + std::to_string(35 + i % 10) + "," +
               std::to_string(36 + i / 10 % 10) + ",1,TRUE";
    }));
    for (int i = 0; i < n; ++i) {
        const std::string name = "V" + std::to_string(i);
        TDBRecord r = BareRecord(name, uint16_t(120 + 7 * (i % 10)), uint16_t(120 + 7 * (i / 10)));
        world.Join(r.data(), r.size());
        if (TUser* viewer = world.users.GetUserByName(name)) mirrors->AddViewer("M" + std::to_string(i), *viewer);
    }
    world.Drain();
    Walker mover(world.map, 10002, 40, 40);
    mover.StartProcess();
    bool east = true;
    int64_t steps = 0;
    for (auto _ : state) {
        mover.Step(east ? 41 : 40, 40);
        east = !east;
        if (++steps % 64 == 0) world.Drain();
    }
    mover.EndProcess();
    world.Drain();
}
BENCHMARK(BM_StepSeenByMirrors)->Arg(100)->Unit(benchmark::kMicrosecond);
// A ground click among 1,000 springs spread over a 256 x 256 map: every rectangle is asked.
void BM_SpringClick(benchmark::State& state) {
    SetLogFilesEnabled(false);
    auto map = std::make_unique<TManager>(1, "Bench", MakeMaper(256, 256));
    Mt19937Source rng(3);
    std::string table = "Name,X,Y,Width,Height,Kind,Life,\r\n";
    for (int i = 0; i < int(state.range(0)); ++i)
        table += "S" + std::to_string(i) + "," + std::to_string(8 + BoundedDraw(rng, 240)) + "," +
                 std::to_string(8 + BoundedDraw(rng, 240)) + ",3,3,3,100,\r\n";
    map->VirtualObjectList()->LoadFromBytes(table);
    PlacedObject clicker(map.get(), 10002, 128, 128, RACE_USER, "C");
    clicker.StartProcess();
    TVirtualObjectList& springs = *map->VirtualObjectList();
    for (auto _ : state) {
        TSubData click;
        click.TargetX = 128;
        click.TargetY = 128;
        springs.ClickAt(clicker.BasicData, click);
        springs.Update(TickClock::Ticks());
    }
    clicker.EndProcess();
    map->ClearLists();
    EmptyGraveyard();
}
BENCHMARK(BM_SpringClick)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A player in sight of an altar that gives up every item it is asked for.
class AltarPutter : public PlacedObject {
public:
    AltarPutter(TManager* map, int32_t id, uint16_t x, uint16_t y)
        : PlacedObject(map, id, x, y, RACE_USER, "P" + std::to_string(id)) {}
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        const int32_t result = PlacedObject::FieldProc(receiver, msg, s, sub);
        return receiver == BasicData.Id && msg == FM_DELITEM ? 0 : result;
    }
};

// One put-in on an altar with 100 players in view; every eighth sends the putters away.
void BM_AltarPutIn(benchmark::State& state) {
    SetLogFilesEnabled(false);
    const ScopedDefaultGlobal<TVyrStringClass> translation(VyrStringClass);  // the altar's particle is translated
    auto map = std::make_unique<TManager>(1, "Bench", MakeMaper(80, 80));
    TGroupMoveObject altar;
    TCreateGroupMoveData& d = altar.GetCreateData();
    d.GateName.Set("ALTAR");
    d.X = d.Y = 40;
    d.AddWidth = 3;
    d.MoveNum = 8;
    d.AddItem.Name.Set("CHARM");
    altar.SetManagerClass(map.get());
    altar.Initial();
    altar.StartProcess();
    std::vector<std::unique_ptr<AltarPutter>> players;
    Mt19937Source rng(5);
    for (int i = 0; i < int(state.range(0)); ++i) {
        players.push_back(std::make_unique<AltarPutter>(map.get(), 20002 + 10 * i, uint16_t(31 + BoundedDraw(rng, 19)),
                                                        uint16_t(33 + BoundedDraw(rng, 15))));
        players.back()->StartProcess();
    }
    AltarPutter putter(map.get(), 10002, 41, 41);
    putter.StartProcess();
    for (auto _ : state) {
        TSubData gift;
        gift.ItemData.Name.Set("CHARM");
        gift.ItemData.Count = 1;
        altar.FieldProc(altar.BasicData.Id, FM_ADDITEM, putter.BasicData, gift);
    }
    state.counters["in_view"] = double(altar.ViewCount());
    putter.EndProcess();
    for (auto& p : players) p->EndProcess();
    altar.EndProcess();
}
BENCHMARK(BM_AltarPutIn)->Arg(100)->Unit(benchmark::kMicrosecond);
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
                            {{"ViewName", "g"},
                             {"MapID", "1"},
                             {"X", std::to_string(10 + 3 * (i % 100))},
                             {"Y", std::to_string(10 + 3 * (i / 100))},
                             {"TX", "10"},
                             {"TY", "10"},
                             {"TargetServerID0", "2"},
                             {"TargetX0", "10"},
                             {"TargetY0", "10"},
                             {"ServerId", "2"},
                             {"Width", "3"},
                             {"RegenInterval", "6000"},
                             {"ActiveInterval", "3000"}}});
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
                        {{"ViewName", "g"},
                         {"MapID", "1"},
                         {"X", std::to_string(32 + BoundedDraw(rng, 16))},
                         {"Y", std::to_string(16 + BoundedDraw(rng, 48))},
                         {"TX", "10"},
                         {"TY", "10"},
                         {"ServerId", "2"},
                         {"Width", "1"}}});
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
