// The login notice a player is shown on entering, the help texts read from the help folder
// (names, cuts, failures, lookups) and the quiz overview.
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "harness/ClientMessages.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svQuiz.h"
#include "gamedata/svSystemAlert.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

using harness::As;

// Combines a player world with a temporary folder, so a test can place notice files, log a player
// in and read the messages sent to that player's connection.
struct LoginNotice : ::testing::Test, PlayerWorld {
    testsupport::TempDir dir{true};
    TManager* map = AddMap(1, 200, 200);
    uint32_t nextId = 0;

    // Both files are deleted first, so an absent optional means no file, while an empty string
    // means a file with nothing in it. The two behave differently: an empty agreement still takes
    // precedence over the information.
    void Files(const std::optional<std::string>& agree, const std::optional<std::string>& info) {
        std::remove("GameAgree.TXT");
        std::remove("Information.TXT");
        if (agree) dir.Write("GameAgree.TXT", *agree);
        if (info) dir.Write("Information.TXT", *info);
    }
    // The notice windows a player got while logging in.
    std::vector<harness::SmShowWindow> Windows(TUser* u) {
        std::vector<harness::SmShowWindow> out;
        // As gives null for a record of another kind, so only the show-window messages are kept.
        for (const auto& r : Records(u->Connector->ConnectionId()))
            if (auto* w = As<harness::SmShowWindow>(r)) out.push_back(*w);
        return out;
    }
};

TEST_F(LoginNotice, TheAgreementWinsAndTheFirstLineIsTheCaption) {
    // The first line becomes the caption and every later line ends in a single carriage return,
    // even one that had no line break in the file: "a\nb" after the caption gives "a\rb\r".
    struct Case {
        const char* name;
        std::optional<std::string> agree, info;
        bool shown;
        uint8_t subKind;
        std::string caption, text;
    } cases[] = {
        {"both files", "Agree\r\nline 1\r\nline 2\r\n", "Info\r\nx\r\n", true, 3, "Agree", "line 1\rline 2\r"},
        {"the information alone", std::nullopt, K("한빛 골짜기") + "\r\na\nb", true, 2, K("한빛 골짜기"), "a\rb\r"},
        {"one line", std::nullopt, "Only", true, 2, "Only", ""},
        {"an empty agreement hides the information", "", "Info\r\nx\r\n", false, 0, "", ""},
        {"neither", std::nullopt, std::nullopt, false, 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files(c.agree, c.info);
        // Built after Files because the constructor reads the notice files. It is installed as the
        // global that the login uses, and replaced for each case.
        ScopedGlobal<TSystemAlert> alert{SystemAlert, std::make_unique<TSystemAlert>()};
        ++nextId;
        // Every case logs in with a new id and name, so messages from an earlier case are not
        // mixed into this one.
        TUser* u = Login(nextId, "Hanul" + std::to_string(nextId));
        ASSERT_NE(u, nullptr);
        const auto windows = Windows(u);
        if (!c.shown) {
            EXPECT_TRUE(windows.empty());
            EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), WK_NONE);
        } else {
            ASSERT_EQ(windows.size(), 1u);
            EXPECT_EQ(windows[0].ConfirmKind, CK_ALERT);
            EXPECT_EQ(windows[0].SubKind, c.subKind);
            EXPECT_EQ(windows[0].Caption, c.caption);
            EXPECT_EQ(windows[0].Text, c.text);
            // The window is recorded as the alert, so that only its answer closes it.
            EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), WK_ALERT);
            EXPECT_EQ(u->ShowWindowClass->GetSubKind(), c.subKind);
        }
        Logout(nextId);
    }
}

TEST_F(LoginNotice, APlayerWithAWindowOpenGetsNothing) {
    Files(std::nullopt, "Info\r\nx\r\n");
    TSystemAlert alert;
    TUser* u = Login(1, "Hanul");
    ASSERT_NE(u, nullptr);
    Records(1);
    for (uint8_t kind : {WK_HELP, WK_COUNT}) {
        // With another window already open, ShowTo must neither send a message nor overwrite the
        // recorded kind; otherwise the answer to the open window would no longer match what the
        // server expects.
        u->ShowWindowClass->SetWindowState(kind, 0);
        alert.ShowTo(*u);
        EXPECT_TRUE(Windows(u).empty());
        EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), kind);
    }
}

TEST_F(LoginNotice, AnOkClosesTheNoticeAndFreesThePlayer) {
    TUser* u = Login(1, "Hanul");
    ASSERT_NE(u, nullptr);
    for (uint8_t subKind : {WS_ALERTINFO, WS_ALERTAGREE}) {
        u->ShowWindowClass->SetWindowState(WK_ALERT, subKind);
        // Recording the alert window also sets the hold on the player. The answer has to undo both
        // the window state and the hold.
        ASSERT_EQ(u->boWindowHolds, 1);
        TickClock::Advance(31);
        // The answer carries the same confirm kind and sub kind the window was recorded with, for
        // the information and the agreement notice in turn.
        const auto body = harness::WriteWindowConfirm(CK_ALERT, subKind, 1);
        u->MessageProcess(body.data(), body.size());
        EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), WK_NONE) << int(subKind);
        EXPECT_EQ(u->boWindowHolds, 0);
    }
}

TEST_F(LoginNotice, AReloadReadsTheFilesAsTheyAreNow) {
    Files(std::nullopt, "Old\r\n");
    TSystemAlert alert;
    EXPECT_EQ(alert.Caption(), "Old");
    // The object was built while only the information existed. Adding the agreement changes
    // nothing until Reload, which then prefers it and reports the chosen file and its line count,
    // caption included.
    Files("New\r\nplease accept\r\n", "Old\r\n");
    EXPECT_EQ(alert.Reload(), ".\\GameAgree.TXT 2 lines");
    EXPECT_EQ(alert.AlertMode(), 1);
    EXPECT_EQ(alert.Caption(), "New");
    // A folder of the agreement's name is no agreement file.
    Files(std::nullopt, "Old\r\n");
    // Files has just deleted the agreement file, so its name is free for a folder. Reload passes
    // over it and falls back to the information, giving mode 0.
    std::filesystem::create_directory("GameAgree.TXT");
    EXPECT_EQ(alert.Reload(), ".\\Information.TXT 1 lines");
    EXPECT_EQ(alert.AlertMode(), 0);
    std::filesystem::remove("GameAgree.TXT");
}

// ---- help texts

struct HelpTexts : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedLogCapture log;
};

TEST_F(HelpTexts, KeysAndTextsOfTheFilesInByteOrder) {
    // The three kinds of line end in this text, a line feed, a lone carriage return and the pair,
    // all come out as the pair.
    dir.Write("help/b.txt", "one\ntwo\rthree\r\n");
    dir.Write("help/A.txt", "");
    dir.Write("help/CAPS.TXT", "never");
    dir.Write("help/c.txt.bak", "never");
    dir.Write("help/d.Txt", "never");
    THelpFiles help;
    // Only names ending in lower-case .txt are loaded, which leaves two of the five. The empty
    // file still counts as a record, and A sorts before b because its byte value is lower.
    ASSERT_EQ(help.Count(), 2);
    EXPECT_EQ(help.Records()[0].FileName, ".\\help\\A.txt");
    EXPECT_EQ(help.Records()[1].FileName, ".\\help\\b.txt");
    EXPECT_EQ(help.Records()[1].HelpText, "one\r\ntwo\r\nthree\r\n");
    // The lookup ignores letter case, in the folder part as well as in the file name.
    EXPECT_EQ(help.GetHelpText(".\\HELP\\B.TXT"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(help.GetHelpText(".\\help\\caps.txt"), "");
    EXPECT_EQ(help.GetHelpText(".\\help\\CAPS.TXT"), "") << "a capital extension is never loaded";
    EXPECT_EQ(log.Count("HelpFiles Not Found  .\\help\\CAPS.TXT"), 1u) << "one line a call";
    EXPECT_EQ(log.Count("HelpFiles Not Found  "), 2u);
    EXPECT_TRUE(log.Alerts().empty());
}

TEST_F(HelpTexts, ALongTextIsCutWholeCharactersAt4093Bytes) {
    // 4092 letters, then double-byte characters: the one at 4093 would be split.
    const std::string hangul = K("한");
    // The limit is 4093 bytes. Here 4092 letters plus a two-byte character would make 4094, so the
    // character is dropped whole; in the second file 4091 + 2 is exactly 4093 and it stays.
    dir.Write("help/long.txt", std::string(4092, 'x') + hangul + hangul + std::string(900, 'y'));
    dir.Write("help/exact.txt", std::string(4091, 'x') + hangul + std::string(900, 'y'));
    THelpFiles help;
    EXPECT_EQ(help.GetHelpText(".\\help\\long.txt"), std::string(4092, 'x'));
    EXPECT_EQ(help.GetHelpText(".\\help\\exact.txt"), std::string(4091, 'x') + hangul);
}

TEST_F(HelpTexts, LetterCaseIsFoldedOnlyOutsideDoubleByteCharacters) {
    // 0xB0 0x41 and 0xB0 0x61 are two characters whose trail bytes look like A and a.
    const std::string upper = "\xB0\x41", lower = "\xB0\x61";
    dir.Write("help/" + upper + ".txt", "upper");
    dir.Write("help/" + lower + ".txt", "lower");
    dir.Write("help/" + K("안내") + "Ab.txt", "mixed");
    THelpFiles help;
    ASSERT_EQ(help.Count(), 3);
    EXPECT_EQ(help.GetHelpText(".\\help\\" + upper + ".txt"), "upper\r\n");
    EXPECT_EQ(help.GetHelpText(".\\help\\" + lower + ".TXT"), "lower\r\n");
    // The letters after the Korean characters are single bytes, so Ab and aB do match.
    EXPECT_EQ(help.GetHelpText(".\\HELP\\" + K("안내") + "aB.txt"), "mixed\r\n");
}

TEST_F(HelpTexts, AnEntryThatCannotBeReadEndsTheReloadWithAnAlert) {
    dir.Write("help/a.txt", "kept");
    // A folder with a .txt name cannot be read as a file. Entries are taken in byte order, so
    // a.txt is already loaded and c.txt is never reached.
    std::filesystem::create_directories(dir.File("help/b.txt"));
    dir.Write("help/c.txt", "after");
    THelpFiles help;
    ASSERT_EQ(help.Count(), 1);
    EXPECT_EQ(help.GetHelpText(".\\help\\a.txt"), "kept\r\n");
    EXPECT_EQ(help.GetHelpText(".\\help\\c.txt"), "");
    ASSERT_EQ(log.Alerts().size(), 1u);
    EXPECT_EQ(log.Alerts()[0], "Can not Load Help Files: .\\help\\b.txt: Is a directory");
    EXPECT_EQ(help.LastReload(), "1 help text, then the reload stopped at .\\help\\b.txt: Is a directory");
    // A pipe would block a reader that waited for its writer: it is refused the same way.
    std::filesystem::remove(dir.File("help/b.txt"));
    ASSERT_EQ(::mkfifo(dir.File("help/b.txt").c_str(), 0600), 0);
    // The result is false, yet the texts read before the stop remain usable. Once the bad entry is
    // gone, the next reload reads both remaining files.
    EXPECT_FALSE(help.Reload());
    EXPECT_EQ(help.Count(), 1);
    std::filesystem::remove(dir.File("help/b.txt"));
    EXPECT_TRUE(help.Reload());
    EXPECT_EQ(help.Count(), 2);
}

TEST_F(HelpTexts, AMissingFolderIsSilentAndALookupNeverOpensItsArgument) {
    THelpFiles help;
    EXPECT_EQ(help.Count(), 0);
    EXPECT_TRUE(help.Reload());
    EXPECT_TRUE(log.Alerts().empty());
    EXPECT_FALSE(log.Contains("Help"));
    // Files that appear after the reload, or outside the folder, are not looked at.
    dir.Write("help/late.txt", "late");
    dir.Write("outside.txt", "outside");
    // Lookups compare the name with the loaded keys only. These files exist by now, but the table
    // was filled before they were written, so each name gives an empty text, including the one
    // with a parent-folder step.
    for (const char* name : {".\\help\\late.txt", "help/late.txt", ".\\help\\..\\outside.txt", "outside.txt"})
        EXPECT_EQ(help.GetHelpText(name), "") << name;
    // A help "folder" that is a file is a listing failure.
    std::filesystem::remove_all(dir.File("help"));
    dir.Write("help", "a file");
    // Unlike a missing folder, which counts as a successful empty load, this returns false and
    // raises one alert.
    EXPECT_FALSE(help.Reload());
    EXPECT_EQ(log.Alerts().size(), 1u);
}

// ---- quiz

TEST(Quiz, TheOverviewAfterOnlyTheQuestionIsSet) {
    TQuizSystem quiz;
    EXPECT_FALSE(quiz.IsRunning());
    quiz.SetQuestion(K("하늘은 무슨 색?"));
    // Fields not yet set still get their line, with an empty value or a 0 for the count. The text
    // ends with a NUL that is part of its length; it is added as a one-character string because
    // appending the literal "\0" would add nothing.
    const std::string expected = std::string("\xA2\xC0") + K("퀴즈설명") + "\xA2\xC0\r" + K("문제 : ") +
                                 K("하늘은 무슨 색?") + "\r" + K("정답 : ") + "\r" + K("상품 : ") + "\r" +
                                 K("갯수 : ") + "0\r" + std::string(1, '\0');
    EXPECT_EQ(quiz.GetQuizText(), expected);
    quiz.SetAnswer(K("파랑"));
    quiz.SetPrize("GOLD", 50);
    const std::string text = quiz.GetQuizText();
    EXPECT_NE(text.find(K("상품 : ") + "GOLD\r" + K("갯수 : ") + "50\r"), std::string::npos);
}

// ---- start-up

TEST(NoticeHelpStartup, TheGameDataStartMakesAndFreesAllThree) {
    testsupport::TempDir dir(true);
    ClearDataFaults();
    ScopedLogCapture log;
    dir.Write("DontChar.TXT", "GM\r\n");
    dir.Write("Information.TXT", "Caption\r\nline\r\n");
    dir.Write("help/a0.txt", "a");
    WriteOneItemAndOneArt(dir);
    GlobalInstances tables;
    ASSERT_TRUE(GameDataStartup(tables));
    // Start-up fills the three globals and shutdown must leave all three empty again, so a second
    // start begins from nothing.
    ASSERT_TRUE(SystemAlert && HelpFiles && QuizSystem);
    EXPECT_EQ(SystemAlert->Caption(), "Caption");
    EXPECT_EQ(HelpFiles->GetHelpText(".\\help\\A0.TXT"), "a\r\n");
    EXPECT_EQ(QuizSystem->PrizeCount(), 0);
    GameDataShutdown(tables);
    EXPECT_FALSE(SystemAlert || HelpFiles || QuizSystem);
    // This test has no fixture to restore the shared settings and faults, so it does that itself
    // for the tests after it.
    GameIni() = TGameIni();
    ClearDataFaults();
}

}  // namespace
