// The recovery folder: file names safe whatever bytes a character name holds, one file per
// character with its last record, damaged files kept aside, files removed on their answer.
#include "common/TestSupport.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uDBLink.h"
#include "frame/uRecovery.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace {

// Builds one database record by hand: the fill byte everywhere, then a name field of zeros, then
// the name's bytes cut to the field's width. The zeros must go in before the name, or the fill
// would read as part of a short name. A name that takes up the whole field has no zero after it.
std::vector<uint8_t> Record(const std::string& name, uint8_t fill) {
    std::vector<uint8_t> r(kDBRecordSize, fill);
    std::fill(r.begin(), r.begin() + kDBRecordNameWidth, 0);
    std::copy(name.begin(), name.begin() + std::ptrdiff_t(std::min(name.size(), kDBRecordNameWidth)), r.begin());
    return r;
}

// File is left empty, as for a record that has not come from a folder. The fill byte is what tells
// two records of one character apart.
TRecoveryRecord Rec(const std::string& name, uint8_t fill) { return {name, Record(name, fill), {}}; }

// A subfolder counts as an entry too, so "aside" shows up in the result. A folder that cannot be
// opened gives the same empty set as an empty one; a test that cares about the difference has to
// ask for existence itself.
std::set<std::string> Files(const std::string& folder) {
    std::set<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.insert(e->d_name);
        ::closedir(d);
    }
    return out;
}

// Gives 0 when the path cannot be read, so a missing file fails a comparison with 0600 or 0700 and
// does not pass unnoticed.
unsigned Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// Names a client, a gate or a damaged record could bring: path pieces, control bytes,
// CP949 bytes, the escape character itself, a full 20 bytes of 0xFF.
const std::vector<std::string> kHostileNames = {
    "Hong",
    "../../etc/passwd",
    "a/b\\c",
    "",
    ".",
    "..",
    "%41",
    "A%",
    "\r\nforged line",
    std::string(20, '\xFF'),
    "\xC8\xAB\xB1\xE6\xB5\xBF",
    "with space",
    "-dash-",
    std::string("nul\0in", 6),
    "CON",
    "*?<>|:\"",
};

}  // namespace

// The file name has to be a reversible code of the character name: distinct names give distinct
// files, and parsing gives back the same bytes. "%41" is in the list because, with its percent
// sign left as it is, it would come back as "A".
TEST(RecoveryFileName, EveryNameBecomesOneSafeFileNameAndComesBack) {
    std::set<std::string> seen;
    for (const std::string& name : kHostileNames) {
        // The order number is 7 for all names, so the difference between two files must come from
        // the name part alone.
        const std::string file = RecoveryFileName(7, name);
        SCOPED_TRACE(file);
        EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '%' ||
                   c == '-' || c == '.';
        }));
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_EQ(file.find(".."), std::string::npos);
        EXPECT_TRUE(seen.insert(file).second) << "two names share a file";
        uint32_t order = 0;
        std::string back;
        // Parsing refuses a name longer than the record's name field, so the way back is asked
        // only for names that fit. The longest in the list, 20 bytes of 0xFF, just does.
        if (name.size() <= kDBRecordNameWidth) {
            ASSERT_TRUE(ParseRecoveryFileName(file, order, back));
            EXPECT_EQ(order, 7u);
            EXPECT_EQ(back, name);
        }
    }
}

// A name has one accepted spelling, the one RecoveryFileName writes. If a second were taken, such
// as %41 for "A", two files with the same number could stand for the same character.
TEST(RecoveryFileName, OnlyTheOneSpellingOfANameIsTaken) {
    const char* rejected[] = {
        "000001-%41.rec",  // "A" is written as itself
        "000001-%c8.rec",  // hex digits are upper-case
        "000001-%G1.rec",
        "000001-%4.rec",
        "000001-%.rec",
        "000001-a b.rec",
        "000001-a.b.rec",
        "1-A.rec",  // six digits at least
        "00000x-A.rec",
        "000001A.rec",
        "000001-A.rec.tmp123",
        "000001-A.txt",
        ".rec",
        "",
        "000001-AAAAAAAAAAAAAAAAAAAAA.rec",  // 21 bytes: longer than the record's name field
    };
    for (const char* f : rejected) {
        uint32_t order = 0;
        std::string name;
        EXPECT_FALSE(ParseRecoveryFileName(f, order, name)) << f;
    }
    uint32_t order = 0;
    std::string name;
    // Six digits are the least, not a fixed width: seven are read in full here. The two escapes
    // give the bytes C8 and AB, while "_" and "x" stand for themselves.
    ASSERT_TRUE(ParseRecoveryFileName("1234567-%C8%AB_x.rec", order, name));
    EXPECT_EQ(order, 1234567u);
    EXPECT_EQ(name, "\xC8\xAB_x");
}

TEST(RecoveryFolder, WritesOneOwnerOnlyFilePerCharacterWithItsLastRecordInsideTheFolder) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("Recovery");
    ScopedLogCapture log;
    std::vector<TRecoveryRecord> records;
    // The fills run from 1 to 16, so the 0xAA of the later Hong record below matches none of them.
    for (size_t i = 0; i < kHostileNames.size(); ++i) records.push_back(Rec(kHostileNames[i], uint8_t(i + 1)));
    records.push_back(Rec("Hong", 0xAA));  // a later record of Hong replaces the first
    ASSERT_TRUE(WriteRecoveryRecords(folder, records));

    EXPECT_EQ(Files(dir.Path()), std::set<std::string>{"Recovery"}) << "nothing lands beside the folder";
    EXPECT_EQ(Mode(folder), 0700u);
    const std::vector<TRecoveryRecord> loaded = LoadRecoveryRecords(folder);
    // "nul\0in" is cut at its zero by the record's name field: its file does not match it.
    const size_t expected = kHostileNames.size() - 1;
    // Sixteen names went in and fifteen records come back. The folder then has sixteen entries:
    // fifteen files and the aside folder, which LoadRecoveryRecords made for the mismatched one.
    ASSERT_EQ(loaded.size(), expected);
    EXPECT_EQ(Files(folder).size(), expected + 1) << "the mismatched one went aside";
    // Seventeen records were handed over, but the first one of Hong is dropped before writing and
    // gets no line, which leaves sixteen.
    EXPECT_EQ(log.Count("Recovery: the record of"), kHostileNames.size()) << "one line per record written";
    for (const TRecoveryRecord& r : loaded) {
        EXPECT_EQ(Mode(r.File), 0600u) << r.File;
        EXPECT_EQ(r.Bytes.size(), kDBRecordSize);
        EXPECT_EQ(r.File.rfind(folder + "/", 0), 0u);
    }
    // Hong was both first and last in the input. Standing last here shows that the surviving
    // record takes the place of the later one, not of the one it replaced.
    EXPECT_EQ(loaded.back().Name, "Hong") << "in the order of the last records";
    EXPECT_EQ(loaded.back().Bytes, Record("Hong", 0xAA));
    EXPECT_EQ(std::count_if(loaded.begin(), loaded.end(), [](const TRecoveryRecord& r) { return r.Name == "Hong"; }),
              1);

    // Written again (the next stop could not save them either): still one file each, the
    // older files gone once the new ones stand.
    ASSERT_TRUE(WriteRecoveryRecords(folder, {Rec("Hong", 0xBB)}));
    // Only Hong was written this time, and the other fourteen are still there: a write replaces
    // the files of the characters it is given and leaves the rest alone.
    const std::vector<TRecoveryRecord> again = LoadRecoveryRecords(folder);
    ASSERT_EQ(again.size(), expected);
    EXPECT_EQ(again.back().Name, "Hong");
    EXPECT_EQ(again.back().Bytes, Record("Hong", 0xBB));
}

// A file is loaded only if its name parses, its size is exactly one record and the name inside
// matches the name of the file. Whatever fails one of these is moved to "aside" with a log line,
// so its bytes remain for a person to look at.
TEST(RecoveryFolder, DamagedFilesAreKeptAsideAndNeverLoaded) {
    testsupport::TempDir dir;
    // The vector from Record is a temporary that lives until the end of this statement, long
    // enough for the string to copy its bytes.
    dir.Write("Recovery/000001-Good.rec",
              std::string(reinterpret_cast<const char*>(Record("Good", 1).data()), kDBRecordSize));
    dir.Write("Recovery/000002-Short.rec", std::string(kDBRecordSize - 1, 'x'));
    dir.Write("Recovery/000003-Long.rec", std::string(kDBRecordSize + 1, 'x'));
    dir.Write("Recovery/000004-Empty.rec", "");
    const std::vector<uint8_t> other = Record("Other", 2);
    // This one has the right size and a well-formed file name; only the name inside the record
    // gives it away.
    dir.Write("Recovery/000005-Mine.rec", std::string(other.begin(), other.end()));
    dir.Write("Recovery/000006-Cut.rec.tmp4242", std::string(100, 'x'));
    dir.Write("Recovery/notes.txt", "x");
    const std::string folder = dir.File("Recovery");
    ScopedLogCapture log;

    const std::vector<TRecoveryRecord> loaded = LoadRecoveryRecords(folder);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].Name, "Good");
    EXPECT_EQ(loaded[0].Bytes, Record("Good", 1));
    EXPECT_EQ(Files(folder), (std::set<std::string>{"000001-Good.rec", "aside"}));
    EXPECT_EQ(Files(folder + "/aside"),
              (std::set<std::string>{"000002-Short.rec", "000003-Long.rec", "000004-Empty.rec", "000005-Mine.rec",
                                     "000006-Cut.rec.tmp4242", "notes.txt"}));
    EXPECT_EQ(Mode(folder + "/aside"), 0700u);
    // Six lines for six files: three of a wrong size, one with another character's record, one
    // unfinished temporary file and one that is no record at all.
    EXPECT_EQ(log.Count("kept aside"), 6u);
    EXPECT_TRUE(log.Contains("holds 4531 bytes, not 4532"));
    EXPECT_TRUE(log.Contains("holds the record of Other, not of Mine"));

    // A file of the same name damaged again later does not overwrite the one aside.
    dir.Write("Recovery/000002-Short.rec", "y");
    // Loading does not use files up, so Good is returned a second time. The new Short file finds
    // its name taken in the aside folder and gets ".1" added.
    EXPECT_EQ(LoadRecoveryRecords(folder).size(), 1u);
    EXPECT_TRUE(Files(folder + "/aside").count("000002-Short.rec.1"));

    // A missing folder holds nothing and is not made.
    EXPECT_TRUE(LoadRecoveryRecords(dir.File("None")).empty());
    EXPECT_FALSE(dir.Exists("None"));
}

// A positive answer deletes the record's file and a refusal moves it aside under its old name. The
// records must be the loaded ones, because these carry the path in File; those made by Rec have
// none.
TEST(RecoveryFolder, AFileGoesOnlyWhenItsAnswerCame) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("Recovery");
    ASSERT_TRUE(WriteRecoveryRecords(folder, {Rec("Saved", 1), Rec("Refused", 2)}));
    const std::vector<TRecoveryRecord> loaded = LoadRecoveryRecords(folder);
    ASSERT_EQ(loaded.size(), 2u);
    RecoveryRecordAnswered(loaded[0], true);
    RecoveryRecordAnswered(loaded[1], false);
    EXPECT_EQ(Files(folder), std::set<std::string>{"aside"});
    EXPECT_EQ(Files(folder + "/aside"), std::set<std::string>{"000002-Refused.rec"});
    EXPECT_TRUE(LoadRecoveryRecords(folder).empty()) << "a refused record is not sent again";
}

// A record the database refused is kept aside; the stop then writes a later record of the same
// character. The remedy (the kept file moved into the folder as it is named) neither replaces
// the later file nor sends the older record after it, whatever numbers the aside folder holds.
TEST(RecoveryFolder, AKeptRecordMovedIntoTheFolderIsSentBeforeALaterOne) {
    // With four records already aside, the kept file of Hong can have a higher number than a write
    // that looked only at the empty main folder would choose. The older record would then be
    // loaded after the newer one and overwrite it in the database.
    for (int othersAside : {0, 4}) {
        SCOPED_TRACE(std::to_string(othersAside) + " other records aside");
        testsupport::TempDir dir;
        const std::string folder = dir.File("Recovery");
        std::string why;
        for (int i = 0; i < othersAside; ++i)
            ASSERT_FALSE(KeepRefusedRecord(folder, Rec("Other" + std::to_string(i), 9), &why).empty()) << why;
        const std::string kept = KeepRefusedRecord(folder, Rec("Hong", 1), &why);
        ASSERT_FALSE(kept.empty()) << why;
        ASSERT_TRUE(WriteRecoveryRecords(folder, {Rec("Hong", 2)}));
        // The cut starts at the last slash and keeps it, so folder plus the rest is a complete
        // path with the file's own name.
        const std::string moved = folder + kept.substr(kept.rfind('/'));
        ASSERT_EQ(::rename(kept.c_str(), moved.c_str()), 0);
        std::vector<TRecoveryRecord> hong;
        for (TRecoveryRecord& r : LoadRecoveryRecords(folder))
            if (r.Name == "Hong") hong.push_back(std::move(r));
        // Loading does not merge two files of one character. Both are returned in number order,
        // and the later one wins by being sent last.
        ASSERT_EQ(hong.size(), 2u);
        EXPECT_EQ(hong.front().Bytes, Record("Hong", 1));
        EXPECT_EQ(hong.back().Bytes, Record("Hong", 2)) << "the newest is sent last";
    }
}

// The link here never comes up, so both records stay waiting. They count as recovered and as
// waiting at once, and UnansweredRecords returns them in file order with their File paths still
// set.
TEST(RecoveryFolder, TheDatabaseLinkSendsRecoveredRecordsFirstAndGivesUpWhatIsUnanswered) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("Recovery");
    ASSERT_TRUE(WriteRecoveryRecords(folder, {Rec("First", 1), Rec("Second", 2)}));
    TDBLink db(65536, 8192, nullptr);
    db.AddRecoveredRecords(LoadRecoveryRecords(folder));
    EXPECT_EQ(db.RecoveredWaiting(), 2u);
    EXPECT_EQ(db.WaitingRecordCount(), 2u);
    EXPECT_FALSE(db.IsLinkUp());
    EXPECT_GT(db.LinkDownSinceMs(), 0);
    EXPECT_NE(DBLinkWaitReason(db).find("the database link is down since "), std::string::npos);
    const std::vector<TRecoveryRecord> waiting = db.UnansweredRecords();
    ASSERT_EQ(waiting.size(), 2u);
    EXPECT_EQ(waiting[0].Name, "First");
    EXPECT_EQ(waiting[1].Bytes, Record("Second", 2));
    EXPECT_FALSE(waiting[0].File.empty());
    // Dropping clears the link's memory only. The files are left in the folder, so the next load
    // finds the records again.
    db.DropUnansweredRecords();
    EXPECT_EQ(db.WaitingRecordCount(), 0u);
    EXPECT_EQ(db.RecoveredWaiting(), 0u);
    EXPECT_TRUE(db.UnansweredRecords().empty());
    EXPECT_EQ(Files(folder).size(), 2u) << "the files stay until an answer comes";
}

// RunCommand returns the text of the ExitNow action unchanged, so the person at the console reads
// the result of the stop itself. Any other word tried after "exit" here gets a refusal.
TEST(RecoveryFolder, ExitNowIsAConsoleCommand) {
    TConsoleModel console;
    int called = 0;
    console.actions.ExitNow = [&] {
        ++called;
        return std::string("exit now: 3 records written");
    };
    EXPECT_EQ(console.RunCommand("exit now"), "exit now: 3 records written");
    EXPECT_EQ(called, 1);
    EXPECT_EQ(console.RunCommand("exit later"), "exit takes no argument");
    EXPECT_NE(std::string(TConsoleModel::CommandHelp()).find("exit now"), std::string::npos);
}
