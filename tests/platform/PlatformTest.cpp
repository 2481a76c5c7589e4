/*
 * Exercises the platform layer: the settings file, path lookup and replacing writes, the queued
 * file writer, CP949 text, dates, random draws, timers, the tick clock and the huge page arena.
 * The tests that touch files work in a temporary folder that is also the working directory, so
 * relative names resolve there. The timer and tick tests put a manual clock in place and move it
 * by hand, so an expiry lands on an exact moment without any sleeping. Changes to process-wide
 * state, such as the clock, the random source and the umask, are scoped or undone so that one test
 * does not disturb the next.
 */
#include "common/TestSupport.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "platform/EventLoop.h"
#include "platform/FileWriter.h"
#include "platform/HugePageArena.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "platform/Settings.h"
#include "platform/TickClock.h"
#include "platform/WindowTimer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using testsupport::TempDir;

TEST(Settings, ReadsDefaultsValuesAndKeepsBytesOnWrite) {
    TempDir dir(true);
    SettingsFile ini("svZelk.Ini");
    // No file exists yet, so both reads fall back to their defaults, and the first write has to
    // create the file, the section and the key.
    EXPECT_EQ(ini.ReadString("SERVER", "X", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("DATABASE", "COUNT", 7), 7);
    EXPECT_TRUE(ini.WriteInteger("DATABASE", "COUNT", 1));
    EXPECT_EQ(dir.Read("svZelk.Ini"), "[DATABASE]\r\nCOUNT=1\r\n");

    // The sample mixes what a hand-edited file may hold: a comment, bare LF line ends, spaces
    // around a key and its value, quotes, an empty value, a malformed number and a last line
    // without a line end. The same ini object reads it after the file was replaced behind its
    // back, so values must come from the current file.
    const std::string original =
        "; comment\n[Server]\n  GamePort = 3052 \nNAME=\"quoted\"\nEMPTY=\nBAD=12x\n\n[database]\ncount=4\n[OTHER]\nA=1";
    dir.Write("svZelk.Ini", original);
    EXPECT_EQ(ini.ReadInteger("SERVER", "GAMEPORT", 0), 3052);
    EXPECT_EQ(ini.ReadString("server", "name", ""), "quoted");
    // A key that is present but empty counts as an answer; the default is for a missing key.
    EXPECT_EQ(ini.ReadString("SERVER", "EMPTY", "def"), "");
    // A number must be valid to its end: 12x yields the default 9, not 12.
    EXPECT_EQ(ini.ReadInteger("SERVER", "BAD", 9), 9);
    EXPECT_EQ(ini.ReadInteger("DATABASE", "COUNT", 0), 4);
    EXPECT_TRUE(ini.WriteInteger("DATABASE", "COUNT", 5));
    // A write changes the value's bytes and nothing else: the comment, the LF line ends and the
    // lower-case spelling of count all survive although the call says COUNT.
    std::string expected = original;
    expected.replace(expected.find("count=4"), 7, "count=5");
    EXPECT_EQ(dir.Read("svZelk.Ini"), expected);
    EXPECT_TRUE(ini.WriteString("OTHER", "B", "2"));
    // The file ended in A=1 without a line end, so one has to go in before the new key; otherwise
    // the two would run together as A=1B=2.
    EXPECT_EQ(dir.Read("svZelk.Ini"), expected + "\r\nB=2\r\n");
    EXPECT_TRUE(ini.WriteString("NEW", "K", "v"));
    EXPECT_EQ(ini.ReadString("NEW", "K", ""), "v");
    EXPECT_EQ(ini.ReadString("OTHER", "B", ""), "2");
}

TEST(Paths, ResolvesBackslashesAndLetterCaseAndConfines) {
    TempDir dir(true);
    dir.Write("ItemLog/ItemLog.BIN", "x");
    EXPECT_EQ(ResolvePath(".\\ITEMLOG\\ITEMLOG.BIN"), "ItemLog/ItemLog.BIN");
    // The last part does not exist yet and keeps the spelling it was given, while the folder in
    // front of it still takes its spelling from the disk.
    EXPECT_EQ(ResolvePath(".\\ITEMLOG\\New.SDB"), "ItemLog/New.SDB");
    EXPECT_TRUE(FileExists(".\\itemlog\\itemlog.bin"));
    EXPECT_TRUE(IsConfinedName("Script\\a.txt"));
    // Refused are the empty name, absolute paths in either slash style, a drive letter and a
    // parent step at the start or in the middle, even where a/../b would end up inside the folder.
    for (const char* bad : {"", "/etc/passwd", "..\\x", "a/../b", "C:\\x", "\\x"})
        EXPECT_FALSE(IsConfinedName(bad)) << bad;
}

TEST(Paths, ReplacingWriteLeavesNoTemporaryFile) {
    TempDir dir(true);
    EXPECT_TRUE(WriteFileReplacing("a/b.txt", "one"));
    EXPECT_TRUE(WriteFileReplacing("a/b.txt", "two"));
    EXPECT_EQ(dir.Read("a/b.txt"), "two");
    int files = 0;
    // Counts the entries of the folder: anything left over from either of the two writes would
    // make it more than one.
    for (auto& e : std::filesystem::directory_iterator(dir.File("a"))) (void)e, ++files;
    EXPECT_EQ(files, 1);
}

TEST(Paths, TheFileWriterKeepsTheOrderOfWritesAndTheFolderOfTheirTime) {
    TempDir dir(true);
    TFileWriter writer;
    // All fifty writes go to one file, so its final content tells whether the last one queued was
    // also the last to land.
    for (int i = 0; i < 50; ++i) writer.Write(".\\Out\\a.txt", std::to_string(i));
    // This name ends in a parent step and cannot be written as a file, which gives the writer one
    // failure to report.
    writer.Write("Missing/..", "x");
    {
        // A later change of the working directory does not move a queued write.
        TempDir elsewhere(true);
        writer.Flush();
    }
    EXPECT_EQ(dir.Read("Out/a.txt"), "49");
    const std::vector<std::string> failed = writer.TakeFailures();
    ASSERT_EQ(failed.size(), 1u);
    // A failure is listed under the name that Target makes of the argument, not under the raw
    // argument. Taking the list also empties it, so a failure is reported once.
    EXPECT_EQ(failed[0], TFileWriter::Target("Missing/.."));
    EXPECT_TRUE(writer.TakeFailures().empty());
}

// A private file (owner-only mode) is owner-only after every write, whatever mode it had;
// any other file keeps the mode it has.
TEST(Paths, APrivateFileIsOwnerOnlyWhateverModeItHad) {
    TempDir dir(true);
    // The first two rows tighten a readable file to 0600. The last two ask for 0644 and must leave
    // the mode alone, whether it was wider (0664) or narrower (0600).
    struct Case {
        unsigned had, asked, after;
    } cases[] = {{0644, 0600, 0600}, {0666, 0600, 0600}, {0664, 0644, 0664}, {0600, 0644, 0600}};
    for (const Case& c : cases) {
        dir.Write("a.txt", "old");
        // The mode is set explicitly because the one a fresh file gets depends on the umask.
        ASSERT_EQ(::chmod(dir.File("a.txt").c_str(), c.had), 0);
        EXPECT_TRUE(WriteFileReplacing("a.txt", "new", c.asked));
        struct stat st {};
        ASSERT_EQ(::stat(dir.File("a.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.after) << std::oct << c.had << " " << c.asked;
    }
}

TEST(Paths, NewFoldersAreOwnerOnly) {
    TempDir dir(true);
    // Under a umask such as 077 a folder created with 0777 would also come out as 0700, and the
    // test would pass for the wrong reason.
    const mode_t was = ::umask(0);  // the mode must not rely on the process's umask
    EXPECT_TRUE(WriteFileReplacing("Export/Day/a.txt", "x", 0600));
    ::umask(was);
    // Both levels are new, so the parent must be as closed as the folder that holds the file.
    for (const char* folder : {"Export", "Export/Day"}) {
        struct stat st {};
        ASSERT_EQ(::stat(dir.File(folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST(Cp949, ConvertsBothWaysAndFlagsInvalidBytes) {
    EXPECT_EQ(K("가"), std::string("\xB0\xA1"));
    // The literal is split because a hex escape takes every hex digit that follows: written
    // together, \xA1a would be one escape.
    EXPECT_EQ(Utf8FromCp949("\xB0\xA1"
                            "a"),
              "가a");
    std::u16string u;
    EXPECT_TRUE(Cp949ToUtf16("\xB0\xA1", u));
    EXPECT_EQ(u, u"\uAC00");
    // A lead byte with no trail byte is reported as invalid rather than dropped in silence.
    EXPECT_FALSE(Cp949ToUtf16("\xB0", u));
    // The four UTF-8 bytes form one character that CP949 lacks, so they become a single question
    // mark, not four.
    EXPECT_EQ(Cp949FromUtf8("a\xF0\x9F\x98\x80"
                            "b"),
              "a?b");
}

// Only a lead byte whose trail byte is missing is half a character; a pair whose trail looks
// like a lead byte is whole.
TEST(Cp949, ATextEndsInHalfACharacterOnlyWhenItsLastLeadByteHasNoTrail) {
    // The answer depends on pairing bytes from the start: B0 B0 is one whole pair, while B0 B0 B0
    // is a pair and a lone lead byte. Looking at the last byte alone could not tell them apart. 80
    // and FF are not lead bytes, so they leave nothing open.
    const struct {
        const char* text;
        bool half;
    } cases[] = {
        {"", false},         {"a", false},           {"\xB0\xA1", false}, {"\xB0", true}, {"a\xB0\xA1\xB0", true},
        {"\xB0\xB0", false}, {"\xB0\xB0\xB0", true}, {"\x80", false},     {"\xFF", false}};
    for (const auto& c : cases) EXPECT_EQ(EndsInHalfCp949(c.text), c.half) << c.text;
}

TEST(DateTime, FormsAndParsing) {
    LocalDateTime t;
    t.year = 2024;
    t.month = 3;
    t.day = 5;
    t.hour = 13;
    t.minute = 4;
    t.second = 9;
    EXPECT_EQ(ShortDateText(t), "2024-03-05");
    EXPECT_EQ(LongTimeText(t), K("오후") + " 1:04:09");
    // Midnight is hour 12 of the morning half, not hour 0.
    t.hour = 0;
    EXPECT_EQ(LongTimeText(t), K("오전") + " 12:04:09");
    LocalDateTime p;
    EXPECT_TRUE(ParseShortDate("2000-01-01", p));
    EXPECT_EQ(p.year, 2000);
    EXPECT_FALSE(ParseShortDate("2000-02-30", p));
    EXPECT_FALSE(ParseShortDate("junk", p));
    // 2000 is divisible by 400 and so a leap year: February 29 lies between the two dates and
    // makes the difference 2.
    EXPECT_EQ(DayNumber(2000, 3, 1) - DayNumber(2000, 2, 28), 2);
    // OLE dates count days from 1899-12-30 with the time as a fraction, so noon of the following
    // day is 1.5.
    EXPECT_DOUBLE_EQ(ToOleDate(LocalDateTime{1899, 12, 31, 12, 0, 0, 0}), 1.5);
}

TEST(DateTime, LongTimeAndDateTimeParsing) {
    struct Case {
        std::string text;
        bool ok;
        int hour, minute, second;
    };
    // Hour 12 is the special one: in the morning half it becomes 0, in the afternoon half it stays
    // 12, and other afternoon hours gain 12. A 13 with a half-day word, a missing half-day word,
    // minute 61 and trailing text are all refused.
    const Case cases[] = {
        {K("오후") + " 8:00:00", true, 20, 0, 0},
        {K("오전") + " 12:04:09", true, 0, 4, 9},
        {K("오후") + " 12:30:00", true, 12, 30, 0},
        {K("오전") + " 13:00:00", false, 0, 0, 0},
        {"8:00:00", false, 0, 0, 0},
        {K("오후") + " 8:61:00", false, 0, 0, 0},
        {K("오후") + " 8:00:00x", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        LocalDateTime t;
        EXPECT_EQ(ParseLongTime(c.text, t), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ((std::vector<int>{t.hour, t.minute, t.second}), (std::vector<int>{c.hour, c.minute, c.second}));
        }
    }
    const LocalDateTime at{2026, 12, 16, 19, 59, 30, 0};
    LocalDateTime back;
    ASSERT_TRUE(ParseDateTimeText(DateTimeText(at), back));
    EXPECT_EQ(DateTimeText(back), DateTimeText(at));
    EXPECT_FALSE(ParseDateTimeText("2026-12-16", back));
    // A second is 1/86400 of a day and has no exact double, so the way back must round; cutting
    // off the fraction could lose a second. The leap day at one second past midnight tries the
    // same with a tiny fraction.
    EXPECT_EQ(DateTimeText(FromOleDate(ToOleDate(at))), DateTimeText(at));
    EXPECT_EQ(DateTimeText(FromOleDate(ToOleDate(LocalDateTime{2024, 2, 29, 0, 0, 1, 0}))),
              DateTimeText(LocalDateTime{2024, 2, 29, 0, 0, 1, 0}));
}

TEST(Random, BoundedDrawsStayInRange) {
    ScopedRandomSource seeded(std::make_unique<Mt19937Source>(42));
    // A bound of zero or less leaves no range to draw from and gives 0.
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomInt(-5), 0);
    for (int i = 0; i < 1000; ++i) {
        int v = RandomInt(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}

TEST(WindowTimer, ManualClockFiresWithoutBurstAndRestartsOnChange) {
    ScopedManualClock clock;
    std::vector<uint64_t> fired;
    WindowTimer t("test", [&] { fired.push_back(TickClock::Millis64()); });
    uint64_t t0 = TickClock::Millis64();
    t.Start(1000);
    // Expiries fall at 1000, 2000 and 3000; the next is due at 4000, past the 3500 reached here.
    EventLoop::AdvanceManual(3500);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0] - t0, 1000u);
    EXPECT_EQ(fired[2] - t0, 3000u);
    // A stall: the clock jumps without the loop running; the next expiry is re-based.
    TickClock::AdvanceMs(10000);
    fired.clear();
    // The clock now stands at 13500 with ten expiries overdue (4000 to 13000), yet one call is
    // made. The next one is due at 13500 + 1000 = 14500, so 14499 must stay quiet; the old plan
    // would have fired at 14000.
    EventLoop::AdvanceManual(1);
    EXPECT_EQ(fired.size(), 1u);
    EventLoop::AdvanceManual(998);  // re-based on the stalled present, not on the old plan
    EXPECT_EQ(fired.size(), 1u);
    EventLoop::AdvanceManual(1);
    EXPECT_EQ(fired.size(), 2u);
    // Changing the interval restarts the countdown from now.
    uint64_t changed = TickClock::Millis64() + 500;
    // Runs half of the old interval, to 15000, before the change. Had the countdown kept its start
    // at 14500, the new interval would end at 19500, inside the 4999 ms that must stay silent.
    EventLoop::AdvanceManual(500);
    t.SetInterval(5000);
    fired.clear();
    EventLoop::AdvanceManual(4999);
    EXPECT_TRUE(fired.empty());
    EventLoop::AdvanceManual(1);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0] - changed, 5000u);
}

TEST(TickClock, ElapsedIsWrapSafe) {
    // Plain modular differences, also for stamps 2^31 ticks old and more (an idle stretch of
    // about 249 days) and across the wrap at 2^32.
    const struct {
        uint32_t now, since, elapsed;
    } cases[] = {
        {5, 0xFFFFFFFBu, 10},
        {0x7FFFFFFFu, 0, 0x7FFFFFFFu},
        {0x80000000u, 0, 0x80000000u},
        {0x80000100u, 0, 0x80000100u},
        {0xFFFFFFFFu, 0, 0xFFFFFFFFu},
        {0x00000100u, 0x80000000u, 0x80000100u},
        {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u},
        {0, 1, 0xFFFFFFFFu},
        {1234, 1234, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TickElapsed(c.now, c.since), c.elapsed) << c.now << " " << c.since;
    // Starts 16 ticks before the wrap, so advancing by 32 carries the counter past zero to 16, and
    // the difference must still be 32.
    ScopedManualClock clock(0xFFFFFFF0u);
    uint32_t start = TickClock::Ticks();
    TickClock::Advance(0x20);
    EXPECT_GE(TickElapsed(TickClock::Ticks(), start), 0x20u);
}

// Inside a main-loop pass the clock answers the pass's tick, so nothing stamped during the
// pass is later than the tick the lists are updated with; a nested pass keeps it.
TEST(TickClock, PassHoldsItsTick) {
    ScopedManualClock clock(500);
    {
        const TickClock::Pass pass;
        EXPECT_EQ(pass.Tick(), 500u);
        TickClock::Advance(3);
        EXPECT_EQ(TickClock::Ticks(), 500u);
        {
            // The clock itself is at 503 by now. The inner pass must not pick that up, and its end
            // must not release the tick the outer pass still holds.
            const TickClock::Pass inner;
            EXPECT_EQ(inner.Tick(), 500u);
        }
        TickClock::Advance(1);
        EXPECT_EQ(TickClock::Ticks(), 500u);
    }
    // Once the outer pass ends, the 3 + 1 ticks that went by inside it become visible.
    EXPECT_EQ(TickClock::Ticks(), 504u);
}

TEST(HugePageArena, StartsOnlyWhenWantedAndTheKernelOffersHugePages) {
    // The brackets mark the kernel's active choice. A text without brackets names no choice and is
    // treated like an empty one, even though it lists the same words.
    struct Case {
        bool wanted;
        const char* setting;
        bool on;
        const char* says;
    } cases[] = {
        {false, "[always] madvise never\n", false, "off by [SERVER] HUGEPAGES: the world's objects use ordinary pages"},
        {true, "always madvise [never]\n", false, "transparent huge pages are never in the kernel"},
        {true, "", false, "the kernel offers no transparent huge pages"},
        {true, "always madvise never", false, "the kernel offers no transparent huge pages"},
        {true, "[always] madvise never\n", true, "(kernel setting always)"},
        {true, "always [madvise] never\n", true, "(kernel setting madvise)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        THugePageArena arena;
        const std::string line = arena.Start(c.wanted, c.setting, 4 << 20);
        EXPECT_NE(line.find(c.says), std::string::npos) << line;
        // A kernel built without transparent huge pages refuses the advice: the arena stays off.
        if (c.on && !arena.On()) {
            EXPECT_NE(line.find("refused"), std::string::npos) << line;
        }
        if (!c.on) {
            EXPECT_FALSE(arena.On());
        }
        // Allocation has to work with the arena off as well; the block then comes from elsewhere
        // and Owns denies it.
        void* p = arena.Allocate(100);
        EXPECT_EQ(arena.Owns(p), arena.On());
        arena.Free(p, 100);
    }
}

TEST(HugePageArena, HandsOutWholeLinesReusesFreedBlocksAndFallsBackWhenFull) {
    THugePageArena arena;
    arena.Start(true, "[always]", THugePageArena::kHugePageBytes);
    if (!arena.On()) GTEST_SKIP() << "this kernel has no transparent huge pages";
    void* a = arena.Allocate(100);
    void* b = arena.Allocate(1);
    EXPECT_TRUE(arena.Owns(a) && arena.Owns(b));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    // Sizes are rounded up to 64-byte lines: 100 bytes take two, so the next block starts 128
    // bytes further on.
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 128);
    std::memset(a, 0xAB, 100);
    arena.Free(a, 100);
    // 65 bytes also round up to two lines, which is why the freed block of 100 fits.
    EXPECT_EQ(arena.Allocate(65), a) << "a block of two lines waits for the next object of two lines";
    // One byte over the limit bypasses the arena even though it still has room.
    void* big = arena.Allocate(THugePageArena::kLargestBlock + 1);
    EXPECT_FALSE(arena.Owns(big));
    arena.Free(big, THugePageArena::kLargestBlock + 1);
    // The region runs out: the ordinary allocator takes over, and its blocks are freed to it.
    std::vector<void*> blocks;
    // Begins at what is already used and counts how many blocks of 4096 bytes still fit, so the
    // allocation after the loop is the first that cannot.
    for (size_t used = arena.UsedBytes(); used + 4096 <= THugePageArena::kHugePageBytes; used += 4096)
        blocks.push_back(arena.Allocate(4096));
    for (void* p : blocks) EXPECT_TRUE(arena.Owns(p));
    void* past = arena.Allocate(4096);
    EXPECT_FALSE(arena.Owns(past));
    arena.Free(past, 4096);
    for (void* p : blocks) arena.Free(p, 4096);
    // Freed blocks are reused last in, first out, so the block freed at the end of the loop comes
    // back first.
    EXPECT_EQ(arena.Allocate(4096), blocks.back());
}
