/*
 * Tests the creature AI in TAttackSkill by placing a Fighter in a small world, advancing the clock
 * by exact tick counts and running one think at a time. Fighter replaces hits, shots, area kills
 * and magic picks with counters, while turning and walking still happen on the map. Where an exact
 * draw matters, the random source is scripted. The tests set ticks, life, pending ids and states
 * directly before the think that reads them, so the order of those lines matters. The follow tests
 * run among logged-in players instead of in a CreatureWorld.
 */
#include "common/creatures/CreatureFixture.h"

#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "common/gamedata/RandomTestSupport.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A creature that counts what the AI makes it do instead of fighting for real.
class Fighter : public TestCreature {
public:
    using TestCreature::TestCreature;
    void CommandHit(uint32_t) override { ++swings; }
    // Reports success on every call, so the AI takes each shot as fired.
    bool CommandBow(const TMagicData&, TBasicObject*) override {
        ++shots;
        return true;
    }
    void KillObjectAt(int32_t x, int32_t y) override { kills.emplace_back(x, y); }
    // The pick is counted even when battleMagic is empty and false is returned, so magicPicks
    // measures how often the AI asked, not how often it got a magic.
    bool PickBattleMagic(std::string& viewName) override {
        ++magicPicks;
        viewName = battleMagic;
        return !battleMagic.empty();
    }

    // Running totals that nothing resets; to learn what one think did, compare them before and
    // after it.
    int swings = 0, shots = 0, magicPicks = 0;
    std::vector<std::pair<int32_t, int32_t>> kills;
    std::string battleMagic;
};

// The world owns the fighter through w.objects; the returned pointer is valid until that entry is
// retired. With `start` false the creature stays in LS_INIT, which the refusal tests need.
Fighter* AddFighter(CreatureWorld& w, uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER, bool start = true) {
    auto f = std::make_unique<Fighter>(w.map.get(), AllocMonsterId(), x, y, race);
    Fighter* raw = f.get();
    w.objects.push_back(std::move(f));
    // A monster may step every 2 x WalkSpeed ticks, so 10 makes a step due after 20 ticks. That is
    // why most tests advance the clock by 20 before a think.
    raw->WalkSpeed = 10;
    raw->WithAttackSkill();
    if (start) raw->StartProcess();
    return raw;
}

// The braces zero the other fields, so the attack magic differs between tests by its type alone.
TMagicData MagicOfType(int32_t type) {
    TMagicData m{};
    m.MagicType = type;
    return m;
}

// Fails inside the draw itself, to drive the AI's error handling from within a think.
class ThrowingRandom final : public RandomSource {
public:
    uint32_t NextU32() override { throw std::runtime_error("draw failed"); }
};

// What one think made the creature do, seen from outside.
enum class Act { None, Shot, Swing, Turn, Closer, Away };

// The names are indexed by the enum value, so both lists must keep the same order.
const char* ActName(Act a) {
    static const char* names[] = {"none", "shot", "swing", "turn", "closer", "away"};
    return names[int(a)];
}

// ---- The shooter's volley machine -------------------------------------------------------------

// The target is put `d` cells south of the shooter before each think, so that the distance
// follows a script whatever the shooter's own steps were.
struct ShooterRow {
    int32_t d;
    // Applies to the first think of a row; the repeats come 20 ticks apart.
    uint32_t advance;  // ticks before the think
    int repeat;
    Act act;  // what each of the repeated thinks does
    // Ready and ShotsLeft are compared once per row, after its last repeat.
    uint8_t readyAfter;
    int32_t shotsLeftAfter;
};

// Runs the whole script on one shooter in one world, so Ready, ShotsLeft and the timers carry over
// from row to row. A row inserted in the middle shifts the timing of those after it.
void RunShooterScript(int32_t magicType, const std::vector<ShooterRow>& rows) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 20, 20);
    TestObject* u = w.AddObserver(20, 24);
    TAttackSkill* ai = c->GetAttackSkill();
    ai->SetAttackMagic(MagicOfType(magicType));
    ai->SetTarget(u->BasicData.Id);
    ASSERT_EQ(c->GetLifeState(), LS_ATTACK);

    for (size_t i = 0; i < rows.size(); ++i) {
        const ShooterRow& r = rows[i];
        for (int n = 0; n < r.repeat; ++n) {
            SCOPED_TRACE("row " + std::to_string(i) + " think " + std::to_string(n));
            w.Advance(n == 0 ? r.advance : 20);
            // The target is moved to the shooter's present column and d rows below it, which
            // cancels any step the shooter took in the think before.
            u->MoveTo(c->BasicData.X, uint16_t(c->BasicData.Y + r.d));
            const int32_t dist = GetLargeLength(c->BasicData.X, c->BasicData.Y, u->BasicData.X, u->BasicData.Y);
            // Direction, counters and distance are taken after the target has moved and before the
            // think, so that a difference afterwards is the shooter's own doing.
            const uint16_t dir = c->BasicData.Dir;
            const int shots = c->shots, swings = c->swings;
            ASSERT_TRUE(ai->ProcessAttack(w.Now()));
            const int32_t after = GetLargeLength(c->BasicData.X, c->BasicData.Y, u->BasicData.X, u->BasicData.Y);
            // The order decides which act is reported when several things change at once: a shot
            // or swing comes before a change of distance, and a turn counts only if nothing else
            // happened. The target stands still during the think, so a changed distance means that
            // the shooter stepped.
            Act act = c->shots != shots         ? Act::Shot
                      : c->swings != swings     ? Act::Swing
                      : after < dist            ? Act::Closer
                      : after > dist            ? Act::Away
                      : c->BasicData.Dir != dir ? Act::Turn
                                                : Act::None;
            EXPECT_STREQ(ActName(act), ActName(r.act));
            EXPECT_EQ(c->GetLifeState(), LS_ATTACK);
        }
        EXPECT_EQ(ai->Ready, r.readyAfter) << "row " << i;
        EXPECT_EQ(ai->ShotsLeft, r.shotsLeftAfter) << "row " << i;
    }
}

// With the start at 0, the volley's shots fall at 20, 40, 60, 80 and 100. The fourth row thinks at
// 600, exactly 500 ticks after the last shot, and Ready is still 0; the next, at 620, finds the
// pause over. ShotsLeft is back at 5 as soon as the fifth shot is gone.
TEST(AttackSkillShooter, TypeFiveShootsInRangeClosesInBetweenVolleysAndBacksOffWhenClose) {
    RunShooterScript(5, {
                            {4, 20, 5, Act::Shot, 0, 5},    // 3..5: a volley of five, then the pause
                            {4, 20, 1, Act::Closer, 0, 5},  // between volleys it closes in
                            {1, 20, 1, Act::Swing, 0, 5},   // and fights in melee
                            {1, 460, 1, Act::Swing, 0, 5},  // 500 ticks after the volley: still pausing
                            {1, 20, 1, Act::Swing, 1, 5},   // past the pause: ready again
                            {2, 20, 1, Act::Turn, 1, 5},    // at 2 it turns away toward the point 4 cells off
                            {2, 20, 1, Act::Away, 1, 5},    // and backs off
                            {1, 20, 1, Act::Turn, 1, 5},    // at 1 as well
                            {1, 20, 1, Act::Away, 1, 5},
                            {3, 20, 1, Act::Turn, 1, 5},  // in range it faces the target again
                            {3, 20, 5, Act::Shot, 0, 5},
                        });
}

// The last shot falls at 100 and the shooter is ready again at 620, where the approach time
// starts. At 1620 exactly 1000 ticks have passed and it still steps; at 1640 the approach has
// failed, which clears Ready and sets ShotsLeft to 10. Five of those go off at distance 8, and the
// last five need the target in range again.
TEST(AttackSkillShooter, AFailedApproachMakesTheNextVolleyTenShotsFromAnyDistance) {
    RunShooterScript(5, {
                            {4, 20, 5, Act::Shot, 0, 5},
                            {8, 520, 1, Act::Closer, 1, 5},  // ready again; the approach is timed from here
                            {8, 20, 3, Act::Closer, 1, 5},   // beyond 5 it steps on every think
                            {8, 940, 1, Act::Closer, 1, 5},  // 1000 ticks after becoming ready: still trying
                            {8, 20, 1, Act::None, 0, 10},    // later: the approach failed
                            {8, 20, 1, Act::Closer, 1, 10},  // the pause is long over: ready at once
                            {8, 20, 5, Act::Shot, 1, 5},     // while more than five are left, from any distance
                            {8, 20, 1, Act::Closer, 1, 5},   // the rest only in range
                            {4, 20, 5, Act::Shot, 0, 5},
                        });
}

// The last shot falls at 100. The fourth row thinks at 400, exactly 300 ticks later, and is still
// pausing; at 420 Ready is set, but that think does not shoot yet. The next volley starts one
// think later.
TEST(AttackSkillShooter, TypeElevenStandsStillBetweenVolleysAndPausesThreeHundred) {
    RunShooterScript(11, {
                             {4, 20, 5, Act::Shot, 0, 5},
                             {6, 20, 1, Act::None, 0, 5},   // no closing in
                             {1, 20, 1, Act::None, 0, 5},   // no swing
                             {4, 260, 1, Act::None, 0, 5},  // 300 ticks after the volley: still pausing
                             {4, 20, 1, Act::None, 1, 5},
                             {4, 20, 5, Act::Shot, 0, 5},
                         });
}

// ---- Targets ----------------------------------------------------------------------------------

TEST(AttackSkillTargets, SetTargetRefusalsAndTheTakenTarget) {
    struct Case {
        const char* name;
        uint8_t state;  // LifeState before the call (0 keeps the unstarted creature)
        bool ownId;
        bool accepted;
    } cases[] = {
        {"idle takes it", LS_NONE, false, true}, {"attacking switches", LS_ATTACK, false, true},
        {"own id", LS_NONE, true, false},        {"not yet placed", LS_INIT, false, false},
        {"following", LS_FOLLOW, false, false},  {"dead", LS_DIE, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w;
        // StartProcess would take the creature out of LS_INIT, so the "not yet placed" row leaves
        // it unstarted.
        Fighter* c = AddFighter(w, 10, 10, RACE_MONSTER, k.state != LS_INIT);
        TestObject* u = w.AddObserver(12, 10);
        TAttackSkill* ai = c->GetAttackSkill();
        c->SetLifeState(k.state);
        // AutoMode and boOwnTarget start at the opposite of what an accepted target sets, so the
        // checks below can tell a change from a value that was there before.
        c->WorkBox.AutoMode = 1;
        ai->boOwnTarget = 0;
        // Moves the clock off the setup time, so that TargetTick can match Now() only if the call
        // wrote it.
        w.Advance(77);
        ai->SetTarget(k.ownId ? c->BasicData.Id : u->BasicData.Id);
        if (k.accepted) {
            EXPECT_EQ(ai->Target, u->BasicData.Id);
            EXPECT_EQ(c->GetLifeState(), LS_ATTACK);
            EXPECT_EQ(ai->boOwnTarget, 1);
            EXPECT_EQ(ai->TargetTick, w.Now());
            EXPECT_FALSE(c->IsAutoMode());
        } else {
            // A refusal must leave everything alone: no target, the same state, and auto mode
            // still on.
            EXPECT_EQ(ai->Target, 0);
            EXPECT_EQ(c->GetLifeState(), k.state);
            EXPECT_TRUE(c->IsAutoMode());
        }
    }
}

// Dropping the target with id 0 ends the AI's attack but does not touch the work box, whose
// commands have a life of their own.
TEST(AttackSkillTargets, DroppingTheTargetGoesIdleAndLeavesTheRunningWork) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 10, 10);
    TestObject* u = w.AddObserver(12, 10);
    TAttackSkill* ai = c->GetAttackSkill();
    ai->SetTarget(u->BasicData.Id);
    c->AddWorkSet(WK_ATTACK, {std::to_string(u->BasicData.Id)}, 0);
    // Set by hand as if the queued attack were being carried out; the drop below must neither stop
    // nor remove it.
    c->WorkBox.State = TWorkBox::WS_RUN;
    ai->SetTarget(0);
    EXPECT_EQ(ai->Target, 0);
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
    EXPECT_EQ(c->WorkBox.State, TWorkBox::WS_RUN);
    EXPECT_EQ(c->WorkBox.Count(), 1u);
}

// A help target differs from an own one: the creature goes to LS_MOVEATTACK instead of LS_ATTACK,
// and boOwnTarget becomes 0. An id that is already the current target is refused, so the state
// does not fall back from attacking to approaching.
TEST(AttackSkillTargets, HelpTargetRefusals) {
    struct Case {
        const char* name;
        uint8_t state;
        int which;  // 0 the user, 1 own id, 2 id 0, 3 the current target
        bool accepted;
    } cases[] = {
        {"idle helps", LS_NONE, 0, true}, {"not yet placed", LS_INIT, 0, false},
        {"dead", LS_DIE, 0, false},       {"own id", LS_NONE, 1, false},
        {"id 0", LS_NONE, 2, false},      {"current target", LS_ATTACK, 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w;
        Fighter* c = AddFighter(w, 10, 10);
        TestObject* u = w.AddObserver(12, 10);
        TAttackSkill* ai = c->GetAttackSkill();
        if (k.which == 3) ai->SetTarget(u->BasicData.Id);
        c->SetLifeState(k.state);
        // Zero except in the "current target" row, where it is the user's id; a refusal must keep
        // either value.
        const int32_t before = ai->Target;
        ai->SetHelpTarget(k.which == 1 ? c->BasicData.Id : k.which == 2 ? 0 : u->BasicData.Id);
        if (k.accepted) {
            EXPECT_EQ(ai->Target, u->BasicData.Id);
            EXPECT_EQ(ai->boOwnTarget, 0);
            EXPECT_EQ(c->GetLifeState(), LS_MOVEATTACK);
        } else {
            EXPECT_EQ(ai->Target, before);
            EXPECT_EQ(c->GetLifeState(), k.state);
        }
    }
}

// ---- Groups -----------------------------------------------------------------------------------

struct Group {
    // Declared before the pointers below, which refer to objects living in this world and must not
    // be used once those are freed.
    CreatureWorld w;
    Fighter* boss;
    Fighter* near;  // sees the user
    Fighter* far;   // out of the user's sight
    TestObject* user;
    Group() {
        user = w.AddObserver(10, 10);
        near = AddFighter(w, 12, 10);
        boss = AddFighter(w, 14, 10);
        far = AddFighter(w, 40, 40);
        // Sets up both directions of the link: the list through which the boss hands targets down,
        // and the Boss pointer through which a member hands its own target up.
        for (Fighter* m : {near, far}) {
            boss->GetAttackSkill()->AddGroupMember(m);
            m->GetAttackSkill()->SetBoss(boss);
        }
    }
};

// One SetTarget on a member travels up to the boss and from there down to the other member. The
// helpers get it with boOwnTarget 0 and start approaching, while the struck member keeps its own
// claim and attacks at once.
TEST(AttackSkillGroup, AStruckMemberHandsItsAttackerUpAndTheGroupMovesToAttack) {
    Group g;
    TAttackSkill* nearAi = g.near->GetAttackSkill();
    TAttackSkill* bossAi = g.boss->GetAttackSkill();
    TAttackSkill* farAi = g.far->GetAttackSkill();
    nearAi->SetTarget(g.user->BasicData.Id);

    EXPECT_EQ(g.near->GetLifeState(), LS_ATTACK);
    EXPECT_EQ(nearAi->boOwnTarget, 1);
    for (TAttackSkill* helper : {bossAi, farAi}) {
        EXPECT_EQ(helper->Target, g.user->BasicData.Id);
        EXPECT_EQ(helper->boOwnTarget, 0);
    }
    EXPECT_EQ(g.boss->GetLifeState(), LS_MOVEATTACK);
    EXPECT_EQ(g.far->GetLifeState(), LS_MOVEATTACK);

    g.w.Advance(40);
    // The boss stands 4 cells from the user and switches to attacking; the far member cannot see
    // the user yet and goes on approaching.
    bossAi->ProcessMoveAttack(g.w.Now());
    farAi->ProcessMoveAttack(g.w.Now());
    EXPECT_EQ(g.boss->GetLifeState(), LS_ATTACK);     // in sight: attacks
    EXPECT_EQ(g.far->GetLifeState(), LS_MOVEATTACK);  // still walking to it

    // Brings the user to about 4 cells from the far member, so sight alone can now turn its
    // approach into an attack.
    g.user->MoveTo(36, 40);
    g.w.Advance(40);
    farAi->ProcessMoveAttack(g.w.Now());
    EXPECT_EQ(g.far->GetLifeState(), LS_ATTACK);
}

// boOwnTarget decides who may cancel: a member that found the target itself takes it back from the
// others when it drops it, a member that was handed the target does not.
TEST(AttackSkillGroup, DroppingAnOwnTargetCancelsItForTheMembersThatHoldIt) {
    Group g;
    TAttackSkill* nearAi = g.near->GetAttackSkill();
    TAttackSkill* bossAi = g.boss->GetAttackSkill();
    TAttackSkill* farAi = g.far->GetAttackSkill();
    nearAi->SetTarget(g.user->BasicData.Id);
    // The near member holds the user as its own target, so this drop also clears the far member,
    // which held the same id.
    nearAi->SetTarget(0);
    EXPECT_EQ(farAi->Target, 0);
    EXPECT_EQ(g.far->GetLifeState(), LS_NONE);
    EXPECT_EQ(bossAi->Target, g.user->BasicData.Id);  // the cancel reaches the members only

    // A handed-down target dropped by a member cancels nothing.
    TestObject* other = g.w.AddObserver(38, 40);
    // Now the far member is the source: the boss replaces the user with this target, and the near
    // member receives it as a handed-down one.
    farAi->SetTarget(other->BasicData.Id);
    ASSERT_EQ(nearAi->Target, other->BasicData.Id);
    ASSERT_EQ(nearAi->boOwnTarget, 0);
    nearAi->SetTarget(0);
    EXPECT_EQ(farAi->Target, other->BasicData.Id);
    EXPECT_EQ(bossAi->Target, other->BasicData.Id);

    // A member holding another target keeps it when the group's target is cancelled.
    nearAi->SetTarget(g.user->BasicData.Id);
    // Written straight into the field, because SetTarget would hand this target round the group
    // and leave no member with a different one.
    farAi->Target = other->BasicData.Id;
    nearAi->SetTarget(0);
    EXPECT_EQ(farAi->Target, other->BasicData.Id);
}

// Each block removes one side's AI and checks that the other side keeps no pointer to it; a
// pointer left behind would be followed at the next hand-over of a target.
TEST(AttackSkillGroup, LinksAreUndoneWhicheverSideGoesFirst) {
    {
        Group g;
        g.boss->SetAttackSkill(nullptr);
        EXPECT_EQ(g.near->GetAttackSkill()->Boss, nullptr);
        EXPECT_EQ(g.far->GetAttackSkill()->Boss, nullptr);
    }
    {
        Group g;
        TAttackSkill* bossAi = g.boss->GetAttackSkill();
        g.near->SetAttackSkill(nullptr);
        // The group outlives the loss of one member, so it can still pass targets to those left.
        ASSERT_TRUE(bossAi->Group);
        EXPECT_EQ(bossAi->Group->Members, std::vector<TLifeObject*>{g.far});
        bossAi->SetTarget(g.user->BasicData.Id);  // hands it to the one member left
        EXPECT_EQ(g.far->GetAttackSkill()->Target, g.user->BasicData.Id);
    }
}

// Frees one creature of the world at once, as the graveyard pass does.
void Free(CreatureWorld& w, TBasicObject* gone) {
    for (auto& o : w.objects)
        if (o.get() == gone) RetireObject(std::move(o));
    // Empties the graveyard now instead of at a later pass, so the checks that follow run against
    // an object that is really gone. The pointer passed in must not be used after this.
    EmptyGraveyard();
}

// The boss has two kinds of dependants here: a group member linked through the AI, and a clone
// linked through AddMember. Freeing the boss must clear both links and leave the clone with the
// very AI object it had before.
TEST(AttackSkillGroup, ABossFreedBeforeItsMemberAndItsCloneLeavesNoLinkBehind) {
    Group g;
    Fighter* clone = AddFighter(g.w, 15, 10);
    clone->boClone = 1;
    g.boss->AddMember(clone);
    // Remembered before the boss goes, to prove afterwards that the clone's AI was neither
    // replaced nor freed with the boss.
    TAttackSkill* cloneAi = clone->GetAttackSkill();
    Free(g.w, g.boss);
    EXPECT_EQ(g.near->GetAttackSkill()->Boss, nullptr);
    EXPECT_EQ(clone->GetLeader(), nullptr);
    ASSERT_EQ(clone->GetAttackSkill(), cloneAi);
    EXPECT_EQ(cloneAi->Owner, clone);

    // A member's own target would be handed up to its boss: nothing may reach the freed one.
    g.near->GetAttackSkill()->SetTarget(g.user->BasicData.Id);
    EXPECT_EQ(g.near->GetLifeState(), LS_ATTACK);
    cloneAi->SetTarget(g.user->BasicData.Id);
    g.w.Advance(20);
    // A think after the boss is gone shows that the clone's AI still works on its own owner and
    // target.
    EXPECT_TRUE(cloneAi->ProcessAttack(g.w.Now()));
    EXPECT_EQ(cloneAi->Target, g.user->BasicData.Id);
}

// ---- Escape -----------------------------------------------------------------------------------

TEST(AttackSkillEscape, TheFarthestWalkableOfTenCellsAroundBecomesTheFleePoint) {
    // Owner at (20, 20), attacker at (20, 24); candidates are (14 + a, 14 + b) for draws a, b.
    struct Case {
        const char* name;
        // Draws 0, 0 give (14, 14), 10 rows from the attacker, which beats the other candidates.
        // If that cell is blocked, 6, 1 give (20, 15), 9 rows off. In the tie row 2, 0 and 10, 0
        // give (16, 14) and (24, 14), both 4 columns and 10 rows away, and the first stays.
        std::deque<uint32_t> draws;  // ten (x, y) pairs
        int32_t pointX, pointY;      // the point afterwards ((0, 0) = untouched)
    } cases[] = {
        {"farthest wins", {6, 6, 0, 0, 11, 11, 6, 2, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, 14, 14},
        {"a blocked cell is passed by", {0, 0, 6, 1, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, 20, 15},
        {"ties keep the first", {2, 0, 10, 0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, 16, 14},
        {"only its own cell", {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The blocked map is chosen by comparing the row's name, so renaming that row means
        // changing this string too.
        const bool blockCorner = std::string(k.name) == "a blocked cell is passed by";
        CreatureWorld w(64, 64, [&](int x, int y) { return uint8_t(blockCorner && x == 14 && y == 14 ? 1 : 0); });
        Fighter* c = AddFighter(w, 20, 20);
        TestObject* u = w.AddObserver(20, 24);
        TAttackSkill* ai = c->GetAttackSkill();
        // (0, 0) serves as the mark for "no point chosen", which the last row expects because its
        // draws name nothing but the creature's own cell.
        ai->PointX = ai->PointY = 0;
        // Holds exactly ten pairs; an eleventh candidate would find the source dry and fail the
        // test.
        ScopedRandomSource rnd(Scripted(k.draws));
        ai->SetEscapeTarget(u->BasicData.Id);
        // The creature goes into flight even when no candidate was usable and the point stayed as
        // it was.
        EXPECT_EQ(c->GetLifeState(), LS_ESCAPE);
        EXPECT_EQ(ai->Target, u->BasicData.Id);
        EXPECT_EQ(ai->PointX, k.pointX);
        EXPECT_EQ(ai->PointY, k.pointY);
    }
}

// Two refusals: its own id leaves an idle creature idle, and an attacker out of sight ends the
// attack that was running.
TEST(AttackSkillEscape, AnAttackerOutOfSightOrOwnIdLeavesNoFlight) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 20, 20);
    TestObject* u = w.AddObserver(50, 50);
    TAttackSkill* ai = c->GetAttackSkill();
    ai->SetEscapeTarget(c->BasicData.Id);
    EXPECT_EQ(ai->Target, 0);
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
    // Starts from LS_ATTACK so that the fall to LS_NONE is visible; from an idle creature the call
    // would seem to do nothing.
    c->SetLifeState(LS_ATTACK);
    ai->SetEscapeTarget(u->BasicData.Id);
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
}

TEST(AttackSkillEscape, AWeakMonsterFleesFromWhoeverStruckOrSawIt) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 20, 20);
    TestObject* u = w.AddObserver(20, 24);
    TAttackSkill* ai = c->GetAttackSkill();
    ai->boAttack = 1;
    ai->EscapeLife = 100;
    // Life equal to EscapeLife already counts as weak.
    c->Life = 100;
    ai->PendingAttacker = u->BasicData.Id;
    // The flee point picked here does not matter, because it is overwritten below; a seeded source
    // is enough.
    ScopedRandomSource rnd(Seeded(7));
    EXPECT_EQ(ai->AttackProcessNone(w.Now()), -1);
    EXPECT_EQ(c->GetLifeState(), LS_ESCAPE);
    EXPECT_EQ(ai->PendingAttacker, 0);

    // A fleeing monster walks to its point and is idle there, or after 2000 ticks at most.
    ai->PointX = 20;
    ai->PointY = 18;
    // Restarts the time limit of the flight together with the new point two cells north.
    ai->WanderTick = w.Now();
    for (int i = 0; i < 3 && c->GetLifeState() == LS_ESCAPE; ++i) {
        w.Advance(20);
        ai->ProcessEscape(w.Now());
    }
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
    EXPECT_EQ(c->BasicData.Y, 18);

    c->SetLifeState(LS_ESCAPE);
    // A point 40 columns away cannot be reached in one think, so the end of the flight here comes
    // from the time limit alone: 2001 ticks are past 2000.
    ai->PointX = 60;
    w.Advance(2001);
    ai->ProcessEscape(w.Now());
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
    // Giving up also restarts the wander timer, so the creature does not pick a wander point
    // straight away.
    EXPECT_EQ(ai->WanderTick, w.Now());
}

// ---- Idle -------------------------------------------------------------------------------------

TEST(AttackSkillIdle, PendingTargetsInTheirOrder) {
    // Shows which pending id wins: a weak creature flees, from the sighted user before the
    // attacker; a healthy one takes the sighted user if it attacks on its own, else its attacker.
    struct Case {
        const char* name;
        uint8_t autoAttack, attack;
        int32_t life;  // EscapeLife is 100
        bool sighted, attacker;
        uint8_t state;
        bool targetIsSighted;
    } cases[] = {
        {"auto attack takes the sighted user", 1, 1, 500, true, true, LS_ATTACK, true},
        {"without auto attack the attacker", 0, 1, 500, true, true, LS_ATTACK, false},
        {"weak flees from the sighted user first", 1, 1, 100, true, true, LS_ESCAPE, true},
        {"weak flees from the attacker", 1, 1, 100, false, true, LS_ESCAPE, false},
        {"no fighting: both forgotten", 1, 0, 500, true, true, LS_NONE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w;
        Fighter* c = AddFighter(w, 20, 20);
        TestObject* seen = w.AddObserver(20, 24);
        TestObject* striker = w.AddObserver(22, 20);
        TAttackSkill* ai = c->GetAttackSkill();
        ai->boAutoAttack = k.autoAttack;
        ai->boAttack = k.attack;
        ai->EscapeLife = 100;
        // 100 equals EscapeLife and is weak; 500 is healthy.
        c->Life = k.life;
        ai->PendingSighted = k.sighted ? seen->BasicData.Id : 0;
        ai->PendingAttacker = k.attacker ? striker->BasicData.Id : 0;
        ai->WanderTick = w.Now();  // no wander pick in the way
        ScopedRandomSource rnd(Seeded(3));
        ai->AttackProcessNone(w.Now());
        EXPECT_EQ(c->GetLifeState(), k.state);
        // In the row without fighting nobody becomes the target, so targetIsSighted has no meaning
        // there.
        if (k.state != LS_NONE) {
            EXPECT_EQ(ai->Target, k.targetIsSighted ? seen->BasicData.Id : striker->BasicData.Id);
        }
        if (k.attack == 0) {
            EXPECT_EQ(ai->PendingSighted, 0);
            EXPECT_EQ(ai->PendingAttacker, 0);
        }
    }
}

// The wander point is the centre plus a draw minus half of ActionWidth. With a width of 10 the
// draws run from 0 to 9 and the offsets from -5 to 4. The centre is the start position, or the
// boss once there is one.
TEST(AttackSkillIdle, MonstersWanderAroundStartOrBossWhateverTheAutoMode) {
    CreatureWorld w;
    Fighter* boss = AddFighter(w, 30, 30);
    Fighter* c = AddFighter(w, 20, 20);
    TAttackSkill* ai = c->GetAttackSkill();
    // Auto mode is on throughout, and the monster wanders all the same; for an NPC it would
    // prevent the pick.
    c->WorkBox.AutoMode = 1;
    c->ActionWidth = 10;
    const uint32_t picked = w.Now() - 2000;
    ai->WanderTick = picked;
    ai->AttackProcessNone(w.Now());
    EXPECT_EQ(ai->WanderTick, picked);  // 2000 ticks are not more than 2000

    {
        // 9 and 2 give the point (24, 17).
        ScopedRandomSource rnd(Scripted({9, 2}));
        w.Advance(1);
        EXPECT_EQ(ai->AttackProcessNone(w.Now()), -1);  // a pick makes no step
        EXPECT_EQ(ai->WanderTick, w.Now());
        EXPECT_EQ(ai->PointX, 20 + 9 - 5);
        EXPECT_EQ(ai->PointY, 20 + 2 - 5);
    }
    // Steps come every 2 x WalkSpeed ticks after the last.
    c->LastStepTick = w.Now();
    w.Advance(19);
    EXPECT_EQ(ai->AttackProcessNone(w.Now()), -1);
    w.Advance(1);
    EXPECT_EQ(ai->AttackProcessNone(w.Now()), WALK_DONE);
    EXPECT_EQ(c->LastStepTick, w.Now());

    // A member wanders around its boss.
    ai->SetBoss(boss);
    w.Advance(2001);
    // 0 and 9 are the two ends of the range, giving (25, 34) around the boss at (30, 30).
    ScopedRandomSource rnd(Scripted({0, 9}));
    ai->AttackProcessNone(w.Now());
    EXPECT_EQ(ai->PointX, 30 - 5);
    EXPECT_EQ(ai->PointY, 30 + 4);
}

// When a pick is due but not allowed, WanderTick is still restarted, so the NPC waits another full
// interval instead of trying again on the next think.
TEST(AttackSkillIdle, NpcsWanderEveryThreeThousandTicksUnlessScriptedOrAuto) {
    struct Case {
        const char* name;
        bool autoMode, walking;
        bool picks;
    } cases[] = {
        {"free", false, false, true},
        {"auto mode", true, false, false},
        {"scripted walk", false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w;
        Fighter* c = AddFighter(w, 20, 20, RACE_NPC);
        TAttackSkill* ai = c->GetAttackSkill();
        c->ActionWidth = 4;
        c->WorkBox.AutoMode = k.autoMode;
        if (k.walking) {
            c->AddWorkSet(WK_GOTOXY, {"25", "25"}, 0);
            // A walk command that is being carried out blocks the pick, so that wandering does not
            // pull the NPC off its script.
            c->WorkBox.State = TWorkBox::WS_RUN;
        }
        // 7 lies outside what the draws can give (21, 19), so an untouched point is easy to tell
        // from a picked one.
        ai->PointX = ai->PointY = 7;
        ai->WanderTick = w.Now() - 3001;
        // In the two rows without a pick these draws stay unused, which the source does not mind.
        ScopedRandomSource rnd(Scripted({3, 1}));
        ai->AttackProcessNone(w.Now());
        EXPECT_EQ(ai->WanderTick, w.Now());
        EXPECT_EQ(ai->PointX, k.picks ? 20 + 3 - 2 : 7);
        EXPECT_EQ(ai->PointY, k.picks ? 20 + 1 - 2 : 7);
        // Between picks an NPC steps toward its point every 200 ticks.
        c->LastStepTick = w.Now();
        // WalkSpeed is 10 here too, yet the NPC waits 200 ticks where a monster would wait 20. The
        // step comes in all three cases, toward (7, 7) where nothing was picked.
        w.Advance(199);
        EXPECT_EQ(ai->AttackProcessNone(w.Now()), -1);
        w.Advance(1);
        EXPECT_EQ(ai->AttackProcessNone(w.Now()), WALK_DONE);
    }
}

// An exception inside an idle think must not escape: the call returns -1, logs the number of the
// sub-step that failed, writes one dump and leaves the creature idle.
TEST(AttackSkillIdle, AFailingSubStepIsLoggedWithItsNumberAndADump) {
    testsupport::TempDir dir(true);
    ResetDumpWriter();
    ScopedLogCapture log;
    CreatureWorld w;
    Fighter* c = AddFighter(w, 20, 20);
    TAttackSkill* ai = c->GetAttackSkill();
    // 2001 ticks make a wander pick due, so the think reaches the draw that throws.
    ai->WanderTick = w.Now() - 2001;
    {
        ScopedRandomSource rnd(std::make_unique<ThrowingRandom>());
        EXPECT_EQ(ai->AttackProcessNone(w.Now()), -1);
    }
    EXPECT_TRUE(log.Contains("AttackProcessNone failed_5"));
    size_t dumps = 0;
    // Which of the four file names is used is left open; exactly one must exist, with the size of
    // one BasicData record.
    for (int n = 0; n < 4; ++n)
        if (dir.Exists("DUMP" + std::to_string(n) + ".BIN")) {
            ++dumps;
            EXPECT_EQ(dir.Read("DUMP" + std::to_string(n) + ".BIN").size(), BasicDataLayout::kSize);
        }
    EXPECT_EQ(dumps, 1u);
    EXPECT_EQ(c->GetLifeState(), LS_NONE);
    // Repeated at the end so that the dump state of this test is not carried into the next one.
    ResetDumpWriter();
}

// ---- Random re-targeting ----------------------------------------------------------------------

TEST(AttackSkillRetarget, TypeOnePicksTheKthUserOfTheViewAndKeepsItsTargetOtherwise) {
    // The view holds the users newest first, then the others (the creature itself too).
    struct Case {
        const char* name;
        // 1000 ticks are enough for a draw and 999 are not, unlike the wander timers, which must
        // be exceeded.
        uint32_t waited;
        uint32_t k;        // the draw; -1 for none made
        int expectedUser;  // index into the users (oldest first), -1 the first target kept
    } cases[] = {
        {"k = 0 takes the newest user", 1000, 0, 2},         {"k = 1", 1000, 1, 1},
        {"k names the target itself", 1000, 2, 0},           {"k = u names no user", 1000, 3, 0},
        {"before 1000 ticks no draw", 999, uint32_t(-1), 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w;
        Fighter* c = AddFighter(w, 20, 20);
        std::vector<TestObject*> users = {w.AddObserver(20, 22), w.AddObserver(22, 20), w.AddObserver(18, 20)};
        w.AddObserver(20, 18, RACE_MONSTER);
        ASSERT_EQ(c->ViewObjects().size(), 5u);  // the creature itself among the others
        // Pins the order the expectations rest on: k = 0 is users[2], k = 1 is users[1] and k = 2
        // is users[0], the target held already. k = 3 falls on an entry that is no user, so the
        // target stays.
        ASSERT_EQ(c->ViewObjects()[0], users[2]);
        TAttackSkill* ai = c->GetAttackSkill();
        ai->AttackType = 1;
        ai->SetTarget(users[0]->BasicData.Id);
        const uint32_t set = w.Now();
        w.Advance(k.waited);
        std::deque<uint32_t> draws;
        // In the row without a draw the script stays empty, so a draw made too early fails the
        // test as a dry source.
        if (k.k != uint32_t(-1)) draws.push_back(k.k);
        ScopedRandomSource rnd(Scripted(draws));
        ASSERT_TRUE(ai->ProcessAttack(w.Now()));
        EXPECT_EQ(ai->Target, users[size_t(k.expectedUser)]->BasicData.Id);
        // A draw restarts the timer even if it leaves the target as it was, so the next draw is a
        // full interval away.
        EXPECT_EQ(ai->TargetTick, k.k == uint32_t(-1) ? set : w.Now());
    }
}

// Type 1 looks for another user in view and goes on attacking; type 0 gives up, which shows as a
// false result, a target of 0 and an idle state.
TEST(AttackSkillRetarget, ALostTargetIsReplacedByTheFirstUserOnlyForTypeOne) {
    for (uint8_t type : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(type));
        CreatureWorld w;
        Fighter* c = AddFighter(w, 20, 20);
        TestObject* gone = w.AddObserver(20, 22);
        TestObject* other = w.AddObserver(22, 20);
        TAttackSkill* ai = c->GetAttackSkill();
        ai->AttackType = type;
        ai->SetTarget(gone->BasicData.Id);
        gone->BasicData.Hidden = 1;  // a hidden target counts as lost
        w.Advance(20);
        const bool kept = ai->ProcessAttack(w.Now());
        EXPECT_EQ(kept, type == 1);
        EXPECT_EQ(ai->Target, type == 1 ? other->BasicData.Id : 0);
        EXPECT_EQ(c->GetLifeState(), type == 1 ? LS_ATTACK : LS_NONE);
    }
}

// Losing the target means three things together: ProcessAttack returns false, Target becomes 0 and
// the creature goes idle.
TEST(AttackSkillAttack, WhenTheTargetCountsAsLost) {
    struct Case {
        const char* name;
        int how;  // 0 in sight, 1 out of sight, 2 hidden byte, 3 hidden state, 4 a corpse
        bool seesHidden;
        bool lost;
    } cases[] = {
        {"in sight", 0, false, false},
        {"out of sight", 1, false, true},
        {"hidden", 2, false, true},
        {"hidden by its state", 3, false, true},
        {"hidden, but seen through", 2, true, false},
        {"a dead creature", 4, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w;
        Fighter* c = AddFighter(w, 20, 20);
        TestCreature* t = w.AddCreature(23, 20);
        // The special magic is known in every row, but the creature learns it only where
        // seesHidden is set; that row shows that Hidden alone does not lose the target.
        ScopedSpecialMagics sight({{"MOB", "EYE", SPECIAL_SEEHIDDEN}});
        if (k.seesHidden) c->MagicTable().SetMagics("EYE");
        TAttackSkill* ai = c->GetAttackSkill();
        ai->SetTarget(t->BasicData.Id);
        // An id that nothing in view carries, written directly so that the state stays LS_ATTACK.
        if (k.how == 1) ai->Target = 99999;
        if (k.how == 2) t->BasicData.Hidden = 1;
        if (k.how == 3) t->BasicData.State = 6;
        // The corpse is still on the map and in view; its life state alone makes it a lost target.
        if (k.how == 4) t->SetLifeState(LS_DIE);
        const int32_t held = ai->Target;
        w.Advance(20);
        EXPECT_EQ(ai->ProcessAttack(w.Now()), !k.lost);
        EXPECT_EQ(ai->Target, k.lost ? 0 : held);
        EXPECT_EQ(c->GetLifeState(), k.lost ? LS_NONE : LS_ATTACK);
    }
}

TEST(AttackSkillAttack, AWeakMonsterFleesAndAnNpcSwingsOrStepsEveryFiftyTicks) {
    {
        CreatureWorld w;
        Fighter* c = AddFighter(w, 20, 20);
        TestObject* u = w.AddObserver(21, 20);
        TAttackSkill* ai = c->GetAttackSkill();
        ai->EscapeLife = 300;
        ai->SetTarget(u->BasicData.Id);
        // Lowered to the EscapeLife limit only after the target is taken, so the think starts in
        // LS_ATTACK and has to choose flight over the swing at a neighbour.
        c->Life = 300;
        ScopedRandomSource rnd(Seeded(11));
        EXPECT_TRUE(ai->ProcessAttack(w.Now()));
        EXPECT_EQ(c->GetLifeState(), LS_ESCAPE);
        EXPECT_EQ(c->swings, 0);
    }
    CreatureWorld w;
    Fighter* npc = AddFighter(w, 20, 20, RACE_NPC);
    TestObject* u = w.AddObserver(21, 20);
    TAttackSkill* ai = npc->GetAttackSkill();
    ai->SetTarget(u->BasicData.Id);
    // The NPC starts out not facing the user, yet one think is enough to turn and swing; a monster
    // spends a whole think on the turn.
    EXPECT_TRUE(ai->ProcessAttack(w.Now()));
    EXPECT_EQ(npc->BasicData.Dir, DR_2);  // turned and swung in the same think
    EXPECT_EQ(npc->swings, 1);

    u->MoveTo(26, 20);
    // Starts the step interval here: at 49 ticks the NPC stays on column 20, at 50 it moves to 21.
    npc->LastStepTick = w.Now();
    w.Advance(49);
    ai->ProcessAttack(w.Now());
    EXPECT_EQ(npc->BasicData.X, 20);
    w.Advance(1);
    ai->ProcessAttack(w.Now());
    EXPECT_EQ(npc->BasicData.X, 21);
    EXPECT_EQ(npc->LastStepTick, w.Now());
}

// The steps add up to 499, 500, 999 and 1000 ticks, so picks fall at 500 and 1000 exactly. The
// user, standing in view, hears one FM_SAYUSEMAGIC for each of them.
TEST(AttackSkillAttack, ABattleNpcChangesItsMagicEveryFiveHundredTicksAndNamesIt) {
    CreatureWorld w;
    Fighter* npc = AddFighter(w, 20, 20, RACE_NPC);
    TestObject* u = w.AddObserver(21, 20);
    npc->boBattle = 1;
    npc->battleMagic = "MAGIC";
    TAttackSkill* ai = npc->GetAttackSkill();
    // Starts the interval now, so that the first think at 499 ticks is too early.
    ai->MagicPickTick = w.Now();
    ai->SetTarget(u->BasicData.Id);
    const uint32_t steps[] = {499, 1, 499, 1};
    const int picks[] = {0, 1, 1, 2};
    for (size_t i = 0; i < 4; ++i) {
        w.Advance(steps[i]);
        ai->ProcessAttack(w.Now());
        EXPECT_EQ(npc->magicPicks, picks[i]) << i;
        EXPECT_EQ(u->CountOf(FM_SAYUSEMAGIC), size_t(picks[i])) << i;
    }
}

// The leader goes for good while its clone waits for its own turn: the clone's AI is its own
// and goes on steering the clone.
TEST(AttackSkillClones, ACloneOutlivesItsLeaderOnAnAiOfItsOwn) {
    CreatureWorld w;
    Fighter* boss = AddFighter(w, 30, 30);
    Fighter* leader = AddFighter(w, 20, 20);
    Fighter* clone = AddFighter(w, 21, 20);
    TestObject* u = w.AddObserver(22, 20);
    leader->GetAttackSkill()->SetBoss(boss);
    clone->boClone = 1;
    leader->AddMember(clone);
    TAttackSkill* own = clone->GetAttackSkill();
    // Leader and clone must have separate AI objects; a shared one would vanish with the leader.
    ASSERT_NE(own, leader->GetAttackSkill());

    Free(w, leader);
    // The leader was itself a member of the boss's group, and its end must take it off that list
    // as well.
    EXPECT_TRUE(boss->GetAttackSkill()->Group->Members.empty());
    ASSERT_EQ(clone->GetAttackSkill(), own);
    EXPECT_EQ(own->Owner, clone);
    EXPECT_EQ(clone->GetLeader(), nullptr);
    EXPECT_TRUE(clone->boAllowDelete);  // its leader's end takes it along

    clone->CommandAttack(u->BasicData.Id);
    EXPECT_EQ(clone->GetLifeState(), LS_ATTACK);
    // Faces the clone toward its target beforehand, so the single think below swings instead of
    // turning.
    clone->BasicData.Dir = uint16_t(GetViewDirection(21, 20, 22, 20));
    w.Advance(20);
    EXPECT_TRUE(own->ProcessAttack(w.Now()));
    EXPECT_EQ(clone->swings, 1);
}

// The id belongs to nothing in view, which would make another creature drop it and go idle. A
// clone keeps both target and state and still returns true, as if the target were held.
TEST(AttackSkillRetarget, ACloneThatLosesItsTargetDoesNothing) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 20, 20);
    TAttackSkill* ai = c->GetAttackSkill();
    c->boClone = 1;
    ai->Target = 12345;
    c->SetLifeState(LS_ATTACK);
    EXPECT_TRUE(ai->ProcessAttack(w.Now()));
    EXPECT_EQ(ai->Target, 12345);
    EXPECT_EQ(c->GetLifeState(), LS_ATTACK);
}

// ---- Line move --------------------------------------------------------------------------------

TEST(AttackSkillLineMove, ThePointIsTheLastWalkableCellAlongTheLineWithinTheGrid) {
    struct Case {
        const char* name;
        uint16_t x, y;
        int32_t dx, dy;
        // The wall fills the whole column. From x = 10 a wall at 15 ends the line at 14, and one
        // at 11 leaves the point on the creature's own cell, which counts as arrived.
        int32_t wallX;  // a blocked column, -1 none
        // With strides of 5 the point runs from 10 to 60, because 65 lies off the 64-cell grid.
        // The diagonal from (60, 58) ends after three strides at (63, 61), when x reaches its edge
        // first.
        int32_t pointX, pointY;
        bool arrived;
    } cases[] = {
        {"no direction: on the point at once", 10, 10, 0, 0, -1, 10, 10, true},
        {"east to the edge", 10, 10, 1, 0, -1, 63, 10, false},
        {"west to the edge", 10, 10, -1, 0, -1, 0, 10, false},
        {"diagonal stops at the first edge", 60, 58, 1, 1, -1, 63, 61, false},
        {"long strides stop short of the edge", 10, 10, 5, 0, -1, 60, 10, false},
        {"a wall ends it", 10, 10, 1, 0, 15, 14, 10, false},
        {"a wall ahead: stays", 10, 10, 1, 0, 11, 10, 10, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CreatureWorld w(64, 64, [&](int x, int) { return uint8_t(x == k.wallX ? 1 : 0); });
        Fighter* c = AddFighter(w, k.x, k.y);
        TAttackSkill* ai = c->GetAttackSkill();
        // The point starts on the creature's own cell, which makes the call look for the next
        // point along the line.
        ai->PointX = k.x;
        ai->PointY = k.y;
        EXPECT_EQ(ai->ProcessLineMove(w.Now(), k.dx, k.dy), k.arrived);
        EXPECT_EQ(ai->PointX, k.pointX);
        EXPECT_EQ(ai->PointY, k.pointY);
    }
}

TEST(AttackSkillLineMove, AMonsterTurnsThenSweepsSevenCellsAheadAndWalks) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 10, 10);
    TAttackSkill* ai = c->GetAttackSkill();
    ai->PointX = 10;
    ai->PointY = 10;
    w.Advance(20);
    // The first think sets the point to the far edge and spends itself on turning east, so nothing
    // is swept yet.
    EXPECT_FALSE(ai->ProcessLineMove(w.Now(), 1, 0));
    EXPECT_EQ(c->BasicData.Dir, DR_2);
    EXPECT_TRUE(c->kills.empty());

    w.Advance(20);
    EXPECT_FALSE(ai->ProcessLineMove(w.Now(), 1, 0));
    // Compared in order, with the creature's own cell among the seven. The sweep and the step to
    // column 11 happen in the same think.
    const std::vector<std::pair<int32_t, int32_t>> swept = {{11, 10}, {10, 10}, {12, 10}, {10, 11},
                                                            {11, 11}, {12, 11}, {12, 9}};
    EXPECT_EQ(c->kills, swept);
    EXPECT_EQ(c->BasicData.X, 11);
    EXPECT_EQ(ai->PointX, 63);  // the point stays while the monster is not on it
}

// ---- Move to a point, follow ------------------------------------------------------------------

TEST(AttackSkillMovePoint, ArrivalRestoresTheSavedStateAndTimeRunsOutAfter1500) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 10, 10);
    TAttackSkill* ai = c->GetAttackSkill();
    // Only stores the point and the state to return to; LS_MOVEPOINT has to be set separately, as
    // the next line does.
    ai->SetMovePoint(0, 13, 10, LS_ATTACK);
    c->SetLifeState(LS_MOVEPOINT);
    for (int i = 0; i < 5 && c->GetLifeState() == LS_MOVEPOINT; ++i) {
        w.Advance(20);
        ai->ProcessMovePoint(w.Now());
    }
    EXPECT_EQ(c->GetLifeState(), LS_ATTACK);  // within one cell is enough
    // One cell short of column 13, so two steps from column 10 are enough.
    EXPECT_EQ(c->BasicData.X, 12);
    EXPECT_EQ(ai->ArrivalTick, w.Now());

    ai->SetMovePoint(0, 60, 60, LS_ATTACK);
    c->SetLifeState(LS_MOVEPOINT);
    // The second point is far out of reach, so only time can end this move: 1500 ticks still count
    // as under way, 1501 do not.
    w.Advance(1500);
    ai->ProcessMovePoint(w.Now());
    EXPECT_EQ(c->GetLifeState(), LS_MOVEPOINT);
    w.Advance(1);
    ai->ProcessMovePoint(w.Now());
    EXPECT_EQ(c->GetLifeState(), LS_NONE);  // no target: idle
}

// Unlike the move to a saved point, being one cell away is not enough here. The creature needs two
// steps to row 12, and a third think then finds it on the point.
TEST(AttackSkillMovePoint, MoveToArrivesOnlyOnThePointItself) {
    CreatureWorld w;
    Fighter* c = AddFighter(w, 10, 10);
    TAttackSkill* ai = c->GetAttackSkill();
    ai->PointX = 10;
    ai->PointY = 12;
    bool arrived = false;
    int thinks = 0;
    for (; thinks < 6 && !arrived; ++thinks) {
        w.Advance(20);
        arrived = ai->ProcessMoveTo(w.Now());
    }
    EXPECT_TRUE(arrived);
    EXPECT_EQ(thinks, 3);  // two steps, then the arrival
    EXPECT_EQ(ai->ArrivalTick, w.Now());
}

// A follower among real players: the user list finds the followed user by name.
struct FollowWorld : PlayerWorld {
    // The maps are made before the login below because members are initialised in order of
    // declaration, and the user is placed on map 1.
    TManager* map = AddMap(1, 64, 64);
    TManager* otherMap = AddMap(2, 64, 64);
    TUser* user = LoginAt(1, "HERO", 1, 20, 20);
    std::unique_ptr<Fighter> owned;
    Fighter* c = nullptr;
    FollowWorld() {
        // Starts three rows south of the user. The creature is owned here and not by a world's
        // object list, so the destructor has to retire it.
        owned = std::make_unique<Fighter>(map, AllocMonsterId(), 20, 23);
        c = owned.get();
        c->WalkSpeed = 10;
        c->WithAttackSkill();
        c->StartProcess();
        c->GetAttackSkill()->SetFollowName("HERO");
    }
    // Runs before the PlayerWorld base is torn down, so the creature is handed over while its map
    // and the players still exist.
    ~FollowWorld() { RetireObject(std::move(owned)); }
};

TEST(AttackSkillFollow, AFollowerClosesInAndSwingsNextToItsUser) {
    FollowWorld f;
    ASSERT_TRUE(f.user);
    TAttackSkill* ai = f.c->GetAttackSkill();
    ASSERT_EQ(f.c->GetLifeState(), LS_FOLLOW);
    // Two steps take the follower from row 23 to row 21, next to the user on row 20; the limit of
    // six thinks only keeps a failure from looping forever.
    for (int i = 0; i < 6 && f.c->swings == 0; ++i) {
        TickClock::Advance(20);
        ai->ProcessFollow(TickClock::Ticks());
    }
    EXPECT_EQ(f.c->swings, 1);
    EXPECT_EQ(f.c->BasicData.Y, 21);
    EXPECT_EQ(f.c->BasicData.Dir, DR_0);
    // Swinging does not turn the follow into an attack: state and name stay, so it goes on
    // following after the blow.
    EXPECT_EQ(f.c->GetLifeState(), LS_FOLLOW);
    EXPECT_EQ(ai->FollowName, "HERO");
}

// An attacking shooter gives up an approach after 1000 ticks and gets ten shots for it. A
// following one, after 5000, still steps closer and keeps ShotsLeft at 5.
TEST(AttackSkillFollow, AFollowingShooterHasNoApproachLimit) {
    FollowWorld f;
    ASSERT_TRUE(f.user);
    TAttackSkill* ai = f.c->GetAttackSkill();
    ai->SetAttackMagic(MagicOfType(5));
    ai->Ready = 1;
    ai->ApproachTick = TickClock::Ticks();
    // Already facing north toward the user, so the think is free to step instead of turning.
    f.c->BasicData.Dir = DR_0;
    // Out of range, far past any approach time: it keeps closing in; in range it shoots.
    TickClock::Advance(5000);
    // Only the user's coordinate is changed, without a move on the map: from row 23 to row 14 is
    // out of shooting range.
    f.user->BasicData.Y = 14;  // 9 cells off
    ai->ProcessFollow(TickClock::Ticks());
    EXPECT_EQ(f.c->BasicData.Y, 22);
    EXPECT_EQ(ai->Ready, 1);
    EXPECT_EQ(ai->ShotsLeft, 5);
    // The follower now stands on row 22, so row 18 is 4 cells off and inside the range of 3 to 5.
    f.user->BasicData.Y = 18;  // 4 cells off
    TickClock::Advance(20);
    ai->ProcessFollow(TickClock::Ticks());
    EXPECT_EQ(f.c->shots, 1);
}

// Whatever the cause, the name is cleared, and boKeepAfterFollow decides the rest: a kept follower
// goes idle, the other is marked for deletion and stays in LS_FOLLOW until it is removed.
TEST(AttackSkillFollow, ALostUserEndsTheFollow) {
    struct Case {
        const char* name;
        int how;  // 0 logged out, 1 dead, 2 on another map
        uint8_t keep;
    } cases[] = {
        {"logged out, deleted", 0, 0},
        {"logged out, kept", 0, 1},
        {"dead", 1, 1},
        {"another map", 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        FollowWorld f;
        ASSERT_TRUE(f.user);
        TAttackSkill* ai = f.c->GetAttackSkill();
        ai->boKeepAfterFollow = k.keep;
        ai->SetTarget(77);  // a follower takes no targets
        EXPECT_EQ(ai->Target, 0);
        if (k.how == 0) f.Logout(1);
        if (k.how == 1) f.user->ActionState = AS_DEAD;
        // Changes the number alone; the user is not really taken off the first map.
        if (k.how == 2) f.user->ServerId = f.otherMap->ServerId;
        ai->ProcessFollow(TickClock::Ticks());
        EXPECT_TRUE(ai->FollowName.empty());
        EXPECT_EQ(f.c->GetLifeState(), k.keep ? LS_NONE : LS_FOLLOW);
        EXPECT_EQ(f.c->boAllowDelete, k.keep ? 0 : 1);
        // Restored so that the teardown finds the user on the map it really stands on.
        if (k.how == 2) f.user->ServerId = f.map->ServerId;
    }
}

}  // namespace
