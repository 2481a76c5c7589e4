// Player connections in-process: waiting list, login record checks, receive queue, save
// queue pacing, the update rotation and the pay block.
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uGlobal.h"
#include "frame/uConnect.h"
#include "frame/uDropCount.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "platform/DateTime.h"
#include "platform/TickClock.h"
#include "common/PlayerFixture.h"
#include "player/UUser.h"
#include "world/BasicObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

TDBRecord MakeRecord(std::string_view name, std::string_view master = "acct", uint8_t payKind = 1, double payEnd = 0) {
    TDBRecord r{};
    std::memcpy(r.data(), name.data(), std::min<size_t>(name.size(), 20));
    std::memcpy(r.data() + 20, master.data(), std::min<size_t>(master.size(), 20));
    uint8_t* pay = r.data() + kPayDataOffset;
    pay[21] = 9;
    std::memcpy(pay + 22, "127.0.0.1", 9);
    std::memcpy(pay + 42, &payEnd, 8);
    pay[50] = 2;
    std::memcpy(pay + 51, "PR", 2);
    int32_t n = 77;
    std::memcpy(pay + 56, &n, 4);
    pay[60] = payKind;
    for (size_t i = 61; i < kPayBlockClearSize; ++i) pay[i] = 0xEE;
    r[200] = 0x5A;  // a byte the server must carry unchanged
    return r;
}

struct Fixture : ::testing::Test {
    ScopedManualClock clock{100};
    ScopedLogCapture log;
    ScopedArtsTable arts;
    ScopedLoginTables loginTables;
    std::vector<std::string> events;
    ScopedGlobal<TWaitPlayerList> waitList{WaitPlayerList, std::make_unique<TWaitPlayerList>()};
    ScopedLoginMap loginMap;
    ScopedGlobal<TUserList> users{UserList, std::make_unique<TUserList>()};
    ScopedGlobal<TConnectorList> connectorList{ConnectorList, std::make_unique<TConnectorList>()};
    TWaitPlayerList& waits = *waitList;
    TConnectorList* list = connectorList.get();

    void SetUp() override {
        auto& l = list->Links();
        l.SendToNoticeServer = [this](const TNoticeData& d) { events.push_back("notice " + std::to_string(d[0])); };
        l.SendDBLogout = [this](const uint8_t* name, size_t) {
            events.push_back("dblogout " + std::string(reinterpret_cast<const char*>(name)));
        };
        l.PayReport = [this](const std::string& t) { events.push_back("pay " + t); };
        l.ConnectReport = [this](const std::string&) { events.push_back("connect"); };
    }
    // The list's end still closes its connections; tests hand the links lambdas over locals.
    void TearDown() override { list->Links() = TConnectorLinks{}; }

    void Login(uint32_t id, std::string_view name, int32_t slot = 0, uint8_t payKind = 1, double payEnd = 0) {
        TDBRecord r = MakeRecord(name, "acct", payKind, payEnd);
        list->CreateConnect(slot, id, r.data(), r.size());
    }
};

TEST_F(Fixture, ANameClosedDuringTheLoopPassIsStillWaitingAtThatPassesListUpdate) {
    // The main loop reads the tick once; a gate pump that crosses a tick boundary must not
    // stamp the closed name with a later tick than the one the waiting list is then updated
    // with (2^32 - 1 ticks would have passed).
    Login(1, "Hong");
    {
        const TickClock::Pass pass;
        TickClock::Advance(1);
        EXPECT_EQ(list->DeleteConnect(0, 1), TConnectResult::Done);
        waits.Update(pass.Tick());
        EXPECT_TRUE(waits.IsWaiting("Hong"));
    }
    TickClock::Advance(998);
    waits.Update(CurTick());
    EXPECT_TRUE(waits.IsWaiting("Hong"));
    TickClock::Advance(1);
    waits.Update(CurTick());
    EXPECT_FALSE(waits.IsWaiting("Hong"));
}

TEST_F(Fixture, WaitingListRefusesForExactlyAThousandTicks) {
    Login(1, "Hong");
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_EQ(list->DeleteConnect(0, 1), TConnectResult::Done);
    EXPECT_EQ(list->Count(), 0u);
    EXPECT_TRUE(waits.IsWaiting("Hong"));
    EXPECT_FALSE(waits.IsWaiting("hong"));  // exact bytes

    // The database has the record; only the waiting list holds the name.
    list->DropSaveQueue();
    TickClock::Advance(999);
    waits.Update(CurTick());
    Login(2, "Hong");
    EXPECT_EQ(list->Count(), 0u);
    TickClock::Advance(1);
    waits.Update(CurTick());
    Login(3, "Hong");
    EXPECT_EQ(list->Count(), 1u);
}

TEST_F(Fixture, WaitingListEntriesExpireAcrossTheTickWrap) {
    TickClock::SetTicks(0xFFFFFF00u);
    waits.Add("Wrap");
    TickClock::SetTicks(0xFFFFFF00u + 999);
    waits.Update(CurTick());
    EXPECT_TRUE(waits.IsWaiting("Wrap"));
    TickClock::SetTicks(0xFFFFFF00u + 1000);  // past zero
    waits.Update(CurTick());
    EXPECT_FALSE(waits.IsWaiting("Wrap"));
}

TEST_F(Fixture, WaitingListCutsNamesAndKeepsDuplicates) {
    waits.Add("abcdefghijklmnopqrstuvwxyz");
    EXPECT_TRUE(waits.IsWaiting("abcdefghijklmnopqrst"));
    waits.Add("Twice");
    waits.Add("Twice");
    EXPECT_EQ(waits.Count(), 3u);
}

TEST_F(Fixture, LoginRecordChecks) {
    struct Case {
        const char* what;
        size_t size;
        std::string name;
        const char* logged;
    } cases[] = {
        {"short record", kDBRecordSize - 1, "Short", "record of 4531 bytes"},
        {"long record", kDBRecordSize + 1, "Long", "record of 4533 bytes"},
        {"empty name", kDBRecordSize, "", "NOName Char found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.Clear();
        std::vector<uint8_t> bytes(c.size + 8, 0);
        std::memcpy(bytes.data(), c.name.data(), c.name.size());
        list->CreateConnect(0, 9, bytes.data(), c.size);
        EXPECT_EQ(list->Count(), 0u);
        EXPECT_TRUE(log.Contains(c.logged));
        EXPECT_EQ(waits.Count(), 0u);
    }
}

// A character name without room for its zero is refused (it could never be matched to the
// database's answer); an account name without one is read bounded to 19 bytes.
TEST_F(Fixture, NamesAreReadBoundedToTheirField) {
    TDBRecord r = MakeRecord("");
    std::memset(r.data(), 'N', 40);  // no terminator in either name field
    list->CreateConnect(0, 5, r.data(), r.size());
    EXPECT_EQ(list->GetConnectorById(5), nullptr);
    EXPECT_TRUE(log.Contains("Login refused: the name NNNNNNNNNNNNNNNNNNNN fills all 20 bytes of its field"));
    EXPECT_FALSE(waits.IsWaiting(std::string(19, 'N')));
    r[19] = 0;
    list->CreateConnect(0, 6, r.data(), r.size());
    TConnector* c = list->GetConnectorById(6);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Name(), std::string(19, 'N'));
    EXPECT_EQ(c->MasterName(), std::string(19, 'N'));
}

TEST_F(Fixture, ConnectionIdInUseIsRefusedBeforeAnyConnectorIsMade) {
    Login(7, "First", 0);
    Login(7, "Second", 1);
    EXPECT_EQ(list->Count(), 1u);
    EXPECT_EQ(list->GetConnectorById(7)->Name(), "First");
    EXPECT_EQ(list->GetConnectorByName("Second"), nullptr);
    EXPECT_TRUE(log.Contains("already in use"));
    EXPECT_FALSE(waits.IsWaiting("Second"));
}

TEST_F(Fixture, GateMessagesActOnlyOnTheSendingGatesConnections) {
    Login(1, "Mine", 2);
    uint8_t body[] = {10, 1, 2};
    EXPECT_EQ(list->ReceiveData(3, 1, body, sizeof body), TConnectResult::OtherGate);
    EXPECT_EQ(list->DeleteConnect(3, 1), TConnectResult::OtherGate);
    EXPECT_EQ(list->ReceiveData(2, 99, body, sizeof body), TConnectResult::UnknownId);
    EXPECT_EQ(list->DeleteConnect(2, 99), TConnectResult::UnknownId);
    TConnector* c = list->GetConnectorById(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ReceiveCount(), 0);
    EXPECT_EQ(list->ReceiveData(2, 1, body, sizeof body), TConnectResult::Done);
    EXPECT_EQ(c->ReceiveCount(), 1);
}

TEST_F(Fixture, DuplicateLoginEndsBothAndQueuesTheOldRecord) {
    Login(1, "Dup");
    Login(2, "Dup");
    EXPECT_EQ(list->Count(), 0u);
    EXPECT_EQ(list->IdKeyCount(), 0u);
    EXPECT_EQ(list->NameKeyCount(), 0u);
    EXPECT_EQ(list->SaveListCount(), 1u);
    EXPECT_TRUE(waits.IsWaiting("Dup"));
}

// The gate brings the database's record: while a newer one is still on its way there, a login
// would take the older one back.
TEST_F(Fixture, ALoginWaitsUntilTheDatabaseAnsweredForItsNamesLastRecord) {
    // What the database link holds unanswered.
    bool held = false;
    list->Links().SaveUnanswered = [&](std::string_view name) { return held && name == "Kept"; };
    Login(1, "Kept");
    ASSERT_EQ(list->Count(), 1u);
    list->DeleteConnect(0, 1);
    TickClock::Advance(kWaitPlayerTicks + 1);
    waits.Update(CurTick());
    ASSERT_FALSE(waits.IsWaiting("Kept"));
    log.Clear();
    // Still in the save queue.
    Login(2, "Kept");
    EXPECT_EQ(list->Count(), 0u);
    // Taken by the link, not yet answered.
    list->Links().SendSaveUserData = [](const uint8_t*, size_t) { return true; };
    TickClock::Advance(kSaveSendTicks);
    list->Update(CurTick());
    ASSERT_EQ(list->QueuedSaveCount(), 0u);
    held = true;
    Login(3, "Kept");
    EXPECT_EQ(list->Count(), 0u);
    // One line for the first refusal; the rest are counted.
    EXPECT_EQ(log.Count("Login refused: the record of Kept is not yet saved by the database"), 1u);
    Login(4, "Other");
    EXPECT_EQ(list->Count(), 1u);
    held = false;
    Login(5, "Kept");
    EXPECT_EQ(list->Count(), 2u);
}

// Each refusal kind has its line, folded per name: a name refused again within the minute is
// counted, another name has its own line.
TEST_F(Fixture, EachLoginRefusalHasItsLineFoldedPerName) {
    list->Links().SaveUnanswered = [](std::string_view name) { return name.rfind("Held", 0) == 0; };
    Login(1, "Gone");
    list->DeleteConnect(0, 1);
    ASSERT_TRUE(waits.IsWaiting("Gone"));
    log.Clear();
    uint32_t id = 10;
    for (int round = 0; round < 3; ++round)
        for (const char* name : {"Gone", "Held1", "Held2", "Held3"}) Login(++id, name);
    EXPECT_EQ(list->Count(), 0u);
    const struct {
        const char* line;
        size_t count;
    } lines[] = {
        {"Login refused: Gone logged out less than 10 s ago", 1},
        {"Login refused: the record of Held1 is not yet saved by the database", 1},
        {"Login refused: the record of Held2 is not yet saved by the database", 1},
        {"Login refused: the record of Held3 is not yet saved by the database", 1},
        {"more in the last minute", 0},
    };
    for (const auto& l : lines) EXPECT_EQ(log.Count(l.line), l.count) << l.line;
    TickClock::Advance(kDropCountTicks);
    list->Update(CurTick());
    for (const char* line : {"Login refused: Gone logged out less than 10 s ago: 2 more in the last minute",
                             "Login refused: Held1 is being saved or held: 2 more in the last minute",
                             "Login refused: Held3 is being saved or held: 2 more in the last minute"})
        EXPECT_EQ(log.Count(line), 1u) << line;
}

TEST_F(Fixture, ClientDataQueuedWithItsSizeInFront) {
    Login(1, "Data");
    TConnector* c = list->GetConnectorById(1);
    std::vector<uint8_t> big(kMaxComDataBody + 1, 1), max(kMaxComDataBody, 2);
    uint8_t small[] = {20, 0xAB};
    list->ReceiveData(0, 1, small, sizeof small);
    list->ReceiveData(0, 1, big.data(), big.size());  // dropped, logged
    EXPECT_TRUE(log.Contains("4097 bytes dropped"));
    std::vector<uint8_t> e;
    ASSERT_TRUE(c->GetReceiveData(e));
    EXPECT_EQ(e, (std::vector<uint8_t>{2, 0, 20, 0xAB}));
    EXPECT_FALSE(c->GetReceiveData(e));
    // The ring holds two bodies of 4096 (4098 bytes each) at most: the third is refused.
    EXPECT_TRUE(c->AddReceiveData(max.data(), max.size()));
    EXPECT_TRUE(c->AddReceiveData(max.data(), 4090));
    EXPECT_FALSE(c->AddReceiveData(max.data(), 10));
    EXPECT_TRUE(log.Contains("TConnector.AddReceiveData() failed"));
}

TEST_F(Fixture, LoginCopiesThePayBlockAndClearsItInTheRecord) {
    Login(1, "Pay", 0, 3, 99999.0);
    TConnector* c = list->GetConnectorById(1);
    EXPECT_EQ(c->IpText(), "127.0.0.1");
    EXPECT_EQ(c->PayData().PayKind, 3);
    EXPECT_EQ(c->PayData().PayReportText, "PR");
    EXPECT_EQ(c->PayData().PayReportNumber, 77);
    EXPECT_DOUBLE_EQ(c->PayData().PayEndTime, 99999.0);
    for (size_t i = kPayDataOffset; i < kDBRecordSize; ++i) ASSERT_EQ(c->Record()[i], 0) << i;
    EXPECT_EQ(c->Record()[200], 0x5A);
    const TNoticeData& n = c->NoticeRecord();
    EXPECT_EQ(n[0], NOTICE_LOGIN);
    EXPECT_EQ(n[1], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&n[23]), 3), "Pay");
    EXPECT_EQ(n[43], 9);
    EXPECT_EQ(n[64], 3);
}

TEST_F(Fixture, LogoutStepsInOrder) {
    Login(1, "Bye");
    events.clear();
    list->DeleteConnect(0, 1);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0], "notice 2");
    EXPECT_EQ(events[1], "dblogout Bye");
    EXPECT_EQ(events[2].rfind("pay acct,Bye,127.0.0.1,", 0), 0u) << events[2];
    EXPECT_EQ(events[2].substr(events[2].size() - 7), ",PR,77,");
    EXPECT_EQ(events[3], "connect");
    ASSERT_EQ(list->SaveListCount(), 1u);
    for (size_t i = kPayDataOffset; i < kDBRecordSize; ++i) ASSERT_EQ((*list->FirstSave())[i], 0);
}

TEST_F(Fixture, PaidTimeClosesOnceAtTheNextUpdate) {
    LocalDateTime now{2024, 3, 5, 12, 0, 0};
    SetManualNow(now);
    double past = ToOleDate(now) - 0.01, future = ToOleDate(now) + 1;
    struct Case {
        uint8_t kind;
        double end;
        uint8_t kindAfter;
    } cases[] = {{3, past, 1}, {0, 0, 1}, {3, future, 3}, {1, past, 1}, {2, past, 2}, {4, past, 4}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        Login(id, "P" + std::to_string(id), 0, c.kind, c.end);
        ++id;
    }
    list->Update(CurTick());
    for (uint32_t i = 1; i < id; ++i)
        EXPECT_EQ(list->GetConnectorById(i)->PayData().PayKind, cases[i - 1].kindAfter) << i;
    SetManualNow(std::nullopt);
}

TEST_F(Fixture, SaveQueuePacingOneRecordPerTenTicks) {
    std::vector<uint32_t> sentAt;
    bool linkUp = true;
    list->Links().SendSaveUserData = [&](const uint8_t*, size_t size) {
        EXPECT_EQ(size, kDBRecordSize);
        if (!linkUp) return false;
        sentAt.push_back(CurTick());
        return true;
    };
    TDBRecord r = MakeRecord("Saved");
    for (int i = 0; i < 3; ++i) list->AddSaveData(r.data(), r.size());
    TickClock::Advance(10);
    const uint32_t t = CurTick();
    for (int i = 0; i < 30; ++i) {
        list->Update(CurTick());
        TickClock::Advance(1);
    }
    EXPECT_EQ(sentAt, (std::vector<uint32_t>{t, t + 10, t + 20}));

    // Link down: the record stays first and goes once the link is back.
    linkUp = false;
    list->AddSaveData(r.data(), r.size());
    for (int i = 0; i < 50; ++i) {
        list->Update(CurTick());
        TickClock::Advance(1);
    }
    EXPECT_EQ(list->SaveListCount(), 1u);
    linkUp = true;
    for (int i = 0; i < 10; ++i) {
        list->Update(CurTick());
        TickClock::Advance(1);
    }
    EXPECT_EQ(list->SaveListCount(), 0u);
}

// A stamp older than 2^31 ticks (about 249 days without a save) still counts as long ago.
TEST_F(Fixture, SaveQueueSendsAfterAnIdleStretch) {
    std::vector<uint32_t> sentAt;
    list->Links().SendSaveUserData = [&](const uint8_t*, size_t) {
        sentAt.push_back(CurTick());
        return true;
    };
    TDBRecord r = MakeRecord("Idle");
    list->AddSaveData(r.data(), r.size());
    TickClock::Advance(10);
    list->Update(CurTick());
    ASSERT_EQ(sentAt.size(), 1u);
    for (uint32_t idle : {0x80000000u, 0x80000100u, 0xFFFFFFF0u}) {
        TickClock::SetTicks(sentAt.back() + idle);
        list->AddSaveData(r.data(), r.size());
        list->AddSaveData(r.data(), r.size());
        list->Update(CurTick());
        EXPECT_EQ(sentAt.back(), CurTick()) << idle;
        TickClock::Advance(9);
        list->Update(CurTick());
        EXPECT_EQ(list->SaveListCount(), 1u) << idle;  // paced again from the new stamp
        TickClock::Advance(1);
        list->Update(CurTick());
        EXPECT_EQ(list->SaveListCount(), 0u) << idle;
    }
    EXPECT_EQ(sentAt.size(), 7u);
}

TEST_F(Fixture, SaveQueueNeverDropsAndWarnsPastItsSize) {
    TDBRecord r = MakeRecord("Many");
    for (size_t i = 0; i < 2000; ++i) ASSERT_TRUE(list->AddSaveData(r.data(), r.size()));
    EXPECT_EQ(list->SaveListCount(), 2000u);
    EXPECT_EQ(log.Count("Save queue holds 926 records"), 1u);
}

TEST_F(Fixture, GateLossEndsEveryConnectionOfThatSlotOnly) {
    for (uint32_t i = 0; i < 100; ++i) Login(1000 + i, "G" + std::to_string(i), 4);
    Login(1, "Other", 5);
    list->DeleteGateConnects(4);
    EXPECT_EQ(list->Count(), 1u);
    EXPECT_EQ(list->SaveListCount(), 100u);
    EXPECT_NE(list->GetConnectorByName("Other"), nullptr);
}

TEST_F(Fixture, PeriodicSavesOnlyWhileTheBoxIsTicked) {
    struct Case {
        bool ticked;
        uint32_t advance;
        size_t saves;
    } cases[] = {{true, 60000, 0}, {true, 60001, 1}, {false, 60001, 0}};
    uint32_t id = 1;
    for (const Case& c : cases) {
        SaveUserDataChecked = c.ticked;
        Login(id, "S" + std::to_string(id));
        TickClock::Advance(c.advance);
        list->Update(CurTick());
        EXPECT_EQ(list->SaveListCount(), c.saves) << c.ticked << " " << c.advance;
        list->DeleteConnect(0, id);  // a logout queues the record either way
        EXPECT_EQ(list->SaveListCount(), c.saves + 1);
        while (list->SaveListCount()) {
            list->Links().SendSaveUserData = [](const uint8_t*, size_t) { return true; };
            TickClock::Advance(10);
            list->Update(CurTick());
        }
        ++id;
    }
    SaveUserDataChecked = true;
}

// The update learns from the connector's first fields that nothing is due; the clocks stay:
// a save every ten minutes after the last, a paid time tested at every update until it ends.
TEST_F(Fixture, PeriodicSavesRepeatEveryTenMinutesAndAPaidTimeEndsWhenItsTimeComes) {
    LocalDateTime now{2024, 3, 5, 12, 0, 0};
    SetManualNow(now);
    Login(1, "Saver");
    Login(2, "Payer", 0, 3, ToOleDate(now) + 1.0 / 24);
    list->Links().SendSaveUserData = [](const uint8_t*, size_t) { return false; };  // they stay queued
    struct Row {
        uint32_t advance;
        int hoursLater;
        size_t saves;
        uint8_t payKind;
    } rows[] = {{60000, 0, 0, 3}, {1, 0, 2, 3}, {60000, 0, 2, 3}, {1, 0, 4, 3}, {10, 2, 4, 1}, {60001, 2, 6, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.advance);
        TickClock::Advance(r.advance);
        LocalDateTime later = now;
        later.hour += r.hoursLater;
        SetManualNow(later);
        list->Update(CurTick());
        EXPECT_EQ(list->SaveListCount(), r.saves);
        EXPECT_EQ(list->GetConnectorById(2)->PayData().PayKind, r.payKind);
    }
    SetManualNow(std::nullopt);
}

TEST_F(Fixture, BattleRelayStates) {
    std::vector<std::string> battle;
    list->Links().SendToBattle = [&](uint32_t id, uint8_t msg, const uint8_t* bytes, size_t size) {
        battle.push_back(std::to_string(id) + ":" + std::to_string(msg) + ":" + std::to_string(size) +
                         (size ? ":" + std::to_string(bytes[0]) : ""));
        return true;
    };
    Login(1, "Fighter");
    Login(2, "Stays");
    TConnector* c = list->GetConnectorById(1);
    uint8_t early[] = {11, 1};
    list->ReceiveData(0, 1, early, sizeof early);  // read by nobody before the transfer

    // Battle data and returns for a player who is not on the battle server are dropped.
    list->BattleReturn(2);
    list->BattleData(2, early, sizeof early);
    EXPECT_EQ(users->Count(), 2);

    c->SetBattleState(1);
    uint8_t live[] = {12, 2, 3};
    list->ReceiveData(0, 1, live, sizeof live);  // straight to the battle server, body only
    list->BattleReturn(1);                       // not yet relayed: ignored
    EXPECT_EQ(c->BattleState(), 1);
    list->Update(CurTick());
    EXPECT_EQ(c->BattleState(), 2);
    EXPECT_EQ(users->Count(), 1) << "the player object left the world";
    EXPECT_EQ(battle, (std::vector<std::string>{"1:3:3:12", "1:1:4532:70"}));
    list->Update(CurTick());  // the leftovers of the queue, with their size in front
    EXPECT_EQ(battle, (std::vector<std::string>{"1:3:3:12", "1:1:4532:70", "1:3:4:2"}));

    battle.clear();
    list->BattleReturn(1);
    EXPECT_EQ(c->BattleState(), 0);
    EXPECT_EQ(users->Count(), 2);

    c->SetBattleState(2);
    UserList->FinalLayer(c);
    list->DeleteConnect(0, 1);
    EXPECT_EQ(battle, (std::vector<std::string>{"1:2:0"}));
    EXPECT_EQ(list->SaveListCount(), 1u);
    EXPECT_TRUE(std::find(events.begin(), events.end(), "dblogout Fighter") != events.end());
}

// The walk reads each connector's save tick and wishes from a row beside the list: a logout
// ahead of two players moves their rows with them, and a hand-over asked for between two updates
// is seen at the next one.
TEST_F(Fixture, TheWalkFollowsEachConnectorAcrossALogoutAhead) {
    std::vector<uint32_t> entered;
    list->Links().SendToBattle = [&](uint32_t id, uint8_t msg, const uint8_t*, size_t) {
        if (msg == BATTLE_ENTER) entered.push_back(id);
        return true;
    };
    list->Links().SendSaveUserData = [](const uint8_t*, size_t) { return false; };  // they stay queued
    Login(1, "Early");
    TickClock::Advance(30000);
    Login(2, "Later");
    Login(3, "Fighter");
    list->DeleteConnect(0, 1);
    EXPECT_EQ(list->SaveListCount(), 1u);
    TickClock::Advance(30001);  // Early's save would be due: he is gone
    list->Update(CurTick());
    EXPECT_EQ(list->SaveListCount(), 1u);
    EXPECT_TRUE(entered.empty());
    list->GetConnectorById(3)->SetBattleState(1);
    list->Update(CurTick());
    EXPECT_EQ(entered, std::vector<uint32_t>{3});
    EXPECT_EQ(list->GetConnectorById(2)->BattleState(), 0);
    TickClock::Advance(30000);  // both saves are due
    list->Update(CurTick());
    EXPECT_EQ(list->SaveListCount(), 3u);
}

// Once the arena is on, a player's objects come from it, and a player who logs out leaves his
// blocks to the next one.
TEST_F(Fixture, APlayersObjectsComeFromTheArenaAndAreReused) {
    THugePageArena& arena = WorldObjectArena();
    arena.Start(true, "always [madvise] never");
    if (!arena.On()) GTEST_SKIP() << "this kernel has no transparent huge pages";
    Login(1, "Arena");
    TUser* user = users->GetUserByName("Arena");
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(arena.Owns(list->GetConnectorById(1)));
    for (const void* part :
         {static_cast<const void*>(user), static_cast<const void*>(user->Attrib.get()),
          static_cast<const void*>(user->HaveItem.get()), static_cast<const void*>(user->HaveMagic.get()),
          static_cast<const void*>(user->WearItem.get())})
        EXPECT_TRUE(arena.Owns(part));
    const size_t used = arena.UsedBytes();
    list->DeleteConnect(0, 1);
    EmptyGraveyard();
    Login(2, "Arena2");
    ASSERT_NE(list->GetConnectorById(2), nullptr);
    EXPECT_EQ(arena.UsedBytes(), used);
}

TEST_F(Fixture, NoticeServerAsksForTheListOfPlayers) {
    Login(1, "One");
    Login(2, "Two");
    std::vector<TNoticeData> sent;
    list->Links().SendToNoticeServer = [&](const TNoticeData& d) { sent.push_back(d); };
    TNoticeData ask{};
    ask[0] = NOTICE_REQUESTLIST;
    list->NoticeProc(NOTICE_COMMAND, ask.data(), ask.size() - 1);  // too short: dropped
    list->NoticeProc(2, ask.data(), ask.size());                   // not a command
    EXPECT_TRUE(sent.empty());
    list->NoticeProc(NOTICE_COMMAND, ask.data(), ask.size());
    ASSERT_EQ(sent.size(), 3u);
    TNoticeData reset{};
    reset[0] = NOTICE_RESET;
    EXPECT_EQ(sent[0], reset);
    EXPECT_EQ(sent[1], list->GetConnectorById(1)->NoticeRecord());
    EXPECT_EQ(sent[2], list->GetConnectorById(2)->NoticeRecord());
}

}  // namespace
