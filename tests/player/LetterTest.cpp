// The letter store (its file read, taken from and written back) and the notes players send
// each other, with the refusal and sender lists.
#include "common/PlayerFixture.h"
#include "common/FileSizeLimit.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "gamedata/svPrison.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "player/uLetter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using testsupport::TempDir;

// The sources are UTF-8 while letters, notes and answers carry CP949, so Korean text is converted
// here before it goes into a file or is compared with what the server holds.
std::string C(const char* utf8) { return Cp949FromUtf8(utf8); }
// This is the header as the store writes it. Tests comparing whole files need it byte for byte, CR
// LF included, whereas reading skips the first line whatever it says.
const std::string kHeader = "YEAR,MONTH,DAY,HOUR,MIN,SEC,SENDER,RECEIVER,SAYSTRING\r\n";

// A letter as one comparable line: "sender>receiver y-m-d h:n:s text".
std::string Show(const TLetterData& l) {
    // The numbers are not padded, so nine o'clock on January 2 shows as "2024-1-2 9:0:0". The
    // stamps of the notes further down are padded.
    const LocalDateTime& d = l.LetterDate;
    return l.SenderName + ">" + l.ReceiverName + " " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
           std::to_string(d.day) + " " + std::to_string(d.hour) + ":" + std::to_string(d.minute) + ":" +
           std::to_string(d.second) + " " + l.SayString;
}
// The order is kept, so comparing two of these lists also checks the order the store holds its
// letters in.
std::vector<std::string> Show(const std::vector<TLetterData>& letters) {
    std::vector<std::string> out;
    for (const auto& l : letters) out.push_back(Show(l));
    return out;
}

// A good line placed behind a faulty one tells skipping from stopping: after a line with an empty
// field it is still read, after a bad number or date it is not. That is why some cases put the
// good line on both sides and still expect a single letter.
TEST(LetterFile, ReadingTakesWholeLinesSkipsIncompleteOnesAndStopsAtABadNumberOrDate) {
    const std::string good = "2024,1,2,9,0,0,Sojin,Hanul,hi\r\n";
    const std::string kept = "Sojin>Hanul 2024-1-2 9:0:0 hi";
    struct Case {
        const char* what;
        std::string lines;
        std::vector<std::string> letters;
        int endLine = 0;  // the line that ended the reading, as the log names it
    } cases[] = {
        {"commas stay in the text", "2024,3,4,5,6,7,Bora,Hanul,a,b,,c,\r\n", {"Bora>Hanul 2024-3-4 5:6:7 a,b,,c,"}},
        {"an empty text is a letter", "2024,1,1,0,0,0,Bora,Hanul,\r\n", {"Bora>Hanul 2024-1-1 0:0:0 "}},
        {"a line without CR", "2024,1,2,9,0,0,Sojin,Hanul,hi", {kept}},
        {"an empty sender is skipped", "2024,1,1,9,0,0,,Hanul,x\r\n" + good, {kept}},
        {"an empty receiver is skipped", "2024,1,1,9,0,0,Sojin,,x\r\n" + good, {kept}},
        {"an empty number is skipped", "2024,1,,9,0,0,Sojin,Hanul,x\r\n" + good, {kept}},
        {"a short line is skipped", "2024,1,1,9,0,0,Sojin\r\n\r\n" + good, {kept}},
        {"year x ends the reading", good + "x,1,1,9,0,0,Sojin,Hanul,late\r\n" + good, {kept}, 3},
        {"a blank before a number ends it", good + "2024, 1,1,9,0,0,Sojin,Hanul,late\r\n", {kept}, 3},
        {"February 30 ends it", good + "2024,2,30,9,0,0,Sojin,Hanul,late\r\n" + good, {kept}, 3},
        {"February 29 of a leap year is a date",
         "2024,2,29,9,0,0,Sojin,Hanul,hi\r\n",
         {"Sojin>Hanul 2024-2-29 9:0:0 hi"}},
        {"February 29 of another year ends it", good + "2023,2,29,9,0,0,Sojin,Hanul,late\r\n", {kept}, 3},
        {"month 70000 ends it", good + "2024,70000,1,9,0,0,Sojin,Hanul,late\r\n", {kept}, 3},
        {"month 65537 is not month 1", good + "2024,65537,1,9,0,0,Sojin,Hanul,late\r\n", {kept}, 3},
        {"a negative day ends it", good + "2024,1,-1,9,0,0,Sojin,Hanul,late\r\n", {kept}, 3},
        {"hour 24 ends it", good + "2024,1,1,24,0,0,Sojin,Hanul,late\r\n", {kept}, 3},
        {"second 60 ends it", good + "2024,1,1,23,59,60,Sojin,Hanul,late\r\n", {kept}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture has to stand before the store, because the constructor already reads the
        // file and logs what it met.
        ScopedLogCapture log;
        // The store opens the file by its bare name, so this directory has to be the working one.
        // Declared before the store, it also outlives it.
        TempDir dir(true);
        dir.Write("UserLetter.TXT", kHeader + c.lines);
        TLetterManager store(7, 1000, "UserLetter.TXT");
        // A store writes its file back when it is destroyed; only the reading matters here.
        store.SetSaveOnDestroy(false);
        EXPECT_EQ(Show(store.Letters()), c.letters);
        EXPECT_EQ(log.Contains("UserLetter.TXT line " + std::to_string(c.endLine) + ": not a letter"), c.endLine != 0);
        EXPECT_EQ(log.Count("are not read"), c.endLine != 0 ? 1u : 0u);
    }
}

TEST(LetterFile, TheHeaderIsSkippedAndLongFieldsAreCutAtACharacterBoundary) {
    TempDir dir(true);
    const std::string han = C("한");  // two bytes
    // The Korean character takes bytes 18 and 19 of the name, and in the text below bytes 4095 and
    // 4096. A cut between its two bytes would leave half a character, so the expected values drop
    // it whole.
    const std::string longName = std::string(17, 'n') + han;
    const std::string longText = std::string(4094, 't') + han + "tail";
    // The first line is a well-formed letter on purpose: that it is missing from the count shows
    // the header is skipped by its place, not by its content.
    dir.Write("UserLetter.TXT", "2024,1,1,9,0,0,Sojin,Hanul,header\r\n2024,1,1,9,0,0," + longName + "," + longName +
                                    "," + longText + "\r\n");
    TLetterManager store(7, 1000, "UserLetter.TXT");
    store.SetSaveOnDestroy(false);
    ASSERT_EQ(store.Count(), 1u);
    const TLetterData& l = store.Letters()[0];
    EXPECT_EQ(l.SenderName, std::string(17, 'n'));
    EXPECT_EQ(l.ReceiverName, std::string(17, 'n'));
    EXPECT_EQ(l.SayString, std::string(4094, 't'));
    EXPECT_EQ(store.KeepDays, 7);
    EXPECT_EQ(store.MaxLetters, 1000);
    EXPECT_EQ(store.FileName, "UserLetter.TXT");
}

TEST(LetterStore, TakesAReceiversLettersLatestDayFirstAndOnlyHis) {
    TempDir dir(true);
    dir.Write("UserLetter.TXT", kHeader +
                                    "2024,1,5,9,0,0,Sojin,Hanul,middle\r\n"
                                    "2024,1,9,9,0,0,Sojin,Bora,for Bora\r\n"
                                    "2023,12,31,23,0,0,Doyun,Hanul,oldest\r\n"
                                    "2025,1,1,0,0,0,Bora,Hanul,latest\r\n"
                                    "2024,1,5,8,0,0,Bora,hanul,other case\r\n"
                                    "2024,2,1,9,0,0,Sojin,Hanul2,longer name\r\n");
    TLetterManager store(7, 1000, "UserLetter.TXT");
    store.SetSaveOnDestroy(false);

    std::vector<TLetterData> taken;
    // Without a list to fill the call fails and takes nothing, so the letters are not lost: the
    // count is still 6.
    EXPECT_FALSE(store.TakeLetters("Hanul", nullptr));
    EXPECT_EQ(store.Count(), 6u);
    ASSERT_TRUE(store.TakeLetters("Hanul", &taken));
    // Names match exactly, so "hanul" and "Hanul2" keep their letters. The three taken come by
    // date across the years, 2025, 2024, 2023, not in the order of the file.
    EXPECT_EQ(Show(taken),
              (std::vector<std::string>{"Bora>Hanul 2025-1-1 0:0:0 latest", "Sojin>Hanul 2024-1-5 9:0:0 middle",
                                        "Doyun>Hanul 2023-12-31 23:0:0 oldest"}));
    // Taking removes the letters, so a second call finds none. A call that fails leaves the
    // caller's list alone, neither cleared nor extended, hence still 3 entries below.
    EXPECT_FALSE(store.TakeLetters("Hanul", &taken));
    EXPECT_FALSE(store.TakeLetters("Nobody", &taken));
    EXPECT_EQ(taken.size(), 3u);
    // What is left is in the store's order: receivers by their bytes, then by day.
    EXPECT_EQ(Show(store.Letters()),
              (std::vector<std::string>{"Sojin>Bora 2024-1-9 9:0:0 for Bora", "Sojin>Hanul2 2024-2-1 9:0:0 longer name",
                                        "Bora>hanul 2024-1-5 8:0:0 other case"}));
}

TEST(LetterStore, CompareLettersOrdersByReceiverBytesThenDayButNotTime) {
    auto letter = [](std::string receiver, int day, int hour) {
        TLetterData l;
        l.ReceiverName = std::move(receiver);
        l.LetterDate = {2024, 1, day, hour, 0, 0, 0};
        return l;
    };
    EXPECT_LT(CompareLetters(letter("Bora", 9, 0), letter("Hanul", 1, 0)), 0);
    // The bytes have to be compared as unsigned: as signed ones those above 127 are negative and
    // the Korean name would come before "Z".
    EXPECT_LT(CompareLetters(letter("Z", 1, 0), letter(C("한"), 1, 0)), 0);  // bytes above 127 sort last
    EXPECT_LT(CompareLetters(letter("Hanul", 1, 23), letter("Hanul", 2, 0)), 0);
    EXPECT_GT(CompareLetters(letter("Hanul", 2, 0), letter("Hanul", 1, 23)), 0);
    // A result of 0 does not mean the same letter, only the same receiver and day; midnight and 23
    // o'clock compare equal.
    EXPECT_EQ(CompareLetters(letter("Hanul", 1, 0), letter("Hanul", 1, 23)), 0);
}

TEST(LetterStore, SavingWritesTheLeftLettersAndAnEmptyStoreDeletesTheFile) {
    TempDir dir(true);
    const std::string lines =
        "2024,12,31,23,59,59,Hanul,Sojin,ok\r\n2024,1,1,9,0,0,Sojin,Hanul," + C("환영합니다") + ",!\r\n";
    // The letters are written in the wrong order, Sojin's before Hanul's, and under a foreign
    // header, so the result below shows that the store sorts and writes its own header.
    dir.Write("UserLetter.TXT", "any header\r\n" + lines);
    {
        TLetterManager store(7, 1000, "UserLetter.TXT");
        // The file is emptied while the store lives; whatever is in it after the block can only
        // come from the destructor's save.
        dir.Write("UserLetter.TXT", "");
    }
    // The letters come back in the store's order, the header as the writer puts it.
    EXPECT_EQ(dir.Read("UserLetter.TXT"), kHeader + "2024,1,1,9,0,0,Sojin,Hanul," + C("환영합니다") +
                                              ",!\r\n2024,12,31,23,59,59,Hanul,Sojin,ok\r\n");
    {
        TLetterManager store(7, 1000, "UserLetter.TXT");
        std::vector<TLetterData> taken;
        EXPECT_TRUE(store.TakeLetters("Hanul", &taken));
        // Taking letters changes only the store in memory; the file follows at the next save.
        EXPECT_TRUE(store.SaveToFile("UserLetter.TXT"));
        EXPECT_EQ(dir.Read("UserLetter.TXT"), kHeader + "2024,12,31,23,59,59,Hanul,Sojin,ok\r\n");
        EXPECT_TRUE(store.TakeLetters("Sojin", &taken));
        // With nothing left to write the save deletes the file and returns false, so here false is
        // no sign of a failed write.
        EXPECT_FALSE(store.SaveToFile("UserLetter.TXT"));
        EXPECT_FALSE(dir.Exists("UserLetter.TXT"));
        // A stale file is put back under the empty store: the destructor has to delete it too, or
        // letters already taken would be handed out again at the next start.
        dir.Write("UserLetter.TXT", kHeader + "2024,1,1,9,0,0,Sojin,Hanul,stale\r\n");
    }
    EXPECT_FALSE(dir.Exists("UserLetter.TXT"));
    // A data check leaves the file as it found it.
    dir.Write("UserLetter.TXT", kHeader);
    {
        TLetterManager store(7, 1000, "UserLetter.TXT");
        // The file holds only a header, so the store is empty and would delete it at the end of
        // the block if saving stayed on.
        store.SetSaveOnDestroy(false);
    }
    EXPECT_TRUE(dir.Exists("UserLetter.TXT"));
}

// Lines the reading did not take are written back as they were, after the letters; a store
// holding only such lines keeps its file.
TEST(LetterStore, LinesNotReadSurviveTheStop) {
    // The line constants differ in their ends: this one and the later ones carry their CR LF, the
    // skipped and the bad one get theirs where the file is put together.
    const std::string bora = "2024,1,2,9,0,0,Sojin,Bora,hi\r\n";
    const std::string skipped = "2024,1,1,9,0,0,,Hanul,no sender";
    const std::string bad = "2024,2,30,9,0,0,Sojin,Hanul,late";
    const std::string later = "2024,3,1,9,0,0,Sojin,Hanul,one\r\n2024,3,2,9,0,0,Dana,Hanul,two\r\n";
    struct Case {
        const char* what;
        bool takeBora;
        std::string letterLine;  // what is left of the letters read
    } cases[] = {
        {"letters left", false, bora},
        {"every letter taken", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLogCapture log;
        TempDir dir(true);
        dir.Write("UserLetter.TXT", kHeader + skipped + "\r\n" + bora + bad + "\r\n" + later);
        {
            TLetterManager store(7, 1000, "UserLetter.TXT");
            EXPECT_EQ(store.Count(), 1u);
            EXPECT_TRUE(
                log.Contains("UserLetter.TXT line 4: not a letter's date and time; the lines from here on are "
                             "not read (3 lines kept unread)"));
            EXPECT_TRUE(log.Contains("1 lines missing a field skipped and kept unread, the first at line 2"));
            std::vector<TLetterData> taken;
            if (c.takeBora) {
                EXPECT_TRUE(store.TakeLetters("Bora", &taken));
            }
        }
        EXPECT_EQ(dir.Read("UserLetter.TXT"), kHeader + c.letterLine + skipped + "\r\n" + bad + "\r\n" + later);
    }
}

// The letter file is private; what a write cut short by a crash left goes at the next start.
TEST(LetterStore, TheFileIsOwnerOnlyAndLeftoversOfACrashAreRemoved) {
    ScopedLogCapture log;
    TempDir dir(true);
    dir.Write("UserLetter.TXT.tmp4242", "half a file");
    // The name shares the letter file's beginning but has no ".tmp" part, so the cleaning must not
    // touch it.
    dir.Write("UserLetter.TXT.other", "not ours");
    TLetterManager store(7, 1000, "UserLetter.TXT");
    store.RemoveLeftoverFiles();
    EXPECT_FALSE(dir.Exists("UserLetter.TXT.tmp4242"));
    EXPECT_TRUE(dir.Exists("UserLetter.TXT.other"));
    EXPECT_TRUE(log.Contains("UserLetter.TXT.tmp4242, left by a write cut short"));
    // The letters come from memory and no letter file exists yet, so the mode checked below is
    // that of a newly made file, not one inherited.
    store.LoadFromBytes(kHeader + "2024,1,2,9,0,0,Sojin,Bora,hi\r\n");
    ASSERT_TRUE(store.SaveToFile("UserLetter.TXT"));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("UserLetter.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A letter file shipped readable by all is owner-only after the stop's write.
TEST(LetterStore, AnExistingFileBecomesOwnerOnly) {
    TempDir dir(true);
    dir.Write("UserLetter.TXT", kHeader + "2024,1,2,9,0,0,Sojin,Bora,hi\r\n");
    // The mode is set explicitly, so the test starts from a file readable by others whatever the
    // process's umask is.
    ASSERT_EQ(::chmod(dir.File("UserLetter.TXT").c_str(), 0644), 0);
    { TLetterManager store(7, 1000, "UserLetter.TXT"); }
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("UserLetter.TXT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.Read("UserLetter.TXT"), kHeader + "2024,1,2,9,0,0,Sojin,Bora,hi\r\n");
}

TEST(LetterStore, ASaveCutOffHalfWayKeepsTheOldFileAndSaysSo) {
    ScopedLogCapture log;
    TempDir dir(true);
    std::string lines;
    // Each line is 39 or 40 bytes long, so with the header the file comes to about 2,000 bytes,
    // well beyond the 512 allowed further down.
    for (int i = 0; i < 50; ++i) lines += "2024,1,1,9,0,0,Sojin,Hanul" + std::to_string(i) + ",some text\r\n";
    const std::string old = kHeader + "2024,1,1,9,0,0,Sojin,Hanul,old\r\n";
    dir.Write("UserLetter.TXT", kHeader + lines);
    TLetterManager store(7, 1000, "UserLetter.TXT");
    // Otherwise the destructor would write once more, this time without the size limit.
    store.SetSaveOnDestroy(false);
    // The file on disk now differs from what the store holds, so finding this text afterwards
    // proves that the failed save did not replace it.
    dir.Write("UserLetter.TXT", old);

    // A file size limit makes the write stop half way, as a full disk would.
    const bool ok = testsupport::UnderFileSizeLimit(512, [&] { return store.SaveToFile("UserLetter.TXT"); });

    EXPECT_FALSE(ok);
    EXPECT_EQ(dir.Read("UserLetter.TXT"), old);
    EXPECT_TRUE(log.Contains("Cannot write UserLetter.TXT"));
    // A failed save does not drop the letters, so a later save could still write them.
    EXPECT_EQ(store.Count(), 50u);
}

// Players on the town map (1), the beginners' map (0) and a prison map (3), the local time
// held still for the notes' stamps.
struct NoteTest : ::testing::Test, PlayerWorld {
    TempDir dir{true};  // the prison registry writes its file at its end
    // Members are destroyed in reverse order: standing after the directory, the registry can still
    // write its file there.
    ScopedGlobal<TPrisonClass> registry{PrisonClass, std::make_unique<TPrisonClass>()};
    TManager* town = AddMap(1, 600, 600);
    TManager* beginners = AddMap(0, 100, 100);
    TManager* prison = AddMap(3, 100, 100);
    // This is the moment set in the constructor, as a note shows it: two-digit year, each part
    // padded. The two have to be changed together.
    const std::string stamp = "26/03/04 05:06:07";

    NoteTest() {
        // The prison is told by this flag; the beginners' map gets none here and is registered
        // under number 0.
        prison->boPrison = 1;
        SetManualNow(LocalDateTime{2026, 3, 4, 5, 6, 7, 0});
    }
    // The held clock is global and would stay stopped for the tests that run after this one.
    ~NoteTest() override { SetManualNow(std::nullopt); }

    // The id gives the cell, (50, 10 + id), so players with different ids never share one. What
    // the login sent is read away, so the first Heard call returns only what came afterwards.
    TUser* Player(uint32_t id, const std::string& name, uint8_t serverId = 1) {
        TUser* u = LoginAt(id, name, serverId, 50, uint16_t(10 + id));
        Messages(id);
        return u;
    }
    // What the player was told: chat lines as "style text", notes as "note stamp text".
    std::vector<std::string> Heard(uint32_t id) {
        // Messages of other kinds are passed over, so an empty result means no note and no chat
        // line in styles 0 to 3, not that nothing was sent.
        std::vector<std::string> out;
        for (const auto& m : Messages(id)) {
            const harness::ServerRecord r = m.Read();
            if (const auto* note = harness::As<harness::SmNote>(r))
                out.push_back("note " + note->Stamp + " " + note->Text);
            const auto* chat = harness::As<harness::SmChatMessage>(r);
            // A record that is no chat line leaves the pointer null, and the loop does not start.
            // The style is found by trying the colours of 0 to 3; a line in other colours is left
            // out.
            for (uint8_t style = 0; chat && style < 4; ++style) {
                uint16_t fore = 0, back = 0;
                ChatStyleColors(style, fore, back);
                if (fore == chat->Fore && back == chat->Back) {
                    out.push_back(std::to_string(style) + " " + chat->Text);
                    break;
                }
            }
        }
        return out;
    }
    // A chat line as typed (UTF-8 here, CP949 for the server).
    static void Say(TUser* u, const std::string& line) { u->UserSay(Cp949FromUtf8(line)); }
    // What Heard returns for exactly one note. The text says which copy it is: the writer's own
    // begins with the receiver and a quotation mark, the receiver's with the writer and ">".
    std::vector<std::string> Note(const std::string& text) { return {"note " + stamp + " " + text}; }
    // Style 2 is the one refusals and confirmations come in.
    static std::vector<std::string> System(const std::string& text) { return {"2 " + text}; }
};
using Lines = std::vector<std::string>;

TEST_F(NoteTest, ARefusedWriterReachesEverybodyButTheRefusingPlayerUntilHeAcceptsAgain) {
    TUser* hanul = Player(1, "Hanul");
    TUser* bora = Player(2, "Bora");
    Player(3, "Doyun");

    Say(hanul, "@쪽지 Bora hi there");
    EXPECT_EQ(Heard(1), Note("Bora\" hi there"));
    EXPECT_EQ(Heard(2), Note("Hanul> hi there"));
    // A delivered note enters the writer's name in the receiver's list, and that entry is what
    // later allows the receiver to refuse him.
    EXPECT_EQ(bora->LetterSenderList, Lines{"Hanul"});
    EXPECT_TRUE(hanul->LetterSenderList.empty());

    Say(bora, "@쪽지거부 Hanul");
    EXPECT_EQ(Heard(2), System(C("Hanul님에 대하여 쪽지거부가 설정되었습니다")));
    // The refusal is kept with the refused writer, under the name of the one who refused, so his
    // own list decides whether his next note goes out. He is not told of it.
    EXPECT_EQ(hanul->LetterRefuseList, Lines{"Bora"});
    EXPECT_TRUE(Heard(1).empty());

    Say(hanul, "@쪽지 Bora again");
    EXPECT_EQ(Heard(1), System(C("Bora님이 쪽지를 거부했습니다")));
    EXPECT_TRUE(Heard(2).empty());
    // The refusal holds for Bora alone; a note to somebody else still arrives.
    Say(hanul, "@쪽지 Doyun hey");
    EXPECT_EQ(Heard(1), Note("Doyun\" hey"));
    EXPECT_EQ(Heard(3), Note("Hanul> hey"));

    Say(bora, "@쪽지수신 Hanul");
    EXPECT_EQ(Heard(2), System(C("Hanul님에 대하여 쪽지수신이 설정되었습니다")));
    EXPECT_TRUE(hanul->LetterRefuseList.empty());
    Say(hanul, "@쪽지 Bora back");
    EXPECT_EQ(Heard(2), Note("Hanul> back"));
}

TEST_F(NoteTest, RefusingOnlyReachesARecentWriterAndTheSwitchesAnswerInTheirOwnStyle) {
    TUser* hanul = Player(1, "Hanul");
    TUser* bora = Player(2, "Bora");

    Say(bora, "@쪽지거부 Hanul");  // Hanul never wrote to Bora
    Say(bora, "@쪽지거부 Bora");
    Say(bora, "@쪽지수신 Bora");
    // Refusing somebody who never wrote, or naming oneself, changes nothing and gets no answer,
    // whereas a name not online is answered below.
    EXPECT_TRUE(Heard(2).empty());
    EXPECT_TRUE(hanul->LetterRefuseList.empty());
    Say(bora, "@쪽지거부 Nobody");
    Say(bora, "@쪽지수신 Nobody");
    EXPECT_EQ(Heard(2), (Lines{"2 " + C("현재 사용자에 없습니다"), "2 " + C("현재 사용자에 없습니다")}));

    // Without a name the same word is a switch for the player's notes as a whole: it changes his
    // own flag, not a list, and is answered in style 0 instead of 2.
    Say(bora, "@쪽지거부");
    EXPECT_EQ(bora->boAcceptNote, 0);
    EXPECT_EQ(Heard(2), Lines{"0 " + C("쪽지거부설정")});
    Say(bora, "@쪽지수신");
    EXPECT_EQ(bora->boAcceptNote, 1);
    EXPECT_EQ(Heard(2), Lines{"0 " + C("쪽지수신설정")});
}

TEST_F(NoteTest, FiveRefusalsSilenceAWriterAndASixthTellsHim) {
    TUser* hanul = Player(1, "Hanul");
    std::vector<TUser*> others;
    for (uint32_t i = 0; i < 6; ++i) {
        others.push_back(Player(10 + i, "P" + std::to_string(i)));
        // Each of the six has to get a note first, since only a recent writer can be refused.
        Say(hanul, "@쪽지 " + others.back()->Name + " hello");
    }
    for (uint32_t i = 0; i < 5; ++i) Say(others[i], "@쪽지거부 Hanul");
    // The confirmations and the earlier notes are read away, so the checks below see only the
    // lines that follow.
    for (uint32_t i = 0; i < 6; ++i) Messages(10 + i);
    Messages(1);
    EXPECT_EQ(hanul->LetterRefuseList, (Lines{"P0", "P1", "P2", "P3", "P4"}));

    // P5 has not refused him. The note fails because five names are in the writer's list, and that
    // blocks him towards everybody.
    Say(hanul, "@쪽지 P5 blocked");
    EXPECT_EQ(Heard(1), System("5" + C("명 이상의 수신거부로 인해 쪽지를 보낼 수 없습니다")));
    EXPECT_TRUE(Heard(15).empty());

    // The list is full, so P5's name is not added. P5 still gets the usual confirmation, and only
    // this time does the writer hear that he cannot send notes.
    Say(others[5], "@쪽지거부 Hanul");
    EXPECT_EQ(Heard(1), System(C("쪽지를 보낼 수 없습니다.")));
    EXPECT_EQ(Heard(15), System(C("Hanul님에 대하여 쪽지거부가 설정되었습니다")));
    EXPECT_EQ(hanul->LetterRefuseList.size(), 5u);
}

TEST_F(NoteTest, TheListsKeepFiveNamesTheNewestWriterInFront) {
    TUser* bora = Player(2, "Bora");
    for (const char* n : {"a", "b", "c", "d", "e"}) bora->AddLetterSender(n);
    // While there is room, names are added at the back.
    EXPECT_EQ(bora->LetterSenderList, (Lines{"a", "b", "c", "d", "e"}));
    bora->AddLetterSender("f");
    // In a full list the new name goes to the front and the last one, "e", drops out.
    EXPECT_EQ(bora->LetterSenderList, (Lines{"f", "a", "b", "c", "d"}));
    bora->AddLetterSender("c");
    // A name already in the list keeps its place; writing again does not bring "c" forward.
    EXPECT_EQ(bora->LetterSenderList, (Lines{"f", "a", "b", "c", "d"}));
    EXPECT_TRUE(bora->IsLetterSender("f"));
    EXPECT_FALSE(bora->IsLetterSender("e"));
    EXPECT_FALSE(bora->IsLetterSender("F"));

    // The refusal list takes a name only once, and the removal of the unknown "z" below changes
    // nothing. A doubled name would count twice towards the five that silence a writer.
    for (const char* n : {"x", "y", "x"}) bora->AddLetterRefuse(n);
    EXPECT_EQ(bora->LetterRefuseList, (Lines{"x", "y"}));
    bora->DelLetterRefuse("z");
    bora->DelLetterRefuse("x");
    EXPECT_EQ(bora->LetterRefuseList, Lines{"y"});
    EXPECT_TRUE(Heard(2).empty());
}

TEST_F(NoteTest, ANoteIsRefusedByTheWritersPlaceOrTheReceiversState) {
    TUser* bora = Player(2, "Bora");
    // An empty receiver stands for the bare word, "*" for the writer's own name, which exists only
    // once the loop has made him. Both are passed over without an answer.
    struct Case {
        const char* what;
        uint8_t senderMap;
        std::string receiver;
        uint8_t accepts;
        int32_t level;
        Lines answer;
    } cases[] = {
        {"no receiver", 1, "", 1, 0, {}},
        {"the writer himself", 1, "*", 1, 0, {}},
        {"on a prison map", 3, "Bora", 1, 0, System(C("유배지에서는 쪽지를 보낼 수 없습니다"))},
        {"on the beginners' map", 0, "Bora", 1, 0, System(C("초보마을에서는 쪽지를 보낼 수 없습니다"))},
        {"to a player not online", 1, "Nobody", 1, 0, System(C("Nobody님은 접속되어 있지 않습니다."))},
        {"to a player refusing notes", 1, "Bora", 0, 0, System(C("Bora님은 수신거부 상태입니다"))},
        {"to a game master refusing notes", 1, "Bora", 0, 101,
         System(C("- Bora - 죄송합니다. 지금은 유저님의 쪽지에 답할 수 없습니다"))},
    };
    uint32_t id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bora->boAcceptNote = c.accepts;
        bora->SysopLevel = c.level;
        // The writers of earlier cases stay online, so each case logs in a new one, ids 21 to 27,
        // on the map it asks for.
        ++id;
        TUser* writer = Player(id, "W" + std::to_string(id), c.senderMap);
        ASSERT_NE(writer, nullptr);
        const std::string receiver = c.receiver == "*" ? writer->Name : c.receiver;
        Say(writer, receiver.empty() ? "@쪽지" : "@쪽지 " + receiver + " text");
        EXPECT_EQ(Heard(id), c.answer);
        EXPECT_TRUE(Heard(2).empty());
        // A refused note must not enter the writer in the list either, or Bora could refuse
        // somebody whose note never reached her.
        EXPECT_TRUE(bora->LetterSenderList.empty());
    }
}

// Each letter a player takes at its start is shown to it as a note with the letter's stamp.
TEST_F(NoteTest, LettersTakenAtTheStartAreShownAsNotesOnce) {
    // This directory hides the fixture's member of the same name. The store declared after it is
    // destroyed first and can still write Bora's letter there.
    TempDir dir(true);
    dir.Write("UserLetter.TXT", kHeader + "2024,1,1,9,0,0,Sojin," + "Hanul," + C("환영합니다") +
                                    "\r\n2024,3,1,18,30,5,Doyun,Hanul,later, with a comma\r\n"
                                    "2024,1,1,9,0,0,Sojin,Bora,for Bora\r\n");
    // The store has to be in place before the login, because that is when a player's letters are
    // taken.
    ScopedGlobal<TLetterManager> store{LetterManager, std::make_unique<TLetterManager>(7, 1000, "UserLetter.TXT")};
    // The login sends other lines as well; only the notes count here.
    auto notes = [&](uint32_t id) {
        Lines out;
        for (const std::string& line : Heard(id))
            if (line.rfind("note ", 0) == 0) out.push_back(line);
        return out;
    };

    // The fixture's Player would read away the login's messages, and the notes among them, so the
    // login is called directly.
    TUser* hanul = LoginAt(1, "Hanul", 1, 50, 50);
    ASSERT_NE(hanul, nullptr);
    // The letter of March comes before that of January, in the order the store hands them out,
    // latest day first.
    EXPECT_EQ(notes(1), (Lines{"note 24/03/01 18:30:05 Doyun> later, with a comma",
                               "note 24/01/01 09:00:00 Sojin> " + C("환영합니다")}));
    EXPECT_EQ(hanul->LetterList.size(), 2u);
    EXPECT_EQ(store->Count(), 1u);
    Logout(1);
    LoginAt(1, "Hanul", 1, 50, 50);
    // The first login took the letters out of the store, so the second finds none; Bora's is still
    // there but is not shown to Hanul.
    EXPECT_TRUE(notes(1).empty());
}

}  // namespace
