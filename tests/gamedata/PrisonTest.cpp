// The prison registry: term codes, the refusals of each operation in their order, the info
// text, served time, and the file across saves and restarts.
#include "gamedata/svPrison.h"

#include "common/TestSupport.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "platform/Cp949.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <map>

namespace {

// The registry's texts are in code page 949 while these sources hold UTF-8, so expected texts are
// converted before they are compared byte by byte.
std::string C(const char* utf8) { return Cp949FromUtf8(utf8); }

// The four refusals say, in order: give a user name, the user is already held, the user is not
// held, the time setting is wrong. An empty string means the operation was accepted.
const std::string kNoName = C("사용자 이름을 지정해 주세요");
const std::string kHeld = C("이미 수감된 사용자입니다");
const std::string kNotHeld = C("수감되어 있는 사용자가 아닙니다");
const std::string kBadTerm = C("시간설정이 잘못되었습니다");
// The spelling ElaspedTime and the closing comma belong to the file format; saved rows end in a
// comma as well.
const char* const kHeader = "UserName,PrisonTime,ElaspedTime,PrisonType,Reason,";

// Copies the entries, so a list taken earlier still shows the old state after the registry changes
// or is freed.
std::vector<TPrisonData> Entries(const TPrisonClass& p) {
    std::vector<TPrisonData> out;
    for (int32_t i = 0; i < p.Count(); ++i) out.push_back(*p.GetByIndex(i));
    return out;
}

// A line break at the end adds no empty line: "a\r\nb\r\n" gives two lines. If the last line has
// no break, find returns npos, substr stops at the end of the text and the loop finishes.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> out;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find("\r\n", at);
        out.push_back(bytes.substr(at, end - at));
        at = end == std::string::npos ? bytes.size() : end + 2;
    }
    return out;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const testsupport::TempDir& dir) {
    // Keyed by path, so two snapshots compare equal whatever order the folder is walked in.
    // Folders are entered with a marker, which makes a newly created empty folder count as a
    // change too.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
        files[e.path().string()] =
            e.is_regular_file() ? dir.Read(std::filesystem::relative(e.path(), dir.Path()).string()) : "<dir>";
    return files;
}

// As the data check runs: no log file either, so whatever the check reports reaches no file.
struct ScopedCheckData {
    // These initializers run before the constructor body, so they hold the settings from before it
    // switches them.
    bool was = CheckDataMode, logFiles = LogFilesEnabled();
    ScopedCheckData() {
        CheckDataMode = true;
        SetLogFilesEnabled(false);
    }
    ~ScopedCheckData() {
        CheckDataMode = was;
        SetLogFilesEnabled(logFiles);
    }
};

// Each registry in its own folder, so that the save at its end stays there.
struct PrisonTest : ::testing::Test {
    testsupport::TempDir dir{true};
    // Time moves only when a test advances it, which lets the tests stop one tick short of a save.
    ScopedManualClock clock{1000};
    ScopedLogCapture log;
};

// A codes start at three days and double with each step: A1 is 4320 minutes, A3 is 4320 * 4 =
// 17280, A19 is 4320 * 2^18 = 1132462080, and A20 no longer fits 32 bits. A0 counts as A1. B codes
// are plain days, so B1491308 is the last that fits. M2 gives two days, but M5 only three. Small
// letters and a blank before the number are accepted; negative numbers, trailing letters and the C
// kind are not.
TEST_F(PrisonTest, TermCodes) {
    struct Case {
        const char* code;
        int64_t minutes;  // 0: refused
    } cases[] = {{"A1", 4320},        {"A3", 17280},
                 {"A19", 1132462080}, {"A20", 0},
                 {"A0", 4320},        {"B2", 2880},
                 {"M5", 4320},        {"m2", 2880},
                 {"a 2", 8640},       {"X9", 0},
                 {"B0", 0},           {"B-5", 0},
                 {"M-1", 0},          {"B1491308", 2147483520},
                 {"B1491309", 0},     {"", 0},
                 {"C90", 0},          {"B2x", 0}};
    TPrisonClass p;
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each case, because a name already held is refused before its code is
        // looked at.
        const std::string name = "P" + std::to_string(n++);
        EXPECT_EQ(TPrisonClass::TermMinutes(c.code), c.minutes) << c.code;
        EXPECT_EQ(p.AddPrisoner(name, c.code, "r"), c.minutes > 0 ? "" : kBadTerm) << c.code;
        const TPrisonData* e = p.FindPrisoner(name);
        ASSERT_EQ(e != nullptr, c.minutes > 0) << c.code;
        if (e) {
            // The code is stored as typed, so "a 2" keeps its small letter and its blank.
            EXPECT_EQ(*e, (TPrisonData{name, int32_t(c.minutes), 0, c.code, "r"})) << c.code;
        }
    }
}

// The name is checked first, then whether the prisoner is held, and the term code last. Several
// cases break two rules at once to show which refusal wins.
TEST_F(PrisonTest, RefusalsComeInOrderAndChangeNothing) {
    TPrisonClass p;
    ASSERT_EQ(p.AddPrisoner("Doyun", "A1", "first"), "");
    // A19 is 1132462080 minutes. Adding it a second time would give 2264924160, above the 32-bit
    // limit of 2147483647, which the case "add time beyond 32 bits" relies on.
    ASSERT_EQ(p.AddPrisoner("Near", "A19", ""), "");
    // 35 bytes is the longest name accepted; one more is refused like a blank name.
    const std::string longest(35, 'n');
    using Op = std::function<std::string()>;
    struct Case {
        const char* what;
        // Held as a call to make later, so each operation runs inside the loop, after the entries
        // have been copied for comparison.
        Op op;
        std::string refusal;
    } cases[] = {
        {"add, no name", [&] { return p.AddPrisoner("", "X", ""); }, kNoName},
        {"add, a name the file cannot hold", [&] { return p.AddPrisoner(longest + "n", "A1", ""); }, kNoName},
        {"add, a name with a comma", [&] { return p.AddPrisoner("Do,yun", "A1", ""); }, kNoName},
        {"add, a name with a line break", [&] { return p.AddPrisoner("Do\nyun", "A1", ""); }, kNoName},
        {"add, held before a bad code", [&] { return p.AddPrisoner("Doyun", "X", ""); }, kHeld},
        {"add, bad code", [&] { return p.AddPrisoner("Hanul", "X", ""); }, kBadTerm},
        {"remove, no name", [&] { return p.DelPrisoner(""); }, kNoName},
        {"remove, not held", [&] { return p.DelPrisoner("Hanul"); }, kNotHeld},
        {"edit, no name", [&] { return p.EditPrisoner("", "X", ""); }, kNoName},
        {"edit, not held before a bad code", [&] { return p.EditPrisoner("Hanul", "X", "r"); }, kNotHeld},
        {"edit, bad code", [&] { return p.EditPrisoner("Doyun", "B0", "r"); }, kBadTerm},
        {"add time, no name", [&] { return p.AddPrisonTime("", "X", ""); }, kNoName},
        {"add time, not held", [&] { return p.AddPrisonTime("Hanul", "X", ""); }, kNotHeld},
        {"add time, bad code", [&] { return p.AddPrisonTime("Doyun", "M-1", "r"); }, kBadTerm},
        {"add time beyond 32 bits", [&] { return p.AddPrisonTime("Near", "A19", "r"); }, kBadTerm},
        {"set time, no name", [&] { return p.SetPrisonTime("", "5", ""); }, kNoName},
        {"set time, not held", [&] { return p.SetPrisonTime("Hanul", "5", ""); }, kNotHeld},
    };
    const std::vector<TPrisonData> before = Entries(p);
    for (const Case& c : cases) {
        EXPECT_EQ(c.op(), c.refusal) << c.what;
        // Checked after every case, since they all work on the same registry and a change by one
        // would blur the next.
        EXPECT_EQ(Entries(p), before) << c.what;
    }
    EXPECT_EQ(p.AddPrisoner(longest, "A1", ""), "");

    // What the accepted changes keep and replace.
    ASSERT_EQ(p.AddElapsedTime("Doyun", 100), 4220);
    // An edit starts the term afresh: b1 gives 1440 minutes, served time falls back to 0, and the
    // blank reason leaves the old one in place.
    EXPECT_EQ(p.EditPrisoner("Doyun", "b1", ""), "");
    EXPECT_EQ(*p.FindPrisoner("Doyun"), (TPrisonData{"Doyun", 1440, 0, "b1", "first"}));
    p.AddElapsedTime("Doyun", 40);
    // Adding time extends the term, 1440 + 1440 = 2880, and keeps the 40 served minutes. Code and
    // reason are replaced by the new ones.
    EXPECT_EQ(p.AddPrisonTime("Doyun", "B1", "second"), "");
    EXPECT_EQ(*p.FindPrisoner("Doyun"), (TPrisonData{"Doyun", 2880, 40, "B1", "second"}));
    // Sets plain minutes instead of a code and marks the entry with type C. The negative term is
    // stored without a refusal, and the served 40 minutes stay.
    EXPECT_EQ(p.SetPrisonTime("Doyun", " -5", ""), "");  // taken as it stands
    EXPECT_EQ(*p.FindPrisoner("Doyun"), (TPrisonData{"Doyun", -5, 40, "C", "second"}));
    EXPECT_EQ(p.DelPrisoner("Doyun"), "");
    EXPECT_EQ(p.FindPrisoner("Doyun"), nullptr);
    // Near and the 35-byte name are left.
    EXPECT_EQ(p.Count(), 2);
}

TEST_F(PrisonTest, InfoTextAndServedTime) {
    TPrisonClass p;
    ASSERT_EQ(p.AddPrisoner("Doyun", "A1", ""), "");
    EXPECT_EQ(p.AddElapsedTime("Doyun", 100), 4220);
    // 4320 minutes are 3 days. The 4220 left are 2 * 1440 + 22 * 60 + 20, hence 2 days, 22 hours
    // and 20 minutes.
    EXPECT_EQ(p.GetPrisonInfo("Doyun"), C("수감시간(3일0시간0분) 남은시간(2일22시간20분)"));
    EXPECT_EQ(p.GetPrisonInfo("Hanul"), "");
    // The result for a name that is not held is 0, the same as for a prisoner just released, so a
    // caller cannot tell the two apart by it.
    EXPECT_EQ(p.AddElapsedTime("Hanul", 1), 0);
    // Past the term the remainder shows as nothing left.
    p.SetPrisonTime("Doyun", "61", "");
    EXPECT_EQ(p.GetPrisonInfo("Doyun"), C("수감시간(0일1시간1분) 남은시간(0일0시간0분)"));
    // Served time that reaches the term exactly frees the prisoner.
    p.SetPrisonTime("Doyun", "103", "");
    // 102 of 103 minutes leave 1. The next minute reaches the term, and AddElapsedTime removes the
    // entry itself.
    EXPECT_EQ(p.AddElapsedTime("Doyun", 2), 1);
    EXPECT_EQ(p.AddElapsedTime("Doyun", 1), 0);
    EXPECT_EQ(p.FindPrisoner("Doyun"), nullptr);
    // Served minutes stop at the 32-bit bounds instead of turning round.
    ASSERT_EQ(p.AddPrisoner("Long", "A1", ""), "");
    p.SetPrisonTime("Long", "2147483647", "");
    // The true remainder, 2147483647 + 2147483648, does not fit 32 bits and is held at INT_MAX.
    // The second call would push the served time below INT_MIN, and it stays there instead.
    EXPECT_EQ(p.AddElapsedTime("Long", INT_MIN), INT_MAX);
    EXPECT_EQ(p.AddElapsedTime("Long", INT_MIN), INT_MAX);
    EXPECT_EQ(p.FindPrisoner("Long")->ElaspedTime, INT_MIN);
}

TEST_F(PrisonTest, PeriodicSaveCreatesTheFileAndARestartRestoresEverything) {
    std::vector<TPrisonData> saved;
    {
        TPrisonClass p;
        // The reason contains text shaped like a row of its own. Written unchanged, it would add a
        // prisoner Hanul to the file. Comma, carriage return and line feed each become one blank,
        // hence the double blanks expected below.
        ASSERT_EQ(p.AddPrisoner("Doyun", "A1", "spam, flood\r\nHanul,1,0,A1,x"), "");
        ASSERT_EQ(p.SetPrisonTime("Doyun", "90", ""), "");
        ASSERT_EQ(p.AddPrisoner("Bora", "B1", "x"), "");
        // The term is now 1440 + 2880 = 4320 while the stored code is B2, worth 2880 alone. A
        // restart that worked the term out from the code would lose a day.
        ASSERT_EQ(p.AddPrisonTime("Bora", "B2", ""), "");
        ASSERT_EQ(p.AddPrisoner("Sojin", "M1", "x"), "");
        p.SetPrisonTime("Sojin", "2120000000", "");
        p.AddElapsedTime("Bora", 7);
        // The breaking characters are blanks in memory too, so a restart changes nothing.
        EXPECT_EQ(p.FindPrisoner("Doyun")->Reason, "spam  flood  Hanul 1 0 A1 x");
        saved = Entries(p);
        // The clock has not moved since the registry was built, so this is one tick short of the
        // first save.
        TickClock::Advance(TPrisonClass::kSaveInterval - 1);
        p.Update(CurTick());
        EXPECT_FALSE(dir.Exists("Prison.SDB"));
        TickClock::Advance(1);
        p.Update(CurTick());
        ASSERT_TRUE(dir.Exists("Prison.SDB"));
        const std::vector<std::string> lines = Lines(dir.Read("Prison.SDB"));
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0], kHeader);
        EXPECT_EQ(lines[1], "Doyun,90,0,C,spam  flood  Hanul 1 0 A1 x,");
        // Changes after the save reach the file when the registry is freed.
        p.AddPrisoner("Hanul", "B3", "late");
        saved.push_back(*p.FindPrisoner("Hanul"));
    }
    // Loading happens in the constructor.
    TPrisonClass again;
    EXPECT_EQ(Entries(again), saved);
    EXPECT_EQ(again.FindPrisoner("Doyun")->PrisonTime, 90);
    EXPECT_EQ(again.FindPrisoner("Bora")->PrisonTime, 4320);
    EXPECT_EQ(again.FindPrisoner("Sojin")->PrisonTime, 2120000000);
}

// A term of 90 stays 90 although its code A1 would give 4320. A blank or zero term is worked out
// from the code, B2 to 2880 and b1 to 1440, while type C has no length of its own and stays at 0.
// Of two rows with the same name the first is kept, and a name of 36 bytes is skipped; both are
// counted in the log.
TEST_F(PrisonTest, LoadTakesTheStoredTermAndTheCodeOnlyWhereItIsBlank) {
    dir.Write("Prison.SDB", std::string(kHeader) +
                                "\r\nBlank,,3,B2,r,\r\nZero,0,0,b1,,\r\nMinutes,0,5,C,,\r\nStored,90,1,A1,,\r\n"
                                "Blank,5,5,A1,again,\r\n" +
                                std::string(36, 'L') + ",1,0,A1,,\r\n");
    TPrisonClass p;
    EXPECT_EQ(Entries(p), (std::vector<TPrisonData>{{"Blank", 2880, 3, "B2", "r"},
                                                    {"Zero", 1440, 0, "b1", ""},
                                                    {"Minutes", 0, 5, "C", ""},
                                                    {"Stored", 90, 1, "A1", ""}}));
    EXPECT_TRUE(log.Contains("1 repeated names"));
    EXPECT_TRUE(log.Contains("1 rows with a name too long"));
}

// A save keeps the headings found in the file, unknown ones such as Note included, and appends
// those it needs and does not find. Headings match without regard to case, so elaspedtime is not
// added again. The first column holds the row's name whatever its heading says.
TEST_F(PrisonTest, SavesUnderTheFilesHeaderAndAddTheMissingColumns) {
    struct Case {
        const char* header;
        const char* saved;
    } cases[] = {
        {"UserName,PrisonTime,Reason,Note,", "UserName,PrisonTime,Reason,Note,ElaspedTime,PrisonType,"},
        {"Name,elaspedtime,", "Name,elaspedtime,UserName,PrisonTime,PrisonType,Reason,"},
        // The first column names the row; it cannot hold a value as well.
        {"Reason,PrisonTime,UserName,", "UserName,Reason,PrisonTime,ElaspedTime,PrisonType,"},
    };
    for (const Case& c : cases) {
        // Overwrites the file from the previous round, so each header starts from a known state.
        dir.Write("Prison.SDB", std::string(c.header) + "\r\nOld,1,2,3,\r\n");
        std::vector<TPrisonData> saved;
        {
            TPrisonClass p;
            // With the loaded row gone, the saved file should hold the header and the three names
            // added next, four lines in all.
            p.DelPrisoner("Old");
            for (const char* name : {"Doyun", "Bora", "Hanul"}) ASSERT_EQ(p.AddPrisoner(name, "M2", name), "");
            p.SetPrisonTime("Bora", "77", "");
            p.AddElapsedTime("Hanul", 3);
            // Copied before the scope ends, because leaving it frees the registry and writes the
            // file.
            saved = Entries(p);
        }
        EXPECT_EQ(Lines(dir.Read("Prison.SDB"))[0], c.saved) << c.header;
        EXPECT_EQ(Lines(dir.Read("Prison.SDB")).size(), 4u) << c.header;
        TPrisonClass again;
        // Reading the file back under the changed header proves that each value went into the
        // column its heading names.
        EXPECT_EQ(Entries(again), saved) << c.header;
    }
}

TEST_F(PrisonTest, ReleasingTheSecondOfThreeLeavesTwoRows) {
    TPrisonClass p;
    for (const char* name : {"Doyun", "Bora", "Hanul"}) ASSERT_EQ(p.AddPrisoner(name, "B1", ""), "");
    // Serving the whole 1440 minutes releases Bora, the middle entry. The next save must drop its
    // row and keep the other two in order.
    ASSERT_EQ(p.AddElapsedTime("Bora", 1440), 0);
    TickClock::Advance(TPrisonClass::kSaveInterval);
    p.Update(CurTick());
    // Read while the registry still exists, so these lines come from the timed save and not from
    // the one at its end.
    const std::vector<std::string> lines = Lines(dir.Read("Prison.SDB"));
    EXPECT_EQ(lines, (std::vector<std::string>{kHeader, "Doyun,1440,0,B1,,", "Hanul,1440,0,B1,,"}));
}

// A folder bearing the file's name makes the write fail. The entries stay in memory, and once the
// folder is gone a later save writes them.
TEST_F(PrisonTest, AFailedSaveKeepsTheEntriesAndTheNextPeriodWritesThem) {
    TPrisonClass p;
    // Made after the start: a file that cannot be read at start is never written in that run.
    std::filesystem::create_directory(dir.File("Prison.SDB"));
    ASSERT_EQ(p.AddPrisoner("Doyun", "A1", "r"), "");
    const std::vector<TPrisonData> before = Entries(p);
    TickClock::Advance(TPrisonClass::kSaveInterval);
    p.Update(CurTick());
    EXPECT_TRUE(log.Contains("Save Failed"));
    EXPECT_EQ(Entries(p), before);
    std::filesystem::remove(dir.File("Prison.SDB"));
    // The failed attempt also starts a new period. There is no retry on the next Update: one tick
    // short of the full interval nothing is written, and one tick later the file appears.
    TickClock::Advance(TPrisonClass::kSaveInterval - 1);
    p.Update(CurTick());
    EXPECT_FALSE(dir.Exists("Prison.SDB"));
    TickClock::Advance(1);
    p.Update(CurTick());
    EXPECT_EQ(Lines(dir.Read("Prison.SDB")), (std::vector<std::string>{kHeader, "Doyun,4320,0,A1,r,"}));
}

TEST_F(PrisonTest, CheckingTheDataWritesNothing) {
    // Declared ahead of the registries so that it outlives them; the save at their end must run in
    // check mode as well.
    const ScopedCheckData checking;
    for (bool withFile : {false, true}) {
        if (withFile) dir.Write("Prison.SDB", std::string(kHeader) + "\r\nDoyun,90,0,C,r,\r\n");
        const auto before = Snapshot(dir);
        {
            TPrisonClass p;
            // Check mode still reads an existing file; it is only writing that is held back.
            EXPECT_EQ(p.Count(), withFile ? 1 : 0);
            // Together with the removal below this gives the registry changes worth saving, so an
            // unchanged folder means the save was really skipped.
            p.AddPrisoner("Hanul", "A1", "");
            p.DelPrisoner("Doyun");
            TickClock::Advance(TPrisonClass::kSaveInterval);
            p.Update(CurTick());
        }
        // Taken after the registry is gone, so loading, the timed save and the save at its end are
        // all covered.
        EXPECT_EQ(Snapshot(dir), before) << withFile;
    }
}

}  // namespace
