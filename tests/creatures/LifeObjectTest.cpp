// The life object: walking decisions, the work kinds, death and its cascade to clones, the
// leader's end, freezing, the damage table and the script slots.
#include "common/creatures/CreatureFixture.h"

#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMonster.h"
#include "world/EventClass.h"
#include "world/Geometry.h"
#include "world/SearchPath.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A running work in the box, to see whether a step finishes it.
void GiveRunningWork(TLifeObject* c) {
    // Both lines stand in for what the box would do by itself: the work is queued and then marked
    // as running by hand, so no Update is needed and the sound kind is never executed. After that,
    // IsWorkIdle tells whether the code under test finished the work.
    c->AddWorkSet(WK_SOUND, {"x"}, 0);
    c->WorkBox.State = TWorkBox::WS_RUN;
}

// Ids 1 to 10 fill the table with a sum of 5 each, so the top damager is the first one entered.
// The 500 points of id 11 would win by far if they were recorded.
TEST(LifeObject, DamageTableKeepsTenAttackersAndTheEarliestOfEqualSums) {
    CreatureWorld w;
    TestCreature* c = w.AddCreature(10, 10);
    for (int32_t id = 1; id <= 10; ++id) c->AddDamage(id, 5);
    c->AddDamage(11, 500);  // an eleventh attacker still hurts but is not recorded
    EXPECT_EQ(c->GetMaxDamager(), 1);
    // Ids 3 and 7 both end at 6, above the 5 of the others. Id 3 has the earlier slot, so the
    // later equal sum must not displace it.
    c->AddDamage(3, 1);
    c->AddDamage(7, 1);
    EXPECT_EQ(c->GetMaxDamager(), 3);
    for (int i = 0; i < TLifeObject::kDamageSlots; ++i) EXPECT_NE(c->DamageAt(i).AttackerId, 11);
    // An id of 0 is the answer for an empty table, so callers must read it as nobody.
    c->ClearDamageTable();
    EXPECT_EQ(c->GetMaxDamager(), 0);
}

// Each row makes one greedy step from (20, 20) in a world of its own. The result code alone does
// not tell what happened: WALK_DONE covers a step, a bare turn and standing still, so position,
// direction, sent messages and the running work are checked as well.
TEST(LifeObject, GreedyStepCases) {
    struct Case {
        const char* name;
        // May be null for a row that needs no preparation. It runs after the creature has been
        // given its work and before the message counts are taken.
        std::function<void(TestCreature*, CreatureWorld&)> setup;
        int32_t tx, ty;
        int32_t result;
        uint16_t x, y, dir;
        bool turns, workStillRunning;
    };
    // DR_4 points to y + 1 and DR_2 to x + 1. With (21, 20) occupied and (22, 20) as target, (21,
    // 19) and (21, 21) are equally near, and the lower direction DR_1 wins over DR_3. A stunned
    // creature facing the wrong way neither turns nor steps, yet still reports WALK_DONE.
    const std::vector<Case> cases = {
        {"ActionWidth 0 never walks", [](TestCreature* c, CreatureWorld&) { c->ActionWidth = 0; }, 20, 25, WALK_DONE,
         20, 20, DR_4, false, true},
        {"boIce does not walk", [](TestCreature* c, CreatureWorld&) { c->boIce = 1; }, 20, 25, WALK_DONE, 20, 20, DR_4,
         false, true},
        {"an active freeze does not walk", [](TestCreature* c, CreatureWorld&) { c->SetFreeze(50); }, 20, 25, WALK_DONE,
         20, 20, DR_4, false, true},
        {"a run-out freeze is cleared and the step made",
         [](TestCreature* c, CreatureWorld& w) {
             // The freeze lasts 50 ticks and exactly 50 pass, so this sits on the boundary: at
             // start plus length the creature is free again and steps in the same call.
             c->SetFreeze(50);
             w.Advance(50);
         },
         20, 25, WALK_DONE, 20, 21, DR_4, false, true},
        {"the own cell finishes the work", nullptr, 20, 20, WALK_ARRIVED, 20, 20, DR_4, false, false},
        {"facing the best neighbour steps onto it", nullptr, 20, 25, WALK_DONE, 20, 21, DR_4, false, true},
        {"another best neighbour only turns", nullptr, 25, 20, WALK_DONE, 20, 20, DR_2, true, true},
        {"an occupied neighbour target only turns", [](TestCreature*, CreatureWorld& w) { w.AddCreature(21, 20); }, 21,
         20, WALK_TURNED, 20, 20, DR_2, true, true},
        {"an occupied neighbour already faced",
         [](TestCreature* c, CreatureWorld& w) {
             w.AddCreature(21, 20);
             // Already facing the blocked target, the creature has nothing to turn, so no FM_TURN
             // goes out although the result is still WALK_TURNED.
             c->BasicData.Dir = DR_2;
         },
         21, 20, WALK_TURNED, 20, 20, DR_2, false, true},
        {"equal ratings keep the first direction", [](TestCreature*, CreatureWorld& w) { w.AddCreature(21, 20); }, 22,
         20, WALK_DONE, 20, 20, DR_1, true, true},
        {"the previous cell is never rated",
         [](TestCreature* c, CreatureWorld&) {
             // With (20, 21) left out, the best cells toward (20, 25) are the diagonals (21, 21)
             // and (19, 21). They rate the same, so the lower direction DR_3 is taken, and since
             // the creature faces DR_4 it only turns.
             c->PrevX = 20;
             c->PrevY = 21;
         },
         20, 25, WALK_DONE, 20, 20, DR_3, true, true},
        {"a stunned creature cannot turn", [](TestCreature* c, CreatureWorld& w) { c->StunEndTick = w.Now() + 10; }, 25,
         20, WALK_DONE, 20, 20, DR_4, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w;
        TestCreature* c = w.AddCreature(20, 20);
        // The expected directions and turn flags in the table hold only for this starting
        // direction.
        ASSERT_EQ(c->BasicData.Dir, DR_4);
        TestObject* watcher = w.AddObserver(24, 24);
        GiveRunningWork(c);
        if (k.setup) k.setup(c, w);
        // Counted after the setup, so that messages caused by creatures added there do not mix
        // with those of the step. The checks below compare differences only.
        const size_t moves = watcher->CountOf(FM_MOVE), turns = watcher->CountOf(FM_TURN);
        EXPECT_EQ(c->GotoXyStep(k.tx, k.ty), k.result);
        EXPECT_EQ(c->BasicData.X, k.x);
        EXPECT_EQ(c->BasicData.Y, k.y);
        EXPECT_EQ(c->BasicData.Dir, k.dir);
        EXPECT_EQ(!c->IsWorkIdle(), k.workStillRunning);
        // A row moves exactly when its expected cell differs from the start, so the table needs no
        // separate flag for it.
        const bool moved = k.x != 20 || k.y != 20;
        EXPECT_EQ(watcher->CountOf(FM_MOVE) - moves, moved ? 1u : 0u);
        EXPECT_EQ(watcher->CountOf(FM_TURN) - turns, k.turns ? 1u : 0u);
        // A step must do three things together: remember the cell it left, occupy the new one and
        // release the old one. Otherwise creatures would overlap or leave blocked cells behind.
        if (moved) {
            EXPECT_EQ(c->PrevX, 20);
            EXPECT_EQ(c->PrevY, 20);
            EXPECT_FALSE(w.map->GetMaper()->IsMoveable(k.x, k.y)) << "the new cell is held";
            EXPECT_TRUE(w.map->GetMaper()->IsMoveable(20, 20)) << "the old cell is free";
        }
    }
}

// The way back is normally excluded from the rating, which would trap a creature in a dead end.
// Forgetting the previous cell after a blocked step is what lets it out again.
TEST(LifeObject, AWalledInCreatureFacesTheTargetForgetsWhereItCameFromThenStepsBack) {
    // Walls on every side of (20, 20) but the south, where it came from.
    CreatureWorld w(64, 64, [](int x, int y) {
        // A 1 marks a blocked cell. Of the eight neighbours seven are walls, while the creature's
        // own cell and (20, 21) stay open.
        return uint8_t(
            (std::abs(x - 20) <= 1 && std::abs(y - 20) <= 1 && !(x == 20 && y == 20) && !(x == 20 && y == 21)) ? 1 : 0);
    });
    TestCreature* c = w.AddCreature(20, 20);
    // Set by hand as if the creature had just come up from the south, which rules out the one open
    // neighbour at first.
    c->PrevX = 20;
    c->PrevY = 21;
    struct Try {
        uint16_t dir, x, y;
        int32_t prevX, prevY;
    };
    // The rows are not independent: each call continues from the state the one before it left, so
    // their order matters.
    const Try expected[] = {
        {DR_0, 20, 20, 20, 21},  // turns to the target
        {DR_0, 20, 20, 0, 0},    // the blocked step forgets the previous cell
        {DR_4, 20, 20, 0, 0},    // the way back now counts: it turns
        {DR_4, 20, 21, 20, 20},  // and steps onto it
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // All four calls report WALK_DONE, the blocked one included, so a caller cannot learn from
        // the result that the way is shut.
        EXPECT_EQ(c->GotoXyStep(20, 10), WALK_DONE);
        EXPECT_EQ(c->BasicData.Dir, expected[i].dir);
        EXPECT_EQ(c->BasicData.X, expected[i].x);
        EXPECT_EQ(c->BasicData.Y, expected[i].y);
        EXPECT_EQ(c->PrevX, expected[i].prevX);
        EXPECT_EQ(c->PrevY, expected[i].prevY);
    }
}

// StepToward chooses between the path step and the greedy step by Virtue, and the two differ on
// arrival: both return WALK_ARRIVED, but only the greedy one finishes the running work. A caller
// of the path step has to do that itself.
TEST(LifeObject, PathStepTurnsThenStepsAndLeavesArrivalToItsCaller) {
    TSearchPathClass search;
    // The global path search points to the local object for this test. It is declared after that
    // object and is therefore destroyed before it.
    ScopedGlobal<TSearchPathClass> path{SearchPathClass, search};
    // A wall across x = 22 from y = 10 to 30: the greedy step runs into it, the path goes round.
    CreatureWorld w(64, 64, [](int x, int y) { return uint8_t(x == 22 && y >= 10 && y <= 30 ? 1 : 0); });
    TestCreature* c = w.AddCreature(20, 20);
    // Exactly the threshold, which already selects the path step; one less, further down, selects
    // the greedy one.
    c->Virtue = TLifeObject::kPathWalkVirtue;
    int32_t turns = 0, steps = 0;
    // The limit of 200 calls makes a creature that never gets round the wall fail the checks below
    // instead of looping forever.
    for (int i = 0; i < 200 && !(c->BasicData.X == 25 && c->BasicData.Y == 20); ++i) {
        const uint16_t x = c->BasicData.X, y = c->BasicData.Y;
        const int32_t r = c->StepToward(25, 20);
        // In this loop WALK_TURNED means that the cell has not changed. WALK_DONE does not promise
        // a move, so steps are counted by comparing positions.
        if (r == WALK_TURNED) {
            ++turns;
            EXPECT_EQ(c->BasicData.X, x);
            EXPECT_EQ(c->BasicData.Y, y);
        } else {
            ASSERT_EQ(r, WALK_DONE);
            steps += c->BasicData.X != x || c->BasicData.Y != y;
        }
    }
    EXPECT_EQ(c->BasicData.X, 25);
    EXPECT_EQ(c->BasicData.Y, 20);
    EXPECT_GT(turns, 0);
    // A straight line from x = 20 to x = 25 takes five steps. Rounding the wall means going up to
    // y = 9 or down to y = 31 and back, so more than five shows that a detour was made.
    EXPECT_GT(steps, 5);
    // Given only after the walk, because just the arrival matters here: the creature already
    // stands on its target, so both calls below arrive at once with this same work.
    GiveRunningWork(c);
    EXPECT_EQ(c->StepToward(25, 20), WALK_ARRIVED);
    EXPECT_FALSE(c->IsWorkIdle()) << "the path step does not finish the work";
    c->Virtue = TLifeObject::kPathWalkVirtue - 1;
    EXPECT_EQ(c->StepToward(25, 20), WALK_ARRIVED);
    EXPECT_TRUE(c->IsWorkIdle()) << "below the Virtue the greedy step walks, and finishes it";
    // The path step is called directly here, to show that it obeys boIce too: it reports WALK_DONE
    // and stays at x = 25.
    c->boIce = 1;
    c->Virtue = TLifeObject::kPathWalkVirtue;
    EXPECT_EQ(c->GotoXyPathStep(30, 30), WALK_DONE);
    EXPECT_EQ(c->BasicData.X, 25);
}

// A second freeze during a running one changes neither its start nor its length, so repeated hits
// cannot hold a creature for ever. The end is exclusive: a freeze of 100 from t0 covers t0 + 99
// but not t0 + 100.
TEST(LifeObject, FreezeIsNotExtendedWhileItRuns) {
    CreatureWorld w;
    TestCreature* c = w.AddCreature(10, 10);
    const uint32_t t0 = w.Now();
    c->CommandIce(100);
    w.Advance(50);
    c->CommandIce(500);
    EXPECT_EQ(c->FreezeStartTick, t0);
    EXPECT_EQ(c->FreezeLength, 100);
    EXPECT_TRUE(c->IsFrozen(t0 + 99));
    EXPECT_FALSE(c->IsFrozen(t0 + 100));
    w.Advance(50);
    // The clock is now at t0 + 100, the first tick at which the old freeze no longer counts, so a
    // new start and length are accepted.
    c->SetFreeze(300);
    EXPECT_EQ(c->FreezeStartTick, t0 + 100) << "a freeze that ran out is replaced";
    EXPECT_EQ(c->FreezeLength, 300);
    // A length of 0 is the exception to the rule above: it ends the 300-tick freeze that started
    // on this very tick.
    c->SetFreeze(0);
    EXPECT_FALSE(c->IsFrozen(w.Now()));
}

// The whole text has to be the word, whatever its case. Anything else switches hitting off,
// including an empty text, "1" and a trailing space.
TEST(LifeObject, SetAllowHitAcceptsTrueInAnyCaseOnly) {
    const std::vector<std::pair<std::string, uint8_t>> cases = {
        {"TRUE", 1}, {"true", 1}, {"True", 1}, {"tRuE", 1}, {"FALSE", 0}, {"", 0}, {"TRUE ", 0}, {"yes", 0}, {"1", 0}};
    CreatureWorld w;
    TestCreature* c = w.AddCreature(10, 10);
    for (const auto& [text, hit] : cases) {
        // Starts from the opposite value, so a call that left the flag alone would fail in every
        // row.
        c->boHit = uint8_t(1 - hit);
        c->SetAllowHit(text);
        EXPECT_EQ(c->boHit, hit) << '"' << text << '"';
    }
}

TEST(LifeObject, CanActWaitsForTheStunAndNeverForACorpse) {
    CreatureWorld w;
    TestCreature* c = w.AddCreature(10, 10);
    const uint32_t now = w.Now();
    // The stun end is the first tick at which acting is allowed again: now + 69 is too early, now
    // + 70 is enough.
    c->StunEndTick = now + 70;
    EXPECT_FALSE(c->CanAct(now + 69));
    EXPECT_TRUE(c->CanAct(now + 70));
    // State 3 is the corpse. It blocks acting even though the stun is long over by now + 1000.
    c->BasicData.State = 3;
    EXPECT_FALSE(c->CanAct(now + 1000));
    // Across the wrap of the tick counter.
    c->BasicData.State = 0;
    // 0xFFFFFFF0 lies 21 ticks before 5 once the counter wraps: 16 to reach 0 and 5 more. A plain
    // comparison would take the huge number as later and let the creature act, so the difference
    // has to be judged across the wrap.
    c->StunEndTick = 5;
    EXPECT_FALSE(c->CanAct(0xFFFFFFF0u));
    EXPECT_TRUE(c->CanAct(6));
}

TEST(LifeObject, SetAutoModeOnlyWithoutATargetOrWhenAlreadySet) {
    struct Case {
        bool withAi;
        int32_t target;
        uint8_t before, after;
    };
    // A target keeps auto mode from being switched on but does not switch it off: with target
    // 10021 a 0 stays 0 and a 1 stays 1. Without an AI there can be no target, so the mode goes
    // on.
    const Case cases[] = {{true, 0, 0, 1}, {true, 10021, 0, 0}, {true, 10021, 1, 1}, {false, 0, 0, 1}};
    for (const Case& k : cases) {
        CreatureWorld w;
        TestCreature* c = w.AddCreature(10, 10);
        if (k.withAi) c->WithAttackSkill()->Target = k.target;
        c->WorkBox.AutoMode = k.before;
        c->SetAutoMode();
        EXPECT_EQ(c->WorkBox.AutoMode, k.after) << k.withAi << " " << k.target << " " << int(k.before);
    }
}

TEST(LifeObject, StartClearsFreezeAndDamageAndEndRemembersItsTick) {
    CreatureWorld w;
    // The last argument leaves the creature unstarted, so it is still in LS_INIT and the effect of
    // StartProcess can be seen.
    TestCreature* c = w.AddCreature(10, 10, RACE_MONSTER, "MOB", false);
    EXPECT_EQ(c->GetLifeState(), LS_INIT);
    EXPECT_EQ(c->LifeData.DamageBody, 55);
    EXPECT_EQ(c->LifeData.AttackSpeed, 150);
    c->AddDamage(5, 10);
    // A freeze that would run for a very long time, so only a reset by StartProcess can explain
    // that it is gone 20 ticks later.
    c->FreezeStartTick = 3;
    c->FreezeLength = 1000000;
    w.Advance(20);
    c->StartProcess();
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
    EXPECT_EQ(c->GetMaxDamager(), 0);
    EXPECT_FALSE(c->IsFrozen(w.Now()));
    // The timers all begin at the start tick and not at zero or at the tick of creation, which is
    // why the clock was advanced first.
    for (uint32_t t : {c->StunEndTick, c->DieTick, c->EndTick, c->LastAttackTick, c->LastStepTick, c->LastThinkTick})
        EXPECT_EQ(t, w.Now());
    w.Advance(30);
    c->EndProcess();
    EXPECT_EQ(c->GetLifeState(), LS_END);
    EXPECT_EQ(c->EndTick, w.Now());
    // The creature is both ended and a corpse here, and the reset has to undo the two separately:
    // the life state and the state byte in the basic data.
    c->BasicData.State = 3;
    c->ResetBattleAttribs();
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
    EXPECT_EQ(c->BasicData.State, 0);
}

// A leader with two clones, the first of which has a clone of its own.
struct Family {
    // The pointers are borrowed from the world, which owns the creatures, so a Family must not be
    // used after its world is gone. All but the leader are marked as clones before they are
    // linked.
    explicit Family(CreatureWorld& w) {
        leader = w.AddCreature(10, 10, RACE_MONSTER, "LEADER");
        first = w.AddCreature(11, 10, RACE_MONSTER, "CLONE1");
        second = w.AddCreature(12, 10, RACE_MONSTER, "CLONE2");
        grandchild = w.AddCreature(13, 10, RACE_MONSTER, "CLONE3");
        for (TestCreature* c : {first, second, grandchild}) c->boClone = 1;
        leader->AddMember(first);
        leader->AddMember(second);
        first->AddMember(grandchild);
    }
    // The leader comes first here, which is not the order in which the family dies.
    std::vector<TestCreature*> All() const { return {leader, first, second, grandchild}; }
    TestCreature *leader, *first, *second, *grandchild;
};

// Only the leader receives the command. The deaths of the other three, down to the clone of a
// clone, must follow from it and carry the original killer as sender, not the leader that passed
// it on.
TEST(LifeObject, ALeadersDeathKillsItsClonesWithTheSameSenderAndOnDieOnlyForAForeignSender) {
    ScopedEventScripts scripts({"OnDie"});
    CreatureWorld w;
    Family f(w);
    TestObject* killer = w.AddObserver(10, 12);
    std::vector<std::pair<int32_t, uint16_t>> effects;  // sender id, effect number of each feature change
    killer->onMessage = [&](int32_t, uint16_t msg, TBasicData& s, TSubData&) {
        if (msg == FM_CHANGEFEATURE) effects.push_back({s.Id, s.EffectNumber});
    };
    std::vector<std::string> sounds;
    // A handler slot holds one function, so the earlier handler is captured by copy and called
    // first. Without that, this assignment would end the recording of effects.
    killer->onMessage = [&, prev = killer->onMessage](int32_t r, uint16_t msg, TBasicData& s, TSubData& sub) {
        prev(r, msg, s, sub);
        if (msg == FM_SOUND) sounds.push_back(sub.Text);
    };
    for (TestCreature* c : f.All()) {
        c->SetScript(1);
        c->SoundDie = 9;
    }
    // A hidden leader has to become visible when it dies, which costs one feature message of its
    // own in the count below.
    f.leader->BasicData.Hidden = 1;
    w.Advance(5);
    f.leader->CommandChangeCharState(3, killer->BasicData);
    for (TestCreature* c : f.All()) {
        SCOPED_TRACE(GetFixedText(c->BasicData.Name));
        EXPECT_EQ(c->GetLifeState(), LS_DIE);
        EXPECT_EQ(c->BasicData.State, 3);
        EXPECT_EQ(c->DieTick, w.Now());
    }
    ASSERT_EQ(scripts.CountOf("OnDie"), 4u);
    for (const auto& call : scripts.calls) EXPECT_EQ(call.Sender, killer);
    // Members die, each with its own members first, before their leader's own OnDie.
    const std::vector<TestCreature*> order = {f.grandchild, f.first, f.second, f.leader};
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(scripts.calls[i].Self, order[i]) << i;
    EXPECT_EQ(sounds.size(), 4u);
    EXPECT_EQ(sounds[0], "9.wav");
    EXPECT_EQ(f.leader->BasicData.Hidden, 0);
    // Each clone shows effect 1 once; the leader unhides; every one announces its state.
    size_t cloneEffects = 0;
    // Adds 1 for each message that carries effect 1 and 0 for the others.
    for (const auto& [id, effect] : effects) cloneEffects += effect == 1;
    EXPECT_EQ(cloneEffects, 3u);
    // Eight in all: three clone effects, one unhiding and four state changes. A cascade that
    // reached a creature twice would raise the number.
    EXPECT_EQ(effects.size(), 3u + 1u + 4u);
    for (TestCreature* c : f.All()) EXPECT_EQ(c->BasicData.EffectNumber, 0) << "the effect is shown once";

    // Killed by its own hand (its own basic data as sender): the same death without OnDie.
    scripts.calls.clear();
    TestCreature* lone = w.AddCreature(14, 12);
    lone->SetScript(1);
    // The script is set, so OnDie could run. It is the sender being the creature itself that holds
    // it back.
    lone->CommandChangeCharState(3, lone->BasicData);
    EXPECT_EQ(lone->GetLifeState(), LS_DIE);
    EXPECT_EQ(scripts.CountOf("OnDie"), 0u);
    // Any other state only changes the byte and tells the view.
    TestCreature* other = w.AddCreature(15, 12);
    other->SetScript(1);
    effects.clear();
    // The sender is foreign and the script is set, so the missing OnDie comes from the state
    // alone: 5 is not the death state 3.
    other->CommandChangeCharState(5, killer->BasicData);
    EXPECT_EQ(other->BasicData.State, 5);
    EXPECT_EQ(other->GetLifeState(), LS_NONE);
    EXPECT_EQ(effects.size(), 1u);
    EXPECT_EQ(scripts.CountOf("OnDie"), 0u);
}

// Unlike a change to state 3, this leaves the state byte, the view and the scripts alone. Code
// that looks only at the state byte will still take the creature for a living one.
TEST(LifeObject, SelfKillChangesOnlyTheLifeState) {
    ScopedEventScripts scripts({"OnDie"});
    CreatureWorld w;
    TestCreature* c = w.AddCreature(10, 10);
    c->SetScript(1);
    TestObject* watcher = w.AddObserver(11, 11);
    // Taken after the watcher and the creature are both in place, so messages from their
    // appearance do not count.
    const size_t seen = watcher->received.size();
    c->CommandSelfKill();
    EXPECT_EQ(c->GetLifeState(), LS_DIE);
    EXPECT_EQ(c->BasicData.State, 0) << "it still looks alive";
    EXPECT_EQ(watcher->received.size(), seen) << "nothing is sent";
    EXPECT_TRUE(scripts.calls.empty());
}

TEST(LifeObject, ALeadersEndMarksItsClonesAndAClonesEndOrFreeLeavesItsLeader) {
    CreatureWorld w;
    Family f(w);
    // Tries to close a circle, which would make a cascade through the members run without end. It
    // must be refused on both sides: no leader is set, and no member list is created.
    f.grandchild->AddMember(f.leader);
    EXPECT_EQ(f.leader->GetLeader(), nullptr) << "no leader joins its own clones";
    EXPECT_EQ(f.grandchild->Members(), nullptr);
    f.grandchild->EndProcess();
    // A leader that has lost its last clone keeps an empty list, whereas one that has ended has
    // none at all. Callers of Members must be ready for both.
    EXPECT_EQ(f.first->Members()->size(), 0u);
    EXPECT_EQ(f.grandchild->GetLeader(), nullptr);
    EXPECT_EQ(f.grandchild->boAllowDelete, 0) << "a clone's own end deletes nobody";
    // Ending works downwards only: the clones still linked are unlinked and marked for deletion,
    // while the grandchild that ended before them stays unmarked.
    f.leader->EndProcess();
    EXPECT_EQ(f.leader->Members(), nullptr);
    for (TestCreature* c : {f.first, f.second}) {
        EXPECT_EQ(c->boAllowDelete, 1);
        EXPECT_EQ(c->GetLeader(), nullptr);
    }
    // Freed in either order, neither side keeps a link to the other.
    CreatureWorld v;
    Family g(v);
    // The first clone is both a member and a leader, so freeing it tests both directions at once:
    // it must vanish from its leader's list and from its own clone's leader link. The pointer
    // g.first must not be followed afterwards.
    for (auto& o : v.objects)
        if (o.get() == g.first) RetireObject(std::move(o));
    EmptyGraveyard();
    ASSERT_EQ(g.leader->Members()->size(), 1u);
    EXPECT_EQ((*g.leader->Members())[0], g.second);
    EXPECT_EQ(g.grandchild->GetLeader(), nullptr);
}

// --- work kinds ------------------------------------------------------------------------------

TEST(LifeObject, EachWorkKindTracesItsLineAndFinishesButTheWalk) {
    struct Case {
        uint8_t kind;
        std::vector<std::string> args;
        const char* trace;
        bool finished;
        std::function<void(TestCreature*, TestObject*)> check;
    };
    // Several rows name a user, object or map that does not exist here. Such a work still traces
    // its line and is finished, so a wrong name cannot block the box. Only the walk stays, because
    // it needs more than one step.
    const std::vector<Case> cases = {
        {WK_ATTACK, {"10021"}, "MOB ATTACK ID:10021", true, nullptr},
        {WK_GOTOXY,
         {"30", "20"},
         "MOB GOTOXY (30,20)",
         false,
         [](TestCreature* c, TestObject*) {
             // The walk keeps its target in the attack skill, not in the work, which is why every
             // row gets an AI before its work is added.
             EXPECT_EQ(c->GetAttackSkill()->PointX, 30);
             EXPECT_EQ(c->GetAttackSkill()->PointY, 20);
             EXPECT_EQ(c->BasicData.Dir, DR_2) << "one step toward the point: a turn";
         }},
        {WK_SAY, {"hello"}, "MOB SAY", true, [](TestCreature*, TestObject* o) { EXPECT_EQ(o->CountOf(FM_SAY), 1u); }},
        {WK_SOUND, {"7"}, "MOB SOUND", true, [](TestCreature*, TestObject* o) { EXPECT_EQ(o->CountOf(FM_SOUND), 0u); }},
        {WK_SELFKILL,
         {},
         "MOB SELFKILL",
         true,
         [](TestCreature* c, TestObject*) { EXPECT_EQ(c->GetLifeState(), LS_DIE); }},
        {WK_CHANGESTATE,
         {"6"},
         "MOB CHANGESTATE",
         true,
         [](TestCreature* c, TestObject*) { EXPECT_EQ(c->BasicData.State, 6); }},
        {WK_SENDCENTERMSG, {"NOBODY", "hi"}, "MOB SENDCENTERMSG", true, nullptr},
        {WK_CHANGESTEP, {"DOOR", "true"}, "MOB CHANGESTEP", true, nullptr},
        {WK_MOVESPACE, {"NOBODY", "USER", "1", "5", "5"}, "MOB MOVESPACE", true, nullptr},
        {WK_MAPREGEN, {"1"}, "MOB MAPREGEN", true, nullptr},
        {WK_MOVEATTACK, {"10021"}, "MOB MOVEATTACK ID:10021", true, nullptr},
        {WK_ALLOWHIT, {"false"}, "MOB ALLOWHIT", true, [](TestCreature* c, TestObject*) { EXPECT_EQ(c->boHit, 0); }},
        {WK_REGEN, {"map", "GHOST", "5", "6", "2", "0", "true"}, "MOB REGEN", true, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.trace);
        TManagerList maps;  // the map regeneration asks the map list, which has no map 1 here
        ScopedManagerList mapScope(&maps);
        CreatureWorld w;
        ScopedTraceCapture trace;
        TestCreature* c = w.AddCreature(20, 20);
        c->WithAttackSkill();
        TestObject* watcher = w.AddObserver(22, 22);
        c->AddWorkSet(k.kind, k.args, 0);
        c->Update(w.Now());
        // Exactly one line is allowed, so a work that traced twice or reported a failure in
        // addition would be noticed.
        ASSERT_EQ(trace.Lines().size(), 1u);
        EXPECT_TRUE(trace.Has(k.trace)) << trace.Lines()[0];
        EXPECT_EQ(c->WorkBox.Count(), k.finished ? 0u : 1u);
        if (k.check) k.check(c, watcher);
    }
    // A kind outside the table traces nothing and is finished.
    CreatureWorld w;
    ScopedTraceCapture trace;
    TestCreature* c = w.AddCreature(20, 20);
    GiveRunningWork(c);
    TWorkSet odd;
    // Passed straight to ExecuteWork, while the box holds a different, running work. That one
    // becoming idle shows that an unknown kind still ends the current work.
    odd.Kind = 14;
    c->ExecuteWork(odd);
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_TRUE(c->IsWorkIdle());
}

TEST(LifeObject, AWalkWorkHoldsTheBoxUntilArrival) {
    CreatureWorld w;
    ScopedTraceCapture trace;
    TestCreature* c = w.AddCreature(20, 20);
    TAttackSkill* ai = c->WithAttackSkill();
    c->AddWorkSet(WK_GOTOXY, {"20", "23"}, 0);
    c->AddWorkSet(WK_CHANGESTATE, {"7"}, 0);
    c->Update(w.Now());
    // Fifty more ticks of updates must not start the second work, although it was added without
    // delay.
    for (int i = 0; i < 5; ++i) {
        w.Advance(10);
        c->Update(w.Now());
    }
    EXPECT_EQ(trace.Lines().size(), 1u) << "the second work waits while the walk runs";
    // Reaching (20, 23) is not enough: it takes one more call on the own cell to finish the work.
    // The limit of 10 keeps a failed walk from looping forever.
    for (int i = 0; i < 10 && !c->IsWorkIdle(); ++i) c->GotoXyStep(ai->PointX, ai->PointY);
    EXPECT_EQ(c->BasicData.Y, 23);
    EXPECT_TRUE(c->IsWorkIdle());
    c->Update(w.Now());
    EXPECT_TRUE(trace.Has("MOB CHANGESTATE"));

    // A creature without an AI (a guild guard) cannot walk there: the walk is given up at once.
    TestCreature* guard = w.AddCreature(30, 30);
    // If the walk stayed in the box, the attack behind it would never run. Two updates, one for
    // each work, must leave the box empty and the guard where it was.
    guard->AddWorkSet(WK_GOTOXY, {"30", "35"}, 0);
    guard->AddWorkSet(WK_ATTACK, {"10021"}, 0);
    guard->Update(w.Now());
    guard->Update(w.Now());
    EXPECT_EQ(guard->WorkBox.Count(), 0u);
    EXPECT_EQ(guard->BasicData.Y, 30);
}

TEST(LifeObject, UpdateAppliesADelayedMagicHitOnceItIsDue) {
    CreatureWorld w;
    TestCreature* c = w.AddCreature(20, 20);
    TSubData sub;
    sub.AttackerId = 10020;
    sub.Delay = 10;
    sub.HitData.AttackerRace = RACE_USER;
    sub.HitData.DamageBody = sub.HitData.DamageExp = 100;
    c->AttackedMagics().AddAttackedMagic(sub);
    // One tick short of the delay of 10, so the hit must still be pending. The next tick makes it
    // due, and 100 damage takes Life from 1000 to 900.
    w.Advance(9);
    c->Update(w.Now());
    EXPECT_EQ(c->Life, 1000);
    w.Advance(1);
    c->Update(w.Now());
    EXPECT_EQ(c->Life, 900);
    // The hit is entered in the damage table under the attacker's id and then leaves the pending
    // list, so it cannot be applied twice.
    EXPECT_EQ(c->GetMaxDamager(), 10020);
    EXPECT_EQ(c->AttackedMagics().PendingCount(), 0);
}

TEST(LifeObject, RegenWorkAddsOneMonsterOnlyForTrueOrFalse) {
    // A table with a single monster, so the name in the work can be found. It outlives the worlds
    // created in the loop.
    ScopedGlobal<TMonsterClass> table{MonsterClass, std::make_unique<TMonsterClass>()};
    table->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(), {{"GHOST", {{"Life", "300"}}}}));
    // The flag, and the regeneration flag of the added monster (-1: none is added).
    const std::vector<std::pair<std::string, int>> cases = {{"true", 1}, {"false", 0}, {"TRUE", -1}, {"x", -1}};
    for (const auto& [flag, regen] : cases) {
        CreatureWorld w;
        TestCreature* c = w.AddCreature(20, 20);
        c->AddWorkSet(WK_REGEN, {"map", "GHOST", "5", "6", "2", "0", flag}, 0);
        c->Update(w.Now());
        // A rejected flag does not hold up the box: the work counts as done whether or not a
        // monster was added.
        EXPECT_EQ(c->WorkBox.Count(), 0u);
        TMonsterList* list = w.map->MonsterList();
        // The creature that runs the work is not in this list, so the count covers only what the
        // work added.
        ASSERT_EQ(list->Count(), regen < 0 ? 0 : 1) << flag;
        if (regen < 0) continue;
        const auto* ghost = dynamic_cast<const TMonster*>(list->At(0));
        ASSERT_NE(ghost, nullptr);
        EXPECT_EQ(ghost->KindName(), "GHOST");
        EXPECT_EQ(ghost->BaseX, 5);
        EXPECT_EQ(ghost->BaseY, 6);
        EXPECT_EQ(ghost->SpawnWidth, 2);
        EXPECT_EQ(ghost->boRegen, regen) << flag;
        list->Clear();
    }
}

TEST(LifeObject, CentreMessageWorkReachesOnlyTheNamedOnlineUser) {
    PlayerWorld world;
    TManager* map = world.AddMap(1, 200, 200);
    ASSERT_NE(world.Login(1, "Sojin"), nullptr);
    ASSERT_NE(world.Login(2, "Minho"), nullptr);
    world.Messages(1);
    world.Messages(2);
    auto c = std::make_unique<TestCreature>(map, AllocMonsterId(), 50, 50);
    c->StartProcess();
    // The list takes over ownership and hands back a base pointer, so mob is only borrowed and c
    // is empty from here on.
    TestCreature* mob = static_cast<TestCreature*>(map->MonsterList()->Append(std::move(c)));
    mob->AddWorkSet(WK_SENDCENTERMSG, {"Sojin", "gather at the gate"}, 0);
    // No such user is logged in. The text must be dropped without going to somebody else, and the
    // work still ends.
    mob->AddWorkSet(WK_SENDCENTERMSG, {"Nobody", "lost words"}, 0);
    mob->Update(CurTick());
    mob->Update(CurTick());
    EXPECT_EQ(mob->WorkBox.Count(), 0u);
    auto allMessages = [&](uint32_t id) {
        std::vector<std::string> texts;
        for (const auto& r : world.Records(id))
            if (const auto* m = harness::As<harness::SmKindText>(r)) texts.push_back(m->Text);
        return texts;
    };
    // Comparing the whole list also rules out a second copy and the text meant for the unknown
    // user.
    EXPECT_EQ(allMessages(1), std::vector<std::string>{"gather at the gate"});
    EXPECT_TRUE(allMessages(2).empty());
}

// --- world events ----------------------------------------------------------------------------

TEST(LifeObject, WorldEventsHoldAndReviveAnNpcThroughItsLifeStateOnly) {
    PlayerWorld world;
    ScopedWorldTables tables;
    testsupport::TempDir dir{true};
    TManager* map1 = world.AddMap(1, 200, 200);
    TManager* map2 = world.AddMap(2, 200, 200);
    // Builds one parameter row with two names, each paired with its own number: first with kind1
    // and second with kind2. The code serves both as the row key and as the Code column.
    auto action = [](const char* code, const char* first, const char* second, const char* kind1,
                     const char* kind2) -> FixtureRow {
        return {code,
                {{"Code", code},
                 {"NameParam1", first},
                 {"NameParam2", second},
                 {"NumberParam1", kind1},
                 {"NumberParam2", kind2}}};
    };
    // Both tables must be written before LoadFromFile, which takes no path. In row 5 HERMIT is the
    // first name and is held; in row 6 it is the second and is revived. GHOST is never placed, so
    // row 5 also covers a name that matches nothing.
    dir.Write("Init/Event.SDB", MakeTable("Index", TEventClass::EventColumns(),
                                          {{"1", {{"Kind", "2"}, {"NameParam", "WOLF"}, {"ParamCode", "6"}}}}));
    dir.Write("Init/EventParam.SDB",
              MakeTable("Index", TEventClass::ParamColumns(),
                        {action("5", "HERMIT", "GHOST", "4", "3"), action("6", "WOLF", "HERMIT", "3", "4")}));
    TEventClass events;
    events.LoadFromFile();
    // The creature is started before its list takes it over. The two end up on different maps, so
    // row 6 has to find its objects across maps.
    auto place = [](TObjectList* list, TManager* map, const char* name, uint8_t race) {
        auto c = std::make_unique<TestCreature>(map, AllocMonsterId(), 50, 50, race, name);
        c->StartProcess();
        return static_cast<TestCreature*>(list->Append(std::move(c)));
    };
    TestCreature* hermit = place(map1->NpcList(), map1, "HERMIT", RACE_NPC);
    TestCreature* wolf = place(map2->MonsterList(), map2, "WOLF", RACE_MONSTER);

    events.RunObjectEvent(5);
    EXPECT_EQ(hermit->GetLifeState(), LS_HOLD);
    EXPECT_EQ(hermit->BasicData.State, 0) << "the basic-data state byte is not the life state";
    // Set by hand because a TestCreature does not get there by itself. Waiting is the one state
    // from which the revival below starts.
    hermit->SetLifeState(LS_NPCWAIT);  // as the NPC kind does once off its map
    events.RunObjectEvent(5);
    EXPECT_EQ(hermit->GetLifeState(), LS_NPCWAIT) << "a waiting NPC is not held again";

    // The same row 6 is run in two ways. As a monster event it only clears the wolf's regeneration
    // flag, while as an object event further down it marks the wolf for deletion.
    events.RunMonsterEvent(6);
    EXPECT_EQ(wolf->boRegen, 0) << "the monster's death stops its return";
    EXPECT_EQ(wolf->boAllowDelete, 0);
    EXPECT_EQ(hermit->GetLifeState(), LS_END) << "revived from waiting";
    // Put back to a normal state, so that a revival by the second run would show as a change to
    // LS_END.
    hermit->SetLifeState(LS_NONE);
    events.RunObjectEvent(6);
    EXPECT_EQ(wolf->boAllowDelete, 1);
    EXPECT_EQ(hermit->GetLifeState(), LS_NONE) << "only a waiting NPC is revived";
}

}  // namespace
