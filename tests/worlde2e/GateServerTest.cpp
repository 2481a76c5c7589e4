// The town's east gate in the real server binary: a pass takes a bot to the field and the
// field's west gate brings it back; without a pass a bot is told and pushed back, and a bot
// that logs in on the gate lands on the eject cell.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

constexpr uint8_t kEast = 2, kWest = 6;

harness::FullCharacter Without(harness::FullCharacter c, const std::string& item) {
    for (auto& slot : c.Have)
        if (slot.Name == item) slot = {};
    return c;
}

// The last SM_NEWMAP the bot got, if any.
const harness::SmNewMap* LastNewMap(const harness::Bot& bot, std::vector<harness::SmNewMap>& keep) {
    keep = harness::RecordsOf<harness::SmNewMap>(bot, sm::NewMap);
    return keep.empty() ? nullptr : &keep.back();
}

bool Near(int a, int b, int by) { return std::abs(a - b) <= by; }

}  // namespace

TEST(GateServer, APassOpensTheEastGateAndTheWestGateLeadsBack) {
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::LaunchOptions options;
    options.WorldDir = dir.Path();
    harness::ServerLauncher server{options};
    ASSERT_TRUE(server.Started());
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& a = net.AddBot(gate, 1);
    harness::Bot& b = net.AddBot(gate, 2);
    a.Login(harness::GeneratedCharacter("Gatea", 568, 500));
    b.Login(Without(harness::GeneratedCharacter("Gateb", 568, 501), Cp949FromUtf8("통행증")));
    ASSERT_TRUE(a.WaitInGame(30s));
    ASSERT_TRUE(b.WaitInGame(30s));
    ASSERT_EQ(a.X(), 568);
    ASSERT_EQ(b.X(), 568);

    std::vector<harness::SmNewMap> seen;
    const size_t aMaps = harness::RecordsOf<harness::SmNewMap>(a, sm::NewMap).size();
    ASSERT_TRUE(a.Step(kEast));
    ASSERT_TRUE(a.WaitUntil([&] { return harness::RecordsOf<harness::SmNewMap>(a, sm::NewMap).size() > aMaps; }, 30s));
    const harness::SmNewMap* to = LastNewMap(a, seen);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->MapName, "saekdal");
    EXPECT_TRUE(Near(to->X, 22, 2) && Near(to->Y, 128, 2)) << to->X << "," << to->Y;

    // Without the pass: told, and put back on the town's eject cell.
    ASSERT_TRUE(b.Step(kEast));
    const std::string needed = Cp949FromUtf8("통행증 이 필요합니다");
    EXPECT_TRUE(b.WaitUntil([&] { return b.HeardText(needed) && b.X() == 566 && b.Y() == 500; }, 30s))
        << b.X() << "," << b.Y();

    // Back west from the field's arrival cell: the west gate is 6 cells away.
    const size_t backMaps = harness::RecordsOf<harness::SmNewMap>(a, sm::NewMap).size();
    for (int i = 0; i < 10 && harness::RecordsOf<harness::SmNewMap>(a, sm::NewMap).size() == backMaps; ++i) {
        ASSERT_TRUE(a.Step(kWest));
        a.WaitUntil([&] { return harness::RecordsOf<harness::SmNewMap>(a, sm::NewMap).size() > backMaps; }, 1s);
    }
    ASSERT_TRUE(
        a.WaitUntil([&] { return harness::RecordsOf<harness::SmNewMap>(a, sm::NewMap).size() > backMaps; }, 30s));
    to = LastNewMap(a, seen);
    EXPECT_EQ(to->MapName, "hanbit");
    EXPECT_TRUE(Near(to->X, 564, 2) && Near(to->Y, 500, 2)) << to->X << "," << to->Y;

    // A login on the gate's square: the eject cell (or the free cell beside it, where B
    // stands on it), without a line.
    harness::Bot& c = net.AddBot(gate, 3);
    c.Login(harness::GeneratedCharacter("Gatec", 570, 500));
    ASSERT_TRUE(c.WaitInGame(30s));
    ASSERT_TRUE(c.WaitUntil([&] { return Near(c.X(), 566, 1) && Near(c.Y(), 500, 1); }, 30s)) << c.X() << "," << c.Y();
    for (const auto& line : c.Heard()) EXPECT_EQ(line.Text.find(Cp949FromUtf8("들어갈")), std::string::npos);
    EXPECT_EQ(a.MalformedTotal() + b.MalformedTotal() + c.MalformedTotal(), 0u);
}
