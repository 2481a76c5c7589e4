// Guilds. One iteration of the update benchmark is one call of the guild list's update (the
// budget of 40 stone updates) with 1, 100 or 1,000 stones, each with 5 guards standing on an
// open map; and with the players' load run's budget of 2,000, over 20 stones with 5 guards or
// none. One iteration of the save benchmarks is the save of 1,000 guilds, each with 5 guards
// and 20 members of whom one changed: the guild file and the changed member files, written at
// once (as at shutdown) or handed to the file writer (the hourly save).
#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "creatures/uGuildNpc.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svNpc.h"
#include "platform/TickClock.h"
#include "world/BasicObj.h"
#include "common/world/WorldFixture.h"
#include "world/uManager.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct GuildBenchWorld {
    testsupport::TempDir dir{true};
    ScopedManualClock clock{1000};
    std::unique_ptr<TManagerList> maps = std::make_unique<TManagerList>();
    ScopedManagerList scope{maps.get()};
    ScopedDefaultGlobal<TVyrStringClass> translation{VyrStringClass};
    ScopedDefaultGlobal<TNpcClass> npcs{NpcClass};  // the rows the guards read, none in the empty folder
    std::unique_ptr<TGuildList> guilds = std::make_unique<TGuildList>(TGuildList::TEmpty{});

    explicit GuildBenchWorld(int stones, int guards = 5) {
        SetLogFilesEnabled(false);
        maps->Add(MakeMap(1, 1000, 1000));
        guilds->SetSaveOnDestroy(false);
        for (int i = 0; i < stones; ++i) {
            const int32_t x = 20 + (i % 32) * 30, y = 20 + (i / 32) * 30;
            TGuildObject* stone = guilds->AddGuildObject("", "Master" + std::to_string(i), 1, x, y);
            guilds->SetGuildName(stone->BasicData.Id, 1, "Guild" + std::to_string(i), "Master" + std::to_string(i));
            for (int g = 0; g < guards; ++g) stone->AddGuildNpc("Guard" + std::to_string(g), x + g - 2, y + 3, 1);
            for (int m = 0; m < 20; ++m)
                stone->Members().AddUser("Member" + std::to_string(i) + "_" + std::to_string(m));
        }
        // Every guard is placed by its stone's first updates.
        for (int pass = 0; pass * ProcessListCount < stones * 2; ++pass) Step();
    }
    ~GuildBenchWorld() {
        guilds.reset();
        EmptyGraveyard();
    }
    void ChangeOneMemberEach() {
        for (int32_t i = 0; i < guilds->Count(); ++i)
            guilds->At(i)->Members().SetGradeName("Member" + std::to_string(i) + "_0", "x");
    }
    void Step() {
        TickClock::Advance(1);
        guilds->Update(CurTick());
    }
};

// The arguments: stones, the budget (Process Count) and guards a stone; 20 stones at 2,000
// without guards is the players' load run.
void GuildListUpdate(benchmark::State& state) {
    const int32_t budget = ProcessListCount;
    ProcessListCount = int32_t(state.range(1));
    {
        GuildBenchWorld world(int(state.range(0)), int(state.range(2)));
        for (auto _ : state) world.Step();
        state.counters["stones"] = double(world.guilds->Count());
    }
    ProcessListCount = budget;
}
BENCHMARK(GuildListUpdate)
    ->Args({1, 40, 5})
    ->Args({100, 40, 5})
    ->Args({1000, 40, 5})
    ->Args({20, 2000, 5})
    ->Args({20, 2000, 0})
    ->Unit(benchmark::kMicrosecond);

void GuildHourlySave(benchmark::State& state) {
    GuildBenchWorld world(1000);
    for (auto _ : state) {
        state.PauseTiming();
        world.ChangeOneMemberEach();
        state.ResumeTiming();
        if (!world.guilds->SaveToFile(TGuildList::kGuildFile)) state.SkipWithError("the guild file was not written");
    }
}
BENCHMARK(GuildHourlySave)->Unit(benchmark::kMillisecond);

// The same save as the main loop makes it each hour: the time is the main loop's part (the
// files' bytes, handed to the writer's thread); the writes themselves are waited for untimed.
void GuildHourlySaveInTheLoop(benchmark::State& state) {
    GuildBenchWorld world(1000);
    for (auto _ : state) {
        state.PauseTiming();
        world.ChangeOneMemberEach();
        state.ResumeTiming();
        if (!world.guilds->SaveHourly()) state.SkipWithError("the guild file was not written");
        state.PauseTiming();
        world.guilds->FlushSaves();
        state.ResumeTiming();
    }
}
BENCHMARK(GuildHourlySaveInTheLoop)->Unit(benchmark::kMillisecond);

}  // namespace
