// What a player's client is shown of the world around it, what an observing game master is
// shown of it, and the field messages that change the player.
#include "common/PlayerFixture.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

namespace {

// A 600 by 600 map with helpers that put players and plain objects on it and make them act. A test
// draws the queues empty, lets someone step, speak or send a field message, and then compares the
// codes each connection received, in order. Some tests go through the sectors with Step, Say and
// Motion; others call FieldProc on one player directly, which leaves out the question of who is
// near.
struct FieldFixture : ::testing::Test, PlayerWorld {
    // The one cell for which the function gives 1, at 505, 505, is the blocked cell of the move
    // target test.
    TManager* map1 = AddMap(1, 600, 600, [](int x, int y) { return uint8_t(x == 505 && y == 505 ? 1 : 0); });

    TUser* LoginAt(uint32_t id, const std::string& name, uint16_t x, uint16_t y) {
        harness::CharacterSpec spec;
        spec.Name = name;
        spec.X = x;
        spec.Y = y;
        TUser* u = Login(id, harness::BuildCharacterRecord(spec));
        EXPECT_NE(u, nullptr) << name;
        return u;
    }
    // A step as the client's move makes it: told to the sectors, then taken on the grid.
    static void Step(TUser* u, uint16_t x, uint16_t y) {
        // The next cell is set first and the current one last, because the move is announced while
        // X and Y still name the cell being left. Setting X and Y earlier would give both the
        // message and the grid the new cell as the start of the step.
        u->BasicData.NextX = x;
        u->BasicData.NextY = y;
        TSubData sub;
        u->Phone->SendMessage(0, FM_MOVE, sub, u->BasicData);
        u->Maper->MapProc(u->BasicData.Id, TMaper::MP_MOVE, u->BasicData.X, u->BasicData.Y, x, y, u->BasicData);
        u->BasicData.X = x;
        u->BasicData.Y = y;
    }
    static void Motion(TUser* u) {
        TSubData sub;
        sub.MotionNumber = 7;
        sub.MotionParams[0] = 1;
        sub.MotionParams[1] = 2;
        sub.MotionParams[2] = 3;
        u->SendLocalMessage(0, FM_MOTION, sub, u->BasicData);
    }
    // The messages of one connection with the given code about the given object.
    std::vector<ServerMessage> About(uint32_t conn, uint8_t code, int32_t objectId) {
        std::vector<ServerMessage> out;
        for (auto& m : Messages(conn))
            if (m.Code() == code && int32_t(m.U32(1)) == objectId) out.push_back(std::move(m));
        // Reading the queue empties it, so messages that do not match are dropped too. Two calls
        // in a row for the same connection cannot pick out two different codes.
        return out;
    }
    // The link runs both ways and both ends are set by hand: the watcher knows whom it observes,
    // and the watched player knows who is to get the copies.
    static void Observe(TUser* gm, TUser* watched) {
        gm->ObservedUser = watched;
        watched->ObserverUser = gm;
    }
    // A started object of the given race next to or away from the players.
    TestObject* AddObject(int32_t id, uint16_t x, uint16_t y, uint8_t race = RACE_MONSTER) {
        // The fixture keeps ownership and the caller gets a plain pointer. It stays valid when
        // more objects are added, because the vector moves only the owning pointers.
        objects.push_back(std::make_unique<TestObject>(map1, id, x, y, race));
        objects.back()->BasicData.NextX = x;
        objects.back()->BasicData.NextY = y;
        objects.back()->StartProcess();
        return objects.back().get();
    }
    // As a member of the derived fixture this is destroyed before the PlayerWorld base, so the
    // objects go while the world they were started in still exists.
    std::vector<std::unique_ptr<TestObject>> objects;
};

// Hanul acts, Doyun stands two columns away and the game master is at 100, 100, far out of sight.
// Whatever reaches the master about Hanul can therefore only come through the observation.
TEST_F(FieldFixture, OwnMoveTurnAndMotionAreNotEchoedButAnObservingGameMasterSeesThem) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    TUser* doyun = LoginAt(2, "Doyun", 502, 500);
    TUser* gm = LoginAt(3, "Master", 100, 100);
    ASSERT_TRUE(hanul && doyun && gm);
    gm->SysopLevel = 101;
    Observe(gm, hanul);
    // Takes the packets of the three logins, so that only the step, the turn and the motion are
    // left to read.
    AllGatePackets();
    const int32_t id = hanul->BasicData.Id;

    Step(hanul, 501, 501);
    hanul->CommandTurn(DR_2, false);
    Motion(hanul);
    const std::vector<ServerMessage> own = Messages(1);
    for (const auto& m : own) {
        // Other messages to the acting player are allowed; the loop rules out only a move, turn or
        // motion that names the player itself.
        const bool aboutSelf = m.U32(1) == uint32_t(id);
        const bool echoed = m.Code() == SM_MOVE || m.Code() == SM_TURN || m.Code() == SM_MOTION;
        EXPECT_FALSE(aboutSelf && echoed) << int(m.Code());
    }
    // The neighbour and the observer must get the same three messages in the same order, and
    // nothing else.
    for (uint32_t viewer : {2u, 3u}) {
        SCOPED_TRACE(viewer);
        const std::vector<ServerMessage> seen = Messages(viewer);
        std::vector<int> codes;
        for (const auto& m : seen)
            if (m.U32(1) == uint32_t(id)) codes.push_back(m.Code());
        EXPECT_EQ(codes, (std::vector<int>{SM_MOVE, SM_TURN, SM_MOTION}));
        // Stops the test here if the number is wrong, since the lines below index the three
        // messages.
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].U16(7), 500);  // the step is told from the cell it leaves
        EXPECT_EQ(seen[1].U16(5), DR_2);
        EXPECT_EQ(seen[2].U16(5), 7);
        // The bytes after the motion number are expected as 2, 3, 3 for parameters set to 1, 2, 3,
        // so they are not a plain copy.
        EXPECT_EQ(std::vector<uint8_t>(seen[2].Body.begin() + 7, seen[2].Body.end()), (std::vector<uint8_t>{2, 3, 3}));
    }
}

TEST_F(FieldFixture, TwoPlayersSeeEachOtherAppearStepSpeakAndLeave) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    TUser* doyun = LoginAt(2, "Doyun", 502, 500);
    ASSERT_TRUE(hanul && doyun);
    // Kept as a number because it is still needed after the logout, when the player object should
    // no longer be touched.
    const int32_t doyunId = doyun->BasicData.Id;
    // Besides picking out the show message, this call and the one for connection 2 empty both
    // queues, so the steps below start from silence.
    const auto doyunShown = About(1, SM_SHOW, doyunId);
    ASSERT_EQ(doyunShown.size(), 1u);
    EXPECT_EQ(doyunShown[0].Text(5, 60), "Doyun");
    EXPECT_EQ(doyunShown[0].U16(67), 502);
    const auto hanulShown = About(2, SM_SHOW, hanul->BasicData.Id);
    ASSERT_EQ(hanulShown.size(), 1u);
    EXPECT_EQ(hanulShown[0].Text(5, 60), "Hanul");

    Step(doyun, 503, 501);
    doyun->Say("hello");
    const std::vector<ServerMessage> seen = Messages(1);
    // Exactly one move and one line of speech, in the order they happened. The text of the speech
    // comes with the speaker's name in front of it.
    ASSERT_EQ(Codes(seen), (std::vector<int>{SM_MOVE, SM_SAY}));
    EXPECT_EQ(seen[0].U32(1), uint32_t(doyunId));
    EXPECT_EQ(seen[1].U32(1), uint32_t(doyunId));
    EXPECT_EQ(seen[1].WordString(6), "Doyun: hello");
    EXPECT_EQ(Codes(Messages(2)), (std::vector<int>{SM_SAY})) << "the speaker hears itself, its step is not echoed";

    // The one who stays is told once that the other is gone, by the id saved above.
    Logout(2);
    EXPECT_EQ(About(1, SM_HIDE, doyunId).size(), 1u);
}

// The mark is put in front of the name only in the show message a player gets of itself. Onlookers
// get the plain name, and the stored Name and ViewName stay plain too.
TEST_F(FieldFixture, ServerClassMarkOnlyInTheOwnShowOfAnEighteenByteName) {
    TUser* doyun = LoginAt(1, "Doyun", 502, 500);
    ASSERT_NE(doyun, nullptr);
    doyun->ServerClass = 2;  // a marked onlooker shows others unmarked all the same
    struct Class {
        std::string serverTag, groupTag, mark;
    };
    // Each row sets just one of the two tags, so the mark can be traced to that tag alone.
    const Class classes[] = {
        {K("고수서버"), "", K("★ ")},
        {K("하수서버"), "", K("◆ ")},
        {"", K("기자단"), K("♣ ")},
    };
    // The connection number is also the end of the name. The fixed part has 16 letters, so the
    // number must keep two digits, 10 to 12 here, to give the 18 bytes wanted.
    uint32_t conn = 10;
    for (const Class& c : classes) {
        const std::string name = "Abcdefghijklmnop" + std::to_string(conn);
        SCOPED_TRACE(name);
        ASSERT_EQ(name.size(), 18u);
        harness::FullCharacter record;
        record.Login.Name = name;
        record.ServerTag = c.serverTag;
        record.GroupTag = c.groupTag;
        TUser* u = Login(conn, harness::BuildFullRecord(record));
        ASSERT_NE(u, nullptr);
        const auto own = About(conn, SM_SHOW, u->BasicData.Id);
        ASSERT_EQ(own.size(), 1u);
        EXPECT_EQ(own[0].Text(5, 60), c.mark + name);
        // Connection 1 is read in each round, so exactly one show message means that only this
        // round's player is in the queue.
        const auto other = About(1, SM_SHOW, u->BasicData.Id);
        ASSERT_EQ(other.size(), 1u);
        EXPECT_EQ(other[0].Text(5, 60), name);
        EXPECT_EQ(GetFixedText(u->BasicData.ViewName), name);
        EXPECT_EQ(GetFixedText(u->BasicData.Name), name);
        Logout(conn);
        ++conn;
    }
}

// A player whose DelayedAction is 23 is sent hidden objects with the hidden byte at 0, and with -1
// the byte stays 1. The change belongs to the message alone; the object must still be hidden
// afterwards.
TEST_F(FieldFixture, HiddenObjectsShownAsVisibleWhileSeeingHidden) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    ASSERT_NE(hanul, nullptr);
    TestObject* hidden = AddObject(10011, 503, 500);
    hidden->BasicData.Hidden = 1;
    struct Row {
        uint16_t msg;
        size_t hiddenAt;  // the hidden byte in the message
    };
    // The hidden byte sits at a different place in each message, so the row carries its offset:
    // 115 in the show and 49 in the feature change.
    for (const Row row : {Row{FM_SHOW, 115}, Row{FM_CHANGEFEATURE, 49}}) {
        for (const int32_t action : {-1, 23}) {
            SCOPED_TRACE(::testing::Message() << row.msg << " under action " << action);
            hanul->DelayedAction = action;
            AllGatePackets();
            TSubData sub;
            // Called directly on the player, so the queue holds just the answer to this one
            // message.
            hanul->FieldProc(0, row.msg, hidden->BasicData, sub);
            const std::vector<ServerMessage> sent = Messages(1);
            ASSERT_EQ(sent.size(), 1u);
            // Checks the length first, because the next line reads the body at that offset.
            ASSERT_GT(sent[0].Body.size(), row.hiddenAt);
            EXPECT_EQ(sent[0].Body[row.hiddenAt], action == 23 ? 0 : 1);
            EXPECT_EQ(hidden->BasicData.Hidden, 1);
        }
    }
}

// The game master hears two places at once: his own surroundings, where Bora is, and those of
// Hanul, whom he observes. In mirror view Bora's step is withheld and her words pass, while
// Doyun's step and words both arrive through Hanul.
TEST_F(FieldFixture, MirrorViewingGameMasterGetsOnlyTheChatOfHisOwnSurroundings) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    TUser* doyun = LoginAt(2, "Doyun", 502, 500);
    TUser* gm = LoginAt(3, "Master", 200, 200);
    TUser* bora = LoginAt(4, "Bora", 203, 200);
    ASSERT_TRUE(hanul && doyun && gm && bora);
    gm->SysopLevel = 101;
    gm->boMirrorView = 1;
    Observe(gm, hanul);
    AllGatePackets();

    Step(bora, 204, 200);
    bora->Say("near the master");
    Step(doyun, 503, 500);
    doyun->Say("near the watched");
    std::vector<int> ofBora, ofDoyun;
    // Both lists are filled from one reading of the queue, since a second call would find it
    // empty.
    for (const auto& m : Messages(3)) {
        if (m.U32(1) == uint32_t(bora->BasicData.Id)) ofBora.push_back(m.Code());
        if (m.U32(1) == uint32_t(doyun->BasicData.Id)) ofDoyun.push_back(m.Code());
    }
    EXPECT_EQ(ofBora, (std::vector<int>{SM_SAY}));
    EXPECT_EQ(ofDoyun, (std::vector<int>{SM_MOVE, SM_SAY}));
}

// Each row hands one field message to the player and lists what the player's client gets and what
// the observer gets. The two lists are separate on purpose: an own move goes only to the observer,
// a life percent only to the player.
TEST_F(FieldFixture, WhatTheClientAndAnObserverAreShownByMessageSenderAndState) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    TUser* master = LoginAt(2, "Master", 100, 100);
    ASSERT_TRUE(hanul && master);
    Observe(master, hanul);
    TestObject* near = AddObject(10011, 503, 500);
    TestObject* far = AddObject(10021, 520, 500);  // beyond the 10 columns a player hears
    TestObject* dynamic = AddObject(10015, 498, 500, RACE_DYNAMICOBJECT);
    enum Sender { OWN, NEAR, FAR, DYNAMIC };
    struct Row {
        const char* what;
        uint16_t msg;
        Sender sender;
        std::function<void(TUser&, TSubData&)> setup;
        std::vector<int> codes;
        std::vector<int> mirrored;  // what a game master observing the player gets
    };
    const auto none = [](TUser&, TSubData&) {};
    const auto gm = [](TUser& u, TSubData&) { u.SysopLevel = 101; };
    // Gives back a set-up step with both levels captured by value, since it runs long after the
    // call that made it has returned.
    const auto level = [](int32_t player, int32_t line) {
        return [=](TUser& u, TSubData& sub) {
            u.SysopLevel = player;
            sub.SysopLevel = line;
        };
    };
    const auto mirror = [](TUser& u, TSubData&) { u.boMirrorView = 1; };
    const auto shop = [](TUser& u, TSubData&) { u.BasicData.State = 6; };
    // Rows that differ in one thing belong together. A damage line at level 10 does not reach a
    // player of level 10, so being equal is not enough. A notice passes from beyond hearing where
    // a system line does not. A struck object gives a motion and a life percent, a dynamic one the
    // life percent alone.
    const std::vector<Row> rows = {
        {"own move", FM_MOVE, OWN, none, {}, {SM_MOVE}},
        {"other's move", FM_MOVE, NEAR, none, {SM_MOVE}, {SM_MOVE}},
        {"own turn", FM_TURN, OWN, none, {}, {SM_TURN}},
        {"other's turn", FM_TURN, NEAR, none, {SM_TURN}, {SM_TURN}},
        {"own motion", FM_MOTION, OWN, none, {}, {SM_MOTION}},
        {"other's motion", FM_MOTION, NEAR, none, {SM_MOTION}, {SM_MOTION}},
        {"own system line", FM_SYSMSG, OWN, none, {}, {}},
        {"other's system line", FM_SYSMSG, NEAR, none, {SM_CHATMESSAGE}, {}},
        {"system line from beyond hearing", FM_SYSMSG, FAR, none, {}, {}},
        {"notice from beyond hearing", FM_NOTICE, FAR, none, {SM_CHATMESSAGE}, {SM_CHATMESSAGE}},
        {"damage line to a player", FM_SAYDEBUG, NEAR, level(0, 10), {}, {}},
        {"damage line at the player's own level", FM_SAYDEBUG, NEAR, level(10, 10), {}, {}},
        {"damage line to a game master", FM_SAYDEBUG, NEAR, gm, {SM_CHATMESSAGE}, {}},
        {"sound", FM_SOUND, NEAR, none, {SM_SOUNDEFFECT}, {SM_SOUNDEFFECT}},
        {"set position", FM_SETPOSITION, NEAR, none, {SM_SETPOSITION}, {}},
        {"step frames change", FM_CHANGESTEP, DYNAMIC, none, {}, {}},
        {"step animation", FM_STEPMOTION, DYNAMIC, none, {SM_STEPANIMATION}, {SM_STEPANIMATION}},
        {"reposition", FM_REPOSITION, NEAR, none, {SM_REPOSITION}, {}},
        {"other's show", FM_SHOW, NEAR, none, {SM_SHOW}, {SM_SHOW}},
        {"dynamic object's show", FM_SHOW, DYNAMIC, none, {SM_SHOWDYNAMICOBJECT}, {SM_SHOWDYNAMICOBJECT}},
        {"say", FM_SAY, NEAR, none, {SM_SAY}, {SM_SAY}},
        {"struck", FM_STRUCTED, NEAR, none, {SM_MOTION, SM_LIFEPERCENT}, {SM_MOTION, SM_LIFEPERCENT}},
        {"struck dynamic object", FM_STRUCTED, DYNAMIC, none, {SM_LIFEPERCENT}, {SM_LIFEPERCENT}},
        {"struck, seen from a shop", FM_STRUCTED, NEAR, shop, {}, {SM_MOTION, SM_LIFEPERCENT}},
        {"life percent", FM_LIFEPERCENT, NEAR, none, {SM_LIFEPERCENT}, {}},
        {"shot", FM_BOW, NEAR, none, {SM_SHOOT}, {SM_SHOOT}},
        {"magic effect", FM_MAGICEFFECT, NEAR, none, {SM_SHOOT}, {}},
        {"art named", FM_SAYUSEMAGIC, NEAR, none, {SM_SAYUSEMAGIC}, {SM_SAYUSEMAGIC}},
        {"feature change", FM_CHANGEFEATURE, NEAR, none, {SM_CHANGEFEATURE}, {SM_CHANGEFEATURE}},
        {"property change", FM_CHANGEPROPERTY, NEAR, none, {SM_CHANGEPROPERTY}, {SM_CHANGEPROPERTY}},
        {"mirror view: notice", FM_NOTICE, NEAR, mirror, {}, {SM_CHATMESSAGE}},
        {"mirror view: other's move", FM_MOVE, NEAR, mirror, {}, {SM_MOVE}},
        {"mirror view: feature change", FM_CHANGEFEATURE, NEAR, mirror, {}, {SM_CHANGEFEATURE}},
        {"mirror view: say", FM_SAY, NEAR, mirror, {SM_SAY}, {SM_SAY}},
        {"other's hide", FM_HIDE, NEAR, none, {SM_HIDE}, {SM_HIDE}},
        {"dynamic object's hide", FM_HIDE, DYNAMIC, none, {SM_HIDEDYNAMICOBJECT}, {SM_HIDEDYNAMICOBJECT}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A set-up step leaves its changes on the player, so all three fields are put back first.
        // Without this a mirror view or a shop state would spill into the rows after it.
        hanul->SysopLevel = 0;
        hanul->boMirrorView = 0;
        hanul->BasicData.State = 0;
        TSubData sub;
        sub.SetText("line");
        row.setup(*hanul, sub);
        // A reference to the sender's real data, so that the own rows carry the player's own id
        // and count as its own deeds.
        TBasicData& s = row.sender == OWN    ? hanul->BasicData
                        : row.sender == NEAR ? near->BasicData
                        : row.sender == FAR  ? far->BasicData
                                             : dynamic->BasicData;
        // Clears both connections, as the observer's copies are compared as strictly as the
        // player's messages.
        AllGatePackets();
        hanul->FieldProc(0, row.msg, s, sub);
        const std::vector<ServerMessage> sent = Messages(1);
        EXPECT_EQ(Codes(sent), row.codes);
        EXPECT_EQ(Codes(Messages(2)), row.mirrored) << "observer";
        if (row.msg == FM_SOUND && sent.size() == 1) {
            // The sound is placed where its sender stands, column 503, and not where the listener
            // is.
            EXPECT_EQ(sent[0].U16(16), 503);
        }
        // Rows that end in a single chat line must also carry the text of the request unchanged.
        if (row.codes == std::vector<int>{SM_CHATMESSAGE} && sent.size() == 1) {
            EXPECT_EQ(sent[0].WordString(5), "line");
        }
    }
}

// Three kinds of field message on one player: a move through space, a target cell and an added
// item that may be a rope. The first two must leave a pending move only when they are addressed to
// the player and acceptable.
TEST_F(FieldFixture, MapMovesTargetCellsAndTheRope) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    ASSERT_NE(hanul, nullptr);
    TestObject* gate = AddObject(10031, 502, 500);
    // The destination is carried in the next cell of the sender. The object itself still stands on
    // 502, 500, which makes that the occupied cell further down.
    gate->BasicData.NextX = 40;
    gate->BasicData.NextY = 41;
    const int32_t id = hanul->BasicData.Id;
    {
        SCOPED_TRACE("a space move not addressed to the player");
        TSubData sub;
        sub.ServerId = 2;
        // Receiver 0 means everybody, and such a space move must leave both the pending move and
        // the map number alone.
        hanul->FieldProc(0, FM_MOVESPACE, gate->BasicData, sub);
        EXPECT_FALSE(hanul->IsMovePending());
        EXPECT_EQ(hanul->ServerId, 1);
    }
    {
        SCOPED_TRACE("on the same map");
        TSubData sub;
        sub.ServerId = 1;
        hanul->FieldProc(id, FM_MOVESPACE, gate->BasicData, sub);
        // On the same map only the target cell is set. For another map the player's ServerId
        // changes as well and boMoveMap is raised.
        EXPECT_EQ(hanul->MoveTargetX, 40);
        EXPECT_EQ(hanul->MoveTargetY, 41);
        EXPECT_EQ(hanul->boMoveMap, 0);
    }
    {
        SCOPED_TRACE("to another map");
        TSubData sub;
        sub.ServerId = 2;
        hanul->FieldProc(id, FM_MOVESPACE, gate->BasicData, sub);
        EXPECT_EQ(hanul->ServerId, 2);
        EXPECT_EQ(hanul->boMoveMap, 1);
    }
    // Puts the player back on map 1 by hand, so that the target cells below are judged on the map
    // the test has built.
    hanul->ServerId = 1;
    hanul->boMoveMap = 0;
    struct Target {
        const char* what;
        int32_t receiver;  // 0: everybody; 1: the player
        int32_t x, y;
        bool taken;
    };
    // Each refused row has one cause: no address, the blocked cell of the fixture, the cell where
    // the object stands, or a place outside the 600 by 600 grid.
    const Target targets[] = {
        {"free cell", 1, 510, 511, true},     {"not addressed", 0, 512, 512, false},
        {"blocked cell", 1, 505, 505, false}, {"occupied cell", 1, 502, 500, false},
        {"off the grid", 1, -1, 700, false},
    };
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        // Clears the target of the row before, so a pending move can only come from the message
        // about to be sent.
        hanul->SetMoveTarget(-1, -1);
        TSubData sub;
        sub.TargetX = t.x;
        sub.TargetY = t.y;
        hanul->FieldProc(t.receiver ? id : 0, FM_SETTARGETXY, gate->BasicData, sub);
        EXPECT_EQ(hanul->IsMovePending(), t.taken);
        if (t.taken) {
            EXPECT_EQ(hanul->MoveTargetX, t.x);
            EXPECT_EQ(hanul->MoveTargetY, t.y);
        }
    }

    // The ini settings are global and this fixture does not reset them, so the old value is kept
    // and put back at the end.
    const std::string savedRope = GameIni().ROPE;
    GameIni().ROPE = "Rope";
    TSubData rope;
    rope.ItemData.Name.Set("Rope");
    // The same message gives -1 for a living player and 0 once the player is dead, and only in the
    // second case is the carrier noted. The item counts as a rope because its name equals the ROPE
    // setting.
    EXPECT_EQ(hanul->FieldProc(id, FM_ADDITEM, gate->BasicData, rope), -1) << "to the living an ordinary item";
    EXPECT_EQ(hanul->RopeCarrierId, 0);
    hanul->BasicData.State = 3;
    // Moves the clock on, so that the tick noted with the rope must be that of this moment and not
    // an earlier one.
    TickClock::Advance(7);
    EXPECT_EQ(hanul->FieldProc(id, FM_ADDITEM, gate->BasicData, rope), 0);
    EXPECT_EQ(hanul->RopeCarrierId, gate->BasicData.Id);
    EXPECT_EQ(hanul->RopeTick, CurTick());
    GameIni().ROPE = savedRope;
}

}  // namespace
