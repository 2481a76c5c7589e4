// The field's iron vein in the real server binary: a bot by the vein sees its three spots,
// of which exactly one shows the vein's name.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <utility>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

constexpr uint8_t kFieldMap = 2;
// The vein's spots (the field's mine placement table).
const std::set<std::pair<uint16_t, uint16_t>> kSpots{{120, 40}, {126, 40}, {132, 40}};

}  // namespace

TEST(MineServer, ABotByTheVeinSeesThreeSpotsAndOneVein) {
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    // Without the death-position row, which would send a record standing on the field to town.
    const std::string deaths = dir.Read("Init/PosByDie.SDB");
    dir.Write("Init/PosByDie.SDB", deaths.substr(0, deaths.find("\r\n") + 2));
    // Every deposit the vein may draw holds ore, so the active spot always shows its name.
    dir.Write("Init/MineObject.SDB",
              "Name,ViewName,PickConst,Deposits,Item1,Item2,Item3,Item4,Item5,Item6,Item7,Item8,Item9,Item10,Sound,"
              "RegenIntervals,DropMop,\r\n"
              "CHEOLGWANG," +
                  Cp949FromUtf8("철광맥") + ",20,3:5:8:4:6," + Cp949FromUtf8("철광석") +
                  ",,,,,,,,,,301:0,1000:2000:3000,TOKKI:1,\r\n");
    harness::LaunchOptions options;
    options.WorldDir = dir.Path();
    harness::ServerLauncher server{options};
    ASSERT_TRUE(server.Started());
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& bot = net.AddBot(gate, 1);
    harness::FullCharacter c = harness::GeneratedCharacter("Cheol", 126, 44);
    c.Login.ServerId = kFieldMap;
    bot.Login(c);
    ASSERT_TRUE(bot.WaitInGame(30s));
    // On the field by the middle spot: all three within view.
    ASSERT_LE(std::abs(bot.X() - 126), 2);
    ASSERT_LE(std::abs(bot.Y() - 44), 2);

    auto spotsSeen = [&] {
        std::vector<const harness::Bot::SeenObject*> out;
        for (const auto& [id, o] : bot.Seen())
            if (o.Code == sm::ShowDynamicObject && kSpots.count({o.X, o.Y})) out.push_back(&o);
        return out;
    };
    EXPECT_TRUE(bot.WaitUntil([&] { return spotsSeen().size() == 3; }, 30s)) << spotsSeen().size();

    size_t named = 0;
    for (const auto* o : spotsSeen()) {
        if (o->Name.empty()) continue;
        ++named;
        EXPECT_EQ(o->Name, Cp949FromUtf8("철광맥"));
    }
    EXPECT_EQ(named, 1u);
    EXPECT_EQ(bot.MalformedTotal(), 0u);
}
