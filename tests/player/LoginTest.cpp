// Login, start and logout of whole records: what comes back for saving, the start messages
// and the start cell.
#include "common/LoadMessages.h"
#include "common/PlayerFixture.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svSysop.h"
#include "platform/Cp949.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>

namespace {

struct LoginFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600);
    LoginFixture() { map1->boNotAllowPK = 1; }
    // The record the connection holds after the player left the world.
    std::vector<uint8_t> LoginAndOut(const std::vector<uint8_t>& in) {
        TUser* user = Login(1, in);
        EXPECT_NE(user, nullptr);
        TConnector* c = connectors->GetConnectorById(1);
        if (!c) return {};
        users->FinalLayer(c);
        return std::vector<uint8_t>(c->Record().begin(), c->Record().end());
    }
};

TEST_F(LoginFixture, SavedRecordIsTheInputButForDatePayBlockAndCell) {
    std::vector<harness::FullCharacter> characters = {harness::DistinctCharacter("Distinct")};
    for (const char* name : {"Sojin", "Bora", "Hanul", "Doyun"}) characters.push_back(harness::DemoCharacter(name));
    for (const auto& c : characters) {
        SCOPED_TRACE(c.Login.Name);
        const std::vector<uint8_t> in = harness::BuildFullRecord(c);
        const std::vector<uint8_t> out = LoginAndOut(in);
        ASSERT_EQ(out.size(), in.size());
        const size_t date = harness::RecordOffset("LastDate"), cell = harness::RecordOffset("X");
        // The attribute, martial-art, worn, inventory and crafting blocks are the character
        // objects' to rewrite (play time, pools held to their maxima, items and arts the tables
        // know); their round trips are tested there. So are the market slots, which keep only
        // the items the table knows.
        const size_t exp = harness::RecordOffset("Exp"), serverTag = harness::RecordOffset("ServerTag");
        for (size_t i = 0; i < in.size(); ++i) {
            if (i >= date && i < date + 24) continue;
            if (i >= cell && i < cell + 4) continue;
            if (i >= exp && i < serverTag) continue;
            if (i >= 4466) {
                ASSERT_EQ(out[i], 0) << i;
                continue;
            }
            ASSERT_EQ(out[i], in[i]) << i;
        }
        if (c.Login.Name == "Hanul") {
            EXPECT_EQ(TDBRecordAccess(connectors->GetConnectorById(1)->Record()).GuildName(), "Cheongryong");
        }
        Logout(1);
        AllGatePackets();
    }
}

TEST_F(LoginFixture, StartMessagesAndTheNearestFreeCell) {
    map1->SoundBase = "1";
    map1->MapName = "hanbit";
    TUser* hanul = Login(1, harness::BuildFullRecord(harness::DemoCharacter("Hanul")));
    ASSERT_NE(hanul, nullptr);
    auto sent = Messages(1);
    // The character blocks tell their state as they load; the start follows.
    const auto loaded = [](const ServerMessage& m) { return IsCharacterLoadMessage(m.Code()); };
    sent.erase(sent.begin(), std::find_if_not(sent.begin(), sent.end(), loaded));
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(Codes({sent.begin(), sent.begin() + 4}), (std::vector<int>{39, 9, 39, 59}));
    EXPECT_EQ(sent[1].Text(1, 19), "hanbit");
    EXPECT_EQ(sent[1].Text(20, 19), "Hanul");
    EXPECT_EQ(sent[1].U16(43), 500);
    EXPECT_EQ(sent[1].U16(45), 500);
    EXPECT_EQ(sent[2].WordString(3), "1.wav");
    TUser* doyun = Login(2, harness::BuildFullRecord(harness::DemoCharacter("Doyun")));
    ASSERT_NE(doyun, nullptr);
    EXPECT_FALSE(doyun->BasicData.X == 500 && doyun->BasicData.Y == 500);
    EXPECT_LE(std::abs(doyun->BasicData.X - 500), 1);
    EXPECT_LE(std::abs(doyun->BasicData.Y - 500), 1);
    // A fresh id at each start.
    const int32_t firstId = hanul->BasicData.Id;
    Logout(1);
    connectors->DropSaveQueue();  // the database has the record
    TickClock::Advance(1001);     // past the waiting time of a name that just left
    WaitPlayerList->Update(CurTick());
    TUser* again = Login(3, harness::BuildFullRecord(harness::DemoCharacter("Hanul")));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->BasicData.Id, firstId);
}

TEST_F(LoginFixture, StartMapRules) {
    TManager* login = AddMap(5, 100, 100);
    login->LoginServerID = 1;
    login->LoginX = 300;
    login->LoginY = 301;
    TManager* half = AddMap(6, 100, 100);
    half->LoginServerID = 5;
    half->LoginX = 0;
    half->LoginY = 40;
    half->RegenInterval = 100;
    half->TargetServerID = 1;
    half->TargetX = 200;
    half->TargetY = 201;
    TManager* gone = AddMap(8, 100, 100);
    gone->LoginServerID = 77;  // names no map
    gone->LoginX = 5;
    gone->LoginY = 5;
    TManager* both = AddMap(12, 100, 100);
    both->LoginServerID = 1;
    both->LoginX = 300;
    both->LoginY = 301;
    both->RegenInterval = 100;
    both->TargetServerID = 1;
    both->TargetX = 200;
    both->TargetY = 201;
    AddMap(300, 100, 100);  // exists, but no record's map byte can hold it
    TManager* wide = AddMap(13, 100, 100);
    wide->RegenInterval = 100;
    wide->TargetServerID = 300;
    wide->TargetX = 7;
    wide->TargetY = 7;
    AddMap(11, 100, 100);  // has a death-position row
    TManager* event = AddMap(14, 100, 100);
    event->boEvent = 1;
    event->EventAge = 100;
    event->EventID = 1;
    event->EventX[0] = 40;
    event->EventY[0] = 41;
    event->EventX[1] = 60;
    event->EventY[1] = 61;
    // One blocked record cell; a record cell whose whole neighbourhood is blocked.
    AddMap(9, 100, 100, [](int x, int y) -> uint8_t { return x == 20 && y == 20 ? 1 : 0; });
    AddMap(10, 100, 100, [](int x, int y) -> uint8_t { return x >= 5 && x <= 35 && y >= 5 && y <= 35 ? 1 : 0; });

    ScopedGlobal<TSysopClass> sysop(SysopClass, std::make_unique<TSysopClass>());
    SysopClass->LoadFromBytes("Name,SysopScope,\r\nGM,100,\r\n");
    ScopedGlobal<TPosByDieClass> deaths(PosByDieClass, std::make_unique<TPosByDieClass>());
    PosByDieClass->LoadFromBytes("Index,Server,DestServer,DestX,DestY,\r\n1,11,1,222,223,\r\n");

    constexpr int32_t kOld = 2000000000;  // far above any event age
    struct Case {
        const char* what;
        uint8_t serverId;
        uint16_t x, y;
        int expectMap, expectX, expectY;
        const char* name = nullptr;
        int32_t lightExp = 0;
    };
    const Case cases[] = {
        {"unknown map", 99, 10, 10, 1, 500, 500},
        {"login target", 5, 10, 10, 1, 300, 301},
        {"a game master keeps his cell on a login-target map", 5, 10, 10, 5, 10, 10, "GM"},
        {"one login coordinate 0: the timed target", 6, 10, 10, 1, 200, 201},
        {"the login target beats the timed target", 12, 10, 10, 1, 300, 301},
        {"death-position row", 11, 10, 10, 1, 222, 223},
        {"event map at the event age stays", 14, 10, 10, 14, 10, 10},
        {"target with no map", 8, 10, 10, 1, 500, 500},
        {"target above 255", 13, 10, 10, 1, 500, 500},
        {"plain map keeps the cell", 1, 123, 124, 1, 123, 124},
        {"off the grid brought inside", 1, 60000, 60000, 1, 599, 599},
        {"blocked record cell: the nearest free cell", 9, 20, 20, 9, 19, 20},
        {"blocked neighbourhood: near the map centre", 10, 20, 20, 10, 50, 50},
    };
    uint32_t id = 1;
    auto loginAt = [&](const char* name, uint8_t serverId, uint16_t x, uint16_t y, int32_t lightExp) {
        harness::FullCharacter c;
        c.Login.Name = name ? std::string(name) : "P" + std::to_string(id);
        c.Login.ServerId = serverId;
        c.Login.X = x;
        c.Login.Y = y;
        c.Exp[0] = lightExp;
        return Login(id, harness::BuildFullRecord(c));
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TUser* u = loginAt(c.name, c.serverId, c.x, c.y, c.lightExp);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->ServerId, c.expectMap);
        EXPECT_EQ(u->BasicData.X, c.expectX);
        EXPECT_EQ(u->BasicData.Y, c.expectY);
        // The record holds the choice too: it is what the next save starts from.
        TDBRecordAccess r(connectors->GetConnectorById(id)->Record());
        EXPECT_EQ(r.ServerId(), c.expectMap);
        Logout(id++);
    }
    // Above the event age: the event map's id and either of its two cells, at random.
    ScopedRandomSource random(std::make_unique<Mt19937Source>(3));
    std::set<std::pair<int, int>> cells;
    for (int i = 0; i < 20; ++i) {
        TUser* u = loginAt(nullptr, 14, 10, 10, kOld);
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->ServerId, 1);
        cells.insert({u->BasicData.X, u->BasicData.Y});
        Logout(id++);
    }
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{40, 41}, {60, 61}}));
}

// A crowded map: the start cell is searched outward over the whole map; a map without any
// free cell refuses the start, overwrites nobody and leaves the record to be saved.
TEST_F(LoginFixture, CrowdedStartSearchesTheWholeMapOrIsRefused) {
    // One free cell, 30 from the record cell and from the centre.
    AddMap(20, 100, 100, [](int x, int y) -> uint8_t { return x == 80 && y == 20 ? 0 : 1; });
    // Every cell walled but one, and that one taken.
    TManager* full = AddMap(21, 30, 30, [](int x, int y) -> uint8_t { return x == 15 && y == 15 ? 0 : 1; });
    TestObject* occupant = AddObject(full, 10001, 15, 15);
    ASSERT_EQ(full->GetMaper()->GetUser(15, 15), occupant->BasicData.Id);

    TUser* far = LoginAt(1, "Far", 20, 50, 50);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->BasicData.X, 80);
    EXPECT_EQ(far->BasicData.Y, 20);
    EXPECT_EQ(maps->GetManagerByServerId(20)->GetMaper()->GetUser(80, 20), far->BasicData.Id);

    log.Clear();
    AllGatePackets();
    const int32_t online = users->Count();
    EXPECT_EQ(LoginAt(2, "Crowded", 21, 15, 15), nullptr);
    EXPECT_TRUE(log.Contains("No free cell for Crowded on map 21; the start is refused"));
    EXPECT_EQ(full->GetMaper()->GetUser(15, 15), occupant->BasicData.Id) << "nobody overwritten";
    EXPECT_EQ(users->Count(), online);
    EXPECT_EQ(full->UserCount, 0);
    EXPECT_EQ(connectors->GetConnectorById(2), nullptr);
    bool refused = false;
    for (const auto& p : AllGatePackets()) refused |= p.Id == 2 && p.Msg == GATE_CONNECTFAIL;
    EXPECT_TRUE(refused) << "the gate is told";
    // The record goes back to the database as it came.
    const TDBRecord* saved = connectors->FirstSave();
    ASSERT_NE(saved, nullptr);
    TDBRecord copy = *saved;
    TDBRecordAccess r(copy);
    EXPECT_EQ(r.Name(), "Crowded");
    EXPECT_EQ(r.ServerId(), 21);
    EXPECT_EQ(r.X(), 15);
    EXPECT_EQ(r.Y(), 15);
}

TEST_F(LoginFixture, LockPasswordTable) {
    TUser* u = Login(1, "Sojin");
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->SetLockPassword("123"), K("비밀번호는 4자이상 8자 이하로 해주세요"));
    EXPECT_EQ(u->SetLockPassword("123456789"), K("비밀번호는 4자이상 8자 이하로 해주세요"));
    EXPECT_EQ(u->SetLockPassword("12a4"), K("비밀번호는 0-9의 숫자로만 입력해 주세요"));
    EXPECT_EQ(u->SetLockPassword("1234"), K("비밀번호를 설정하였습니다. 잊지 않도록 주의 해주세요"));
    EXPECT_EQ(u->SetLockPassword("5678"), K("이미 비밀번호가 설정되어 있습니다"));
    EXPECT_EQ(u->ClearLockPassword("9999"), K("비밀번호가 일치하지 않습니다"));
    EXPECT_EQ(u->ClearLockPassword("1234"), K("비밀번호를 해제하였습니다"));
    EXPECT_EQ(u->ClearLockPassword("1234"), K("비밀번호가 설정되어 있지 않습니다"));
    TConnector* c = connectors->GetConnectorById(1);
    users->FinalLayer(c);
    // Back at the next login.
    EXPECT_EQ(TDBRecordAccess(c->Record()).Password(), "1234");
}

}  // namespace

// A player saved while lying dead comes back dead: he holds no cell and rises only after the
// wait of the dead, as after any death. With life left he starts standing, and so does a new
// character, whose record no login has dated yet and who has no life yet either.
TEST_F(LoginFixture, ALoginWithoutLifeComesBackDeadAndRisesAfterTheWait) {
    struct Case {
        const char* what;
        bool diesHere;  // killed in this world and logged out first, else a record of that life
        const char* lastDate;
        int32_t life;
        bool dead;
    } cases[] = {
        {"died and logged out", true, "", 1000, true},
        {"a dated record of life 0", false, "2026-12-01", 0, true},
        {"a dated record of life 1", false, "2026-12-01", 1, false},
        {"a new character", false, "", 0, false},
    };
    uint32_t id = 1;
    const auto relogin = [&] {
        Logout(id++);
        connectors->DropSaveQueue();
        TickClock::Advance(1001);  // past the waiting time of a name that just left
        WaitPlayerList->Update(CurTick());
        AllGatePackets();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::FullCharacter ch = harness::DemoCharacter("Sojin");
        ch.LastDate = c.lastDate;
        ch.Pools[apLife] = c.life;
        std::vector<uint8_t> record = harness::BuildFullRecord(ch);
        if (c.diesHere) {
            TUser* u = Login(id, record);
            ASSERT_NE(u, nullptr);
            u->Attrib->SetLife(0);
            u->CommandChangeCharState(3);
            users->FinalLayer(connectors->GetConnectorById(id));
            const TDBRecord& saved = connectors->GetConnectorById(id)->Record();
            record.assign(saved.begin(), saved.end());
            relogin();
        }
        TUser* u = Login(id, record);
        ASSERT_NE(u, nullptr);
        const uint16_t x = u->BasicData.X, y = u->BasicData.Y;
        EXPECT_EQ(u->BasicData.State == 3, c.dead);
        EXPECT_EQ(u->GetActionState() == AS_DEAD, c.dead);
        EXPECT_EQ(u->Maper->GetUser(x, y) == u->BasicData.Id, !c.dead) << "the dead hold no cell";
        if (c.dead) {
            TickClock::Advance(kReviveTicks);
            u->Update(CurTick());
            EXPECT_EQ(u->BasicData.State, 3) << "still dead at the end of the wait";
            TickClock::Advance(1);
            u->Update(CurTick());
            EXPECT_EQ(u->BasicData.State, 0);
            EXPECT_EQ(u->GetActionState(), AS_IDLE);
            EXPECT_EQ(u->Maper->GetUser(x, y), u->BasicData.Id) << "risen where he lay";
        }
        relogin();
    }
}

// Entries of his record whose rows the tables lack are kept, shown empty and not usable: the
// player is told once at login how many, and nothing when there are none.
TEST_F(LoginFixture, KeptEntriesAreToldOnceAtLogin) {
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    items->LoadItemsFromBytes(
        MakeTable("Name", TItemClass::ItemColumns(), {{"GOLD", {}}, {"ROBE", {{"WearPos", "2"}}}}));
    struct Case {
        const char* what;
        std::vector<std::string> have, wear;  // inventory names; worn names in the record's order
        int32_t fistExp;                      // the first default art's, whose row this world lacks
        std::vector<std::string> lines;
    } cases[] = {
        {"every row there, nothing earned in a missing art", {"GOLD"}, {"", "", "ROBE"}, 0, {}},
        {"three rows gone",
         {"GOLD", "LOSTPOTION"},
         {"", "", "LOSTROBE"},
         500,
         {Cp949FromUtf8("가진 물건과 무공 중 3개는 운영자가 복구할 때까지 보관되어 쓸 수 없습니다")}},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        harness::FullCharacter ch;
        ch.Login.Name = "Keeper" + std::to_string(id);
        for (size_t i = 0; i < c.have.size(); ++i) ch.Have[i].Name = c.have[i];
        for (size_t i = 0; i < c.wear.size(); ++i) ch.Wear[i].Name = c.wear[i];
        ch.BasicMagicExp[0] = c.fistExp;
        ASSERT_NE(Login(id, harness::BuildFullRecord(ch)), nullptr);
        std::vector<std::string> told;
        for (const auto& r : Records(id))
            if (const auto* m = harness::As<harness::SmChatMessage>(r);
                m && m->Text.find(Cp949FromUtf8("보관")) != std::string::npos)
                told.push_back(m->Text);
        EXPECT_EQ(told, c.lines);
        Logout(id++);
    }
}
