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
    ScopedLoginTables loginTables;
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

namespace {

// Client sockets whose connects the test refuses or accepts by hand.
class HandSocket final : public TLinkSocket {
public:
    void Open(const std::string&, uint16_t) override { active_ = true; }
    bool Active() const override { return active_; }
    uint64_t Id() const override { return 7; }
    bool Connected() const override { return connected_; }
    int32_t Send(const void*, int32_t n) override { return n; }
    int32_t Receive(void*, int32_t) override { return 0; }
    void SetBufferSizes(int32_t) override {}
    void SetReadPaused(bool) override {}
    void Close() override { active_ = connected_ = false; }
    std::string RemoteAddress() const override { return "127.0.0.1"; }

    void Refuse() {
        int code = kSockErrConnRefused;
        if (events_.Error) events_.Error(code);
    }
    void Accept() {
        connected_ = true;
        if (events_.Connect) events_.Connect();
    }
    void Drop() {
        active_ = connected_ = false;
        if (events_.Disconnect) events_.Disconnect();
    }
    void Fail(int code) {
        if (events_.Error) events_.Error(code);
    }

private:
    bool active_ = false, connected_ = false;
};

struct HandSockets {
    HandSockets() {
        SetLinkSocketFactory([this] {
            auto s = std::make_unique<HandSocket>();
            last = s.get();
            ++made;
            return s;
        });
    }
    ~HandSockets() { SetLinkSocketFactory(nullptr); }
    HandSocket* last = nullptr;
    int made = 0;
};

// An absent notice server is one line, then a line a minute at most while it stays away;
// its arrival, loss and return are told once each.
TEST(NoticeLinkWatch, AbsentServerOneLineThenOneAMinute) {
    ScopedManualClock clock{100};
    HandSockets sockets;
    ScopedLogCapture log;
    TFrmSockets frm{1 << 16};
    frm.ConnectNoticeServer("127.0.0.1", 3020);
    ASSERT_EQ(sockets.made, 1);
    sockets.last->Refuse();
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Notice link down: no connection to 127.0.0.1:3020: connection refused"}));
    // Ten minutes of retries, one every 30 s.
    std::vector<size_t> linesAt;
    for (int i = 0; i < 20; ++i) {
        TickClock::Advance(kNoticeReconnectMs / 10);
        frm.timerDisplayTimer();
        sockets.last->Refuse();
        linesAt.push_back(log.Count("Notice link"));
    }
    EXPECT_EQ(sockets.made, 21);
    for (size_t i = 1; i < linesAt.size(); ++i) EXPECT_LE(linesAt[i], linesAt[i - 1] + 1);
    for (size_t i = 2; i < linesAt.size(); ++i)
        EXPECT_LE(linesAt[i], linesAt[i - 2] + 1) << "two lines within a minute";
    // Each minute's count is written by the timer as the minute ends: the first minute holds
    // the one failure after the first line, every later one two; none is lost.
    EXPECT_EQ(log.Count("Notice link still down since"), 10u);
    EXPECT_EQ(log.Count(": 1 connects failed in the last minute"), 1u);
    EXPECT_EQ(log.Count(": 2 connects failed in the last minute"), 9u);
    EXPECT_FALSE(frm.NoticeLink().Watch().IsUp());
    EXPECT_NE(frm.NoticeLink().Watch().DownSinceMs(), 0);

    log.Clear();
    TickClock::Advance(kNoticeReconnectMs / 10);
    frm.timerDisplayTimer();
    sockets.last->Accept();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Notice link up after 630 s (127.0.0.1:3020)"}));
    EXPECT_TRUE(frm.NoticeLink().Watch().IsUp());
    EXPECT_EQ(frm.NoticeLink().Watch().DownSinceMs(), 0);
    EXPECT_EQ(frm.NoticeLink().Watch().StateText(), "Notice link up");

    log.Clear();
    sockets.last->Drop();
    TickClock::Advance(kNoticeReconnectMs / 10);
    EXPECT_NE(frm.NoticeLink().Watch().StateText().find("Notice link down since "), std::string::npos);
    EXPECT_NE(frm.NoticeLink().Watch().StateText().find(" (30 s)"), std::string::npos);
    frm.timerDisplayTimer();
    sockets.last->Refuse();  // within the minute of the loss: counted, told as the minute ends
    TickClock::Advance(kNoticeReconnectMs / 10);
    frm.timerDisplayTimer();
    sockets.last->Accept();
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[0], "Notice link lost");
    EXPECT_EQ(log.Lines()[1].rfind("Notice link still down since ", 0), 0u) << log.Lines()[1];
    EXPECT_NE(log.Lines()[1].find(": 1 connects failed in the last minute"), std::string::npos) << log.Lines()[1];
    EXPECT_EQ(log.Lines()[2], "Notice link up again after 60 s");

    // A reload connects again on purpose: no loss to tell.
    log.Clear();
    frm.ConnectNoticeServer("127.0.0.1", 3021);
    sockets.last->Accept();
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Notice link up (127.0.0.1:3021)"}));
}

// A database link on hand sockets, its window lines kept.
struct DBLinkLines : ::testing::Test {
    DBLinkLines() {
        db.Link().SetAddress("127.0.0.1", 3051);
        db.Link().Connect();
    }
    ScopedManualClock clock{100};
    HandSockets sockets;
    ScopedLogCapture log;
    std::vector<std::string> window;
    TDBLink db{1 << 16, 1 << 16, [this](const std::string& line) { window.push_back(line); }};
};

// The database link's lines give the system's text, not a number: a refused connect in the
// log (the window says nothing of it), any other error in the window.
TEST_F(DBLinkLines, SocketErrorsGiveTheSystemsText) {
    sockets.last->Refuse();
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"DB link down: no connection to 127.0.0.1:3051: connection refused"}));
    EXPECT_TRUE(window.empty()) << window.front();
    db.Link().Connect();
    sockets.last->Fail(kSockErrTimedOut);
    EXPECT_EQ(window, (std::vector<std::string>{"DBConnect Socket Error (connection timed out)"}));
    // Once a minute of failed connects is over, the timer writes its count without waiting
    // for the next failure.
    log.Clear();
    TickClock::Advance(kDropCountTicks);
    db.Link().ReconnectIfInactive();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find(": 1 connects failed in the last minute"), std::string::npos) << log.Lines()[0];
}

// A peer whose network is gone fails every retry, and a database link may go up and down
// every second: each is one line, then a count a minute, and none is lost.
TEST_F(DBLinkLines, RepeatedErrorsAndLossesAreOneLineThenACountAMinute) {
    for (int i = 0; i < 30; ++i) {
        sockets.last->Fail(kSockErrTimedOut);
        TickClock::Advance(100);
        db.Link().ReconnectIfInactive();
    }
    EXPECT_EQ(window, (std::vector<std::string>{"DBConnect Socket Error (connection timed out)"}));
    TickClock::Advance(kDropCountTicks);
    db.Link().ReconnectIfInactive();
    EXPECT_EQ(window, (std::vector<std::string>{"DBConnect Socket Error (connection timed out)",
                                                "DBConnect Socket Error (29 more in the last minute)"}));

    sockets.last->Accept();
    log.Clear();
    for (int i = 0; i < 20; ++i) {
        sockets.last->Drop();
        TickClock::Advance(100);
        db.Link().ReconnectIfInactive();
        sockets.last->Accept();
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"DB link lost: 0 records wait",
                                                     "DB link up again after 1 s: 0 records sent again"}));
    TickClock::Advance(kDropCountTicks);
    db.Link().ReconnectIfInactive();
    ASSERT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(log.Lines()[2], "DB link lost 19 more times in the last minute; DB link up");
    // A quiet minute after: the next loss has its line again.
    TickClock::Advance(kDropCountTicks);
    db.Link().ReconnectIfInactive();
    sockets.last->Drop();
    EXPECT_EQ(log.Lines().back(), "DB link lost: 0 records wait");
    // A loss within the minute that then stays down: told by the minute's lines, and so is its
    // return.
    db.Link().ReconnectIfInactive();
    sockets.last->Accept();
    sockets.last->Drop();
    const size_t before = log.Lines().size();
    for (int i = 0; i < 61; ++i) {
        TickClock::Advance(100);
        db.Link().ReconnectIfInactive();
        sockets.last->Refuse();
    }
    EXPECT_GT(log.Lines().size(), before);
    db.Link().ReconnectIfInactive();
    sockets.last->Accept();
    EXPECT_EQ(log.Lines().back().rfind("DB link up again after ", 0), 0u) << log.Lines().back();
}

}  // namespace
