// Login, start and logout of whole records: what comes back for saving, the start messages
// and the start cell.
#include "common/PlayerFixture.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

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
        for (size_t i = 0; i < in.size(); ++i) {
            if (i >= date && i < date + 24) continue;
            if (i >= cell && i < cell + 4) continue;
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
    TickClock::Advance(1001);  // past the waiting time of a name that just left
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
    struct Case {
        const char* what;
        uint8_t serverId;
        uint16_t x, y;
        int expectMap, expectX, expectY;
    };
    const Case cases[] = {
        {"unknown map", 99, 10, 10, 1, 500, 500},
        {"login target", 5, 10, 10, 1, 300, 301},
        {"one login coordinate 0: the timed target", 6, 10, 10, 1, 200, 201},
        {"target with no map", 8, 10, 10, 1, 500, 500},
        {"plain map keeps the cell", 1, 123, 124, 1, 123, 124},
        {"off the grid brought inside", 1, 60000, 60000, 1, 599, 599},
    };
    uint32_t id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        harness::CharacterSpec spec;
        spec.Name = "P" + std::to_string(id);
        spec.ServerId = c.serverId;
        spec.X = c.x;
        spec.Y = c.y;
        TUser* u = Login(id, harness::BuildCharacterRecord(spec));
        ASSERT_NE(u, nullptr);
        EXPECT_EQ(u->ServerId, c.expectMap);
        EXPECT_EQ(u->BasicData.X, c.expectX);
        EXPECT_EQ(u->BasicData.Y, c.expectY);
        Logout(id++);
    }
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
