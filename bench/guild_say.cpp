// Guild stones listen to every chat line in their view, and so does each of their guards. One
// iteration is one chat line of a member who is no officer (the common case: nothing to obey)
// said next to a named stone with 5 guards, each of which matches it against its patterns.
// The line "Witness: ..." of a watcher with no stone around is the baseline.
#include "common/creatures/CreatureFixture.h"
#include "creatures/uGuild.h"
#include "creatures/uGuildNpc.h"
#include "frame/SVLog.h"
#include "platform/Cp949.h"
#include "world/ObjectList.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

struct StoneWorld {
    explicit StoneWorld(bool withStone) {
        SetLogFilesEnabled(false);
        speaker = world.AddObserver(30, 30, RACE_USER, "Mina");
        if (!withStone) return;
        stone = std::make_unique<TGuildObject>();
        TGuildInfo& info = stone->GetGuildInfo();
        info.Name = "Baekho";
        info.Sysop = "Bora";
        info.X = info.Y = 32;
        info.Durability = info.MaxDurability = TGuildObject::kNewMaxDurability;
        stone->SetManagerClass(world.map.get());
        stone->Initial("");
        SetFixedText(stone->BasicData.Name, "Baekho");
        SetFixedText(stone->BasicData.ViewName, "Baekho");
        stone->NameStone("Baekho");
        stone->StartProcess();
        for (int i = 0; i < TGuildObject::kMaxGuards; ++i)
            stone->AddGuildNpc("NPCMAN" + std::to_string(i), 28 + 2 * i, 34, 1);
        stone->Update(world.Now());
    }
    ~StoneWorld() {
        if (stone) {
            stone->EndProcess();
            RetireObject(std::move(stone));
        }
    }
    CreatureWorld world;
    TestObject* speaker = nullptr;
    std::unique_ptr<TGuildObject> stone;
};

void BM_ChatLineAtAStone(benchmark::State& state) {
    StoneWorld w(state.range(0) != 0);
    if (w.stone && w.stone->ActiveGuards().size() != size_t(TGuildObject::kMaxGuards)) {
        state.SkipWithError("the guards were not placed");
        return;
    }
    const std::string words = Cp949FromUtf8("오늘 사냥은 어디로 갈까요");
    for (auto _ : state) {
        TSubData sub;
        sub.SetText("Mina: " + words);
        w.speaker->Phone->SendMessage(0, FM_SAY, sub, w.speaker->BasicData);
        benchmark::DoNotOptimize(sub);
    }
    state.counters["guards"] = w.stone ? double(w.stone->ActiveGuards().size()) : 0;
}
BENCHMARK(BM_ChatLineAtAStone)->Arg(0)->Arg(1);

}  // namespace
