/*
 * Checks how report texts become UDP datagrams and how the reporter delivers them and copes with
 * failure. A text is wrapped by MakeReportData, framed by MakeReportDatagram, then handed to the
 * send function given to TUdpReporter; the tests pass lambdas there, so bytes, host and port are
 * inspected without a socket. Lambdas that throw stand for a failing network, and the captured log
 * shows what the reporter made of it. The last test leaves the reporter out and asks the platform
 * layer for its error texts.
 */
#include "frame/SVLog.h"
#include "frame/uUdpReport.h"
#include "platform/UdpSender.h"
#include "platform/EventLoop.h"
#include "platform/SocketEvents.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace {

// One call of the send function. The bytes are copied because the callback gets just a pointer and
// a length.
struct Sent {
    std::string host;
    uint16_t port;
    std::vector<uint8_t> bytes;
};

TEST(UdpReport, UserCountDatagramBytes) {
    std::vector<uint8_t> data = MakeReportData("125");
    std::vector<uint8_t> d = MakeReportDatagram(data.data(), int32_t(data.size()));
    // The inner data is a kind byte 1, a two-byte length with the low byte first, and the text: 3
    // + 3 = 6 bytes. The datagram puts that 6 in front as four bytes, low byte first.
    EXPECT_EQ(d, (std::vector<uint8_t>{6, 0, 0, 0, 1, 3, 0, '1', '2', '5'}));
}

TEST(UdpReport, EmptyAndLongTexts) {
    std::vector<uint8_t> empty = MakeReportData("");
    EXPECT_EQ(empty, (std::vector<uint8_t>{1, 0, 0}));
    // A word string holds at most 4093 bytes; the datagram is cut with it.
    std::vector<uint8_t> longData = MakeReportData(std::string(5000, 'x'));
    ASSERT_EQ(longData.size(), 3u + 4093u);
    // 4093 is stored as 253, 15: 253 + 15 * 256.
    EXPECT_EQ(longData[1] | (longData[2] << 8), 4093);
    // The buffer holds 4096 bytes, so a size of 8189 has to be refused before any data is read.
    EXPECT_TRUE(MakeReportDatagram(longData.data(), 8189).empty());
}

// Each sender goes to its own section's collector, with the section's default port.
TEST(UdpReport, SendersReachTheirTargets) {
    std::vector<Sent> sent;
    TUdpReporter r([&](const std::string& h, uint16_t p, const uint8_t* b, size_t n) {
        sent.push_back({h, p, std::vector<uint8_t>(b, b + n)});
    });
    // Connect alone is redirected; the other five rows expect the defaults.
    r.SetTarget(TUdpTarget::Connect, "10.0.0.7", 7022);
    struct Case {
        TUdpTarget target;
        const char* host;
        uint16_t port;
    };
    const Case cases[] = {{TUdpTarget::Item, "127.0.0.1", 6001},    {TUdpTarget::MouseEvent, "127.0.0.1", 6001},
                          {TUdpTarget::Moniter, "127.0.0.1", 6000}, {TUdpTarget::Connect, "10.0.0.7", 7022},
                          {TUdpTarget::Pay, "127.0.0.1", 6000},     {TUdpTarget::Object, "127.0.0.1", 3003}};
    for (const Case& c : cases) {
        sent.clear();
        EXPECT_TRUE(r.Report(c.target, ",bob,1.2.3.4,"));
        ASSERT_EQ(sent.size(), 1u) << UdpTargetInfo(c.target).Section;
        EXPECT_EQ(sent[0].host, c.host);
        EXPECT_EQ(sent[0].port, c.port);
        std::vector<uint8_t> data = MakeReportData(",bob,1.2.3.4,");
        EXPECT_EQ(sent[0].bytes, MakeReportDatagram(data.data(), int32_t(data.size())));
    }
}

TEST(UdpReport, MouseInfoRefusesBadSizes) {
    int sends = 0;
    TUdpReporter r([&](const std::string&, uint16_t, const uint8_t*, size_t) { ++sends; });
    ScopedLogCapture log;
    // A well-formed report: kind 1, length 1, one character.
    const uint8_t data[4] = {1, 1, 0, 'a'};
    // A refused call returns true just like a sent one, so the send counter and the log tell them
    // apart.
    EXPECT_TRUE(r.UDPSendMouseInfo(0, data));
    EXPECT_TRUE(r.UDPSendMouseInfo(4, nullptr));
    std::vector<uint8_t> big(8188, 0);
    EXPECT_TRUE(r.UDPSendMouseInfo(8188, big.data()));
    EXPECT_EQ(sends, 0);
    EXPECT_TRUE(log.Contains("FrmSockets UDPSendMouseInfo Except (Cnt : 0)"));
    EXPECT_TRUE(log.Contains("FrmSockets UDPSendMouseInfo Except (Cnt : 8188)"));
    EXPECT_TRUE(r.UDPSendMouseInfo(4, data));
    EXPECT_EQ(sends, 1);
}

// A failing send never leaves the sender, whichever of the six it is.
TEST(UdpReport, EverySenderCatchesAndLogs) {
    TUdpReporter r([](const std::string&, uint16_t, const uint8_t*, size_t) { throw std::runtime_error("down"); });
    ScopedLogCapture log;
    const std::pair<TUdpTarget, const char*> cases[] = {{TUdpTarget::Item, "FrmSockets UdpItemMoveInfoAddData Except"},
                                                        {TUdpTarget::MouseEvent, "FrmSockets UDPSendMouseInfo Except"},
                                                        {TUdpTarget::Moniter, "FrmSockets UdpMonitorAddData Except"},
                                                        {TUdpTarget::Connect, "FrmSockets UdpConnectAddData Except"},
                                                        {TUdpTarget::Pay, "FrmSockets UdpPayAddData Except"},
                                                        {TUdpTarget::Object, "FrmSockets UdpObjectAddData Except"}};
    for (const auto& [target, line] : cases) {
        // The exception is swallowed and the result is still true; callers can't learn of a failed
        // send from it.
        EXPECT_TRUE(r.Report(target, "Item:sword,1,"));
        EXPECT_TRUE(log.Contains(line)) << line;
    }
}

// A failure names the target and the system's reason, once a minute per target at most.
TEST(UdpReport, AFailureNamesTargetAndReasonOnceAMinute) {
    ScopedManualClock clock(0);
    TUdpReporter r([](const std::string&, uint16_t port, const uint8_t*, size_t) {
        // Item's port fails, while Moniter's default port 6000 goes through.
        if (port == 6001) throw std::runtime_error("network is unreachable");
    });
    r.SetTarget(TUdpTarget::Item, "10.9.9.9", 6001);
    ScopedLogCapture log;
    for (int i = 0; i < 100; ++i) r.Report(TUdpTarget::Item, "x");
    r.Report(TUdpTarget::Moniter, "1");  // another target that works logs nothing
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0],
              "FrmSockets UdpItemMoveInfoAddData Except: UDP_ITEM 10.9.9.9:6001: network is unreachable");
    // Ticks are 10 ms, so a minute is 6000. At tick 5999 the failure is still only counted.
    TickClock::Advance(5999);
    r.Report(TUdpTarget::Item, "x");
    EXPECT_EQ(log.Lines().size(), 1u);
    TickClock::Advance(1);
    r.Report(TUdpTarget::Item, "x");
    ASSERT_EQ(log.Lines().size(), 2u);
    // 99 unlogged failures from the loop plus the one at tick 5999 make 100; the failure that
    // triggers this line is not in the count.
    EXPECT_NE(log.Lines()[1].find("(100 more failed in the last minute)"), std::string::npos) << log.Lines()[1];
}

// The real sender gives the system's words: a target that is no address, and the gate
// listener's held port.
TEST(UdpReport, TheSystemsWordsReachTheLog) {
    UdpSender sender;
    // A host name is refused, not looked up.
    EXPECT_FALSE(sender.SetRemote("collector.example", 6000));
    EXPECT_EQ(sender.LastError(), "not a numeric address");
    EXPECT_EQ(SocketErrorText(kSockErrAddrInUse), "address already in use");
    EXPECT_EQ(SocketErrorText(kSockErrConnRefused), "connection refused");
    // System errno values are passed with 10000 added: EACCES is 13 on Linux, giving 10013.
    EXPECT_EQ(SocketErrorText(10000 + EACCES), "permission denied");
}

}  // namespace
