// How the creatures' hot paths grow: one swing into a crowded view, one think of every idle
// wanderer of a big map, and one path step toward a cell that cannot be reached.
#include "common/creatures/CreatureFixture.h"
#include "creatures/uAttackSkill.h"
#include "creatures/uLifeObj.h"
#include "frame/SVLog.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "world/SearchPath.h"
#include "world/uManager.h"
#include "common/world/WorldFixture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Creatures of one map, ended and freed at the end.
struct Herd {
    Herd(int32_t w, int32_t h, const std::function<uint8_t(int, int)>& flags = nullptr)
        : map(std::make_unique<TManager>(1, "Bench", MakeMaper(w, h, flags))) {
        SetLogFilesEnabled(false);
    }
    ~Herd() {
        for (auto& c : creatures) RetireObject(std::move(c));
        EmptyGraveyard();
    }
    PlacedCreature* Add(uint16_t x, uint16_t y) {
        creatures.push_back(std::make_unique<PlacedCreature>(map.get(), 10001 + 10 * int32_t(creatures.size()), x, y));
        PlacedCreature* c = creatures.back().get();
        c->StartProcess();
        return c;
    }
    ScopedManualClock clock{1000};
    std::unique_ptr<TManager> map;
    std::vector<std::unique_ptr<PlacedCreature>> creatures;
};

// The attacker faces a victim on the cell ahead; the others stand anywhere in its view.
void BM_SwingIntoView(benchmark::State& state) {
    Herd herd(80, 80);
    PlacedCreature* attacker = herd.Add(40, 40);
    PlacedCreature* victim = herd.Add(40, 41);
    victim->LifeData.Avoid = 0;
    Mt19937Source rng(1);
    while (int64_t(herd.creatures.size()) < state.range(0) + 1) {
        const uint16_t x = uint16_t(30 + BoundedDraw(rng, 21)), y = uint16_t(32 + BoundedDraw(rng, 17));
        if (x == 40 && y <= 41 && y >= 40) continue;
        herd.Add(x, y);
    }
    attacker->BasicData.Dir = DR_4;
    for (auto _ : state) {
        TickClock::SetTicks(TickClock::Ticks() + uint32_t(attacker->LifeData.AttackSpeed) + 1);
        victim->Life = victim->MaxLife;
        attacker->CommandHit(TickClock::Ticks());
    }
    state.counters["in_view"] = double(attacker->ViewCount());
}
BENCHMARK(BM_SwingIntoView)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Every wanderer thinks once (as the monster list's 20-tick think does); steps are due at
// every think. A fixed run of thinks from the first wander points keeps both sizes in the
// same phase (walking out, then arriving). Arguments: wanderers, grid side. On one grid a
// step's move reaches more neighbours as the herd grows denser; the larger grid holds ten
// times the herd at the density of the smaller one.
void BM_ThinkIdleWanderers(benchmark::State& state) {
    const int32_t side = int32_t(state.range(1));
    Herd herd(side, side);
    Mt19937Source rng(2);
    std::vector<uint8_t> taken(size_t(side) * size_t(side), 0);
    while (int64_t(herd.creatures.size()) < state.range(0)) {
        const uint16_t x = uint16_t(2 + BoundedDraw(rng, uint32_t(side - 4)));
        const uint16_t y = uint16_t(2 + BoundedDraw(rng, uint32_t(side - 4)));
        if (taken[size_t(y) * size_t(side) + x]) continue;
        taken[size_t(y) * size_t(side) + x] = 1;
        PlacedCreature* c = herd.Add(x, y);
        c->WalkSpeed = 10;
        c->BaseX = x;
        c->BaseY = y;
        c->WithAttackSkill();
    }
    // Past the first wander span, so that the first think picks every wander point.
    TickClock::SetTicks(TickClock::Ticks() + 3000);
    int64_t moved = 0;
    for (auto _ : state) {
        TickClock::SetTicks(TickClock::Ticks() + 20);
        const uint32_t now = TickClock::Ticks();
        for (auto& c : herd.creatures) {
            const uint16_t x = c->BasicData.X, y = c->BasicData.Y;
            c->GetAttackSkill()->AttackProcessNone(now);
            moved += c->BasicData.X != x || c->BasicData.Y != y;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["steps_per_think"] =
        state.iterations() ? double(moved) / double(state.iterations()) / double(state.range(0)) : 0.0;
}
BENCHMARK(BM_ThinkIdleWanderers)
    ->Args({1000, 256})
    ->Args({10000, 256})
    ->Args({10000, 810})
    ->Iterations(100)
    ->Unit(benchmark::kMillisecond);

// A creature of high Virtue asks its path step for a cell inside a closed ring; it only turns
// (its facing is reset each time), so every call searches anew.
void BM_PathStepToUnreachable(benchmark::State& state) {
    Herd herd(100, 100,
              [](int x, int y) { return uint8_t(std::max(std::abs(x - 50), std::abs(y - 50)) == 3 ? 1 : 0); });
    TSearchPathClass search;
    TSearchPathClass* saved = SearchPathClass;
    SearchPathClass = &search;
    PlacedCreature* c = herd.Add(30, 50);
    c->Virtue = TLifeObject::kPathWalkVirtue;
    for (auto _ : state) {
        c->BasicData.Dir = DR_NONE;
        benchmark::DoNotOptimize(c->StepToward(50, 50));
    }
    state.counters["expanded"] = double(search.LastExpansions());
    SearchPathClass = saved;
}
BENCHMARK(BM_PathStepToUnreachable)->Unit(benchmark::kMicrosecond);

}  // namespace
