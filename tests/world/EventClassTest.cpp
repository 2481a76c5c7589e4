// World events: which row a name and a code find, and what an action row changes and tells.
#include "common/PlayerFixture.h"

#include "common/TestSupport.h"
#include "common/creatures/CreatureFixture.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMonster.h"
#include "platform/Cp949.h"
#include "player/uSendCls.h"
#include "world/EventClass.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

namespace {

// Eleven Korean characters (22 bytes): kept as the first ten.
const std::string& LongName() { return K("가나다라마바사아자차카"); }

// Kind 1 rows answer FindObjectEvent and Kind 2 rows FindMonsterEvent, so CHEST can stand under
// both with different codes. Rows 1 and 2 share kind and name, to show that the first one wins.
// The codes 300 and 256 lie above one byte on purpose, and row 5 carries a name longer than the 20
// bytes that are kept.
std::string EventTable() {
    return MakeTable("Index", TEventClass::EventColumns(),
                     {{"1", {{"Kind", "1"}, {"NameParam", "CHEST"}, {"ParamCode", "300"}}},
                      {"2", {{"Kind", "1"}, {"NameParam", "CHEST"}, {"ParamCode", "7"}}},
                      {"3", {{"Kind", "2"}, {"NameParam", "CHEST"}, {"ParamCode", "5"}}},
                      {"4", {{"Kind", "2"}, {"NameParam", "BOSS"}, {"ParamCode", "256"}}},
                      {"5", {{"Kind", "1"}, {"NameParam", LongName()}, {"ParamCode", "6"}}}});
}

// Builds one action row. The first creature is the one the event removes, holds or stops from
// returning; the second is the one it summons or frees, and its name also heads the notice. A kind
// of 3 means a monster and 4 an NPC. The sound name is the same in each row, and the script number
// matters only where a monster's death summons.
FixtureRow Action(const char* row, const char* code, const char* first, const char* second, const char* text,
                  const char* kind1, const char* kind2, const char* script = "") {
    return {row,
            {{"Code", code},
             {"NameParam1", first},
             {"NameParam2", second},
             {"NameParam3", text},
             {"NameParam4", "bell"},
             {"NumberParam1", kind1},
             {"NumberParam2", kind2},
             {"NumberParam3", script}}};
}

// Code 44 stands twice so that a test can see only one row run. Code 5 holds an NPC and summons a
// ghost, code 6 takes a monster away and names an NPC second, and code 7 summons with script
// number 9.
std::string ParamTable() {
    return MakeTable("Index", TEventClass::ParamColumns(),
                     {Action("1", "44", "NOBODY", "GHOST", "the first row", "3", "3"),
                      Action("2", "44", "NOBODY", "GHOST", "the second row", "3", "3"),
                      Action("3", "5", "HERMIT", "GHOST", "the hermit leaves", "4", "3"),
                      Action("4", "6", "WOLF", "HERMIT", "the wolf goes", "3", "4"),
                      Action("5", "7", "WOLF", "GHOST", "the ghost comes", "3", "3", "9")});
}

// The monster kinds a summon can build.
std::string MonsterTable() {
    // HERMIT and NOBODY are left out, so neither can be found as a monster kind; the data check
    // and the tests for an unfound name rely on NOBODY being absent.
    return MakeTable("Name", TMonsterClass::Columns(),
                     {{"GHOST", {{"Life", "300"}}}, {"WOLF", {{"Life", "200"}}}, {"BOSS", {{"Life", "500"}}}});
}

// Gives each test a world with two maps, one logged-in player and both event tables loaded from
// files under a temporary folder. The monster table is swapped in through a scoped global because
// summons are built from it.
struct WorldEvents : ::testing::Test, PlayerWorld {
    testsupport::TempDir dir{true};
    ScopedGlobal<TMonsterClass> monsters{MonsterClass, std::make_unique<TMonsterClass>()};
    ScopedWorldTables tables;
    TManager* map1 = AddMap(1, 600, 600);
    TManager* map2 = AddMap(2, 600, 600);
    TEventClass events;

    // The tables must be written before LoadFromFile, which takes no path and finds them under
    // Init. Reading the player's messages at the end takes the login's own packets away, so that a
    // later Records(1) holds just what an event sent.
    void SetUp() override {
        monsters->LoadFromBytes(MonsterTable());
        dir.Write("Init/Event.SDB", EventTable());
        dir.Write("Init/EventParam.SDB", ParamTable());
        events.LoadFromFile();
        ASSERT_NE(Login(1, "Sojin"), nullptr);
        Messages(1);
    }
    // The monsters go before the table they were built from.
    void TearDown() override {
        // Members of this struct are destroyed before its PlayerWorld base, so the scoped monster
        // table would be gone while the maps still held monsters. TearDown runs ahead of both,
        // which is why the lists are emptied here.
        for (TManager* m : {map1, map2}) m->MonsterList()->Clear();
    }
    // The list takes ownership; the returned pointer is only good until the list drops the object
    // in Clear or Update.
    TestObject* Place(TObjectList* list, TManager* map, int32_t id, const char* name, uint8_t race) {
        auto o = std::make_unique<TestObject>(map, id, 100, 100, race, name);
        o->StartProcess();
        return static_cast<TestObject*>(list->Append(std::move(o)));
    }
    // Used where a test needs a life state, a return flag or a start cell of its own, which the
    // plain object from Place is not asked for. Ownership passes to the list in the same way.
    TestCreature* PlaceCreature(TObjectList* list, TManager* map, const char* name, uint8_t race, uint16_t x,
                                uint16_t y) {
        auto c = std::make_unique<TestCreature>(map, AllocMonsterId(), x, y, race, name);
        c->StartProcess();
        return static_cast<TestCreature*>(list->Append(std::move(c)));
    }
    // The monsters of that kind on the map, placed or not.
    static std::vector<TMonster*> MonstersNamed(TManager* map, const std::string& name) {
        // The lists also hold the plain test creatures, which the cast to TMonster leaves out, so
        // the result holds just the monsters that were really built, in list order.
        std::vector<TMonster*> out;
        TMonsterList* list = map->MonsterList();
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* m = dynamic_cast<TMonster*>(list->At(i)); m && m->KindName() == name) out.push_back(m);
        return out;
    }
    // The notices that went to every client since the last call.
    std::vector<harness::SmChatMessage> Notices() {
        // Takes the gate packets and keeps those that carry message 5 and also read as chat.
        // Because a call uses the packets up, a test that needs the notices twice must store them.
        std::vector<harness::SmChatMessage> out;
        for (const auto& p : AllGatePackets()) {
            const harness::ServerRecord record = harness::ReadFramedServerMessage(p.Data);
            if (const auto* chat = harness::As<harness::SmChatMessage>(record); chat && p.Msg == 5)
                out.push_back(*chat);
        }
        return out;
    }
};

TEST_F(WorldEvents, NamesFindTheFirstRowOfTheirKindAndCodesAreTheLowByte) {
    // 300 is 256 + 44, so the low byte is 44. Had the second CHEST row been taken, the answer
    // would be 7.
    EXPECT_EQ(events.FindObjectEvent("CHEST"), 44) << "300's low byte, from the first of two rows";
    EXPECT_EQ(events.FindMonsterEvent("CHEST"), 5);
    // The low byte of 256 is 0, the same answer as for a name that is not found.
    EXPECT_EQ(events.FindMonsterEvent("BOSS"), 0) << "256 is no event";
    // Names are matched with their case.
    EXPECT_EQ(events.FindObjectEvent("chest"), 0);
    EXPECT_EQ(events.FindObjectEvent(LongName().substr(0, 20)), 6) << "cut to 20 bytes on a character boundary";
    // Only the stored name is cut, not the name searched for: the full 22 bytes do not equal the
    // 20 that were kept.
    EXPECT_EQ(events.FindObjectEvent(LongName()), 0);
    ASSERT_EQ(events.Params().size(), 5u);
    // The array counts from 0, so index 3 is the column NameParam4.
    EXPECT_EQ(events.Params()[0].NameParam[3], "bell");
}

TEST_F(WorldEvents, TheDataCheckNamesUnknownKindsCodesAndCreatures) {
    // The check judges the whole number, so 300 is reported although a lookup would answer 44.
    // CHEST is reported only in row 3, as a monster; object names in Kind 1 rows are not compared
    // with the monster table. Faults of Event.SDB come first, then those of EventParam.SDB, each
    // in row order.
    const std::vector<std::string> faults = {
        "Event.SDB row 1: ParamCode 300 is not an event code (1 to 255)",
        "Event.SDB row 3: monster CHEST is not defined",
        "Event.SDB row 4: ParamCode 256 is not an event code (1 to 255)",
        "EventParam.SDB row 1: monster NOBODY is not defined",
        "EventParam.SDB row 2: monster NOBODY is not defined",
        "EventParam.SDB row 3: NPC HERMIT is not defined",
        "EventParam.SDB row 4: NPC HERMIT is not defined",
    };
    EXPECT_EQ(events.CheckData(), faults);
    // Row A is wrong in two ways and yields two faults, so an unknown kind does not end the check
    // of its row. The code x in row B is read as 0 and then fails the range as well.
    dir.Write("Init/Event.SDB", MakeTable("Index", TEventClass::EventColumns(),
                                          {{"A", {{"Kind", "3"}, {"NameParam", "WOLF"}, {"ParamCode", "9"}}},
                                           {"B", {{"Kind", "2"}, {"NameParam", "WOLF"}, {"ParamCode", "x"}}}}));
    // The first kind is 0 and brings no fault, while the second kind, 5, does.
    dir.Write("Init/EventParam.SDB",
              MakeTable("Index", TEventClass::ParamColumns(), {Action("C", "0", "WOLF", "GHOST", "", "0", "5")}));
    // The fault list is shared, so it is emptied before the load whose faults are counted below.
    ClearDataFaults();
    TEventClass odd;
    odd.LoadFromFile();
    EXPECT_EQ(odd.CheckData(), (std::vector<std::string>{
                                   "Event.SDB row A: kind 3 is no event kind",
                                   "Event.SDB row A: ParamCode 9 has no EventParam.SDB row",
                                   "Event.SDB row B: ParamCode 0 is not an event code (1 to 255)",
                                   "EventParam.SDB row C: Code 0 is not an event code (1 to 255)",
                                   "EventParam.SDB row C: NumberParam2 5 names neither a monster (3) nor an NPC (4)",
                               }));
    // CheckData returns its findings and does not add them to this list, which holds only what the
    // loader itself reported.
    ASSERT_EQ(DataFaults().size(), 1u) << "the cell that holds no number";
    EXPECT_NE(DataFaults()[0].find("Event.SDB : B : ParamCode"), std::string::npos) << DataFaults()[0];
    ClearDataFaults();
}

TEST_F(WorldEvents, WithoutTheEventTableTheActionTableIsNotRead) {
    // EventParam.SDB is still on disk, so the empty action rows below come from the load stopping
    // at the missing first table.
    std::remove(dir.File("Init/Event.SDB").c_str());
    TEventClass empty;
    empty.LoadFromFile();
    EXPECT_TRUE(empty.Events().empty());
    EXPECT_TRUE(empty.Params().empty());
    // Running an event answers true even when there is no row for it, so the result does not tell
    // whether anything happened.
    EXPECT_TRUE(empty.RunObjectEvent(44));
    EXPECT_TRUE(Notices().empty());
    // Loaded tables stay as they were.
    events.LoadFromFile();
    EXPECT_EQ(events.Params().size(), 5u);
}

TEST_F(WorldEvents, AnUnfoundFirstNameGivesOnlyTheNoticeAndTheSound) {
    // No creature is called NOBODY; the wolf is there to show that a different monster is not
    // touched in its place.
    TestObject* wolf = Place(map1->MonsterList(), map1, 10001, "WOLF", RACE_MONSTER);
    EXPECT_TRUE(events.RunObjectEvent(44));
    const auto records = Records(1);
    ASSERT_EQ(records.size(), 1u);
    const auto* sound = harness::As<harness::SmSoundEffect>(records[0]);
    ASSERT_NE(sound, nullptr);
    // The table says bell; the extension is added when the sound is sent.
    EXPECT_EQ(sound->Name, "bell.wav");
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u) << "one row per code, once through the gate";
    EXPECT_EQ(notices[0].Text, "<GHOST>: the first row");
    uint16_t fore = 0, back = 0;
    // The notice must wear the colours of chat style 15, looked up here instead of being written
    // out.
    ChatStyleColors(15, fore, back);
    EXPECT_EQ(notices[0].Fore, fore);
    EXPECT_EQ(notices[0].Back, back);
    EXPECT_EQ(wolf->boAllowDelete, 0);
    EXPECT_TRUE(events.RunObjectEvent(99)) << "a code without a row does nothing";
    EXPECT_TRUE(Notices().empty());
}

TEST_F(WorldEvents, AHoldWhileTheSummonedMonsterLivesAnywhereDoesNothingAtAll) {
    Place(map1->NpcList(), map1, 20001, "HERMIT", RACE_NPC);
    // The ghost stands on the other map than the hermit, so the search for a living summon has to
    // cover more than the hermit's own map.
    TestObject* ghost = Place(map2->MonsterList(), map2, 10001, "GHOST", RACE_MONSTER);
    EXPECT_TRUE(events.RunObjectEvent(5));
    EXPECT_TRUE(Records(1).empty()) << "no sound";
    EXPECT_TRUE(Notices().empty());
    // A dead one still listed counts too; once it has left its list the event runs.
    ghost->BasicData.State = 3;
    events.RunObjectEvent(5);
    EXPECT_TRUE(Notices().empty());
    // This destroys the ghost, so its pointer must not be used from here on. With no ghost listed,
    // the same call now sends its notice.
    map2->MonsterList()->Clear();
    events.RunObjectEvent(5);
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Text, "<GHOST>: the hermit leaves");
}

TEST_F(WorldEvents, AnObjectsEndRemovesTheMonsterAndAMonsterDeathTellsNobody) {
    TestObject* wolf = Place(map2->MonsterList(), map2, 10001, "WOLF", RACE_MONSTER);
    // The same code 6 is run both ways: as a death it leaves the wolf listed and is silent, as an
    // object's end it marks the wolf for deletion and sends the notice.
    EXPECT_TRUE(events.RunMonsterEvent(6));
    EXPECT_EQ(wolf->boAllowDelete, 0) << "a death only stops the monster's return";
    EXPECT_TRUE(Records(1).empty());
    EXPECT_TRUE(Notices().empty());
    EXPECT_TRUE(events.RunObjectEvent(6));
    EXPECT_EQ(wolf->boAllowDelete, 1);
    ASSERT_EQ(Notices().size(), 1u);
    // The mark alone removes nothing. The list drops the wolf in this pass, and the pointer is
    // dead afterwards.
    map2->MonsterList()->Update(CurTick());
    EXPECT_EQ(map2->MonsterList()->Count(), 0) << "gone at its list's next pass";
}

TEST_F(WorldEvents, BothKindsSummonAtTheFirstCreaturesStartCellWithTheirScriptNumber) {
    ScopedEventScripts scripts({"OnDie"});
    TestCreature* wolf = PlaceCreature(map2->MonsterList(), map2, "WOLF", RACE_MONSTER, 100, 100);
    // Only the current cell is changed. If the summon used it, BaseX below would be 130 and not
    // 100.
    wolf->BasicData.X = 130;  // walked off since its start: the start cell counts
    EXPECT_TRUE(events.RunObjectEvent(7));
    auto ghosts = MonstersNamed(map2, "GHOST");
    ASSERT_EQ(ghosts.size(), 1u) << "an object's end summons";
    EXPECT_EQ(ghosts[0]->BaseX, 100);
    EXPECT_EQ(ghosts[0]->BaseY, 100);
    EXPECT_EQ(ghosts[0]->SpawnWidth, TEventClass::kSummonWidth);
    EXPECT_EQ(ghosts[0]->EventScript(EV_ONDIE), 0) << "no script for an object's summon";
    EXPECT_EQ(ghosts[0]->boRegen, 1);
    EXPECT_EQ(wolf->boAllowDelete, 1);
    EXPECT_TRUE(MonstersNamed(map1, "GHOST").empty());

    // The monster list places the summon at its first pass, near the start cell.
    TickClock::SetTicks(TickClock::Ticks() + 100);
    // This pass also drops the first wolf, marked for deletion above, so that the next event finds
    // the second wolf and takes its start cell.
    map2->MonsterList()->Update(CurTick());
    EXPECT_EQ(GetFixedText(ghosts[0]->BasicData.Name), "GHOST");
    EXPECT_EQ(ghosts[0]->boReg, 1);
    EXPECT_LE(GetLargeLength(100, 100, ghosts[0]->BasicData.X, ghosts[0]->BasicData.Y), 2)
        << "within the summon width, a corner of the square included";
    EXPECT_EQ(map2->MonsterList()->GetLiveCountByName("GHOST"), 1);

    TestCreature* second = PlaceCreature(map2->MonsterList(), map2, "WOLF", RACE_MONSTER, 40, 50);
    // A ghost already lives on this map and the event still summons another, unlike code 5, where
    // a living ghost stops the hold of an NPC.
    EXPECT_TRUE(events.RunMonsterEvent(7));
    // The list is read again because the new ghost is added behind the old one, at index 1.
    ghosts = MonstersNamed(map2, "GHOST");
    ASSERT_EQ(ghosts.size(), 2u) << "a monster's death summons too";
    EXPECT_EQ(ghosts[1]->BaseX, 40);
    EXPECT_EQ(ghosts[1]->BaseY, 50);
    EXPECT_EQ(ghosts[1]->EventScript(EV_ONDIE), 9) << "bound to NumberParam3";
    // A death clears the return flag but leaves the delete mark alone; the object's end above did
    // the reverse with the first wolf.
    EXPECT_EQ(second->boRegen, 0);
    EXPECT_EQ(second->boAllowDelete, 0);
}

TEST_F(WorldEvents, AHeldNpcsPlaceGetsTheSummonAndAnUnknownKindSummonsNothing) {
    TestCreature* hermit = PlaceCreature(map1->NpcList(), map1, "HERMIT", RACE_NPC, 70, 80);
    // Code 5 names an NPC first, so the creature is held and not deleted, and the ghost gets its
    // start cell (70, 80).
    EXPECT_TRUE(events.RunObjectEvent(5));
    EXPECT_EQ(hermit->GetLifeState(), LS_HOLD);
    auto ghosts = MonstersNamed(map1, "GHOST");
    ASSERT_EQ(ghosts.size(), 1u);
    EXPECT_EQ(ghosts[0]->BaseX, 70);
    EXPECT_EQ(ghosts[0]->BaseY, 80);
    // The monster table lacks the kind: nothing is kept and nothing breaks.
    ScopedGlobal<TMonsterClass> none{MonsterClass, std::make_unique<TMonsterClass>()};
    // The ghost of the first run has to go, since a listed ghost would make the event do nothing
    // and the unknown kind would not be tried.
    map1->MonsterList()->Clear();
    // Lifts the hold of the first run, so that the second one starts with a free hermit.
    hermit->SetLifeState(LS_NONE);
    EXPECT_TRUE(events.RunObjectEvent(5));
    EXPECT_EQ(map1->MonsterList()->Count(), 0);
}

// The pair of the demo world: the boss's death holds the hermit and calls a ghost to his place;
// the ghost's death stops its return and frees the hermit. Both deaths take the monsters' own
// way to the world events.
TEST(WorldEventPair, TheBossDeathHoldsTheHermitAndCallsTheGhostWhoseDeathFreesHim) {
    // Declared ahead of the world and so destroyed after it: the monsters on the map go before
    // their table without a TearDown.
    ScopedGlobal<TMonsterClass> monsters{MonsterClass, std::make_unique<TMonsterClass>()};
    PlayerWorld world;
    testsupport::TempDir dir{true};
    TManager* map = world.AddMap(2, 200, 200);
    monsters->LoadFromBytes(MonsterTable());
    // The death of BOSS leads to code 1, which holds HERMIT and summons GHOST. The death of GHOST
    // leads to code 2, which names the two the other way round.
    dir.Write("Init/Event.SDB", MakeTable("Index", TEventClass::EventColumns(),
                                          {{"1", {{"Kind", "2"}, {"NameParam", "BOSS"}, {"ParamCode", "1"}}},
                                           {"2", {{"Kind", "2"}, {"NameParam", "GHOST"}, {"ParamCode", "2"}}}}));
    dir.Write("Init/EventParam.SDB", MakeTable("Index", TEventClass::ParamColumns(),
                                               {Action("1", "1", "HERMIT", "GHOST", "", "4", "3"),
                                                Action("2", "2", "GHOST", "HERMIT", "", "3", "4")}));
    // The events must sit in the global here, because the dying monsters reach them through it and
    // the test makes no call of its own.
    ScopedGlobal<TEventClass> events{EventClass, std::make_unique<TEventClass>()};
    events->LoadFromFile();

    auto hermitOwned = std::make_unique<TestCreature>(map, AllocMonsterId(), 60, 40, RACE_NPC, "HERMIT");
    TestCreature* hermit = hermitOwned.get();
    hermit->StartProcess();
    map->NpcList()->Append(std::move(hermitOwned));
    // A player beside each of them deals the blow.
    TestObject* slayers[] = {world.AddObject(map, AllocUserId(), 150, 153, RACE_USER),
                             world.AddObject(map, AllocUserId(), 60, 44, RACE_USER)};
    // A monster that was just added is listed but not on the map; the clock has to move and the
    // list has to run once before boReg is 1.
    auto pass = [&] {
        TickClock::SetTicks(TickClock::Ticks() + 100);
        map->MonsterList()->Update(CurTick());
    };
    // Sends the killing message to the monster with the slayer's data as sender, so the monster's
    // own death handling runs and calls the world event.
    auto kill = [&](TBasicObject* m, TestObject* slayer) {
        TSubData sub;
        map->GetPhone()->SendMessage(m->BasicData.Id, FM_KILL, sub, slayer->BasicData);
    };
    TBasicObject* boss = map->MonsterList()->AddMonster("BOSS", 150, 150, 0, 0, "");
    ASSERT_NE(boss, nullptr);
    pass();
    ASSERT_EQ(boss->boReg, 1);

    kill(boss, slayers[0]);
    EXPECT_EQ(hermit->GetLifeState(), LS_HOLD);
    // The ghost is already listed right after the kill, before the pass that places it.
    TBasicObject* ghost = map->MonsterList()->GetMonsterByName("GHOST", true);
    ASSERT_NE(ghost, nullptr) << "called at the hermit's start cell";
    pass();
    EXPECT_EQ(ghost->boReg, 1);
    EXPECT_LE(GetLargeLength(60, 40, ghost->BasicData.X, ghost->BasicData.Y), 2);

    // The test creature does not take this step by itself. The full path is LS_HOLD, LS_NPCWAIT
    // and, once the ghost is dead, LS_END.
    hermit->SetLifeState(LS_NPCWAIT);  // as the NPC kind does once off its map
    kill(ghost, slayers[1]);
    EXPECT_EQ(static_cast<TLifeObject*>(ghost)->boRegen, 0) << "the ghost does not return";
    EXPECT_EQ(hermit->GetLifeState(), LS_END) << "the hermit comes back";
    // The same pointer comes back, so the dead ghost is still listed and its death has not
    // summoned another.
    EXPECT_EQ(map->MonsterList()->GetMonsterByName("GHOST", true), ghost) << "no second ghost";
}

}  // namespace
