// Dynamic objects in the real server binary: each demo map keeps its one object, the town's
// statue takes three wild ginseng for potions and thanks the giver for all around to hear, and
// the field's chest, struck open, calls a bandit, gives its gold, tells the map, disappears
// and comes back.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kItemsWindow = 1, kScreenWindow = 3;
constexpr uint8_t kMonsterRace = 3;

// Members are built in declaration order: the lambda that makes the launch options fills dir
// before the server exists, so dir must stay above server. Each test gets its own copy of the demo
// world and its own server.
struct DynamicObjectServer : ::testing::Test {
    testsupport::TempDir dir;
    harness::ServerLauncher server{[this] {
        dir.CopyFrom(testsupport::DemoDir());
        // A record on the field starts there, not in town.
        dir.Write("Init/PosByDie.SDB", "Index,Server,DestServer,DestX,DestY,\r\n");
        harness::LaunchOptions o;
        o.WorldDir = dir.Path();
        return o;
    }()};
    harness::FakeGate gate;
    harness::BotNet net;

    void SetUp() override {
        ASSERT_TRUE(server.Started());
        gate.Idle = server.Idle();
        ASSERT_TRUE(gate.Connect(server.GatePort()));
    }
    // Only a failed test prints the server's log. The server is stopped first, so the log is no
    // longer growing when it is read.
    void TearDown() override {
        if (!HasFailure()) return;
        server.Stop();
        if (server.Dir().Exists("QVDZelk.LOG")) std::cerr << server.Dir().Read("QVDZelk.LOG");
    }
    // A failed wait is only recorded here, because ASSERT macros need a function returning void;
    // the test then runs on with the bot. Callers keep the returned reference while they log in
    // further bots.
    harness::Bot& LogIn(uint32_t connection, harness::FullCharacter c) {
        harness::Bot& bot = net.AddBot(gate, connection);
        // 65536 records. SlotCount and CountItem replay the recorded inventory messages from the
        // start, so those must still be there late in a test.
        bot.RecordLimit = 1u << 16;
        bot.Login(c);
        EXPECT_TRUE(bot.WaitInGame(20s));
        return bot;
    }
    static harness::FullCharacter On(uint8_t map, const std::string& name, uint16_t x, uint16_t y) {
        harness::FullCharacter c = harness::GeneratedCharacter(name, x, y);
        // Chooses the map the record stands on: the tests pass 1 for the town and 2 for the field.
        // The status screen's map indexes run differently, 0 and 1.
        c.Login.ServerId = map;
        c.Exp[REC_ENERGYEXP] = 2000;  // swings cost energy
        c.Pools[0] = 2000;
        return c;
    }
    // Returns 0 while no dynamic object of that name has been seen, which is why callers poll
    // until the id is nonzero. The code check keeps anything else with the same name out.
    static uint32_t ObjectNamed(const harness::Bot& bot, const std::string& name) {
        for (const auto& [id, o] : bot.Seen())
            if (o.Name == name && o.Code == sm::ShowDynamicObject) return id;
        return 0;
    }
    // The count the latest inventory message gave for that slot.
    static int64_t SlotCount(const harness::Bot& bot, uint8_t slot) {
        // -1 means no message has named the slot yet, unlike 0 for a slot reported empty. The loop
        // runs to the end, so the last message wins.
        int64_t count = -1;
        for (const auto& r : bot.Records())
            if (const auto* h = harness::As<harness::SmHaveItem>(r); h && h->Slot == slot)
                count = h->ViewName.empty() ? 0 : int64_t(h->Count);
        return count;
    }
    static int64_t CountItem(const harness::Bot& bot, const std::string& viewName) {
        // Each message replaces the slot's earlier count, and a slot that now holds something else
        // falls to 0. Stacks of 3 and 2 in two slots give 5; if the first is then emptied, the sum
        // is 2.
        std::map<uint8_t, int64_t> slots;
        for (const auto& r : bot.Records())
            if (const auto* h = harness::As<harness::SmHaveItem>(r))
                slots[h->Slot] = h->ViewName == viewName ? int64_t(h->Count) : 0;
        int64_t n = 0;
        for (const auto& [slot, count] : slots) n += count;
        return n;
    }
};

// The town keeps its statue and incense burner, the field its chest.
TEST_F(DynamicObjectServer, EachDemoMapKeepsItsObjects) {
    for (const auto& map : {std::pair<std::string, std::string>{"0", "2"}, {"1", "1"}}) {
        const std::string& index = map.first;
        const std::string& count = map.second;
        server.Command("map " + index);
        // The counters are refreshed once a second, after the map is chosen.
        EXPECT_TRUE(server.Until(
            [&] {
                // The colon and the trailing space keep the match exact: index 1 does not match
                // map 10, nor count 2 a count of 20. Requiring the map's own index also rules out
                // a line left from the map chosen before.
                for (const std::string& line : server.Status())
                    if (line.find("MapID " + index + ":") != std::string::npos &&
                        line.find("DYNAMICOBJ " + count + " ") != std::string::npos)
                        return true;
                return false;
            },
            30s))
            << index;
    }
}

TEST_F(DynamicObjectServer, TheStatueTakesThreeGinsengAndGivesPotionsWithThanks) {
    harness::FullCharacter giverKit = On(1, "Gaon", 518, 470);
    const uint8_t ginsengSlot = 20;
    giverKit.Have[ginsengSlot] = {Cp949FromUtf8("산삼"), 3};
    harness::Bot& giver = LogIn(1, giverKit);
    harness::Bot& bystander = LogIn(2, On(1, "Dami", 522, 472));
    const std::string statueName = Cp949FromUtf8("석상");
    uint32_t statue = 0;
    ASSERT_TRUE(net.WaitUntil([&] { return (statue = ObjectNamed(giver, statueName)) != 0; }, 20s));
    const std::string potion = Cp949FromUtf8("약초환");
    // Waits for the login's potions to arrive, so that the starting stock is not later mistaken
    // for the reward.
    ASSERT_TRUE(net.WaitUntil([&] { return CountItem(giver, potion) > 0; }, 20s));
    const int64_t potionsBefore = CountItem(giver, potion);
    ASSERT_EQ(SlotCount(giver, ginsengSlot), 3);
    ASSERT_EQ(std::make_pair(giver.X(), giver.Y()), std::make_pair(uint16_t(518), uint16_t(470)));
    // One ginseng goes per round, and left is what should remain after it: 2, 1, then 0.
    for (int64_t left = 2; left >= 0; --left) {
        harness::DragData drag;
        drag.SourceWindow = kItemsWindow;
        drag.TargetWindow = kScreenWindow;
        drag.SourceSlot = ginsengSlot;
        drag.TargetId = statue;
        drag.TargetX = 520;
        drag.TargetY = 470;
        // A drop that comes while the login's windows are still open is not taken: try again.
        Clock::time_point sent{};
        ASSERT_TRUE(net.WaitUntil(
            [&] {
                // Tested before sending, so a drop already taken is not repeated. With <=, a late
                // answer that lets two drops through also passes, and the next round then sends
                // nothing.
                if (SlotCount(giver, ginsengSlot) <= left) return true;
                if (Clock::now() - sent > 3s) {
                    giver.Send(harness::WriteDragDrop(drag));
                    sent = Clock::now();
                }
                return false;
            },
            30s))
            << left;
    }
    // Exactly two potions more for the three ginseng.
    EXPECT_TRUE(net.WaitUntil([&] { return CountItem(giver, potion) == potionsBefore + 2; }, 20s));
    const std::string thanks = statueName + ": " + Cp949FromUtf8("고맙네");
    EXPECT_TRUE(net.WaitUntil([&] { return giver.HeardText(thanks) && bystander.HeardText(thanks); }, 20s));
    EXPECT_EQ(giver.MalformedTotal(), 0u);
}

TEST_F(DynamicObjectServer, TheChestBreaksCallsABanditPaysTellsTheMapHidesAndComesBack) {
    harness::Bot& striker = LogIn(1, On(2, "Haneul", 209, 190));
    harness::Bot& watcher = LogIn(2, On(2, "Iseul", 214, 194));
    const std::string chestName = Cp949FromUtf8("보물상자");
    uint32_t chest = 0;
    ASSERT_TRUE(net.WaitUntil([&] { return (chest = ObjectNamed(striker, chestName)) != 0; }, 20s));
    ASSERT_TRUE(net.WaitUntil([&] { return SlotCount(striker, 0) > 0; }, 20s));
    // Slot 0's count serves as the gold, read once the login has reported it.
    const int64_t goldBefore = SlotCount(striker, 0);
    const std::string bandit = Cp949FromUtf8("산적");
    const auto banditShown = [&] {
        for (const auto& [id, o] : striker.Seen())
            if (o.Name == bandit && o.Race == kMonsterRace && o.Code == sm::Show) return true;
        return false;
    };
    const auto told = [&](harness::Bot& b) { return b.HeardText(Cp949FromUtf8("보물상자가 열렸습니다")); };
    // Worked out once for a striker on 209,190 facing one cell east, while each swing sends the
    // current position; the aim holds only while the striker stays there.
    const uint16_t dir = uint16_t(GetViewDirection(209, 190, 210, 190));
    Clock::time_point lastHit{};
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            if (told(striker)) return true;
            if (Clock::now() - lastHit > 800ms) {
                striker.Send(harness::WriteHit(dir, chest, striker.X(), striker.Y()));
                lastHit = Clock::now();
            }
            return false;
        },
        60s));
    // Both time windows below count from the moment the striker was seen to have the opening line.
    const auto opened = Clock::now();
    // Checked without waiting: the bandit must have appeared by the time the line was heard.
    EXPECT_TRUE(banditShown()) << "the chest's guardian";
    EXPECT_GT(striker.CountOf(sm::StepAnimation), 0u);
    EXPECT_TRUE(net.WaitUntil([&] { return told(watcher); }, 10s));
    EXPECT_TRUE(net.WaitUntil([&] { return SlotCount(striker, 0) >= goldBefore + 100; }, 10s));
    striker.Logout();

    const auto hidden = [&] {
        // Searches the recorded messages, so a hide that came before this wait began still counts.
        // The chest's id was learned by the striker and is the same for the watcher.
        for (const auto& r : watcher.Records())
            if (const auto* h = harness::As<harness::SmHide>(r);
                h && h->Code == sm::HideDynamicObject && h->Id == chest)
                return true;
        return false;
    };
    ASSERT_TRUE(net.WaitUntil(hidden, 30s));
    const auto gone = Clock::now() - opened;
    EXPECT_GT(gone, 3s);
    EXPECT_LT(gone, 25s);
    // Taken after the hide, so the chest's first showing at login is not counted as its return.
    const size_t shownBefore = watcher.CountOf(sm::ShowDynamicObject);
    ASSERT_TRUE(net.WaitUntil([&] { return watcher.CountOf(sm::ShowDynamicObject) > shownBefore; }, 90s));
    // Includes the time before the chest hid: hidden after 10 s and shown 30 s later gives 40 s,
    // inside the limits of 25 and 80.
    const auto back = Clock::now() - opened;
    EXPECT_GT(back, 25s);
    EXPECT_LT(back, 80s);
}

}  // namespace
