/*
 * Checks how objects on a map learn of each other: view lists, local messages, the hub that
 * delivers them, script events and the delayed freeing of ended objects. The tests build a small
 * world, move, end or address some of its objects, and compare recorded messages and view lists
 * with what the positions call for. An object has to be registered on the hub before it can send
 * or handle messages. Its cell changes after the move message has gone out, so receivers can weigh
 * the old cell against the new one. Ended objects wait in a graveyard until it is emptied.
 */
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "platform/Random.h"
#include "world/BasicObj.h"
#include "world/Geometry.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace {

struct World {
    explicit World(int32_t w = 100, int32_t h = 100) : map(MakeMap(1, w, h)) {}
    // Objects are ended while the map still exists, because ending one frees its cells and takes
    // it out of its neighbours' lists. A slot is empty when a test has retired its object before.
    // The graveyard is emptied last, once no object is left that could hold a pointer into it.
    ~World() {
        for (auto& o : objects)
            if (o) RetireObject(std::move(o));
        EmptyGraveyard();
    }
    TestObject* Add(int32_t id, uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER, bool start = true) {
        objects.push_back(std::make_unique<TestObject>(map.get(), id, x, y, race));
        if (start) objects.back()->StartProcess();
        return objects.back().get();
    }
    // Hands the object to the graveyard and leaves an empty slot instead of erasing it. The raw
    // pointer can still be read until EmptyGraveyard, which lets tests look at an object they have
    // ended.
    void Retire(TestObject* o) {
        for (auto& p : objects)
            if (p.get() == o) RetireObject(std::move(p));
    }
    std::unique_ptr<TManager> map;
    std::vector<std::unique_ptr<TestObject>> objects;
};

// Both limits are inclusive: from (50, 50) an object at (60, 58) is in view, one at (61, 50) or
// (50, 59) is not.
bool InWindow(const TBasicObject* a, const TBasicObject* b) {
    return std::abs(int(a->BasicData.X) - int(b->BasicData.X)) <= 10 &&
           std::abs(int(a->BasicData.Y) - int(b->BasicData.Y)) <= 8;
}

// Every registered pair sees each other exactly when within the view window.
void ExpectViewListsMatchPositions(const std::vector<TestObject*>& all, const std::string& where) {
    // The pairs include an object with itself, so each must stand in its own list. A failed ASSERT
    // leaves just this helper; a caller that loops has to ask HasFatalFailure in order to stop.
    for (TestObject* a : all)
        for (TestObject* b : all)
            ASSERT_EQ(a->IsInViewList(b), InWindow(a, b))
                << where << ": " << a->BasicData.Id << " sees " << b->BasicData.Id;
}

// A cell drawn from [x0, x0 + w) x [y0, y0 + h), x first.
std::pair<int, int> Draw(int x0, int w, int y0, int h) {
    int x = x0 + RandomInt(w);
    return {x, y0 + RandomInt(h)};
}

// A jump as repositions make it (or a move message that covers more than one cell).
void Reposition(TestObject* mover, uint16_t x, uint16_t y, uint16_t msg = FM_REPOSITION) {
    // The target goes into NextX and NextY while X and Y still hold the old cell. With X and Y set
    // before the send, receivers could no longer tell which view the mover is leaving.
    mover->BasicData.NextX = x;
    mover->BasicData.NextY = y;
    TSubData sub;
    mover->Phone->SendMessage(0, msg, sub, mover->BasicData);
    mover->BasicData.X = x;
    mover->BasicData.Y = y;
}

TEST(BasicObject, ARandomWalkKeepsEveryViewListCompleteAndSymmetric) {
    // Each walk: where the 30 objects start, and one step of a chosen mover (false: skipped).
    using Placer = std::function<std::pair<int, int>(int i)>;
    using Stepper = std::function<bool(TestObject * mover)>;
    auto onMap = [](int x, int y) { return x >= 0 && y >= 0 && x < 100 && y < 100; };
    auto step = [&](TestObject* mover) {
        uint16_t x = mover->BasicData.X, y = mover->BasicData.Y;
        GetNextPosition(RandomInt(8), x, y);
        if (!onMap(x, y)) return false;
        mover->MoveTo(x, y);
        return true;
    };
    auto jump = [&](TestObject* mover, int dx, int dy) {
        int nx = int(mover->BasicData.X) + dx, ny = int(mover->BasicData.Y) + dy;
        if (!onMap(nx, ny)) return false;
        Reposition(mover, uint16_t(nx), uint16_t(ny));
        return true;
    };
    // The sector corners at multiples of 16 around the middle of the map.
    auto corner = [](int i) { return 32 + 16 * (i % 3); };
    struct Walk {
        const char* what;
        Placer place;
        Stepper move;
    } walks[] = {
        {"steps and short jumps", [](int) { return Draw(40, 20, 40, 20); },
         [&](TestObject* m) {
             if (RandomInt(10) != 0) return step(m);
             int dx = RandomInt(11) - 5, dy = RandomInt(11) - 5;
             return jump(m, dx, dy);
         }},
        {"repositions of 7 to 12 cells", [](int) { return Draw(30, 40, 30, 40); },
         [&](TestObject* m) {
             // Jumps of 7 to 12 cells end on both sides of the window's limits of 10 columns and 8
             // rows. A drawn direction of (0, 0) is turned into east so that the mover really
             // leaves its cell.
             if (RandomInt(3) != 0) return step(m);
             int len = 7 + RandomInt(6), sx = RandomInt(3) - 1, sy = RandomInt(3) - 1;
             if (sx == 0 && sy == 0) sx = 1;
             return jump(m, sx * len, sy * len);
         }},
        {"along sector corners", [&](int i) { return Draw(corner(i) - 2, 4, corner(i / 3) - 2, 4); },
         [&](TestObject* m) {
             // Keep each object within two cells of its nearest corner, crossing both edges often.
             int cx = (m->BasicData.X + 8) / 16 * 16, cy = (m->BasicData.Y + 8) / 16 * 16;
             // Adding 8 before the division above rounds to the nearest multiple of 16: 39 gives
             // 32 and 40 gives 48. The jump then lands on either side of that sector edge, for 48
             // on column 47 or 48.
             if (RandomInt(4) == 0) {
                 int nx = cx - 1 + RandomInt(2), ny = cy - 1 + RandomInt(2);
                 return jump(m, nx - m->BasicData.X, ny - m->BasicData.Y);
             }
             uint16_t x = m->BasicData.X, y = m->BasicData.Y;
             GetNextPosition(RandomInt(8), x, y);
             if (std::abs(int(x) - cx) > 2 || std::abs(int(y) - cy) > 2 || !onMap(x, y)) return false;
             m->MoveTo(x, y);
             return true;
         }},
    };
    for (const Walk& walk : walks) {
        // Clock and seed are set anew for each walk and outlive its world. A walk thus takes the
        // same steps whatever ran before it, and a reported step number can be reached again.
        ScopedManualClock clock(1);
        ScopedRandomSource random(std::make_unique<Mt19937Source>(7));
        World w;
        std::vector<TestObject*> all;
        for (int i = 0; i < 30; ++i) {
            auto [x, y] = walk.place(i);
            all.push_back(w.Add(10001 + 10 * i, uint16_t(x), uint16_t(y)));
        }
        ExpectViewListsMatchPositions(all, std::string(walk.what) + ", start");
        for (int n = 0; n < 3000; ++n) {
            TestObject* mover = all[size_t(RandomInt(int32_t(all.size())))];
            if (!walk.move(mover)) continue;
            ExpectViewListsMatchPositions(all, std::string(walk.what) + ", step " + std::to_string(n));
            if (HasFatalFailure()) return;
        }
    }
}

TEST(BasicObject, ApproachAwayAndViewEdges) {
    struct Case {
        const char* what;
        uint16_t fromX, fromY, toX, toY;
        size_t away, approach, hide, show;
    } cases[] = {
        {"2 -> 3 cells: away only", 52, 50, 53, 50, 1, 0, 0, 0},
        {"3 -> 2 cells: approach only", 53, 50, 52, 50, 0, 1, 0, 0},
        {"10 -> 11 columns: hide", 60, 50, 61, 50, 0, 0, 1, 0},
        {"8 -> 9 rows: hide", 50, 58, 50, 59, 0, 0, 1, 0},
        {"11 -> 10 columns: show", 61, 50, 60, 50, 0, 0, 0, 1},
        {"5 -> 6 cells: nothing", 55, 50, 56, 50, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        World w;
        TestObject* still = w.Add(10001, 50, 50);
        TestObject* mover = w.Add(10011, c.fromX, c.fromY);
        still->received.clear();
        mover->MoveTo(c.toX, c.toY);
        EXPECT_EQ(still->CountOf(FM_AWAY), c.away) << c.what;
        EXPECT_EQ(still->CountOf(FM_APPROACH), c.approach) << c.what;
        EXPECT_EQ(still->CountOf(FM_HIDE), c.hide) << c.what;
        EXPECT_EQ(still->CountOf(FM_SHOW), c.show) << c.what;
        EXPECT_EQ(mover->CountOf(FM_AWAY), c.away) << c.what;
        EXPECT_EQ(still->IsInViewList(mover), InWindow(still, mover)) << c.what;
        EXPECT_EQ(mover->IsInViewList(still), InWindow(still, mover)) << c.what;
    }
}

TEST(BasicObject, StartingBuildsTheViewListAndOccupiesCells) {
    World w;
    TestObject* a = w.Add(10001, 50, 50);
    TestObject* p1 = w.Add(10000, 51, 50, RACE_USER);
    TestObject* p2 = w.Add(10010, 52, 50, RACE_USER);
    TestObject* b = w.Add(10011, 53, 50);
    // Players stand in front, the latest arrival first. The others follow in order of arrival,
    // except that an object's own entry precedes those it found on starting, which is why b lists
    // itself before a.
    EXPECT_EQ(b->ViewObjects(), (std::vector<TBasicObject*>{p2, p1, b, a})) << "players first, newest first";
    EXPECT_EQ(a->ViewObjects(), (std::vector<TBasicObject*>{p2, p1, a, b}));
    EXPECT_EQ(w.map->GetMaper()->GetUser(50, 50), 10001);
    // This player is started by hand. State 3 is set before registration and FM_CREATE, so the
    // player is already dead at the moment it would take its cell.
    TestObject* dead = w.Add(10020, 60, 60, RACE_USER, false);
    dead->TBasicObject::StartProcess();
    dead->BasicData.State = 3;
    TSubData sub;
    dead->Phone->RegisterUser(dead->BasicData.Id, 60, 60, dead);
    dead->Phone->SendMessage(0, FM_CREATE, sub, dead->BasicData);
    EXPECT_EQ(w.map->GetMaper()->GetUser(60, 60), 0) << "a dead player occupies nothing";
    ScopedLogCapture log;
    TSubData again;
    a->FieldProc(a->BasicData.Id, FM_SHOW, b->BasicData, again);
    EXPECT_TRUE(log.Contains("ViewObjectList Duplicate"));
    EXPECT_EQ(a->ViewCount(), 4u);
    // Ending frees the cells and leaves every view list.
    w.Retire(a);
    EXPECT_EQ(w.map->GetMaper()->GetUser(50, 50), 0);
    EXPECT_FALSE(b->IsInViewList(a));
    EXPECT_EQ(b->ViewCount(), 3u);
}

TEST(BasicObject, LocalMessagesSurviveAThrowingReceiver) {
    World w;
    TestObject* sender = w.Add(10001, 50, 50);
    TestObject* bad = w.Add(10011, 51, 50);
    TestObject* after = w.Add(10021, 52, 50);
    // In the order of delivery this object comes before the last one, which therefore hears the
    // message only if the broadcast goes on past the exception.
    bad->throwOn = FM_SAY;
    ScopedLogCapture log;
    after->received.clear();
    sender->Say("hello");
    EXPECT_EQ(after->CountOf(FM_SAY), 1u);
    EXPECT_FALSE(sender->IsInViewList(bad)) << "the failing receiver leaves the sender's list";
    EXPECT_TRUE(log.Contains("TBasicObject.SendLocalMessage (OBJ,50,50,1) failed, msg: 9"));
    TSubData sub;
    // With an id instead of 0 the send is meant for one object, and its result tells how that
    // went: 0 here, -1 when the receiver throws or when nobody has the id.
    EXPECT_EQ(sender->SendLocalMessage(10021, FM_GIVEMEADDR, sub, sender->BasicData), 0);
    EXPECT_EQ(sub.AddrObject, after) << "the addressed object hands back itself";
    after->throwOn = FM_CLICK;
    EXPECT_EQ(sender->SendLocalMessage(10021, FM_CLICK, sub, sender->BasicData), -1);
    EXPECT_TRUE(log.Contains("TBasicObject.SendLocalMessage (OBJ) failed, msg: 107"));
    EXPECT_EQ(sender->SendLocalMessage(99999, FM_CLICK, sub, sender->BasicData), -1);
    TSubData unknown;
    EXPECT_EQ(sender->FieldProc(sender->BasicData.Id, 77, sender->BasicData, unknown), -1);
}

TEST(BasicObject, HandlersThatCreateAndEndObjectsDuringBroadcasts) {
    enum Act { EndOther, EndSelf, CreateNew, ThrowOnDestroy };
    struct Case {
        const char* what;
        Act act;
    } cases[] = {{"ends another", EndOther},
                 {"ends itself", EndSelf},
                 {"creates one", CreateNew},
                 {"throws while another leaves", ThrowOnDestroy}};
    for (const Case& c : cases) {
        ScopedLogCapture log;
        bool done = false;  // before the world: its end still calls the handler below
        World w;
        TestObject* speaker = w.Add(10001, 50, 50);
        TestObject* actor = w.Add(10011, 51, 50);
        // Monsters stand in the speaker's list in the order they were added, so the actor's
        // handler runs before the victim's turn comes. An end of the victim must then take effect
        // within the running broadcast.
        TestObject* victim = w.Add(10021, 52, 50);
        actor->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData&) {
            if (done || msg != FM_SAY) return;
            // Set before acting, so that the action happens once and is not repeated by the later
            // say.
            done = true;
            if (c.act == EndOther) w.Retire(victim);
            if (c.act == EndSelf) w.Retire(actor);
            if (c.act == CreateNew) w.Add(10031, 53, 50);
        };
        // No say is involved here: the victim ends and the actor throws on hearing of it. The
        // victim must still leave both lists and keep no holder, or a list would point to freed
        // memory once the graveyard is emptied.
        if (c.act == ThrowOnDestroy) {
            actor->throwOn = FM_DESTROY;
            w.Retire(victim);
            EXPECT_FALSE(actor->IsInViewList(victim)) << c.what;
            EXPECT_FALSE(speaker->IsInViewList(victim)) << c.what;
            EXPECT_EQ(victim->HolderCount(), 0u) << c.what;
        } else {
            victim->received.clear();
            speaker->Say("go");
            if (c.act == EndOther) {
                EXPECT_EQ(victim->CountOf(FM_SAY), 0u) << c.what;
            }
            EXPECT_EQ(speaker->IsInViewList(victim), c.act != EndOther) << c.what;
            EXPECT_EQ(speaker->IsInViewList(actor), c.act != EndSelf) << c.what;
        }
        EXPECT_GT(GraveyardCount() + (c.act == CreateNew ? 1 : 0), 0u);
        EmptyGraveyard();
        speaker->Say("after");  // no list keeps a freed object (sanitizers would tell)
        for (auto& o : w.objects)
            if (o) {
                EXPECT_EQ(o->ViewCount(), o->ViewObjects().size()) << c.what;
            }
    }
}

TEST(BasicObject, UnregisteredObjectsNeitherSendNorHandle) {
    World w;
    TestObject* a = w.Add(10001, 50, 50, RACE_MONSTER, false);
    TestObject* b = w.Add(10011, 51, 50);
    ScopedLogCapture log;
    TSubData sub;
    EXPECT_EQ(a->SendLocalMessage(0, FM_SAY, sub, a->BasicData), -1);
    EXPECT_EQ(a->FieldProc(0, FM_SAY, b->BasicData, sub), -1);
    EXPECT_TRUE(log.Contains("UnRegisted BasicObject.FieldProc was called,SenderName: OBJ ,Msg: 9, Receiver:OBJ"));
    // A bare sender record, not an object on the map. Column 80 is 29 away from b at 51, so a say
    // is refused, while a notice or a message with b's own id is taken in spite of the distance.
    TBasicData far;
    far.X = 80;
    far.Y = 50;
    EXPECT_FALSE(b->IsMessageForMe(0, FM_SAY, far));
    EXPECT_TRUE(b->IsMessageForMe(0, FM_NOTICE, far));
    EXPECT_TRUE(b->IsMessageForMe(10011, FM_SAY, far));
    // For a move the target cell counts as well: 61 is exactly 10 columns from 51. An address that
    // names another id is refused even so.
    far.NextX = 61;
    far.NextY = 50;
    EXPECT_TRUE(b->IsMessageForMe(0, FM_MOVE, far));
    EXPECT_FALSE(b->IsMessageForMe(10012, FM_MOVE, far));
}

TEST(BasicObject, RangesShootDelaysAndWork) {
    World w;
    TestObject* a = w.Add(10001, 50, 50);
    int32_t delay = 0;
    // The third and fourth arguments bound the distance. Below, 10 cells is over the limit of 9
    // and 1 cell is under the minimum of 2; within the bounds the farther cell (53, 51) gives the
    // longer delay.
    EXPECT_TRUE(a->GetShootDelay(53, 51, 0, 10, delay));
    EXPECT_EQ(delay, 64);
    EXPECT_TRUE(a->GetShootDelay(48, 48, 0, 10, delay));
    EXPECT_EQ(delay, 59);
    EXPECT_FALSE(a->GetShootDelay(60, 50, 0, 9, delay));
    EXPECT_FALSE(a->GetShootDelay(51, 50, 2, 9, delay));
    int32_t rate = 0;
    // The attacker's direction and cell come first. Direction 4 faces south, so from (50, 49) the
    // object at (50, 50) is straight ahead, and from (50, 51) it is behind. The two diagonal hits
    // below give 99 instead of 100.
    EXPECT_TRUE(a->IsHitted(4, 50, 49, 0, rate));
    EXPECT_EQ(rate, 100);
    EXPECT_TRUE(a->IsHitted(0, 51, 51, 2, rate));
    EXPECT_EQ(rate, 99);
    EXPECT_FALSE(a->IsHitted(4, 50, 51, 3, rate)) << "behind the attacker";
    EXPECT_TRUE(a->IsHitted(3, 49, 51, 3, rate));
    EXPECT_EQ(rate, 99);
    EXPECT_FALSE(a->IsHitted(0, 52, 50, 2, rate));
    EXPECT_FALSE(a->IsHitted(0, 50, 49, 5, rate));
    a->AddWorkSet(0, {}, 0);
    a->AddWorkSet(14, {}, 0);
    EXPECT_EQ(a->WorkBox.Count(), 0u);
    a->AddWorkSet(WK_MOVESPACE, {"a", "b", "3", "x", "5"}, 10);
    ASSERT_EQ(a->WorkBox.Count(), 1u);
    const TWorkSet* work = a->WorkBox.Current();
    EXPECT_EQ(work->Priority, 4);
    EXPECT_EQ(work->GetArg(1).Text, "b");
    EXPECT_EQ(work->GetArg(2).Integer, 3);
    EXPECT_EQ(work->GetArg(3).Integer, 0) << "a non-number becomes 0";
}

TEST(BasicObject, BoundEventsRunThroughTheScriptSeam) {
    ScopedManualClock clock(1000);
    // The seam is shared by the whole program, so it is saved here and put back at the end, after
    // the inner world has ended. The checks in between are EXPECTs: an ASSERT could return before
    // the restore and leave a callback that refers to the vanished calls vector.
    TWorldScriptSeam saved = WorldScriptSeam();
    std::vector<std::string> calls;
    // Returns the script's number for the three events it handles and 0 for the others. This is
    // how an object learns which events are bound: with script 3, OnTimer gives 3 and OnHear gives
    // 0.
    WorldScriptSeam().checkFunction = [](int32_t script, std::string_view name) {
        return (name == "OnTimer" || name == "OnMove" || name == "OnGetResult") ? script : 0;
    };
    WorldScriptSeam().callEvent = [&](int32_t, TBasicObject*, TBasicObject*, std::string_view arg,
                                      std::string_view name) -> std::string {
        calls.push_back(std::string(name));
        if (name == "OnGetResult" && arg == "boom") throw std::runtime_error("script failed");
        return "";
    };
    {
        World w;
        TestObject* a = w.Add(10001, 50, 50);
        a->SetScript(3);
        EXPECT_EQ(a->EventScript(EV_ONTIMER), 3);
        EXPECT_EQ(a->EventScript(EV_ONHEAR), 0);
        for (uint32_t t = 1000; t <= 1250; t += 10) a->Update(t);
        EXPECT_EQ(calls, (std::vector<std::string>{"OnTimer", "OnTimer"})) << "at most once per 100 ticks";
        TestObject* b = w.Add(10011, 52, 50);
        calls.clear();
        // The mover has no script of its own; the one call comes from a, which sees it step.
        b->MoveTo(53, 50);
        EXPECT_EQ(calls, (std::vector<std::string>{"OnMove"}));
        ScopedLogCapture log;
        SetLogFilesEnabled(false);  // the dumps it writes are not wanted here
        // The stub throws for this argument. PutResult has to catch that and log it, so that a
        // failing script does not break off its caller.
        a->PutResult(b, "boom");
        SetLogFilesEnabled(true);
        EXPECT_TRUE(log.Contains("basicobject putresult - boom (ongetresult:3)"));
        a->EndProcess();
        calls.clear();
        a->Update(5000);
        EXPECT_TRUE(calls.empty()) << "never while unregistered";
    }
    WorldScriptSeam() = saved;
}

}  // namespace

namespace {

TEST(BasicObject, AFarRepositionKeepsTheMoverInItsOwnList) {
    World w;
    TestObject* a = w.Add(10001, 20, 20);
    TestObject* b = w.Add(10011, 22, 20);
    a->BasicData.NextX = 34;  // 14 columns: out of its old window, still within the hub's reach
    a->BasicData.NextY = 20;
    TSubData sub;
    // The target is outside the mover's own old window, so treating the mover like any other
    // receiver would drop it from its own list. The other object, 12 columns from the new cell,
    // must disappear on both sides.
    a->Phone->SendMessage(0, FM_REPOSITION, sub, a->BasicData);
    a->BasicData.X = 34;
    EXPECT_TRUE(a->IsInViewList(a));
    EXPECT_FALSE(a->IsInViewList(b));
    EXPECT_FALSE(b->IsInViewList(a));
}

TEST(BasicObject, JumpsAcrossSectorsKeepBothSidesOfTheViewLists) {
    struct Case {
        const char* what;
        uint16_t fromX, toX;
    } cases[] = {
        {"out of view, into a sector beyond the observer's reach", 41, 48},
        {"into view, from a sector beyond the observer's reach", 48, 41},
        {"across the map", 22, 78},
    };
    for (uint16_t msg : {FM_REPOSITION, FM_MOVE})
        for (const Case& c : cases) {
            World w;
            // Sectors are 16 cells wide and a broadcast reaches the sender's sector and its
            // neighbours, so the observer at column 31 is in touch with columns 0 to 47. Column 41
            // is 10 away and in view, while 48 lies one sector too far, yet the observer must
            // still drop the mover. The jump across the map leaves this observer's view and enters
            // that of the one at column 80.
            std::vector<TestObject*> all{w.Add(10001, 31, 20), w.Add(10011, 80, 20), w.Add(10021, c.fromX, 20)};
            Reposition(all[2], c.toX, 20, msg);
            ExpectViewListsMatchPositions(all, std::string(c.what) + ", msg " + std::to_string(msg));
        }
}

TEST(BasicObject, AJumpToACellInNoSectorKeepsTheMoverOnItsHub) {
    for (uint16_t msg : {FM_REPOSITION, FM_MOVE}) {
        std::string what = "msg " + std::to_string(msg);
        World w;  // 100 x 100: the sectors end at 111
        std::vector<TestObject*> all{w.Add(10001, 95, 50), w.Add(10011, 98, 50)};
        TestObject* mover = all[1];
        ScopedLogCapture log;
        // The hub logs the bad target and keeps the mover in the sector it had, although the
        // object itself now stands at column 120 and out of view. That registration is what lets
        // it come back and be ended normally.
        Reposition(mover, 120, 50, msg);
        EXPECT_TRUE(
            log.Contains("TFieldPhone.SendMessage (OBJ) target 120,50 lies in no sector, msg: " + std::to_string(msg)))
            << what;
        EXPECT_GE(mover->Phone->SectorOf(mover->BasicData.Id), 0) << what;
        ExpectViewListsMatchPositions(all, what + ", off the grid");
        Reposition(mover, 97, 50, msg);
        ExpectViewListsMatchPositions(all, what + ", back");
        all[0]->received.clear();
        TSubData sub;
        mover->Phone->SendMessage(0, FM_SAY, sub, mover->BasicData);
        EXPECT_EQ(all[0]->CountOf(FM_SAY), 1u) << what << ": heard again";
        w.Retire(mover);
        EXPECT_FALSE(log.Contains("UnRegisterUser")) << what;
    }
}

TEST(BasicObject, RunawayNestedSendsAreCutOff) {
    World w;
    TestObject* a = w.Add(10001, 20, 20);
    int depth = 0;
    // The handler answers its own say with another and has no limit of its own, so the recursion
    // ends by the hub's cap alone. The count then equals kMaxSendDepth: that many handlers ran and
    // the next send was refused.
    a->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData&) {
        if (msg != FM_SAY) return;
        ++depth;
        TSubData again;
        a->Phone->SendMessage(a->BasicData.Id, FM_SAY, again, a->BasicData);
    };
    ScopedLogCapture log;
    TSubData sub;
    a->Phone->SendMessage(a->BasicData.Id, FM_SAY, sub, a->BasicData);
    EXPECT_EQ(depth, TFieldPhone::kMaxSendDepth);
    EXPECT_TRUE(log.Contains("nested too deep"));
}

}  // namespace

namespace {

TEST(BasicObject, ViewListsStayInOrderWhenManyLeave) {
    World w;
    TestObject* watcher = w.Add(10001, 50, 50);
    std::vector<TestObject*> others;
    // Columns 45 to 54 and rows 46 to 53 lie wholly inside the watcher's window, so nobody is
    // missing for being out of view. Objects 0, 7, 14 and so on are players.
    for (int i = 0; i < 100; ++i)
        others.push_back(w.Add(10011 + 10 * i, uint16_t(45 + i % 10), uint16_t(46 + i / 10 % 8),
                               i % 7 == 0 ? RACE_USER : RACE_MONSTER));
    // The lookup by id with a hint finds what the plain one finds, with the hints of an
    // earlier list, one hint shared by every id, or none.
    std::vector<uint32_t> hints(others.size());
    for (size_t i = 0; i < others.size(); ++i)
        ASSERT_EQ(watcher->GetViewObjectById(others[i]->BasicData.Id, hints[i]), others[i]);
    std::vector<int32_t> ids;
    for (TBasicObject* o : others) ids.push_back(o->BasicData.Id);
    for (int i = 0; i < 100; ++i)
        if (i % 5 != 0) w.Retire(others[size_t(i)]);
    uint32_t shared = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        TBasicObject* want = watcher->GetViewObjectById(ids[i]);
        EXPECT_EQ(want, i % 5 == 0 ? others[i] : nullptr);
        EXPECT_EQ(watcher->GetViewObjectById(ids[i], hints[i]), want) << i;
        EXPECT_EQ(watcher->GetViewObjectById(ids[i], shared), want) << i;
    }
    std::vector<TBasicObject*> expect;
    // Of the 20 that stay, players 70, 35 and 0 come first, newest in front, then the watcher
    // itself, then the other 17 in order of arrival.
    for (int i = 99; i >= 0; --i)
        if (i % 5 == 0 && i % 7 == 0) expect.push_back(others[size_t(i)]);
    expect.push_back(watcher);
    for (int i = 0; i < 100; ++i)
        if (i % 5 == 0 && i % 7 != 0) expect.push_back(others[size_t(i)]);
    EXPECT_EQ(watcher->ViewObjects(), expect);
    for (TBasicObject* o : expect) EXPECT_TRUE(watcher->IsInViewList(o));
    EmptyGraveyard();
    for (TBasicObject* o : expect) {
        if (o == watcher) continue;
        static_cast<TestObject*>(o)->received.clear();
    }
    watcher->Say("still in order");
    for (TBasicObject* o : expect)
        if (o != watcher) {
            EXPECT_EQ(static_cast<TestObject*>(o)->CountOf(FM_SAY), 1u);
        }
}

}  // namespace

namespace {

// What a broadcast did to each receiver: whether its handler was called, and whether the
// receiver took the message (its own view test).
struct Hearing {
    bool called = false, accepted = false;
};

void Listen(TestObject* o, const TestObject* sender, uint16_t msg, Hearing& h) {
    o->onMessage = [o, sender, msg, &h](int32_t receiver, uint16_t m, TBasicData& s, TSubData&) {
        // The message is compared first, so for any other message the handler returns without
        // touching the sender or the hearing record. That matters because it stays installed while
        // the world ends, when the record is already gone.
        if (m != msg || s.Id != sender->BasicData.Id) return;
        h.called = true;
        h.accepted |= o->IsMessageForMe(receiver, m, s);
    };
}

TEST(FieldPhoneViewTest, ReceiversAreCalledExactlyWhenTheyTakeTheMessage) {
    // The sender stands at (40, 40); its hub reaches cells 16..63 on both axes.
    struct Case {
        const char* what;
        uint16_t msg;
        uint16_t x, y;  // the receiver's cell when the message goes out
        bool called, accepted;
        int32_t address = 0;  // 0 a broadcast, 1 the receiver's own id
        uint16_t nextX = 40, nextY = 40;
        // Where the receiver stood before, and how it came (FM_MOVE steps, FM_REPOSITION jumps).
        uint16_t fromX = 0, fromY = 0, came = 0;
    } cases[] = {
        {"10 east", FM_SAY, 50, 40, true, true},
        {"11 east", FM_SAY, 51, 40, false, false},
        {"10 west", FM_SAY, 30, 40, true, true},
        {"11 west", FM_SAY, 29, 40, false, false},
        {"8 south", FM_SAY, 40, 48, true, true},
        {"9 south", FM_SAY, 40, 49, false, false},
        {"8 north", FM_SAY, 40, 32, true, true},
        {"9 north", FM_SAY, 40, 31, false, false},
        {"corner 10, 8", FM_SAY, 50, 48, true, true},
        {"corner -10, -8", FM_SAY, 30, 32, true, true},
        {"11, 8", FM_SAY, 51, 48, false, false},
        {"10, -9", FM_SAY, 50, 31, false, false},
        {"addressed by id, 20 east", FM_SAY, 60, 40, true, true, 1},
        {"notice, far corner of the reach", FM_NOTICE, 63, 17, true, true},
        {"zone effect, beyond the view", FM_ZONEEFFECT, 51, 40, false, false},
        {"zone effect, in view", FM_ZONEEFFECT, 45, 45, true, true},
        {"step into view of the new cell", FM_MOVE, 51, 40, true, true, 0, 41, 40},
        {"step out of view of the old cell", FM_MOVE, 30, 40, true, true, 0, 41, 40},
        {"step, out of view of both", FM_MOVE, 52, 40, false, false, 0, 41, 40},
        {"jump into view of the new cell", FM_REPOSITION, 63, 40, true, true, 0, 55, 40},
        {"jump, out of view of both", FM_REPOSITION, 20, 60, false, false, 0, 55, 40},
        {"arrived by a jump from beyond the reach", FM_SAY, 50, 40, true, true, 0, 40, 40, 70, 40, FM_REPOSITION},
        // The hub keeps the cell a jump left until the next move: called, and refuses.
        {"jumped out of view, within the reach", FM_SAY, 62, 40, true, false, 0, 40, 40, 45, 40, FM_REPOSITION},
        {"jumped out of view, moved on since", FM_SAY, 62, 41, false, false, 0, 40, 40, 45, 40, FM_REPOSITION},
        {"stepped across a sector edge into view", FM_SAY, 48, 40, true, true, 0, 40, 40, 47, 40, FM_MOVE},
        {"stepped across a sector edge out of view", FM_SAY, 52, 48, false, false, 0, 40, 40, 52, 47, FM_MOVE},
    };
    // A move or jump is taken by a receiver in view of either cell. Column 30 is 10 from the
    // sender's old column 40 and 11 from the new 41, so the step is heard there; column 52 is 12
    // and 11 away, so it is not.
    for (const Case& c : cases) {
        World w;
        TestObject* sender = w.Add(10001, 40, 40);
        TestObject* receiver = c.came ? w.Add(10011, c.fromX, c.fromY) : w.Add(10011, c.x, c.y);
        if (c.came == FM_MOVE) receiver->MoveTo(c.x, c.y);
        else if (c.came && c.y != c.fromY) {
            // A jump that also changes the row is made in two parts, first along the old row and
            // then one step, such as (45, 40) to (62, 40) to (62, 41). The step brings the cell
            // kept by the hub up to date.
            Reposition(receiver, c.x, c.fromY);
            receiver->MoveTo(c.x, c.y);
        } else if (c.came) Reposition(receiver, c.x, c.y);
        Hearing h;
        Listen(receiver, sender, c.msg, h);
        sender->BasicData.NextX = c.nextX;
        sender->BasicData.NextY = c.nextY;
        TSubData sub;
        sender->Phone->SendMessage(c.address ? receiver->BasicData.Id : 0, c.msg, sub, sender->BasicData);
        EXPECT_EQ(h.called, c.called) << c.what;
        EXPECT_EQ(h.accepted, c.accepted) << c.what;
    }
}

TEST(FieldPhoneViewTest, ReceiversMovingDuringABroadcastStillHearWhatTheyTake) {
    {
        // A mover stands on its old cell until its step is delivered: a say sent meanwhile
        // from beside that cell (10 west of it, 11 west of the new one) is its to hear.
        World w;
        TestObject* sayer = w.Add(10001, 40, 40);
        TestObject* mover = w.Add(10011, 50, 40);
        TestObject* trigger = w.Add(10021, 45, 40);
        trigger->onMessage = [&](int32_t, uint16_t msg, TBasicData& s, TSubData&) {
            if (msg != FM_MOVE || s.Id != mover->BasicData.Id) return;
            TSubData sub;
            sayer->Phone->SendMessage(0, FM_SAY, sub, sayer->BasicData);
        };
        Hearing h;
        Listen(mover, sayer, FM_SAY, h);
        mover->MoveTo(51, 40);
        EXPECT_TRUE(h.called);
        EXPECT_TRUE(h.accepted);
    }
    {
        // A receiver later in the broadcast's order is moved into view by an earlier one.
        World w;
        TestObject* sender = w.Add(10001, 40, 40);
        TestObject* first = w.Add(10011, 41, 40);
        TestObject* later = w.Add(10021, 60, 40);
        // The jump happens between two deliveries of one broadcast and brings the later receiver
        // from 20 columns away to 5. The hub has to test a receiver's cell when its turn comes;
        // choosing the receivers before the first delivery would leave this one out.
        first->onMessage = [&](int32_t, uint16_t msg, TBasicData& s, TSubData&) {
            if (msg == FM_SAY && s.Id == sender->BasicData.Id) Reposition(later, 45, 40);
        };
        Hearing h;
        Listen(later, sender, FM_SAY, h);
        TSubData sub;
        sender->Phone->SendMessage(0, FM_SAY, sub, sender->BasicData);
        EXPECT_TRUE(h.called);
        EXPECT_TRUE(h.accepted);
    }
}

}  // namespace
