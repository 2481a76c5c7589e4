// What scripts see of a world object: the base answer of every query slot, the base effect of
// every command slot, the map and by-name script commands, the map reset that scripts and works
// only order, and the work box that refuses to grow without bound.
#include "common/PlayerFixture.h"

#include "creatures/uGuild.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "world/FieldPhone.h"
#include "world/ObjectList.h"
#include "common/world/WorldTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// The bases are built before the members, so PlayerWorld can already serve the AddMap calls below.
// Members are then built in the order they are declared: the guild list and the world tables are
// in place before the two maps are made, and that order has to stay. What a test gets from AddMap,
// Player, Monster and Npc are plain pointers that it must not delete.
struct ScriptWorld : ::testing::Test, PlayerWorld {
    ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>(TGuildList::TEmpty{})};
    ScopedWorldTables tables;  // what a map's regeneration reads
    // The body runs after the member initialisers, so both maps exist by now. The flag concerns
    // the end of the test, when the scoped guild list is destroyed: no test here is meant to write
    // guild data.
    ScriptWorld() { guilds->SetSaveOnDestroy(false); }
    // Cell (50, 50) of map 1 is blocked; everything else is open.
    TManager* map1 = AddMap(1, 300, 300, [](int x, int y) { return uint8_t(x == 50 && y == 50 ? 1 : 0); });
    TManager* map2 = AddMap(2, 100, 100);

    // Logs a player in on map 1 under the name "P" plus the id, so id 1 is "P1", the name the
    // by-name commands look for. Messages is called for its effect: it takes out what the login
    // sent, and later checks see only what came after. The check is an EXPECT because a fatal
    // gtest assertion cannot be used in a function that returns a value.
    TUser* Player(uint32_t id, uint16_t x = 100, uint16_t y = 100) {
        TUser* u = LoginAt(id, "P" + std::to_string(id), 1, x, y);
        EXPECT_NE(u, nullptr);
        Messages(id);
        return u;
    }
    // Builds an object, starts it and gives it to one of the map's own lists, which owns it from
    // then on; the caller keeps a borrowed pointer. This differs from AddObject, whose objects do
    // not show up in the monster and NPC lists, and the commands that search those lists depend on
    // that difference. A null map means map1.
    TestObject* Listed(TObjectList* list, int32_t id, uint16_t x, uint16_t y, uint8_t race, const std::string& name,
                       TManager* map = nullptr) {
        auto o = std::make_unique<TestObject>(map ? map : map1, id, x, y, race, name);
        o->StartProcess();
        return static_cast<TestObject*>(list->Append(std::move(o)));
    }
    // The default cell lies far from the objects the tests place near (10, 10) and (50, 50), so
    // these monsters stay out of their view lists. Several monsters may share the cell, since the
    // tests tell them apart by name.
    TestObject* Monster(int32_t id, const std::string& name, uint16_t x = 200, uint16_t y = 200) {
        return Listed(map1->MonsterList(), id, x, y, RACE_MONSTER, name);
    }
    TestObject* Npc(int32_t id, const std::string& name, uint16_t x = 220, uint16_t y = 220) {
        return Listed(map1->NpcList(), id, x, y, RACE_NPC, name);
    }
    // Looks for the text as a run of bytes anywhere in the body, without decoding the message. The
    // text should therefore be distinctive: a short one could also match unrelated bytes, and an
    // empty one matches every body that is not empty.
    static bool Carries(const ServerMessage& m, std::string_view text) {
        return std::search(m.Body.begin(), m.Body.end(), text.begin(), text.end()) != m.Body.end();
    }
    // The codes of the messages that carry the text.
    std::vector<int> CodesWith(uint32_t id, std::string_view text) {
        // Reading takes the messages out, so a second call for the same player sees only newer
        // ones. There is one entry for each matching message, so a comparison with a one-element
        // vector also shows that the text was sent exactly once.
        std::vector<int> codes;
        for (const auto& m : Messages(id))
            if (Carries(m, text)) codes.push_back(m.Code());
        return codes;
    }
};

// Writes the object's basic data into a byte buffer so that two states can be compared as a whole.
// A change is noticed only if it is in a field that WriteBasicData writes; the work box and the
// map flags need checks of their own.
std::vector<uint8_t> Record(const TBasicObject& o) {
    std::vector<uint8_t> r(BasicDataLayout::kSize);
    WriteBasicData(o.BasicData, r.data(), r.size());
    return r;
}

// Runs all slots on one and the same object and compares it with its starting state after each of
// them. The watcher stands two cells away, in sight, so a command that broadcasts something would
// show up in its received messages.
TEST_F(ScriptWorld, DefaultOfEverySlotOnABareObject) {
    TestObject* self = AddObject(map1, 5000, 10, 10);
    TestObject* watcher = AddObject(map1, 5001, 12, 10);
    SetFixedText(self->BasicData.Name, "Bare");
    self->BasicData.State = 2;
    // Placing the objects and naming one may leave messages behind, so the watcher starts empty.
    // The record is taken after the name and state are set, because those values are part of the
    // state that must not change.
    watcher->received.clear();
    const auto record = Record(*self);

    using Q = std::function<std::string(TBasicObject&)>;
    // The row lambdas hold this helper by reference, so it has to be declared before the table and
    // live as long as it.
    auto n = [](int32_t v) { return std::to_string(v); };
    struct Row {
        // Written out by hand and compared with the row's index below, so a missing, doubled or
        // misplaced row fails even when the total is still 94.
        int slot;
        Q query;  // the answer; a command answers ""
        std::string expected;
    };
    // One slot to a row, a table the formatter leaves alone.
    // clang-format off
    const std::vector<Row> rows = {
        {0, [](TBasicObject& o) { return o.GetName(); }, "Bare"},
        {1, [&](TBasicObject& o) { return n(o.GetAge()); }, "0"},
        {2, [&](TBasicObject& o) { return n(o.GetSex()); }, "2"},
        {3, [&](TBasicObject& o) { return n(o.GetId()); }, "5000"},
        {4, [&](TBasicObject& o) {
             // The outputs start at -1, a value the expected "1,10,10" does not contain, so an
             // output that the query leaves unwritten is noticed.
             int32_t s = -1;
             int16_t x = -1, y = -1;
             o.GetPosition(s, x, y);
             return n(s) + "," + n(x) + "," + n(y);
         }, "1,10,10"},
        {5, [](TBasicObject& o) { return o.GetMapName(); }, "Map1"},
        {6, [](TBasicObject& o) { return o.GetMoveableXY(50, 50); }, "false"},
        {7, [](TBasicObject& o) { return o.GetNearXY(20, 21); }, "20_21"},
        {8, [&](TBasicObject& o) { return n(o.GetRace()); }, n(RACE_MONSTER)},
        {9, [&](TBasicObject& o) { return n(o.GetState()); }, "2"},
        {10, [&](TBasicObject& o) { return n(o.GetMaxLife()); }, "0"},
        {11, [&](TBasicObject& o) { return n(o.GetMaxInPower()); }, "0"},
        {12, [&](TBasicObject& o) { return n(o.GetMaxOutPower()); }, "0"},
        {13, [&](TBasicObject& o) { return n(o.GetMaxMagic()); }, "0"},
        {14, [&](TBasicObject& o) { return n(o.GetLife()); }, "0"},
        {15, [&](TBasicObject& o) { return n(o.GetHeadLife()); }, "0"},
        {16, [&](TBasicObject& o) { return n(o.GetArmLife()); }, "0"},
        {17, [&](TBasicObject& o) { return n(o.GetLegLife()); }, "0"},
        {18, [&](TBasicObject& o) { return n(o.GetPower()); }, "0"},
        {19, [&](TBasicObject& o) { return n(o.GetInPower()); }, "0"},
        {20, [&](TBasicObject& o) { return n(o.GetOutPower()); }, "0"},
        {21, [&](TBasicObject& o) { return n(o.GetMagic()); }, "0"},
        {22, [&](TBasicObject& o) { return n(o.GetVirtue()); }, "0"},
        {23, [&](TBasicObject& o) { return n(o.GetTalent()); }, "0"},
        {24, [&](TBasicObject& o) { return n(o.GetMoveSpeed()); }, "0"},
        {25, [](TBasicObject& o) { return o.GetUseAttackMagic(); }, ""},
        {26, [&](TBasicObject& o) { return n(o.GetUseAttackSkillLevel()); }, "0"},
        {27, [&](TBasicObject& o) { return n(o.GetUseMagicSkillLevel(7)); }, "0"},
        {28, [&](TBasicObject& o) { return n(o.GetMagicSkillLevel("Art")); }, "0"},
        {29, [](TBasicObject& o) { return o.GetUseProtectMagic(); }, ""},
        {30, [&](TBasicObject& o) { return n(o.FindObjectByName("nobody")); }, "0"},
        {31, [&](TBasicObject& o) { return n(o.GetCompleteQuest()); }, "0"},
        {32, [&](TBasicObject& o) { return n(o.GetCurrentQuest()); }, "0"},
        {33, [](TBasicObject& o) { return o.GetQuestStr(); }, ""},
        {34, [&](TBasicObject& o) { return n(o.GetFirstQuest()); }, "0"},
        {35, [](TBasicObject& o) { return o.GetItemExistence("Sword"); }, "false"},
        {36, [](TBasicObject& o) { return o.CheckEnoughSpace(1); }, "false"},
        {37, [&](TBasicObject& o) { return n(o.CheckAliveMopCount(1, "MONSTER", "Bare")); }, "0"},
        {38, [&](TBasicObject& o) { return n(o.GetUserCount(1)); }, "0"},
        {39, [&](TBasicObject& o) { return n(o.GetJobKind()); }, "0"},
        {40, [&](TBasicObject& o) { return n(o.GetJobGrade()); }, "0"},
        {41, [&](TBasicObject& o) { return n(o.GetTalentLevel()); }, "0"},
        {42, [&](TBasicObject& o) { return n(o.GetItemCurDurability(1)); }, "0"},
        {43, [&](TBasicObject& o) { return n(o.GetItemMaxDurability(1)); }, "0"},
        {44, [](TBasicObject& o) { return o.GetWearItemName(1); }, ""},
        {45, [](TBasicObject& o) { return o.GetMagicCountBySkill(1, 100); }, "false"},
        {46, [&](TBasicObject& o) { return n(o.GetRepairItem(1, 2)); }, "0"},
        {47, [](TBasicObject& o) { return o.GetItemCountByName("Sword"); }, ""},
        {48, [&](TBasicObject& o) { return n(o.CheckPowerWearItem()); }, "0"},
        {49, [](TBasicObject& o) { return o.CheckCurUseMagic(1); }, "false"},
        {50, [](TBasicObject& o) { return o.GetCurPowerLevel(); }, ""},
        {51, [&](TBasicObject& o) { return n(o.GetCurDuraWaterCase()); }, "0"},
        {52, [](TBasicObject& o) { return o.GetRemainMapTime(5, 0); }, "true"},  // the map never resets
        {53, [](TBasicObject& o) { return o.CheckEnterMap(9); }, "false"},
        {54, [](TBasicObject& o) { o.CommandSay("hello"); return ""; }, ""},
        {55, [](TBasicObject& o) { o.CommandGotoXY(20, 20); return ""; }, ""},
        {56, [](TBasicObject& o) { o.CommandAttack(5001); return ""; }, ""},
        {57, [](TBasicObject& o) { o.CommandChangeState(2); return ""; }, ""},  // writes the same state
        {58, [](TBasicObject& o) { o.CommandSelfKill(); return ""; }, ""},
        {59, [](TBasicObject& o) { o.ShowWindow(&o, "help.txt", 1); return ""; }, ""},
        {60, [](TBasicObject& o) { o.ShowWindow2(&o, "text", 1); return ""; }, ""},
        {61, [](TBasicObject& o) { o.TradeWindow("P1", 1); return ""; }, ""},
        {62, [](TBasicObject& o) { o.LogItemWindow(&o); return ""; }, ""},
        {63, [](TBasicObject& o) { o.SetAutoMode(); return ""; }, ""},
        {64, [](TBasicObject& o) { o.PutMagicItem("Sword", "text", 1); return ""; }, ""},
        {65, [](TBasicObject& o) { o.GetItem("Sword:1"); return ""; }, ""},
        {66, [](TBasicObject& o) { o.GetAllItem("Sword"); return ""; }, ""},
        {67, [](TBasicObject& o) { o.DeleteQuestItem(); return ""; }, ""},
        {68, [](TBasicObject& o) { o.ChangeCompleteQuest(3); return ""; }, ""},
        {69, [](TBasicObject& o) { o.ChangeCurrentQuest(3); return ""; }, ""},
        {70, [](TBasicObject& o) { o.ChangeQuestStr("q"); return ""; }, ""},
        {71, [](TBasicObject& o) { o.ChangeFirstQuest(3); return ""; }, ""},
        {72, [](TBasicObject& o) { o.SelfChangeDynObjState(1); return ""; }, ""},
        {73, [](TBasicObject& o) { o.ChangeDynObjState("Door", 1); return ""; }, ""},
        {74, [](TBasicObject& o) { o.SendZoneEffectMsg("Fog"); return ""; }, ""},
        {75, [](TBasicObject& o) { o.SendChatMessage("hi", 1); return ""; }, ""},
        {76, [](TBasicObject& o) { o.MoveSpace("nobody", "USER", 1, 20, 20); return ""; }, ""},
        {77, [](TBasicObject& o) { o.SetAllowHit("true"); return ""; }, ""},
        {78, [](TBasicObject& o) { o.SetAllowDelete("MONSTER", "nobody"); return ""; }, ""},
        {79, [](TBasicObject& o) { o.ShowEffect(3, 1); return ""; }, ""},
        {80, [](TBasicObject& o) { o.CommandIce(100); return ""; }, ""},
        {81, [](TBasicObject& o) { o.CommandIceByName("nobody", "MONSTER", 100); return ""; }, ""},
        {82, [](TBasicObject& o) { o.SetAllowHitByName("nobody", "NPC", "true"); return ""; }, ""},
        {83, [](TBasicObject& o) { o.SayByName("nobody", "USER", "hi", 0); return ""; }, ""},
        {84, [](TBasicObject& o) { o.MoveSpaceByName({"a"}, "nobody", "USER", 0); return ""; }, ""},
        {85, [](TBasicObject& o) { o.SetJobKind(2); return ""; }, ""},
        {86, [](TBasicObject& o) { o.SetVirtueMan(); return ""; }, ""},
        {87, [](TBasicObject& o) { o.SmeltItem("x"); return ""; }, ""},
        {88, [](TBasicObject& o) { o.SmeltItem2("x"); return ""; }, ""},
        {89, [](TBasicObject& o) { o.QuestComplete("P1", "First"); return ""; }, ""},  // nobody online
        {90, [](TBasicObject& o) { o.SendItemMoveInfo("x"); return ""; }, ""},
        {91, [](TBasicObject& o) { o.ChangeCurDuraByName("Sword", 5); return ""; }, ""},
        {92, [](TBasicObject& o) { o.BoMapEnter(9, "true"); return ""; }, ""},  // no such map
        {93, [](TBasicObject& o) { o.DecreasePrisonTime(5); return ""; }, ""},
    };
    // clang-format on
    ASSERT_EQ(rows.size(), 94u);
    // The checks are repeated inside the loop, not made once at the end, so that a side effect is
    // reported under the slot that caused it. The trace adds the slot number to each failure.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("slot " + std::to_string(rows[i].slot));
        EXPECT_EQ(rows[i].slot, int(i));
        EXPECT_EQ(rows[i].query(*self), rows[i].expected);
        // No default changes the object, queues work or tells anyone anything.
        EXPECT_EQ(Record(*self), record);
        // A command such as CommandSay could have queued its work here; the base version leaves
        // the box empty.
        EXPECT_EQ(self->WorkBox.Count(), 0u);
        EXPECT_TRUE(watcher->received.empty());
    }
    // Slot 92 named map 9, which does not exist, so the flag of the object's own map must be
    // untouched.
    EXPECT_EQ(map1->boEnter, 1);
    // The table only saw the answer 2. With the field set to 1 the query answers 1, which shows
    // that the answer depends on the record and is not a constant.
    self->BasicData.Sex = 1;
    EXPECT_EQ(self->GetSex(), 1);
}

// Each name and count is chosen so that one rule decides the answer. Of two monsters named "Wolf"
// one is dead, which leaves 1. Of three listed NPCs one has ended, which leaves 2 even though the
// name asked for is "x". Object 5002 is an NPC by race but is in no NPC list, so it is not
// counted.
TEST_F(ScriptWorld, BaseQueriesTable) {
    TestObject* self = AddObject(map1, 5000, 48, 50);
    AddObject(map1, 5002, 52, 50, RACE_NPC);  // the placed objects are all named "OBJ"
    SetFixedText(self->BasicData.Name, "Self");
    Monster(6001, "Wolf");
    Monster(6002, "Wolf")->BasicData.State = 3;  // dead
    Monster(6003, "Bear");
    Npc(7001, "Guard");
    Npc(7002, "Smith");
    Npc(7003, "Ghost")->EndProcess();  // not registered: not living
    Player(1);
    // Only map 2 is closed, so the two CheckEnterMap rows differ by nothing but this flag.
    map2->boEnter = 0;

    // The queries are stored as functions and run only in the loop, after the whole world is set
    // up. Note the rows off the grid: GetMoveableXY answers "false" for a negative cell, yet
    // GetNearXY hands (-3, 7) back unchanged, so its answer alone does not prove that a cell can
    // be entered.
    struct Row {
        const char* what;
        std::function<std::string()> query;
        std::string expected;
    } rows[] = {
        {"blocked cell", [&] { return self->GetMoveableXY(50, 50); }, "false"},
        {"free cell", [&] { return self->GetMoveableXY(51, 50); }, "true"},
        {"off the grid", [&] { return self->GetMoveableXY(-1, 5); }, "false"},
        {"near a free cell is that cell", [&] { return self->GetNearXY(40, 41); }, "40_41"},
        {"near a blocked cell", [&] { return self->GetNearXY(50, 50); }, "49_49"},
        {"near a negative cell", [&] { return self->GetNearXY(-3, 7); }, "-3_7"},
        {"first view object of the name", [&] { return std::to_string(self->FindObjectByName("OBJ")); }, "5002"},
        {"name compared exactly", [&] { return std::to_string(self->FindObjectByName("obj")); }, "0"},
        {"living monsters by name", [&] { return std::to_string(self->CheckAliveMopCount(1, "monster", "Wolf")); },
         "1"},
        {"NPC counts every living NPC", [&] { return std::to_string(self->CheckAliveMopCount(1, "NPC", "x")); }, "2"},
        {"other kind word", [&] { return std::to_string(self->CheckAliveMopCount(1, "USER", "P1")); }, "0"},
        {"no such map", [&] { return std::to_string(self->CheckAliveMopCount(9, "NPC", "")); }, "0"},
        {"players on map 1", [&] { return std::to_string(self->GetUserCount(1)); }, "1"},
        {"players on map 2", [&] { return std::to_string(self->GetUserCount(2)); }, "0"},
        {"open map", [&] { return self->CheckEnterMap(1); }, "true"},
        {"closed map", [&] { return self->CheckEnterMap(2); }, "false"},
        {"server id", [&] { return std::to_string(self->GetServerID()); }, "1"},
        {"best guild without guilds", [&] { return self->ScriptGetSystemInfo("GetBestGuild"); }, ""},
        {"other system word", [&] { return self->ScriptGetSystemInfo("time"); }, ""},
    };
    for (const auto& r : rows) EXPECT_EQ(r.query(), r.expected) << r.what;
}

// One tick is 10 ms, so an interval of 60000 is 10 minutes. After 12100 ticks 121 seconds have
// passed and 7:59 is left. While the minutes part is above zero it is compared alone: asking 8 is
// enough, asking 6 is not. When it is zero the seconds decide: with 50 left, 49 is too few and 50
// is enough. Asking for zero of the deciding unit answers "true".
TEST_F(ScriptWorld, RemainMapTimeTable) {
    TestObject* self = AddObject(map1, 5000, 10, 10);
    // Sets the interval, the last reset and the clock anew for each row, so no row depends on the
    // one before. The last reset is at tick 1000 and not 0, so the answer must come from the
    // difference: 12000 passed means the clock reads 13000.
    auto at = [&](int32_t interval, int32_t passed, int32_t minutes, int32_t seconds) {
        map1->RegenInterval = interval;
        map1->RegenTick = 1000;
        TickClock::SetTicks(uint32_t(1000 + passed));
        return self->GetRemainMapTime(minutes, seconds);
    };
    struct Row {
        int32_t interval, passed, minutes, seconds;
        const char* expected;
    } rows[] = {
        {0, 0, 5, 5, "true"},  // never resets
        {-1, 0, 5, 5, "true"},
        {60000, 0, 10, 0, "true"},  // 10 minutes left: asked 10
        {60000, 0, 9, 0, "false"},
        {60000, 0, 0, 99, "true"},     // no minutes asked
        {60000, 12000, 8, 0, "true"},  // 8:00 left
        {60000, 12100, 8, 0, "true"},  // 7:59 left: the minutes part is 7
        {60000, 12100, 6, 0, "false"},
        {396000, 30000, 6, 0, "true"},    // 1 h 1 min left: only the minutes part counts
        {60000, 55000, 50, 49, "false"},  // 50 s left: only the seconds count
        {60000, 55000, 0, 50, "true"},
        {60000, 55000, 1, 51, "true"},
        {60000, 55000, 50, 0, "true"},
        {60000, 60000, 1, 1, "true"},  // due: nothing left
    };
    for (const auto& r : rows)
        EXPECT_EQ(at(r.interval, r.passed, r.minutes, r.seconds), r.expected)
            << r.interval << " " << r.passed << " " << r.minutes << " " << r.seconds;
    // An object without a map answers "false". Zero minutes and seconds are asked on purpose: on a
    // map, the rows above answer "true" when nothing is asked, so this answer can only come from
    // the missing map.
    TestObject loose(nullptr, 1, 1, 1);
    EXPECT_EQ(loose.GetRemainMapTime(0, 0), "false");
}

// The steps share one world and build on each other. The work checks read the first entry of a
// box, so each object has to receive its first work in the step that checks it.
TEST_F(ScriptWorld, BaseCommandsTable) {
    TestObject* self = AddObject(map1, 5000, 10, 10);
    TestObject* wolf = Monster(6001, "Wolf");
    TestObject* deadWolf = Monster(6002, "Hound");
    // State 3 counts as dead. The same object shows both sides of the rule: SetAllowDelete passes
    // it over, while SayByName still finds it.
    deadWolf->BasicData.State = 3;
    TestObject* guard = Npc(7001, "Guard");
    TUser* p1 = Player(1);
    // Logged in directly, because Player places everyone on map 1. With P1 on map 1 and P2 on map
    // 2, the broadcasts can be told apart by who hears them.
    TUser* p2 = LoginAt(2, "P2", 2, 50, 50);
    ASSERT_NE(p2, nullptr);
    Messages(2);

    // Gives the oldest work in the box, or null when the box is empty, so that At(0) is not asked
    // of an empty box. The work still belongs to the box.
    auto work = [](TBasicObject* o) -> const TWorkSet* { return o->WorkBox.Count() ? o->WorkBox.At(0) : nullptr; };

    self->CommandChangeState(7);
    EXPECT_EQ(self->BasicData.State, 7);

    // A new map can be entered, as the slot test shows for map 1. The 0 is therefore written by
    // this call: a word that is not exactly "true" closes the map instead of being ignored.
    self->BoMapEnter(2, "TRUE");
    EXPECT_EQ(map2->boEnter, 0) << "only the exact word opens";
    self->BoMapEnter(2, "true");
    EXPECT_EQ(map2->boEnter, 1);

    self->SetAllowDelete("monster", "Hound");
    EXPECT_EQ(deadWolf->boAllowDelete, 0) << "a dead one is not marked";
    // The kind words are matched without regard to case, here "monster" and "Npc". The command
    // only sets a mark; both objects stay where they are and go on being used below.
    self->SetAllowDelete("monster", "Wolf");
    self->SetAllowDelete("Npc", "Guard");
    EXPECT_EQ(wolf->boAllowDelete, 1);
    EXPECT_EQ(guard->boAllowDelete, 1);

    // The named object: monsters and NPCs of this map, dead ones too, players anywhere.
    self->SayByName("Hound", "MONSTER", "woof", 30);
    ASSERT_NE(work(deadWolf), nullptr);
    EXPECT_EQ(work(deadWolf)->Kind, WK_SAY);
    EXPECT_EQ(work(deadWolf)->Delay, 30);
    EXPECT_EQ(work(deadWolf)->GetArg(0).Text, "woof");
    // P2 is on map 2 while the speaker is on map 1, so a player is found across maps. The work
    // lands in P2's own box, not in the speaker's.
    self->SayByName("P2", "user", "hi", 0);
    ASSERT_NE(work(p2), nullptr);
    EXPECT_EQ(work(p2)->Kind, WK_SAY);
    // The list becomes the arguments of the queued work, while the separate parameters say who
    // gets the work and after what delay. Guard therefore receives the order to move P2: argument
    // 2, counted from zero, is the text "2" and is also readable as the number 2, and the delay is
    // 9.
    self->MoveSpaceByName({"P2", "USER", "2", "5", "6", "Guard", "NPC", "9"}, "Guard", "NPC", 9);
    ASSERT_NE(work(guard), nullptr);
    EXPECT_EQ(work(guard)->Kind, WK_MOVESPACE);
    EXPECT_EQ(work(guard)->Delay, 9);
    EXPECT_EQ(work(guard)->GetArg(2).Integer, 2);
    // Only queues the work on the wolf, with the map number as argument 0. This command takes no
    // delay, so the work has 0.
    self->ScriptMapRegenByName({"2", "MONSTER", "Wolf"}, "MONSTER", "Wolf");
    ASSERT_NE(work(wolf), nullptr);
    EXPECT_EQ(work(wolf)->Kind, WK_MAPREGEN);
    EXPECT_EQ(work(wolf)->Delay, 0);
    EXPECT_EQ(work(wolf)->GetArg(0).Integer, 2);
    // One call has a kind word that is not looked up and the other a name that nobody has. Both
    // end quietly, and the wolf still holds only the map reset work from above.
    self->SayByName("Wolf", "DYNAMICOBJECT", "x", 0);
    self->SayByName("Nobody", "MONSTER", "x", 0);
    EXPECT_EQ(wolf->WorkBox.Count(), 1u);

    // Clearing an empty box is allowed, so the command is run once before and once after a work is
    // added.
    self->ScriptClearWorkBox();
    self->AddWorkSet(WK_SAY, {"a"}, 0);
    self->ScriptClearWorkBox();
    EXPECT_EQ(self->WorkBox.Count(), 0u);

    // The kind comes first here and in SetAllowDelete, but second in SayByName and ScriptRegen.
    // All of them are plain strings, so the compiler does not notice a swap.
    self->ScriptMapDelObjByName("Monster", "Wolf");
    EXPECT_EQ(wolf->boAllowDelete, 1);

    // The guard is ended first so that there is something to bring back. ScriptRegen must find it
    // by name although it is no longer registered.
    guard->EndProcess();
    self->ScriptRegen("Guard", "npc");
    EXPECT_EQ(guard->boReg, 1);

    // This command finds the map by its name, not by its number; AddMap names map 2 "Map2".
    self->ScriptBoPickByMapName("Map2", "true");
    EXPECT_EQ(map2->boPick, 1);
    self->ScriptBoPickByMapName("Map2", "false");
    EXPECT_EQ(map2->boPick, 0);

    // A player moved by name gets its target cell; creatures are not moved by the map word.
    self->MoveSpace("P1", "USER", 2, 70, 80);
    EXPECT_EQ(p1->BasicData.NextX, 70);
    EXPECT_EQ(p1->BasicData.NextY, 80);
    // A negative column is refused before anything is stored, so the target from the previous call
    // remains.
    self->MoveSpace("P1", "USER", 2, -1, 80);
    EXPECT_EQ(p1->BasicData.NextX, 70);

    // Server-wide, per map and sound broadcasts reach the players they name.
    self->ScriptSendTopMsg("Top news");
    EXPECT_EQ(CodesWith(1, "Top news"), std::vector<int>{SM_CONGRATULATION});
    EXPECT_EQ(CodesWith(2, "Top news"), std::vector<int>{SM_CONGRATULATION});
    // The named player is the subject of the message, not its only receiver: P2 hears it too, on
    // another map.
    self->QuestComplete("P1", "First");
    EXPECT_EQ(CodesWith(2, "First"), std::vector<int>{SM_CONGRATULATION});
    Messages(1);
    // The first argument is the map, so only P2 may hear this. P1's messages were taken out just
    // before, which leaves nothing old in the way of the empty check.
    self->ScriptSendNoticeMsgForMapUser(2, "Map two only", 1);
    EXPECT_EQ(CodesWith(2, "Map two only"), std::vector<int>{SM_CHATMESSAGE});
    EXPECT_TRUE(CodesWith(1, "Map two only").empty());
    // The search uses only "bell", so the check holds whether or not the message carries the
    // file's extension.
    self->ScriptSendSound("bell.wav", 1);
    EXPECT_EQ(CodesWith(1, "bell"), std::vector<int>{SM_SOUNDEFFECT});
    EXPECT_TRUE(CodesWith(2, "bell").empty());

    // A refill is told to the view list of the object the word runs on.
    TestObject* near = AddObject(map1, 5003, 12, 12);
    // The new object is two cells away and thus in the view list. Its count must be exactly one,
    // so it is told once.
    self->ScriptSenderRefill();
    EXPECT_EQ(near->CountOf(FM_REFILL), 1u);

    // A player sender without a maximum life loses nothing and nothing fails.
    self->ScriptReturnDamage(p1, 50, 50);
    // A null sender is accepted and simply ends the command.
    self->ScriptReturnDamage(nullptr, 50, 50);
}

TEST_F(ScriptWorld, RepositionMovesCellsSectorAndViewLists) {
    // The player stands at (90, 100), the object at (100, 100): it is stepped to (98, 100),
    // across a sector border.
    TestObject* self = AddObject(map1, 5000, 100, 100, RACE_NPC);
    // The player is pulled to two cells from the object, on the side he came from: from column 90
    // to 98, with the object at 100.
    TUser* p = Player(1, 90, 100);
    TestObject* behind = AddObject(map1, 5001, 80, 100);  // sees (90, 100) only
    // Sight reaches 10 cells. Before the step the player is 10 columns from the first observer and
    // 17 from this one; afterwards it is 18 and 9, so each view list has to change.
    TestObject* ahead = AddObject(map1, 5002, 107, 92);   // sees (98, 100) only
    TFieldPhone* phone = map1->GetPhone();
    const int32_t sectorBefore = phone->SectorOf(p->BasicData.Id);
    // These are preconditions: if the player were not seen as planned at the start, the view
    // checks after the step would prove nothing.
    ASSERT_TRUE(behind->IsInViewList(p));
    ASSERT_FALSE(ahead->IsInViewList(p));
    behind->received.clear();
    ahead->received.clear();

    self->ScriptReposition(p);
    EXPECT_EQ(p->BasicData.X, 98);
    EXPECT_EQ(p->BasicData.Y, 100);
    // Both cells are checked, because a move has to occupy the new cell and also free the old one;
    // a forgotten old cell would stay blocked for others.
    EXPECT_EQ(map1->GetMaper()->GetUser(98, 100), p->BasicData.Id);
    EXPECT_EQ(map1->GetMaper()->GetUser(90, 100), 0);
    EXPECT_NE(phone->SectorOf(p->BasicData.Id), sectorBefore);
    EXPECT_FALSE(behind->IsInViewList(p));
    EXPECT_TRUE(ahead->IsInViewList(p));
    // The observer that gains sight of the player is told by a reposition message and not by an
    // ordinary move.
    EXPECT_EQ(ahead->CountOf(FM_REPOSITION), 1u);
    EXPECT_EQ(ahead->CountOf(FM_MOVE), 0u);

    // Not a player, or no free cell: nothing moves.
    TestObject* other = AddObject(map1, 5003, 90, 110);
    self->ScriptReposition(other);
    EXPECT_EQ(other->BasicData.X, 90);
    TestObject* wall = AddObject(map1, 5004, 52, 50, RACE_NPC);
    // From column 45 towards the object at 52 the target would be (50, 50), the one blocked cell
    // of map 1. No other cell is tried, and the player stays.
    TUser* q = Player(2, 45, 50);
    wall->ScriptReposition(q);  // (50, 50) is blocked
    EXPECT_EQ(q->BasicData.X, 45);
    self->ScriptReposition(nullptr);
}

// An object of a map's list that orders its own map's reset from inside its update and goes on
// using itself afterwards.
class RegenAsker : public TestObject {
public:
    using TestObject::TestObject;
    // The flag is cleared before the order is given, so one request gives one order. The lines
    // after the order write to the object itself: a reset carried out on the spot would end this
    // monster in the middle of its own update, and that is what marking the map avoids.
    void Update(uint32_t curTick) override {
        TestObject::Update(curTick);
        if (!ask) return;
        ask = false;
        ScriptMapRegen(ServerId);
        BasicData.State = 1;
        ++updates;
    }
    bool ask = false;
    int updates = 0;
};

TEST_F(ScriptWorld, MapRegenIsOnlyMarkedAndDoneAtTheNextUpdate) {
    TestObject* self = AddObject(map1, 5000, 10, 10);
    // An interval of 0 means the map never resets by itself, so each reset seen here was ordered
    // by a script.
    map1->RegenInterval = 0;
    Monster(6001, "Wolf");

    // From outside the map's update.
    TickClock::SetTicks(2000);
    self->ScriptMapRegen(1);
    // A second order before the update changes nothing: there is one pending mark, and a single
    // update clears it.
    self->ScriptMapRegen(1);
    EXPECT_TRUE(map1->RegenPending());
    EXPECT_EQ(map1->MonsterList()->Count(), 1);
    EXPECT_FALSE(map2->RegenPending());
    TickClock::SetTicks(2100);
    map1->Update(2100);
    EXPECT_FALSE(map1->RegenPending());
    // The reset counts from the tick of the update that did it, 2100, and not from the moment of
    // the order at 2000.
    EXPECT_EQ(map1->RegenTick, 2100u);
    EXPECT_EQ(map1->MonsterList()->Count(), 0);

    // From inside: the asking monster survives its own update and leaves at the next.
    auto asker = std::make_unique<RegenAsker>(map1, 6002, 200, 200, RACE_MONSTER, "Asker");
    asker->StartProcess();
    // Listed would create a plain TestObject, so the asker is built by hand in the same order:
    // start, then hand over to the list. The pointer stays usable until the reset at tick 2300 and
    // must not be touched after it.
    RegenAsker* a = static_cast<RegenAsker*>(map1->MonsterList()->Append(std::move(asker)));
    a->ask = true;
    map1->Update(2200);
    EXPECT_EQ(a->updates, 1);
    EXPECT_TRUE(map1->RegenPending());
    EXPECT_EQ(map1->MonsterList()->Count(), 1);
    map1->Update(2300);
    EXPECT_FALSE(map1->RegenPending());
    EXPECT_EQ(map1->MonsterList()->Count(), 0);
    EmptyGraveyard();

    // An unknown map number is ignored and does not fall back to the object's own map.
    self->ScriptMapRegen(9);  // no such map
    EXPECT_FALSE(map1->RegenPending());
}

// A full box refuses new work and keeps what it holds: the works stay "w0" to "w63" in order, with
// nothing pushed out. Two refusals give one log line, so a script that keeps adding work cannot
// flood the log.
TEST_F(ScriptWorld, WorkBoxRefusesThe65thWorkWithOneLogLine) {
    TestObject* self = AddObject(map1, 5000, 10, 10);
    SetFixedText(self->BasicData.Name, "Chatter");
    for (size_t i = 0; i < TWorkBox::kMaxWorks; ++i) self->AddWorkSet(WK_SAY, {"w" + std::to_string(i)}, 0);
    EXPECT_EQ(self->WorkBox.Count(), 64u);
    self->AddWorkSet(WK_ATTACK, {"1"}, 0);  // a higher priority is no way in either
    self->AddWorkSet(WK_SAY, {"late"}, 0);
    EXPECT_EQ(self->WorkBox.Count(), 64u);
    EXPECT_EQ(self->WorkBox.Current()->GetArg(0).Text, "w0");
    EXPECT_EQ(self->WorkBox.At(63)->GetArg(0).Text, "w63");
    EXPECT_EQ(log.Count("(Chatter) work box full"), 1u);
    self->WorkBox.Clear();
    // Clearing makes room again, so being full is no lasting state.
    self->AddWorkSet(WK_SAY, {"again"}, 0);
    EXPECT_EQ(self->WorkBox.Count(), 1u);
}

}  // namespace
