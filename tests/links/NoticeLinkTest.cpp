#include "LinkTestSupport.h"
#include "frame/FSockets.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "harness/FakeNoticeServer.h"
#include "harness/UdpCollector.h"

#include <gtest/gtest.h>

using harness::FakeNoticeServer;
using harness::RunLoopUntil;
using harness::UdpCollector;
using linktest::Record;

namespace {

struct NoticeFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(notice.Start());
        ASSERT_TRUE(collector.Start());
        sockets.FormCreate();
        TNetTarget t{"127.0.0.1", collector.Port()};
        sockets.SetReportTarget(TUdpTarget::Connect, t);
        sockets.SetReportTarget(TUdpTarget::Pay, t);
    }
    void TearDown() override { sockets.FormDestroy(); }
    void Login(const std::string& name, uint32_t id) {
        std::vector<uint8_t> r = Record(name);
        connectors->CreateConnect(0, id, r.data(), r.size());
        ASSERT_NE(connectors->GetConnectorById(id), nullptr);
    }
    void Connect() {
        sockets.ConnectNoticeServer("127.0.0.1", notice.Port());
        ASSERT_TRUE(RunLoopUntil([&] { return sockets.NoticeLink().Up() && notice.Connected(); }));
    }

    ScopedManualClock clock{500};
    linktest::ScopedConnectorList connectors;
    FakeNoticeServer notice;
    UdpCollector collector;
    TFrmSockets sockets{1 << 20};
};

TEST_F(NoticeFixture, LoginAndLogoutNoticesAndReports) {
    Connect();
    Login("bob", 5);
    connectors->DeleteConnect(0, 5);
    ASSERT_TRUE(RunLoopUntil([&] { return notice.Notices().size() == 2 && collector.Datagrams().size() == 2; }));
    const auto n = notice.Notices();
    EXPECT_EQ(n[0].Kind, FakeNoticeServer::kLogin);
    EXPECT_EQ(n[1].Kind, FakeNoticeServer::kLogout);
    for (const auto& r : n) {
        EXPECT_EQ(r.Name, "bob");
        EXPECT_EQ(r.MasterName, "account");
        EXPECT_EQ(r.IpText, "127.0.0.1");
        EXPECT_EQ(r.PayKind, 1);
    }
    // Pay report, then connection report, each a well-formed kind-1 datagram ending in ",".
    for (const auto& d : collector.Datagrams()) {
        const std::string text = UdpCollector::ReportText(d);
        EXPECT_EQ(text.rfind("account,bob,127.0.0.1,", 0), 0u) << text;
        EXPECT_EQ(text.back(), ',');
        std::vector<uint8_t> data = MakeReportData(text);
        EXPECT_EQ(d, MakeReportDatagram(data.data(), int32_t(data.size())));
    }
}

// Logins made while the link is down are dropped at the connect; the list restores them.
TEST_F(NoticeFixture, DownAtStartThenFullList) {
    Login("ann", 1);
    Login("bob", 2);
    Connect();
    for (int i = 0; i < 5; ++i) RunLoopUntil([] { return false; }, 5);
    EXPECT_TRUE(notice.Notices().empty());
    notice.RequestList();
    ASSERT_TRUE(RunLoopUntil([&] { return notice.Notices().size() == 3; }));
    EXPECT_EQ(notice.Notices()[0].Kind, FakeNoticeServer::kReset);
    EXPECT_EQ(notice.Online(), (std::vector<std::string>{"ann", "bob"}));
}

TEST_F(NoticeFixture, KickIsLoggedAndShortOrdersDropped) {
    Connect();
    Login("bob", 5);
    ScopedLogCapture log;
    notice.Kick("nobody");
    notice.Kick("bob");
    const uint8_t shortOrder[10] = {1};
    notice.Send(0, FakeNoticeServer::kCommand, 0, shortOrder, sizeof shortOrder);
    ASSERT_TRUE(RunLoopUntil([&] { return log.Contains("Notice command of 10 bytes dropped"); }));
    EXPECT_EQ(log.Count("Notice server kicks"), 1u);
    EXPECT_TRUE(log.Contains("Notice server kicks bob"));
}

// A lost notice server is tried again every 30 s; a reload connects again at once.
TEST_F(NoticeFixture, ReconnectEvery30sAndAtReload) {
    Connect();
    notice.Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return !sockets.NoticeLink().Up(); }));
    ASSERT_TRUE(notice.Start());
    EXPECT_FALSE(RunLoopUntil([&] { return notice.Accepted() == 2; }, 300, 50));
    ASSERT_TRUE(RunLoopUntil([&] { return notice.Accepted() == 2; }, 10000, 1000));
    ASSERT_TRUE(RunLoopUntil([&] { return sockets.NoticeLink().Up(); }));
    sockets.ConnectNoticeServer("127.0.0.1", notice.Port());
    ASSERT_TRUE(RunLoopUntil([&] { return notice.Accepted() == 3 && sockets.NoticeLink().Up(); }, 2000, 1));
}

}  // namespace
