// The player's per-tick update: keep-alive rounds and the close of a client that drops them,
// pending moves within and between maps, the save clock, timed-map texts, delayed actions.
#include "common/PlayerFixture.h"

#include "frame/FrameGlobals.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

namespace {

// Trace and log window lines while alive, without their time stamps.
struct WindowCapture {
    // Both old values are read by the member initialisers, which run before the constructor body
    // installs the capturing sinks. Taken any later, the destructor would put the capture itself
    // back.
    LogWindows saved = CurrentLogWindows();
    bool outputWas = WindowOutputEnabled();
    std::vector<std::string> trace, log;
    WindowCapture() {
        SetWindowOutputEnabled(true);
        // The sinks hold a pointer to this object, so it must stay in place while they are
        // installed. Cutting after the first "] " turns a line such as "[stamp] MPC:x" into
        // "MPC:x", so the expected texts need no clock time.
        CurrentLogWindows().trace = [this](const std::string& s) { trace.push_back(s.substr(s.find("] ") + 2)); };
        CurrentLogWindows().log = [this](const std::string& s) { log.push_back(s.substr(s.find("] ") + 2)); };
    }
    // The sinks are global and point into this object, so they are replaced before its vectors are
    // destroyed. A line logged later would otherwise be pushed into dead memory.
    ~WindowCapture() {
        CurrentLogWindows() = saved;
        SetWindowOutputEnabled(outputWas);
    }
};

struct UpdateFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600);
    TUser* user = nullptr;

    void SetUp() override {
        user = Login(1, "Hanul");
        ASSERT_NE(user, nullptr);
        // Reading the messages takes them from the connection. What the login sent is dropped
        // here, so that a test finds just what its own steps caused.
        Messages(1);
    }
    // The clock moves on and the player's update runs once.
    void Step(uint32_t ticks) {
        // The clock moves first, so the update sees the new tick. Step(0) runs another update at
        // the same tick.
        TickClock::Advance(ticks);
        user->Update(CurTick());
    }
    // Takes all waiting messages of connection 1 and drops those with another code. A test that
    // needs two kinds of message from one step must call Messages once and filter the list itself.
    std::vector<ServerMessage> Sent(uint8_t code) {
        std::vector<ServerMessage> out;
        for (auto& m : Messages(1))
            if (m.Code() == code) out.push_back(std::move(m));
        return out;
    }
    // Works on a list already taken, so the caller can look at other messages of the same step as
    // well. The text of a chat message is read at body offset 5.
    std::vector<std::string> ChatTexts(const std::vector<ServerMessage>& ms) {
        std::vector<std::string> texts;
        for (const auto& m : ms)
            if (m.Code() == SM_CHATMESSAGE) texts.push_back(m.WordString(5));
        return texts;
    }
    // Reading the gate packets empties them, so one call answers for all packets since the last
    // read. Ask once after a step and keep the result.
    bool CloseAsked() {
        for (const auto& p : AllGatePackets())
            if (p.Msg == GATE_CLOSECONNECT && p.Id == 1) return true;
        return false;
    }
    // Only prepares the move: the player keeps his map and cell until the next Step. In between,
    // ServerId already names the target while Manager is still the map he stands on.
    void MoveTo(int32_t serverId, int32_t x, int32_t y) {
        user->ServerId = serverId;
        user->boMoveMap = 1;
        user->SetMoveTarget(x, y);
    }
};

// A round is due 500 ticks after the last one. A gap of up to 550 goes on with the next number,
// and 551 or more starts again at 0. The rows run in sequence, each measured from the keep-alive
// before it.
TEST_F(UpdateFixture, KeepAliveEveryFiveSecondsRestartsAfterALateRoundAlsoAcrossTheWrap) {
    struct Row {
        uint32_t advance;
        int32_t sequence;  // -1: nothing sent
    };
    const Row rows[] = {{0, 0}, {499, -1}, {1, 1}, {550, 2}, {551, 0}, {500, 1}, {700, 0}};
    // The second start lies 512 ticks before the 32-bit clock wraps. The first three rows use up
    // 500 of them, so the step of 550 crosses zero and lands on tick 538. A plain comparison of
    // ticks would fail there.
    for (uint32_t start : {1000u, 0xFFFFFE00u}) {
        SCOPED_TRACE(start);
        TickClock::SetTicks(start);
        // The last round is put far in the past for both starts, so the first row counts as late.
        // The 7 shows that the expected 0 comes from the restart and not from a fresh counter.
        user->LastKeepAliveTick = 0;
        user->KeepAliveSequence = 7;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.advance);
            // Filled again before each step, so that a cleared answer can be told from one left
            // alone.
            user->KeepAliveAnswer.fill(36);
            Step(r.advance);
            const auto sent = Sent(56);
            if (r.sequence < 0) {
                EXPECT_TRUE(sent.empty());
                continue;
            }
            ASSERT_EQ(sent.size(), 1u);
            // One code byte, then the sequence number at offset 1 and the server tick at offset 5,
            // four bytes each.
            EXPECT_EQ(sent[0].Body.size(), 9u);
            EXPECT_EQ(sent[0].U32(1), uint32_t(r.sequence));
            EXPECT_EQ(sent[0].U32(5), CurTick());
            // A restart forgets the client's last answer.
            EXPECT_EQ(user->KeepAliveAnswer[0], r.sequence == 0 ? 0 : 36);
        }
    }
}

// The check is made when the next keep-alive is due. It trips if the client's last message came
// 250 ticks or more after the previous keep-alive, while its last answer is 500 or more ticks
// older than that keep-alive. The trace line is written with the watch on or off; the close
// request depends on the watch.
TEST_F(UpdateFixture, ClientBusyButSilentOnKeepAlivesIsClosedOnlyUnderTheSpeedWatch) {
    struct Row {
        int32_t messageAfter;                // ticks after the keep-alive; unset: never
        std::optional<int32_t> answerAfter;  // ticks after the keep-alive; unset: never
        bool watch, traced, closed;
    };
    const Row rows[] = {
        {300, std::nullopt, true, true, true},   {300, std::nullopt, false, true, false},
        {250, -500, true, true, true},    // the answer exactly 500 before counts as stopped
        {250, -499, true, false, false},  // one tick later it is a recent answer
        {249, std::nullopt, true, false, false}, {300, 5, true, false, false},  // the keep-alive was answered
        {-1, std::nullopt, true, false, false},
    };
    // The flag is global to the process, so it is put back at the end for the tests that follow.
    const bool watchWas = boSpeedWatch;
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.messageAfter << " " << r.answerAfter.value_or(9999) << " " << r.watch);
        boSpeedWatch = r.watch;
        Step(1000);  // a late round: the sequence restarts and the check is not made
        const uint32_t sent = CurTick();
        // Both ticks are set relative to the keep-alive just sent. A negative offset works through
        // unsigned wrapping: adding uint32_t(-500) subtracts 500.
        user->LastMessageTick = r.messageAfter < 0 ? 0 : sent + uint32_t(r.messageAfter);
        user->KeepAliveAnswerTick = r.answerAfter ? sent + uint32_t(*r.answerAfter) : 0;
        // Drops the packets of the restart round and of earlier rows. CloseAsked below then
        // answers for the next step alone.
        AllGatePackets();
        WindowCapture windows;
        Step(500);
        EXPECT_EQ(windows.trace.size(), r.traced ? 1u : 0u);
        if (r.traced && !windows.trace.empty()) {
            // The first figure is the tick of the previous keep-alive, not of the one going out
            // now, so the line must be put together before the update overwrites that tick.
            EXPECT_EQ(windows.trace[0], fmt::format("NETSTATE:Hanul NST:{} NSRT:{} LPT:{}", sent,
                                                    user->KeepAliveAnswerTick, user->LastMessageTick));
        }
        EXPECT_EQ(CloseAsked(), r.closed);
        // The field holds the next number to send. The restart sends 0 and leaves 1, and this
        // round sends 1 and leaves 2.
        EXPECT_EQ(user->KeepAliveSequence, 2) << "the keep-alive goes out in every case";
    }
    boSpeedWatch = watchWas;
}

TEST_F(UpdateFixture, WholeQueueHandedOnAndANewLongestQueueLogged) {
    const TDiagnosticMaxima was = DiagnosticMaxima;
    // The record of longest queues is shared by all players. Starting from 0 makes the first queue
    // of 3 a new maximum, whatever ran before.
    DiagnosticMaxima.ReceiveQueue = 0;
    TConnector* c = connectors->GetConnectorById(1);
    const uint8_t turn[3] = {10, 6, 0};
    WindowCapture windows;
    // 3 beats 0 and is logged, 2 does not beat 3, and 4 does, so two lines are expected. The
    // update must empty the queue in each round, or the leftovers would add to the next count.
    for (int n : {3, 2, 4}) {
        for (int i = 0; i < n; ++i) c->AddReceiveData(turn, sizeof turn);
        Step(1);
        EXPECT_EQ(c->ReceiveCount(), 0);
    }
    std::vector<std::string> queueLines;
    // The log window also receives other lines, so just those with the queue prefix are compared.
    for (const auto& l : windows.log)
        if (l.rfind("MPC:", 0) == 0) queueLines.push_back(l);
    EXPECT_EQ(queueLines, (std::vector<std::string>{"MPC:Hanul(map1,500,500) 3", "MPC:Hanul(map1,500,500) 4"}));
    EXPECT_EQ(user->BasicData.Dir, 6);
    DiagnosticMaxima = was;
}

// The same rule as in the silent-client test, but with real messages going through the receive
// queue, so the update itself has to set the message and answer ticks.
TEST_F(UpdateFixture, KeepAliveAnswersThroughTheQueueKeepATalkingClientOpen) {
    const uint8_t turn[3] = {10, 2, 0};
    std::vector<uint8_t> answer;
    bool closed = false;
    auto run = [&](bool answering, int steps) {
        // Each step queues a turn and then any answer kept from the step before. The turns keep
        // the client talking, so the answers alone decide whether it stays open. With steps of 40
        // a round falls due after 13 of them, at 520 ticks, still within the 550 that would count
        // as late.
        for (int i = 0; i < steps && !closed; ++i) {
            TConnector* c = connectors->GetConnectorById(1);
            c->AddReceiveData(turn, sizeof turn);
            if (!answer.empty()) c->AddReceiveData(answer.data(), answer.size());
            answer.clear();
            Step(40);  // the client answers within the 50 ticks an answer is good for
            for (const auto& p : AllGatePackets()) {
                if (p.Id != 1) continue;
                closed |= p.Msg == GATE_CLOSECONNECT;
                // [u16 size][56][sequence][server tick]: the client echoes both and adds its own tick.
                if (answering && p.Msg == 3 && p.Data.size() == 11 && p.Data[2] == 56) {
                    // Skipping the two size bytes leaves 9 bytes: code, sequence and server tick.
                    // The code becomes 36 and four bytes of client tick are added, 13 in all. The
                    // answer waits for the next step to be queued.
                    answer.assign(p.Data.begin() + 2, p.Data.end());
                    answer[0] = 36;
                    for (uint8_t b : {0x10, 0x27, 0, 0}) answer.push_back(b);
                }
            }
        }
    };
    run(true, 100);
    EXPECT_FALSE(closed) << "answered every round";
    EXPECT_EQ(user->KeepAliveAnswer[0], 36);
    // 45 steps are 1800 ticks, room for three rounds at 520. That is enough for the last answer to
    // grow too old at one of the checks.
    run(false, 45);
    EXPECT_TRUE(closed) << "turns kept coming, answers stopped";
}

// With ServerId unchanged, both values of boMoveMap must take the path within the map. The user
// count, the group key and the release flag stay as they were, but the client is still sent the
// map message with the new position.
TEST_F(UpdateFixture, MoveOnTheSameMapKeepsCountsAndGroupState) {
    user->GroupKey = 5;
    user->boPKOff = 1;  // a map change onto this map would clear it
    for (const uint8_t moveMap : {0, 1}) {
        SCOPED_TRACE(int(moveMap));
        user->boMoveMap = moveMap;
        // The second pass aims one row lower, at (520, 511), so it is a real move and leaves the
        // cell of the first pass behind.
        user->SetMoveTarget(520, 510 + moveMap);
        Step(1);
        EXPECT_EQ(user->BasicData.X, 520);
        EXPECT_EQ(user->BasicData.Y, 510 + moveMap);
        EXPECT_FALSE(user->IsMovePending());
        EXPECT_EQ(map1->GetMaper()->GetUser(520, 510 + moveMap), user->BasicData.Id);
        EXPECT_EQ(map1->UserCount, 1);
        EXPECT_EQ(user->GroupKey, 5);
        EXPECT_EQ(user->boPKOff, 1);
        const auto sent = Messages(1);
        EXPECT_TRUE(ChatTexts(sent).empty());
        auto newMap = std::find_if(sent.begin(), sent.end(), [](const auto& m) { return m.Code() == SM_NEWMAP; });
        ASSERT_NE(newMap, sent.end());
        // The position sent to the client is read at offsets 43 and 45 of the map message. It must
        // be the new cell, not the one left.
        EXPECT_EQ(newMap->U16(43), 520);
        EXPECT_EQ(newMap->U16(45), 510 + moveMap);
    }
    EXPECT_EQ(map1->GetMaper()->GetUser(520, 510), 0) << "the cell left is free";

    // While the battle server takes the player, the target waits for the hand-over.
    connectors->GetConnectorById(1)->SetBattleState(1);
    // The target is set but not carried out: after the update the position is the old one and the
    // move is still pending.
    user->SetMoveTarget(530, 530);
    Step(1);
    EXPECT_EQ(user->BasicData.X, 520);
    EXPECT_TRUE(user->IsMovePending());
}

TEST_F(UpdateFixture, EnteringAMapSetsCountsListsAndTheGroupState) {
    const std::string released = TranslateText(K("단체해제가 자동으로 풀렸습니다"));
    const std::string unprotected = TranslateText(K("보호 받을수없는 구역이라 단체해제가 자동으로 풀렸습니다"));
    struct Row {
        uint8_t setGroupKey;
        uint8_t notAllowPK;
        int16_t key;
        uint8_t pkOff;
        int16_t keyAfter;
        uint8_t pkOffAfter;
        std::string text;
    };
    // The map's key is 7 in all rows. With setGroupKey it replaces the player's key, and a text is
    // sent only if that also ends a release. Without it, a released player of key 0 keeps the
    // release on a protected map and loses it, with a text, on an unprotected one.
    const Row rows[] = {
        {1, 0, 3, 1, 7, 0, released},  // the map's key is imposed
        {1, 0, 3, 0, 7, 0, ""},       {1, 1, 7, 0, 7, 0, ""}, {0, 0, 0, 1, 109, 0, unprotected},
        {0, 1, 0, 1, 0, 1, ""},  // a protected map keeps the release
        {0, 0, 5, 0, 5, 0, ""},
    };
    int32_t serverId = 2;
    for (const Row& r : rows) {
        SCOPED_TRACE(serverId);
        // Each row uses a new map, and the map entered in one row is the map left in the next. The
        // counts can therefore be compared with exactly 0 and 1.
        TManager* map = AddMap(serverId, 200, 200);
        map->boSetGroupKey = r.setGroupKey;
        map->GroupKey = 7;
        map->boNotAllowPK = r.notAllowPK;
        map->boPK = 1;
        TManager* old = user->Manager;
        // A player listed on the map he leaves is taken off it, whatever its flag says now.
        old->boPK = 0;
        // If the player is not on the list of the map he leaves, he is put there by hand.
        // Otherwise the check for an empty list would pass without any removal.
        if (old->Users().empty()) old->AddUser(user);
        user->GroupKey = r.key;
        user->boPKOff = r.pkOff;
        user->RemainShown = 9;
        MoveTo(serverId, 100, 100);
        Step(1);
        EXPECT_EQ(user->Manager, map);
        EXPECT_EQ(user->ServerId, serverId);
        EXPECT_EQ(old->UserCount, 0);
        EXPECT_EQ(map->UserCount, 1);
        EXPECT_TRUE(old->Users().empty());
        EXPECT_EQ(map->Users(), std::vector<TUser*>{user});
        EXPECT_EQ(map->GetMaper()->GetUser(100, 100), user->BasicData.Id);
        EXPECT_EQ(user->GroupKey, r.keyAfter);
        // The test writes the player's own key and not the shown copy in BasicData. The two are
        // sure to agree only when the update itself set a new key.
        if (r.keyAfter != r.key) {
            EXPECT_EQ(user->BasicData.GroupKey, uint16_t(r.keyAfter)) << "the shown key";
        }
        EXPECT_EQ(user->boPKOff, r.pkOffAfter);
        // Entering a map that imposes its key forgets the remaining time last shown; on the other
        // maps the 9 stays.
        EXPECT_EQ(user->RemainShown, r.setGroupKey ? 0 : 9);
        const auto texts = ChatTexts(Messages(1));
        EXPECT_EQ(texts, r.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.text});
        ++serverId;
    }
}

// Map 9 does not exist. The player stays on map 1 but takes the target's coordinates, and
// ServerId, which MoveTo had already set to 9, goes back to 1.
TEST_F(UpdateFixture, MissingTargetMapLogsAndKeepsThePlayerAndServerIdOnHisMap) {
    MoveTo(9, 450, 460);
    Step(1);
    EXPECT_TRUE(log.Contains("Manager = nil (Hanul, 9, 450, 460)"));
    EXPECT_EQ(user->Manager, map1);
    EXPECT_EQ(user->ServerId, 1);
    EXPECT_EQ(users->CountOnServer(1), 1);
    EXPECT_EQ(map1->UserCount, 1);
    EXPECT_EQ(user->BasicData.X, 450);
    EXPECT_EQ(user->BasicData.Y, 460);
    // The map number must be right in the saved record too, or it would name a map the server does
    // not have.
    user->SaveUserData(user->Name);
    EXPECT_EQ(TDBRecordAccess(connectors->GetConnectorById(1)->Record()).ServerId(), 1);
}

TEST_F(UpdateFixture, TargetsOffTheGridOrWithoutRoomLandOnAFreeCellInside) {
    // Map 2: a blocked corner, more than 10 cells deep; map 3: nowhere to stand.
    AddMap(2, 600, 600, [](int x, int y) { return uint8_t(x < 100 && y < 100 ? 1 : 0); });
    // With all cells blocked there is neither a free cell near the target nor one at the centre,
    // so the move has to be given up.
    AddMap(3, 40, 40, [](int, int) { return uint8_t(1); });
    struct Row {
        int32_t serverId, x, y;
        int32_t serverAfter, xAfter, yAfter;
        bool logged;
    };
    // The rows depend on their order, since the player starts each one where the last left him.
    // Coordinates are first held to the grid, so (-5, 700) becomes (0, 599). From (10, 10) a
    // search of 10 cells stays inside the blocked corner, which leaves the centre (300, 300).
    const Row rows[] = {
        {1, -5, 700, 1, 0, 599, false},  {1, 70000, 3, 1, 599, 3, false},
        {2, 10, 10, 2, 300, 300, false},  // the map centre
        {2, 99, 10, 2, 100, 9, false},    // the nearest free cell within 10
        {3, 5, 5, 2, 100, 9, true},       // the player stays where he was
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.serverId << " " << r.x << " " << r.y);
        // A line from an earlier row must not answer for this one.
        log.Clear();
        MoveTo(r.serverId, r.x, r.y);
        Step(1);
        EXPECT_EQ(user->ServerId, r.serverAfter);
        EXPECT_EQ(user->Manager->ServerId, r.serverAfter);
        EXPECT_EQ(user->BasicData.X, r.xAfter);
        EXPECT_EQ(user->BasicData.Y, r.yAfter);
        EXPECT_EQ(user->Maper->GetUser(r.xAfter, r.yAfter), user->BasicData.Id);
        EXPECT_FALSE(user->IsMovePending());
        EXPECT_EQ(log.Contains("No free cell for Hanul near (5, 5) on map 3; stays at (100, 9) on map 2"), r.logged);
    }
}

TEST_F(UpdateFixture, SaveIntoTheRecordEveryTenMinutesWithTheBoxOff) {
    const bool boxWas = SaveUserDataChecked;
    SaveUserDataChecked = false;
    // Reads the position from the connector's record on each call, so it shows what has been saved
    // and not what the player object holds.
    const auto recordX = [&] { return TDBRecordAccess(connectors->GetConnectorById(1)->Record()).X(); };
    user->BasicData.X = 510;  // as a walk leaves it
    // 59999 ticks are one short of the interval, and the next tick saves. The second round shows
    // that the interval is counted again from that save.
    Step(59999);
    EXPECT_EQ(recordX(), 500);
    Step(1);
    EXPECT_EQ(recordX(), 510);
    user->BasicData.X = 511;
    Step(59999);
    EXPECT_EQ(recordX(), 510);
    Step(1);
    EXPECT_EQ(recordX(), 511);
    SaveUserDataChecked = boxWas;
}

// The attribute step is left out of passes with nothing due. A twin whose step runs at every
// pass, as with nothing left out, sends and holds the same after each change and clock step.
TEST_F(UpdateFixture, AttributeStepLeftOutOnlyWhileNothingIsDue) {
    TUser* twin = Login(2, "Dalnim");
    ASSERT_NE(twin, nullptr);
    Messages(2);
    using Change = void (*)(TAttribClass&);
    // Each entry is the ticks to advance and then the change to make, if there is one. The lambdas
    // capture nothing and become plain function pointers, so both players get exactly the same
    // change at the same tick.
    const std::pair<uint32_t, Change> script[] = {
        {1, nullptr},
        {5, [](TAttribClass& a) { a.SetLife(0); }},
        {40, nullptr},
        {99, nullptr},
        {2, nullptr},
        {3, [](TAttribClass& a) { a.SetInPower(0); }},
        {2, [](TAttribClass& a) { a.SetInPower(a.GetMaxInPower()); }},
        {2, [](TAttribClass& a) { a.SetOutPower(0); }},
        {120, [](TAttribClass& a) { a.SetOutPower(a.GetMaxOutPower()); }},
        {899, nullptr},
        {3, nullptr},
        {1, [](TAttribClass& a) { a.SetEnergy(a.GetMaxEnergy() * 3 + 500); }},
        {2999, nullptr},
        {3, nullptr},
        {1, [](TAttribClass& a) { a.RestartEnergyDecay(CurTick()); }},
        {1801, nullptr},
        {3002, nullptr},
        {10,
         [](TAttribClass& a) {
             a.SetExpSwitch(false);
             a.SetMagicPower(0);
         }},
        {10, [](TAttribClass& a) { a.SetExpSwitch(true); }},
        {1, [](TAttribClass& a) { a.MarkLevelsChanged(); }},
        {7, nullptr},
        {5000, nullptr},
    };
    // Compares whole message bodies, limited to the three attribute messages. Reading also empties
    // the connection, so both players must be read in each pass.
    const auto attribSent = [&](uint32_t id) {
        std::vector<std::vector<uint8_t>> out;
        for (auto& m : Messages(id))
            if (m.Code() == SM_ATTRIBVALUES || m.Code() == SM_ATTRIBBASE || m.Code() == SM_ATTRIBNAME)
                out.push_back(std::move(m.Body));
        return out;
    };
    // All pools and block values in one list, so that a difference is caught even when nothing was
    // sent for it.
    const auto held = [](const TAttribClass& a) {
        std::vector<int32_t> v;
        for (int32_t p = 0; p < kAttribPoolCount; ++p) v.push_back(a.GetPool(TAttribPool(p)));
        for (int32_t i = 0; i < kAttribBlockSize; ++i) v.push_back(a.GetBlockValue(TAttribIndex(i)));
        return v;
    };
    size_t leftOut = 0;
    for (const auto& [after, change] : script) {
        TickClock::Advance(after);
        if (change) {
            change(*user->Attrib);
            change(*twin->Attrib);
        }
        // Counted before the update, which may change the flag, the tick and the wait. The bool
        // adds 0 or 1.
        leftOut += !user->boAttribPending && TickElapsed(CurTick(), user->AttribStepTick) < user->AttribWait;
        // The pending mark makes the twin's step run in this pass whether or not its wait is over.
        twin->boAttribPending = 1;
        user->Update(CurTick());
        twin->Update(CurTick());
        EXPECT_EQ(attribSent(1), attribSent(2)) << after;
        EXPECT_EQ(held(*user->Attrib), held(*twin->Attrib)) << after;
    }
    // Without passes that skip the step, the two players would run the same code and the
    // comparison would show nothing.
    EXPECT_GE(leftOut, 3u) << "the script has passes with nothing due";
}

TEST_F(UpdateFixture, TimedMapTellsMinutesWhenTheyChangeAndSecondsInTheLastMinute) {
    map1->RegenInterval = 6000;
    struct Row {
        uint16_t h, m, s;
        std::string text;
    };
    // Minutes are told when the minute field changes; the hour plays no part, so 1:03:00 after
    // 0:03:05 is silent. Once hour and minute are 0 the seconds are told instead, and the same
    // second is not told twice.
    const Row rows[] = {
        {0, 3, 10, TranslateFormat(K("남은시간 %d분"), {3})},
        {0, 3, 5, ""},
        {1, 3, 0, ""},
        {0, 2, 59, TranslateFormat(K("남은시간 %d분"), {2})},
        {0, 0, 59, TranslateFormat(K("남은시간 %d초"), {59})},
        {0, 0, 59, ""},
        {0, 0, 2, TranslateFormat(K("남은시간 %d초"), {2})},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.h << ":" << r.m << ":" << r.s);
        map1->RemainHour = r.h;
        map1->RemainMin = r.m;
        map1->RemainSec = r.s;
        Step(1);
        const auto texts = ChatTexts(Messages(1));
        EXPECT_EQ(texts, r.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.text});
    }
    // The dead are not told.
    user->CommandChangeCharState(3);
    // The seconds go from 2 to 1, which a living player would be told, so the silence comes from
    // the state.
    map1->RemainSec = 1;
    Step(1);
    EXPECT_TRUE(ChatTexts(Messages(1)).empty());
}

TEST_F(UpdateFixture, SightOfHiddenEndsAfterItsDelayAndDropsTheTarget) {
    user->DelayedAction = 23;
    user->DelayedActionTick = CurTick();
    user->DelayedActionDelay = 300;
    Step(299);
    EXPECT_EQ(user->DelayedAction, 23);
    // The target is set one tick before the end, so that its loss can be put down to the end of
    // the action. At 299 of 300 ticks the action still runs.
    user->TargetId = 77;
    Step(1);
    EXPECT_EQ(user->DelayedAction, -1);
    EXPECT_EQ(user->DelayedActionTick, 0u);
    EXPECT_EQ(user->DelayedActionDelay, 0);
    EXPECT_EQ(user->TargetId, 0);
}

}  // namespace
