// The '@' command frame: the words a command reads and which row of a table a word 0 runs.
#include "common/PlayerFixture.h"
#include "common/TranslationTable.h"

#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "player/UUserCommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CommandWords, ReadsWordsNumbersRestsAndTheLastWord) {
    struct Case {
        const char* line;
        std::vector<std::string> words;  // words 0.. as read; the rest must be empty
        int restOf;
        std::string rest;
        std::string last;
    };
    const Case cases[] = {
        {"@BAN Doyun go home now", {"@BAN", "Doyun", "go", "home", "now"}, 1, " go home now", "now"},
        // Two blanks make an empty word; an empty word has no rest behind it.
        {"@BAN  Doyun", {"@BAN", "", "Doyun"}, 1, "", "Doyun"},
        {"@GUILD a b", {"@GUILD", "a", "b"}, 2, "", "b"},
        // The rest starts behind the word's own place, though its text occurs inside word 0 too.
        {"@ab ab c", {"@ab", "ab", "c"}, 1, " c", "c"},
        {"@BAN AN bye", {"@BAN", "AN", "bye"}, 1, " bye", "bye"},
        {"@x x x y", {"@x", "x", "x", "y"}, 2, " y", "y"},
        {"@x ", {"@x"}, 0, " ", "@x"},
        // What follows the sixteenth word belongs to no word, but the rest still holds it.
        {"@w 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",
         {"@w", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15"},
         14,
         " 15 16 17",
         "15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const TCommandWords w(c.line);
        EXPECT_EQ(w.Line(), c.line);
        for (int n = 0; n < TCommandWords::kCount; ++n)
            EXPECT_EQ(w[n], size_t(n) < c.words.size() ? c.words[size_t(n)] : "") << n;
        EXPECT_EQ(w.RestAfter(c.restOf), c.rest);
        EXPECT_EQ(w.LastWord(), c.last);
    }
    const TCommandWords n("@swk 12 -5 x 7x  ");
    EXPECT_EQ(n.Number(1), 12);
    EXPECT_EQ(n.Number(2), -5);
    EXPECT_EQ(n.Number(3), 0);
    EXPECT_EQ(n.Number(4), 0);
    EXPECT_EQ(n.Number(5), 0);  // empty
    EXPECT_EQ(n.Number(16), 0);
    EXPECT_EQ(n[-1], "");
    EXPECT_EQ(n[16], "");
    EXPECT_TRUE(n.Given(1));
    EXPECT_FALSE(n.Given(5));
    EXPECT_EQ(TCommandWords("@swk").UpperWord0(), "@SWK");
}

std::vector<std::string> ran;
void RanExact(TUser&, const TCommandWords& w) { ran.push_back("exact " + w[1]); }
void RanUpper(TUser&, const TCommandWords& w) { ran.push_back("upper " + w[1]); }
void RanKorean(TUser&, const TCommandWords& w) { ran.push_back("korean " + w[1]); }
void RanConfigured(TUser&, const TCommandWords& w) { ran.push_back("configured " + w[1]); }
void RanSecond(TUser&, const TCommandWords&) { ran.push_back("second"); }

struct SavedGameIni {
    TGameIni saved = GameIni();
    ~SavedGameIni() { GameIni() = saved; }
};

TEST(CommandTable, CaseRulesTranslatedAndConfiguredWordsFirstMatchRuns) {
    PlayerWorld world;
    world.AddMap(1);
    TUser* user = world.Login(1, "Sojin");
    ASSERT_NE(user, nullptr);
    SavedGameIni savedIni;
    // The translation gives the Korean word an ASCII form; ASCII words and configured words
    // never pass the table.
    ScopedTranslation installed(Translation({{K("@소환"), "@SUMMON"}, {"@SHOUT", "@YELL"}, {"@SERCHSKILL", "@NEVER"}}));
    const TUserCommand rows[] = {
        {"@swk", TCaseRule::Exact, TWordSource::Translated, nullptr, &RanExact},
        {"@SHOUT", TCaseRule::Upper, TWordSource::Translated, nullptr, &RanUpper},
        {K("@소환"), TCaseRule::Upper, TWordSource::Translated, nullptr, &RanKorean},
        {"", TCaseRule::Exact, TWordSource::Configured, &TGameIni::SERCHSKILL, &RanConfigured},
        {"@shout", TCaseRule::Exact, TWordSource::Translated, nullptr, &RanSecond},
    };
    struct Case {
        const char* line;
        const char* ran;  // nullptr: no row matched
    };
    const Case cases[] = {
        {"@swk 1", "exact 1"},       {"@SWK 1", nullptr},
        {"@SHOUT 2", "upper 2"},     {"@shout 3", "upper 3"},  // the first match runs, the later exact row never
        {"@ShOuT 4", "upper 4"},     {"@YELL 5", nullptr},
        {"@SUMMON 6", "korean 6"},   {"@summon 7", "korean 7"},
        {"@소환 8", nullptr},        {"@SERCHSKILL 9", "configured 9"},
        {"@serchskill 10", nullptr}, {"@NEVER 11", nullptr},
        {"@swk1", nullptr},          {"@", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ran.clear();
        const std::string line = Cp949FromUtf8(c.line);
        EXPECT_EQ(RunUserCommand(rows, *user, TCommandWords(line)), c.ran != nullptr);
        EXPECT_EQ(ran, c.ran ? std::vector<std::string>{c.ran} : std::vector<std::string>{});
    }
    // The configured word is read when matched: a changed setting takes the old word's place.
    GameIni().SERCHSKILL = "@FIND";
    ran.clear();
    EXPECT_TRUE(RunUserCommand(rows, *user, TCommandWords("@FIND x")));
    EXPECT_FALSE(RunUserCommand(rows, *user, TCommandWords("@SERCHSKILL x")));
    // An empty configured word matches nothing, not even an empty word 0.
    GameIni().SERCHSKILL.clear();
    EXPECT_FALSE(RunUserCommand(rows, *user, TCommandWords(" x")));
    EXPECT_EQ(ran, std::vector<std::string>{"configured x"});
}

}  // namespace
