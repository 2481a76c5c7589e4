// Quest conditions at their edges, and the quest window texts built from the summary table
// and the notice files.
#include "gamedata/svQuest.h"

#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "frame/SVLog.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/uLevelExp.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Fixture for the three quest kinds. The one map it adds has number 5, which is the second
// argument the kind 1 checks pass to CheckQuest.
struct QuestChecks : ::testing::Test, PlayerWorld {
    TManager* map = AddMap(5, 100, 100);
    TQuestClass quest;

    // Both lists are emptied first, so a case sees its own creatures and none left from the case
    // before. One id counter runs on across both lists, so no monster shares an id with an NPC;
    // the first object gets 10001 and x = 10 + 10001 % 50 = 11.
    void Fill(int monsters, int deadMonsters, int npcs) {
        map->MonsterList()->Clear();
        map->NpcList()->Clear();
        int32_t id = 10001;
        auto add = [&](TObjectList* list, uint8_t race, bool dead) {
            const int32_t own = id++;
            auto o = std::make_unique<TestObject>(map, own, uint16_t(10 + own % 50), 10, race);
            o->StartProcess();
            // State 3 is what the check takes for dead. It is set after StartProcess, so that
            // starting the object cannot overwrite it.
            if (dead) o->BasicData.State = 3;
            list->Append(std::move(o));
        };
        for (int i = 0; i < monsters; ++i) add(map->MonsterList(), RACE_MONSTER, false);
        for (int i = 0; i < deadMonsters; ++i) add(map->MonsterList(), RACE_MONSTER, true);
        for (int i = 0; i < npcs; ++i) add(map->NpcList(), RACE_NPC, false);
    }
};

TEST_F(QuestChecks, AClearedMapNamesWhatStillLives) {
    // The text names living creatures by kind, and a kind with nothing alive is left out. One live
    // monster among four dead gives MONSTER(1), while two dead monsters alone pass and leave the
    // caller's text as it was.
    struct Case {
        int monsters, dead, npcs;
        bool passes;
        std::string text;
    } cases[] = {
        {3, 0, 1, false, "MONSTER(3), NPC(1)" + K(" 생존")},
        {0, 0, 2, false, "NPC(2)" + K(" 생존")},
        {1, 4, 0, false, "MONSTER(1)" + K(" 생존")},
        {0, 2, 0, true, "before"},
    };
    for (const Case& c : cases) {
        Fill(c.monsters, c.dead, c.npcs);
        std::string text = "before";
        EXPECT_EQ(quest.CheckQuest(1, 5, text, nullptr), c.passes) << c.monsters << " " << c.npcs;
        EXPECT_EQ(text, c.text);
    }
    // A missing map fails the quest like a map with survivors, but writes no text, so a caller
    // cannot rely on a message after every false.
    std::string text = "before";
    EXPECT_FALSE(quest.CheckQuest(1, 6, text, nullptr)) << "no such map";
    EXPECT_EQ(text, "before");
}

TEST_F(QuestChecks, AgeBelowTwentyPassesAndOtherKindsNever) {
    // Age is level * 100 + fraction, so the cases are 1999 and 2000, the two sides of the limit:
    // 2000 itself no longer passes.
    struct Case {
        int32_t level, fraction;
        bool passes;
    } cases[] = {{19, 99, true}, {20, 0, false}};
    AddMap(1, 600, 600);
    uint32_t id = 1;
    for (const Case& c : cases) {
        harness::FullCharacter ch = harness::DemoCharacter("Hanul");
        ch.Login.Name = "Age" + std::to_string(id);
        // All experience is zeroed before one entry is set, so the demo character's own values
        // cannot add to the age under test.
        ch.Exp.fill(0);
        ch.Exp[REC_LIGHTEXP] = GetLevelExpAt(c.level, c.fraction);
        TUser* user = Login(id++, harness::BuildFullRecord(ch));
        ASSERT_NE(user, nullptr);
        // Stops here if the record did not give the intended age, since the pass or fail below
        // would then say nothing about the limit.
        ASSERT_EQ(user->GetAge(), c.level * 100 + c.fraction);
        std::string text = "kept";
        EXPECT_EQ(quest.CheckQuest(3, 0, text, user), c.passes) << user->GetAge();
        // These kinds fail although map 5 exists and the player is valid, so it is the kind alone
        // that is refused.
        for (int32_t kind : {0, 4, -1}) EXPECT_FALSE(quest.CheckQuest(kind, 5, text, user));
        EXPECT_EQ(text, "kept");
    }
    std::string text;
    // Kind 3 needs a player to read the age from; null is a plain failure, not a crash.
    EXPECT_FALSE(quest.CheckQuest(3, 0, text, nullptr));
}

// A player whose selected art of each kind has a fixed skill.
class SkilledUser : public TUser {
public:
    explicit SkilledUser(int32_t skill) : skill_(skill) {}
    // Every kind but 7 reports 5000 more. With skill 8000 a check that asked for another kind
    // would see 13000 and pass, so the first case below would catch it.
    int32_t GetUseMagicSkillLevel(int32_t magicKind) const override { return magicKind == 7 ? skill_ : skill_ + 5000; }

private:
    int32_t skill_;
};

TEST_F(QuestChecks, TheSkillOfTheSelectedArtOfKindSevenMustPassEightThousand) {
    // The limit is strict: 8000 fails and 8001 is the lowest skill that passes.
    struct Case {
        int32_t skill;
        bool passes;
    } cases[] = {{8000, false}, {8001, true}, {0, false}};
    for (const Case& c : cases) {
        // This player never logs in; the overridden skill method is all the test sets up for the
        // check to read.
        SkilledUser user(c.skill);
        std::string text = "kept";
        EXPECT_EQ(quest.CheckQuest(2, 5, text, &user), c.passes) << c.skill;
        EXPECT_EQ(text, "kept");
    }
    std::string text;
    EXPECT_FALSE(quest.CheckQuest(2, 0, text, nullptr));
}

// Fixture for the summary table and notice files. Faults are kept outside the fixture, so they are
// cleared before each test; otherwise the exact fault lists compared below would include those of
// earlier tests.
struct QuestSummaries : ::testing::Test {
    testsupport::TempDir dir{true};
    ScopedLogCapture log;
    QuestSummaries() { ClearDataFaults(); }

    void WriteTable(const std::vector<FixtureRow>& rows) {
        dir.Write("Init/QuestSummary.SDB", MakeTable("Index", TQuestSummaryClass::Columns(), rows));
    }
    // Builds a row whose subtitle and request are fixed, so tests vary just the row key, the quest
    // number and the main title. The key and the quest number are separate: two rows may carry the
    // same number.
    static FixtureRow Row(const char* name, const char* num, const std::string& main) {
        return {name,
                {{"QuestNum", num}, {"QuestMainTitle", main}, {"QuestSubTitle", "Sub"}, {"Request", "Kill rabbits"}}};
    }
};

TEST_F(QuestSummaries, TheWindowTextJoinsTitlesAndTheNoticeLines) {
    // Number 7 appears twice to show which row wins, and 8 has a row but no notice file yet.
    WriteTable({Row("1", "7", "Main"), Row("2", "7", "Second"), Row("3", "8", "Silent")});
    dir.Write("questnotice/7.txt", "line one\nline two");
    TQuestSummaryClass summaries;
    ASSERT_EQ(summaries.Count(), 3);
    // The expected bytes are exact, odd line ends included: the request line ends in \r\r\n, and
    // the notice's bare \n comes out as \r\n, with one more after its last line.
    const std::string golden =
        "<7>\r\n<head>\r\n<title>Main</title>\r\n<text>\r\nSub\r\n</text>\r\n</head>\r\n"
        "<command send='close'>\r\n" +
        K("닫기") + "\r\n</command>\r\n<body>\r\n" + K(" 목적 : ") + "Kill rabbits \r\r\n" + K(" 세부 내용 : ") +
        "\r\nline one\r\nline two\r\n\r\n</body>\r\n</7>\r\n";
    EXPECT_EQ(summaries.GetQuestText(7), golden) << "the first of two rows with the number answers";
    EXPECT_EQ(summaries.GetQuestText(8), "") << "no notice file";
    EXPECT_EQ(summaries.GetQuestText(9), "");
    // Number 9 adds no fault because no row names it; just 8, which has a row but no file, is
    // reported.
    EXPECT_EQ(DataFaults(),
              std::vector<std::string>{".\\questnotice\\8.txt not found: that quest's summary window is empty"})
        << "a quest the table names without its notice text";

    // A reload sees the files as they are now; without the table nothing is left.
    dir.Write("questnotice/8.txt", "x");
    summaries.Reload();
    EXPECT_NE(summaries.GetQuestText(8), "");
    std::remove(dir.File("Init/QuestSummary.SDB").c_str());
    summaries.Reload();
    EXPECT_EQ(summaries.Count(), 0);
    EXPECT_EQ(summaries.GetQuestText(7), "");
    // Equal counts mean that each log line mentioning QuestSummary is the not-found message.
    EXPECT_EQ(log.Count("QuestSummary"), log.Count(".\\Init\\QuestSummary.SDB not found: no quest summaries"))
        << "the missing table is named, nothing else";
}

TEST_F(QuestSummaries, ALongNoticeIsCutOnACharacterBoundary) {
    WriteTable({Row("1", "1", "Main"), Row("2", "2", "Main")});
    // Each of these characters takes two bytes, so the loop stops at 2500 characters, exactly 5000
    // bytes.
    std::string korean;
    while (korean.size() < 5000) korean += K("가");
    // One of the two texts puts a character across byte 4093, whatever the head's length.
    dir.Write("questnotice/1.txt", korean);
    // The extra one-byte letter shifts every following character by one, so the two texts have
    // opposite parity at the cut.
    dir.Write("questnotice/2.txt", "x" + korean);
    TQuestSummaryClass summaries;
    std::set<size_t> sizes;
    for (int32_t n : {1, 2}) {
        const std::string text = summaries.GetQuestText(n);
        sizes.insert(text.size());
        // EF BF BD is the UTF-8 form of U+FFFD, which a conversion puts in place of half a
        // character.
        EXPECT_EQ(Utf8FromCp949(text).find("\xEF\xBF\xBD"), std::string::npos) << "no broken character";
        EXPECT_EQ(text.substr(0, 4), "<" + std::to_string(n) + ">\r");
    }
    // The limit is 4093 bytes. The text with a character boundary there fills it; in the other a
    // character would straddle it, so the whole character is dropped and 4092 bytes remain.
    EXPECT_EQ(sizes, (std::set<size_t>{4092, 4093}));
}

TEST_F(QuestSummaries, LongTitlesAreCutAndReported) {
    std::string title;
    for (int i = 0; i < 16; ++i) title += K("가");  // 32 bytes
    WriteTable({Row("1", "3", title)});
    // An empty notice file still counts as present, so the window is built and the cut title stays
    // the only fault.
    dir.Write("questnotice/3.txt", "");
    TQuestSummaryClass summaries;
    // The 32-byte title keeps 30 bytes, which is 15 whole characters.
    EXPECT_NE(summaries.GetQuestText(3).find("<title>" + title.substr(0, 30) + "</title>"), std::string::npos);
    EXPECT_EQ(DataFaults().size(), 1u);
}

}  // namespace
