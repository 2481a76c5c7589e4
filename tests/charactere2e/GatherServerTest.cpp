// Gathering in the real server binary. Sojin, a game master whose record stands her on the
// field by the iron vein, wears a pickaxe, steps next to the vein's active spot and
// double-clicks it: she swings until a unit of ore comes out, announced and put into her
// inventory, and her saved record holds that ore.
#include "charactere2e/BotSteps.h"
#include "charactere2e/ServerTown.h"
#include "harness/FakeGate.h"
#include "harness/ItemLedger.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using steps::CodesSince;
using steps::HeardSince;
using steps::Since;
using steps::WaitFor;

namespace {

constexpr uint8_t kFieldMap = 2, kWindowScreen = 3, kMonstersAndObjects = 1;
constexpr uint16_t kStartX = 126, kStartY = 43;
// The vein's spots stand on this row; the gatherer takes the cell below the active one.
constexpr uint16_t kSpotRow = 40;
constexpr uint16_t kToggleFight = 113, kNoDirection = 8;

void NarrowField(const testsupport::TempDir& world) {
    // Without the death-position row, which would send a record standing on the field to town.
    const std::string deaths = world.Read("Init/PosByDie.SDB");
    world.Write("Init/PosByDie.SDB", deaths.substr(0, deaths.find("\r\n") + 2));
    // Every stroke of the pickaxe that completes a unit yields ore (no draw leaves it empty).
    world.Write("Init/ToolRate.SDB",
                Cp949FromUtf8("Index,Mine,Tool,SFreq1,SFreq2,SFreq3,SFreq4,SFreq5,SFreq6,SFreq7,SFreq8,SFreq9,SFreq10,"
                              "EFreq1,EFreq2,EFreq3,EFreq4,EFreq5,EFreq6,EFreq7,EFreq8,EFreq9,EFreq10,\r\n"
                              "1,CHEOLGWANG,곡괭이,0,0,0,0,0,0,0,0,0,0,10000,0,0,0,0,0,0,0,0,0,\r\n"));
}

// The direction of a step from (x, y) toward (tx, ty): 0 north, clockwise.
uint8_t DirectionTo(int x, int y, int tx, int ty) {
    static constexpr uint8_t kDirs[3][3] = {{7, 0, 1}, {6, 0, 2}, {5, 4, 3}};  // [dy + 1][dx + 1]
    const int dx = (tx > x) - (tx < x), dy = (ty > y) - (ty < y);
    return kDirs[dy + 1][dx + 1];
}

// Steps the bot to (tx, ty); a refused step comes back as the server's cell and is tried again.
// The walk ends when the server itself puts the bot there: a move without a direction is
// answered with the mover's cell.
bool WalkTo(harness::BotNet& net, harness::Bot& bot, uint16_t tx, uint16_t ty) {
    for (int tries = 0; tries < 40; ++tries) {
        if (bot.X() != tx || bot.Y() != ty) {
            bot.Step(DirectionTo(bot.X(), bot.Y(), tx, ty));
            net.WaitUntil([] { return false; }, 200ms);
            continue;
        }
        const size_t s = bot.Records().size();
        bot.Send(harness::WriteMove(kNoDirection, bot.X(), bot.Y()));
        const auto at = WaitFor<harness::SmPosition>(
            net, bot, s, sm::SetPosition, [&](const harness::SmPosition& p) { return p.Id == bot.ObjectId(); }, 20s);
        if (at && at->X == tx && at->Y == ty) return true;
    }
    return false;
}

TEST(JobServer, SojinGathersIronOreAtTheActiveSpot) {
    steps::ServerTown field(NarrowField);
    harness::FullCharacter sojinIn = steps::Standing("Sojin", 2100);
    sojinIn.Login.ServerId = kFieldMap;
    sojinIn.Login.X = kStartX;
    sojinIn.Login.Y = kStartY;
    sojinIn.Wear[7] = {Cp949FromUtf8("곡괭이"), 1, 0, 500, 500};  // the weapon slot
    harness::Bot* bot = field.Enter(sojinIn);
    ASSERT_NE(bot, nullptr);
    harness::Bot& sojin = *bot;
    harness::BotNet& net = field.net;
    ASSERT_LE(std::abs(sojin.X() - kStartX), 2);
    ASSERT_LE(std::abs(sojin.Y() - kStartY), 2);

    // The active spot is the one that shows the vein's name.
    uint32_t spot = 0;
    uint16_t spotX = 0;
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            for (const auto& [id, o] : sojin.Seen())
                if (o.Code == sm::ShowDynamicObject && o.Y == kSpotRow && o.Name == Cp949FromUtf8("철광맥")) {
                    spot = id;
                    spotX = o.X;
                }
            return spot != 0;
        },
        30s));
    ASSERT_TRUE(WalkTo(net, sojin, spotX, kSpotRow + 1)) << sojin.X() << "," << sojin.Y();

    const size_t s = sojin.Records().size();
    harness::ClickData click;
    click.Window = kWindowScreen;
    click.Flags = kMonstersAndObjects;
    click.ObjectId = spot;
    field.Send(sojin, harness::WriteDblClick(click));
    const auto told = WaitFor<harness::SmText>(net, sojin, s, sm::EventText, {}, 60s);
    ASSERT_TRUE(told) << CodesSince(sojin, s) << HeardSince(sojin, s);
    const std::string text = Utf8FromCp949(told->Text);
    EXPECT_NE(text.find(" 1개 채취"), std::string::npos) << text;
    const auto ore = WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem, [](const harness::SmHaveItem& h) {
        return h.ViewName == Cp949FromUtf8("철광석");
    });
    ASSERT_TRUE(ore) << CodesSince(sojin, s);
    EXPECT_GE(ore->Count, 1u);

    // She stops swinging; the ore she holds by then is what her record keeps.
    field.Send(sojin, harness::WriteKeyDown(kToggleFight));
    net.WaitUntil([] { return false; }, 2s);
    const TDBRecord saved = field.Leave(sojin, "Sojin");
    uint32_t held = 0;
    for (const auto& h : Since<harness::SmHaveItem>(sojin, s, sm::HaveItem))
        if (h.Slot == ore->Slot) held = h.Count;
    const harness::ItemLedger flow = harness::ItemLedger().AddRecord(saved) - field.Start(sojinIn);
    EXPECT_EQ(flow, harness::ItemLedger({{{Cp949FromUtf8("철광석")}, held}}));
}

}  // namespace
