// A creature's fighting half: the hit roll, the damage steps, training and palm exp, what stops
// which attack, area damage, delayed magic hits and the virtue reward of a kill.
#include "common/PlayerFixture.h"
#include "common/creatures/CreatureFixture.h"
#include "common/gamedata/RandomTestSupport.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
#include "frame/uVyrString.h"
#include "harness/CharacterRecord.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What an observer was told, with the sub data fields the combat messages carry.
struct Seen {
    // Filled the same way for every message type, so a field such as exp or lifePercent means
    // something only after the log is narrowed to a message that carries it.
    uint16_t msg;
    int32_t receiver, sender;
    int32_t exp;
    uint8_t lifePercent;
    uint8_t artClass;
    int32_t skillCap;
    int32_t attackerId;
    std::string text;
};

// What others tell the observer. The log outlives the test body: the observer still hears
// its neighbours end.
std::shared_ptr<std::vector<Seen>> Record(TestObject* o) {
    // The lambda holds its own shared_ptr copy, so the vector lives as long as the callback does,
    // even after the fixture's log_ is gone.
    auto out = std::make_shared<std::vector<Seen>>();
    o->onMessage = [out, o](int32_t r, uint16_t m, TBasicData& s, TSubData& sub) {
        // What the observer sends itself is dropped, so an attack sent through Strike never shows
        // up in the log and an empty log means nobody answered.
        if (s.Id == o->BasicData.Id) return;
        out->push_back({m, r, s.Id, sub.ExpData.Exp, sub.LifePercent, sub.HitData.ArtClass, sub.HitData.SkillCap,
                        sub.AttackerId, sub.Text});
    };
    return out;
}

// Returns copies in arrival order, so a result stays valid after the log is cleared for the next
// case.
std::vector<Seen> Of(const std::vector<Seen>& all, uint16_t msg) {
    std::vector<Seen> out;
    for (const Seen& s : all)
        if (s.msg == msg) out.push_back(s);
    return out;
}

// A user's hit as the player side sends it; the creature's avoid and this accuracy make the
// roll range 125 with the default battle values.
THitData UserHit(int32_t body, int32_t expDamage, uint8_t artClass = 0) {
    // With an Avoid of 25 the range is 75 + 25 + 25 = 125, and rolls below the avoid miss: 24
    // misses, 25 lands. A target whose Avoid is 0 therefore cannot be missed, which is why many
    // tests set it so.
    THitData h;
    h.DamageBody = body;
    h.DamageExp = expDamage;
    h.HitBase = 75;
    h.Accuracy = 25;
    h.AttackerRace = RACE_USER;
    h.ArtClass = artClass;
    return h;
}

// Puts the global script hooks back when the test ends. Tests install lambdas that capture their
// locals by reference, and these must not stay reachable once the test body is left.
struct ScopedSeam {
    TWorldScriptSeam saved = WorldScriptSeam();
    ~ScopedSeam() { WorldScriptSeam() = saved; }
};

// A creature beside a user-race observer that faces it from the west.
struct CombatFixture : ::testing::Test {
    // Declaration order matters here: mob and user are created from world, log_ hooks into user,
    // and seen refers to what log_ points at.
    CreatureWorld world;
    TestCreature* mob = world.AddCreature(20, 20);
    TestObject* user = world.AddObserver(19, 20);
    std::shared_ptr<std::vector<Seen>> log_ = Record(user);
    std::vector<Seen>& seen = *log_;

    // DR_2 points one cell east, at the mob's cell, so a swing from the user has the mob in front
    // of it.
    CombatFixture() { user->BasicData.Dir = DR_2; }
    void Send(TBasicObject* from, uint16_t msg, TSubData& sub) { from->SendLocalMessage(0, msg, sub, from->BasicData); }
    // Fills the range and area fields for all attack messages at once, so one helper can send each
    // of them. An area strike costs AreaAmount, 10, and not the hit's body damage. The sub data is
    // returned after sending because the target writes its answer, HitFlag and HitCount, into it.
    TSubData Strike(uint16_t msg, const THitData& hit) {
        TSubData sub;
        sub.HitData = hit;
        sub.TargetId = mob->BasicData.Id;
        sub.MaxRange = 10;
        sub.AreaRange = 5;
        sub.AreaAmount = 10;
        Send(user, msg, sub);
        return sub;
    }
};

TEST(CreatureExpFormulas, TrainingAndPalmExpFromMaxLifeAndExpDamage) {
    // Here n is maxLife / expDamage in whole numbers. The class 0 rows fit 10000 * n * n / 225 up
    // to n = 15, so n = 10 gives 4444, and stay at 10000 above. The class 1 rows fit (8000 * m * m
    // + 240000) / 225, where m is n up to 15 and 30 - n beyond: n = 16 gives m = 14 and 1808000 /
    // 225 = 8035. Other classes and an exp damage of zero yield 0.
    struct Case {
        int32_t artClass, maxLife, expDamage, exp;
    } attack[] = {
        {0, 400, 40, 4444},                            // n = 10
        {1, 400, 40, 4622},    {0, 1500, 100, 10000},  // n = 15 reaches the top by the formula
        {0, 1600, 100, 10000},                         // n = 16
        {0, 40000, 1, 10000},  {0, 100, 200, 0},       // n = 0
        {1, 1500, 100, 9066},                          // m = 15
        {1, 1600, 100, 8035},                          // m = 14
        {1, 4000, 100, 1102},                          // n capped at 29: m = 1
        {1, 100, 200, 1066},                           // m = 0
        {2, 400, 40, 0},       {7, 400, 40, 0},       {0, 400, 0, 0},
    };
    for (const Case& c : attack)
        EXPECT_EQ(CreatureAttackExp(c.artClass, c.maxLife, c.expDamage), c.exp)
            << c.artClass << " " << c.maxLife << "/" << c.expDamage;
    // The peak is at n = 8 and falls off to a floor of 500. From n = 8 to 16 the rows fit 500 +
    // 125 * (16 - n) squared: n = 9 gives 500 + 125 * 49 = 6625. Zero exp damage gives 0 and must
    // not reach the division.
    struct Palm {
        int32_t maxLife, expDamage, exp;
    } palm[] = {{800, 100, 8500}, {1500, 100, 625}, {1600, 100, 500}, {50, 100, 500}, {900, 100, 6625}, {800, 0, 0}};
    for (const Palm& c : palm)
        EXPECT_EQ(CreaturePalmExp(c.maxLife, c.expDamage), c.exp) << c.maxLife << "/" << c.expDamage;
}

TEST(CreatureExpFormulas, VirtueRewardByLevelGap) {
    // Up to gap 5 the virtue is paid in full, then one tenth less per step: gap 6 pays 900 and gap
    // 13 pays 200 of 1000. From 14 to 99 it stays at one tenth, and from 100 on it is nothing.
    // Negative virtue passes unchanged at any gap. The last row pays three tenths of
    // 2,000,000,000, where multiplying by 3 first in 32 bits would overflow.
    struct Case {
        int32_t virtue, gap, exp;
    } cases[] = {
        {1000, -20, 1000},
        {1000, 5, 1000},
        {1000, 6, 900},
        {1000, 13, 200},
        {1000, 14, 100},
        {1000, 99, 100},
        {1000, 100, 0},
        {-150, 100, -150},
        {-150, 6, -150},
        {-300, 0, -300},
        {2000000000, 12, 600000000},
    };
    for (const Case& c : cases) EXPECT_EQ(CreatureVirtueExp(c.virtue, c.gap), c.exp) << c.virtue << " gap " << c.gap;
}

TEST_F(CombatFixture, HitTakenRollDamageStepsAndTrainingExp) {
    // The rows pin the order of the steps. Armour is subtracted before the HitArmor percentage:
    // 100 - 20 = 80, less 25 percent is 60, while the other order would give 55. A landed hit
    // costs at least 1. Training exp uses the reduced damage, so 40 against armour 500 trains as 1
    // and n = 400 reaches 10000.
    struct Case {
        const char* what;
        uint32_t roll;
        // A percent below 100 marks an area hit, scaled by percent and by areaFactor out of 10000:
        // 100 * 99 / 100 * 5000 / 10000 = 49 after rounding down. Such hits send no training exp.
        // In the 300,000 row the plain product of the three numbers does not fit 32 bits.
        int32_t percent, areaFactor;
        THitData hit;
        // A shortExp other than zero replaces the formula's result, so the same hit that would
        // train 4444 sends 77.
        int32_t maxLife, armour, hitArmor, shortExp;
        int32_t lifeLost;  // -1: a miss
        int32_t exp;       // 0: no training exp sent
        // Life left over max life, rounded down: 370 of 400 is 92.5 and is sent as 92.
        uint8_t lifePercent;
    } cases[] = {
        {"roll 24 of 125 misses", 24, 100, 0, UserHit(40, 40), 400, 0, 0, 0, -1, 0, 0},
        {"roll 25 hits, basic n = 10", 25, 100, 0, UserHit(40, 40), 400, 0, 0, 0, 40, 4444, 90},
        {"rise n = 10", 124, 100, 0, UserHit(40, 40, 1), 400, 0, 0, 0, 40, 4622, 90},
        {"basic n >= 16", 25, 100, 0, UserHit(40, 10), 400, 0, 0, 0, 40, 10000, 90},
        {"fixed short exp", 25, 100, 0, UserHit(40, 40), 400, 0, 0, 77, 40, 77, 90},
        {"palm class trains nothing here", 25, 100, 0, UserHit(40, 40, 2), 400, 0, 0, 0, 40, 0, 90},
        {"60 percent area hit", 25, 60, 10000, UserHit(50, 50), 400, 0, 0, 0, 30, 0, 92},
        {"99 percent at half factor", 25, 99, 5000, UserHit(100, 100), 400, 0, 0, 0, 49, 0, 87},
        {"armour above damage", 25, 100, 0, UserHit(40, 40), 400, 500, 0, 0, 1, 10000, 99},
        {"hit armour 100", 25, 100, 0, UserHit(40, 40), 400, 0, 100, 0, 1, 10000, 99},
        {"hit armour 25 after armour", 25, 100, 0, UserHit(100, 100), 4000, 20, 25, 0, 60, 10000, 98},
        {"raw 300,000 at factor 10000", 25, 99, 10000, UserHit(300000, 300000), 40000000, 0, 0, 0, 297000, 0, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One creature serves all rows, so everything a hit reads or changes is set anew here. A
        // cleared damage table also makes entry 0 belong to this row's hit.
        mob->MaxLife = mob->Life = c.maxLife;
        mob->LifeData.Avoid = 25;
        mob->LifeData.ArmorBody = mob->LifeData.ArmorExp = c.armour;
        mob->LifeData.HitArmor = c.hitArmor;
        mob->ShortExp = c.shortExp;
        mob->LimitSkill = 3100;
        mob->StunEndTick = 0;
        mob->ClearDamageTable();
        seen.clear();
        THitData hit = c.hit;
        hit.AreaFactor = c.areaFactor;
        // A fresh script per row supplies exactly one roll, so the number drawn is the one in the
        // table and does not depend on earlier rows.
        ScopedRandomSource random(Scripted({c.roll}));
        const bool landed = mob->CommandHitted(user->BasicData.Id, hit, c.percent);

        EXPECT_EQ(landed, c.lifeLost >= 0);
        // A miss must leave no trace: life, stun, damage table and neighbours all stay as they
        // were.
        if (!landed) {
            EXPECT_EQ(mob->Life, c.maxLife);
            EXPECT_EQ(mob->StunEndTick, 0u);
            EXPECT_EQ(mob->GetMaxDamager(), 0);
            EXPECT_TRUE(seen.empty());
            continue;
        }
        EXPECT_EQ(mob->Life, c.maxLife - c.lifeLost);
        EXPECT_EQ(mob->DamageAt(0).Damage, c.lifeLost);
        // A landed hit stuns for 70 ticks, during which the creature can neither swing nor shoot.
        EXPECT_EQ(mob->StunEndTick, world.Now() + 70);
        const std::vector<Seen> struck = Of(seen, FM_STRUCTED);
        ASSERT_EQ(struck.size(), 1u);
        EXPECT_EQ(struck[0].lifePercent, c.lifePercent);
        EXPECT_EQ(struck[0].attackerId, user->BasicData.Id);
        EXPECT_EQ(mob->BasicData.LifePercent, c.lifePercent);
        const std::vector<Seen> exp = Of(seen, FM_ADDATTACKEXP);
        ASSERT_EQ(exp.size(), c.exp > 0 ? 1u : 0u);
        if (c.exp > 0) {
            // The exp message is addressed to the attacker and carries the creature's LimitSkill
            // as the skill cap.
            EXPECT_EQ(exp[0].exp, c.exp);
            EXPECT_EQ(exp[0].receiver, user->BasicData.Id);
            EXPECT_EQ(exp[0].skillCap, 3100);
        }
    }
}

TEST_F(CombatFixture, SwingThroughTheViewSetsTheHitFlagAndABattleCreatureLosesPartLives) {
    // With boBattle set, each body part loses its own damage less its own armour, again at least
    // 1: head 30 - 5 leaves 75, arm 20 leaves 80, and leg 10 against armour 50 costs 1 and leaves
    // 99.
    mob->boBattle = 1;
    mob->HeadLife = mob->ArmLife = mob->LegLife = 100;
    mob->LifeData.ArmorHead = 5;
    mob->LifeData.ArmorLeg = 50;
    mob->SoundStructed = 12;
    mob->EffectStructed = 7;
    THitData hit = UserHit(40, 40);
    hit.DamageHead = 30;
    hit.DamageArm = 20;
    hit.DamageLeg = 10;
    ScopedRandomSource random(Scripted({25}));
    // boShowDamage is a global, so its old value is put back right after the strike to keep the
    // debug line out of other tests.
    const bool display = boShowDamage;
    boShowDamage = true;
    const TSubData sub = Strike(FM_HIT, hit);
    boShowDamage = display;

    EXPECT_EQ(sub.HitData.HitFlag, 1);
    EXPECT_EQ(sub.HitData.HitCount, 1);
    EXPECT_EQ(mob->Life, 960);
    EXPECT_EQ(mob->HeadLife, 75);
    EXPECT_EQ(mob->ArmLife, 80);
    EXPECT_EQ(mob->LegLife, 99);
    std::vector<uint16_t> order;
    for (const Seen& s : seen)
        if (s.sender == mob->BasicData.Id) order.push_back(s.msg);
    // The order is part of what is checked: the struck message goes out before the exp, and sound
    // and feature change follow. The debug text is built from name, damage and exp; 1000 / 40 is n
    // = 25, hence 10000.
    EXPECT_EQ(order, (std::vector<uint16_t>{FM_STRUCTED, FM_ADDATTACKEXP, FM_SAYDEBUG, FM_SOUND, FM_CHANGEFEATURE}));
    EXPECT_EQ(Of(seen, FM_SAYDEBUG).at(0).text, "MOB: 40 : 10000");
    EXPECT_EQ(Of(seen, FM_SOUND).at(0).text, "12.wav");
}

TEST_F(CombatFixture, FlagsStopTheirAttacksButAreaDamageAlwaysHurts) {
    // Messages, then the delayed hit as the queue hands it over.
    enum Attack { Hit, Bow, Magic, Area, Delayed, kAttacks };
    // Must stay in the order of the enum, as must msgs below, because both are indexed by the
    // attack number. The delayed hit has no message, so msgs ends one entry earlier.
    const char* names[] = {"FM_HIT", "FM_BOW", "FM_MAGICATTACK", "FM_AREADAMAGE", "delayed hit"};
    // boHit 0 stops swing, bow and magic when they arrive, but not a hit that already waits in the
    // queue. boIce works the other way round for magic: the attack is still queued, and it is the
    // delayed hit that does nothing when it is handed over.
    struct Case {
        const char* what;
        uint8_t boHit, boNotBowHit, boIce;
        bool lands[kAttacks];  // for FM_MAGICATTACK: queued
    } cases[] = {
        {"no flag", 1, 0, 0, {true, true, true, true, true}},
        {"boHit 0", 0, 0, 0, {false, false, false, true, true}},
        {"boNotBowHit", 1, 1, 0, {true, false, false, true, true}},
        {"boIce", 1, 0, 1, {false, false, true, true, false}},
    };
    // With no avoid a roll cannot miss, so a hit that fails to land was stopped by a flag.
    mob->LifeData.Avoid = 0;
    ScopedRandomSource random(Seeded(3));
    for (const Case& c : cases) {
        for (int a = 0; a < kAttacks; ++a) {
            SCOPED_TRACE(std::string(c.what) + " / " + names[a]);
            mob->boHit = c.boHit;
            mob->boNotBowHit = c.boNotBowHit;
            mob->boIce = c.boIce;
            mob->Life = mob->MaxLife = 1000;
            // A magic attack left over from an earlier row would raise the pending count or be
            // delivered by a later Update.
            mob->AttackedMagics().Clear();
            const uint16_t msgs[] = {FM_HIT, FM_BOW, FM_MAGICATTACK, FM_AREADAMAGE};
            if (a == Delayed) {
                // No delay is set, so the Update at the current tick hands the entry over at once.
                // The user race from UserHit is needed, since delayed hits of other races are
                // ignored.
                TSubData sub;
                sub.HitData = UserHit(40, 40);
                sub.AttackerId = user->BasicData.Id;
                mob->AttackedMagics().AddAttackedMagic(sub);
                mob->AttackedMagics().Update(world.Now());
            } else {
                Strike(msgs[a], UserHit(40, 40));
            }
            // Queued magic takes no life until its delay has run out, so for that attack the queue
            // is looked at and not the life.
            const bool landed = a == Magic ? mob->AttackedMagics().PendingCount() == 1 : mob->Life < 1000;
            EXPECT_EQ(landed, c.lands[a]);
        }
    }
}

// A swinger whose special kind 9 gives its swing the around shape.
TEST_F(CombatFixture, AroundSwingsOfACreatureSpareItsOwnRaceButItsFrontSwingDoesNot) {
    ScopedSpecialMagics shapes({{"SWINGER", "STING", SPECIAL_HITEFFECT, {2, 10000}}});
    TestCreature* swinger = world.AddCreature(21, 20, RACE_MONSTER, "SWINGER");
    swinger->BasicData.Dir = DR_6;  // facing the mob, its front cell
    // Diagonally beside the swinger: reached by the around shape but outside its front cell. Its
    // race differs from the swinger's, while the mob in front shares it, so the two shapes hurt
    // opposite targets.
    TestCreature* npc = world.AddCreature(22, 21, RACE_NPC, "GUARD");
    struct Case {
        bool around;
        bool mobHurt, npcHurt;
    } cases[] = {{true, false, true}, {false, true, false}};
    mob->LifeData.Avoid = npc->LifeData.Avoid = 0;
    ScopedRandomSource random(Seeded(5));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.around ? "around" : "front");
        swinger->MagicTable().SetMagics(c.around ? "STING" : "");
        mob->Life = npc->Life = 1000;
        // Moves the clock past the swinger's attack interval, otherwise the second row's swing
        // would be held back.
        world.Advance(200);
        swinger->CommandHit(world.Now());
        EXPECT_EQ(mob->Life < 1000, c.mobHurt);
        EXPECT_EQ(npc->Life < 1000, c.npcHurt);
    }
}

TEST_F(CombatFixture, SwingAndShotWaitForTheAttackTimerAndCarryTheCreatureHit) {
    // Four cells east of the mob, so its swings cannot reach, yet the mob still hears the
    // messages, and a bow shot can be aimed at it.
    TestCreature* shooter = world.AddCreature(24, 20);
    std::vector<THitData> hits;
    std::vector<TSubData> shots;
    mob->onMessage = [&](int32_t, uint16_t m, TBasicData& s, TSubData& sub) {
        if (s.Id != shooter->BasicData.Id) return;
        if (m == FM_HIT) hits.push_back(sub.HitData);
        if (m == FM_BOW) shots.push_back(sub);
    };
    shooter->SoundAttack = 31;
    shooter->Virtue = 900;
    shooter->LifeData.DamageBody = 66;
    // A shot takes its damage from this magic and not from the creature: 120 shows up in the shot,
    // where a swing carries the creature's own 66.
    TMagicData magic;
    magic.LifeData.DamageBody = 120;
    magic.SkillLevel = 4321;
    magic.BowImage = 3;
    magic.BowSpeed = 9;
    magic.BowType = 2;
    magic.EEffectNumber = 44;
    const uint32_t t0 = world.Now();
    // The attack speed is 150 and the comparison is strict: with the last attack at t0, tick t0 +
    // 150 is too early and t0 + 151 is allowed.
    shooter->LastAttackTick = t0;
    shooter->StunEndTick = t0;
    mob->boHit = 0;  // the hits are looked at, not taken

    shooter->CommandHit(t0 + 150);  // last attack + speed is not below the tick yet
    // CommandHit is given its tick, but CommandBow reads the world clock, so the clock itself has
    // to move before the shot is tried.
    world.Advance(150);
    EXPECT_FALSE(shooter->CommandBow(magic, mob));
    shooter->CommandHit(t0 + 151);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].DamageBody, 66);
    EXPECT_EQ(hits[0].DamageExp, 66);
    EXPECT_EQ(hits[0].HitBase, 75);
    // A swing has a fixed Power of 7500 and passes the creature's Virtue as ExpValue. A shot
    // carries the magic's SkillLevel as Power and leaves ExpValue and Accuracy at 0.
    EXPECT_EQ(hits[0].Power, 7500);
    EXPECT_EQ(hits[0].ExpValue, 900);
    EXPECT_EQ(hits[0].Accuracy, 25);
    EXPECT_EQ(hits[0].AttackerRace, RACE_MONSTER);
    EXPECT_EQ(hits[0].AttackKind, 0);

    // Brings the clock to t0 + 302, just past the swing at t0 + 151 plus 150, so only the stun set
    // next can hold the creature back.
    world.Advance(152);
    shooter->StunEndTick = world.Now() + 1;  // struck a moment ago: neither swing nor shot
    EXPECT_FALSE(shooter->CommandBow(magic, mob));
    shooter->CommandHit(world.Now());
    EXPECT_EQ(hits.size(), 1u);
    // The stun ends on its own tick: an end equal to now no longer blocks, now + 1 still does.
    shooter->StunEndTick = world.Now();
    ASSERT_TRUE(shooter->CommandBow(magic, mob));
    // Shooting turns the creature towards its target, which lies due west.
    EXPECT_EQ(shooter->BasicData.Dir, DR_6);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].HitData.DamageBody, 120);
    EXPECT_EQ(shots[0].HitData.Ranged, 1);
    EXPECT_EQ(shots[0].HitData.Power, 4321);
    EXPECT_EQ(shots[0].HitData.ExpValue, 0);
    EXPECT_EQ(shots[0].HitData.Accuracy, 0);
    EXPECT_EQ(shots[0].TargetId, mob->BasicData.Id);
    EXPECT_EQ(shots[0].TargetX, 20);
    EXPECT_EQ(shots[0].MissileShape, 3);
    EXPECT_EQ(shots[0].MissileEffect, 9);
    EXPECT_EQ(shots[0].MissileKind, 2);
    EXPECT_EQ(shots[0].EffectNumber, 44);
    EXPECT_FALSE(shooter->CommandBow(magic, nullptr));
    // The callback refers to hits and shots of this function, while the mob lives on in the
    // fixture and may still hear messages during teardown.
    mob->onMessage = nullptr;
}

TEST_F(CombatFixture, OnDangerFalseStopsEveryAttackBeforeItsRoll) {
    ScopedSeam seam;
    std::vector<std::string> asked;
    // Answers with the script number only for the danger event; 0 tells the caller that the script
    // has no such handler.
    WorldScriptSeam().checkFunction = [](int32_t script, std::string_view name) {
        return name == ObjectEventName(EV_ONDANGER) ? script : 0;
    };
    // The returned text "false" is the veto. Each question is recorded so the end of the test can
    // check that every attack asked exactly once.
    WorldScriptSeam().callEvent = [&](int32_t, TBasicObject*, TBasicObject*, std::string_view arg, std::string_view) {
        asked.emplace_back(arg);
        return std::string("false");
    };
    mob->SetScript(4);
    ScopedRandomSource random(Scripted({}));  // a roll would fail the test
    for (uint16_t msg : {FM_HIT, FM_BOW, FM_MAGICATTACK}) {
        SCOPED_TRACE(msg);
        seen.clear();
        const TSubData sub = Strike(msg, UserHit(40, 40));
        EXPECT_EQ(sub.HitData.HitFlag, 0);
        EXPECT_EQ(mob->Life, 1000);
        EXPECT_EQ(mob->AttackedMagics().PendingCount(), 0);
        EXPECT_TRUE(seen.empty());
    }
    EXPECT_EQ(asked.size(), 3u);
}

TEST_F(CombatFixture, AFatalHitKillsButMaxLifeZeroIsMarkedForDeletionInstead) {
    // A swing of 40 against max life 0 marks the creature and sends no struck message, and HitFlag
    // stays 0. Area damage takes AreaAmount, so 30 becomes 20, and it reports a life percent of 0,
    // as there is no max life to divide by. With a real max life both kinds end in death, State 3.
    struct Case {
        uint16_t msg;
        int32_t maxLife, life;
        bool marked, dead;
        int32_t lifeAfter;
        size_t structed, percents;
    } cases[] = {
        {FM_HIT, 0, 30, true, false, 0, 0, 0},
        {FM_AREADAMAGE, 0, 30, true, false, 20, 0, 1},
        {FM_HIT, 100, 30, false, true, 0, 1, 0},
        {FM_AREADAMAGE, 100, 5, false, true, 0, 0, 1},
    };
    ScopedRandomSource random(Seeded(9));
    mob->LifeData.Avoid = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.msg) + " max life " + std::to_string(c.maxLife));
        mob->MaxLife = c.maxLife;
        mob->Life = c.life;
        // Undoes the deletion mark and the death of the row before, because a dead creature takes
        // no further damage.
        mob->boAllowDelete = 0;
        mob->BasicData.State = 0;
        seen.clear();
        const TSubData sub = Strike(c.msg, UserHit(40, 40));
        EXPECT_EQ(mob->boAllowDelete, c.marked ? 1 : 0);
        EXPECT_EQ(mob->BasicData.State == 3, c.dead);
        EXPECT_EQ(mob->Life, c.lifeAfter);
        EXPECT_EQ(sub.HitData.HitFlag, c.structed);
        EXPECT_EQ(Of(seen, FM_STRUCTED).size(), c.structed);
        const std::vector<Seen> percent = Of(seen, FM_LIFEPERCENT);
        ASSERT_EQ(percent.size(), c.percents);
        if (!percent.empty()) {
            EXPECT_EQ(percent[0].lifePercent, 0);
        }
    }
}

TEST_F(CombatFixture, AreaDamageByKindAndResistanceNeverBelowZeroAndKillsAtZero) {
    // Kind 0 ignores the resistance, kind 1 is lowered by it as a percentage: 300 less 40 percent
    // is 180, leaving 820. Full resistance and kind 2 take nothing and send nothing. Life stops at
    // 0 when the amount exceeds it.
    struct Case {
        uint8_t kind, resistance;
        int32_t range, life, amount, lifeAfter;
        bool percentSent;
    } cases[] = {
        {0, 40, 1, 1000, 300, 700, true},  {1, 40, 1, 1000, 300, 820, true},  {1, 100, 1, 1000, 300, 1000, false},
        {2, 0, 1, 1000, 300, 1000, false}, {0, 0, 0, 1000, 300, 1000, false},  // the sender stands one cell off
        {0, 0, 1, 100, 300, 0, true},
    };
    // State is not reset between rows, so the row that kills has to stay last.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        mob->Life = c.life;
        mob->LifeData.Percent = c.resistance;
        seen.clear();
        TSubData sub;
        sub.AreaKind = c.kind;
        sub.AreaAmount = uint16_t(c.amount);
        sub.AreaRange = c.range;
        Send(user, FM_AREADAMAGE, sub);
        EXPECT_EQ(mob->Life, c.lifeAfter);
        EXPECT_EQ(Of(seen, FM_LIFEPERCENT).size(), c.percentSent ? 1u : 0u);
        EXPECT_EQ(mob->BasicData.State == 3, c.lifeAfter == 0);
        // Area damage is not entered in the damage table, so it makes nobody the largest damager.
        EXPECT_EQ(mob->GetMaxDamager(), 0);
    }
    // A dead creature is not hurt again.
    mob->Life = 0;
    TSubData again;
    again.AreaAmount = 50;
    again.AreaRange = 1;
    seen.clear();
    Send(user, FM_AREADAMAGE, again);
    EXPECT_TRUE(Of(seen, FM_LIFEPERCENT).empty());
}

TEST_F(CombatFixture, DelayedMagicHitGivesPalmExpAndAKillRunsOnDieWhoseFailureIsLogged) {
    ScopedLogCapture log;
    ScopedSeam seam;
    int32_t onDie = 0;
    WorldScriptSeam().checkFunction = [](int32_t script, std::string_view name) {
        return name == ObjectEventName(EV_ONDIE) ? script : 0;
    };
    // Counts the calls and then throws, to show that a failing death script is caught and logged
    // and the creature still ends up dead.
    WorldScriptSeam().callEvent = [&](int32_t, TBasicObject*, TBasicObject* sender, std::string_view,
                                      std::string_view) -> std::string {
        ++onDie;
        // A death by delayed magic hands the script no sender.
        EXPECT_EQ(sender, nullptr);
        throw std::runtime_error("script fault");
    };
    mob->SetScript(6);
    // The cut lowers the damage in percent before the palm exp is worked out: 100 cut by half is
    // 50, 800 / 50 is n = 16 and gives 500. A handExp other than zero replaces the formula. The
    // killing row still counts the full 100 damage, though only 60 life was left.
    struct Case {
        int32_t life, maxLife, cut, handExp, body, expDamage;
        int32_t lifeAfter, exp;
    } cases[] = {
        {800, 800, 0, 0, 100, 100, 700, 8500},                                       // n = 8
        {800, 800, 50, 0, 100, 100, 750, 500},                                       // cut to 50: n = 16
        {800, 800, 100, 0, 100, 100, 799, 500},                                      // at least 1
        {800, 800, 0, 45, 100, 100, 700, 45},   {60, 800, 0, 0, 100, 100, 0, 8500},  // the kill
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lifeAfter);
        mob->Life = c.life;
        mob->MaxLife = c.maxLife;
        mob->ArmorWHPercent = c.cut;
        mob->HandExp = c.handExp;
        seen.clear();
        // The entry is built by hand and given straight to the creature, so neither the queue nor
        // its delay takes part.
        TAttackedMagicSlot entry;
        entry.Attacker = user->BasicData.Id;
        entry.AttackerRace = RACE_USER;
        entry.Ranged = 1;
        entry.DamageBody = c.body;
        entry.DamageExp = c.expDamage;
        SetFixedText(entry.SoundName, "88.wav");
        mob->CommandAttackedMagic(entry);
        EXPECT_EQ(mob->Life, c.lifeAfter);
        const std::vector<Seen> palm = Of(seen, FM_ADDPALMEXP);
        ASSERT_EQ(palm.size(), 1u);
        EXPECT_EQ(palm[0].exp, c.exp);
        EXPECT_EQ(palm[0].artClass, 2);
        EXPECT_EQ(Of(seen, FM_SOUND).at(0).text, "88.wav");
    }
    EXPECT_EQ(mob->BasicData.State, 3);
    EXPECT_EQ(onDie, 1);
    EXPECT_TRUE(log.Contains("script callevent except error - ondie (MOB)"));

    // A dead creature, or a hit not cast by a user, changes nothing.
    TAttackedMagicSlot late;
    late.AttackerRace = RACE_USER;
    late.DamageBody = 10;
    // Life is above zero here while State is still 3, so it is the state that makes the creature
    // count as dead. Resetting State afterwards leaves the attacker's race as the one reason for
    // the second hit to be ignored.
    mob->Life = 5;
    mob->CommandAttackedMagic(late);
    EXPECT_EQ(mob->Life, 5);
    mob->BasicData.State = 0;
    late.AttackerRace = RACE_MONSTER;
    mob->CommandAttackedMagic(late);
    EXPECT_EQ(mob->Life, 5);
}

// Players on a map with a creature: the last blow's user sets the level gap, the largest
// damager (a user-race object that records what it is told) is paid.
struct KillFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 64, 64);
    std::unique_ptr<TestCreature> owned;
    TestCreature* mob = nullptr;
    // Runs before the PlayerWorld base is torn down, so the creature leaves the map while the
    // world still exists. The check covers tests that placed no creature or have already retired
    // it.
    ~KillFixture() override {
        if (owned) RetireObject(std::move(owned));
    }
    TUser* Player(uint32_t conn, const std::string& name, int32_t virtueLevel, uint16_t x) {
        harness::FullCharacter ch;
        ch.Login.Name = name;
        ch.Login.ServerId = 1;
        ch.Login.X = x;
        ch.Login.Y = 20;
        // The virtue level is not stored itself but follows from the exp, so the record gets the
        // exp at which the wanted level begins.
        ch.Exp[REC_VIRTUEEXP] = GetLevelStartExp(virtueLevel);
        TUser* u = Login(conn, harness::BuildFullRecord(ch));
        // Can only report the failure, as a fatal assertion needs a void function; callers must
        // check for null before using the player.
        EXPECT_NE(u, nullptr) << name;
        return u;
    }
    // Replaces the owned creature, so an earlier one has to be retired first. Avoid 0 makes each
    // later Hit land.
    void Place() {
        owned = std::make_unique<TestCreature>(map1, AllocMonsterId(), 20, 20);
        mob = owned.get();
        mob->StartProcess();
        mob->LifeData.Avoid = 0;
    }
    void Hit(int32_t attackerId, int32_t damage) {
        THitData hit = UserHit(damage, damage);
        mob->CommandHitted(attackerId, hit, 100);
    }
};

TEST_F(KillFixture, TheLargestDamagerIsPaidByTheGapOfTheLastBlowsUser) {
    TUser* striker = Player(1, "Striker", 2000, 21);
    TUser* helper = Player(2, "Helper", 100, 19);
    ASSERT_TRUE(striker && helper);
    // Has the user race but never logged in, so it can collect the most damage and be paid, yet
    // cannot supply a level for the gap.
    TestObject* damager = AddObject(map1, AllocUserId(), 20, 21, RACE_USER);
    const auto log_ = Record(damager);
    std::vector<Seen>& seen = *log_;
    ScopedRandomSource random(Seeded(11));
    // The gap is the last user's virtue level less the creature's, divided by 100: helper 100
    // against -500 is 6, striker 2000 against 0 is 20. Negative creature levels are there to reach
    // wide gaps with a low player. A refused reward leaves a log line, while zero virtue passes
    // silently.
    struct Case {
        const char* what;
        TUser* last;
        int32_t virtue, virtueLevel;
        int32_t exp;  // 0: nothing sent
        const char* line;
    } cases[] = {
        {"gap 5", helper, 1000, -400, 1000, ""},
        {"gap 6", helper, 1000, -500, 900, ""},
        {"gap 13", helper, 1000, -1200, 200, ""},
        {"gap 14", helper, 1000, -1300, 100, ""},
        {"gap 99", helper, 1000, -9800, 100, ""},
        {"gap 100", helper, 1000, -9900, 0, "LevelGap : else gap..."},
        {"gap 20 from the striker", striker, 1000, 0, 100, ""},
        {"-150 whatever the gap", helper, -150, -9900, -150, ""},
        {"-200 refused", helper, -200, 100, 0, "LevelGap : SubData.ExpData.Exp < -200"},
        {"no virtue", helper, 0, 100, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Place();
        // The first two blows take 400 of the 450, and the last one of 60 kills. It is also the
        // smallest, so being paid and setting the gap fall to different attackers.
        mob->Life = 450;
        mob->Virtue = c.virtue;
        mob->VirtueLevel = c.virtueLevel;
        seen.clear();
        log.Clear();
        Hit(damager->BasicData.Id, 300);
        Hit(c.last == helper ? striker->BasicData.Id : helper->BasicData.Id, 100);
        Hit(c.last->BasicData.Id, 60);  // the last blow
        EXPECT_EQ(mob->Life, 0);
        const std::vector<Seen> paid = Of(seen, FM_ADDVIRTUEEXP);
        ASSERT_EQ(paid.size(), c.exp != 0 ? 1u : 0u);
        if (c.exp != 0) {
            EXPECT_EQ(paid[0].exp, c.exp);
            EXPECT_EQ(paid[0].receiver, damager->BasicData.Id);
        }
        EXPECT_EQ(log.Contains("LevelGap"), *c.line != 0);
        if (*c.line) {
            EXPECT_TRUE(log.Contains(c.line));
        }
        // Frees the cell before the next row places its creature on the same spot.
        RetireObject(std::move(owned));
    }
}

TEST_F(KillFixture, AKillWhoseLastBlowIsNoOnlinePlayerPaysNobody) {
    TestObject* damager = AddObject(map1, AllocUserId(), 20, 21, RACE_USER);
    const auto log_ = Record(damager);
    std::vector<Seen>& seen = *log_;
    ScopedRandomSource random(Seeded(12));
    Place();
    mob->Life = 100;
    // A virtue that would normally be paid, so the missing message comes from the last attacker
    // and not from an empty reward.
    mob->Virtue = 1000;
    Hit(damager->BasicData.Id, 60);
    Hit(damager->BasicData.Id, 60);  // a user-race object that is no online player
    EXPECT_EQ(mob->Life, 0);
    EXPECT_TRUE(Of(seen, FM_ADDVIRTUEEXP).empty());
}

TEST_F(KillFixture, AMagicAttackFromOutOfRangeTellsTheUserAndQueuesNothing) {
    // Eight cells from the creature at x = 20: outside the first range of 5, inside the later one
    // of 10.
    TUser* caster = Player(1, "Caster", 100, 12);
    ASSERT_NE(caster, nullptr);
    Place();
    AllGatePackets();
    TSubData sub;
    sub.HitData = UserHit(40, 40);
    sub.TargetId = mob->BasicData.Id;
    sub.MinRange = 0;
    sub.MaxRange = 5;
    caster->SendLocalMessage(0, FM_MAGICATTACK, sub, caster->BasicData);
    EXPECT_EQ(mob->AttackedMagics().PendingCount(), 0);
    bool told = false;
    for (const auto& r : Records(1))
        if (const auto* chat = harness::As<harness::SmChatMessage>(r))
            told |= chat->Text == TranslateText(K("유효거리가 맞지 않아 빗나갔습니다"));
    EXPECT_TRUE(told);

    sub.MaxRange = 10;
    // Even the lowest roll lands, because Place has set the creature's Avoid to 0.
    ScopedRandomSource random(Scripted({0}));
    caster->SendLocalMessage(0, FM_MAGICATTACK, sub, caster->BasicData);
    ASSERT_EQ(mob->AttackedMagics().PendingCount(), 1);
    EXPECT_EQ(mob->AttackedMagics().Slot(0).Attacker, caster->BasicData.Id);
    // A delay above zero means the hit waits in the queue and does not strike on arrival.
    EXPECT_GT(mob->AttackedMagics().Slot(0).Delay, 0);
}

}  // namespace
