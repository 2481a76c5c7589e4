/*
 * Runs the server's main window on a manual clock, from start to shutdown, and checks what it
 * leaves in files, logs, console values and packets. A window test writes its input files, calls
 * Start() and then moves time with EventLoop::AdvanceManual, which fires the timers that come due;
 * the calendar date is set apart from that, with SetManualNow. Input that the start reads has to
 * be in place before Start(). The gate tests add memory sockets to the window's gate list and read
 * the packets back from them. Day counting, list rotation, member timing and the weather bytes are
 * tested without a window.
 */
#include "FrameFixture.h"

#include "character/uItemLog.h"
#include "creatures/uGuild.h"
#include "frame/uGConnect.h"
#include "frame/uGlobal.h"
#include "frame/uListRotation.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svPrison.h"
#include "common/gate/MemorySocket.h"
#include "harness/ClientMessages.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "player/uSendCls.h"
#include "common/world/WorldFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
// A player logged in through a real connection onto a map 1 added to the started frame's maps.
void LoginSojin(FrameTest& frame) {
    // The waiting list and map 1 have to be there before CreateConnect, which logs the player in
    // at once. A map 1 that already exists is used again, not added twice.
    frame.UseWaitingList();
    if (!ManagerList->GetManagerByServerId(1)) ManagerList->Add(MakeMap(1, 600, 600));
    // The record is all zeros but for the five letters, so the name ends at the first zero. It
    // arrives through gate slot 0 as connection 1, the numbers later used to find and delete it.
    TDBRecord r{};
    std::memcpy(r.data(), "Sojin", 5);
    ConnectorList->CreateConnect(0, 1, r.data(), r.size());
}

// The started frame with gates in memory in its gate list: what the clients were sent.
class FrameGateTest : public FrameTest {
protected:
    // The frame goes first: its gate list still holds the sockets.
    ~FrameGateTest() override { frm_.reset(); }

    // A gate of the frame started last; the first one takes slot 0.
    MemorySocket& AddMemoryGate() {
        // The gate list gets a bare pointer and the fixture keeps ownership. Each socket has its
        // own allocation, so the returned reference stays good when the vector grows. Writing is
        // allowed only once the list has accepted the gate.
        sockets_.push_back(std::make_unique<MemorySocket>());
        if (GateConnectorList->AddGate(sockets_.back().get())) GateConnectorList->SetWriteAllow(sockets_.back().get());
        return *sockets_.back();
    }
    // Updates the gate list first, so that output still queued reaches the sockets, and then
    // empties them. A packet is therefore seen by one call only, and the result is ordered gate by
    // gate, not by time.
    std::vector<harness::GatePacket> Packets() {
        GateConnectorList->Update(CurTick());
        std::vector<harness::GatePacket> all;
        for (auto& s : sockets_)
            for (auto& p : s->Take()) all.push_back(std::move(p));
        return all;
    }
    // The texts of the chat messages sent to all clients of a gate.
    std::vector<std::string> Notices() {
        std::vector<std::string> texts;
        for (const auto& p : Packets()) {
            // u16 size, code 4, two colours, then the word string.
            if (p.Msg != GATE_SENDTOALL || p.Data.size() < 9 || p.Data[2] != SM_CHATMESSAGE) continue;
            // The text length is in bytes 7 and 8, low byte first, and the text begins at byte 9.
            // For "one" these bytes are 3 and 0 and the text ends before byte 12. A length that
            // reaches past the packet is skipped below.
            const size_t n = size_t(p.Data[7] | (p.Data[8] << 8));
            if (9 + n <= p.Data.size()) texts.emplace_back(p.Data.begin() + 9, p.Data.begin() + long(9 + n));
        }
        return texts;
    }
    // The weather messages connection 1 got: their snow flags.
    std::vector<int> Weather() {
        // A matching packet has two size bytes and then the 18-byte weather record, whose first
        // byte is the message code and whose last byte is the snow flag.
        std::vector<int> snow;
        for (const auto& p : Packets())
            if (p.Msg == 3 && p.Id == 1 && p.Data.size() == 2 + 18 && p.Data[2] == SM_RAINNING)
                snow.push_back(p.Data.back());
        return snow;
    }
    // Sojin, logged in through slot 0 onto a map 1 that has weather.
    void LoginSojinUnderTheSky() {
        // The gate comes first because the login names slot 0. The map needs its weather flag to
        // be sent any weather, and the last call throws away the packets of the login so that
        // tests count only what follows.
        AddMemoryGate();
        LoginSojin(*this);
        ManagerList->GetManagerByServerId(1)->boWeather = 1;
        // A failed ASSERT leaves this helper only; the calling test goes on to its own checks.
        ASSERT_NE(UserList->GetUserByName("Sojin"), nullptr);
        Packets();
    }

    // Members of this class are destroyed before the base destructor runs. That is why
    // ~FrameGateTest resets the window itself: the reset in ~FrameTest would come when the sockets
    // are already gone.
    std::vector<std::unique_ptr<MemorySocket>> sockets_;
};
}  // namespace

TEST_F(FrameTest, FreshFolderStartsWithDefaultsAndCountsStarts) {
    Start();
    EXPECT_EQ(ServerSettings.GameStartDate, "2000-01-01");
    EXPECT_EQ(ServerSettings.BufferSizeS2S, 1048576);
    EXPECT_EQ(ServerSettings.BufferSizeS2C, 8192);
    const std::pair<const TNetTarget*, int32_t> ports[] = {
        {&ServerSettings.UdpItem, 6001},    {&ServerSettings.UdpMouseEvent, 6001}, {&ServerSettings.UdpMoniter, 6000},
        {&ServerSettings.UdpConnect, 6022}, {&ServerSettings.UdpPay, 6000},        {&ServerSettings.UdpObject, 3003},
        {&ServerSettings.DbServer, 3051},   {&ServerSettings.BattleServer, 3040},  {&ServerSettings.NoticeServer, 3020},
    };
    for (auto [target, port] : ports) {
        EXPECT_EQ(target->IpAddress, "127.0.0.1");
        EXPECT_EQ(target->Port, port);
    }
    // With no settings file the count starts from nothing and is written as 1; the second Start(),
    // which first tears down the window before it, makes it 2.
    EXPECT_EQ(dir_.Read("svZelk.Ini"), "[DATABASE]\r\nCOUNT=1\r\n");
    EXPECT_TRUE(log_.Contains("GameServer Started (CHINA)"));

    Start();
    EXPECT_EQ(dir_.Read("svZelk.Ini"), "[DATABASE]\r\nCOUNT=2\r\n");
    // A data check reads the count but writes nothing.
    Start(false, TFrmMain::Options{true});
    EXPECT_EQ(dir_.Read("svZelk.Ini"), "[DATABASE]\r\nCOUNT=2\r\n");
    EXPECT_EQ(frm_->CurrentState(), TFrmMain::State::Starting);
}

// The start writes the settings file back with its comment line, order and line ends intact. Only
// the count differs, 41 becoming 42.
TEST_F(FrameTest, SettingsFileValuesAreReadAndOnlyTheCountChanges) {
    const std::string ini =
        "; demo\r\n[SERVER]\r\nGAMESTARTDATE=2024-01-01\r\nBUFFERSIZES2S=4096\r\n[DATABASE]\r\nCOUNT=41\r\n"
        "[DB_SERVER]\r\nIPADDRESS=10.0.0.2\r\nPORT=4000\r\n[NOTICE_SERVER]\r\nPORT=x\r\n";
    dir_.Write("svZelk.Ini", ini);
    Start();
    // 31 days of January, 29 of February in a leap year and 4 of March make 64.
    EXPECT_EQ(GameDayCount, 64);  // 2024-01-01 to 2024-03-05
    EXPECT_EQ(ServerSettings.BufferSizeS2S, 4096);
    EXPECT_EQ(ServerSettings.BufferSizeS2C, 8192);
    EXPECT_EQ(ServerSettings.DbServer.IpAddress, "10.0.0.2");
    EXPECT_EQ(ServerSettings.DbServer.Port, 4000);
    EXPECT_EQ(ServerSettings.NoticeServer.Port, 3020);  // not a number: the default
    std::string expected = ini;
    expected.replace(expected.find("COUNT=41"), 8, "COUNT=42");
    EXPECT_EQ(dir_.Read("svZelk.Ini"), expected);
}

// A text that is no date counts from 2000-01-01 and clears the valid flag: "2024-13-01" on 31
// January 2000 gives 30. A start date still to come is valid and gives a negative count.
TEST(GameDayCount, CountsWholeDaysAndFallsBackForTextsThatAreNoDates) {
    struct Case {
        const char* start;
        LocalDateTime today;
        int32_t days;
        bool valid;
    };
    const Case cases[] = {
        {"2024-01-01", At(2024, 1, 1), 0, true},    {"2024-01-01", At(2024, 3, 5), 64, true},
        {"2023-03-05", At(2024, 3, 5), 366, true},  {"2024-03-06", At(2024, 3, 5), -1, true},
        {"2024-13-01", At(2000, 1, 31), 30, false}, {"yesterday", At(2000, 1, 2), 1, false},
        {"", At(2001, 1, 1), 366, false},           {"2024-02-30", At(2000, 1, 1), 0, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of what is expected, so a function that left the flag untouched
        // would fail.
        bool valid = !c.valid;
        EXPECT_EQ(ComputeGameDayCount(c.start, c.today, valid), c.days) << c.start;
        EXPECT_EQ(valid, c.valid) << c.start;
    }
}

// The list of data faults belongs to the process, not to the window, so it is cleared before the
// start and again at the end.
TEST_F(FrameTest, StartDateThatIsNoDateIsAFaultAndCountsFrom2000) {
    ClearDataFaults();
    dir_.Write("svZelk.Ini", "[SERVER]\r\nGAMESTARTDATE=2024/01/01\r\n");
    Start();
    EXPECT_EQ(GameDayCount, int32_t(DayNumber(2024, 3, 5) - DayNumber(2000, 1, 1)));
    size_t dateFaults = 0;
    // Counts only the faults that name this key; faults about other data do not disturb the test.
    for (const auto& f : DataFaults()) dateFaults += f.find("GAMESTARTDATE") != std::string::npos;
    EXPECT_EQ(dateFaults, 1u);
    ClearDataFaults();
}

TEST_F(FrameTest, MainLoopHandsOneTickToTheListsInOrderHundredTimesASecond) {
    Start();
    const ScopedGlobal<TPrisonClass> prison(PrisonClass, std::make_unique<TPrisonClass>());
    std::vector<std::pair<std::string, uint32_t>> calls;
    frm_->OnListUpdate = [&](std::string_view list, uint32_t tick) { calls.emplace_back(std::string(list), tick); };
    // Ten milliseconds are one pass. The eleven lists all get tick 1, so they work with the same
    // time within a pass.
    EventLoop::AdvanceManual(10);
    const std::vector<std::pair<std::string, uint32_t>> onePass = {
        {"TGateConnectorList", 1}, {"TPrisonClass", 1},    {"TConnectorList", 1}, {"TUserList", 1},
        {"TManagerList", 1},       {"TGateList", 1},       {"TGateListEx", 1},    {"TGuildList", 1},
        {"TMirrorList", 1},        {"TZoneEffectList", 1}, {"TSoundObjList", 1}};
    EXPECT_EQ(calls, onePass);

    EventLoop::AdvanceManual(990);  // the display refresh at 1000 ms sees 100 passes
    EXPECT_EQ(console_->ProcessCountPerSec, 100);
    // The display refresh takes the counter over and sets it back to zero, so the console shows
    // passes since the last refresh, not since the start.
    EXPECT_EQ(frm_->LoopCounter(), 0);

    frm_->Exit1Click();
    // Forgets the passes of the first second, so that the count below covers the one pass after
    // the exit: ten lists, eleven without the maps.
    calls.clear();
    EventLoop::AdvanceManual(10);
    EXPECT_EQ(calls.size(), onePass.size() - 1) << "everything but the maps goes on during the shutdown";
    for (const auto& c : calls) EXPECT_NE(c.first, "TManagerList");
    EXPECT_TRUE(frm_->MapProcessingStopped());
}

TEST(ListRotation, VisitsAtMostTheBudgetAndGoesOnWhereItStopped) {
    struct Case {
        int32_t count, budget, passes;
        std::vector<int32_t> visited;
    };
    // In the first case the passes visit 0 1, then 2 3, then 4 0: the cursor is kept between
    // passes and wraps at the end. A budget of zero or less visits nothing.
    const Case cases[] = {
        {5, 2, 3, {0, 1, 2, 3, 4, 0}},
        {3, 40, 2, {0, 1, 2, 0, 1, 2}},  // a budget above the count updates each member once a pass
        {4, 0, 3, {}},
        {4, -1, 3, {}},
        {0, 5, 2, {}},
        {1, 1, 3, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        TListRotation r;
        std::vector<int32_t> seen;
        for (int p = 0; p < c.passes; ++p) r.Run(c.count, c.budget, [&](int32_t i) { seen.push_back(i); });
        EXPECT_EQ(seen, c.visited) << c.count << "/" << c.budget;
    }
    // A list that shrank under the cursor starts again at its first member.
    TListRotation r;
    // This pass leaves the cursor at 4, which is past the end of a list of three.
    r.Run(5, 4, [](int32_t) {});
    std::vector<int32_t> seen;
    r.Run(3, 2, [&](int32_t i) { seen.push_back(i); });
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1}));
}

// One clock read per member: each member's time runs from the end of the one before, and work
// the caller does between members after a Restart is nobody's.
TEST(ListRotation, MemberTimesRunFromTheEndOfThePreviousMember) {
    const ScopedManualClock clock(100);
    struct Member {
        uint64_t takesMs, callerAfterMs;
        int64_t result;
    };
    // Run returns a member's time only when it beats the maximum so far, and -1 otherwise. Here 3
    // beats 0, 7 beats 3 and 8 beats 7; the second 8 merely equals the maximum and gives -1.
    const Member members[] = {{3, 0, 3}, {0, 0, -1}, {7, 50, 7}, {2, 0, -1}, {8, 0, 8}, {8, 0, -1}};
    uint32_t maximum = 0;
    TMemberTimer timer;
    for (const Member& m : members) {
        const int64_t took = timer.Run(maximum, [&] { TickClock::AdvanceMs(m.takesMs); });
        EXPECT_EQ(took, m.result) << m.takesMs;
        // Without a new maximum no Restart is needed, as the clock read that ended this member
        // also starts the next one. After the 7 ms member the caller spends 50 ms; without the
        // Restart the next member would be timed at 52 instead of 2.
        if (took < 0) continue;
        TickClock::AdvanceMs(m.callerAfterMs);  // the slowest-update line
        timer.Restart();
    }
    EXPECT_EQ(maximum, 8u);
}

// On the real clock the timer reads the cycle counter once its rate is known: a member that
// sleeps 30 ms is timed at 30 ms or more (a sleep lasts at least that long), a quick one at 0.
TEST(ListRotation, TheRealClockTimesMembersInWholeMilliseconds) {
    // A sleep does not move a manual clock, so this test makes sense on the real one only. The
    // loop below waits for the cycle rate, which reads 0 until it is known.
    ASSERT_FALSE(TickClock::IsManual());
    while (TickClock::CyclesPerMs() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(TickClock::CyclesPerMs(), 0u);
    uint32_t maximum = 0;
    TMemberTimer timer;
    const int64_t took = timer.Run(maximum, [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    EXPECT_GE(took, 30);
    EXPECT_LT(took, 60000) << "a sane reading";
    EXPECT_EQ(maximum, uint32_t(took));
    // An empty member cannot beat a maximum of at least 30 ms, so nothing is reported.
    EXPECT_EQ(timer.Run(maximum, [] {}), -1);
}

TEST_F(FrameTest, ProcessCountSpinEditSetsTheBudget) {
    Start();
    EXPECT_EQ(console_->SEProcessListCount, 40);
    EXPECT_EQ(console_->SetProcessListCount(7), "Process Count 7");
    EXPECT_EQ(ProcessListCount, 7);
    // Below 1 every player, monster, NPC and guild would stand still; far above what a pass can do in
    // its tick the guild list's steps alone stop the server: the console takes the bound and says so.
    struct Case {
        int32_t asked;
        int32_t taken;
        std::string answer;
    };
    // The bounds are 1 and 100000. A value inside them is taken without remark, the upper bound
    // included; one outside is replaced by the nearer bound, and the answer repeats what was
    // asked.
    const Case cases[] = {
        {0, 1, "Process Count 1 (0 asked; it is 1 at least)"},
        {-5, 1, "Process Count 1 (-5 asked; it is 1 at least)"},
        {INT32_MIN, 1, "Process Count 1 (-2147483648 asked; it is 1 at least)"},
        {100000, 100000, "Process Count 100000"},
        {100001, 100000, "Process Count 100000 (100001 asked; it is 100000 at most)"},
        {10000000, 100000, "Process Count 100000 (10000000 asked; it is 100000 at most)"},
        {INT32_MAX, 100000, "Process Count 100000 (2147483647 asked; it is 100000 at most)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(console_->SetProcessListCount(c.asked), c.answer);
        EXPECT_EQ(ProcessListCount, c.taken) << c.asked;
        // The edit on the console has to follow the bound too, or it would show a number the lists
        // do not work with.
        EXPECT_EQ(console_->SEProcessListCount, c.taken) << c.asked;
    }
    // The screen's "+" asks for one more than the edit holds.
    EXPECT_EQ(console_->SetProcessListCount(console_->SEProcessListCount + 1),
              "Process Count 100000 (100001 asked; it is 100000 at most)");
    // The typed command passes through the same bound as the edit.
    EXPECT_NE(console_->RunCommand("processcount 2000000000").find("it is 100000 at most"), std::string::npos);
    EXPECT_EQ(ProcessListCount, 100000);
}

TEST_F(FrameGateTest, SaveTimerRotatesNoticeLinesAndReloadStartsAgain) {
    dir_.Write("Notice.txt", "one\r\ntwo\r\nthree\r\n");
    dir_.Write("Tip.txt", "tip a\r\ntip b");
    Start();
    AddMemoryGate();
    AddMemoryGate();
    EXPECT_EQ(TipList->Strings, (std::vector<std::string>{"tip a", "tip b"}));
    std::vector<std::string> sent;
    for (int i = 0; i < 4; ++i) {
        // The timer sends one line per 30 seconds. The notices are read after each tick because
        // Packets goes gate by gate: read once at the end, all lines of the first gate would come
        // before those of the second.
        EventLoop::AdvanceManual(30000);
        for (auto& t : Notices()) sent.push_back(t);
    }
    // Each line once through each of the two gates.
    EXPECT_EQ(sent, (std::vector<std::string>{"one", "one", "two", "two", "three", "three", "one", "one"}));
    // The files change in two ways at once: Notice.txt gets new text and Tip.txt disappears. The
    // answer must report both, and the missing file must not empty its list.
    dir_.Write("Notice.txt", "new\r\n");
    std::remove(dir_.File("Tip.txt").c_str());
    const std::string answer = frm_->LoadBadIpAndNotice1Click();
    EXPECT_EQ(
        answer.rfind("Notice.txt 1 lines, Tip.txt not read (the lines stay), report targets and notice server ", 0), 0u)
        << answer;
    EventLoop::AdvanceManual(30000);
    EXPECT_EQ(Notices(), (std::vector<std::string>{"new", "new"}));
    EXPECT_EQ(TipList->Count(), 2) << "a missing file keeps the lines loaded before";
    std::remove(dir_.File("Notice.txt").c_str());
    // Now the notice file is missing as well: the one line "new" stays loaded and the index is at
    // the first line.
    frm_->LoadBadIpAndNotice1Click();
    EXPECT_EQ(frm_->NoticeLines().Count(), 1);
    EXPECT_EQ(frm_->NoticeIndex(), 0);
}

// The save timer compares the day's text with the one it saw last. A difference clears the day's
// list, counts the game days anew and, except on the first tick after the start, exports the item
// storage.
TEST_F(FrameTest, SaveTimerStepsOfTheDay) {
    ScopedGlobal<TItemLog> storage(ItemLog, std::make_unique<TItemLog>(".\\ItemLog\\ItemLog.BIN", 3));
    ASSERT_TRUE(storage->IsOpen());
    Start();
    dir_.Write("svZelk.Ini", "[SERVER]\r\nGAMESTARTDATE=2024-03-01\r\n");  // read at start only
    MagicDeletedTodayList->Add("Hanul");
    // A value the dates here cannot give, so the check below shows that the tick worked it out
    // again. It counts from 2000-01-01, the default taken when Start() found no settings file.
    GameDayCount = -7;
    EventLoop::AdvanceManual(30000);
    EXPECT_EQ(MagicDeletedTodayList->Count(), 0) << "the first tick sees a new day text";
    EXPECT_EQ(GameDayCount, int32_t(DayNumber(2024, 3, 5) - DayNumber(2000, 1, 1)));
    EXPECT_EQ(frm_->DayText(), "2024-03-05");
    EXPECT_TRUE(IsMorning);
    EXPECT_FALSE(dir_.Exists("ItemLog/Backup")) << "no export on the day of the start";

    MagicDeletedTodayList->Add("Hanul");
    SetManualNow(At(2024, 3, 5, 15));
    // Same day, later hour: the list must survive, and only the morning flag changes.
    EventLoop::AdvanceManual(30000);
    EXPECT_EQ(MagicDeletedTodayList->Count(), 1);
    EXPECT_FALSE(IsMorning);

    SetManualNow(At(2024, 3, 6, 0, 0, 10));
    EventLoop::AdvanceManual(30000);
    EXPECT_EQ(MagicDeletedTodayList->Count(), 0);
    EXPECT_EQ(frm_->DayText(), "2024-03-06");
    // The export carries the date of the day that has ended, not of the day on which it is
    // written. The storage is empty, so only the column line is there.
    const std::string exported = "ItemLog/Backup/ItemLog2024-03-05.SDB";
    EXPECT_EQ(dir_.Read(exported), "Name,PassWord,ITEM0,ITEM1,ITEM2,ITEM3,ITEM4,ITEM5,ITEM6,ITEM7,ITEM8,ITEM9,\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File(exported).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ShortDateText(frm_->LastExportDate()), "2024-03-06");

    // Nothing happens while the shutdown runs (a player online keeps it running).
    LoginSojin(*this);
    ASSERT_EQ(UserList->Count(), 1);
    MagicDeletedTodayList->Add("Hanul");
    SetManualNow(At(2024, 3, 7));
    frm_->Exit1Click();
    EventLoop::AdvanceManual(30000);
    // The date did change, and outside a shutdown this tick would have cleared the list.
    EXPECT_EQ(MagicDeletedTodayList->Count(), 1);
}

namespace {
// Hands out the listed values in order and zeros after that. The count of draws includes those
// zeros, so a test also notices a draw it did not expect.
class ScriptedRandom final : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<uint32_t> values) : values_(std::move(values)) {}
    uint32_t NextU32() override {
        uint32_t v = values_.empty() ? 0 : values_.front();
        if (!values_.empty()) values_.pop_front();
        ++draws;
        return v;
    }
    int draws = 0;

private:
    std::deque<uint32_t> values_;
};
}  // namespace

TEST_F(FrameGateTest, WeatherByMonthAndDrawIsSentTwentyOneOrSixtyOneTimes) {
    struct Case {
        int month;
        uint32_t draw;
        bool snow;
        int draws;
    };
    // January snows, and March and November rain, without a draw. February and December draw once:
    // 0 and 2 give snow, 3 and 9 give rain.
    const Case cases[] = {
        {1, 9, true, 0},  {3, 0, false, 0}, {11, 0, false, 0}, {2, 2, true, 1},
        {2, 3, false, 1}, {12, 0, true, 1}, {12, 9, false, 1},
    };
    for (const auto& c : cases) {
        Start();
        LoginSojinUnderTheSky();
        SetManualNow(At(2024, c.month, 10));
        // The scoped source owns the object; the bare pointer is kept to read the number of draws
        // and is good until this round ends. It is put in place after the start and the login, so
        // draws made there cannot use up the scripted value.
        auto* random = new ScriptedRandom({c.draw});
        ScopedRandomSource scoped{std::unique_ptr<RandomSource>(random)};
        frm_->MRainClick();
        EXPECT_EQ(random->draws, c.draws) << c.month;
        EXPECT_EQ(frm_->WeatherRecord().Snow, c.snow ? 1 : 0) << c.month;
        EXPECT_TRUE(frm_->RainningTimer().Enabled());
        // Seventy intervals are more than the 61 sends of the longest weather, so the timer has to
        // stop by itself, which the checks below confirm along with the count back at zero.
        EventLoop::AdvanceManual(5000 * 70);
        EXPECT_EQ(Weather(), std::vector<int>(c.snow ? 61 : 21, c.snow ? 1 : 0)) << c.month;
        EXPECT_FALSE(frm_->RainningTimer().Enabled());
        EXPECT_EQ(frm_->WeatherSendCount(), 0);
    }
}

TEST_F(FrameGateTest, UntickedWeatherStartsNothingAndPausesASendingWeather) {
    Start();
    LoginSojinUnderTheSky();
    WeatherChecked = false;
    frm_->MRainClick();
    EXPECT_FALSE(frm_->RainningTimer().Enabled());
    WeatherChecked = true;
    // The calendar is in March, which rains without a draw, so no scripted random source is
    // needed.
    frm_->MRainClick();
    EventLoop::AdvanceManual(5000 * 3);
    EXPECT_EQ(frm_->WeatherSendCount(), 3);
    console_->RunCommand("weather off");
    EventLoop::AdvanceManual(5000 * 10);
    EXPECT_EQ(frm_->WeatherSendCount(), 3);
    EXPECT_TRUE(frm_->RainningTimer().Enabled()) << "the timer keeps running";
    console_->RunCommand("weather on");
    EventLoop::AdvanceManual(5000 * 30);
    // Three sends before the pause and eighteen after it make the usual 21: pausing holds the
    // count and loses no send.
    EXPECT_EQ(Weather().size(), 21u);
}

TEST(WeatherData, RecordBytesAreLittleEndian) {
    // One code byte, four groups of four bytes and the snow flag make 18. The low byte comes
    // first, so 0x58, 2 reads as 2 * 256 + 88 = 600.
    const std::array<uint8_t, 18> rain = {38, 10, 0, 0, 0, 200, 0, 0, 0, 50, 0, 0, 0, 0x58, 2, 0, 0, 0};
    const std::array<uint8_t, 18> snow = {38, 1, 0, 0, 0, 200, 0, 0, 0, 20, 0, 0, 0, 0x58, 2, 0, 0, 1};
    EXPECT_EQ(TWeatherData::Rain().ToBytes(), rain);
    EXPECT_EQ(TWeatherData::SnowFall().ToBytes(), snow);
}

TEST_F(FrameTest, ExitOnAnEmptyServerClosesSixSecondsLater) {
    Start();
    EventLoop::AdvanceManual(500);
    frm_->Exit1Click();
    EXPECT_EQ(frm_->CurrentState(), TFrmMain::State::Closing);
    // The close timer first looks after one second whether players are left. None are, so it
    // changes to a single wait of five seconds, six in all.
    EventLoop::AdvanceManual(1000);
    EXPECT_EQ(frm_->CurrentState(), TFrmMain::State::Draining);
    EXPECT_EQ(frm_->CloseTimer().Interval(), 5000u);
    frm_->Exit1Click();  // no second start, no cancel
    // One millisecond short of the wait. A second exit that restarted the timer would make the
    // close come too late for the check after the next step.
    EventLoop::AdvanceManual(4999);
    EXPECT_EQ(closes_, 0);
    EventLoop::AdvanceManual(1);
    EXPECT_EQ(closes_, 1);
    // The close callback must come once only, even if the loop keeps running.
    EventLoop::AdvanceManual(20000);
    EXPECT_EQ(closes_, 1);
    frm_->FormDestroy();
    EXPECT_EQ(frm_->CurrentState(), TFrmMain::State::Ended);
    ASSERT_FALSE(log_.Lines().empty());
    EXPECT_EQ(log_.Lines().back(), "GameServer Exit");
    EXPECT_EQ(UserList, nullptr);
    EXPECT_EQ(GuildList, nullptr);
}

TEST_F(FrameTest, ExitWaitsUntilThePlayersAreGone) {
    Start();
    LoginSojin(*this);
    ASSERT_EQ(UserList->Count(), 1);
    EXPECT_FALSE(UserList->InitialLayer("Sojin", ConnectorList->GetConnectorById(1)));
    frm_->Exit1Click();
    // Ten checks a second apart find the player still online, so the state and the short interval
    // stay as they are.
    EventLoop::AdvanceManual(10000);
    EXPECT_EQ(frm_->CurrentState(), TFrmMain::State::Closing);
    EXPECT_EQ(frm_->CloseTimer().Interval(), 1000u);
    // The player leaves through the gate's logout, and the database takes the saved record.
    ConnectorList->Links().SendSaveUserData = [](const uint8_t*, size_t) { return true; };
    ConnectorList->DeleteConnect(0, 1);
    // The next check finds nobody online and starts the five-second wait.
    EventLoop::AdvanceManual(1000);
    EXPECT_EQ(frm_->CurrentState(), TFrmMain::State::Draining);
    EventLoop::AdvanceManual(5000);
    EXPECT_EQ(closes_, 1);
}

// "exit now" that cannot make its recovery folder says why, and the stop's line a minute
// then no longer offers it as an end that works.
TEST_F(FrameTest, ARecoveryFolderThatCannotBeMadeIsNamedAndNoLongerOffered) {
    // The folder's parent is a regular file, so making the folder fails with "Not a directory"
    // whatever rights the user has.
    dir_.Write("blocker", "a file where a folder should be");
    dir_.Write("svZelk.Ini", "[SERVER]\r\nRECOVERYFOLDER=blocker/Recovery\r\n");
    Start();
    LoginSojin(*this);
    frm_->Exit1Click();
    EventLoop::AdvanceManual(1000);
    EXPECT_EQ(log_.Count("\"exit now\" or a second SIGTERM ends at once and writes them to "), 1u);
    const std::string answer = frm_->ExitNow();
    EXPECT_NE(answer.find("cannot be made: Not a directory"), std::string::npos) << answer;
    // A failed "exit now" must not close the window: the one unsaved record is still only in
    // memory.
    EXPECT_EQ(closes_, 0);
    EXPECT_EQ(log_.Count("cannot be made: Not a directory: 1 records not written"), 1u);
    // The shutdown repeats its line once a minute. Log counts add up over the test, so a count
    // still at 1 for the old wording means that this minute's line used the new one.
    EventLoop::AdvanceManual(60000);
    EXPECT_EQ(log_.Count("\"exit now\" or a second SIGTERM ends at once"), 1u) << "offered again";
    EXPECT_EQ(log_.Count("\"exit now\" could not end it: the recovery folder "), 1u);
    EXPECT_EQ(log_.Count("cannot be made: Not a directory; it can once that is mended"), 1u);
}

TEST_F(FrameTest, GuildsAreSavedAtEveryChangeOfTheHourNotAtStart) {
    // The guard cell lacks its closing ":", which every save writes back.
    const std::string handWritten =
        "Name,Title,MapID,X,Y,Durability,MaxDurability,GuildMagic,MagicExp,MakeDate,Sysop,SubSysop0,SubSysop1,"
        "SubSysop2,Npc0,Npc1,Npc2,Npc3,Npc4,Wear0,Wear1,BasicPoint,AwardPoint,BattleRejectCount,ChallengeGuild,"
        "ChallengeGuildUser,ChallengeDate,AllyGuild,\r\nAlpha,,9,1,1,5,5,,0,,,,,,G0:1:2:1,,,,,,,0,0,0,,,,,\r\n";
    // Tells whether the store has written the file since the test last did: the closing colon in
    // front of the comma is in no text that the test writes.
    auto saved = [] {
        // The hourly save is written by the file writer's thread.
        if (GuildList) GuildList->FlushSaves();
        std::string bytes;
        ReadWholeFile(TGuildList::kGuildFile, bytes);
        return bytes.find("G0:1:2:1:,") != std::string::npos;
    };
    ASSERT_TRUE(WriteFileReplacing(TGuildList::kGuildFile, handWritten));
    // Two seconds before midnight, so the start remembers hour 23 and the next step crosses into
    // hour 0.
    SetManualNow(At(2024, 3, 5, 23, 59, 58));
    Start();
    EventLoop::AdvanceManual(1000);
    EXPECT_FALSE(saved());
    SetManualNow(At(2024, 3, 6, 0, 0, 0));
    EventLoop::AdvanceManual(1000);
    EXPECT_TRUE(saved());
    EXPECT_EQ(frm_->LastGuildSaveHour(), 0);
    // Puts the old text back, so that a second save within the same hour would show.
    ASSERT_TRUE(WriteFileReplacing(TGuildList::kGuildFile, handWritten));
    EventLoop::AdvanceManual(3000);
    EXPECT_FALSE(saved());
    SetManualNow(At(2024, 3, 6, 1, 0, 0));
    EventLoop::AdvanceManual(1000);
    EXPECT_TRUE(saved());
}

TEST_F(FrameTest, ClickResetsTheSlowestUpdateMaxima) {
    Start();
    // Three nonzero maxima stand in for a busy server; the sum below is zero only when all three
    // were cleared.
    DiagnosticMaxima.UserList = 5;
    DiagnosticMaxima.GuildList = 7;
    DiagnosticMaxima.GatePump = 9;
    EXPECT_EQ(console_->RunCommand("resetmax"), "slowest-update maxima reset");
    EXPECT_EQ(DiagnosticMaxima.UserList + DiagnosticMaxima.GuildList + DiagnosticMaxima.GatePump, 0u);
}

TEST_F(FrameTest, WindowLinesAppearOnlyOnceTheMainWindowWasActive) {
    // Without the activation, window output is still off. Lines written now do not reach the
    // console, while the same calls after FormActivate do.
    Start(false);
    WriteLog("early");
    WriteTrace("early");
    EXPECT_TRUE(console_->LogLines.Lines().empty());
    EXPECT_TRUE(console_->TraceLines.Lines().empty());
    frm_->FormActivate();
    WriteLog("MDUT:x(,0,0) 3");
    WriteTrace("NETSTATE:1");
    // The default time form is the half-day word in CP949 and an hour without a leading zero.
    EXPECT_EQ(console_->LogLines.Lines().back(), "[" + K("오전") + " 9:00:00] MDUT:x(,0,0) 3");
    EXPECT_EQ(console_->TraceLines.Lines().back(), "[" + K("오전") + " 9:00:00] NETSTATE:1");
}

TEST_F(FrameTest, ServerLogLinesAreAppendedInTheConfiguredForms) {
    // An afternoon hour tells the two forms apart: 13:04:05 is written as 1:04:05 after the
    // half-day word by default, and as 13:04:05 in the form set below, where "nn" stands for the
    // minutes and "mm" for the month.
    SetManualNow(At(2024, 3, 5, 13, 4, 5));
    WriteLogInfo("first");
    WriteLogInfo("second");
    EXPECT_EQ(dir_.Read("QVDZelk.LOG"),
              "[2024-03-05 " + K("오후") + " 1:04:05] first\r\n[2024-03-05 " + K("오후") + " 1:04:05] second\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(dir_.File("QVDZelk.LOG").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    DateTimeForms forms;
    forms.shortDate = "dd.mm.yyyy";
    forms.longTime = "hh:nn:ss";
    SetDateTimeForms(forms);
    WriteBadUserInfo("odd");
    EXPECT_EQ(dir_.Read("BadUser.LOG"), "[05.03.2024 13:04:05] odd\r\n");
}

// A name from a record that holds a line end or a tab stays inside its line: the log files,
// the log, trace and gate windows and the alerts write such bytes as %XX, and nothing else.
TEST_F(FrameTest, ControlBytesOfANameReachEveryLogLineAsPercentCodes) {
    Start();
    std::remove(dir_.File("QVDZelk.LOG").c_str());  // the start's own lines
    // Carriage return, line feed and tab become %0D, %0A and %09. The two CP949 bytes of the
    // syllable are no control bytes and stay as they are.
    const std::string name = "a\r\nb1\t" + K("가");
    const std::string shown = "a%0D%0Ab1%09" + K("가");
    WriteLogInfo("close " + name);
    WriteBadUserInfo("odd " + name);
    WriteLog("close " + name);
    WriteTrace("close " + name);
    GateWindowLog("close " + name);
    ShowAlert("alert " + name);
    const std::string prefix = "[2024-03-05 " + K("오전") + " 9:00:00] ";
    // An alert is written to this file as well, while the lines of WriteLog, WriteTrace and
    // GateWindowLog go elsewhere.
    EXPECT_EQ(dir_.Read("QVDZelk.LOG"), prefix + "close " + shown + "\r\n" + prefix + "alert " + shown + "\r\n");
    EXPECT_EQ(dir_.Read("BadUser.LOG"), prefix + "odd " + shown + "\r\n");
    EXPECT_TRUE(log_.Contains("close " + shown));
    const std::string window = "[" + K("오전") + " 9:00:00] close " + shown;
    EXPECT_EQ(console_->TraceLines.Lines().back(), window);
    // WriteLog and GateWindowLog both write to the log window and produce the same text, hence two
    // equal lines.
    EXPECT_EQ(std::count(console_->LogLines.Lines().begin(), console_->LogLines.Lines().end(), window),
              2);  // and the gate line
    EXPECT_NE(std::find_if(console_->Alerts.Lines().begin(), console_->Alerts.Lines().end(),
                           [&](const std::string& a) { return a.find("alert " + shown) != std::string::npos; }),
              console_->Alerts.Lines().end());
}

TEST_F(FrameTest, DumpsTakeTheSmallestFreeNumber) {
    dir_.Write("DUMP0.BIN", "old");
    dir_.Write("DUMP2.BIN", "old");
    // Each string is both the source and the data, one byte long. Numbers 0 and 2 are taken, so
    // "a" goes to 1, "b" skips to 3 and "c" follows at 4, with the old dumps untouched.
    for (const char* bytes : {"a", "b", "c"}) WriteDumpInfo(bytes, bytes, 1);  // three sources
    EXPECT_EQ(dir_.Read("DUMP0.BIN"), "old");
    EXPECT_EQ(dir_.Read("DUMP1.BIN"), "a");
    EXPECT_EQ(dir_.Read("DUMP2.BIN"), "old");
    EXPECT_EQ(dir_.Read("DUMP3.BIN"), "b");
    EXPECT_EQ(dir_.Read("DUMP4.BIN"), "c");
}

TEST_F(FrameTest, AFailingHandlerIsLoggedAndTheLoopGoesOn) {
    TModuleInstances made;
    ModuleInitialization(made);
    // Guard catches the exception and logs it under the given name. If it let the exception
    // through, the test would end here and ModuleFinalization would not run.
    EventLoop::Guard("TFrmMain.TimerSaveTimer", [] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(log_.Contains("TFrmMain.TimerSaveTimer exception: boom"));
    ModuleFinalization(made);
}

// A client message read in a pass is answered in that pass: the reply does not wait for the
// next pass's gate pump.
TEST_F(FrameGateTest, AReplyLeavesInThePassThatMadeIt) {
    Start();
    MemorySocket& gate = AddMemoryGate();
    LoginSojin(*this);
    EventLoop::AdvanceManual(10);
    // Discards what the login sent, so that only the packets of the next pass are examined.
    gate.Take();
    const std::vector<uint8_t> ask = harness::WriteServerTime();
    const std::vector<uint8_t> packet = harness::EncodeGatePacket(1, GATE_DATA, ask.data(), ask.size());
    // Hands the encoded request to the gate list as if the socket had just received it from
    // connection 1.
    GateConnectorList->AddReceiveData(&gate, packet.data(), int32_t(packet.size()));
    EventLoop::AdvanceManual(10);
    // Reads the socket directly. Packets() would update the gate list first and so push out a
    // reply that had been left waiting for the next pass.
    const auto sent = gate.Take();
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](const harness::GatePacket& p) {
        return p.Msg == GATE_DATA && p.Id == 1 && p.Data.size() > 2 && p.Data[2] == SM_SERVERTIME;
    }));
}
