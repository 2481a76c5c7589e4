// The anti-bot checker: its three rules over the last six input reports, the speed watch over
// keep-alive answers, the daily report file, and the close of a player found out.
#include "common/PlayerFixture.h"

#include "common/TestSupport.h"
#include "frame/uUdpReport.h"
#include "harness/ClientMessages.h"
#include "harness/UdpCollector.h"
#include "platform/Cp949.h"
#include "player/uMacroChecker.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>

namespace {

using Counters = TMacroCounters;

// Counters past the second are zero-initialised, so a report from here differs from an empty one
// in its first two values at most.
Counters Only(int32_t first, int32_t second = 0) { return Counters{first, second}; }
Counters All(int32_t v) {
    Counters c;
    c.fill(v);
    return c;
}

constexpr LocalDateTime kDay{2024, 3, 5, 9, 7, 3, 0};
// The path as the disk has it, with forward slashes; MacroReportFileName gives the same file in
// its backslash form. The digits are the date of kDay, so the two must change together.
const std::string kReportFile = "MacroData/MC20240305.SDB";

// The local clock stands at kDay while alive.
struct ScopedDay {
    ScopedDay() { SetManualNow(kDay); }
    ~ScopedDay() { SetManualNow(std::nullopt); }
};

// The line expected for an entry written at kDay: the hour has no leading zero, while minutes and
// seconds take two digits. The case number only selects the text; it is not written itself.
std::string ReportLine(const std::string& name, int32_t caseNo) {
    return "2024-03-05 " + K("오전") + " 9:07:03," + name + "," + MacroCaseText(caseNo) + ",\r\n";
}

TEST(MacroChecker, RulesOverTheLastSixReports) {
    struct Row {
        const char* what;
        std::vector<Counters> reports;  // oldest first
        std::vector<uint32_t> gaps;     // ticks between neighbours; the last repeats
        TMacroCase expected;
    };
    // The varied counts sum to 1570, a mean of about 262, and none of the six lies within 10% of
    // it. Neither the mouse rule nor the steady rule can hold, so the gaps alone decide those
    // rows. Six reports have five gaps: 4 x 1000 + 25995 is 29995, an average of 5999 and fast,
    // while 30000 gives 6000 and is not.
    const std::vector<Counters> six5(6, Only(5));
    const std::vector<Counters> varied = {Only(100), Only(300), Only(50), Only(700), Only(20), Only(400)};
    const Row rows[] = {
        {"five reports", std::vector<Counters>(5, Only(5)), {10}, mcNone},
        {"six all zero, fast", std::vector<Counters>(6, Counters{}), {1}, mcNone},
        {"mouse moves only", six5, {30000}, mcMouseMoveOnly},
        {"one mouse count of 20", {Only(5), Only(5), Only(20), Only(5), Only(5), Only(5)}, {30000}, mcNone},
        {"a second counter", {Only(5), Only(5), Only(5, 1), Only(5), Only(5), Only(5)}, {30000}, mcNone},
        {"steady (100, 50)", std::vector<Counters>(6, Only(100, 50)), {30000}, mcSteadyAverage},
        {"mean 100, both ends",
         {Only(100), Only(110), Only(90), Only(100), Only(100), Only(100)},
         {30000},
         mcSteadyAverage},
        {"mean 100, one past an end",
         {Only(100), Only(111), Only(89), Only(100), Only(100), Only(100)},
         {30000},
         mcNone},
        {"varied, 5000 apart", varied, {5000}, mcFastReports},
        {"varied, 5999 on average", varied, {1000, 1000, 1000, 1000, 25995}, mcFastReports},
        {"varied, 6000 on average", varied, {1000, 1000, 1000, 1000, 26000}, mcNone},
        {"varied, 6000 apart", varied, {6000}, mcNone},
        // Hostile counters: every sum and bound holds in 64 bits.
        {"all INT32_MAX", std::vector<Counters>(6, All(INT32_MAX)), {30000}, mcSteadyAverage},
        {"all INT32_MIN", std::vector<Counters>(6, All(INT32_MIN)), {30000}, mcNone},
        {"INT32_MAX and INT32_MIN",
         {All(INT32_MAX), All(INT32_MIN), All(INT32_MAX), All(INT32_MIN), All(INT32_MAX), All(INT32_MIN)},
         {30000},
         mcNone},
        {"INT32_MIN, fast", std::vector<Counters>(6, All(INT32_MIN)), {10}, mcFastReports},
    };
    // Arrivals also run across the tick wrap.
    for (const uint32_t start : {1000u, UINT32_MAX - 12000u}) {
        // The second start lies 12001 ticks before the wrap to 0. Rows with gaps of 5000 cross it
        // at the third gap, rows with one long last gap cross it there, and the verdict must match
        // the one from 1000.
        for (const Row& r : rows) {
            SCOPED_TRACE(::testing::Message() << r.what << " from " << start);
            TMacroChecker checker;
            uint32_t tick = start;
            for (size_t i = 0; i < r.reports.size(); ++i) {
                // The index stops at the last gap, so {30000} serves all five intervals, while a
                // list of five gives each interval its own.
                if (i > 0) tick += r.gaps[std::min(i - 1, r.gaps.size() - 1)];
                checker.AddReport(r.reports[i], tick);
            }
            EXPECT_EQ(checker.Rule(), r.expected);
        }
    }
}

TEST(MacroChecker, SlotsHoldTheLastSixNewestFirst) {
    TMacroChecker checker;
    // Eight reports go into six slots, so the first two drop out: slot 0 holds tick 8 with count
    // 800, and slot 5 holds tick 3 with count 300.
    for (int32_t i = 1; i <= 8; ++i) checker.AddReport(Only(i * 100), uint32_t(i));
    EXPECT_EQ(checker.Count(), 6);
    for (int32_t slot = 0; slot < 6; ++slot) {
        EXPECT_EQ(checker.Slot(slot).Tick, uint32_t(8 - slot));
        EXPECT_EQ(checker.Slot(slot).Counters[0], (8 - slot) * 100);
    }
    // Reports 3 to 8 arrived one tick apart, all different: only the interval rule holds.
    EXPECT_EQ(checker.Rule(), mcFastReports);
    checker.Clear();
    EXPECT_EQ(checker.Count(), 0);
    EXPECT_EQ(checker.Rule(), mcNone) << "a cleared window is not full";
}

TEST(MacroChecker, ReportFileGetsItsHeaderOnceAndIsOwnerOnly) {
    // The report path is relative, so the temporary working folder has to be in place before the
    // first WriteLog.
    testsupport::TempDir dir{true};
    ScopedDay day;
    EXPECT_EQ(MacroReportFileName(kDay), ".\\MacroData\\MC20240305.SDB");
    EXPECT_EQ(MacroReportFileName({2025, 12, 31}), ".\\MacroData\\MC20251231.SDB");

    // Without the folder the call returns quietly and creates nothing. This has to run before the
    // folder is made below.
    TMacroChecker::WriteLog("Hanul", mcMouseMoveOnly);
    EXPECT_FALSE(dir.Exists("MacroData")) << "the folder is the operator's to make";

    std::filesystem::create_directory(dir.File("MacroData"));
    TMacroChecker::WriteLog("Hanul", mcMouseMoveOnly);
    TMacroChecker::WriteLog("Bora", mcSpeedHack);
    // Both calls append to one file, and only the one that creates it writes the header.
    EXPECT_EQ(dir.Read(kReportFile), "DateTime, Name, Case\r\n" + ReportLine("Hanul", 1) + ReportLine("Bora", 4));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(kReportFile).c_str(), &st), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(MacroCaseText(2), K("30분의 평균수치가 오차 10% 이내 범위인 사람"));
    EXPECT_EQ(MacroCaseText(3), K("5분간격보다 더 빠른 시간에 보내는 사람"));
}

TEST(MacroChecker, SwitchingTheSpeedWatch) {
    // The switch is a global shared with other tests, so its value is kept here and put back at
    // the end. SwitchSpeedWatch returns the state after the flip, not the one before.
    const bool was = boSpeedWatch;
    boSpeedWatch = true;
    EXPECT_FALSE(SwitchSpeedWatch());
    EXPECT_FALSE(boSpeedWatch);
    EXPECT_TRUE(SwitchSpeedWatch());
    EXPECT_TRUE(boSpeedWatch);
    boSpeedWatch = was;
}

// A player on map 1, the report folder in a temporary working folder, and the collector's
// reports caught on their way out.
struct MacroRoads : ::testing::Test, PlayerWorld {
    testsupport::TempDir dir{true};
    ScopedDay day;
    TManager* map1 = AddMap(1, 600, 600);
    // Declared before the reporter whose callback fills it: members are destroyed in reverse
    // order, so the vector outlives the callback.
    std::vector<std::pair<uint16_t, std::string>> reports;
    ScopedGlobal<TUdpReporter> reporter{
        UdpReporter,
        std::make_unique<TUdpReporter>([this](const std::string&, uint16_t port, const uint8_t* bytes, size_t n) {
            reports.emplace_back(port, harness::UdpCollector::ReportText({bytes, bytes + n}));
        })};
    bool watchWas = boSpeedWatch;
    TUser* user = nullptr;

    // The members are already initialised when this body runs, so map 1 exists for the login and
    // the targets are set on the test's own reporter. The two ports differ, so a caught report
    // shows which target it was sent to.
    MacroRoads() {
        UdpReporter->SetTarget(TUdpTarget::MouseEvent, "127.0.0.1", 6001);
        UdpReporter->SetTarget(TUdpTarget::Item, "127.0.0.1", 6002);
        std::filesystem::create_directory(dir.File("MacroData"));
        user = Login(1, "Hanul");
        Messages(1);
    }
    ~MacroRoads() override { boSpeedWatch = watchWas; }

    // The body is copied into a heap block of exactly its own length, so a handler reading one
    // byte too many leaves the allocation instead of landing in a vector's spare capacity.
    void Send(const harness::Body& body) {
        auto exact = std::make_unique<uint8_t[]>(body.size());
        std::copy(body.begin(), body.end(), exact.get());
        user->MessageProcess(exact.get(), body.size());
    }
    void KeepAliveAnswer(int32_t sequence, uint32_t echoedTick, int32_t clientTick) {
        Send(harness::WriteKeepAlive(sequence, int32_t(echoedTick), clientTick));
    }
    // Counts the closes for connection 1 since the gate packets were last taken. Taking them
    // empties the queue, so a second close after a first count gives 1 again, not 2.
    int CloseRequests() {
        int n = 0;
        for (const auto& p : AllGatePackets()) n += p.Msg == GATE_CLOSECONNECT && p.Id == 1;
        return n;
    }
    std::string Report() const { return dir.Read(kReportFile); }
    // The stored answer is compared as a whole message body: one leading byte and three 32-bit
    // values, 13 bytes in all.
    harness::Body Stored() const { return {user->KeepAliveAnswer.begin(), user->KeepAliveAnswer.end()}; }
};

TEST_F(MacroRoads, MouseReportsGoToTheCollectorAndAMouseOnlyClientIsClosedAndReportedOnce) {
    // Five reports do not fill the window, so nothing may happen yet. The sixth also meets the
    // steady and interval rules, with equal counts 100 ticks apart, yet case 1 is reported: the
    // mouse rule goes first.
    for (int i = 0; i < 5; ++i) {
        TickClock::Advance(100);
        Send(harness::WriteMouseEvent(Only(5)));
    }
    EXPECT_EQ(CloseRequests(), 0);
    EXPECT_EQ(Report(), "");
    TickClock::Advance(100);
    Send(harness::WriteMouseEvent(Only(5)));
    EXPECT_EQ(CloseRequests(), 1);
    EXPECT_EQ(Report(), "DateTime, Name, Case\r\n" + ReportLine("Hanul", 1));
    // The messages still queued behind the close ask the close again, but add no line and
    // no longer reach the collector.
    Send(harness::WriteMouseEvent(Only(5)));
    EXPECT_EQ(CloseRequests(), 1);
    EXPECT_EQ(Report(), "DateTime, Name, Case\r\n" + ReportLine("Hanul", 1));
    // Seven reports were sent, but the one after the close was not forwarded.
    ASSERT_EQ(reports.size(), 6u);
    for (const auto& [port, text] : reports) {
        EXPECT_EQ(port, 6001);
        EXPECT_EQ(text, "Hanul,5,0,0,0,0,0,0,0,0,0,");
    }
}

TEST_F(MacroRoads, HostileCountersAreReportedAsSent) {
    Send(harness::WriteMouseEvent({INT32_MIN, INT32_MAX, -1, 0, 1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, "Hanul,-2147483648,2147483647,-1,0,1,2,3,4,5,6,");
    // A body cut short is dropped before its handler.
    const harness::Body body = harness::WriteMouseEvent(Only(5));
    Send(harness::Body(body.begin(), body.end() - 1));
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(MacroRoads, WithoutTheFolderThePlayerIsClosedAllTheSame) {
    std::filesystem::remove(dir.File("MacroData"));
    for (int i = 0; i < 6; ++i) Send(harness::WriteMouseEvent(Only(5)));
    EXPECT_EQ(CloseRequests(), 1);
    EXPECT_FALSE(dir.Exists("MacroData"));
}

TEST_F(MacroRoads, SpeedWatchOverConsecutiveKeepAliveAnswers) {
    struct Row {
        const char* what;
        int32_t storedSequence, storedClientTick;
        int32_t sequence, clientTick;
        bool watch, closed;
    };
    // Answers are compared when the sequence moves by 0 or 1, and the player is closed from 600
    // client ticks on. INT32_MAX to INT32_MIN counts as a step of 1, since sequences wrap. Client
    // ticks do not: INT32_MIN to INT32_MAX is a distance of 4294967295, which 32 bits would turn
    // into -1 and miss.
    const Row rows[] = {
        {"599 ticks on", 1, 1000, 2, 1599, true, false},
        {"600 ticks on", 1, 1000, 2, 1600, true, true},
        {"600 ticks off", 1, 1000, 2, 1600, false, false},
        {"599 ticks off", 1, 1000, 2, 1599, false, false},
        {"the same sequence again", 4, 1000, 4, 1600, true, true},
        {"a sequence jump of 2", 1, 1000, 3, 9000, true, false},
        {"nothing stored", 0, 1000, 1, 9000, true, false},
        {"client ticks from INT32_MIN to INT32_MAX", 1, INT32_MIN, 2, INT32_MAX, true, true},
        {"client ticks from INT32_MAX to INT32_MIN", 1, INT32_MAX, 2, INT32_MIN, true, false},
        {"sequences from INT32_MAX to INT32_MIN", INT32_MAX, 0, INT32_MIN, 600, true, true},
        {"sequences from INT32_MIN to INT32_MAX", INT32_MIN, 0, INT32_MAX, 600, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove(dir.File(kReportFile));
        // Each row needs a fresh player: with the reported mark still set a later close would add
        // no line, and a left-over answer would be compared with this row's first one.
        user->boMacroReported = 0;
        user->KeepAliveAnswer.fill(0);
        boSpeedWatch = r.watch;
        TickClock::Advance(500);
        if (r.storedSequence != 0) KeepAliveAnswer(r.storedSequence, CurTick(), r.storedClientTick);
        TickClock::Advance(500);
        // An echo 49 ticks old is the oldest still accepted; at 50 the answer counts as late and
        // is not compared.
        KeepAliveAnswer(r.sequence, CurTick() - 49, r.clientTick);
        EXPECT_EQ(CloseRequests(), r.closed ? 1 : 0);
        EXPECT_EQ(Report(), r.closed ? "DateTime, Name, Case\r\n" + ReportLine("Hanul", 4) : "");
        EXPECT_EQ(Stored(), harness::WriteKeepAlive(r.sequence, int32_t(CurTick() - 49), r.clientTick))
            << "the new answer is stored in every case";
    }
}

TEST_F(MacroRoads, ALateAnswerClearsTheStoredOneAndIsNotCompared) {
    const harness::Body none(13, 0);
    // Subtracting uint32_t(-1) adds 1, so the last echo is one tick ahead of now. Its unsigned age
    // is then the largest possible, which makes it late as well.
    for (const uint32_t late : {50u, 1000u, uint32_t(-1)}) {  // the last echoes a tick yet to come
        SCOPED_TRACE(late);
        KeepAliveAnswer(1, CurTick(), 1000);
        TickClock::Advance(500);
        // The client tick is 89000 past the stored one, far over the limit of 600, so a comparison
        // would close the player. None may happen.
        KeepAliveAnswer(2, CurTick() - late, 90000);
        EXPECT_EQ(Stored(), none);
        EXPECT_EQ(user->KeepAliveAnswerTick, CurTick()) << "its arrival still counts as an answer";
        // The next answer finds nothing stored.
        KeepAliveAnswer(3, CurTick(), 190000);
        // Byte 1 is the low byte of the sequence, after the leading byte, so the answer with
        // sequence 3 was stored.
        EXPECT_EQ(user->KeepAliveAnswer[1], 3);
        user->KeepAliveAnswer.fill(0);
    }
    EXPECT_EQ(CloseRequests(), 0);
    EXPECT_EQ(Report(), "");
}

TEST_F(MacroRoads, ABusyClientSilentOnKeepAlivesIsReportedUnderTheSpeedWatch) {
    for (const bool watch : {true, false}) {
        SCOPED_TRACE(watch);
        std::filesystem::remove(dir.File(kReportFile));
        boSpeedWatch = watch;
        TickClock::Advance(1000);
        user->Update(CurTick());  // a late round: the sequence restarts
        const uint32_t sent = CurTick();
        AllGatePackets();  // the pass ends: the keep-alive leaves for the gate
        // The client sent something 300 ticks after the keep-alive left, while an answer tick of 0
        // says that no answer came. The round 500 ticks after sending takes this for a speed hack,
        // case 4, but only with the watch on.
        user->LastMessageTick = sent + 300;
        user->KeepAliveAnswerTick = 0;
        TickClock::Advance(500);
        user->Update(CurTick());
        EXPECT_EQ(CloseRequests(), watch ? 1 : 0);
        EXPECT_EQ(Report(), watch ? "DateTime, Name, Case\r\n" + ReportLine("Hanul", 4) : "");
    }
}

}  // namespace
