// The real server binary with the fake database, battle and notice servers and a UDP
// collector in this process: a login and logout, a storage query, each peer restarted, and
// a database server that stalls and drops while the server is asked to stop.
#include "common/TestSupport.h"
#include "frame/uUdpReport.h"
#include "harness/FakeBattleServer.h"
#include "harness/FakeDbServer.h"
#include "harness/FakeGate.h"
#include "harness/FakeNoticeServer.h"
#include "harness/ServerLauncher.h"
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
    EXPECT_NE(lineWith("unanswered records are sent again"), lines.end());  // the stall caught some
    EXPECT_NE(lineWith("GameServer Exit"), lines.end());
}

}  // namespace
