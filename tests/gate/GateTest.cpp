// The gate link in-process: slots, the pump, dispatch by message kind, lost gates and the
// rule that a gate acts only on its own players.
#include "common/gate/MemorySocket.h"

#include "GateWorld.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uGlobal.h"
#include "player/ServerSwitches.h"
#include "player/UUser.h"
#include "player/uLetter.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uPackets.h"
#include "frame/uUtil.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

struct GateFixture : ::testing::Test, GateWorld {
    ScopedManualClock clock{50};
    ScopedLogCapture log;
    std::vector<std::unique_ptr<MemorySocket>> sockets;

    MemorySocket* Accept() {
        sockets.push_back(std::make_unique<MemorySocket>());
        MemorySocket* s = sockets.back().get();
        if (gates->AddGate(s)) gates->SetWriteAllow(s);
        return s;
    }
    void Pump() { gates->Update(CurTick()); }
    void Login(MemorySocket* s, uint32_t id, const std::string& name) {
        harness::CharacterSpec spec;
        spec.Name = name;
        std::vector<uint8_t> r = harness::BuildCharacterRecord(spec);
        s->Put(id, GATE_CREATECONNECT, r.data(), r.size());
    }
    // The gate answers; what the players are told (data) is left out.
    static std::vector<std::pair<uint8_t, uint32_t>> Kinds(const std::vector<harness::GatePacket>& ps) {
        std::vector<std::pair<uint8_t, uint32_t>> out;
        for (const auto& p : ps)
            if (p.Msg != GATE_DATA) out.emplace_back(p.Msg, p.Id);
        return out;
    }
};

using Answers = std::vector<std::pair<uint8_t, uint32_t>>;

TEST_F(GateFixture, SlotsAreTheLowestFreeAndReusedAfterTheNextPump) {
    MemorySocket* a = Accept();
    MemorySocket* b = Accept();
    MemorySocket* c = Accept();
    gates->DeleteGate(b);
    MemorySocket* early = Accept();  // slot 1 is still held until the pump
    Pump();
    MemorySocket* d = Accept();
    ASSERT_EQ(gates->Count(), 4u);
    std::vector<int32_t> slots;
    for (size_t i = 0; i < gates->Count(); ++i) slots.push_back(gates->GetGate(i)->Slot());
    EXPECT_EQ(slots, (std::vector<int32_t>{0, 2, 3, 1}));
    EXPECT_EQ(gates->GetGate(4), nullptr);
    (void)a, (void)c, (void)early, (void)d;
}

TEST_F(GateFixture, AnEleventhGateGetsNoSlot) {
    for (int i = 0; i < 10; ++i) Accept();
    sockets.push_back(std::make_unique<MemorySocket>());
    EXPECT_FALSE(gates->AddGate(sockets.back().get()));
    EXPECT_EQ(gates->Count(), 10u);
}

TEST_F(GateFixture, KeepAliveAnsweredWithTheSlotInTheSamePump) {
    for (int i = 0; i < 4; ++i) Accept();
    MemorySocket* fifth = Accept();
    fifth->Put(777, GATE_KEEPALIVE);
    Pump();
    EXPECT_EQ(Kinds(fifth->Take()), (Answers{{GATE_KEEPALIVE, 4}}));
}

TEST_F(GateFixture, UnknownKindsAreLoggedAndMessageTwoIsSilent) {
    MemorySocket* s = Accept();
    struct Case {
        uint8_t msg;
        size_t lines;
    } cases[] = {{2, 0}, {4, 1}, {5, 1}, {7, 1}, {255, 1}};
    for (const Case& c : cases) {
        log.Clear();
        s->Put(1, c.msg);
        Pump();
        EXPECT_EQ(log.Count("Unknown Message Received"), c.lines) << int(c.msg);
        EXPECT_TRUE(s->Take().empty());
    }
}

TEST_F(GateFixture, LoginAnswersAndTheirOrder) {
    MemorySocket* s = Accept();
    Login(s, 1, "Alpha");
    Pump();
    // The player's own start messages travel as data; the answers are the rest.
    auto answers = s->Take();
    answers.erase(std::remove_if(answers.begin(), answers.end(), [](const auto& p) { return p.Msg == GATE_DATA; }),
                  answers.end());
    EXPECT_EQ(Kinds(answers), (Answers{{GATE_CONNECTOK, 1}}));

    // A duplicate: close for the old connection, fail for the new one.
    Login(s, 2, "Alpha");
    Pump();
    EXPECT_EQ(Kinds(s->Take()), (Answers{{GATE_CLOSECONNECT, 1}, {GATE_CONNECTFAIL, 2}}));
    EXPECT_EQ(connectors->Count(), 0u);

    // The name now waits; a third login is refused.
    Login(s, 3, "Alpha");
    Pump();
    EXPECT_EQ(Kinds(s->Take()), (Answers{{GATE_CONNECTFAIL, 3}}));

    Login(s, 4, "");
    Pump();
    EXPECT_EQ(Kinds(s->Take()), (Answers{{GATE_CLOSECONNECT, 4}}));

    uint8_t shortRecord[100] = {'S'};
    s->Put(5, GATE_CREATECONNECT, shortRecord, sizeof shortRecord);
    Pump();
    EXPECT_EQ(Kinds(s->Take()), (Answers{{GATE_CONNECTFAIL, 5}}));
}

TEST_F(GateFixture, CloseRequestsAskTheGateAndItsAnswerEndsTheConnection) {
    MemorySocket* s = Accept();
    Login(s, 1, "Kicked");
    Login(s, 2, "Stays");
    Pump();
    s->Take();
    connectors->CloseByName("Kicked");
    Pump();
    EXPECT_EQ(Kinds(s->Take()), (Answers{{GATE_CLOSECONNECT, 1}}));
    EXPECT_EQ(connectors->Count(), 2u);  // only the gate's answer ends it
    s->Put(1, GATE_DELETECONNECT);
    Pump();
    EXPECT_EQ(connectors->Count(), 1u);
    connectors->CloseAll();
    Pump();
    EXPECT_EQ(Kinds(s->Take()), (Answers{{GATE_CLOSECONNECT, 2}}));
}

TEST_F(GateFixture, AGateActsOnlyOnItsOwnConnections) {
    MemorySocket* a = Accept();
    MemorySocket* b = Accept();
    Login(a, 10, "OnA");
    Pump();
    uint8_t body[] = {42, 1};
    b->Put(10, GATE_DATA, body, sizeof body);
    b->Put(10, GATE_DELETECONNECT);
    b->Put(10, GATE_DATA, body, sizeof body);
    Pump();
    TConnector* c = connectors->GetConnectorById(10);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ReceiveCount(), 0);
    EXPECT_EQ(log.Count("of another gate"), 1u);
    // The same id from the second gate at login is refused before anything is made.
    Login(b, 10, "OnB");
    Pump();
    EXPECT_EQ(Kinds(b->Take()), (Answers{{GATE_CONNECTFAIL, 10}}));
    EXPECT_EQ(connectors->GetConnectorById(10)->Name(), "OnA");
    a->Put(10, GATE_DATA, body, sizeof body);
    Pump();
    EXPECT_EQ(c->ReceiveCount(), 1);
}

TEST_F(GateFixture, LostGateEndsItsPlayersAtTheNextPumpWithoutAWordToIt) {
    MemorySocket* lost = Accept();
    MemorySocket* other = Accept();
    for (uint32_t i = 0; i < 100; ++i) Login(lost, 100 + i, "L" + std::to_string(i));
    Login(other, 1, "Other");
    Pump();
    lost->Take();
    gates->DeleteGate(lost);
    // Between the report and the pump the players still exist; messages to them are dropped.
    EXPECT_EQ(connectors->Count(), 101u);
    uint8_t msg[] = {3, 0, 9, 9, 9};
    connectors->GetConnectorById(100)->AddSendData(msg, sizeof msg);
    Pump();
    EXPECT_EQ(connectors->Count(), 1u);
    EXPECT_EQ(connectors->SaveListCount(), 100u);
    EXPECT_EQ(waits.Count(), 100u);
    EXPECT_TRUE(lost->Take().empty());
    EXPECT_EQ(gates->Count(), 1u);
}

TEST_F(GateFixture, ClientDataAndServerMessagesTravelThroughTheGate) {
    MemorySocket* s = Accept();
    Login(s, 8, "Talker");
    Pump();
    s->Take();
    std::vector<uint8_t> body = {30, 'h', 'i'};
    s->Put(8, GATE_DATA, body.data(), body.size());
    Pump();
    std::vector<uint8_t> entry;
    TConnector* c = connectors->GetConnectorById(8);
    ASSERT_TRUE(c->GetReceiveData(entry));
    EXPECT_EQ(entry, (std::vector<uint8_t>{3, 0, 30, 'h', 'i'}));

    uint8_t reply[] = {4, 0, 50, 1, 2, 3};
    c->AddSendData(reply, sizeof reply);
    std::vector<uint8_t> tooBig(kMaxGateMessage, 0);
    c->AddSendData(tooBig.data(), tooBig.size());  // not sent
    gates->SendToAllGates(reply, sizeof reply);
    Pump();
    auto out = s->Take();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].Msg, GATE_DATA);
    EXPECT_EQ(out[0].Id, 8u);
    EXPECT_EQ(out[0].Data, std::vector<uint8_t>(reply, reply + sizeof reply));
    EXPECT_EQ(out[1].Msg, GATE_SENDTOALL);
    EXPECT_EQ(out[1].Id, 0u);
}

TEST_F(GateFixture, ABurstOfPacketsInOneReadIsDispatchedInOrder) {
    MemorySocket* s = Accept();
    for (uint32_t i = 0; i < 5000; ++i) s->Put(i, GATE_KEEPALIVE);
    Pump();
    auto out = s->Take();
    ASSERT_EQ(out.size(), 5000u);
    for (const auto& p : out) ASSERT_EQ(p.Msg, GATE_KEEPALIVE);
}

TEST_F(GateFixture, AShortHeaderClosesTheGate) {
    MemorySocket* s = Accept();
    s->in = {5, 0, 0, 0, 0, 0, 0, 0};
    Pump();
    EXPECT_TRUE(s->closed);
}

// A gate that floods gets a bounded number of log lines: the first drop of each kind, then
// one line a minute with the count of the rest.
TEST_F(GateFixture, AFloodOfDropsIsLoggedOnceAMinuteWithItsCount) {
    MemorySocket* s = Accept();
    Login(s, 5, "Flooder");
    Pump();
    s->Take();
    log.Clear();
    const std::vector<uint8_t> tooLong(kMaxComDataBody + 1, 1);
    for (uint32_t i = 0; i < 100000; ++i) s->Put(i, 99);
    for (int i = 0; i < 1000; ++i) s->Put(5, GATE_DATA, tooLong.data(), tooLong.size());
    for (int pass = 0; pass < 20 && !s->in.empty(); ++pass) Pump();
    ASSERT_TRUE(s->in.empty());
    EXPECT_EQ(log.Count("Unknown Message Received (kind 99 from gate 0)"), 1u);
    EXPECT_EQ(log.Count("4097 bytes dropped for Flooder"), 1u);
    EXPECT_EQ(log.Lines().size(), 2u);

    TickClock::Advance(kGateDropLogTicks - 1);
    Pump();
    EXPECT_EQ(log.Lines().size(), 2u) << "the minute is not over";
    TickClock::Advance(1);
    Pump();
    EXPECT_EQ(log.Count("Gate 0: 99999 more in the last minute: Unknown Message Received (kind 99)"), 1u);
    EXPECT_EQ(log.Count("Gate 0: 999 more in the last minute: client messages longer than 4096 bytes dropped"), 1u);
    EXPECT_EQ(log.Lines().size(), 4u);
    s->Put(1, 99);
    Pump();
    EXPECT_EQ(log.Lines().size(), 4u) << "counted into the next minute";
    TickClock::Advance(kGateDropLogTicks);
    Pump();
    EXPECT_EQ(log.Count("Gate 0: 1 more in the last minute"), 1u);
    TickClock::Advance(kGateDropLogTicks);
    Pump();
    s->Put(1, 99);
    Pump();
    EXPECT_EQ(log.Count("Unknown Message Received (kind 99 from gate 0)"), 2u) << "a quiet minute: logged again";
    EXPECT_EQ(log.Lines().size(), 6u);
}

// A gate that takes nothing fills its send buffer: what no longer fits is dropped, with one
// line and then a count a minute, never silently.
TEST_F(GateFixture, MessagesBeyondAFullSendBufferAreDroppedWithOneLineAndACount) {
    sockets.push_back(std::make_unique<MemorySocket>());
    ASSERT_TRUE(gates->AddGate(sockets.back().get()));  // never allowed to write
    log.Clear();
    const std::vector<uint8_t> body(4000, 7);
    for (int i = 0; i < 2000; ++i) gates->GetGate(0)->AddSendData(1, body.data(), body.size());
    EXPECT_EQ(log.Count("Gate 0: the send buffer is full; a message of kind"), 1u);
    EXPECT_EQ(log.Lines().size(), 1u);
    TickClock::Advance(kGateDropLogTicks);
    Pump();
    EXPECT_EQ(log.Count("more in the last minute: messages of kind"), 1u);
}

// A packet longer than a gate packet is skipped; a login among them is refused and logged
// with its connection id, and the packets behind it are read as usual.
TEST_F(GateFixture, ASkippedLoginIsRefusedAndLoggedWithItsConnection) {
    MemorySocket* s = Accept();
    const std::vector<uint8_t> record(kMaxPacketData + 1, 0);
    s->Put(71, GATE_CREATECONNECT, record.data(), record.size());
    s->Put(72, GATE_KEEPALIVE);
    s->Put(73, GATE_DATA, record.data(), record.size());
    s->Put(74, GATE_KEEPALIVE);
    for (int pass = 0; pass < 5 && !s->in.empty(); ++pass) Pump();
    Pump();
    EXPECT_EQ(Kinds(s->Take()), (Answers{{GATE_CONNECTFAIL, 71}, {GATE_KEEPALIVE, 0}, {GATE_KEEPALIVE, 0}}));
    EXPECT_TRUE(log.Contains("login packet of connection 71 from gate 0 is 8201 bytes"));
    EXPECT_TRUE(log.Contains("Gate 0: a packet of kind 3 for connection 73 is 8201 bytes"));
    EXPECT_FALSE(s->closed);
}

TEST_F(GateFixture, NoticeKickAsksTheGateToClose) {
    MemorySocket* s = Accept();
    Login(s, 3, "Kick");
    Pump();
    s->Take();
    uint8_t kick[kNoticeDataSize] = {NOTICE_KICKUSER};
    kick[22] = 4;
    std::memcpy(&kick[23], "Kick", 4);
    connectors->NoticeProc(NOTICE_COMMAND, kick, sizeof kick);
    std::memcpy(&kick[23], "Nope", 4);
    connectors->NoticeProc(NOTICE_COMMAND, kick, sizeof kick);
    Pump();
    auto out = s->Take();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().Msg, GATE_CLOSECONNECT);
    EXPECT_EQ(out.back().Id, 3u);
    EXPECT_EQ(std::count_if(out.begin(), out.end(), [](const auto& p) { return p.Msg == GATE_CLOSECONNECT; }), 1);
    EXPECT_TRUE(log.Contains("Notice server kicks Kick"));
}

}  // namespace

// A 64 KB send buffer (a quarter of it kept for control traffic) at a gate that reads nothing
// until told to.
struct SmallRingFixture : GateFixture {
    const int32_t savedSize = ServerSettings.BufferSizeS2S;
    MemorySocket* s = nullptr;
    TGateConnector* g = nullptr;
    SmallRingFixture() {
        ServerSettings.BufferSizeS2S = 65536;
        sockets.push_back(std::make_unique<MemorySocket>());
        s = sockets.back().get();
        EXPECT_TRUE(gates->AddGate(s));
        g = gates->GetGate(0);
    }
    ~SmallRingFixture() override { ServerSettings.BufferSizeS2S = savedSize; }
    // Ordinary data until the buffer refuses it.
    void FillWithData() {
        const std::vector<uint8_t> body(4000, 7);
        while (g->AddSendData(1, body.data(), body.size())) {
        }
    }
    // The gate reads 4 KB a pump until everything queued is out.
    std::vector<harness::GatePacket> Drain() {
        s->acceptLimit = 4096;
        for (int i = 0, quiet = 0; i < 10000 && quiet < 3; ++i) {
            const size_t before = s->out.size();
            gates->SetWriteAllow(s);
            Pump();
            quiet = s->out.size() == before ? quiet + 1 : 0;
        }
        return s->Take();
    }
    static bool IsKeepAlive(const harness::GatePacket& p) {
        return p.Msg == GATE_DATA && p.Data.size() == 11 && p.Data[2] == SM_KEEPALIVE;
    }
    static bool IsMap(const harness::GatePacket& p) {
        return p.Msg == GATE_DATA && p.Data.size() > 2 && p.Data[2] == SM_NEWMAP;
    }
    // A client message for connection `id` through the gate, and the player's update.
    void FromClient(uint32_t id, TUser* user, const std::vector<uint8_t>& body) {
        s->Put(id, GATE_DATA, body.data(), body.size());
        Pump();
        user->Update(CurTick());
    }
};

// The welcome of every login to the whole map fills the buffer: welcomes are dropped, but each
// login's answer reaches the gate behind what its player was sent before it, and so does a
// keep-alive.
TEST_F(SmallRingFixture, AMapWideBroadcastDropsWelcomesNotLoginAnswersOrKeepAlives) {
    constexpr uint32_t kLogins = 40;
    const std::string welcome(200, 'w');
    for (uint32_t id = 1; id <= kLogins; ++id) {
        Login(s, id, "Walker" + std::to_string(id));
        Pump();
        UserList->SendMapMessage(1, welcome, 0);
    }
    TUser* first = UserList->GetUserByName("Walker1");
    ASSERT_NE(first, nullptr);
    first->SendClass.SendKeepAlive(7, CurTick());
    EXPECT_TRUE(log.Contains("Gate 0: the send buffer is full; a message of kind 3"));
    EXPECT_EQ(connectors->Count(), size_t(kLogins));

    const auto packets = Drain();
    EXPECT_EQ(g->WaitingCount(), 0u);
    size_t welcomes = 0;
    for (uint32_t id = 1; id <= kLogins; ++id) {
        std::vector<size_t> oks, heard;
        for (size_t i = 0; i < packets.size(); ++i) {
            if (packets[i].Id != id) continue;
            if (packets[i].Msg == GATE_CONNECTOK) oks.push_back(i);
            if (packets[i].Msg == GATE_DATA && packets[i].Data.size() > welcome.size()) heard.push_back(i);
        }
        ASSERT_EQ(oks.size(), 1u) << id;
        // The first player's start messages fitted, and they come before his answer.
        if (id == 1) {
            EXPECT_TRUE(oks[0] > 0 && packets[0].Id == 1 && packets[0].Msg == GATE_DATA);
        }
        // The welcomes a player hears were sent after his login was answered.
        for (size_t i : heard) EXPECT_GT(i, oks[0]) << id;
        welcomes += heard.size();
    }
    EXPECT_LT(welcomes, size_t(kLogins * (kLogins + 1) / 2)) << "the buffer was full";
    const auto ka = std::find_if(packets.begin(), packets.end(), IsKeepAlive);
    ASSERT_NE(ka, packets.end());
    EXPECT_EQ(ka->Id, 1u);
}

// Control messages beyond the reserve wait in order and go out ahead of anything newer; data
// for the gate meanwhile is not put ahead of them.
TEST_F(SmallRingFixture, ControlMessagesBeyondTheReserveWaitInOrder) {
    FillWithData();
    std::vector<uint32_t> closes;
    for (uint32_t id = 100; g->WaitingCount() < 5; ++id) {
        ASSERT_TRUE(g->SendMessage(id, GATE_CLOSECONNECT, nullptr, 0));
        closes.push_back(id);
    }
    const uint32_t waiting = closes.back();
    const uint8_t keepAlive[11] = {9, 0, SM_KEEPALIVE, 1, 0, 0, 0, 2, 0, 0, 0};
    ASSERT_TRUE(g->AddSendData(waiting, keepAlive, sizeof keepAlive, TGateTraffic::Control));
    const uint8_t line[3] = {1, 0, 4};
    EXPECT_FALSE(g->AddSendData(waiting, line, sizeof line)) << "it would reach the gate before the close";
    EXPECT_EQ(g->WaitingCount(), 6u);

    // The first read of the gate makes room: the waiting messages go in first.
    s->acceptLimit = 4096;
    gates->SetWriteAllow(s);
    Pump();
    EXPECT_EQ(g->WaitingCount(), 0u);
    const auto packets = Drain();
    std::vector<uint32_t> closed;
    size_t lastClose = 0, keepAliveAt = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].Msg == GATE_CLOSECONNECT) {
            closed.push_back(packets[i].Id);
            lastClose = i;
        }
        if (IsKeepAlive(packets[i])) keepAliveAt = i;
        EXPECT_FALSE(packets[i].Msg == GATE_DATA && packets[i].Id == waiting && !IsKeepAlive(packets[i]));
    }
    EXPECT_EQ(closed, closes);
    EXPECT_GT(keepAliveAt, lastClose);
    EXPECT_TRUE(g->AddSendData(waiting, line, sizeof line)) << "an empty buffer takes data again";
}

// With the reserve and the waiting queue full a login cannot be answered: the player leaves
// the world at once, as at a logout, instead of staying in it unknown to his gate.
TEST_F(SmallRingFixture, APlayerWhoseAnswerCannotBeQueuedIsEnded) {
    FillWithData();
    for (uint32_t id = 100; g->SendMessage(id, GATE_CLOSECONNECT, nullptr, 0); ++id) {
    }
    EXPECT_EQ(g->WaitingCount(), kGateWaitingLimit);
    Login(s, 9, "Lost");
    Pump();
    EXPECT_EQ(connectors->Count(), 0u);
    EXPECT_EQ(connectors->GetConnectorById(9), nullptr);
    EXPECT_EQ(UserList->GetUserByName("Lost"), nullptr);
    EXPECT_TRUE(waits.IsWaiting("Lost"));
    EXPECT_TRUE(log.Contains("Login of Lost ended: gate 0 has no room for its answer"));
}

// Logins each followed by a welcome to the whole map: the welcomes fill the buffer and are
// dropped, but every player's start reaches the gate whole, his map ahead of his answer.
TEST_F(SmallRingFixture, EveryLoginGetsItsMapThoughWelcomesFillTheBuffer) {
    constexpr uint32_t kLogins = 60;
    const std::string welcome(200, 'w');
    for (uint32_t id = 1; id <= kLogins; ++id) {
        Login(s, id, "Walker" + std::to_string(id));
        Pump();
        UserList->SendMapMessage(1, welcome, 0);
    }
    EXPECT_EQ(connectors->Count(), size_t(kLogins));
    EXPECT_TRUE(log.Contains("Gate 0: the send buffer is full; a message of kind 3"));
    const auto packets = Drain();
    EXPECT_EQ(g->WaitingCount(), 0u);
    size_t welcomes = 0;
    for (uint32_t id = 1; id <= kLogins; ++id) {
        size_t maps = 0, ok = packets.size(), map = packets.size();
        for (size_t i = 0; i < packets.size(); ++i) {
            if (packets[i].Id != id) continue;
            if (IsMap(packets[i])) maps += 1, map = i;
            if (packets[i].Msg == GATE_CONNECTOK) ok = i;
            welcomes += packets[i].Msg == GATE_DATA && packets[i].Data.size() > welcome.size();
        }
        EXPECT_EQ(maps, 1u) << id;
        EXPECT_LT(map, ok) << id;
    }
    EXPECT_LT(welcomes, size_t(kLogins * (kLogins + 1) / 2)) << "the buffer was full";
}

// Where even the waiting queue has no room for a start, the login ends with a line, as when
// its answer finds no room: no player stands in the world without his map.
TEST_F(SmallRingFixture, ALoginWhoseStartCannotBeKeptIsEnded) {
    FillWithData();
    uint32_t id = 1;
    for (; id < 1000 && !log.Contains("has no room for its start"); ++id) {
        Login(s, id, "Walker" + std::to_string(id));
        Pump();
    }
    const std::string last = "Walker" + std::to_string(id - 1);
    EXPECT_TRUE(log.Contains("Login of " + last + " ended: gate 0 has no room for its start"));
    EXPECT_GT(id, 50u) << "the waiting queue took the starts before it";
    EXPECT_EQ(connectors->Count(), size_t(id - 2));
    EXPECT_EQ(UserList->GetUserByName(last), nullptr);
    EXPECT_TRUE(waits.IsWaiting(last));
    // The players let in got their maps.
    size_t maps = 0;
    for (const auto& p : Drain()) maps += IsMap(p) && p.Id < id - 1;
    EXPECT_EQ(maps, size_t(id - 2));
}

// Letters taken by a start that is then ended for lack of room at the gate go back into the
// store in their order, for his next login to show: on a full gate with a letter for each
// player of a burst, and on an empty one with more letters to one name than it can keep.
TEST_F(SmallRingFixture, LettersOfAStartEndedForLackOfRoomGoBackIntoTheStore) {
    struct Case {
        const char* what;
        bool fullGate;
        int receivers;  // Walker1, Walker2, ...
        int letters;    // to each of them
        size_t textSize;
    } cases[] = {{"one letter each on a full gate", true, 1000, 1, 20},
                 {"400 letters of 4,000 bytes to one name", false, 1, 400, 4000}};
    testsupport::TempDir dir(true);
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string prefix = c.fullGate ? "Walker" : "Reader";
        std::string file = "YEAR,MONTH,DAY,HOUR,MIN,SEC,SENDER,RECEIVER,SAYSTRING\r\n";
        for (int r = 1; r <= c.receivers; ++r)
            for (int i = 0; i < c.letters; ++i) {
                // Days and times in no order: the store keeps its own.
                const int day = 1 + (i * 7) % 28, hour = (i * 5) % 24;
                std::string text = std::to_string(i) + ":";
                text.resize(c.textSize, char('a' + i % 26));
                file += "2024,1," + std::to_string(day) + "," + std::to_string(hour) + ",0,0,Sender" +
                        std::to_string(i) + "," + prefix + std::to_string(r) + "," + text + "\r\n";
            }
        dir.Write("UserLetter.TXT", file);
        ScopedGlobal<TLetterManager> store{LetterManager, std::make_unique<TLetterManager>(7, 1000, "UserLetter.TXT")};
        store->SetSaveOnDestroy(false);
        ASSERT_EQ(store->Count(), size_t(c.receivers * c.letters));
        const auto lettersOf = [&](const std::string& name) {
            std::vector<std::string> out;
            for (const TLetterData& l : store->Letters())
                if (l.ReceiverName == name) out.push_back(l.SenderName + " " + l.SayString);
            return out;
        };
        const std::vector<std::vector<std::string>> before = [&] {
            std::vector<std::vector<std::string>> all;
            for (int r = 1; r <= c.receivers; ++r) all.push_back(lettersOf(prefix + std::to_string(r)));
            return all;
        }();

        if (c.fullGate) FillWithData();
        log.Clear();
        int r = 1;
        for (; r <= c.receivers && !log.Contains("has no room for its start"); ++r, ++id) {
            Login(s, id, prefix + std::to_string(r));
            Pump();
        }
        const int ended = r - 1;
        const std::string name = prefix + std::to_string(ended);
        ASSERT_TRUE(log.Contains("Login of " + name + " ended: gate 0 has no room for its start"));
        EXPECT_EQ(lettersOf(name), before[size_t(ended - 1)]);
        // Those let in have theirs.
        EXPECT_EQ(store->Count(), size_t((c.receivers - ended + 1) * c.letters));
        Drain();
    }
}

// A keep-alive stuck behind the server's own backlog has not reached the client, so his
// silence counts from when it left for the gate; a client who then stays silent while
// talking is still closed.
TEST_F(SmallRingFixture, KeepAliveSilenceCountsFromWhenItLeftForTheGate) {
    const bool watchWas = boSpeedWatch;
    boSpeedWatch = true;
    Login(s, 1, "Waiter");
    Pump();
    TUser* user = UserList->GetUserByName("Waiter");
    ASSERT_NE(user, nullptr);
    FillWithData();
    const std::vector<uint8_t> turn = {10, 2, 0};

    TickClock::Advance(1000);
    user->Update(CurTick());  // a first round: the keep-alive waits in the full buffer
    ASSERT_EQ(user->KeepAliveSequence, 1);
    TickClock::Advance(300);
    FromClient(1, user, turn);
    TickClock::Advance(200);
    user->Update(CurTick());
    EXPECT_EQ(user->KeepAliveSequence, 2);
    EXPECT_FALSE(user->boMacroReported) << "its keep-alive never left the server";

    // The gate reads: both keep-alives leave now, and the client is heard from later.
    const auto packets = Drain();
    EXPECT_EQ(std::count_if(packets.begin(), packets.end(), IsKeepAlive), 2);
    TickClock::Advance(300);
    FromClient(1, user, turn);
    TickClock::Advance(200);
    user->Update(CurTick());
    EXPECT_TRUE(user->boMacroReported) << "a keep-alive that left 500 ticks ago went unanswered";
    boSpeedWatch = watchWas;
}
