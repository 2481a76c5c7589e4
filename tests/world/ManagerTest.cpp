/*
 * Tests the map manager and the list of maps: resets, updates of map members, lookups, loading the
 * map table, guild and online-count questions, and what a map does to players logged in on it. The
 * simpler tests build maps by hand and drive them with Update and explicit ticks, while the
 * MapPlayersTest cases log real users in and read the messages their connections received. A reset
 * empties a map's lists into the graveyard, so tests call EmptyGraveyard once they no longer read
 * the old objects. Data faults are kept globally and are cleared around the tests that check them.
 */
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "creatures/uMonster.h"
#include "creatures/uNpc.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uGlobal.h"
#include "frame/UserSdb.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/World.h"
#include "common/world/WorldFixture.h"
#include "common/world/WorldTables.h"

#include "script/uScriptManager.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A creature stand-in whose update can order things of its map.
class Runner : public TestObject {
public:
    using TestObject::TestObject;
    // Counts before calling the hook, so an update that throws is counted too. The hook is tested
    // first because calling an empty std::function throws.
    void Update(uint32_t tick) override {
        ++updates;
        if (onUpdate) onUpdate(tick);
    }
    int updates = 0;
    std::function<void(uint32_t)> onUpdate;
};

// The map's monster list takes ownership, and the pointer returned is borrowed: it must not be
// used once a reset or removal has been followed by EmptyGraveyard. The cast is sound because
// Append gives back the Runner just handed in.
Runner* AddRunner(TManager* map, int32_t id, uint16_t x, uint16_t y) {
    auto r = std::make_unique<Runner>(map, id, x, y);
    r->StartProcess();
    return static_cast<Runner*>(map->MonsterList()->Append(std::move(r)));
}

TEST(Manager, AResetOrderedInsideAnUpdateWaitsForTheNextUpdate) {
    ScopedWorldTables tables;
    ScopedManualClock clock(100);
    auto map = MakeMap(1, 64, 64);
    Runner* a = AddRunner(map.get(), 10001, 10, 10);
    AddRunner(map.get(), 10011, 11, 10);
    bool asked = false;
    a->onUpdate = [&](uint32_t) {
        // Asks for the reset a single time; otherwise a further update of this runner would order
        // another one.
        if (asked) return;
        asked = true;
        map->Regen();  // as a script's mapregen or work kind 10 would
        // Uses the runner right after ordering the reset, which would fail if Regen had already
        // torn down the list being walked.
        a->Say("still here");
    };
    map->Update(101);
    EXPECT_TRUE(map->RegenPending());
    EXPECT_EQ(map->MonsterList()->Count(), 2) << "nothing is rebuilt under the running update";
    // The reset ordered during the previous pass is carried out at the start of this one, before
    // any member could order it anew.
    map->Update(102);
    EXPECT_FALSE(map->RegenPending());
    EXPECT_EQ(map->MonsterList()->Count(), 0) << "the placement file has no rows yet";
    // The reset must also take the removed runners out of the phone, or messages would still be
    // sent to them.
    EXPECT_EQ(map->GetPhone()->RegisteredCount(), 0u);
    EmptyGraveyard();
}

TEST(Manager, ResetTimingAndTimeLeft) {
    ScopedWorldTables tables;
    ScopedManualClock clock(1000);
    auto map = MakeMap(1, 64, 64);
    // The map was made at tick 1000, so its reset is due at 1500.
    map->RegenInterval = 500;
    Runner* r = AddRunner(map.get(), 10001, 10, 10);
    int before = 0;
    map->Update(1200);
    EXPECT_EQ(r->updates, 1);
    // At tick 1200 there are 300 ticks left, and 100 ticks make a second.
    EXPECT_EQ(map->RemainSec, 3);
    EXPECT_EQ(map->MonsterList()->Count(), 1);
    before = r->updates;
    // Set to 0 so that the 1 checked below can be seen to come from the reset.
    map->boEnter = 0;
    TickClock::SetTicks(1500);
    map->Update(1500);  // the due tick: the reset alone
    // The runner has left the list but is freed by EmptyGraveyard further down, so its counter can
    // still be read here.
    EXPECT_EQ(r->updates, before) << "no list is updated on the due tick";
    EXPECT_EQ(map->MonsterList()->Count(), 0);
    // The next interval is counted from the tick of this reset.
    EXPECT_EQ(map->RegenTick, 1500u);
    EXPECT_EQ(map->boEnter, 1);
    EmptyGraveyard();

    auto never = MakeMap(2, 64, 64);
    Runner* n = AddRunner(never.get(), 10011, 10, 10);
    // Runs at 1000, 51000, 101000 and 151000, which gives the four updates expected; a reset among
    // them would have removed the runner.
    for (uint32_t t = 1000; t < 200000; t += 50000) never->Update(t);
    EXPECT_EQ(n->updates, 4) << "RegenInterval 0 never resets";
    uint16_t h, m, s;
    // One hour is 360000 ticks, two minutes 12000 and three seconds 300, so 372300 splits into
    // 1:02:03.
    TManager::SplitTime(360000 + 6000 * 2 + 300, h, m, s);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 3);
}

TEST(Manager, FailingMembersAreMarkedAndRemoved) {
    ScopedManualClock clock(1);
    auto map = MakeMap(1, 64, 64);
    Runner* bad = AddRunner(map.get(), 10001, 10, 10);
    bad->onUpdate = [](uint32_t) { throw std::runtime_error("update failed"); };
    ScopedLogCapture log;
    // The exception must not leave Update: it is logged and the member is marked. It stays in the
    // list for this pass and is removed by the next one.
    map->Update(2);
    EXPECT_TRUE(log.Contains("TMonsterList.Update (OBJ) failed"));
    map->Update(3);
    EXPECT_EQ(map->MonsterList()->Count(), 0);
    EmptyGraveyard();
}

TEST(Manager, MapListLookups) {
    TManagerList list;
    list.Add(MakeMap(3, 32, 32))->MapTitle = "Town";
    list.Add(MakeMap(5, 32, 32))->MapTitle = "Field";
    EXPECT_EQ(list.GetManagerByServerId(5)->MapTitle, "Field");
    // 4 lies between the two ids in use, so a lookup that took the nearest map would show here.
    EXPECT_EQ(list.GetManagerByServerId(4), nullptr);
    EXPECT_EQ(list.GetManagerByTitle("Town")->ServerId, 3);
    // Titles are compared with their case.
    EXPECT_EQ(list.GetManagerByTitle("town"), nullptr);
    // With two maps the valid indexes are 0 and 1; anything outside gives a null pointer.
    EXPECT_EQ(list.GetManagerByIndex(2), nullptr);
    EXPECT_EQ(list.GetManagerByIndex(-1), nullptr);
    TManager* field = list.GetManagerByServerId(5);
    AddRunner(field, 10001, 5, 5);
    // Takes a map title, a word for the kind of object and the object's name. All three must fit:
    // the same name asked for as an npc, or on a map that does not exist, is not found.
    EXPECT_TRUE(list.CheckObjectAlive("Field", "monster", "OBJ"));
    EXPECT_FALSE(list.CheckObjectAlive("Field", "npc", "OBJ"));
    EXPECT_FALSE(list.CheckObjectAlive("Nowhere", "MONSTER", "OBJ"));
    EXPECT_NE(list.FindObjectByName(RACE_MONSTER, "OBJ"), nullptr);
    EXPECT_EQ(list.FindObjectByName(RACE_ITEM, "OBJ"), nullptr);
}

TEST(Manager, LoadsTheMapTable) {
    testsupport::TempDir dir(true);
    ScopedWorldTables tables;
    // Builds a table with a header and one row for map 4. The columns come from MapTableColumns,
    // so the test names just the cells it cares about and leaves the others empty.
    auto table = [](const std::map<std::string, std::string>& cells) {
        std::string header = "ServerId", row = "4";
        for (std::string_view c : MapTableColumns()) {
            header += "," + std::string(c);
            auto it = cells.find(std::string(c));
            row += "," + (it == cells.end() ? std::string() : it->second);
        }
        return header + "\r\n" + row + "\r\n";
    };
    std::map<std::string, std::string> cells = {{"SmpName", "x.map"},
                                                {"MapTitle", "Title"},
                                                {"boUseChemistDrug", "TRUE"},
                                                {"boUseDrug", "true"},
                                                {"RegenInterval", "250"},
                                                {"EventX", "7:8:9"},
                                                {"EventY", "1:2"},
                                                {"SubMap", "3:4:5:6:7:8:9:10:11:12:13"}};
    dir.Write("Init/MAP.SDB", table(cells));
    dir.Write("Smp/x.map", MapFileBytes(40, 30));
    // The area file has the map's name with the extension SMA and holds 2 in each cell, which
    // GetAreaIndex must return below.
    dir.Write("Smp/x.SMA", MapFileBytes(40, 30, [](int, int) -> uint8_t { return 2; }));
    // Faults left by earlier tests would spoil the check for an empty list after loading.
    ClearDataFaults();
    TManagerList list;
    ASSERT_TRUE(list.LoadMaps(".\\Init\\MAP.SDB"));
    ASSERT_EQ(list.Count(), 1);
    TManager* m = list.GetManagerByIndex(0);
    EXPECT_EQ(m->ServerId, 4);
    EXPECT_EQ(m->MapTitle, "Title");
    EXPECT_EQ(m->GetMaper()->Width(), 40);
    EXPECT_EQ(m->GetMaper()->GetAreaIndex(3, 3), 2);
    // The flag was written TRUE and is on. The next one was written true, in lower case, and stays
    // off, so the spelling in the table matters.
    EXPECT_EQ(m->boUseChemistDrug, 1);
    EXPECT_EQ(m->boUseDrug, 0);
    EXPECT_EQ(m->RegenInterval, 250);
    EXPECT_EQ(m->EventX[0], 7);
    EXPECT_EQ(m->EventX[1], 8) << "a third number is ignored";
    EXPECT_EQ(m->EventY[1], 2);
    // Eleven numbers starting at 3 are given, and index 9 holds the tenth of them, 3 + 9 = 12.
    EXPECT_EQ(m->SubMap[9], 12);
    EXPECT_EQ(m->GetPhone()->Columns(), 3);
    EXPECT_TRUE(DataFaults().empty());

    // A grid name that leaves the data folder is refused, and the map has no cells.
    cells["SmpName"] = "../x.map";
    dir.Write("Init/MAP.SDB", table(cells));
    // Loading again replaces the earlier map, hence a count of 1 and not 2. The refused grid does
    // not drop the map itself: it is listed with width 0, and a fault is recorded.
    list.LoadMaps(".\\Init\\MAP.SDB");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.GetManagerByIndex(0)->GetMaper()->Width(), 0);
    EXPECT_FALSE(DataFaults().empty());
    ClearDataFaults();
}

TEST(Manager, TheDemoWorldLoads) {
    testsupport::TempDir dir(true);
    dir.CopyFrom(testsupport::DemoDir());
    ClearDataFaults();
    // The start-up order matters: world module, game data, scripts, then the maps whose objects
    // are made from them. Each stage keeps its own GlobalInstances, so the end of the test can
    // release the maps before the data they use.
    GlobalInstances world;
    WorldModuleStartup(world);
    GlobalInstances data;
    ASSERT_TRUE(GameDataStartup(data));                    // the tables the maps' objects are made from
    ScriptManager->LoadFromFile(".\\Script\\Script.SDB");  // as the start-up does, before the maps
    GlobalInstances maps;
    WorldCreateMapList(maps);
    ASSERT_NE(ManagerList, nullptr);
    ASSERT_GE(ManagerList->Count(), 2);
    TManager* town = ManagerList->GetManagerByServerId(1);
    ASSERT_NE(town, nullptr);
    // Cell 500 needs at least 501 columns, as cells count from 0.
    EXPECT_GE(town->GetMaper()->Width(), 501);
    EXPECT_TRUE(town->GetMaper()->IsMoveable(500, 500)) << "the fallback login cell";
    EXPECT_TRUE(town->GetMaper()->HasAreas());
    for (int32_t i = 0; i < ManagerList->Count(); ++i)
        EXPECT_GT(ManagerList->GetManagerByIndex(i)->GetMaper()->Width(), 0);
    WorldUpdate(CurTick());
    WorldAfterPass();
    EXPECT_TRUE(DataFaults().empty()) << (DataFaults().empty() ? "" : DataFaults()[0]);
    WorldFreeMapList(maps);
    GameDataShutdown(data);
    // The ini settings are global and were loaded with the demo data, so they go back to their
    // defaults for later tests.
    GameIni() = TGameIni();
    world.Free();
}

}  // namespace

TEST(Manager, AnswersTheGuildNameAndOnlineCountQuestions) {
    TManagerList list;
    ScopedDefaultGlobal<TConnectorList> connectors(ConnectorList);  // the online count reads it
    TGuildList guilds;
    TUserList users;
    // Installs the local lists as the globals. They are declared above the guards, so the guards
    // are undone first and the globals never point at destroyed lists.
    ScopedGlobal<TGuildList> guildList(GuildList, guilds);
    ScopedGlobal<TUserList> userList(UserList, users);
    TBasicData sender{};
    sender.Id = 10000;
    struct Case {
        const char* what;
        uint16_t msg;
        const char* guild;
        int32_t expected;
    } cases[] = {
        {"a free, safe name", FM_CHECKGUILDNAME, "Cheongryong", 0},
        {"naming the stone", FM_SETGUILDNAME, "Cheongryong", 0},
        {"a name with a path in it", FM_CHECKGUILDNAME, "../x", -1},
        {"an empty name", FM_SETGUILDNAME, "", -1},
        {"an appointment asks about the master name alone", FM_CHECKGUILDNAME, "", 0},
        {"membership of an unknown guild", FM_ISGUILDUSER, "Cheongryong", -1},
    };
    // An empty guild name is refused when naming a stone but accepted by FM_CHECKGUILDNAME, where
    // the user name may be the sole thing asked about. Membership of a guild that is not in the
    // list answers -1.
    for (const auto& c : cases) {
        TSubData sub{};
        SetFixedText(sub.GuildName, c.guild);
        SetFixedText(sub.UserName, "Sojin");
        EXPECT_EQ(list.FieldProc(1, c.msg, sender, sub), c.expected) << c.what;
    }
    TSubData sub{};
    EXPECT_EQ(list.FieldProc(1, FM_CURRENTUSER, sender, sub), 0);
    // The answer comes back through sub.Text; with an empty user list it reports 0 and ends in a
    // carriage return.
    EXPECT_EQ(sub.Text, K("<현재사용자> 0명 입니다.") + "\r");
}

namespace {

// Maps with real players logged in: the items of a map that reach them.
struct MapPlayersTest : ::testing::Test, PlayerWorld {
    // Must stay above map1: members are initialised in order, and AddMap should find these tables
    // in place. The PlayerWorld base is built before both.
    ScopedWorldTables tables;
    TManager* map1 = AddMap(1, 600, 600);
    // Places the character at (50, 50), which lies inside the 100 x 100 maps as well as the 600 x
    // 600 one.
    TUser* LoginOn(uint32_t id, const std::string& name, uint8_t serverId) {
        harness::CharacterSpec spec;
        spec.Name = name;
        spec.ServerId = serverId;
        spec.X = spec.Y = 50;
        return Login(id, harness::BuildCharacterRecord(spec));
    }
    // The sound-effect names the connection got since the last call.
    std::vector<std::string> Sounds(uint32_t id) {
        // Messages hands over and forgets what has arrived, so calling this also discards messages
        // of other codes.
        std::vector<std::string> names;
        for (const auto& m : Messages(id))
            if (m.Code() == SM_SOUNDEFFECT) names.push_back(m.Text(3, 13));
        return names;
    }
};

TEST_F(MapPlayersTest, TheMapSoundReachesItsPlayersEveryInterval) {
    TManager* cave = AddMap(2, 100, 100);
    cave->SoundEffect = "9367";
    cave->EffectInterval = 300;
    ASSERT_NE(LoginOn(1, "Sojin", 2), nullptr);
    ASSERT_NE(LoginOn(2, "Bora", 1), nullptr);
    // Drops what the logins sent, so the first step counts sounds from the updates alone.
    Messages(1);
    Messages(2);
    const uint32_t start = CurTick();
    // Pairs of ticks since the start and sounds expected. The sound is due at 300 and again at
    // 600; 299, 301 and 599 prove that it comes neither early nor twice.
    const std::pair<uint32_t, size_t> steps[] = {{299, 0}, {300, 1}, {301, 0}, {599, 0}, {600, 1}};
    for (const auto& [after, heard] : steps) {
        SCOPED_TRACE(after);
        TickClock::SetTicks(start + after);
        maps->Update(CurTick());
        const auto names = Sounds(1);
        EXPECT_EQ(names.size(), heard);
        for (const auto& n : names) EXPECT_EQ(n, "9367.wav");
        EXPECT_TRUE(Sounds(2).empty()) << "players of other maps hear nothing";
    }
}

TEST_F(MapPlayersTest, AResetMovesThePlayersOfItsSubMapsAndItself) {
    TManager* arena = AddMap(20, 100, 100);
    arena->SubMap[0] = 21;
    arena->SubMap[1] = 22;
    arena->TargetServerID = 1;
    arena->TargetX = 310;
    arena->TargetY = 320;
    // Map 23 is made like the two sub-maps but is not entered in SubMap, so its player must stay.
    for (int32_t id : {21, 22, 23}) AddMap(id, 100, 100);
    struct Case {
        const char* name;
        uint8_t serverId;
        bool moved;
    };
    const Case cases[] = {{"OnArena", 20, true}, {"OnSubA", 21, true}, {"OnSubB", 22, true}, {"Elsewhere", 23, false}};
    uint32_t id = 1;
    for (const auto& c : cases) ASSERT_NE(LoginOn(id++, c.name, c.serverId), nullptr);
    // Called outside an update, the reset acts at once, so the checks below need no Update first.
    arena->Regen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUser* u = users->GetUserByName(c.name);
        EXPECT_EQ(u->ServerId, c.moved ? 1 : c.serverId);
        // The move is recorded on the user: ServerId already names the target map, boMoveMap is
        // set and the target cell is stored. Users who are not moved keep -1 as target.
        EXPECT_EQ(u->boMoveMap, c.moved ? 1 : 0);
        EXPECT_EQ(u->MoveTargetX, c.moved ? 310 : -1);
        EXPECT_EQ(u->MoveTargetY, c.moved ? 320 : -1);
    }
    // A sub-map's own reset moves only its players, and not when it has a mother map.
    TManager* sub = maps->GetManagerByServerId(23);
    sub->MotherMap = 20;
    sub->TargetServerID = 1;
    // The target is filled in completely, so that the mother map is the one thing that can keep
    // the player from being moved.
    sub->TargetX = sub->TargetY = 5;
    sub->Regen();
    EXPECT_EQ(users->GetUserByName("Elsewhere")->boMoveMap, 0);
}

TEST_F(MapPlayersTest, LeavingAGuildClearsTheOnlineMemberAndTellsHim) {
    TUser* hanul = Login(1, harness::BuildFullRecord(harness::DemoCharacter("Hanul")));
    ASSERT_NE(hanul, nullptr);
    ASSERT_EQ(hanul->GuildName, "Cheongryong");
    hanul->GuildGradeName = "Member";
    SetFixedText(hanul->BasicData.GuildName, "Cheongryong");  // as the guild check at start sets it
    ASSERT_NE(LoginOn(2, "Sojin", 1), nullptr);
    Messages(1);
    TBasicData sender{};
    // Sends the leave request straight to the map list, which has to find the user by name among
    // those online and compare his guild.
    auto leave = [&](const char* user, const char* guild) {
        TSubData sub{};
        SetFixedText(sub.UserName, user);
        SetFixedText(sub.GuildName, guild);
        return maps->FieldProc(1, FM_DELGUILDUSER, sender, sub);
    };
    // Three ways to fail: online but in no such guild, not online, and in a different guild. None
    // may change the member or send him anything.
    EXPECT_EQ(leave("Sojin", "Cheongryong"), -1) << "not a member";
    EXPECT_EQ(leave("Nobody", "Cheongryong"), -1) << "not online";
    EXPECT_EQ(leave("Hanul", "Baekho"), -1) << "a member of another guild";
    EXPECT_EQ(hanul->GuildName, "Cheongryong");
    EXPECT_TRUE(Messages(1).empty());

    EXPECT_EQ(leave("Hanul", "Cheongryong"), 0);
    EXPECT_EQ(hanul->GuildName, "");
    EXPECT_EQ(hanul->GuildGradeName, "");
    EXPECT_EQ(GetFixedText(hanul->BasicData.GuildName), "");
    int told = 0;
    for (const auto& m : Messages(1)) {
        // Other messages may arrive as well; just the chat lines count, and there must be exactly
        // one.
        if (m.Code() != SM_CHATMESSAGE) continue;
        ++told;
        uint16_t fore = 0, back = 0;
        // The colours are asked from the same chat style 0, so the check follows the style table
        // and does not fix colour values.
        ChatStyleColors(0, fore, back);
        EXPECT_EQ(m.U16(1), fore);
        EXPECT_EQ(m.U16(3), back);
        EXPECT_EQ(m.WordString(5), "Cheongryong" + K(" 문파에서 탈퇴되었습니다"));
    }
    EXPECT_EQ(told, 1);
    // The next save no longer names the guild.
    users->FinalLayer(connectors->GetConnectorById(1));
    EXPECT_EQ(TDBRecordAccess(connectors->GetConnectorById(1)->Record()).GuildName(), "");
}

}  // namespace
