// The real server binary, headless on a copy of the demo world, driven by the fake gate:
// login answers, the waiting list, paid time, close requests, lost gates, the gate limit,
// the allow-list, gates naming each other's players, and the console counters.
#include "common/TestSupport.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using harness::CharacterSpec;
using harness::FakeGate;

namespace {

constexpr uint8_t kConnectOk = 0, kCloseConnect = 1, kConnectFail = 4, kKeepAlive = 6;

// Without a database: these tests look at the gate side only.
struct Server : harness::ServerLauncher {
    Server() : ServerLauncher(Options()) {}
    static harness::LaunchOptions Options() {
        harness::LaunchOptions o;
        o.FakeDatabase = false;
        return o;
    }
};

CharacterSpec Character(const std::string& name) {
    CharacterSpec c;
    c.Name = name;
    c.Account = "acct_" + name;
    return c;
}

TEST(GateServer, LoginAnswersDuplicatesAndTheWaitingList) {
    Server server;
    ASSERT_TRUE(server.Started());
    FakeGate gate;
    ASSERT_TRUE(gate.Connect(server.GatePort()));

    gate.Login(1, Character("Hong"));
    EXPECT_EQ(gate.WaitForLoginAnswer(1, 10s), kConnectOk);
    EXPECT_TRUE(server.StatusShows(", Connection Count 1,"));

    // A second login of the online name: the old connection is closed, the new one refused.
    gate.AnswerCloseRequests = false;
    size_t mark = gate.Received().size();
    gate.Login(2, Character("Hong"));
    ASSERT_TRUE(gate.WaitForPacket(kConnectFail, 2u, 10s, mark));
    // Besides the two answers only what the players are told (data, kind 3).
    ASSERT_EQ(std::count_if(gate.Received().begin() + long(mark), gate.Received().end(),
                            [](const auto& p) { return p.Msg != 3; }),
              2);
    // The first answer closes the old connection; a player's data may still come before it.
    const auto answer = std::find_if(gate.Received().begin() + long(mark), gate.Received().end(),
                                     [](const auto& p) { return p.Msg != 3; });
    ASSERT_NE(answer, gate.Received().end());
    EXPECT_EQ(answer->Msg, kCloseConnect);
    EXPECT_EQ(answer->Id, 1u);
    EXPECT_TRUE(server.StatusShows(", Connection Count 0,"));
    const auto loggedOut = std::chrono::steady_clock::now();

    // Within the wait time the name is refused.
    gate.Login(3, Character("Hong"));
    EXPECT_EQ(gate.WaitForLoginAnswer(3, 10s), kConnectFail);
    std::this_thread::sleep_until(loggedOut + 5s);
    gate.Login(4, Character("Hong"));
    EXPECT_EQ(gate.WaitForLoginAnswer(4, 10s), kConnectFail);
    // Past it the name is still refused: without a database its record is never saved.
    std::this_thread::sleep_until(loggedOut + 11s);
    gate.Login(5, Character("Hong"));
    EXPECT_EQ(gate.WaitForLoginAnswer(5, 10s), kConnectFail);
    EXPECT_TRUE(server.WaitForLine("Login refused: the record of Hong is not yet saved by the database"));

    // An empty name gets a close and a log line; a record of the wrong size a refusal.
    gate.Login(6, Character(""));
    EXPECT_EQ(gate.WaitForLoginAnswer(6, 10s), kCloseConnect);
    EXPECT_TRUE(server.WaitForLine("NOName Char found"));
    std::vector<uint8_t> shortRecord(100, 'x');
    gate.Send(7, 0, shortRecord.data(), shortRecord.size());
    EXPECT_EQ(gate.WaitForLoginAnswer(7, 10s), kConnectFail);
    EXPECT_TRUE(server.WaitForLine("record of 100 bytes"));
}

TEST(GateServer, PaidTimeAndCloseRequests) {
    Server server;
    ASSERT_TRUE(server.Started());
    FakeGate gate;
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    gate.AnswerCloseRequests = false;

    CharacterSpec expired = Character("Expired");
    expired.PayKind = 3;
    expired.PayEndTime = 40000.0;  // long past
    gate.Login(1, expired);
    gate.Login(2, Character("Paying"));
    EXPECT_EQ(gate.WaitForLoginAnswer(1, 10s), kConnectOk);
    EXPECT_EQ(gate.WaitForLoginAnswer(2, 10s), kConnectOk);
    ASSERT_TRUE(gate.WaitForPacket(kCloseConnect, 1u, 10s));
    // Not asked again while the gate has not confirmed; the player stays until it does.
    gate.WaitUntil([] { return false; }, 1s);
    EXPECT_EQ(gate.CountOf(kCloseConnect, 1u), 1u);
    EXPECT_EQ(gate.CountOf(kCloseConnect, 2u), 0u);
    EXPECT_TRUE(server.StatusShows(", Connection Count 2,"));
    gate.Logout(1);
    EXPECT_TRUE(server.StatusShows(", Connection Count 1,"));

    // The shutdown asks the gate every second to close every connection.
    server.Process().WriteLine("exit");
    ASSERT_TRUE(gate.WaitUntil([&] { return gate.CountOf(kCloseConnect, 2u) >= 2; }, 10s));
    gate.AnswerCloseRequests = true;
    gate.Logout(2);
    EXPECT_TRUE(server.StatusShows(", Connection Count 0,"));
}

TEST(GateServer, GatesLimitsAddressesAndEachOthersPlayers) {
    Server server;
    ASSERT_TRUE(server.Started());

    // Not on the allow-list: closed and logged.
    FakeGate stranger;
    stranger.SetLocalAddress("127.0.0.2");
    ASSERT_TRUE(stranger.Connect(server.GatePort()));
    EXPECT_TRUE(stranger.WaitUntil([&] { return stranger.PeerClosed(); }, 10s));
    EXPECT_TRUE(server.WaitForLine("Gate Server Refused 127.0.0.2"));

    std::vector<std::unique_ptr<FakeGate>> gates;
    for (int i = 0; i < 10; ++i) {
        gates.push_back(std::make_unique<FakeGate>());
        ASSERT_TRUE(gates.back()->Connect(server.GatePort()));
        gates.back()->KeepAlive(1000);
        auto answer = gates.back()->WaitForPacket(kKeepAlive, std::nullopt, 10s);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->Id, uint32_t(i)) << "slot";
    }
    FakeGate eleventh;
    ASSERT_TRUE(eleventh.Connect(server.GatePort()));
    EXPECT_TRUE(eleventh.WaitUntil([&] { return eleventh.PeerClosed(); }, 10s));
    EXPECT_TRUE(server.WaitForLine("gate slots in use"));

    // Gate 1 names a player of gate 0: dropped and logged; gate 0's player stays.
    FakeGate& a = *gates[0];
    FakeGate& b = *gates[1];
    a.Login(50, Character("OnGateA"));
    ASSERT_EQ(a.WaitForLoginAnswer(50, 10s), kConnectOk);
    b.SendData(50, {10, 1, 2});
    b.Logout(50);
    EXPECT_TRUE(server.WaitForLine("of another gate"));
    b.Login(50, Character("OnGateB"));
    EXPECT_EQ(b.WaitForLoginAnswer(50, 10s), kConnectFail);
    EXPECT_TRUE(server.StatusShows(", Connection Count 1,"));

    // Gate 0 is lost with its players: they end at the next pump, without a word to it, and
    // its slot goes to the next gate.
    for (uint32_t i = 0; i < 20; ++i) a.Login(100 + i, Character("Lost" + std::to_string(i)));
    ASSERT_TRUE(a.WaitUntil([&] { return a.CountOf(kConnectOk) == 21; }, 10s));
    EXPECT_TRUE(server.StatusShows(", Connection Count 21,"));
    a.Close();
    EXPECT_TRUE(server.StatusShows(", Connection Count 0,"));
    EXPECT_TRUE(server.StatusShows("Max Connection Count 21,"));
    FakeGate next;
    ASSERT_TRUE(next.Connect(server.GatePort()));
    next.KeepAlive(7);
    auto answer = next.WaitForPacket(kKeepAlive, std::nullopt, 10s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Id, 0u);
}

// A gate that floods: 100,000 packets of an unknown kind give one log line, a login longer
// than a gate packet is refused, and 1.25 MB of random bytes close the link (its player is
// logged out with it).
TEST(GateServer, AFloodingGateIsLoggedOnceAndRandomBytesCloseIt) {
    Server server;
    ASSERT_TRUE(server.Started());
    FakeGate gate;
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    gate.Login(1, Character("Flooded"));
    ASSERT_EQ(gate.WaitForLoginAnswer(1, 10s), kConnectOk);

    std::vector<uint8_t> flood;
    for (uint32_t i = 0; i < 100000; ++i) {
        const std::vector<uint8_t> p = harness::EncodeGatePacket(i, 99, nullptr, 0);
        flood.insert(flood.end(), p.begin(), p.end());
    }
    gate.SendBytes(flood);
    const std::vector<uint8_t> record(8193, 0);
    gate.Send(2, 0, record.data(), record.size());
    gate.KeepAlive(3);
    ASSERT_TRUE(gate.WaitUntil([&] { return gate.CountOf(kKeepAlive) == 1; }, 30s));
    EXPECT_EQ(gate.CountOf(kConnectFail, 2u), 1u);
    EXPECT_TRUE(server.WaitForLine("login packet of connection 2 from gate 0 is 8201 bytes"));
    const std::vector<std::string> lines = server.Process().Lines();
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(),
                      [](const std::string& l) { return l.find("Unknown Message Received") != std::string::npos; }),
        1);

    std::mt19937 rnd(12);
    std::vector<uint8_t> noise(1250000);
    for (auto& b : noise) b = uint8_t(rnd());
    gate.SendBytes(noise);
    EXPECT_TRUE(gate.WaitUntil([&] { return gate.PeerClosed(); }, 20s));
    EXPECT_TRUE(server.WaitForLine("Gate protocol error"));
    EXPECT_TRUE(server.StatusShows(", Connection Count 0,"));
}

}  // namespace
