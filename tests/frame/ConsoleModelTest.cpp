/*
 * Checks what the server console keeps and answers, and the binary item storage file next to it.
 * The plain tests drive line buffers and pass statistics directly. The FrameTest ones call Start()
 * first, then send command lines through RunCommand and compare the answer with the globals and
 * console fields it changed. The storage tests build a file byte by byte in a temporary folder,
 * open it, and read it back through an item table they install themselves.
 */
#include "FrameFixture.h"

#include "character/uItemLog.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "frame/uGlobal.h"

#include <cstring>
#include <string>
#include <vector>

// Room for three lines and five added: "0" and "1" fall out at the front, so Dropped() gives 2.
TEST(LineBuffer, KeepsTheNewestLinesAndCountsTheRest) {
    TLineBuffer b(3);
    for (int i = 0; i < 5; ++i) b.Add(std::to_string(i));
    EXPECT_EQ(std::vector<std::string>(b.Lines().begin(), b.Lines().end()), (std::vector<std::string>{"2", "3", "4"}));
    EXPECT_EQ(b.Dropped(), 2u);
}

TEST(PassTimes, NearestRankPercentilesMaxAndAMinuteWindow) {
    TPassTimes t;
    EXPECT_EQ(t.Summarize(0).Count, 0u);
    EXPECT_EQ(t.Summarize(0).Max, 0u);
    // 990 quick passes and 10 slow ones: the slow tenth of a percent stays out of p99.
    for (int i = 0; i < 1000; ++i) t.Add(int64_t(i) * 10'000, i % 100 == 50 ? 5000 : 10);
    // Nearest rank takes the sample at ceil(0.99 * 1000) = 990 in sorted order, and exactly 990
    // passes took 10 us. Last is 10 because i = 999 is a quick pass.
    auto s = t.Summarize(9'990'000);
    EXPECT_EQ(s.Count, 1000u);
    EXPECT_EQ(s.P50, 10u);
    EXPECT_EQ(s.P99, 10u);
    EXPECT_EQ(s.Max, 5000u);
    EXPECT_EQ(s.Last, 10u);
    t.Add(10'000'000, 5000);  // one more slow pass reaches the 99th percentile
    // With 1001 samples the rank becomes ceil(990.99) = 991, one past the 990 quick passes, so p99
    // jumps to 5000.
    s = t.Summarize(10'000'000);
    EXPECT_EQ(s.P99, 5000u);
    EXPECT_EQ(s.Last, 5000u);

    TPassTimes w;
    w.Add(0, 900);
    for (int i = 1; i <= 100; ++i) w.Add(int64_t(i) * 100'000, uint32_t(i));
    // The window includes its far edge: the 900 us pass at time 0 is exactly kWindowUs old here
    // and drops out one microsecond later. The values 1 to 100 are then left, which makes each
    // percentile equal to its rank.
    s = w.Summarize(TPassTimes::kWindowUs);
    EXPECT_EQ(s.Count, 101u) << "a pass a minute old still counts";
    EXPECT_EQ(s.Max, 900u);
    s = w.Summarize(TPassTimes::kWindowUs + 1);
    EXPECT_EQ(s.Count, 100u);
    EXPECT_EQ(s.Max, 100u);
    EXPECT_EQ(s.P50, 50u);
    EXPECT_EQ(s.P99, 99u);
    EXPECT_EQ(s.Last, 100u);
    // The newest pass was added at 10,000,000, so it is now kWindowUs + 1 old and the window is
    // empty. Last is cleared too instead of keeping the old 100.
    s = w.Summarize(TPassTimes::kWindowUs + 10'000'001);
    EXPECT_EQ(s.Count, 0u);
    EXPECT_EQ(s.Last, 0u) << "nothing in the minute, nothing to show";
}

TEST_F(FrameTest, StatusShowsTheMainLoopPassesOfTheLastMinute) {
    Start();
    EventLoop::AdvanceManual(1000);  // the display refresh sums up the 100 passes
    const TPassTimes::Summary& s = console_->MainLoopPass;
    EXPECT_EQ(s.Count, 100u);
    EXPECT_LE(s.P50, s.P99);
    EXPECT_LE(s.P99, s.Max);
    EXPECT_LE(s.Last, s.Max);
    // Built from the summary the console stores, so status has to print those same figures. Above,
    // only their order is checked, not fixed durations.
    const std::string line = "Main loop pass (last minute, us): last " + std::to_string(s.Last) + ", p50 " +
                             std::to_string(s.P50) + ", p99 " + std::to_string(s.P99) + ", max " +
                             std::to_string(s.Max);
    EXPECT_NE(console_->RunCommand("status").find(line + "\n"), std::string::npos) << console_->RunCommand("status");
}

TEST_F(FrameTest, CommandLinesAreMenuActions) {
    Start();
    struct Case {
        const char* line;
        const char* answerPart;
    };
    // The rows share one console, so their order matters. Rain is refused only after "weather
    // off", the second "processcount 12" undoes the raise to 1 and is what status shows later, and
    // exit comes last because it starts the closing. Its blanks show that a line is trimmed.
    const Case cases[] = {
        {"processcount 12", "Process Count 12"},
        {"processcount x", "needs a number"},
        {"processcount 0", "Process Count 1 (0 asked; it is 1 at least)"},
        {"processcount -3", "Process Count 1 (-3 asked; it is 1 at least)"},
        {"processcount 12", "Process Count 12"},
        {"saveuserdata off", "Save User Data off"},
        {"saveuserdata maybe", "needs on or off"},
        {"weather off", "Weather off"},
        {"rain", "no rain: Weather is off (weather on turns it on)"},
        {"weather on", "Weather on"},
        {"rain", " starts: sent to every player every 5 s, "},
        {"weather off", "Weather off"},
        {"map 0", "MapID must be 0 to -1"},  // no map list yet
        {"reload", " read again, game.ini read again"},
        {"helpreload", "no help files reloaded: the game data is not loaded"},
        {"delguild", "no guild deleted: "},
        {"rain now", "takes no argument"},
        {"bogus", "unknown command"},
        {"status", "Process Count 12, MapID 1"},
        {"  exit  ", "exit started"},
    };
    for (const auto& c : cases) EXPECT_NE(console_->RunCommand(c.line).find(c.answerPart), std::string::npos) << c.line;
    EXPECT_EQ(ProcessListCount, 12);
    EXPECT_FALSE(SaveUserDataChecked);
    EXPECT_FALSE(WeatherChecked);
    EXPECT_EQ(frm_->CurrentState(), TFrmMain::State::Closing);
    // An empty line gets an empty answer, not "unknown command".
    EXPECT_EQ(console_->RunCommand(""), "");
}

TEST_F(FrameTest, MapTakesTheIndexAndSaysSo) {
    Start();
    // MapIdMax is the highest index allowed, not a count: with 2, index 2 is in range and 3 is
    // refused.
    console_->MapIdMax = 2;
    EXPECT_EQ(console_->RunCommand("map 1"), "MapID 1 (the map of index 1 in the map list, 0 to 2)");
    EXPECT_EQ(console_->SESelServer, 1);
    EXPECT_EQ(console_->RunCommand("map 3"), "MapID must be 0 to 2");
}

TEST_F(FrameTest, GateLogKeepsThirtyLinesAndAlertsNeverBlock) {
    Start();
    for (int i = 0; i < 40; ++i) WriteGateLog("Gate Server Accepted " + std::to_string(i));
    // Forty lines into thirty places push out 0 to 9, so the oldest one left is 10.
    EXPECT_EQ(console_->GateLog.Lines().size(), 30u);
    EXPECT_EQ(console_->GateLog.Lines().front(), "Gate Server Accepted 10");
    ShowAlert("Item.SDB : Field Not Found : Name");
    EXPECT_EQ(console_->Alerts.Lines().back(), "Item.SDB : Field Not Found : Name");
    EXPECT_TRUE(log_.Contains("Item.SDB : Field Not Found : Name")) << "alerts also go to the server log";
}

TEST(ItemStorage, NewFileHasOnlyFreeRecordsAndAReadOnlyOpenWritesNothing) {
    testsupport::TempDir dir(true);
    {
        // The third argument opens read-only: a missing file stays missing, and not even its
        // folder is made.
        TItemLog readOnly(".\\ItemLog\\ItemLog.BIN", 5, true);
        EXPECT_FALSE(readOnly.IsOpen());
        EXPECT_FALSE(dir.Exists("ItemLog"));
    }
    {
        TItemLog log(".\\ItemLog\\ItemLog.BIN", 5);
        EXPECT_TRUE(log.IsOpen());
        EXPECT_EQ(log.RecordCount(), 5);
        EXPECT_EQ(log.FreeCount(), 5);
        EXPECT_EQ(log.GetStorageCount("Sojin"), 0);
        TItemLogData rec;
        EXPECT_FALSE(log.ReadStorage("Sojin", 0, rec));
    }
    // An 18-byte header, then 410 bytes for each of the five records, free ones included.
    EXPECT_EQ(dir.Read("ItemLog/ItemLog.BIN").size(), 18u + 5 * 410);

    // A file with another ident leaves storage off.
    dir.Write("Other.BIN", std::string(18 + 410, 'x'));
    TItemLog other("Other.BIN", 5);
    EXPECT_FALSE(other.IsOpen());
}

TEST(ItemStorage, OwnersPagesAreReadWrittenAndExported) {
    testsupport::TempDir dir(true);
    // Two pages of Sojin (records 1 and 3), one of Hanul (record 2).
    std::string bytes(18 + 4 * 410, '\0');
    std::memcpy(bytes.data(), "ITEMLOG", 7);
    // The record count is at offset 10 and has to match the four records that follow the header.
    bytes[10] = 4;
    bytes[14] = 1;
    auto put = [&](int record, const char* owner, const char* password) {
        TItemLogData d;
        d.InUse = 1;
        d.OwnerName = owner;
        d.Password = password;
        uint8_t buf[TItemLogData::kSize];
        d.Write(buf);
        // Records follow the header without gaps: record 3 starts at 18 + 3 * 410 = 1248 and ends
        // at 1658, the end of the file.
        bytes.replace(18 + size_t(record) * 410, 410, reinterpret_cast<const char*>(buf), 410);
    };
    put(1, "Sojin", "1234");
    put(2, "Hanul", "");
    put(3, "Sojin", "");
    dir.Write("ItemLog/ItemLog.BIN", bytes);

    TItemLog log(".\\ItemLog\\ItemLog.BIN", 5);
    ASSERT_TRUE(log.IsOpen());
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());  // it knows the gold put in below
    items->LoadItemsFromBytes("Name,ViewName,\r\nGOLD,gold,\r\n");
    // Record 0 is the only free one. The count of 4 in the file holds, not the 5 passed to the
    // constructor.
    EXPECT_EQ(log.FreeCount(), 1);
    EXPECT_EQ(log.GetStorageCount("Sojin"), 2);
    TItemLogData page;
    // Pages are numbered from 0 within one owner, so page 1 of Sojin is record 3.
    ASSERT_TRUE(log.ReadStorage("Sojin", 1, page));
    page.Items[0].Name = "GOLD";
    page.Items[0].Count = 100;
    page.Items[0].CurDurability = 3;
    page.Items[0].MaxDurability = 9;
    // WriteStorage marks the record as used whatever the caller passes; the read below finds InUse
    // at 1 again.
    page.InUse = 0;
    EXPECT_TRUE(log.WriteStorage("Sojin", 1, page));
    // Sojin has pages 0 and 1 only. Writing page 2 fails and does not claim the free record.
    EXPECT_FALSE(log.WriteStorage("Sojin", 2, page));
    ASSERT_TRUE(log.ReadStorage("Sojin", 1, page));
    EXPECT_EQ(page.InUse, 1);
    EXPECT_EQ(page.Items[0].Count, 100);

    ASSERT_TRUE(log.SaveToSdb(".\\ItemLog\\Backup\\out.SDB"));
    // Rows are ordered by owner, so Hanul comes before Sojin despite the higher record number, and
    // an owner's pages keep their order. The free record is left out, and a password shows only as
    // a star.
    EXPECT_EQ(dir.Read("ItemLog/Backup/out.SDB"),
              "Name,PassWord,ITEM0,ITEM1,ITEM2,ITEM3,ITEM4,ITEM5,ITEM6,ITEM7,ITEM8,ITEM9,\r\n"
              "Hanul,,,,,,,,,,,\r\n"
              "Sojin,*,,,,,,,,,,\r\n"
              "Sojin,,GOLD:0:100:3:9:0:0,,,,,,,,,\r\n");
}

TEST(ItemStorage, ItemsTheItemTableDoesNotKnowComeBackEmpty) {
    testsupport::TempDir dir(true);
    std::string bytes(18 + 410, '\0');
    std::memcpy(bytes.data(), "ITEMLOG", 7);
    bytes[10] = 1;
    TItemLogData page;
    page.InUse = 1;
    page.OwnerName = "Sojin";
    page.Items[0].Name = "GOLD";
    page.Items[0].Count = 5;
    page.Items[1].Name = "LOST";
    page.Items[1].Count = 7;
    uint8_t buf[TItemLogData::kSize];
    page.Write(buf);
    bytes.replace(18, 410, reinterpret_cast<const char*>(buf), 410);
    dir.Write("ItemLog/ItemLog.BIN", bytes);
    TItemLog log(".\\ItemLog\\ItemLog.BIN", 1);
    ASSERT_TRUE(log.IsOpen());

    // Installed after the file was opened, so names are matched against the table when a page is
    // read. LOST is not in it: its name is emptied and its count goes from 7 to 0, while GOLD
    // beside it keeps its 5.
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,\r\nGOLD,gold,\r\n");
    TItemLogData read;
    ASSERT_TRUE(log.ReadStorage("Sojin", 0, read));
    EXPECT_EQ(read.Items[0].Name, "GOLD");
    EXPECT_EQ(read.Items[0].Count, 5);
    EXPECT_TRUE(read.Items[1].Name.empty());
    EXPECT_EQ(read.Items[1].Count, 0);
}
