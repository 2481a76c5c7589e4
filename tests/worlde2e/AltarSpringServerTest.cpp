// The town's altar and spring in the real server binary: two bots putting a charm on the altar
// are sent to the field together while a bot looking on stays; a bot clicking the pond drinks,
// is full at once after, and a bot farther off hears nothing; the spring is never shown.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kItemsWindow = 1, kScreenWindow = 3;
constexpr uint16_t kAltarX = 450, kAltarY = 500;

struct AltarSpringServer : ::testing::Test {
    testsupport::TempDir dir;
    harness::ServerLauncher server{[this] {
        dir.CopyFrom(testsupport::DemoDir());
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
    void TearDown() override {
        if (!HasFailure()) return;
        server.Stop();
        if (server.Dir().Exists("QVDZelk.LOG")) std::cerr << server.Dir().Read("QVDZelk.LOG");
    }
    harness::Bot& LogIn(uint32_t connection, const std::string& name, uint16_t x, uint16_t y) {
        harness::Bot& bot = net.AddBot(gate, connection);
        bot.RecordLimit = 1u << 16;
        bot.Login(harness::GeneratedCharacter(name, x, y));
        EXPECT_TRUE(bot.WaitInGame(20s));
        return bot;
    }
    // The slot and count the latest inventory messages give for an item.
    static std::optional<std::pair<uint8_t, int64_t>> Holding(const harness::Bot& bot, const std::string& viewName) {
        std::map<uint8_t, int64_t> slots;
        for (const auto& r : bot.Records())
            if (const auto* h = harness::As<harness::SmHaveItem>(r))
                slots[h->Slot] = h->ViewName == viewName ? int64_t(h->Count) : 0;
        for (const auto& [slot, count] : slots)
            if (count > 0) return std::make_pair(slot, count);
        return std::nullopt;
    }
    static const harness::SmNewMap* LastNewMap(const harness::Bot& bot) {
        const harness::SmNewMap* last = nullptr;
        for (const auto& r : bot.Records())
            if (const auto* m = harness::As<harness::SmNewMap>(r)) last = m;
        return last;
    }
    static size_t ShownByName(const harness::Bot& bot, const std::string& name) {
        size_t n = 0;
        for (const auto& r : bot.Records())
            if (const auto* s = harness::As<harness::SmShowItem>(r)) n += s->ViewName == name;
        for (const auto& [id, o] : bot.Seen()) n += o.Name == name;
        return n;
    }
    // Drags the item onto the object until the server took it (a drop during the login's
    // windows is not taken).
    bool Put(harness::Bot& bot, uint32_t target, const std::string& viewName) {
        const auto held = Holding(bot, viewName);
        if (!held) return false;
        harness::DragData drag;
        drag.SourceWindow = kItemsWindow;
        drag.TargetWindow = kScreenWindow;
        drag.SourceSlot = held->first;
        drag.TargetId = target;
        drag.TargetX = kAltarX;
        drag.TargetY = kAltarY;
        Clock::time_point sent{};
        return net.WaitUntil(
            [&] {
                const auto now = Holding(bot, viewName);
                if (!now || now->second < held->second) return true;
                if (Clock::now() - sent > 3s) {
                    bot.Send(harness::WriteDragDrop(drag));
                    sent = Clock::now();
                }
                return false;
            },
            30s);
    }
};

TEST_F(AltarSpringServer, TwoCharmsOnTheAltarSendBothPuttersToTheFieldAndTheOnlookerStays) {
    harness::Bot& f = LogIn(1, "F", kAltarX - 2, kAltarY);
    harness::Bot& g = LogIn(2, "G", kAltarX + 2, kAltarY + 1);
    harness::Bot& h = LogIn(3, "H", kAltarX + 5, kAltarY + 4);
    const std::string charm = Cp949FromUtf8("부적");
    uint32_t altar = 0;
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            for (const auto& [id, o] : f.Seen())
                if (o.Code == sm::ShowDynamicObject && o.X == kAltarX && o.Y == kAltarY) altar = id;
            return altar != 0 && Holding(f, charm) && Holding(g, charm);
        },
        20s));
    const size_t onlookerMaps = h.CountOf(sm::NewMap);

    ASSERT_TRUE(Put(f, altar, charm));
    const std::string seven = "F" + Cp949FromUtf8("님이 부적를 넣었습니다. 총 7개 남았습니다");
    EXPECT_TRUE(net.WaitUntil([&] { return f.HeardText(seven) && g.HeardText(seven) && h.HeardText(seven); }, 20s));
    ASSERT_TRUE(Put(g, altar, charm));
    const std::string six = "G" + Cp949FromUtf8("님이 부적를 넣었습니다. 총 6개 남았습니다");
    EXPECT_TRUE(net.WaitUntil([&] { return h.HeardText(six); }, 20s));

    for (harness::Bot* putter : {&f, &g}) {
        EXPECT_TRUE(net.WaitUntil(
            [&] {
                const harness::SmNewMap* m = LastNewMap(*putter);
                return m && m->MapName == "saekdal" && std::abs(int(m->X) - 188) <= 3 && std::abs(int(m->Y) - 196) <= 3;
            },
            30s))
            << putter->ConnectionId();
        EXPECT_FALSE(Holding(*putter, charm).has_value()) << "the one charm went into the altar";
    }
    // The onlooker's next answer proves he saw the move go by and stayed.
    h.Say("still here");
    EXPECT_TRUE(net.WaitUntil([&] { return h.HeardText("still here"); }, 20s));
    EXPECT_EQ(h.CountOf(sm::NewMap), onlookerMaps);
    EXPECT_EQ(h.X(), kAltarX + 5);
    EXPECT_EQ(f.MalformedTotal() + g.MalformedTotal() + h.MalformedTotal(), 0u);
}

TEST_F(AltarSpringServer, AClickOnThePondDrinksThenIsFullAndAFarClickerHearsNothing) {
    harness::Bot& near = LogIn(1, "Mul", 503, 473);
    harness::Bot& far = LogIn(2, "Meon", 512, 470);
    const auto click = [](harness::Bot& bot, uint16_t x, uint16_t y) {
        harness::ClickData c;
        c.Window = kScreenWindow;
        c.X = x;
        c.Y = y;
        bot.Send(harness::WriteClick(c));
    };
    const std::string drink = Cp949FromUtf8("약수를 마셔 활력을 조금 회복합니다");
    const std::string full = Cp949FromUtf8("배가 불러 더 이상 약숫물을 마실 수 없습니다");
    // The far bot, twelve columns from the spring's centre, clicks inside the pond.
    click(far, 500, 468);
    far.Say("after the click");
    ASSERT_TRUE(net.WaitUntil([&] { return far.HeardText("after the click"); }, 20s));

    // Clicks too close together, or during the login's windows, are dropped: click until the
    // spring answers, then again until it refuses (a drink lasts far longer than these tries).
    const auto clickUntil = [&](const std::string& line, uint16_t x, uint16_t y) {
        Clock::time_point sent{};
        return net.WaitUntil(
            [&] {
                if (near.HeardText(line)) return true;
                if (Clock::now() - sent > 2s) {
                    click(near, x, y);
                    sent = Clock::now();
                }
                return false;
            },
            30s);
    };
    ASSERT_TRUE(clickUntil(drink, 500, 468));
    EXPECT_TRUE(clickUntil(full, 501, 467));
    EXPECT_FALSE(far.HeardText(drink));
    EXPECT_FALSE(far.HeardText(full));
    EXPECT_EQ(ShownByName(near, "SAEMMUL") + ShownByName(far, "SAEMMUL"), 0u);
}

}  // namespace
