// The real server binary with the fake database, battle and notice servers and a UDP
// collector in this process: a login and logout, a storage query, each peer restarted, and
// a database server that stalls and drops while the server is asked to stop.
#include "common/TestSupport.h"
#include "frame/uUdpReport.h"
#include "harness/ClientMessages.h"
#include "harness/FakeBattleServer.h"
#include "harness/FakeDbServer.h"
#include "harness/FakeGate.h"
#include "harness/FakeNoticeServer.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "harness/UdpCollector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <set>

using namespace std::chrono_literals;

namespace {

struct Peers {
    harness::FakeDbServer db;
    harness::FakeBattleServer battle;
    harness::FakeNoticeServer notice;
    harness::UdpCollector pay, connect;
    Peers() {
        EXPECT_TRUE(db.Start() && battle.Start() && notice.Start() && pay.Start() && connect.Start());
    }
};

// The server with the peers above on its links.
class LinkedServer : public harness::ServerLauncher {
public:
    explicit LinkedServer(Peers& p) : ServerLauncher(Options(p)) { gate.Idle = Idle(); }
    // Waits with the gate read too, so its close requests are answered meanwhile.
    bool Until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 20s) {
        return gate.WaitUntil(pred, timeout);
    }
    harness::FakeGate gate;

private:
    static harness::LaunchOptions Options(Peers& p) {
        harness::LaunchOptions o;
        o.FakeDatabase = false;
        o.Settings = {{"DB_SERVER", "PORT", std::to_string(p.db.Port())},
                      {"BATTLE_SERVER", "PORT", std::to_string(p.battle.Port())},
                      {"NOTICE_SERVER", "PORT", std::to_string(p.notice.Port())},
                      {"UDP_PAY", "PORT", std::to_string(p.pay.Port())},
                      {"UDP_CONNECT", "PORT", std::to_string(p.connect.Port())}};
        return o;
    }
};

harness::CharacterSpec Character(const std::string& name) {
    harness::CharacterSpec c;
    c.Name = name;
    c.Account = "acct_" + name;
    return c;
}

size_t Fields(const std::string& text) { return size_t(std::count(text.begin(), text.end(), ',')); }

TEST(LinkedServer, LoginLogoutStorageAndRestartedPeers) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1 && p.battle.Accepted() == 1 && p.notice.Connected(); }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));

    s.gate.Login(1, Character("Hong"));
    ASSERT_EQ(s.gate.WaitForLoginAnswer(1, 10s), 0);
    ASSERT_TRUE(s.Until([&] { return p.notice.Notices().size() == 1; }));
    s.gate.Logout(1);
    ASSERT_TRUE(s.Until([&] {
        return p.db.Saves() == 1 && p.notice.Notices().size() == 2 && p.pay.Datagrams().size() == 1 &&
               p.connect.Datagrams().size() == 1;
    }));
    EXPECT_EQ(p.db.Events(), (std::vector<std::string>{"hello", "logout Hong", "save Hong"}));
    EXPECT_EQ(p.notice.Notices()[0].Kind, harness::FakeNoticeServer::kLogin);
    EXPECT_EQ(p.notice.Notices()[1].Kind, harness::FakeNoticeServer::kLogout);
    EXPECT_EQ(p.notice.Notices()[1].Name, "Hong");
    EXPECT_EQ(p.notice.Notices()[1].MasterName, "acct_Hong");
    // Pay: master, name, IP, login stamp, now, report text, report number, each behind ",".
    // Connection: master, name, IP, login time, now, each behind ",".
    const std::pair<harness::UdpCollector*, size_t> reports[] = {{&p.pay, 7}, {&p.connect, 5}};
    for (const auto& [collector, fields] : reports) {
        const std::vector<uint8_t>& d = collector->Datagrams()[0];
        const std::string text = harness::UdpCollector::ReportText(d);
        EXPECT_EQ(text.rfind("acct_Hong,Hong,127.0.0.1,", 0), 0u) << text;
        EXPECT_EQ(Fields(text), fields) << text;
        std::vector<uint8_t> data = MakeReportData(text);
        EXPECT_EQ(d, MakeReportDatagram(data.data(), int32_t(data.size())));
    }

    // A storage query for an owner without storage.
    p.db.SendStorageQuery(9, "Nobody");
    ASSERT_TRUE(s.Until([&] { return p.db.Answers(7).size() == 1; }));
    EXPECT_EQ(p.db.Answers(7)[0].Id, 9u);
    EXPECT_EQ(p.db.Answers(7)[0].RetCode, 1);
    EXPECT_EQ(p.db.Answers(7)[0].Data.size(), 2048u);

    // Each peer goes away and comes back; the server finds it again (the notice link at
    // the next reload).
    p.db.Stop();
    p.battle.Stop();
    p.notice.Stop();
    // The port is free again once the server has closed its ends.
    ASSERT_TRUE(s.Until([&] { return p.db.Start() && p.battle.Start() && p.notice.Start(); }));
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 2 && p.battle.Accepted() == 2; }));
    s.Process().Signal(SIGHUP);
    ASSERT_TRUE(s.Until([&] { return p.notice.Accepted() == 2; }));
    s.gate.Login(2, Character("Kim"));
    ASSERT_EQ(s.gate.WaitForLoginAnswer(2, 10s), 0);
    ASSERT_TRUE(s.Until([&] { return !p.notice.Notices().empty() && p.notice.Notices().back().Name == "Kim"; }));
}

// 60 players log out while the database server answers 5 saves, stops reading and then
// resets the link, and the server is asked to stop meanwhile: it waits until the database
// has answered for every record and exits with all 60 saved, each after its logout.
TEST(LinkedServer, StalledDatabaseAndExitLoseNoSave) {
    Peers p;
    p.db.StallAfterSaves(5, 3000);
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));
    constexpr uint32_t kPlayers = 60;
    for (uint32_t i = 0; i < kPlayers; ++i) s.gate.Login(i + 1, Character("P" + std::to_string(i)));
    for (uint32_t i = 0; i < kPlayers; ++i) ASSERT_EQ(s.gate.WaitForLoginAnswer(i + 1, 10s), 0) << i;
    for (uint32_t i = 0; i < kPlayers; ++i) s.gate.Logout(i + 1);
    ASSERT_TRUE(s.Until([&] { return p.db.Holding(); }));
    s.Process().Signal(SIGTERM);
    ASSERT_TRUE(s.Until([&] { return !s.Process().Running(); }, 50s));
    EXPECT_EQ(s.Process().Wait(1s), 0);
    EXPECT_EQ(p.db.Resets(), 1);
    EXPECT_EQ(p.db.Hellos(), 2);
    ASSERT_EQ(p.db.Records().size(), size_t(kPlayers));
    for (const auto& [name, rec] : p.db.Records()) {
        ASSERT_EQ(rec.size(), harness::kRecordSize) << name;
        EXPECT_EQ(harness::ZeroText(rec, 20, 20), "acct_" + name);
    }
    std::set<std::string> loggedOut;
    for (const std::string& e : p.db.Events()) {
        if (e.rfind("logout ", 0) == 0) loggedOut.insert(e.substr(7));
        if (e.rfind("save ", 0) == 0) {
            EXPECT_TRUE(loggedOut.count(e.substr(5))) << e << " before its logout";
        }
    }
    const auto& lines = s.Process().Lines();
    auto lineWith = [&](std::string_view part) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_NE(lineWith("DB link lost: "), lines.end());
    EXPECT_NE(lineWith("records sent again"), lines.end());
    EXPECT_NE(lineWith("GameServer Exit"), lines.end());
}

bool HasLine(LinkedServer& s, std::string_view part) {
    const auto& lines = s.Process().Lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

size_t LinesWith(LinkedServer& s, std::string_view part) {
    const auto& lines = s.Process().Lines();
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

// In groups of 25, so that no answer waits behind a long row of world entries.
void LoginAll(LinkedServer& s, const std::string& prefix, uint32_t firstId, uint32_t n) {
    for (uint32_t at = 0; at < n; at += 25) {
        const uint32_t end = std::min(n, at + 25);
        for (uint32_t i = at; i < end; ++i) s.gate.Login(firstId + i, Character(prefix + std::to_string(i)));
        for (uint32_t i = at; i < end; ++i) ASSERT_EQ(s.gate.WaitForLoginAnswer(firstId + i, 30s), 0) << prefix << i;
    }
}

// What the operator sees of the database link, headless: its state and the records waiting
// for an answer in `status`, and one line for each loss and return, with the database
// paused (it stops reading, then drops the link), killed and back.
TEST(LinkedServer, StatusShowsTheDatabaseLinkAndTheRecordsWaiting) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));

    // Paused: one save answered, then nothing read for 5 s.
    p.db.StallAfterSaves(1, 5000);
    LoginAll(s, "Pa", 1, 4);
    for (uint32_t i = 0; i < 4; ++i) s.gate.Logout(1 + i);
    ASSERT_TRUE(s.Until([&] { return p.db.Holding(); }));
    EXPECT_TRUE(s.StatusShows("DB link up, 3 records wait for an answer (3 sent, 0 queued)", 4s));
    ASSERT_TRUE(s.Until([&] { return p.db.Records().size() == 4; }));
    EXPECT_TRUE(s.WaitForLine("DB link lost: 3 records wait"));
    EXPECT_TRUE(s.WaitForLine(" s: 3 records sent again"));
    EXPECT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));

    // Killed: the records made meanwhile wait in the save queue, and status says so.
    p.db.Stop();
    ASSERT_TRUE(s.WaitForLine("DB link lost: 0 records wait"));
    EXPECT_TRUE(s.StatusShows("DB link down since "));
    LoginAll(s, "Pk", 11, 3);
    for (uint32_t i = 0; i < 3; ++i) s.gate.Logout(11 + i);
    const auto down = s.StatusLine(", 3 records wait for an answer (0 sent, 3 queued)");
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->rfind("DB link down since ", 0), 0u) << *down;
    EXPECT_FALSE(HasLine(s, "still down"));  // within the first minute only the loss is told

    // Back: the queue leaves, the return is told once.
    ASSERT_TRUE(s.Until([&] { return p.db.Start(); }));
    ASSERT_TRUE(s.Until([&] { return p.db.Records().size() == 7; }));
    EXPECT_TRUE(s.WaitForLine(": 0 records sent again"));
    EXPECT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));
    EXPECT_EQ(LinesWith(s, "DB link lost"), 2u);
    EXPECT_EQ(LinesWith(s, "DB link up again after"), 2u);
    EXPECT_TRUE(s.StatusShows("Battle link up, Notice link up"));
}

// A name that fills all 20 bytes of its field has no room for its zero and is refused at
// login; one of 19 bytes is saved and answered, and a stop then ends at once.
TEST(LinkedServer, TwentyByteNameRefusedNineteenSavedAndTheStopEnds) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));
    std::vector<uint8_t> full = harness::BuildCharacterRecord(Character("x"));
    std::fill_n(full.begin(), 20, uint8_t('A'));
    s.gate.Send(1, 0, full.data(), full.size());
    EXPECT_EQ(s.gate.WaitForLoginAnswer(1, 10s), 4);  // refused
    const std::string name(19, 'B');
    s.gate.Login(2, Character(name));
    ASSERT_EQ(s.gate.WaitForLoginAnswer(2, 10s), 0);
    s.gate.Logout(2);
    ASSERT_TRUE(s.Until([&] { return p.db.Saves() == 1; }));
    EXPECT_TRUE(s.WaitForLine("User Data Saved " + name));
    EXPECT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer"));
    s.Process().Signal(SIGTERM);
    ASSERT_TRUE(s.Until([&] { return !s.Process().Running(); }, 20s));
    EXPECT_EQ(s.Process().Wait(1s), 0);
    EXPECT_EQ(p.db.Records().size(), 1u);
    EXPECT_TRUE(HasLine(s, "Login refused: the name AAAAAAAAAAAAAAAAAAAA fills all 20 bytes"));
    EXPECT_FALSE(HasLine(s, "matches no record"));
}

// 200 players set a quick key each and log out; the database is killed after some saves
// and started again: every one of the 200 records is saved with its last content, after
// its logout.
TEST(LinkedServer, TwoHundredLogoutsAcrossADatabaseRestartAllSaved) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));
    constexpr uint32_t kPlayers = 200;
    LoginAll(s, "Q", 1, kPlayers);
    // Slot i % 8 gets the key 1 + i / 8; the server time answer shows the key was read.
    for (uint32_t i = 0; i < kPlayers; ++i) {
        s.gate.SendData(1 + i, harness::WriteSetQuickKey(uint8_t(i % 8), uint8_t(1 + i / 8)));
        s.gate.SendData(1 + i, harness::WriteServerTime());
    }
    std::set<uint32_t> answered;
    ASSERT_TRUE(s.Until([&] {
        for (const auto& pk : s.gate.Received())
            if (pk.Msg == 3 && pk.Data.size() > 2 && pk.Data[2] == harness::sm::ServerTime) answered.insert(pk.Id);
        s.gate.ClearReceived();
        return answered.size() == kPlayers;
    }));
    for (uint32_t i = 0; i < kPlayers; ++i) s.gate.Logout(1 + i);
    ASSERT_TRUE(s.Until([&] { return p.db.Saves() >= 20; }));
    p.db.Stop();
    ASSERT_TRUE(s.StatusShows("DB link down since "));
    ASSERT_TRUE(s.Until([&] { return p.db.Start(); }));
    ASSERT_TRUE(s.Until([&] { return p.db.Records().size() == kPlayers; }, 60s));
    ASSERT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));
    for (uint32_t i = 0; i < kPlayers; ++i) {
        const std::string name = "Q" + std::to_string(i);
        const auto it = p.db.Records().find(name);
        ASSERT_NE(it, p.db.Records().end()) << name;
        ASSERT_EQ(it->second.size(), harness::kRecordSize);
        EXPECT_EQ(it->second[4423 + i % 8], 1 + i / 8) << name;
        EXPECT_EQ(harness::ZeroText(it->second, 20, 20), "acct_" + name);
    }
    std::set<std::string> loggedOut;
    for (const std::string& e : p.db.Events()) {
        if (e.rfind("logout ", 0) == 0) loggedOut.insert(e.substr(7));
        if (e.rfind("save ", 0) == 0) {
            EXPECT_TRUE(loggedOut.count(e.substr(5))) << e << " before its logout";
        }
    }
}

}  // namespace
