// The monsters of a busy field: map 2 of the demo world (or a larger open field of the same
// build) with a generated placement table of TOKKI and NEUKDAE and test players among them,
// so that monsters wander, notice, chase and fight. One benchmark iteration is one tick of
// the map's pass (its monster list and the ground items they drop); the players act before
// it, outside the timing. Arguments: monsters, budget (0: ProcessListCount 40, so a monster
// thinks every N / 40 ticks; 1: N / 20, a think every 20 ticks), field side (0: map 2).
#include "MonsterPlacement.h"
#include "common/TestSupport.h"
#include "common/creatures/CreatureFixture.h"
#include "creatures/uMonster.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svCreateRows.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/Geometry.h"
#include "world/ObjectIds.h"
#include "world/ObjectList.h"
#include "world/uManager.h"
#include "world/World.h"
#include "common/world/WorldFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

// The demo world's tables, loaded once from a copy in a folder the process works in, after the
// translation table and the world's own (the event table a monster's events look up), as the
// start-up does.
struct DemoTables {
    DemoTables() {
        SetLogFilesEnabled(false);
        dir.CopyFrom(testsupport::DemoDir());
        InitTranslation(frame);
        WorldModuleStartup(world);
        ok = GameDataStartup(tables);
    }
    testsupport::TempDir dir{true};
    GlobalInstances frame;  // freed last, as the stop does
    GlobalInstances world;
    GlobalInstances tables;  // freed at the exit, in the folder, before it goes
    bool ok = false;
};
DemoTables& Demo() {
    static DemoTables tables;
    return tables;
}

struct ScopedBudget {
    explicit ScopedBudget(int32_t b) : saved(ProcessListBudget()) { ProcessListBudget() = b; }
    ~ScopedBudget() { ProcessListBudget() = saved; }
    int32_t saved;
};

// A test player: walks to random points near its start, faces a new way now and then and
// swings whenever it may; its life is topped up so it stays in the fight.
struct Player {
    std::unique_ptr<PlacedCreature> body;
    uint16_t homeX, homeY, pointX, pointY;
};

class Field {
public:
    Field(int32_t monsters, int32_t side) {
        std::unique_ptr<TMaper> maper;
        int32_t low = 10, high = 245;
        if (side == 0) {
            maper = std::make_unique<TMaper>();
            maper->LoadFromFile(".\\Smp\\saekdal.map");
        } else {
            maper = MakeMaper(side, side, [side](int x, int y) {
                return uint8_t(x < 10 || y < 10 || x >= side - 10 || y >= side - 10 ? 1 : 0);
            });
            high = side - 11;
        }
        map = maps.Add(std::make_unique<TManager>(2, "Saekdal", std::move(maper)));
        TMaper* grid = map->GetMaper();
        if (grid->Width() <= high) return;
        std::vector<TCreateMonsterData> rows;
        LoadCreateMonsterFromBytes(
            bench::MonsterPlacementTable(monsters, low, high,
                                         [grid](int32_t x, int32_t y) { return grid->IsMoveable(x, y); }),
            "CreateMonster2.SDB", rows);
        map->MonsterList()->LoadFromRows(rows);
        // One player for every 50 monsters, spread over the field.
        Mt19937Source rng(3);
        const int32_t players = std::max(1, monsters / 50);
        for (int tries = 0; int32_t(this->players.size()) < players && tries < 100 * players; ++tries) {
            const uint16_t x = uint16_t(low + int32_t(BoundedDraw(rng, uint32_t(high - low))));
            const uint16_t y = uint16_t(low + int32_t(BoundedDraw(rng, uint32_t(high - low))));
            if (!grid->IsMoveable(x, y)) continue;
            auto p = std::make_unique<PlacedCreature>(map, AllocUserId(), x, y, RACE_USER,
                                                      "Player" + std::to_string(this->players.size()));
            p->BasicData.ClassKind = CLASS_PLAYER;
            p->WalkSpeed = 40;
            // Strong enough to kill a TOKKI in a few swings, so corpses and regeneration run too.
            p->LifeData.DamageBody = 80;
            p->LifeData.Accuracy = 50;
            p->LifeData.AttackSpeed = 100;
            p->StartProcess();
            this->players.push_back({std::move(p), x, y, x, y});
        }
    }
    ~Field() {
        for (Player& p : players) RetireObject(std::move(p.body));
        maps.Clear();
        EmptyGraveyard();
    }

    void ActPlayers(uint32_t now) {
        for (size_t i = 0; i < players.size(); ++i) {
            Player& p = players[i];
            PlacedCreature& b = *p.body;
            if (b.Life < b.MaxLife / 2) b.Life = b.MaxLife;
            if ((now + i) % 100 == 0) {
                p.pointX = uint16_t(std::clamp(p.homeX + RandomInt(21) - 10, 0, 0xFFFF));
                p.pointY = uint16_t(std::clamp(p.homeY + RandomInt(21) - 10, 0, 0xFFFF));
                b.CommandTurn(uint8_t(RandomInt(8)));
            }
            if ((now + i) % 40 == 0 && (b.BasicData.X != p.pointX || b.BasicData.Y != p.pointY))
                b.StepToward(p.pointX, p.pointY);
            // Face a monster next to it, if any, and swing.
            TMaper* grid = map->GetMaper();
            for (uint8_t dir = 0; dir < 8; ++dir) {
                uint16_t x = b.BasicData.X, y = b.BasicData.Y;
                GetNextPosition(dir, x, y);
                const int32_t id = grid->GetUser(x, y);
                if (id != 0 && map->MonsterList()->GetMonsterById(id)) {
                    if (b.BasicData.Dir != dir) b.CommandTurn(dir);
                    break;
                }
            }
            b.CommandHit(now);
        }
    }

    // A look at the monsters: objects in a placed one's view, and how many fight or lie dead.
    struct Census {
        double inView = 0;
        int32_t fighting = 0, dead = 0;
    };
    Census Count() const {
        const TMonsterList& list = *map->MonsterList();
        Census c;
        int32_t placed = 0;
        for (int32_t i = 0; i < list.Count(); ++i) {
            const auto* m = dynamic_cast<const TMonster*>(list.At(i));
            if (!m) continue;
            const uint8_t state = m->GetLifeState();
            c.fighting += state == LS_ATTACK || state == LS_MOVEATTACK;
            c.dead += state == LS_DIE || state == LS_END;
            if (!m->boReg) continue;
            c.inView += double(m->ViewCount());
            ++placed;
        }
        if (placed) c.inView /= placed;
        return c;
    }

    ScopedManualClock clock{1000};
    // The players online, whom a monster's killer is looked up among (the test players are not).
    ScopedGlobal<TUserList> users{UserList, std::make_unique<TUserList>()};
    TManagerList maps;
    ScopedManagerList current{&maps};
    TManager* map = nullptr;
    std::vector<Player> players;
};

void BM_MonsterField(benchmark::State& state) {
    if (!Demo().ok) {
        state.SkipWithError("the demo world's tables did not load");
        return;
    }
    const int32_t monsters = int32_t(state.range(0));
    const int32_t budget = state.range(1) == 0 ? 40 : std::max(1, monsters / 20);
    ScopedBudget scoped(budget);
    SeedRandom(7);
    Field field(monsters, int32_t(state.range(2)));
    if (field.players.empty()) {
        state.SkipWithError("no field to stand on: build the demo world's maps (the demo_data target)");
        return;
    }
    TMonsterList& list = *field.map->MonsterList();
    auto tick = [&] {
        TickClock::SetTicks(TickClock::Ticks() + 1);
        const uint32_t now = TickClock::Ticks();
        field.ActPlayers(now);
        const auto start = std::chrono::steady_clock::now();
        field.map->Update(now);
        const auto took = std::chrono::steady_clock::now() - start;
        EmptyGraveyard();
        return std::chrono::duration<double>(took).count();
    };
    // Every monster placed by its first think, and a few thinks more, before timing.
    const int32_t warmup = 2 * (monsters + budget - 1) / budget + 200;
    for (int32_t i = 0; i < warmup; ++i) tick();

    std::vector<double> ticks;
    double inView = 0, fighting = 0, dead = 0;
    int64_t visits = 0;
    for (auto _ : state) {
        const int32_t count = list.Count();
        const double took = tick();
        visits += std::min(budget, count);
        ticks.push_back(took);
        state.SetIterationTime(took);
        if (ticks.size() % 100 == 1) {
            const Field::Census c = field.Count();
            inView += c.inView;
            fighting += c.fighting;
            dead += c.dead;
        }
    }
    std::vector<double> sorted = ticks;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0;
    for (double t : ticks) sum += t;
    state.counters["monsters"] = list.Count();
    state.counters["players"] = double(field.players.size());
    state.counters["think_every_ticks"] = std::max<double>(TMonster::kThinkInterval, double(list.Count()) / budget);
    state.counters["tick_mean_us"] = 1e6 * sum / double(ticks.size());
    state.counters["tick_p99_us"] = 1e6 * sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    state.counters["per_update_ns"] = visits ? 1e9 * sum / double(visits) : 0.0;
    const double looks = double((ticks.size() + 99) / 100);
    state.counters["in_view"] = inView / looks;
    state.counters["fighting"] = fighting / looks;
    state.counters["dead"] = dead / looks;
}
BENCHMARK(BM_MonsterField)
    ->ArgNames({"monsters", "budget", "side"})
    ->Args({1000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({20000, 0, 0})
    ->Args({1000, 1, 0})
    ->Args({10000, 1, 0})
    ->Args({20000, 1, 0})
    // 10,000 and 20,000 at the 1,000 case's density: about 0.55 and 1.1 million open cells.
    ->Args({10000, 1, 757})
    ->Args({20000, 1, 1070})
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
