/*
 * Checks the life of a monster on a map: taking values from its table row, being placed, thinking,
 * being hit, dying, lying as a corpse, and coming back or being freed. A test builds a world from
 * table rows and adds unplaced monsters to the map's list, then either runs the list tick by tick
 * or calls Start to place a monster at once. Events reach the monster through FieldProc or its
 * Command methods, and the outcome is read from its fields. Thinks come once per kThinkInterval,
 * so the timed checks allow that much delay after a limit.
 */
#include "creatures/uMonster.h"

#include "common/TestSupport.h"
#include "common/creatures/CreatureFixture.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "common/gamedata/RandomTestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMonster.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

// A map with its monster list and a monster table built from the given rows.
struct MonsterWorld {
    explicit MonsterWorld(const std::vector<FixtureRow>& rows, const std::function<uint8_t(int, int)>& flags = nullptr)
        : world(64, 64, flags) {
        // The rows are read here, so a test that checks the faults reported for a table must start
        // its log capture before it builds this world.
        table->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(), rows));
    }
    TMonsterList& List() { return *world.map->MonsterList(); }
    // A new monster of the list, not yet placed.
    TMonster* Add(const std::string& name, int32_t x = 20, int32_t y = 20, int32_t width = 0) {
        auto m = std::make_unique<TMonster>();
        // The manager is set before Initial, and the monster joins the list only once Initial has
        // succeeded. An unknown kind therefore returns null, and the unique_ptr destroys the
        // unlisted monster.
        m->SetManagerClass(world.map.get());
        if (!m->Initial(name, x, y, width)) return nullptr;
        return static_cast<TMonster*>(List().Append(std::move(m)));
    }
    // One list update per tick for `ticks` ticks.
    void Run(uint32_t ticks) {
        for (uint32_t i = 0; i < ticks; ++i) {
            world.Advance(1);
            List().Update(world.Now());
        }
    }
    // Ticks until `done` holds (checked after each tick's update), at most `limit`.
    std::optional<uint32_t> RunUntil(const std::function<bool()>& done, uint32_t limit) {
        // Counting starts at 1 because a tick runs before the first check. A condition that
        // already holds gives 1, not 0, and a limit of 0 gives no result.
        for (uint32_t i = 1; i <= limit; ++i) {
            Run(1);
            if (done()) return i;
        }
        return std::nullopt;
    }
    // Compares addresses and does not look into m, so it can be asked about a monster the list has
    // already let go.
    bool Listed(const TMonster* m) {
        for (int32_t i = 0; i < List().Count(); ++i)
            if (List().At(i) == m) return true;
        return false;
    }

    ScopedGlobal<TMonsterClass> table{MonsterClass, std::make_unique<TMonsterClass>()};
    CreatureWorld world;
};

FixtureRow Row(const std::string& name, std::map<std::string, std::string> cells = {}) {
    // emplace keeps a cell that is already there, so these are defaults: a row given Life 250
    // keeps 250, and one without Life gets 100.
    cells.emplace("ViewName", name + "View");
    cells.emplace("Life", "100");
    return {name, std::move(cells)};
}

// Places the monster and kills it at once; the corpse time counts from here.
void PlaceAndKill(MonsterWorld& w, TMonster* m) {
    // The first tick places the monster and the next think comes 20 ticks later, so after these 20
    // ticks it stands on the map and has not yet begun to act.
    w.Run(TMonster::kThinkInterval);
    ASSERT_TRUE(m->boReg);
    ASSERT_EQ(m->GetLifeState(), LS_NONE);
    // Life is emptied by hand because the state command alone is not relied on to do it. State 3
    // then starts the death.
    m->Life = 0;
    m->BasicData.LifePercent = 0;
    m->CommandChangeCharState(3, m->BasicData);
}

}  // namespace

// The row's values are added to defaults that are not zero everywhere: Damage 10 gives 65, so the
// default is 55, and Recovery 30 gives 100 on a default of 70. The single Armor cell feeds all
// four body parts.
TEST(Monster, TakesItsBattleValuesOnTopOfTheDefaults) {
    MonsterWorld w({Row("Wolf", {{"Damage", "10"},
                                 {"Armor", "5"},
                                 {"Recovery", "30"},
                                 {"SpellResistRate", "20"},
                                 {"Life", "250"},
                                 {"WalkSpeed", "70"},
                                 {"Virtue", "40"}})});
    TMonster* m = w.Add("Wolf");
    ASSERT_NE(m, nullptr);
    const TLifeData& l = m->LifeData;
    EXPECT_EQ(l.DamageBody, 65);
    EXPECT_EQ(l.DamageExp, 65);
    for (int32_t armour : {l.ArmorBody, l.ArmorHead, l.ArmorArm, l.ArmorLeg}) EXPECT_EQ(armour, 5);
    EXPECT_EQ(l.Recovery, 100);
    EXPECT_EQ(l.KeepRecovery, 100);
    EXPECT_EQ(l.Percent, 20);
    EXPECT_EQ(m->MaxLife, 250);
    EXPECT_EQ(m->Life, 250);
    EXPECT_EQ(m->GetMoveSpeed(), 70);
    EXPECT_EQ(m->Virtue, 40);
    EXPECT_EQ(m->KindName(), "Wolf");
    EXPECT_EQ(GetFixedText(m->BasicData.ViewName), "WolfView");
    EXPECT_EQ(m->BasicData.Race, RACE_MONSTER);
    EXPECT_EQ(m->BasicData.ClassKind, CLASS_MONSTER);
    EXPECT_NE(m->BasicData.Id, 0);
}

// HitArmor is a percent: a cell outside 0..100 is one data fault naming file, row and column,
// taken at the nearer end (2099999999 is the largest a cell can hold: the table reads 2^31 - 1
// as no number, 0). The largest damages, area factors and cuts then leave every hit whole and
// at least 1.
TEST(Monster, AHitArmorOutsideAPercentIsAFaultAndNoHitOverflows) {
    // Started before the world, because the faults are logged while its table loads.
    ScopedLogCapture capture;
    MonsterWorld w({Row("Stone", {{"HitArmor", "2099999999"}, {"Life", "2000000000"}}),
                    Row("Glass", {{"HitArmor", "-5"}}), Row("Wolf", {{"HitArmor", "100"}}),
                    Row("Cat", {{"HitArmor", "2147483647"}})});
    // Three faults from four rows: Wolf sits exactly on the upper end with 100, which is in range
    // and must not be reported.
    EXPECT_EQ(capture.Count("HitArmor"), 3u);
    EXPECT_EQ(capture.Count(".\\Init\\Monster.SDB : Cat : HitArmor : \"2147483647\" is not a number, read as 0"), 1u);
    EXPECT_EQ(capture.Count(".\\Init\\Monster.SDB : Stone : HitArmor : 2099999999 outside 0..100, taken as 100"), 1u);
    EXPECT_EQ(capture.Count(".\\Init\\Monster.SDB : Glass : HitArmor : -5 outside 0..100, taken as 0"), 1u);
    for (const auto& [name, cut] : {std::pair{"Glass", 0}, {"Wolf", 100}, {"Cat", 0}}) {
        const TMonsterData* d = MonsterClass->GetMonsterData(name);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->HitArmor, cut) << name;
    }

    TMonster* stone = w.Add("Stone");
    ASSERT_NE(stone, nullptr);
    w.Run(TMonster::kThinkInterval);
    ASSERT_TRUE(stone->boReg);
    EXPECT_EQ(stone->LifeData.HitArmor, 100);
    // With no avoidance the strikes cannot be dodged, so each one below has to land.
    stone->LifeData.Avoid = 0;
    const int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
    const struct {
        int32_t percent, areaFactor, damage;
    } strikes[] = {{100, 0, kMax}, {60, kMax, kMax}, {60, kMin, kMax}, {99, kMax, kMin}, {1, kMin, kMin}};
    for (const int32_t hitArmor : {100, kMax}) {
        // Run once at the table's maximum and once far past it, so the hit calculation has to
        // bound the cut itself and cannot lean on the check made at loading.
        stone->LifeData.HitArmor = hitArmor;  // set in code, past what the table lets through
        for (const auto& k : strikes) {
            SCOPED_TRACE(std::to_string(hitArmor) + ": " + std::to_string(k.percent) + "% at factor " +
                         std::to_string(k.areaFactor));
            // Refilled before each strike, so the expected loss of exactly 1 is measured from full
            // life and does not add up over the ten strikes.
            stone->Life = stone->MaxLife;
            THitData hit;
            hit.DamageBody = hit.DamageExp = k.damage;
            hit.HitBase = 75;
            hit.AttackerRace = RACE_USER;
            hit.AreaFactor = k.areaFactor;
            ASSERT_TRUE(stone->CommandHitted(77, hit, k.percent));
            EXPECT_EQ(stone->Life, stone->MaxLife - 1);
        }
    }
}

TEST(Monster, AnUnknownKindMakesNoMonster) {
    MonsterWorld w({Row("Wolf")});
    EXPECT_EQ(w.Add("Ghost"), nullptr);
    EXPECT_EQ(w.List().Count(), 0);
}

// An unknown kind must leave the monster as it was. A known one replaces name, view name and
// battle values, but Virtue becomes 0 although the Dragon row says 500.
TEST(Monster, ChangeMonsterTakesTheNewKindAndGivesNoKillReward) {
    MonsterWorld w({Row("Egg", {{"Virtue", "30"}, {"Damage", "40"}}),
                    Row("Dragon", {{"Virtue", "500"}, {"Damage", "10"}, {"Life", "900"}})});
    TMonster* m = w.Add("Egg");
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->ChangeMonster("Nothing"));
    EXPECT_EQ(m->KindName(), "Egg");
    ASSERT_TRUE(m->ChangeMonster("Dragon"));
    EXPECT_EQ(m->KindName(), "Dragon");
    EXPECT_EQ(GetFixedText(m->BasicData.Name), "Dragon");
    EXPECT_EQ(GetFixedText(m->BasicData.ViewName), "DragonView");
    // The defaults come back before the new kind's values: the first kind's damage is gone.
    EXPECT_EQ(m->LifeData.DamageBody, 65);
    EXPECT_EQ(m->MaxLife, 900);
    EXPECT_EQ(m->Virtue, 0);
}

// An interval of -1 means the monster stays off the map but in the list, 0 means it returns at the
// next chance, and 500 means it returns 500 to 520 ticks after its corpse is gone.
TEST(Monster, CorpseTimeAndRegenerationFollowRegenInterval) {
    struct Case {
        const char* interval;
        std::optional<uint32_t> backAfterEnd;  // none: never back
    };
    for (const Case& c : {Case{"-1", std::nullopt}, Case{"0", 0u}, Case{"500", 500u}}) {
        SCOPED_TRACE(c.interval);
        MonsterWorld w({Row("Rabbit", {{"RegenInterval", c.interval}, {"ActionWidth", "4"}})});
        TMonster* m = w.Add("Rabbit", 20, 20, 3);
        PlaceAndKill(w, m);
        // The limit of 3000 leaves room for the longest wait in either phase, 1620 ticks for the
        // corpse and 520 for the return.
        auto ended = w.RunUntil([&] { return !m->boReg; }, 3000);
        ASSERT_TRUE(ended);
        // The corpse must outlast 1600 ticks, and since its end is noticed at a think, up to 20
        // ticks late, the allowed span is 1601 to 1620.
        EXPECT_GT(*ended, TMonster::kCorpseTicks);
        EXPECT_LE(*ended, TMonster::kCorpseTicks + TMonster::kThinkInterval);
        auto back = w.RunUntil([&] { return m->boReg != 0; }, 3000);
        ASSERT_TRUE(w.Listed(m));
        if (!c.backAfterEnd) {
            EXPECT_FALSE(back);
            continue;
        }
        ASSERT_TRUE(back);
        EXPECT_GE(*back, *c.backAfterEnd);
        EXPECT_LE(*back, *c.backAfterEnd + TMonster::kThinkInterval);
        EXPECT_EQ(m->GetLifeState(), LS_NONE);
        EXPECT_EQ(m->Life, m->MaxLife);
        EXPECT_EQ(m->BasicData.LifePercent, 100);
        // The return picks a cell within the width of 3 around the original spot, so x and y may
        // be 17 to 23. The cast to int lets the difference go below zero.
        EXPECT_LE(std::abs(int(m->BasicData.X) - 20), 3);
        EXPECT_LE(std::abs(int(m->BasicData.Y) - 20), 3);
    }
}

// Right remove cuts the corpse time short, and boRegen then decides between ending and being
// freed. On a map with a timed reset the monster is freed after 800 ticks even though boRegen is
// 1. Without either rule, a monster that does not regenerate lies the full 1600 ticks before it is
// freed.
TEST(Monster, QuickCorpseRulesComeBeforeTheCorpseTime) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> cells;
        int32_t mapRegenInterval;
        uint8_t boRegen;
        uint32_t goneWithin;  // ticks after death
        bool freed;
    };
    const Case cases[] = {
        {"right remove, regenerating: ends at once",
         {{"boRightRemove", "TRUE"}},
         0,
         1,
         TMonster::kThinkInterval,
         false},
        {"right remove, not regenerating: freed at once",
         {{"boRightRemove", "TRUE"}},
         0,
         0,
         TMonster::kThinkInterval,
         true},
        {"timed map reset: freed after 800",
         {},
         30000,
         1,
         TMonster::kMapResetCorpseTicks + TMonster::kThinkInterval,
         true},
        {"not regenerating: freed after 1600", {}, 0, 0, TMonster::kCorpseTicks + TMonster::kThinkInterval, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MonsterWorld w({Row("Rabbit", c.cells)});
        w.world.map->RegenInterval = c.mapRegenInterval;
        TMonster* m = w.Add("Rabbit");
        m->boRegen = c.boRegen;
        PlaceAndKill(w, m);
        // Cases that are gone within one think have no corpse phase to look at, so only the longer
        // ones get the halfway check.
        const bool timed = c.goneWithin > TMonster::kThinkInterval;
        if (timed) {
            // Stops 20 ticks short of the corpse time, for instance at 780 of 800, to show that
            // the corpse is still lying there. The 40 ticks run afterwards bring the total to 820.
            w.Run(c.goneWithin - 2 * TMonster::kThinkInterval);
            ASSERT_TRUE(w.Listed(m));
            EXPECT_TRUE(m->boReg);
            EXPECT_EQ(m->GetLifeState(), LS_DIE);
            w.Run(2 * TMonster::kThinkInterval);
        } else {
            w.Run(c.goneWithin);
        }
        if (c.freed) {
            EXPECT_FALSE(w.Listed(m));
        } else {
            ASSERT_TRUE(w.Listed(m));
            EXPECT_FALSE(m->boReg);
            // Off the map but still listed: this is the state from which a regenerating monster
            // can be placed again.
            EXPECT_EQ(m->GetLifeState(), LS_END);
        }
    }
}

// Ice stops the wandering but not the life cycle. The same iced monster is killed, has to lie for
// its corpse time, and has to come back on its own.
TEST(Monster, AnIcedMonsterDiesLiesAndReturnsButNeverWanders) {
    // A fixed seed makes the wandering repeatable, so the free monster's move away from its
    // starting cell does not depend on chance from run to run.
    ScopedRandomSource random(Seeded(7));
    for (const bool iced : {false, true}) {
        SCOPED_TRACE(iced);
        MonsterWorld w({Row("Stone", {{"boIce", iced ? "TRUE" : ""}, {"ActionWidth", "8"}, {"RegenInterval", "0"}})});
        TMonster* m = w.Add("Stone", 30, 30, 0);
        w.Run(TMonster::kThinkInterval);
        ASSERT_TRUE(m->boReg);
        const uint16_t x = m->BasicData.X, y = m->BasicData.Y;
        // 3000 ticks hold 150 thinks, enough chances for the free monster to leave its cell, while
        // the iced one must still be on it.
        w.Run(3000);
        const bool moved = m->BasicData.X != x || m->BasicData.Y != y;
        EXPECT_EQ(moved, !iced);
        if (!iced) continue;
        m->CommandChangeCharState(3, m->BasicData);
        w.Run(TMonster::kCorpseTicks - TMonster::kThinkInterval);
        EXPECT_EQ(m->GetLifeState(), LS_DIE);
        // 1580 ticks have passed since the death. Another 200 reach 1780, beyond the corpse time
        // of 1600 and the thinks needed to end and to return with an interval of 0.
        auto back = w.RunUntil([&] { return m->boReg && m->GetLifeState() == LS_NONE; }, 200);
        EXPECT_TRUE(back);
        EXPECT_EQ(m->BasicData.State, 0);
    }
}

// Placement counts as the first think. For the next 19 ticks LastThinkTick must stay at the
// placement tick, and on the 20th it must move to the current time.
TEST(Monster, IsPlacedAtItsFirstUpdateAndThenThinksEveryTwentyTicks) {
    MonsterWorld w({Row("Rabbit")});
    TMonster* m = w.Add("Rabbit");
    w.Run(1);
    ASSERT_TRUE(m->boReg);
    EXPECT_EQ(m->BasicData.MotionKind, 31);
    const uint32_t placed = w.world.Now();
    w.Run(TMonster::kThinkInterval - 1);
    EXPECT_EQ(m->LastThinkTick, placed);
    w.Run(1);
    EXPECT_EQ(m->LastThinkTick, w.world.Now());
}

TEST(Monster, AMonsterWithNoFreeCellIsDroppedAtItsFirstThink) {
    // The callback blocks the whole map, so no width could find a cell and the failure does not
    // depend on where the monster was put.
    MonsterWorld w({Row("Rabbit")}, [](int, int) { return uint8_t(1); });
    ScopedLogCapture log;
    TMonster* m = w.Add("Rabbit", 12, 13, 2);
    ASSERT_NE(m, nullptr);
    // Two think intervals leave time both for the failed placement and for the list to remove the
    // monster afterwards.
    w.Run(2 * TMonster::kThinkInterval);
    EXPECT_EQ(w.List().Count(), 0);
    EXPECT_TRUE(log.Contains("TMonster.Start (Rabbit,1,12,13) failed los_init"));
}

// Start and Regen treat an occupied cell differently. Start fails and leaves the occupant alive,
// while Regen also returns false but kills whatever stands on the spot. Width 0 leaves a single
// candidate cell, so the two monsters cannot avoid each other.
TEST(Monster, RegenOnAWidthZeroSpotKillsWhatBlocksIt) {
    MonsterWorld w({Row("Guard", {{"RegenInterval", "-1"}}), Row("Rabbit")});
    TMonster* guard = w.Add("Guard", 25, 25, 0);
    TMonster* squatter = w.Add("Rabbit", 25, 25, 0);
    w.Run(TMonster::kThinkInterval);
    // Only one of the two can stand on the cell: the one updated first.
    TMonster* standing = guard->boReg ? guard : squatter;
    TMonster* other = standing == guard ? squatter : guard;
    ASSERT_TRUE(standing->boReg);
    EXPECT_FALSE(other->Start());
    EXPECT_EQ(standing->BasicData.State, 0);
    EXPECT_FALSE(other->Regen());
    EXPECT_EQ(standing->BasicData.State, 3);
}

// HitBase carries the amount to heal: 50 + 100 gives 150, and a further 1000 stops at the maximum
// of 200. Both heals must be announced to the observer two cells away. A second kill on the dead
// monster is refused with 0.
TEST(Monster, KillAndHealMessages) {
    MonsterWorld w({Row("Wolf", {{"Life", "200"}})});
    TMonster* m = w.Add("Wolf", 20, 20);
    ASSERT_TRUE(m->Start());
    TestObject* gm = w.world.AddObserver(22, 20);
    TSubData heal;
    m->Life = 50;
    heal.HitData.HitBase = 100;
    m->FieldProc(m->BasicData.Id, FM_HEAL, gm->BasicData, heal);
    EXPECT_EQ(m->Life, 150);
    heal.HitData.HitBase = 1000;
    m->FieldProc(m->BasicData.Id, FM_HEAL, gm->BasicData, heal);
    EXPECT_EQ(m->Life, 200);
    EXPECT_GE(gm->CountOf(FM_LIFEPERCENT), 2u);

    TSubData kill;
    m->FieldProc(m->BasicData.Id, FM_KILL, gm->BasicData, kill);
    EXPECT_EQ(m->Life, 0);
    EXPECT_EQ(m->BasicData.State, 3);
    EXPECT_EQ(m->GetLifeState(), LS_DIE);
    EXPECT_EQ(m->FieldProc(m->BasicData.Id, FM_KILL, gm->BasicData, kill), 0);
}

// Along one axis the users stand 6, 2, 1 and 9 cells away with a view width of 8. The hidden one
// is nearest and the outside one is out of reach, so neither may be picked, and the choice has to
// fall on the one at 2.
TEST(Monster, NoticesTheNearerVisibleUser) {
    MonsterWorld w({Row("Wolf", {{"boViewHuman", "TRUE"}, {"ViewWidth", "8"}})});
    TMonster* m = w.Add("Wolf", 20, 20);
    ASSERT_TRUE(m->Start());
    TAttackSkill* ai = m->GetAttackSkill();
    ASSERT_EQ(ai->boViewHuman, 1);
    TestObject* far = w.world.AddObserver(26, 20, RACE_USER, "FAR");
    TestObject* near = w.world.AddObserver(22, 20, RACE_USER, "NEAR");
    TestObject* hidden = w.world.AddObserver(21, 20, RACE_USER, "HIDDEN");
    TestObject* outside = w.world.AddObserver(20, 29, RACE_USER, "OUTSIDE");
    // Set after the observer has joined the map, so its arrival was still seen as that of a
    // visible user. This is one reason the pending sighting is cleared next.
    hidden->BasicData.Hidden = 1;
    ai->PendingSighted = 0;  // each start was noticed already
    TSubData sub;
    auto show = [&](TestObject* o) { m->FieldProc(0, FM_SHOW, o->BasicData, sub); };
    show(outside);
    EXPECT_EQ(ai->PendingSighted, 0);
    show(far);
    EXPECT_EQ(ai->PendingSighted, far->BasicData.Id);
    show(near);
    EXPECT_EQ(ai->PendingSighted, near->BasicData.Id);
    show(far);  // farther than the pending one, which is still in view
    EXPECT_EQ(ai->PendingSighted, near->BasicData.Id);
    show(hidden);
    EXPECT_EQ(ai->PendingSighted, near->BasicData.Id);
    // Showing the pending user again once it is dead clears the sighting. The farther user is not
    // put in its place until it is shown again itself.
    near->BasicData.State = 3;
    show(near);
    EXPECT_EQ(ai->PendingSighted, 0);
}

// The target moves in one direction. A passing Bear replaces the user as target, another Wolf does
// not, and once the Bear is the target a moving user cannot win it back.
TEST(Monster, APkMonsterTurnsFromAUserToAnotherKindButNeverBack) {
    MonsterWorld w({Row("Wolf", {{"boPK", "TRUE"}}), Row("Bear")});
    TMonster* wolf = w.Add("Wolf", 20, 20);
    TMonster* bear = w.Add("Bear", 22, 20);
    TMonster* pack = w.Add("Wolf", 21, 21);
    ASSERT_TRUE(wolf->Start() && bear->Start() && pack->Start());
    TestObject* user = w.world.AddObserver(23, 22, RACE_USER, "USER");
    TAttackSkill* ai = wolf->GetAttackSkill();
    TSubData sub;
    ai->SetTarget(user->BasicData.Id);
    wolf->FieldProc(0, FM_MOVE, pack->BasicData, sub);
    EXPECT_EQ(ai->Target, user->BasicData.Id);  // its own kind is no prey
    wolf->FieldProc(0, FM_MOVE, bear->BasicData, sub);
    EXPECT_EQ(ai->Target, bear->BasicData.Id);
    wolf->FieldProc(0, FM_MOVE, user->BasicData, sub);
    EXPECT_EQ(ai->Target, bear->BasicData.Id);
}

// A script fault in the idle handler's arrival ends the think as any fault of the think does:
// the monster is marked for deletion, the idle handler's line names it and its basic data goes
// to a dump file.
TEST(Monster, AFaultInTheIdleHandlerIsLoggedWithADumpAndEndsTheMonster) {
    testsupport::TempDir dir(true);
    // Restarts the dump numbering so that the file is DUMP0 whatever ran before. The reset at the
    // end does the same for the tests that follow.
    ResetDumpWriter();
    ScopedLogCapture log;
    ScopedEventScripts scripts({"OnArrival"});
    scripts.answer = [](std::string_view) -> std::string { throw std::runtime_error("division by zero"); };
    // A small ActionWidth gives the monster somewhere to walk while idle, since the script is
    // called on arrival and a monster that stays put would not trigger it.
    MonsterWorld w({Row("Rabbit", {{"ActionWidth", "1"}})});
    TMonster* m = w.Add("Rabbit");
    w.Run(1);  // placed, which binds its kind's script
    m->SetScript(1);
    // Polling after each tick stops on the tick that sets the mark, before a later update can take
    // the monster out of the list.
    ASSERT_TRUE(w.RunUntil([&] { return m->boAllowDelete != 0; }, 4000));
    EXPECT_EQ(scripts.CountOf("OnArrival"), 1u);
    // A single line and a single dump show that the fault is handled in one place and not reported
    // again further up.
    EXPECT_EQ(log.Count("failed. Name=Rabbit"), 1u);
    EXPECT_TRUE(log.Contains("TMonster.Update3 failed. Name=Rabbit los=2 boReg=1"));
    ASSERT_TRUE(dir.Exists("DUMP0.BIN"));
    EXPECT_EQ(dir.Read("DUMP0.BIN").size(), BasicDataLayout::kSize);
    EXPECT_FALSE(dir.Exists("DUMP1.BIN"));
    ResetDumpWriter();
}
