// The drop rules and self speech of dynamic objects: reading the setting texts, counting and
// rewarding the drops of real players, and the timing of the speech lines.
#include "DynamicFixture.h"

#include "platform/Random.h"

namespace {

// Flattens the settings to one line so that a case can compare a whole reading at once. A rule
// prints as its item, count and R when random, with its rewards and their lines inside; the last
// two numbers are the interval and the loop interval.
std::string Describe(const TDragDropSettings& s) {
    std::string out;
    for (const TDragDropRule& r : s.Rules) {
        out += "[" + r.ItemName + " " + std::to_string(r.Needed) + (r.Random ? " R" : "");
        for (const TDragDropReward& w : r.Rewards) {
            out += " <" + w.ItemName + " " + std::to_string(w.Count);
            for (const std::string& l : w.SayLines) out += " '" + l + "'";
            out += ">";
        }
        out += "]";
    }
    for (const std::string& l : s.SpeechLines) out += " say '" + l + "'";
    return out + " " + std::to_string(s.Interval) + "/" + std::to_string(s.LoopInterval);
}

// An absent INTERVAL reads as 300 and an absent LOOPINTERVAL as 500, which is why many cases end
// in 300/500. In the drop section SAY belongs to the reward above it, so a SAY after ITEM but
// before a GIVEITEM is dropped. Names are cut to 20 letters, and a count that is missing or
// written after a blank reads as 0.
TEST(DragDropSettings, TheReaderKeepsToItsSectionsAndKeys) {
    struct Case {
        const char* name;
        const char* text;
        const char* read;
    } cases[] = {
        {"plain",
         "@DRAGDROPEVENT\r\nITEM=SANSAM:3\r\nGIVEITEM=HERB:2\r\nSAY=thanks\r\n@SELFSPEECH\r\nSAY=hello\r\n"
         "INTERVAL=100\r\n@END\r\n",
         "[SANSAM 3 <HERB 2 'thanks'>] say 'hello' 100/500"},
        {"lower-case keys", "@DRAGDROPEVENT\nitem=A:1\ngiveItem=B:1\nrandom= true \n", "[A 1 R <B 1>] 300/500"},
        {"a blank before =", "@DRAGDROPEVENT\nITEM =A:1\nITEM=C:2\n", "[C 2] 300/500"},
        {"before the first item", "@DRAGDROPEVENT\nGIVEITEM=B:1\nSAY=x\nRANDOM=TRUE\nITEM=A:1\nSAY=y\n",
         "[A 1] 300/500"},
        {"after @END", "@SELFSPEECH\nSAY=a\n@END\nSAY=b\n@SELFSPEECH\nSAY=c\n", " say 'a' 300/500"},
        {"an unknown section", "@SELFSPEECH\nSAY=a\n@OTHER\nSAY=b\n", " say 'a' 300/500"},
        {"long names and odd counts", "@DRAGDROPEVENT\nITEM=ABCDEFGHIJKLMNOPQRSTUVWXYZ: 3\nGIVEITEM=B\n",
         "[ABCDEFGHIJKLMNOPQRST 0 <B 0>] 300/500"},
        {"the value keeps its '='", "@SELFSPEECH\nSAY=a=b\nLOOPINTERVAL=0\n", " say 'a=b' 300/0"},
    };
    for (const Case& k : cases) EXPECT_EQ(Describe(ParseDragDropSettings(k.text, "T.TXT")), k.read) << k.name;
}

// An INTERVAL of 0 falls back to 300, but a LOOPINTERVAL of -5 becomes 0 and not the 500 of an
// absent key. INTERVAL=1 is the counterexample: it is accepted and leaves no fault.
TEST(DragDropSettings, IntervalsOutOfRangeReadAsTheDefaultsWithOneLine) {
    ScopedLogCapture log;
    ClearDataFaults();
    const TDragDropSettings s = ParseDragDropSettings("@SELFSPEECH\nSAY=a\nINTERVAL=0\nLOOPINTERVAL=-5\n", "S.TXT");
    EXPECT_EQ(s.Interval, 300);
    EXPECT_EQ(s.LoopInterval, 0);
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("S.TXT"), std::string::npos);
    ClearDataFaults();
    ParseDragDropSettings("@SELFSPEECH\nINTERVAL=1\n", "S.TXT");
    EXPECT_TRUE(DataFaults().empty());
}

TEST(DragDropSettings, TheFileNameStaysInTheSettingFolder) {
    EXPECT_EQ(DragDropFileName("SEOKSANG"), ".\\NpcSetting\\SEOKSANG.TXT");
    // A name that is empty, is just dots, or holds a separator or a drive colon gives an empty
    // path instead of one outside the folder.
    for (const char* bad : {"", "..", "..\\Init\\Item", "a/b", "a\\b", "C:x"})
        EXPECT_EQ(DragDropFileName(bad), "") << bad;
}

// DynamicWorld is built before the statue member, so the map and item tables are there when the
// statue is added. Rules replaces the whole event and with it the counts; DropOn calls DropItem
// directly, past the object's own item event.
struct DragDrop : ::testing::Test, DynamicWorld {
    TDynamicObject* statue = List().AddObject(Row("STATUE", 2, 1));
    void Rules(const std::string& text) {
        statue->SetDragDrop(std::make_unique<TDragDropEvent>(statue, ParseDragDropSettings(text, "STATUE.TXT")));
    }
    bool DropOn(TUser* u, std::string_view name, bool& taken) {
        return statue->DragDrop()->DropItem(name, u->BasicData, taken);
    }
};

TEST_F(DragDrop, TheThirdOfThreeItemsGivesOneRewardAndStartsTheCountAgain) {
    ScopedRandomSource random(std::make_unique<Mt19937Source>(3));
    Rules("@DRAGDROPEVENT\nITEM=SANSAM:3\nGIVEITEM=HERB:2\nSAY=thanks\nSAY=again\nGIVEITEM=GOLD:5\nSAY=gold\n");
    TUser* u = Player("Sojin", 99, 100, {{"SANSAM", 6}});
    TUser* watcher = Player("Bora", 103, 100);
    // Given runs 1, 2, 0: the third drop pays out and clears it, so the second round starts like
    // the first. The SANSAM held fall from 6 to 3 and then to 0.
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 3; ++i) {
            bool taken = false;
            EXPECT_TRUE(DropOn(u, "SANSAM", taken));
            EXPECT_TRUE(taken);
            EXPECT_EQ(Held(u, "SANSAM"), 6 - 3 * round - i);
            EXPECT_EQ(statue->DragDrop()->Settings().Rules[0].Given, i % 3);
        }
        const std::vector<std::string> lines = Said(watcher);
        EXPECT_TRUE(lines == (std::vector<std::string>{"vSTATUE: thanks", "vSTATUE: again"}) ||
                    lines == (std::vector<std::string>{"vSTATUE: gold"}))
            << lines.size();
    }
    // A HERB reward gives 2 and a GOLD reward 5, so each division counts payouts. Two rounds must
    // add up to 2 whichever rewards were drawn, as in 2/2 + 5/5 or 4/2 + 0.
    EXPECT_EQ(Held(u, "HERB") / 2 + Held(u, "GOLD") / 5, 2);
    bool taken = true;
    EXPECT_FALSE(DropOn(u, "GOLD", taken)) << "no rule for it";
    EXPECT_FALSE(taken);
}

TEST_F(DragDrop, ARuleWithoutRewardsTakesTheItemAndSaysNoThenTheObjectTakesNoSecond) {
    Rules("@DRAGDROPEVENT\nITEM=KEY:2\n");
    TCreateDynamicObjectData r = Row("STATUE", 2, 1);
    Slot(r.ObjectData.EventItem, "KEY", 1);
    TDynamicObject* altar = List().AddObject(r);
    altar->SetDragDrop(
        std::make_unique<TDragDropEvent>(altar, ParseDragDropSettings("@DRAGDROPEVENT\nITEM=KEY:1\n", "")));
    TUser* u = Player("Sojin", 99, 100, {{"KEY", 5}});
    bool taken = false;
    EXPECT_TRUE(DropOn(u, "KEY", taken));
    // Reaching the count without a reward returns false, which lets the object go on with its own
    // event, while taken tells that the piece has already left the inventory.
    EXPECT_FALSE(DropOn(u, "KEY", taken)) << "the count is reached and there is no reward";
    EXPECT_TRUE(taken);
    EXPECT_EQ(Held(u, "KEY"), 3);
    EXPECT_EQ(statue->DragDrop()->Settings().Rules[0].Given, 0);
    Drop(u, altar, "KEY");
    EXPECT_EQ(Held(u, "KEY"), 2) << "one piece for one drop";
    EXPECT_EQ(altar->CurStep, 1) << "the object's own event went on";
}

TEST_F(DragDrop, ARewardTheInventoryRefusesLandsOnThePlayersCellAndAnUnknownOneIsSkipped) {
    Rules("@DRAGDROPEVENT\nITEM=KEY:1\nGIVEITEM=GOLD:0\nITEM=STONE:1\nGIVEITEM=NOSUCH:1\nSAY=nothing\n");
    // The player's 30 slots are all in use. Four KEYs remain after the drop, so that slot stays
    // occupied and the GOLD has nowhere to go.
    std::vector<harness::RecordItem> have = FullBut({"KEY", 5});
    have[1] = {"STONE", 1};
    TUser* u = Player("Sojin", 99, 100, have);
    u->BasicData.NextX = 100;  // the drag's target cell
    bool taken = false;
    EXPECT_TRUE(DropOn(u, "KEY", taken));
    EXPECT_EQ(GroundCells("GOLD"), (std::vector<std::pair<uint16_t, uint16_t>>{{99, 100}}));
    ASSERT_EQ(map->ItemList()->Count(), 1);
    EXPECT_EQ(static_cast<TItemObject*>(map->ItemList()->At(0))->Item().Count, 1) << "a count below 1 gives 1";
    EXPECT_EQ(Held(u, "KEY"), 4);
    Said(u);
    EXPECT_TRUE(DropOn(u, "STONE", taken)) << "the drop counted";
    EXPECT_TRUE(taken);
    EXPECT_EQ(Held(u, "STONE"), 0);
    EXPECT_EQ(map->ItemList()->Count(), 1);
    EXPECT_EQ(Said(u), (std::vector<std::string>{"vSTATUE: nothing"}));
}

TEST_F(DragDrop, SpeechLinesComeAtTheIntervalAndPauseAfterTheLast) {
    Rules("@SELFSPEECH\nSAY=one\nSAY=two\nINTERVAL=100\n");
    TUser* u = Player("Sojin", 99, 100);
    std::vector<std::pair<uint32_t, std::string>> heard;
    // After line two at 100 the pause adds the default loop interval of 500 to the interval of
    // 100, so line one returns at 700 and, by the same sum from 800, at 1400.
    const uint32_t start = CurTick();  // the rules' creation
    for (uint32_t t = 0; t < 1500; t += 10) {
        statue->DragDrop()->Update(start + t);
        for (const std::string& line : Said(u)) heard.emplace_back(t, line);
    }
    // Line 1 at once, line 2 an interval later, line 1 again after the pause.
    const std::vector<std::pair<uint32_t, std::string>> expected = {{0, "vSTATUE: one"},
                                                                    {100, "vSTATUE: two"},
                                                                    {700, "vSTATUE: one"},
                                                                    {800, "vSTATUE: two"},
                                                                    {1400, "vSTATUE: one"}};
    EXPECT_EQ(heard, expected);
}

// An object made late in the tick count speaks at once, and on across the wrap to 0.
TEST_F(DragDrop, SpeechStartsAtOnceWhateverTheTickAndGoesOnAcrossTheWrap) {
    TUser* u = Player("Sojin", 99, 100);
    struct Case {
        uint32_t created;
        std::vector<uint32_t> heard;  // ticks after creation
    } cases[] = {{0x80000005u, {0, 100, 700, 800}}, {0xFFFFFFFFu - 150, {0, 100, 700, 800}}};
    // The first creation tick is negative when read as signed, and the second reaches 0 after 151
    // ticks. Its lines at 700 and 800 are thus due at small tick numbers past the wrap, yet must
    // keep the same spacing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.created);
        TickClock::SetTicks(c.created);
        Rules("@SELFSPEECH\nSAY=one\nSAY=two\nINTERVAL=100\n");
        Said(u);
        std::vector<uint32_t> heard;
        for (uint32_t t = 0; t <= 800; t += 10) {
            statue->DragDrop()->Update(c.created + t);
            if (!Said(u).empty()) heard.push_back(t);
        }
        EXPECT_EQ(heard, c.heard);
    }
}

TEST_F(DragDrop, TheSettingFileOfTheObjectsNameIsRead) {
    testsupport::TempDir dir{true};
    // The file has to exist before AddObject, because the object has its event by the time that
    // call returns; no Rules call is made here.
    dir.Write("NpcSetting/STATUE.TXT", "@SELFSPEECH\r\nSAY=from the file\r\n@END\r\n");
    TDynamicObject* o = List().AddObject(Row("STATUE", 2, 1));
    ASSERT_NE(o->DragDrop(), nullptr);
    EXPECT_EQ(o->DragDrop()->Settings().SpeechLines, (std::vector<std::string>{"from the file"}));
}

}  // namespace
