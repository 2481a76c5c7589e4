// What a player's client is shown of the world around it, what an observing game master is
// shown of it, and the field messages that change the player.
#include "common/PlayerFixture.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

namespace {

struct FieldFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600, [](int x, int y) { return uint8_t(x == 505 && y == 505 ? 1 : 0); });

    TUser* LoginAt(uint32_t id, const std::string& name, uint16_t x, uint16_t y) {
        harness::CharacterSpec spec;
        spec.Name = name;
        spec.X = x;
        spec.Y = y;
        TUser* u = Login(id, harness::BuildCharacterRecord(spec));
        EXPECT_NE(u, nullptr) << name;
        return u;
    }
    // A step as the client's move makes it: told to the sectors, then taken on the grid.
    static void Step(TUser* u, uint16_t x, uint16_t y) {
        u->BasicData.NextX = x;
        u->BasicData.NextY = y;
        TSubData sub;
        u->Phone->SendMessage(0, FM_MOVE, sub, u->BasicData);
        u->Maper->MapProc(u->BasicData.Id, TMaper::MP_MOVE, u->BasicData.X, u->BasicData.Y, x, y, u->BasicData);
        u->BasicData.X = x;
        u->BasicData.Y = y;
    }
    static void Motion(TUser* u) {
        TSubData sub;
        sub.MotionNumber = 7;
        sub.MotionParams[0] = 1;
        sub.MotionParams[1] = 2;
        sub.MotionParams[2] = 3;
        u->SendLocalMessage(0, FM_MOTION, sub, u->BasicData);
    }
    // The messages of one connection with the given code about the given object.
    std::vector<ServerMessage> About(uint32_t conn, uint8_t code, int32_t objectId) {
        std::vector<ServerMessage> out;
        for (auto& m : Messages(conn))
            if (m.Code() == code && int32_t(m.U32(1)) == objectId) out.push_back(std::move(m));
        return out;
    }
    static void Observe(TUser* gm, TUser* watched) {
        gm->ObservedUser = watched;
        watched->ObserverUser = gm;
    }
};

TEST_F(FieldFixture, OwnMoveTurnAndMotionAreNotEchoedButAnObservingGameMasterSeesThem) {
    TUser* hanul = LoginAt(1, "Hanul", 500, 500);
    TUser* doyun = LoginAt(2, "Doyun", 502, 500);
    TUser* gm = LoginAt(3, "Master", 100, 100);
    ASSERT_TRUE(hanul && doyun && gm);
    gm->SysopLevel = 101;
    Observe(gm, hanul);
    AllGatePackets();
    const int32_t id = hanul->BasicData.Id;

    Step(hanul, 501, 501);
    hanul->CommandTurn(DR_2, false);
    Motion(hanul);
    const std::vector<ServerMessage> own = Messages(1);
    for (const auto& m : own) {
        const bool aboutSelf = m.U32(1) == uint32_t(id);
        EXPECT_FALSE(aboutSelf && (m.Code() == SM_MOVE || m.Code() == SM_TURN || m.Code() == SM_MOTION)) << int(m.Code());
    }
    for (uint32_t viewer : {2u, 3u}) {
        SCOPED_TRACE(viewer);
        const std::vector<ServerMessage> seen = Messages(viewer);
        std::vector<int> codes;
        for (const auto& m : seen)
            if (m.U32(1) == uint32_t(id)) codes.push_back(m.Code());
        EXPECT_EQ(codes, (std::vector<int>{SM_MOVE, SM_TURN, SM_MOTION}));
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[0].U16(7), 500);  // the step is told from the cell it leaves
        EXPECT_EQ(seen[1].U16(5), DR_2);
        EXPECT_EQ(seen[2].U16(5), 7);
        EXPECT_EQ(std::vector<uint8_t>(seen[2].Body.begin() + 7, seen[2].Body.end()), (std::vector<uint8_t>{2, 3, 3}));
    }
}

}  // namespace
