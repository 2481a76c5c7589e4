// Drops, special abilities and the player look as a real monster of a map's monster list shows
// them: the ground is read back from the map's item list, the drop reports are caught on
// loopback, and the clock is driven by hand.
#include "creatures/uMonster.h"

#include "common/PlayerFixture.h"
#include "common/creatures/CreatureFixture.h"
#include "creatures/ObjectReports.h"
#include "creatures/uAttackSkill.h"
#include "creatures/uMopHave.h"
#include "frame/uDropCount.h"
#include "frame/uGlobal.h"
#include "frame/uUdpReport.h"
#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMagicParam.h"
#include "gamedata/svMonster.h"
#include "gamedata/svRandom.h"
#include "harness/FakeLinkPeer.h"
#include "platform/UdpSender.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>

namespace {

struct GroundItem {
    std::string name;
    int32_t count, x, y, owner;
};

struct ParamRow {
    std::string object, magic;
    std::vector<std::string> names;  // N1..N5
    std::vector<int32_t> numbers;    // P1..P5
};

FixtureRow Row(const std::string& name, std::map<std::string, std::string> cells = {}) {
    cells.emplace("ViewName", name + "View");
    cells.emplace("Life", "100");
    cells.emplace("boHit", "TRUE");
    return {name, std::move(cells)};
}

// One map of the player world with its monster list, the game data a monster reads (monsters,
// items, chances, magics and their parameters) and a UDP collector for the drop reports.
struct DropWorld : PlayerWorld {
    ScopedRandomSource random{Seeded(11)};
    ScopedGlobal<TRandomClass> chances{RandomClass, std::make_unique<TRandomClass>()};
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TMagicClass> magic{MagicClass, std::make_unique<TMagicClass>()};
    ScopedGlobal<TMagicParamClass> params{MagicParamClass, std::make_unique<TMagicParamClass>()};
    ScopedGlobal<TMonsterClass> monsters{MonsterClass, std::make_unique<TMonsterClass>()};
    ScopedWorldTables tables;
    ObjectReports udp;
    TManager* map = nullptr;
    std::vector<std::unique_ptr<TBasicObject>> others;
    std::vector<uint32_t> players;

    DropWorld(const std::vector<FixtureRow>& kinds, const std::vector<ParamRow>& paramRows) {
        GameIni() = TGameIni();
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(),
                                            {{"GOLD", {}},
                                             {"HERB", {}},
                                             {"SHIRT", {{"WearShape", "7"}, {"Color", "3"}}},
                                             {"BLADE", {{"WearShape", "9"}, {"HitType", "1"}}},
                                             {"CLUB", {{"WearShape", "4"}, {"HitType", "5"}}}}));
        TMagicSources s;
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(),
                            {Special("HIDE", 0), Special("SPLIT", 1), Special("HEAL", 2), Special("CHANGE", 3),
                             Special("POTION", 4), Special("LOOT", 5), Special("PICK", 6), Special("CALL", 8)});
        magic->LoadAllFromSources(s);
        std::vector<FixtureRow> table;
        int index = 0;
        for (const ParamRow& r : paramRows) {
            FixtureRow f{std::to_string(++index), {{"ObjectName", r.object}, {"MagicName", r.magic}}};
            for (size_t i = 0; i < r.names.size(); ++i) f.cells["NameParam" + std::to_string(i + 1)] = r.names[i];
            for (size_t i = 0; i < r.numbers.size(); ++i)
                f.cells["NumberParam" + std::to_string(i + 1)] = std::to_string(r.numbers[i]);
            table.push_back(std::move(f));
        }
        params->LoadFromBytes(MakeTable("Index", TMagicParamClass::Columns(), table));
        std::vector<std::string_view> columns = TMonsterClass::Columns();
        for (std::string_view c : TMonsterClass::LookColumns()) columns.push_back(c);
        monsters->LoadFromBytes(MakeTable("Name", columns, kinds));
        map = AddMap(1, 64, 64);
    }
    ~DropWorld() {
        for (uint32_t id : players) Logout(id);
        List().Clear();
        for (auto& o : others) RetireObject(std::move(o));
        GameIni() = TGameIni();
    }
    static FixtureRow Special(const char* name, int function) {
        return {name, {{"MagicType", "12"}, {"Function", std::to_string(function)}}};
    }

    TMonsterList& List() { return *map->MonsterList(); }
    // A monster of the list on its own cell, placed by its first think.
    TMonster* Add(const std::string& name, int32_t x, int32_t y) {
        TMonster* m = List().AddMonster(name, x, y, 0, 0, "");
        EXPECT_NE(m, nullptr) << name;
        return m;
    }
    TestObject* AddUser(uint16_t x, uint16_t y, const std::string& name = "USER") {
        auto o = std::make_unique<TestObject>(map, AllocUserId(), x, y, RACE_USER, name);
        TestObject* raw = o.get();
        others.push_back(std::move(o));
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
    std::optional<uint32_t> RunUntil(const std::function<bool()>& done, uint32_t limit) {
        for (uint32_t i = 1; i <= limit; ++i) {
            Run(1);
            if (done()) return i;
        }
        return std::nullopt;
    }
    // Places everything added so far; each swing then lands (nothing avoided).
    void Place() {
        Run(TMonster::kThinkInterval);
        for (int32_t i = 0; i < List().Count(); ++i)
            if (auto* m = dynamic_cast<TMonster*>(List().At(i))) m->LifeData.Avoid = 0;
    }
    // A full melee swing of the user at the monster, struck from the cell west of it.
    static void Swing(TBasicObject* user, TMonster* m, int32_t damage) {
        TBasicData from = user->BasicData;
        from.X = uint16_t(m->BasicData.X - 1);
        from.Y = m->BasicData.Y;
        from.Dir = uint16_t(GetViewDirection(from.X, from.Y, m->BasicData.X, m->BasicData.Y));
        TSubData sub;
        sub.HitData.DamageBody = sub.HitData.DamageExp = damage;
        sub.HitData.HitBase = 75;
        sub.HitData.AttackerRace = RACE_USER;
        m->FieldProc(0, FM_HIT, from, sub);
    }
    std::vector<GroundItem> Ground() const {
        std::vector<GroundItem> out;
        TItemList* list = map->ItemList();
        for (int32_t i = 0; i < list->Count(); ++i) {
            auto* o = static_cast<TItemObject*>(list->At(i));
            out.push_back({o->Item().Name.Str(), o->Item().Count, o->BasicData.X, o->BasicData.Y, o->OwnerId()});
        }
        return out;
    }
};

// The kind RAT beside two strikers: FIRST, a plain user object, and the online player
// "Striker"; `paid` sums the virtue rewards FIRST is sent.
struct RatAndStrikers {
    explicit RatAndStrikers(DropWorld& w)
        : rat(w.Add("RAT", 30, 30)), first(w.AddUser(29, 31, "FIRST")), last(w.AddPlayer("Striker", 31, 31)) {
        first->onMessage = [this](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
            if (msg == FM_ADDVIRTUEEXP) paid += sub.ExpData.Exp;
        };
    }
    RatAndStrikers(const RatAndStrikers&) = delete;
    RatAndStrikers& operator=(const RatAndStrikers&) = delete;

    TMonster* rat;
    TestObject* first;
    TUser* last;
    int32_t paid = 0;
};

}  // namespace

// --- drops at death -----------------------------------------------------------------------------

// The largest damager owns a drop by hits and is paid even when a player struck last; FM_KILL
// drops without an owner, whoever struck before; a player's area damage alone drops and pays
// nothing; a transform's flag decides its drop, and a kill of a transforming monster never
// drops. The ground holds what the reports name, once.
TEST(MonsterDrop, DeathDropsByHowTheMonsterDied) {
    enum How { Hits, Kill, Area };
    struct Case {
        const char* name;
        const char* magics;
        int32_t transformDrop;
        How how;
        bool drops;
        bool ownedByFirst;
    };
    const Case cases[] = {
        {"hits", "", 0, Hits, true, true},
        {"FM_KILL", "", 0, Kill, true, false},
        {"area damage", "", 0, Area, false, false},
        {"hits, transform dropping", "CHANGE", 1, Hits, true, true},
        {"hits, transform not dropping", "CHANGE", 0, Hits, false, false},
        {"FM_KILL, transform dropping", "CHANGE", 1, Kill, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropWorld w(
            {Row("RAT", {{"HaveItem", "GOLD:5:1"}, {"HaveMagic", c.magics}, {"RegenInterval", "-1"}, {"Virtue", "40"}}),
             Row("BIGRAT", {{"Life", "1000"}})},
            {{"RAT", "CHANGE", {"BIGRAT"}, {100, c.transformDrop}}});
        RatAndStrikers k(w);
        ASSERT_NE(k.last, nullptr);
        TMonster* rat = k.rat;
        TestObject* first = k.first;
        TUser* last = k.last;
        w.Place();
        ASSERT_TRUE(rat->boReg);
        TSubData sub;
        switch (c.how) {
        case Hits:
            DropWorld::Swing(first, rat, 40);
            DropWorld::Swing(first, rat, 40);
            DropWorld::Swing(last, rat, 30);
            EXPECT_EQ(first->CountOf(FM_ADDATTACKEXP), 2u);
            break;
        case Kill:
            DropWorld::Swing(first, rat, 40);
            rat->FieldProc(rat->BasicData.Id, FM_KILL, last->BasicData, sub);
            break;
        case Area:
            DropWorld::Swing(first, rat, 40);
            sub.AreaKind = 0;
            sub.AreaAmount = 1000;
            sub.AreaRange = 5;
            rat->FieldProc(0, FM_AREADAMAGE, last->BasicData, sub);
            break;
        }
        ASSERT_EQ(rat->BasicData.State, 3);
        EXPECT_EQ(rat->Life, 0);
        // A corpse drops nothing more.
        DropWorld::Swing(last, rat, 30);
        rat->FieldProc(rat->BasicData.Id, FM_KILL, first->BasicData, sub);

        const auto ground = w.Ground();
        const auto reports = w.udp.Take();
        if (!c.drops) {
            EXPECT_TRUE(ground.empty());
            EXPECT_TRUE(reports.empty());
        } else {
            ASSERT_EQ(ground.size(), 1u);
            const int32_t owner = c.ownedByFirst ? first->BasicData.Id : 0;
            EXPECT_EQ(std::tie(ground[0].name, ground[0].count, ground[0].x, ground[0].y, ground[0].owner),
                      std::make_tuple("GOLD", 5, 30, 30, owner));
            EXPECT_EQ(reports, (std::vector<std::string>{"Monster:RAT,1,", "Item:GOLD,5,"}));
        }
        EXPECT_EQ(first->CountOf(FM_ADDVIRTUEEXP), c.how == Hits ? 1u : 0u);
        EXPECT_EQ(k.paid, c.how == Hits ? 40 : 0);
    }
}

// A kind's rows fill the have items, the special drops (the third number is the times) and the
// divisor; a change of kind replaces them, and what the monster picked up stays.
TEST(MonsterDrop, AKindFillsItsItemTablesAndAChangeKeepsWhatWasPickedUp) {
    DropWorld w(
        {Row("RAT", {{"HaveItem", "SHIRT:1:1"}, {"FallItem", "BLADE:1:1"}}),
         Row("BIGRAT", {{"HaveItem", "GOLD:5:1:HERB:1:1"}, {"FallItem", "CLUB:2:3"}, {"FallItemRandomCount", "4"}})},
        {});
    TMonster* rat = w.Add("RAT", 30, 30);
    const TMopHaveItemClass& items = rat->ItemTable();
    EXPECT_EQ(items.HaveAt(0).Name.Str(), "SHIRT");
    EXPECT_EQ(items.SpecialAt(0).Name.Str(), "BLADE");
    rat->ItemTable().AddPickedItem("SHIRT", 1, 2);
    ASSERT_TRUE(rat->ChangeMonster("BIGRAT"));
    EXPECT_EQ(std::make_tuple(items.HaveAt(0).Name.Str(), items.HaveAt(0).Count), std::make_tuple("GOLD", 5));
    EXPECT_EQ(items.HaveAt(1).Name.Str(), "HERB");
    EXPECT_EQ(items.HaveAt(2).Name.Str(), "");
    const auto& special = items.SpecialAt(0);
    EXPECT_EQ(std::make_tuple(special.Name.Str(), special.Count, special.Times), std::make_tuple("CLUB", 2, 3));
    EXPECT_EQ(items.SpecialAt(1).Name.Str(), "");
    EXPECT_EQ(items.SpecialDivisor(), 4);
    EXPECT_EQ(items.CountPickedItems("SHIRT"), 1);
}

// A corpse whose change target the monster table lacks is not changed: it goes as any other
// corpse, and the miss is one line, then a count a minute, however often the corpse asks.
TEST(MonsterDrop, ACorpseWhoseChangeTargetIsMissingGoesAsAnyOtherCorpse) {
    struct Case {
        const char* target;
        const char* kindAfter;
    };
    for (const Case& c : {Case{"BIGRAT", "BIGRAT"}, Case{"GHOST", "RAT"}}) {
        SCOPED_TRACE(c.target);
        DropWorld w({Row("RAT", {{"HaveMagic", "CHANGE"}, {"RegenInterval", "-1"}}), Row("BIGRAT", {})},
                    {{"RAT", "CHANGE", {c.target}, {100, 0}}});
        TMonster* rat = w.Add("RAT", 30, 30);
        TestObject* killer = w.AddUser(29, 30);
        w.Place();
        TSubData sub;
        rat->FieldProc(rat->BasicData.Id, FM_KILL, killer->BasicData, sub);
        ASSERT_EQ(rat->GetLifeState(), LS_DIE);
        w.log.Clear();
        w.Run(TMonster::kChangeCorpseTicks + 3 * TMonster::kThinkInterval);
        EXPECT_EQ(rat->KindName(), c.kindAfter);
        const bool changed = std::string(c.target) == c.kindAfter;
        if (changed) continue;
        ASSERT_EQ(rat->GetLifeState(), LS_DIE);
        // The other corpse rules: the corpse ends after the corpse time.
        w.Run(TMonster::kCorpseTicks - TMonster::kChangeCorpseTicks);
        EXPECT_EQ(rat->GetLifeState(), LS_END);
        EXPECT_FALSE(rat->boReg);
        // A minute on, the lookups of the corpse time are one line and one count.
        w.Run(kDropCountTicks);
        w.monsters->LogMissCounts(TickClock::Ticks());
        EXPECT_EQ(w.log.Count("MonsterData Not Found  GHOST"), 2u);
        EXPECT_EQ(w.log.Count("MonsterData Not Found  GHOST: "), 1u);
        EXPECT_EQ(w.log.Lines().size(), 2u);
    }
}

// A carried item that brings a monster back from 0 earns its killers nothing more: the virtue
// reward is paid once a life, the drop comes with the death that stands, and the next life
// pays again.
TEST(MonsterDrop, AKillRewardIsPaidOnceALifeThoughACarriedItemHealsFromZero) {
    DropWorld w({Row("RAT", {{"HaveItem", "GOLD:5:1"},
                             {"HaveMagic", "POTION"},
                             {"Virtue", "40"},
                             {"RegenInterval", "0"},
                             {"ActionWidth", "0"}})},
                {{"RAT", "POTION", {"HERB"}, {0, 50, 0}}});  // at 0 percent it drinks
    RatAndStrikers k(w);
    ASSERT_NE(k.last, nullptr);
    TMonster* rat = k.rat;
    TestObject* first = k.first;
    TUser* last = k.last;
    const int32_t& paid = k.paid;
    w.Place();
    rat->ItemTable().AddPickedItem("HERB", 1, 0);
    DropWorld::Swing(first, rat, 90);
    DropWorld::Swing(last, rat, 10);  // 0, paid; the herb brings it back to 50
    EXPECT_EQ(rat->Life, 50);
    EXPECT_EQ(rat->BasicData.State, 0);
    EXPECT_EQ(paid, 40);
    DropWorld::Swing(last, rat, 50);  // 0 again, no herb left: the death stands
    ASSERT_EQ(rat->BasicData.State, 3);
    EXPECT_EQ(first->CountOf(FM_ADDVIRTUEEXP), 1u);
    EXPECT_EQ(paid, 40);
    EXPECT_EQ(w.Ground().size(), 1u);

    ASSERT_TRUE(w.RunUntil([&] { return !rat->boReg; }, 2000));
    ASSERT_TRUE(w.RunUntil([&] { return rat->boReg; }, 200));
    rat->LifeData.Avoid = 0;
    DropWorld::Swing(first, rat, 90);
    DropWorld::Swing(last, rat, 10);
    ASSERT_EQ(rat->BasicData.State, 3);
    EXPECT_EQ(first->CountOf(FM_ADDVIRTUEEXP), 2u);
    EXPECT_EQ(paid, 80);
}

// --- special abilities ----------------------------------------------------------------------------

// Split fires only when struck while attacking, at the life window, once per life: the clones
// join the map's list. After its corpse ends and it is back, it splits again.
TEST(MonsterAbility, SplitsOncePerLifeAndAgainAfterARestart) {
    DropWorld w({Row("SLIME", {{"HaveMagic", "SPLIT"}, {"RegenInterval", "0"}, {"ActionWidth", "0"}})},
                {{"SLIME", "SPLIT", {}, {50, 2}}});
    TMonster* slime = w.Add("SLIME", 30, 30);
    TestObject* user = w.AddUser(20, 20);
    w.Place();
    auto splitOn = [&](int32_t damage) {
        const int32_t before = w.List().Count();
        slime->SetLifeState(LS_ATTACK);
        DropWorld::Swing(user, slime, damage);
        return w.List().Count() - before;
    };
    slime->SetLifeState(LS_NONE);
    DropWorld::Swing(user, slime, 60);  // 40 percent, but not attacking
    EXPECT_EQ(w.List().Count(), 1);
    EXPECT_EQ(splitOn(1), 2);
    for (int32_t i = 1; i < w.List().Count(); ++i) {
        auto* clone = dynamic_cast<TMonster*>(w.List().At(i));
        ASSERT_NE(clone, nullptr);
        EXPECT_TRUE(clone->boClone);
        EXPECT_TRUE(clone->boReg);
        EXPECT_EQ(clone->KindName(), "SLIME");
        EXPECT_LE(GetLargeLength(clone->BasicData.X, clone->BasicData.Y, 30, 30), 4);
    }
    EXPECT_EQ(splitOn(1), 0);

    TSubData kill;
    slime->FieldProc(slime->BasicData.Id, FM_KILL, user->BasicData, kill);
    ASSERT_TRUE(w.RunUntil([&] { return !slime->boReg; }, 2000));
    ASSERT_TRUE(w.RunUntil([&] { return slime->boReg && slime->GetLifeState() == LS_NONE; }, 200));
    slime->LifeData.Avoid = 0;
    EXPECT_EQ(splitOn(60), 2);
    EXPECT_EQ(splitOn(1), 0);
}

// A split leader and its two clones, each clone beginning on the leader's target.
struct SplitWorld : DropWorld {
    SplitWorld()
        : DropWorld({Row("SLIME", {{"HaveMagic", "SPLIT"},
                                   {"Life", "1000"},
                                   {"ActionWidth", "10"},
                                   {"WalkSpeed", "10"},
                                   {"RegenInterval", "-1"}})},
                    {{"SLIME", "SPLIT", {}, {50, 2}}}) {
        leader = Add("SLIME", 30, 30);
        a = AddUser(31, 30, "A");
        Place();
        leader->GetAttackSkill()->SetTarget(a->BasicData.Id);
    }
    // Struck to 40 percent while attacking: two clones.
    void Split() {
        DropWorld::Swing(a, leader, 600);
        ASSERT_EQ(List().Count(), 3);
        for (int32_t i = 1; i < 3; ++i) {
            clones[i - 1] = dynamic_cast<TMonster*>(List().At(i));
            ASSERT_NE(clones[i - 1], nullptr);
            clones[i - 1]->LifeData.Avoid = 0;
        }
    }
    TMonster* leader = nullptr;
    TMonster* clones[2] = {};
    TestObject* a = nullptr;
};

// The leader and each clone think for themselves: each walks to its own target and strikes
// it, and the leader keeps its own.
TEST(MonsterClones, EachCloneStrikesItsOwnTargetWhileTheLeaderKeepsItsOwn) {
    SplitWorld w;
    // Within sight of every cell a clone may appear on.
    TestObject* b = w.AddUser(35, 33, "B");
    TestObject* c = w.AddUser(25, 27, "C");
    w.Split();
    for (TMonster* clone : w.clones) {
        EXPECT_TRUE(clone->boClone);
        EXPECT_EQ(clone->GetLeader(), w.leader);
        ASSERT_NE(clone->GetAttackSkill(), w.leader->GetAttackSkill());
        EXPECT_EQ(clone->GetAttackSkill()->Owner, clone);
        EXPECT_EQ(clone->GetAttackSkill()->Target, w.a->BasicData.Id);  // the leader's, to begin with
        EXPECT_EQ(clone->GetLifeState(), LS_ATTACK);
    }
    w.clones[0]->CommandAttack(b->BasicData.Id);
    w.clones[1]->CommandAttack(c->BasicData.Id);

    // Who swung at whom: a swing strikes the cell in front of the swinger.
    std::map<int32_t, std::map<int32_t, int>> struck;
    for (TestObject* u : {w.a, b, c})
        u->onMessage = [&struck, u](int32_t, uint16_t msg, TBasicData& s, TSubData&) {
            uint16_t x = s.X, y = s.Y;
            GetNextPosition(s.Dir, x, y);
            if (msg == FM_HIT && x == u->BasicData.X && y == u->BasicData.Y) ++struck[s.Id][u->BasicData.Id];
        };
    w.Run(1000);
    const std::pair<TMonster*, TestObject*> pairs[] = {{w.leader, w.a}, {w.clones[0], b}, {w.clones[1], c}};
    for (const auto& [m, target] : pairs) {
        SCOPED_TRACE(m == w.leader ? "leader" : "clone");
        EXPECT_EQ(m->GetAttackSkill()->Target, target->BasicData.Id);
        ASSERT_EQ(struck[m->BasicData.Id].size(), 1u);
        EXPECT_GE(struck[m->BasicData.Id][target->BasicData.Id], 2);
    }
}

// Neither a clone appearing nor a clone dying touches the leader's target or volley.
TEST(MonsterClones, AClonesBirthOrDeathLeavesTheLeadersTargetAndVolleyAlone) {
    SplitWorld w;
    TAttackSkill* ai = w.leader->GetAttackSkill();
    ai->ShotsLeft = 3;
    ai->Ready = 0;
    ai->VolleyEndTick = TickClock::Ticks() - 7;
    const uint32_t volleyEnd = ai->VolleyEndTick;
    w.Split();
    EXPECT_EQ(std::make_tuple(ai->ShotsLeft, ai->Ready, ai->VolleyEndTick), std::make_tuple(3, uint8_t(0), volleyEnd));

    DropWorld::Swing(w.a, w.clones[0], 1000);
    ASSERT_EQ(w.clones[0]->BasicData.State, 3);
    EXPECT_EQ(w.leader->GetLifeState(), LS_ATTACK);
    EXPECT_EQ(ai->Target, w.a->BasicData.Id);
    EXPECT_EQ(w.clones[1]->GetAttackSkill()->Target, w.a->BasicData.Id);
    w.Run(200);
    EXPECT_EQ(w.leader->GetLifeState(), LS_ATTACK);
    EXPECT_EQ(ai->Target, w.a->BasicData.Id);
    EXPECT_EQ(w.clones[1]->GetLifeState(), LS_ATTACK);
}

// Hide at the start: a kind whose hide window holds its life when placed starts hidden, and
// so again after each return; one whose window lies lower starts seen.
TEST(MonsterAbility, HidesAtItsStartWhenItsWindowHoldsItsLife) {
    DropWorld w({Row("SHADE", {{"HaveMagic", "HIDE"}, {"RegenInterval", "0"}}), Row("GHOST", {{"HaveMagic", "HIDE"}})},
                {{"SHADE", "HIDE", {}, {50, 100, 0}}, {"GHOST", "HIDE", {}, {0, 30, 0}}});
    TMonster* shade = w.Add("SHADE", 30, 30);
    TMonster* ghost = w.Add("GHOST", 34, 30);
    TestObject* user = w.AddUser(32, 33);
    w.Place();
    EXPECT_EQ(shade->BasicData.Hidden, 1);
    EXPECT_EQ(ghost->BasicData.Hidden, 0);
    EXPECT_GE(user->CountOf(FM_CHANGEFEATURE), 1u);

    TSubData kill;
    shade->FieldProc(shade->BasicData.Id, FM_KILL, user->BasicData, kill);
    EXPECT_EQ(shade->BasicData.Hidden, 0);  // a corpse shows
    ASSERT_TRUE(w.RunUntil([&] { return !shade->boReg; }, 2000));
    ASSERT_TRUE(w.RunUntil([&] { return shade->boReg; }, 200));
    EXPECT_EQ(shade->BasicData.Hidden, 1);
}

// Call monsters with P2 0: the first landing hit calls what its view lacks of the named count,
// placed at once near it; later hits of that life call nobody.
TEST(MonsterAbility, CallsTheMissingHelpersOncePerLife) {
    DropWorld w({Row("BOSS", {{"HaveMagic", "CALL"}, {"Life", "10000"}}), Row("RAT")},
                {{"BOSS", "CALL", {"RAT:3"}, {2, 0}}});
    TMonster* boss = w.Add("BOSS", 30, 30);
    w.Add("RAT", 34, 30);
    TestObject* user = w.AddUser(20, 20);
    w.Place();
    ASSERT_EQ(w.List().Count(), 2);
    DropWorld::Swing(user, boss, 10);
    ASSERT_EQ(w.List().Count(), 4);
    for (int32_t i = 2; i < 4; ++i) {
        auto* rat = dynamic_cast<TMonster*>(w.List().At(i));
        ASSERT_NE(rat, nullptr);
        EXPECT_EQ(rat->KindName(), "RAT");
        EXPECT_TRUE(rat->boReg);
        EXPECT_EQ(rat->boRegen, 0);
        EXPECT_LE(GetLargeLength(rat->BasicData.X, rat->BasicData.Y, 30, 30), 2);
    }
    for (int i = 0; i < 3; ++i) DropWorld::Swing(user, boss, 10);
    EXPECT_EQ(w.List().Count(), 4);
}

// Hiding with P2 30 and P3 500: struck at 30 percent or less it hides, and not again until 500
// ticks after it did.
TEST(MonsterAbility, HidesWhenStruckLowWithItsCooldown) {
    DropWorld w({Row("GHOST", {{"HaveMagic", "HIDE"}, {"Life", "1000"}})}, {{"GHOST", "HIDE", {}, {0, 30, 500}}});
    TMonster* ghost = w.Add("GHOST", 30, 30);
    TestObject* user = w.AddUser(20, 20);
    w.Place();
    struct Step {
        uint32_t advance;
        int32_t damage;
        bool hides;
    };
    const Step steps[] = {{0, 600, false}, {0, 200, true}, {499, 1, false}, {1, 1, true}, {100, 1, false}};
    for (const Step& s : steps) {
        TickClock::SetTicks(TickClock::Ticks() + s.advance);
        ghost->BasicData.Hidden = 0;
        DropWorld::Swing(user, ghost, s.damage);
        EXPECT_EQ(ghost->BasicData.Hidden, s.hides ? 1 : 0) << TickClock::Ticks() << " life " << ghost->Life;
    }
}

// Healing an ally: a named ally low enough that moves in view gets FM_HEAL with P2, at most once
// per P3 ticks.
TEST(MonsterAbility, HealsAMovingAllyWithItsCooldown) {
    DropWorld w(
        {Row("PRIEST", {{"HaveMagic", "HEAL"}}), Row("RAT", {{"Life", "1000"}}), Row("FOX", {{"Life", "1000"}})},
        {{"PRIEST", "HEAL", {"RAT"}, {40, 250, 300}}});
    w.Add("PRIEST", 30, 30);
    TMonster* rat = w.Add("RAT", 33, 30);
    TMonster* fox = w.Add("FOX", 30, 33);
    w.Place();
    auto moves = [&](TMonster* m) {
        TSubData sub;
        m->SendLocalMessage(0, FM_MOVE, sub, m->BasicData);
        return m->Life;
    };
    fox->Life = 100;
    fox->BasicData.LifePercent = 10;
    EXPECT_EQ(moves(fox), 100);  // not named
    rat->Life = 100;
    rat->BasicData.LifePercent = 10;
    EXPECT_EQ(moves(rat), 350);
    EXPECT_EQ(rat->BasicData.LifePercent, 35);
    EXPECT_EQ(moves(rat), 350);
    TickClock::SetTicks(TickClock::Ticks() + 300);
    EXPECT_EQ(moves(rat), 600);
    TickClock::SetTicks(TickClock::Ticks() + 300);
    EXPECT_EQ(moves(rat), 600);  // 60 percent: above the window
}

// Loot: a dead user's change of state sends a looting monster there; once it stands by the
// body it loots it once.
TEST(MonsterAbility, WalksToADeadUserAndLootsItOnce) {
    DropWorld w({Row("CROW", {{"HaveMagic", "LOOT"}, {"ActionWidth", "10"}, {"WalkSpeed", "20"}})},
                {{"CROW", "LOOT", {}, {}}});
    TMonster* crow = w.Add("CROW", 30, 30);
    TestObject* body = w.AddUser(36, 32);
    TestObject* alive = w.AddUser(26, 28, "ALIVE");
    w.Place();
    TSubData sub;
    alive->SendLocalMessage(0, FM_CHANGEFEATURE, sub, alive->BasicData);
    EXPECT_NE(crow->GetLifeState(), LS_MOVEPOINT);
    body->BasicData.State = 3;
    body->SendLocalMessage(0, FM_CHANGEFEATURE, sub, body->BasicData);
    EXPECT_EQ(crow->GetLifeState(), LS_MOVEPOINT);
    ASSERT_TRUE(w.RunUntil([&] { return body->CountOf(FM_LOOTITEM) > 0; }, 1500));
    EXPECT_LE(GetLargeLength(crow->BasicData.X, crow->BasicData.Y, 36, 32), 1);
    w.Run(1000);
    EXPECT_EQ(body->CountOf(FM_LOOTITEM), 1u);
    EXPECT_EQ(alive->CountOf(FM_LOOTITEM), 0u);
}

// --- help calls and items found -------------------------------------------------------------------

// A vassal at rest answers a help call while its count lasts, taking the target and lowering
// the count; a non-vassal, a busy vassal or a spent count does nothing.
TEST(MonsterAbility, AnswersHelpCallsAsAVassalAtRest) {
    struct Case {
        const char* name;
        const char* kind;
        uint8_t lifeState;
        int32_t count;
        bool answers;
    };
    const Case cases[] = {
        {"vassal at rest", "VASSAL", LS_NONE, 2, true},
        {"vassal, count spent", "VASSAL", LS_NONE, 0, false},
        {"vassal attacking", "VASSAL", LS_ATTACK, 2, false},
        {"not a vassal", "LONER", LS_NONE, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropWorld w({Row("VASSAL", {{"boVassal", "TRUE"}}), Row("LONER"), Row("CHIEF")}, {});
        TMonster* m = w.Add(c.kind, 30, 30);
        TMonster* chief = w.Add("CHIEF", 32, 30);
        TestObject* foe = w.AddUser(34, 30);
        w.Place();
        m->SetLifeState(c.lifeState);
        TSubData sub;
        sub.Count = c.count;
        sub.TargetId = foe->BasicData.Id;
        m->FieldProc(0, FM_HELP, chief->BasicData, sub);
        EXPECT_EQ(m->GetAttackSkill()->Target, c.answers ? foe->BasicData.Id : 0);
        EXPECT_EQ(sub.Count, c.answers ? c.count - 1 : c.count);
    }
}

// A picking monster told of an item it may take heads for it, then picks it up; a full picked
// table or an item its parameters do not name leaves it as it was.
TEST(MonsterAbility, HeadsForAFoundItemAndPicksItUp) {
    struct Case {
        const char* name;
        const char* item;
        bool fullTable;
        bool picks;
    };
    const Case cases[] = {
        {"named item", "HERB", false, true},
        {"other item", "GOLD", false, false},
        {"full table", "HERB", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DropWorld w({Row("MAGPIE", {{"HaveMagic", "PICK"}, {"ActionWidth", "10"}, {"WalkSpeed", "20"}})},
                    {{"MAGPIE", "PICK", {"HERB"}, {100}}});
        TMonster* magpie = w.Add("MAGPIE", 30, 30);
        w.Place();
        if (c.fullTable)
            for (int i = 0; i < TMopHaveItemClass::kPickedSlots; ++i) magpie->ItemTable().AddPickedItem("GOLD", 1, 0);
        TSubData drop;
        ASSERT_TRUE(ItemClass->GetItemData(c.item, drop.ItemData));
        ASSERT_TRUE(w.map->ItemList()->AddItemObject(drop, 0, 0, 35, 33));
        auto* item = static_cast<TItemObject*>(w.map->ItemList()->At(0));
        TSubData found;
        magpie->FieldProc(0, FM_FINDITEM, item->BasicData, found);
        if (!c.picks) {
            EXPECT_EQ(magpie->GetLifeState(), LS_NONE);
            EXPECT_EQ(magpie->ItemTable().CountPickedItems("HERB"), 0);
            continue;
        }
        EXPECT_EQ(magpie->GetLifeState(), LS_MOVEPOINT);
        ASSERT_TRUE(w.RunUntil([&] { return magpie->ItemTable().CountPickedItems("HERB") > 0; }, 1500));
        EXPECT_LE(GetLargeLength(magpie->BasicData.X, magpie->BasicData.Y, 35, 33), 1);
        EXPECT_TRUE(item->boAllowDelete);
        EXPECT_EQ(magpie->GetLifeState(), LS_NONE);
    }
}

// --- the player look ------------------------------------------------------------------------------

// A kind with MonType not 0 shows its look: the feature block and the two words behind it, the
// guild and the look value, from Initial, through its placement and after ChangeMonster.
TEST(MonsterLook, AMonsterWithAPlayerLookShowsItsFeatureBlock) {
    const std::map<std::string, std::string> look = {{"MonType", "1"},        {"sex", "TRUE"},
                                                     {"arr_body", "SHIRT:5"}, {"arr_weapon", "BLADE:2"},
                                                     {"GroupKey", "12"},      {"Guild", "RED"}};
    std::map<std::string, std::string> other = {
        {"MonType", "2"}, {"arr_hair", "SHIRT:8"}, {"arr_weapon", "CLUB:1"}, {"Guild", "BLUE"}};
    DropWorld w({Row("KNIGHT", look), Row("BANDIT", other), Row("RAT")}, {});
    auto shows = [](const TMonster& m, const char* guild) {
        const TMonsterLook& want = m.Data()->MonsterLook;
        uint8_t bytes[BasicDataLayout::kSize];
        WriteBasicData(m.BasicData, bytes, sizeof bytes);
        EXPECT_EQ(std::memcmp(bytes + BasicDataLayout::kFeatureBlock, want.Feature, BasicDataLayout::kFeatureSize), 0)
            << m.KindName();
        EXPECT_EQ(m.BasicData.EffectNumber, want.Word56);
        EXPECT_EQ(m.BasicData.EffectKind, uint8_t(want.Word58));
        EXPECT_EQ(GetFixedText(m.BasicData.GuildName), guild);
        EXPECT_EQ(m.BasicData.ShowAsPlayer, uint32_t(m.Data()->MonType));
    };
    TMonster* knight = w.Add("KNIGHT", 30, 30);
    TMonster* rat = w.Add("RAT", 34, 30);
    ASSERT_NE(knight, nullptr);
    shows(*knight, "RED");
    EXPECT_EQ(knight->BasicData.Race, RACE_MONSTER);
    EXPECT_EQ(knight->BasicData.Appearance[0], 7);  // the shirt's shape, the cell's colour
    EXPECT_EQ(knight->BasicData.Appearance[1], 5);
    EXPECT_EQ(knight->BasicData.MotionKind, 38);  // a blade's motion
    w.Place();
    ASSERT_TRUE(knight->boReg);
    shows(*knight, "RED");
    EXPECT_EQ(knight->BasicData.X, 30);
    EXPECT_EQ(rat->BasicData.MotionKind, 31);
    EXPECT_EQ(rat->BasicData.ShowAsPlayer, 0u);

    knight->BasicData.EffectNumber = 9;  // an effect shown once: the look's word replaces it
    ASSERT_TRUE(knight->ChangeMonster("BANDIT"));
    shows(*knight, "BLUE");
    EXPECT_EQ(knight->BasicData.Appearance[0], 0);
    EXPECT_EQ(knight->BasicData.MotionKind, 34);
    EXPECT_EQ(knight->BasicData.State, 0);
    EXPECT_EQ(knight->BasicData.X, 30);
}
