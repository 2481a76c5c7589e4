// The player object between the world object and the logged-in player: revival, targets, the
// automatic attack's notices, the click text, ids per start, the pulled body, gathering
// strikes, shown effects, damage lines, the battle-server hand-over and the ice flag.
#include "common/PlayerFixture.h"

#include "character/uUserSub.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "platform/Cp949.h"
#include "world/ObjectIds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

constexpr int32_t kMonsterA = 10001, kMonsterB = 10011, kMonsterC = 10021, kAbsent = 10031;
constexpr int32_t kSpot = 10005;  // a dynamic object: a gathering spot

struct ObjectFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1);
    ScopedGlobal<TPosByDieClass> posByDie{PosByDieClass, std::make_unique<TPosByDieClass>()};

    TUser* Player(uint32_t id = 1, uint16_t x = 100, uint16_t y = 100, uint8_t serverId = 1) {
        TUser* u = LoginAt(id, "P" + std::to_string(id), serverId, x, y);
        EXPECT_NE(u, nullptr);
        // What the load left for the attributes' next update goes out now: each test starts
        // with a client that has been told everything.
        if (u) u->Attrib->Update(CurTick());
        Messages(id);
        return u;
    }
};

// The damage display switch for one scope.
struct ScopedShowDamage {
    bool was = boShowDamage;
    explicit ScopedShowDamage(bool on) { boShowDamage = on; }
    ~ScopedShowDamage() { boShowDamage = was; }
};

TEST_F(ObjectFixture, RevivalAfterMoreThan3000TicksInEachBranchAndAcrossTheWrap) {
    TManager* posDie = AddMap(2, 200, 200);
    posDie->boPosDie = 1;
    TManager* posDieNoRow = AddMap(4, 200, 200);
    posDieNoRow->boPosDie = 1;
    AddMap(3, 200, 200);
    // Loaded after each login: a login onto a map with a row would start at the row's cell.
    const std::string noRows = MakeTable("Index", TPosByDieClass::Columns(), {});
    const std::string rows =
        MakeTable("Index", TPosByDieClass::Columns(),
                  {{"1", {{"Server", "2"}, {"DestServer", "3"}, {"DestX", "30"}, {"DestY", "40"}}}});
    struct Case {
        const char* what;
        uint8_t serverId;
        bool takeOwnCell;
        // After rising: the pending move's cell (-1: risen in place; a taken cell: any free
        // cell nearby), the server id and the map-move flag.
        int32_t moveX, moveY, moveServer;
        uint8_t moveMap;
    };
    const Case cases[] = {
        {"own cell free: rises in place", 1, false, -1, -1, 1, 0},
        {"own cell taken: a free cell nearby", 1, true, 0, 0, 1, 0},
        {"death-position row to another map", 2, false, 30, 40, 3, 1},
        {"death-position map without a row: the own cell", 4, false, 100, 100, 4, 1},
    };
    uint32_t id = 1;
    for (const uint32_t startTick : {5000u, 0xFFFFFFFFu - 1000u}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at tick " + std::to_string(startTick));
            TickClock::SetTicks(startTick);
            posByDie->LoadFromBytes(noRows);
            TUser* u = Player(id, 100, 100, c.serverId);
            ASSERT_NE(u, nullptr);
            ASSERT_EQ(u->ServerId, c.serverId);
            posByDie->LoadFromBytes(rows);
            u->CommandChangeCharState(3);
            ASSERT_EQ(u->Maper->GetUser(100, 100), 0) << "the dead leave the grid";
            TestObject* squatter = c.takeOwnCell ? AddObject(u->Manager, kMonsterA, 100, 100) : nullptr;
            TickClock::Advance(3000);
            u->TUserObject::Update(CurTick());  // the object layer alone
            EXPECT_EQ(u->BasicData.State, 3) << "still dead at exactly 3000 ticks";
            TickClock::Advance(1);
            u->TUserObject::Update(CurTick());  // the object layer alone
            EXPECT_EQ(u->BasicData.State, 0);
            EXPECT_EQ(u->GetActionState(), AS_IDLE);
            EXPECT_EQ(u->ServerId, c.moveServer);
            EXPECT_EQ(u->boMoveMap, c.moveMap);
            if (c.moveX < 0) {
                EXPECT_FALSE(u->IsMovePending());
                EXPECT_EQ(u->Maper->GetUser(100, 100), u->BasicData.Id);
            } else if (c.takeOwnCell) {
                ASSERT_TRUE(u->IsMovePending());
                EXPECT_FALSE(u->MoveTargetX == 100 && u->MoveTargetY == 100);
                EXPECT_LE(std::abs(u->MoveTargetX - 100), 3);
                EXPECT_LE(std::abs(u->MoveTargetY - 100), 3);
                EXPECT_TRUE(u->Maper->IsMoveable(u->MoveTargetX, u->MoveTargetY));
            } else {
                EXPECT_EQ(u->MoveTargetX, c.moveX);
                EXPECT_EQ(u->MoveTargetY, c.moveY);
            }
            if (squatter) RemoveObject(squatter);
            Logout(id);
            ++id;
        }
    }
}

TEST_F(ObjectFixture, RevivalWithoutAFreeCellIsRetriedUntilOneIsFree) {
    // Walls everywhere but the player's cell.
    AddMap(5, 20, 20, [](int x, int y) { return uint8_t(x == 10 && y == 10 ? 0 : 1); });
    TUser* u = Player(1, 10, 10, 5);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->ServerId, 5);
    u->CommandChangeCharState(3);
    TestObject* squatter = AddObject(u->Manager, kMonsterA, 10, 10);
    for (const uint32_t step : {3001u, 1u, 5000u}) {
        TickClock::Advance(step);
        u->TUserObject::Update(CurTick());  // the object layer alone
        EXPECT_EQ(u->BasicData.State, 3);
        EXPECT_FALSE(u->IsMovePending());
    }
    RemoveObject(squatter);
    TickClock::Advance(1);
    u->TUserObject::Update(CurTick());  // the object layer alone
    EXPECT_EQ(u->BasicData.State, 0);
    EXPECT_EQ(u->Maper->GetUser(10, 10), u->BasicData.Id);
}

TEST_F(ObjectFixture, SetTargetIdTable) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    AddObject(map1, kMonsterA, 102, 100);
    AddObject(map1, kMonsterB, 103, 100)->BasicData.State = 3;
    AddObject(map1, kMonsterC, 104, 100)->BasicData.Hidden = 1;
    AddObject(map1, kAbsent, 150, 150);  // out of view
    struct Case {
        const char* what;
        bool fromAttack;  // else idle, with no target
        int32_t target;
        bool self;  // the player's own id instead of target
        int32_t delayedAction;
        int32_t targetAfter;
        uint8_t actionAfter, palmAfter;
    };
    const Case cases[] = {
        {"self changes nothing", true, 0, true, -1, kMonsterA, AS_ATTACK, 3},
        {"0 clears", true, 0, false, -1, 0, AS_IDLE, 0},
        {"out of view", true, kAbsent, false, -1, kAbsent, AS_IDLE, 0},
        {"dead target kept, state stays attacking", true, kMonsterB, false, -1, kMonsterB, AS_ATTACK, 0},
        {"dead target kept, state stays idle", false, kMonsterB, false, -1, kMonsterB, AS_IDLE, 0},
        {"hidden target while attacking", true, kMonsterC, false, -1, kMonsterC, AS_IDLE, 0},
        {"hidden target while idle", false, kMonsterC, false, -1, kMonsterC, AS_IDLE, 3},
        {"hidden target seen with action 23", false, kMonsterC, false, 23, kMonsterC, AS_ATTACK, 3},
        {"visible target from idle", false, kMonsterA, false, -1, kMonsterA, AS_ATTACK, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u->DelayedAction = -1;
        u->CommandChangeCharState(2);
        if (c.fromAttack) {
            u->SetTargetId(kMonsterA);
            ASSERT_EQ(u->GetActionState(), AS_ATTACK);
        }
        u->PalmPhase = 3;
        u->DelayedAction = c.delayedAction;
        u->SetTargetId(c.self ? u->BasicData.Id : c.target);
        EXPECT_EQ(u->TargetId, c.targetAfter);
        EXPECT_EQ(u->GetActionState(), c.actionAfter);
        EXPECT_EQ(u->PalmPhase, c.palmAfter);
        if (c.actionAfter == AS_ATTACK) {
            EXPECT_EQ(u->BasicData.State, 1) << "war stance";
        }
        if (c.fromAttack && c.target == 0 && !c.self) {
            EXPECT_EQ(u->PrevTargetId, kMonsterA);
        }
    }
}

TEST_F(ObjectFixture, IdleNoticeOncePerChangeAndTheLostTargetTold) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    AddObject(map1, kMonsterA, 101, 100);
    Messages(1);  // the new neighbour's show
    // Idle from the start: the client already knows.
    u->TUserObject::Update(CurTick());  // the object layer alone
    EXPECT_TRUE(Messages(1).empty());
    for (int round = 0; round < 2; ++round) {
        u->boAttackIdle = 0;                // as after a swing notice
        u->TUserObject::Update(CurTick());  // the object layer alone
        auto sent = Messages(1);
        ASSERT_EQ(Codes(sent), std::vector<int>{SM_AUTOATTACK});
        EXPECT_EQ(sent[0].U16(1), 0) << "stopped";
        EXPECT_EQ(u->boAttackIdle, 1);
        u->TUserObject::Update(CurTick());  // the object layer alone
        EXPECT_TRUE(Messages(1).empty()) << "no repeat";
    }
    // Attacking without an attack art: the target is dropped and the client told where it stands.
    u->SetTargetId(kMonsterA);
    Messages(1);
    u->TUserObject::Update(CurTick());  // the object layer alone
    auto sent = Messages(1);
    ASSERT_EQ(Codes(sent), std::vector<int>{SM_SETPOSITION});
    EXPECT_EQ(sent[0].U32(1), uint32_t(u->BasicData.Id));
    EXPECT_EQ(u->TargetId, 0);
    EXPECT_EQ(u->GetActionState(), AS_IDLE);
}

TEST_F(ObjectFixture, ClickTextNameGuildAndArtsLines) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    TestObject* clicker = AddObject(map1, kMonsterA, 101, 100, RACE_USER);
    struct Case {
        const char* what;
        std::string guild, grade;
        std::string text;
    };
    const Case cases[] = {
        {"no guild", "", "", K("이름:  ") + "P1\r" + K("사용무공: ") + "\r"},
        {"guild with grade", "Cheongryong", "Elder",
         K("이름:  ") + "P1\r" + K("문파이름:  ") + "Cheongryong  " + K("문파직위: ") + "Elder\r" + K("사용무공: ") +
             "\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        u->GuildName = c.guild;
        u->GuildGradeName = c.grade;
        SetFixedText(u->BasicData.ShopTitle, "open shop");
        TSubData sub;
        sub.ShopFlag = 1;
        clicker->SendLocalMessage(u->BasicData.Id, FM_CLICK, sub, clicker->BasicData);
        EXPECT_EQ(sub.Text, c.text);
        EXPECT_EQ(sub.ShopFlag, 0);
        EXPECT_EQ(GetFixedText(u->BasicData.ShopTitle), "");
    }
    // A click meant for someone else fills nothing.
    TSubData other;
    other.ShopFlag = 1;
    u->FieldProc(0, FM_CLICK, clicker->BasicData, other);
    EXPECT_EQ(other.Text, "");
    EXPECT_EQ(other.ShopFlag, 1);
}

TEST_F(ObjectFixture, EachStartTakesAFreshIdAndFreesTheOld) {
    TUser* a = Player(1);
    ASSERT_NE(a, nullptr);
    const int32_t first = a->BasicData.Id;
    EXPECT_TRUE(IsUserId(first));
    // Taken while its player is online: the counter skips it.
    SetNextObjectIdForTest(ID_USER, first);
    TUser* b = Player(2, 110, 100);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->BasicData.Id, first);
    const int32_t live = LiveObjectIdCount();
    Logout(1);
    EXPECT_EQ(LiveObjectIdCount(), live - 1);
    connectors->DropSaveQueue();  // the database has the record
    TickClock::Advance(1001);     // past the waiting time of a name that just left
    WaitPlayerList->Update(CurTick());
    TUser* again = LoginAt(3, "P1", 1, 100, 100);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->BasicData.Id, first);
    // The id of the ended start is free again.
    SetNextObjectIdForTest(ID_USER, first);
    TUser* c = Player(4, 120, 100);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->BasicData.Id, first);
}

TEST_F(ObjectFixture, RopePullsTheBodyTowardItsCarrier) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    TestObject* carrier = AddObject(map1, kMonsterA, 100, 94);
    u->CommandChangeCharState(3);
    u->RopeCarrierId = kMonsterA;
    u->RopeTick = CurTick();
    const uint32_t ropeTick = CurTick();
    Messages(1);
    // Facing south, away from the carrier: first a turn.
    TickClock::Advance(1);
    u->TUserObject::Update(CurTick());  // the object layer alone
    auto sent = Messages(1);
    ASSERT_EQ(Codes(sent), std::vector<int>{SM_TURN});
    EXPECT_EQ(u->BasicData.Dir, 0);
    EXPECT_EQ(u->BasicData.Y, 100);
    EXPECT_EQ(carrier->CountOf(FM_TURN), 1u);
    for (uint16_t y = 99; y >= 95; --y) {
        SCOPED_TRACE(y);
        const size_t moves = carrier->CountOf(FM_MOVE);
        TickClock::Advance(1);
        u->TUserObject::Update(CurTick());  // the object layer alone
        sent = Messages(1);
        // The client is told the direction and the cell the step starts from.
        ASSERT_EQ(Codes(sent), std::vector<int>{SM_MOVE});
        EXPECT_EQ(sent[0].U16(5), 0);
        EXPECT_EQ(sent[0].U16(7), 100);
        EXPECT_EQ(sent[0].U16(9), y + 1);
        EXPECT_EQ(u->BasicData.Y, y);
        EXPECT_EQ(u->BodyPrevX, 100);
        EXPECT_EQ(u->BodyPrevY, y + 1);
        // A dead body holds no cell, before or after a pull.
        EXPECT_EQ(u->Maper->GetUser(100, y), 0);
        EXPECT_EQ(u->Maper->GetUser(100, y + 1), 0);
        EXPECT_EQ(carrier->CountOf(FM_MOVE), moves + 1);
    }
    // Next to the carrier: nowhere to go, the path memory is dropped.
    TickClock::Advance(1);
    u->TUserObject::Update(CurTick());  // the object layer alone
    EXPECT_EQ(u->BasicData.Y, 95);
    EXPECT_EQ(u->BodyPrevY, 0);
    // The carrier walks on; 500 ticks after the rope the pulling has ended.
    carrier->MoveTo(100, 90);
    TickClock::SetTicks(ropeTick + 499);
    u->TUserObject::Update(CurTick());  // the object layer alone
    EXPECT_EQ(u->BasicData.Y, 94);
    TickClock::SetTicks(ropeTick + 500);
    u->TUserObject::Update(CurTick());  // the object layer alone
    EXPECT_EQ(u->BasicData.Y, 94);
    // A new rope, but the carrier is out of sight: nothing more happens in that update.
    u->RopeTick = CurTick();
    carrier->MoveTo(100, 80);
    ASSERT_EQ(u->GetViewObjectById(kMonsterA), nullptr);
    u->boAttackIdle = 0;
    Messages(1);
    TickClock::Advance(1);
    u->TUserObject::Update(CurTick());  // the object layer alone
    EXPECT_EQ(u->BasicData.Y, 94);
    EXPECT_TRUE(Messages(1).empty()) << "the idle notice is not reached";
    // The pulled body rises where it was dragged to, taking that cell.
    TickClock::SetTicks(u->DieTick + kReviveTicks + 1);
    u->TUserObject::Update(CurTick());  // the object layer alone
    EXPECT_EQ(u->BasicData.State, 0);
    EXPECT_FALSE(u->IsMovePending());
    EXPECT_EQ(u->Maper->GetUser(100, 94), u->BasicData.Id);
}

TEST_F(ObjectFixture, GatherAttackNeedsASpotAndActionAndKeepsItsInterval) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    TSubData gather, motion;
    int gathers = 0, motions = 0;
    TestObject* spot = AddObject(map1, kSpot, 101, 100, RACE_DYNAMICOBJECT);
    spot->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_GATHER) ++gathers, gather = sub;
        if (msg == FM_MOTION) ++motions, motion = sub;
    };
    AddObject(map1, kMonsterA, 99, 100);
    u->BasicData.MotionKind = 7;
    // Whole legs: the plain interval.
    u->Attrib->SetLegLife(u->Attrib->GetMaxLegLife());
    u->TargetId = kMonsterA;
    EXPECT_FALSE(u->GatherAttack(CurTick())) << "not a gathering spot id";
    u->TargetId = kSpot;
    u->CanActTick = CurTick() + 10;
    EXPECT_FALSE(u->GatherAttack(CurTick())) << "stunned";
    u->CanActTick = 0;
    Messages(1);  // the shows of the objects placed around
    ASSERT_TRUE(u->GatherAttack(CurTick()));
    EXPECT_EQ(gathers, 1);
    EXPECT_EQ(gather.HitData.AttackKind, 0);
    EXPECT_EQ(gather.HitData.AttackerRace, RACE_USER);
    EXPECT_EQ(gather.HitData.GroupKey, uint16_t(u->GroupKey));
    EXPECT_EQ(motions, 1);
    EXPECT_EQ(motion.MotionNumber, 7);
    EXPECT_EQ(motion.MotionParams[0], 2);
    EXPECT_EQ(motion.MotionParams[1], 0);
    EXPECT_EQ(motion.MotionParams[2], 2) << "female";
    auto sent = Messages(1);
    ASSERT_EQ(Codes(sent), std::vector<int>{SM_MOTION});
    const uint32_t id = uint32_t(u->BasicData.Id);
    EXPECT_EQ(sent[0].Body, (std::vector<uint8_t>{22, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16),
                                                  uint8_t(id >> 24), 7, 0, 3, 1, 2}));
    TickClock::Advance(139);
    EXPECT_FALSE(u->GatherAttack(CurTick()));
    EXPECT_EQ(gathers, 1);
    TickClock::Advance(1);
    u->BasicData.Sex = 1;
    ASSERT_TRUE(u->GatherAttack(CurTick()));
    EXPECT_EQ(motion.MotionParams[2], 1) << "male";
    EXPECT_EQ(Messages(1).at(0).Body.back(), 1);
    // Never stunned, on a server up for more than half the tick range.
    TickClock::SetTicks(0x80000000u + 1000);
    EXPECT_TRUE(u->GatherAttack(CurTick()));
    TickClock::Advance(140);
    u->CommandChangeCharState(3);
    EXPECT_FALSE(u->GatherAttack(CurTick())) << "the dead do not act";
}

TEST_F(ObjectFixture, ShownEffectGoesOutOnceAndIsNotKept) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    TestObject* viewer = AddObject(map1, kMonsterA, 101, 100);
    uint16_t number = 0;
    uint8_t kind = 0;
    int features = 0;
    viewer->onMessage = [&](int32_t, uint16_t msg, TBasicData& s, TSubData&) {
        if (msg != FM_CHANGEFEATURE) return;
        ++features;
        number = s.EffectNumber;
        kind = s.EffectKind;
    };
    u->ShowEffect(321, 3);
    EXPECT_EQ(features, 1);
    EXPECT_EQ(number, 321);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(u->BasicData.EffectNumber, 0);
    EXPECT_EQ(u->BasicData.EffectKind, 0);
}

TEST_F(ObjectFixture, DamageLinesOnlyWhileTheDisplayIsOn) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    TestObject* viewer = AddObject(map1, kMonsterA, 101, 100);
    std::vector<std::pair<std::string, int32_t>> lines;
    viewer->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_SAYDEBUG) lines.emplace_back(sub.Text, sub.SysopLevel);
    };
    {
        ScopedShowDamage off(false);
        u->SayDebug("12", 5);
        EXPECT_TRUE(lines.empty());
    }
    ScopedShowDamage on(true);
    u->SayDebug("12", 5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, "P1: 12");
    EXPECT_EQ(lines[0].second, 5);
}

TEST_F(ObjectFixture, BattleServerHandOverOnlyWhileTheLinkIsUp) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    TConnector* c = connectors->GetConnectorById(1);
    ASSERT_NE(c, nullptr);
    struct Case {
        const char* what;
        std::function<bool()> link;
        bool up;
    };
    const Case cases[] = {
        {"no link installed", nullptr, false},
        {"link down", [] { return false; }, false},
        {"link up", [] { return true; }, true},
    };
    for (const auto& c2 : cases) {
        SCOPED_TRACE(c2.what);
        connectors->Links().BattleLinkUp = c2.link;
        u->MoveToBattleServer(321, 123);
        auto sent = Messages(1);
        if (!c2.up) {
            ASSERT_EQ(Codes(sent), std::vector<int>{SM_CHATMESSAGE});
            EXPECT_EQ(sent[0].WordString(5), K("현재 비무서버가 닫혀있어서 들어갈 수 없습니다"));
            uint16_t fore = 0, back = 0;
            ChatStyleColors(2, fore, back);
            EXPECT_EQ(sent[0].U16(1), fore);
            EXPECT_EQ(sent[0].U16(3), back);
            EXPECT_FALSE(u->IsMovePending());
            EXPECT_EQ(c->BattleState(), 0);
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(u->MoveTargetX, 321);
            EXPECT_EQ(u->MoveTargetY, 123);
            EXPECT_EQ(c->BattleState(), 1);
        }
    }
    c->SetBattleState(0);
}

TEST_F(ObjectFixture, AFrozenPlayerIgnoresItsOwnAppearanceChange) {
    TUser* u = Player();
    ASSERT_NE(u, nullptr);
    TestObject* target = AddObject(map1, kMonsterA, 101, 100);
    for (const bool frozen : {true, false}) {
        SCOPED_TRACE(frozen ? "frozen" : "not frozen");
        u->SetTargetId(kMonsterA);
        ASSERT_EQ(u->BasicData.State, 1);
        u->WearItem->SetFeatureFlagB(frozen ? 1 : 0);
        // Leaving the war stance clears the target, unless the change was not the player's own.
        u->CommandChangeCharState(2);
        EXPECT_EQ(u->TargetId, frozen ? kMonsterA : 0);
    }
    // Others' changes still count: the target dying drops it, frozen or not.
    u->SetTargetId(kMonsterA);
    u->WearItem->SetFeatureFlagB(1);
    target->BasicData.State = 3;
    target->SendChangeFeature();
    EXPECT_EQ(u->TargetId, 0);
}

}  // namespace
