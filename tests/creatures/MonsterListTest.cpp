/*
 * Checks how a map's monster list updates, creates, finds and removes its members. Each test
 * builds a 64 by 64 map and a table of four monster kinds, fills that map's list and drives it
 * tick by tick, so that order, counts and monster fields can be compared after a known number of
 * updates. The turn-taking tests fill the list with recording members instead of monsters and read
 * the shared log after a pass. The monster table and the update budget are global state, so scoped
 * objects hold them for one test, and the budget must be set before the passes that depend on it.
 */
#include "creatures/uMonster.h"

#include "common/creatures/CreatureFixture.h"
#include "common/TestSupport.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMonster.h"
#include "platform/HugePageArena.h"
#include "world/uManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A stand-in member that records the order of its updates, and can throw.
class Recorder : public TBasicObject {
public:
    // The log is held by reference, so the recorders of one list write into a single sequence, and
    // that sequence shows the order in which the list visited them.
    Recorder(std::vector<int>& log, int index) : log_(log), index_(index) {
        // The index goes into the name so that a log line about a failed update can be matched to
        // one member, such as REC1.
        Initial("REC" + std::to_string(index), "REC");
    }
    void Update(uint32_t curTick) override {
        TBasicObject::Update(curTick);
        // Recorded before the throw, so a failing member still shows up in the log of the pass in
        // which it failed.
        log_.push_back(index_);
        if (throws) throw std::runtime_error("boom");
    }
    bool throws = false;

private:
    std::vector<int>& log_;
    int index_;
};

// The constructor body fills the table after the members exist. Tests that name a kind outside
// these four, such as Ghost, rely on its absence here.
struct ListWorld {
    explicit ListWorld(const std::function<uint8_t(int, int)>& flags = nullptr) : world(64, 64, flags) {
        table->LoadFromBytes(MakeTable("Name", TMonsterClass::Columns(),
                                       {{"Rabbit", {{"Life", "100"}}},
                                        {"A", {{"Life", "100"}}},
                                        {"B", {{"Life", "100"}}},
                                        {"Dragon", {{"Life", "900"}}}}));
    }
    TMonsterList& List() { return *world.map->MonsterList(); }
    // The list owns the recorders and the returned pointers only observe them. Position in the
    // result equals the recorded index, so recs[5] is the member that logs 5.
    std::vector<Recorder*> AddRecorders(int n) {
        std::vector<Recorder*> out;
        for (int i = 0; i < n; ++i)
            out.push_back(static_cast<Recorder*>(List().Append(std::make_unique<Recorder>(log, i))));
        return out;
    }
    // Clearing first means the log holds the visits of one pass. The clock moves one tick before
    // the update, so the list sees a new time on every pass.
    void Pass() {
        log.clear();
        world.Advance(1);
        List().Update(world.Now());
    }
    void Run(uint32_t ticks) {
        for (uint32_t i = 0; i < ticks; ++i) Pass();
    }

    // Declared before the world so that the table object is in place when the map is built and is
    // destroyed after it.
    ScopedGlobal<TMonsterClass> table{MonsterClass, std::make_unique<TMonsterClass>()};
    CreatureWorld world;
    std::vector<int> log;
};

// ProcessListBudget hands out a reference to the shared value. The destructor puts the old value
// back, so a test with a tiny budget does not change the turns of the tests after it.
struct ScopedBudget {
    explicit ScopedBudget(int32_t b) : saved(ProcessListBudget()) { ProcessListBudget() = b; }
    ~ScopedBudget() { ProcessListBudget() = saved; }
    int32_t saved;
};

// Half open: Range(0, 40) ends at 39, so neighbouring ranges join without a repeated index.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// With more members than the budget, a pass visits 40 in list order and the next one goes on from
// there, wrapping at the end: the third pass covers 80 to 99 and then 0 to 19. With at most 40
// members, a pass visits the whole list from the last to the first.
TEST(MonsterList, UpdatesInBudgetedTurnsOrAllLastFirst) {
    ScopedBudget budget(40);
    {
        ListWorld w;
        w.AddRecorders(100);
        const std::vector<std::vector<int>> passes = {Range(0, 40), Range(40, 80),
                                                      Concat(Range(80, 100), Range(0, 20))};
        for (const auto& expected : passes) {
            w.Pass();
            EXPECT_EQ(w.log, expected);
        }
    }
    // 39 and 40 sit just under and exactly on the budget, which shows that a list as long as the
    // budget still takes the last-first path.
    for (int n : {1, 39, 40}) {
        SCOPED_TRACE(n);
        ListWorld w;
        w.AddRecorders(n);
        std::vector<int> expected = Range(0, n);
        std::reverse(expected.begin(), expected.end());
        // The second pass must repeat the first, since no cursor position carries over when the
        // whole list is visited.
        for (int pass = 0; pass < 2; ++pass) {
            w.Pass();
            EXPECT_EQ(w.log, expected);
        }
    }
}

// Ten turns give nine updates and one removal. When member 5 goes, member 6 slides into its index,
// and the cursor has to stay there: moving on would skip 6. The next pass then starts at 10, so
// neither a gap nor a repeat appears.
TEST(MonsterList, ARemovalUsesATurnAndKeepsTheCursor) {
    ScopedBudget budget(10);
    ListWorld w;
    auto recs = w.AddRecorders(20);
    recs[5]->boAllowDelete = 1;
    w.Pass();
    EXPECT_EQ(w.log, (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(w.List().Count(), 19);
    w.Pass();
    EXPECT_EQ(w.log, Range(10, 20));
}

// The failure is contained in the list: the pass goes on without passing the exception to its
// caller, and the member is marked for deletion instead of being removed on the spot. With a
// budget of 2, the second pass spends one turn on that removal and one on member 2, leaving three
// members.
TEST(MonsterList, AThrowingMemberIsLoggedAndDroppedOnItsNextVisit) {
    ScopedBudget budget(2);
    ScopedLogCapture capture;
    ListWorld w;
    auto recs = w.AddRecorders(4);
    recs[1]->throws = true;
    w.Pass();
    EXPECT_EQ(w.log, (std::vector<int>{0, 1}));
    EXPECT_TRUE(capture.Contains("TMonsterList.Update (REC1) failed"));
    EXPECT_TRUE(recs[1]->boAllowDelete);
    // The cursor stayed on the failed member: its removal takes this pass's first turn.
    w.Pass();
    EXPECT_EQ(w.log, (std::vector<int>{2}));
    EXPECT_EQ(w.List().Count(), 3);
}

// Member text is a run of name and count pairs. With a count of 3, "A:2:B:1" gives three leaders
// with three followers apiece, 12 monsters. A zero or negative count, or an unknown name, skips
// that pair and goes on to the next, while an empty name or count ends the reading, so "A::B:2"
// creates no B either.
TEST(MonsterList, MemberTextMakesFollowersOfEachLeader) {
    struct Case {
        const char* member;
        int32_t count;
        int32_t monsters;
        std::vector<std::string> followers;  // kind names of one leader's group, in order
    };
    const Case cases[] = {
        {"A:2:B:1", 3, 12, {"A", "A", "B"}},
        {"A:0:B:2", 1, 3, {"B", "B"}},
        {"A:-1:B:1", 1, 2, {"B"}},
        {"A::B:2", 1, 1, {}},
        {":2:B:1", 1, 1, {}},
        {"Ghost:2:B:1", 1, 2, {"B"}},
        {"", 2, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        ListWorld w;
        TCreateMonsterData row;
        row.MonsterName.Set("Rabbit");
        row.Count = c.count;
        row.X = row.Y = 30;
        row.Width = 2;
        row.Member.Set(c.member);
        row.Script = 0;
        w.List().LoadFromRows({row});
        ASSERT_EQ(w.List().Count(), c.monsters);
        // A leader is appended ahead of its followers, so index 0 is the first row's leader
        // whatever the member text holds.
        auto* leader = dynamic_cast<TMonster*>(w.List().At(0));
        ASSERT_NE(leader, nullptr);
        EXPECT_EQ(leader->KindName(), "Rabbit");
        const TGroupSkill* group = leader->GetAttackSkill()->Group.get();
        std::vector<std::string> names;
        // A leader without followers may have no group at all, so the pointer is tested and the
        // names stay empty for the comparison.
        if (group)
            for (TLifeObject* m : group->Members) {
                names.push_back(static_cast<TMonster*>(m)->KindName());
                EXPECT_EQ(m->GetAttackSkill()->Boss, leader);
            }
        EXPECT_EQ(names, c.followers);
        for (int32_t i = 0; i < w.List().Count(); ++i) {
            EXPECT_EQ(w.List().At(i)->BasicData.X, 30);
            EXPECT_FALSE(w.List().At(i)->boReg);  // placed by the first think
        }
    }
}

// The lookup failure has to come out as a null result from each of the three creating calls, with
// nothing left in the list, even when member text naming a valid kind is given.
TEST(MonsterList, AnUnknownNameCreatesNothing) {
    ScopedLogCapture capture;
    ListWorld w;
    EXPECT_EQ(w.List().AddMonster("Ghost", 10, 10, 2, 0, "A:1"), nullptr);
    EXPECT_EQ(w.List().AddMonsterEx("Ghost", 10, 10, 2, 0, 1), nullptr);
    EXPECT_EQ(w.List().CallMonster("Ghost", 10, 10, 2, ""), nullptr);
    EXPECT_EQ(w.List().Count(), 0);
    EXPECT_TRUE(capture.Contains("MonsterData Not Found"));
}

// Once the arena is on, a monster and its parts come from it.
TEST(MonsterList, AMonsterAndItsPartsComeFromTheArena) {
    THugePageArena& arena = WorldObjectArena();
    // Started before the world is built, because only objects allocated afterwards can come from
    // the arena. The text has the form of the Linux huge page setting, where the brackets mark the
    // mode in force.
    arena.Start(true, "always [madvise] never");
    if (!arena.On()) GTEST_SKIP() << "this kernel has no transparent huge pages";
    ListWorld w;
    TMonster* m = w.List().AddMonsterEx("Rabbit", 10, 10, 0, 0, 1);
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Start());
    for (const void* part : {static_cast<const void*>(m), static_cast<const void*>(m->GetAttackSkill()),
                             static_cast<const void*>(&m->MagicTable()), static_cast<const void*>(&m->ItemTable()),
                             static_cast<const void*>(&m->AttackedMagics())})
        EXPECT_TRUE(arena.Owns(part));
}

TEST(MonsterList, CallAndCloneNeedAFreeCell) {
    // The walled map blocks x and y from 24 to 36. A call around (30, 30) with width 3 reaches no
    // farther than 27 to 33, so it finds no free cell, while the leader at (10, 10) can still be
    // placed.
    for (const bool walled : {false, true}) {
        SCOPED_TRACE(walled);
        ListWorld w([&](int x, int y) { return uint8_t(walled && std::abs(x - 30) <= 6 && std::abs(y - 30) <= 6); });
        TMonster* called = w.List().CallMonster("Rabbit", 30, 30, 3, "Sojin");
        TMonster* leader = w.List().AddMonsterEx("Rabbit", 10, 10, 0, 0, 1);
        ASSERT_NE(leader, nullptr);
        ASSERT_TRUE(leader->Start());
        if (walled) {
            EXPECT_EQ(called, nullptr);
            leader->BasicData.X = leader->BasicData.Y = 30;  // the clones appear around the leader
            EXPECT_EQ(w.List().AddClone(*leader), nullptr);
            // Only the leader remains: neither the failed call nor the failed clone may leave an
            // unplaced monster in the list.
            EXPECT_EQ(w.List().Count(), 1);
            continue;
        }
        ASSERT_NE(called, nullptr);
        EXPECT_TRUE(called->boReg);
        EXPECT_EQ(called->GetAttackSkill()->FollowName, "Sojin");
        TMonster* clone = w.List().AddClone(*leader);
        ASSERT_NE(clone, nullptr);
        EXPECT_TRUE(clone->boReg);
        EXPECT_EQ(clone->boClone, 1);
        ASSERT_NE(clone->GetAttackSkill(), nullptr);
        EXPECT_EQ(clone->GetAttackSkill()->Owner, clone);  // its own, not its leader's
        EXPECT_EQ(w.List().Count(), 3);
    }
}

TEST(MonsterList, FindsAndCommandsByKindNameAndName) {
    ListWorld w;
    TMonster* first = w.List().AddMonsterEx("Rabbit", 10, 10, 0, 0, 1);
    TMonster* second = w.List().AddMonsterEx("Rabbit", 12, 10, 0, 0, 0);
    TMonster* egg = w.List().AddMonsterEx("A", 14, 10, 0, 0, 1);
    EXPECT_EQ(second->boRegen, 0);
    EXPECT_FALSE(first->boReg);
    w.Run(1);
    ASSERT_TRUE(first->boReg && second->boReg && egg->boReg);

    // State 3 is death. The dead monster stays in the list, so the lookups must tell it apart:
    // false as the second argument skips the dead one, true accepts it and returns the earlier
    // member.
    first->CommandChangeCharState(3, first->BasicData);
    EXPECT_EQ(w.List().GetMonsterByName("Rabbit", false), second);
    EXPECT_EQ(w.List().GetMonsterByName("Rabbit", true), first);
    EXPECT_EQ(w.List().GetLiveCountByName("Rabbit"), 1);
    EXPECT_EQ(w.List().GetMonsterById(second->BasicData.Id), second);
    EXPECT_EQ(w.List().GetMonsterById(0), nullptr);

    // The lookups go by the current kind, so after the change the egg answers to Dragon and no
    // longer to A, which is also why deleting A fails below.
    ASSERT_TRUE(egg->ChangeMonster("Dragon"));
    EXPECT_EQ(w.List().GetMonsterByName("A", true), nullptr);
    EXPECT_EQ(w.List().GetMonsterByName("Dragon", false), egg);
    EXPECT_EQ(w.List().GetLiveCountByName("Dragon"), 1);

    first->boHit = second->boHit = egg->boHit = 1;
    w.List().SetIceByName("Rabbit", 1);
    w.List().SetHitByName("Dragon", 0);
    // Two, because the command reaches the dead Rabbit as well as the living one, and leaves the
    // Dragon alone.
    EXPECT_EQ(first->boIce + second->boIce + egg->boIce, 2);
    EXPECT_EQ(egg->boHit, 0);
    EXPECT_EQ(second->boHit, 1);

    w.List().SendMonsterTo("Dragon", 40, 41);
    EXPECT_EQ(egg->GetLifeState(), LS_MOVETO);
    EXPECT_EQ(egg->GetAttackSkill()->PointX, 40);
    EXPECT_EQ(egg->GetAttackSkill()->PointY, 41);

    EXPECT_FALSE(w.List().DeleteMonster("A"));
    EXPECT_TRUE(w.List().DeleteMonster("Rabbit"));
    // The id is read before the pass that removes the monster, so that the later lookup does not
    // go through its pointer.
    const int32_t secondId = second->BasicData.Id;
    w.Run(1);
    EXPECT_EQ(w.List().Count(), 1);
    EXPECT_EQ(w.List().GetMonsterById(secondId), nullptr);
}

// Both monsters end first, and one call has to bring both back: stopping at the first match would
// leave b off the map.
TEST(MonsterList, RegenMonsterPlacesEveryEndedMonsterOfTheName) {
    ListWorld w;
    TMonster* a = w.List().AddMonsterEx("Rabbit", 10, 10, 2, 0, 1);
    TMonster* b = w.List().AddMonsterEx("Rabbit", 20, 20, 2, 0, 1);
    w.Run(1);
    a->EndProcess();
    b->EndProcess();
    w.List().RegenMonster("Rabbit");
    EXPECT_TRUE(a->boReg);
    EXPECT_TRUE(b->boReg);
}

TEST(MonsterList, ALeaderEndedBeforeItsClonesLeavesThemHarmless) {
    // With one turn per pass and two members, the first pass can remove the leader but cannot
    // reach the clone, which opens the gap this test is about.
    ScopedBudget budget(1);
    ListWorld w;
    TMonster* leader = w.List().AddMonsterEx("Rabbit", 20, 20, 0, 0, 0);
    ASSERT_TRUE(leader->Start());
    TMonster* clone = w.List().AddClone(*leader);
    ASSERT_NE(clone, nullptr);
    clone->boRegen = 0;
    leader->AddMember(clone);
    // Leader and clone are tied together in both directions, as group member and as target, so
    // that any link left behind by the leader's end would be followed by the calls below.
    leader->GetAttackSkill()->SetTarget(clone->BasicData.Id);
    clone->SetLifeState(LS_ATTACK);
    leader->boAllowDelete = 1;
    w.Pass();  // the leader goes; its clone waits for its own turn
    EmptyGraveyard();
    ASSERT_EQ(w.List().Count(), 1);
    ASSERT_EQ(w.List().At(0), clone);
    EXPECT_TRUE(clone->boAllowDelete);
    // What still reaches the waiting clone runs on its own AI.
    ASSERT_EQ(clone->GetAttackSkill()->Owner, clone);
    clone->GetAttackSkill()->ProcessAttack(w.world.Now());
    clone->GetAttackSkill()->ProcessMoveAttack(w.world.Now());
    clone->GetAttackSkill()->ProcessFollow(w.world.Now());
    clone->CommandChangeCharState(3, clone->BasicData);
    w.Pass();
    EXPECT_EQ(w.List().Count(), 0);
}

TEST(MonsterList, LoadsThePlacementFileOfItsMapAndStartsAnew) {
    testsupport::TempDir dir{true};
    ListWorld w;
    w.List().AddMonsterEx("Dragon", 5, 5, 0, 0, 1);
    // Loading clears the list before it reads, so the Dragon disappears even though there is no
    // file to replace it.
    w.List().LoadFromFile();
    EXPECT_EQ(w.List().Count(), 0);  // no file: no monsters, and the old ones are gone
    // Two Rabbits bring one A apiece, the four Ghosts are of no known kind, and one B stands
    // alone: 2 + 2 + 0 + 1 = 5. The last two rows leave out Width, Member and Script, so absent
    // cells have to be accepted.
    dir.Write("Setting/CreateMonster1.SDB",
              MakeTable("Index", CreateMonsterColumns(),
                        {{"1",
                          {{"MonsterName", "Rabbit"},
                           {"Count", "2"},
                           {"X", "30"},
                           {"Y", "31"},
                           {"Width", "3"},
                           {"Member", "A:1"},
                           {"Script", "0"}}},
                         {"2", {{"MonsterName", "Ghost"}, {"Count", "4"}, {"X", "10"}, {"Y", "10"}}},
                         {"3", {{"MonsterName", "B"}, {"Count", "1"}, {"X", "40"}, {"Y", "40"}}}}));
    w.List().LoadFromFile();
    ASSERT_EQ(w.List().Count(), 5);
    int rabbits = 0, as = 0, bs = 0;
    for (int32_t i = 0; i < w.List().Count(); ++i) {
        const auto* m = dynamic_cast<const TMonster*>(w.List().At(i));
        ASSERT_NE(m, nullptr);
        rabbits += m->KindName() == "Rabbit";
        as += m->KindName() == "A";
        bs += m->KindName() == "B";
    }
    EXPECT_EQ(rabbits, 2);
    EXPECT_EQ(as, 2);
    EXPECT_EQ(bs, 1);
    w.Run(1);
    EXPECT_EQ(w.List().GetLiveCount(), 5);
}
