// The gate listener over loopback in-process: who may be a gate, the eleventh gate, a lost
// gate, and the settings it reads.
#include "GateWorld.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "player/UUser.h"
#include "frame/uConnect.h"
#include "frame/uGConnect.h"
#include "frame/uUtil.h"
#include "harness/FakeGate.h"
#include "platform/EventLoop.h"
#include "platform/Settings.h"

#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Each test gets its own listener on a free port over the globals that GateWorld installs. The
// test drives the server itself by calling Serve, either through a fake gate's Idle hook or
// through ServeUntil, so a test that waits without one of these sees no progress.
struct ListenerFixture : ::testing::Test, GateWorld {
    ScopedLogCapture log;
    TGateListener listener;
    uint16_t port = 0;
    std::vector<std::string> windowLines;

    void SetUp() override {
        SetGateWindowLogSink([this](const std::string& line) { windowLines.push_back(line); });
        TGateListenSettings s;
        s.Port = testsupport::FreeTcpPort();
        ASSERT_EQ(listener.Open(s), 0);
        port = listener.LocalPort();
    }
    void TearDown() override {
        // The sink holds a pointer to this fixture, so it is removed before windowLines goes away.
        SetGateWindowLogSink(nullptr);
        listener.Close();
    }
    // One pass of the server: socket events, then the gate pump.
    void Serve() {
        EventLoop::Poll();
        gates->Update(CurTick());
    }
    // Gate and server share the test's thread, so the gate's waits must run the server or no
    // answer could arrive. The hook captures the fixture, which must outlive the gate.
    void Attach(harness::FakeGate& gate) {
        gate.Idle = [this] { Serve(); };
    }
    bool ServeUntil(const std::function<bool()>& pred) {
        // Up to 2000 passes with a 1 ms sleep after each give the condition at least two seconds.
        // It is tested after a pass, so even one that already holds costs one Serve.
        for (int i = 0; i < 2000; ++i) {
            Serve();
            if (pred()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
};

TEST_F(ListenerFixture, AnAllowedGateLogsAPlayerIn) {
    harness::FakeGate gate;
    Attach(gate);
    ASSERT_TRUE(gate.Connect(port));
    harness::CharacterSpec spec;
    spec.Name = "Loop";
    gate.Login(1, spec);
    EXPECT_EQ(gate.WaitForLoginAnswer(1, 5s), std::optional<uint8_t>(GATE_CONNECTOK));
    EXPECT_EQ(windowLines, (std::vector<std::string>{"Gate Server Accepted 127.0.0.1"}));
    gate.KeepAlive(12345);
    auto answer = gate.WaitForPacket(GATE_KEEPALIVE, std::nullopt, 5s);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->Id, 0u);
}

TEST_F(ListenerFixture, AnAddressNotOnTheListIsClosedAndLogged) {
    harness::FakeGate stranger;
    Attach(stranger);
    // Still a loopback address, so it can reach the listener, but the source differs from the
    // allowed 127.0.0.1.
    stranger.SetLocalAddress("127.0.0.2");
    // Connecting succeeds even for a refused gate, because the kernel completes the handshake
    // before the server sees the address. The refusal shows only as a later close.
    ASSERT_TRUE(stranger.Connect(port));
    EXPECT_TRUE(stranger.WaitUntil([&] { return stranger.PeerClosed(); }, 5s));
    EXPECT_TRUE(log.Contains("Gate Server Refused 127.0.0.2"));
    EXPECT_EQ(gates->Count(), 0u);
}

TEST_F(ListenerFixture, TheEleventhGateIsClosedAndLogged) {
    std::vector<std::unique_ptr<harness::FakeGate>> ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(std::make_unique<harness::FakeGate>());
        Attach(*ten.back());
        ASSERT_TRUE(ten.back()->Connect(port));
    }
    // A finished connect does not mean the server has counted the gate, so all ten must be
    // registered before the next one is truly the eleventh.
    ASSERT_TRUE(ServeUntil([&] { return gates->Count() == 10; }));
    harness::FakeGate eleventh;
    Attach(eleventh);
    ASSERT_TRUE(eleventh.Connect(port));
    EXPECT_TRUE(eleventh.WaitUntil([&] { return eleventh.PeerClosed(); }, 5s));
    EXPECT_TRUE(log.Contains("gate slots in use"));
    EXPECT_EQ(gates->Count(), 10u);

    // A gate that leaves frees its slot for the next one at the following pump.
    ten[3]->Close();
    ASSERT_TRUE(ServeUntil([&] { return gates->Count() == 9; }));
    harness::FakeGate again;
    Attach(again);
    ASSERT_TRUE(again.Connect(port));
    again.KeepAlive(0);
    auto answer = again.WaitForPacket(GATE_KEEPALIVE, std::nullopt, 5s);
    ASSERT_TRUE(answer);
    // Ids count from 0 and the freed slot is reused: 0 to 2 and 4 to 9 are still held, so the
    // newcomer gets 3.
    EXPECT_EQ(answer->Id, 3u);
}

TEST_F(ListenerFixture, SettingsKeysAndDefaults) {
    testsupport::TempDir dir;
    // Spaces around addresses are trimmed and empty entries dropped. Port 70000 does not fit 16
    // bits and must give the default 3052, not the wrapped value 4464. A GATEALLOW key with
    // nothing after it yields an empty list, not the default address.
    struct Case {
        const char* ini;
        uint16_t port;
        const char* bind;
        std::vector<std::string> allow;
    } cases[] = {
        {"", 3052, "127.0.0.1", {"127.0.0.1"}},
        {"[SERVER]\r\nGATEPORT=4000\r\nGATEBIND=0.0.0.0\r\nGATEALLOW= 10.0.0.5 , 10.0.0.6,,\r\n",
         4000,
         "0.0.0.0",
         {"10.0.0.5", "10.0.0.6"}},
        {"[SERVER]\r\nGATEPORT=70000\r\nGATEALLOW=\r\n", 3052, "127.0.0.1", {}},
    };
    for (const Case& c : cases) {
        dir.Write("svZelk.Ini", c.ini);
        TGateListenSettings s = ReadGateListenSettings(SettingsFile(dir.File("svZelk.Ini")));
        EXPECT_EQ(s.Port, c.port) << c.ini;
        EXPECT_EQ(s.BindAddress, c.bind) << c.ini;
        EXPECT_EQ(s.AllowedAddresses, c.allow) << c.ini;
    }
}

}  // namespace

namespace {
// A held port is tried every second; the log has the alert, then one line a minute.
TEST(GateListenerRetry, AHeldPortIsLoggedOnceAMinuteUntilItOpens) {
    ScopedManualClock clock(0);
    ScopedLogCapture log;
    TGateListenSettings s;
    s.Port = testsupport::FreeTcpPort();
    int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(s.Port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 1), 0);

    TGateListener listener;
    // This is try 1, at 0 ms. It reports failure yet leaves the retries running.
    EXPECT_NE(listener.Open(s), 0);
    EXPECT_FALSE(listener.Listening());
    ASSERT_EQ(log.Alerts().size(), 1u);
    EXPECT_NE(log.Alerts()[0].find(": address already in use"), std::string::npos) << log.Alerts()[0];
    auto held = [&] {
        return std::count_if(log.Lines().begin(), log.Lines().end(), [](const std::string& l) {
            return l.find("Gate listener cannot open") != std::string::npos;
        });
    };
    EventLoop::AdvanceManual(59 * 1000);  // tries 2 to 60: no line
    EXPECT_EQ(held(), 1);
    EventLoop::AdvanceManual(1000);  // try 61
    EXPECT_EQ(held(), 2);
    // Try n falls at n - 1 seconds, so this covers tries 62 to 121, and the last, at 120 seconds,
    // writes the third line.
    EventLoop::AdvanceManual(60 * 1000);
    EXPECT_EQ(held(), 3);
    EXPECT_FALSE(listener.Listening());

    ::close(holder);
    // Try 122, at 121 seconds, finds the port free, hence the 121 failed tries in the log.
    EventLoop::AdvanceManual(1000);
    EXPECT_TRUE(listener.Listening());
    EXPECT_EQ(listener.LocalPort(), s.Port);
    EXPECT_EQ(held(), 3);
    EXPECT_TRUE(std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::string& l) {
        return l.find("Gate listener opened") != std::string::npos &&
               l.find("after 121 failed tries") != std::string::npos;
    }));
    EXPECT_EQ(log.Alerts().size(), 1u);
    listener.Close();
}
}  // namespace
