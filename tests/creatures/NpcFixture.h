#pragma once
// A player world with one map, the game data an NPC reads (NPC table, items, chances, magics)
// and a temporary working folder for the placement and setting files; the clock is driven by
// hand and the list is updated once per tick.
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "common/creatures/CreatureFixture.h"
#include "creatures/uNpc.h"
#include "creatures/uNpcSkills.h"
#include "frame/uGlobal.h"
#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svNpc.h"
#include "gamedata/svRandom.h"
#include "world/ItemObj.h"
#include "world/uManager.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An NPC table row; ViewName and Life are filled unless given.
inline FixtureRow NpcRow(const std::string& name, std::map<std::string, std::string> cells = {}) {
    cells.emplace("ViewName", name + "View");
    cells.emplace("Life", "1000");
    cells.emplace("boHit", "TRUE");
    return {name, std::move(cells)};
}

struct NpcWorld : PlayerWorld {
    testsupport::TempDir dir{true};
    ScopedRandomSource random{Seeded(5)};
    ScopedGlobal<TRandomClass> chances{RandomClass, std::make_unique<TRandomClass>()};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magic{MagicClass, std::make_unique<TMagicClass>()};
    ScopedGlobal<TNpcClass> npcs{NpcClass, std::make_unique<TNpcClass>()};
    TManager* map = nullptr;
    std::vector<std::unique_ptr<TBasicObject>> others;
    std::vector<uint32_t> players;

    explicit NpcWorld(const std::vector<FixtureRow>& rows, int32_t mapRegen = 0) {
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), {{"GOLD", {}}, {"HERB", {}}}));
        npcs->LoadFromBytes(MakeTable("Name", TNpcClass::Columns(), rows));
        map = AddMap(1, 200, 200);
        map->RegenInterval = mapRegen;
    }
    ~NpcWorld() {
        for (uint32_t id : players) Logout(id);
        List().Clear();
        for (auto& o : others) RetireObject(std::move(o));
    }

    TNpcList& List() { return *map->NpcList(); }
    TNpc* Add(const std::string& name, int32_t x = 50, int32_t y = 50, int32_t width = 0, int32_t script = 0,
              const std::string& book = "") {
        TNpc* n = List().AddNpc(name, x, y, width, script, book);
        EXPECT_NE(n, nullptr) << name;
        return n;
    }
    // A user-like object (or a creature of another race) that logs what it receives.
    TestObject* AddObject(uint16_t x, uint16_t y, uint8_t race = RACE_USER, const std::string& name = "USER") {
        auto o =
            std::make_unique<TestObject>(map, race == RACE_USER ? AllocUserId() : AllocMonsterId(), x, y, race, name);
        TestObject* raw = o.get();
        others.push_back(std::move(o));
        raw->StartProcess();
        return raw;
    }
    // A monster-like creature with an AI of its own.
    TestCreature* AddCreature(uint16_t x, uint16_t y, const std::string& name = "MOB") {
        auto c = std::make_unique<TestCreature>(map, AllocMonsterId(), x, y, RACE_MONSTER, name);
        TestCreature* raw = c.get();
        others.push_back(std::move(c));
        raw->WithAttackSkill();
        raw->StartProcess();
        return raw;
    }
    TUser* AddPlayer(const std::string& name, uint16_t x, uint16_t y) {
        const uint32_t id = uint32_t(players.size() + 1);
        TUser* u = LoginAt(id, name, 1, x, y);
        EXPECT_NE(u, nullptr) << name;
        if (u) players.push_back(id);
        return u;
    }
    void Run(uint32_t ticks) {
        for (uint32_t i = 0; i < ticks; ++i) {
            TickClock::SetTicks(TickClock::Ticks() + 1);
            List().Update(TickClock::Ticks());
        }
    }
    // Ticks until `done` holds (checked after each tick's update), at most `limit`.
    std::optional<uint32_t> RunUntil(const std::function<bool()>& done, uint32_t limit) {
        for (uint32_t i = 1; i <= limit; ++i) {
            Run(1);
            if (done()) return i;
        }
        return std::nullopt;
    }
    bool Listed(const TBasicObject* o) {
        for (int32_t i = 0; i < List().Count(); ++i)
            if (List().At(i) == o) return true;
        return false;
    }
    // The NPC dies by FM_KILL from the given object.
    static void Kill(TNpc* npc, TBasicObject* by) {
        TSubData sub;
        npc->Phone->SendMessage(npc->BasicData.Id, FM_KILL, sub, by->BasicData);
    }
    int32_t GroundCount() const { return map->ItemList()->Count(); }
};

// The update budget of the lists for one test.
struct ScopedBudget {
    explicit ScopedBudget(int32_t budget) : saved(ProcessListBudget()) { ProcessListBudget() = budget; }
    ~ScopedBudget() { ProcessListBudget() = saved; }
    int32_t saved;
};
