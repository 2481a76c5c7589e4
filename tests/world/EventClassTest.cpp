// World events: which row a name and a code find, and what an action row changes and tells.
#include "common/PlayerFixture.h"

#include "common/TestSupport.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "gamedata/TableFixture.h"
#include "platform/Cp949.h"
#include "player/uSendCls.h"
#include "world/EventClass.h"

#include <gtest/gtest.h>

namespace {

// Eleven Korean characters (22 bytes): kept as the first ten.
const std::string& LongName() { return K("가나다라마바사아자차카"); }

std::string EventTable() {
    return MakeTable("Index", TEventClass::EventColumns(),
                     {{"1", {{"Kind", "1"}, {"NameParam", "CHEST"}, {"ParamCode", "300"}}},
                      {"2", {{"Kind", "1"}, {"NameParam", "CHEST"}, {"ParamCode", "7"}}},
                      {"3", {{"Kind", "2"}, {"NameParam", "CHEST"}, {"ParamCode", "5"}}},
                      {"4", {{"Kind", "2"}, {"NameParam", "BOSS"}, {"ParamCode", "256"}}},
                      {"5", {{"Kind", "1"}, {"NameParam", LongName()}, {"ParamCode", "6"}}}});
}

FixtureRow Action(const char* row, const char* code, const char* first, const char* second, const char* text,
                  const char* kind1, const char* kind2) {
    return {row,
            {{"Code", code},
             {"NameParam1", first},
             {"NameParam2", second},
             {"NameParam3", text},
             {"NameParam4", "bell"},
             {"NumberParam1", kind1},
             {"NumberParam2", kind2}}};
}

std::string ParamTable() {
    return MakeTable("Index", TEventClass::ParamColumns(),
                     {Action("1", "44", "NOBODY", "GHOST", "the first row", "3", "3"),
                      Action("2", "44", "NOBODY", "GHOST", "the second row", "3", "3"),
                      Action("3", "5", "HERMIT", "GHOST", "the hermit leaves", "4", "3"),
                      Action("4", "6", "WOLF", "HERMIT", "the wolf goes", "3", "4")});
}

struct WorldEvents : ::testing::Test, PlayerWorld {
    testsupport::TempDir dir{true};
    TManager* map1 = AddMap(1, 600, 600);
    TManager* map2 = AddMap(2, 600, 600);
    TEventClass events;

    void SetUp() override {
        dir.Write("Init/Event.SDB", EventTable());
        dir.Write("Init/EventParam.SDB", ParamTable());
        events.LoadFromFile();
        ASSERT_NE(Login(1, "Sojin"), nullptr);
        Messages(1);
    }
    TestObject* Place(TObjectList* list, TManager* map, int32_t id, const char* name, uint8_t race) {
        auto o = std::make_unique<TestObject>(map, id, 100, 100, race, name);
        o->StartProcess();
        return static_cast<TestObject*>(list->Append(std::move(o)));
    }
    // The notices that went to every client since the last call.
    std::vector<harness::SmChatMessage> Notices() {
        std::vector<harness::SmChatMessage> out;
        for (const auto& p : AllGatePackets()) {
            const harness::ServerRecord record = harness::ReadFramedServerMessage(p.Data);
            if (const auto* chat = harness::As<harness::SmChatMessage>(record); chat && p.Msg == 5) out.push_back(*chat);
        }
        return out;
    }
};

TEST_F(WorldEvents, NamesFindTheFirstRowOfTheirKindAndCodesAreTheLowByte) {
    EXPECT_EQ(events.FindObjectEvent("CHEST"), 44) << "300's low byte, from the first of two rows";
    EXPECT_EQ(events.FindMonsterEvent("CHEST"), 5);
    EXPECT_EQ(events.FindMonsterEvent("BOSS"), 0) << "256 is no event";
    EXPECT_EQ(events.FindObjectEvent("chest"), 0);
    EXPECT_EQ(events.FindObjectEvent(LongName().substr(0, 20)), 6) << "cut to 20 bytes on a character boundary";
    EXPECT_EQ(events.FindObjectEvent(LongName()), 0);
    ASSERT_EQ(events.Params().size(), 4u);
    EXPECT_EQ(events.Params()[0].NameParam[3], "bell");
}

TEST_F(WorldEvents, WithoutTheEventTableTheActionTableIsNotRead) {
    std::remove(dir.File("Init/Event.SDB").c_str());
    TEventClass empty;
    empty.LoadFromFile();
    EXPECT_TRUE(empty.Events().empty());
    EXPECT_TRUE(empty.Params().empty());
    EXPECT_TRUE(empty.RunObjectEvent(44));
    EXPECT_TRUE(Notices().empty());
    // Loaded tables stay as they were.
    events.LoadFromFile();
    EXPECT_EQ(events.Params().size(), 4u);
}

TEST_F(WorldEvents, AnUnfoundFirstNameGivesOnlyTheNoticeAndTheSound) {
    TestObject* wolf = Place(map1->MonsterList(), map1, 10001, "WOLF", RACE_MONSTER);
    EXPECT_TRUE(events.RunObjectEvent(44));
    const auto records = Records(1);
    ASSERT_EQ(records.size(), 1u);
    const auto* sound = harness::As<harness::SmSoundEffect>(records[0]);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->Name, "bell.wav");
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u) << "one row per code, once through the gate";
    EXPECT_EQ(notices[0].Text, "<GHOST>: the first row");
    uint16_t fore = 0, back = 0;
    ChatStyleColors(15, fore, back);
    EXPECT_EQ(notices[0].Fore, fore);
    EXPECT_EQ(notices[0].Back, back);
    EXPECT_EQ(wolf->boAllowDelete, 0);
    EXPECT_TRUE(events.RunObjectEvent(99)) << "a code without a row does nothing";
    EXPECT_TRUE(Notices().empty());
}

TEST_F(WorldEvents, AHoldWhileTheSummonedMonsterLivesAnywhereDoesNothingAtAll) {
    Place(map1->NpcList(), map1, 20001, "HERMIT", RACE_NPC);
    TestObject* ghost = Place(map2->MonsterList(), map2, 10001, "GHOST", RACE_MONSTER);
    EXPECT_TRUE(events.RunObjectEvent(5));
    EXPECT_TRUE(Records(1).empty()) << "no sound";
    EXPECT_TRUE(Notices().empty());
    // A dead one still listed counts too; once it has left its list the event runs.
    ghost->BasicData.State = 3;
    events.RunObjectEvent(5);
    EXPECT_TRUE(Notices().empty());
    map2->MonsterList()->Clear();
    events.RunObjectEvent(5);
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Text, "<GHOST>: the hermit leaves");
}

TEST_F(WorldEvents, AnObjectsEndRemovesTheMonsterAndAMonsterDeathTellsNobody) {
    TestObject* wolf = Place(map2->MonsterList(), map2, 10001, "WOLF", RACE_MONSTER);
    EXPECT_TRUE(events.RunMonsterEvent(6));
    EXPECT_EQ(wolf->boAllowDelete, 0) << "a death only stops the monster's return";
    EXPECT_TRUE(Records(1).empty());
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(events.RunObjectEvent(6));
    EXPECT_EQ(wolf->boAllowDelete, 1);
    ASSERT_EQ(Notices().size(), 1u);
    map2->MonsterList()->Update(CurTick());
    EXPECT_EQ(map2->MonsterList()->Count(), 0) << "gone at its list's next pass";
}

}  // namespace
