// The storage keeper's and the merchant's windows in the real server binary. Sojin opens a
// pouch, asks the storage keeper for her storage, puts three potions into it and finds them
// there when she opens it again; Doyun buys a potion from the merchant, and sells iron ore to
// a merchant whose script opens the list of what he buys. After the logouts the saved records
// and the storage file hold what the players came with plus exactly the trades.
#include "charactere2e/BotSteps.h"
#include "charactere2e/ServerTown.h"
#include "character/uItemLog.h"
#include "harness/FakeGate.h"
#include "harness/ItemLedger.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using steps::CodesSince;
using steps::Drag;
using steps::HeardSince;
using steps::Since;
using steps::WaitFor;

namespace {

constexpr uint8_t kWindowItems = 1, kWindowStorage = 7, kWindowTrade = 18;
constexpr uint8_t kConfirmStorage = 7, kConfirmTrade = 18, kOk = 1, kCancel = 0;
constexpr uint8_t kListSells = 0, kListBuys = 1;
// The kit of the demo characters, slot by slot (harness::DemoCharacter).
constexpr uint16_t kGoldSlot = 0, kHerbSlot = 1, kPouchSlot = 5, kOreSlot = 10, kDoyunFreeSlot = 11;

using WindowTown = steps::ServerTown;

bool HaveSlot(const harness::SmHaveItem& h, uint16_t slot, uint32_t count) {
    return h.Slot == slot && h.Count == count;
}

TEST(WindowServer, APouchMakesStorageTheKeeperOpensAndKeepsWhatIsPutIn) {
    WindowTown town;
    const harness::FullCharacter sojinIn = steps::Standing("Sojin", 2100);
    harness::Bot* bot = town.Enter(sojinIn);
    ASSERT_NE(bot, nullptr);
    harness::Bot& sojin = *bot;
    harness::BotNet& net = town.net;
    ASSERT_TRUE(net.WaitUntil([&] { return Since<harness::SmHaveItem>(sojin, 0, sm::HaveItem).size() >= 30; }, 10s));

    {
        SCOPED_TRACE("pouch");
        const size_t s = sojin.Records().size();
        town.Send(sojin, harness::WriteDblClick({kWindowItems, 0, 0, kPouchSlot, 0, 0}));
        EXPECT_TRUE(steps::WaitForLine(net, sojin, s, Cp949FromUtf8("Sojin님의 쌈지는 모두 1개입니다")))
            << HeardSince(sojin, s);
    }
    const uint32_t keeper = town.FindNpc(sojin, Cp949FromUtf8("보관지기"));
    ASSERT_NE(keeper, 0u);
    // The keeper's click opens the storage window: its caption, then one line per entry of
    // the one page.
    const auto open = [&](size_t from) {
        town.ClickOn(sojin, keeper);
        const auto shown = WaitFor<harness::SmShowWindow>(net, sojin, from, sm::ShowWindow);
        EXPECT_TRUE(shown) << CodesSince(sojin, from) << HeardSince(sojin, from);
        if (!shown) return std::vector<harness::SmWindowItem>{};
        EXPECT_EQ(shown->ConfirmKind, kConfirmStorage);
        EXPECT_TRUE(
            net.WaitUntil([&] { return Since<harness::SmWindowItem>(sojin, from, sm::WindowItem).size() >= 10; }, 10s));
        net.WaitUntil([] { return false; }, 200ms);
        return Since<harness::SmWindowItem>(sojin, from, sm::WindowItem);
    };
    {
        SCOPED_TRACE("first open");
        const auto entries = open(sojin.Records().size());
        ASSERT_EQ(entries.size(), 10u);
        for (const auto& e : entries) EXPECT_EQ(e.Count, 0u) << int(e.Index);
    }
    {
        SCOPED_TRACE("three potions in");
        size_t s = sojin.Records().size();
        town.Send(sojin, harness::WriteDragDrop(Drag(kWindowItems, kWindowStorage, kHerbSlot, 0)));
        ASSERT_TRUE(town.AnswerCount(sojin, s, 3)) << CodesSince(sojin, s);
        const auto entry = WaitFor<harness::SmWindowItem>(net, sojin, s, sm::WindowItem);
        ASSERT_TRUE(entry) << CodesSince(sojin, s);
        EXPECT_EQ(entry->Index, 0u);
        EXPECT_EQ(entry->Count, 3u);
        s = sojin.Records().size();
        town.Send(sojin, harness::WriteWindowConfirm(kConfirmStorage, 0, kOk));
        EXPECT_TRUE(WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem, [](const auto& h) {
            return HaveSlot(h, kHerbSlot, 2);
        })) << CodesSince(sojin, s);
    }
    {
        SCOPED_TRACE("open again");
        const auto entries = open(sojin.Records().size());
        ASSERT_EQ(entries.size(), 10u);
        EXPECT_EQ(entries[0].Index, 0u);
        EXPECT_EQ(entries[0].ViewName, Cp949FromUtf8("약초환"));
        EXPECT_EQ(entries[0].Count, 3u);
        town.Send(sojin, harness::WriteWindowConfirm(kConfirmStorage, 0, kCancel));
    }

    const TDBRecord saved = town.Leave(sojin, "Sojin");
    ASSERT_EQ(town.server.Stop(), 0);
    TItemLog storage(town.server.Dir().File("ItemLog/ItemLog.BIN"), 0, true);
    ASSERT_TRUE(storage.IsOpen());
    EXPECT_EQ(storage.GetStorageCount("Sojin"), 1);
    harness::ItemLedger out;
    out.AddRecord(saved).AddStorage(storage, "Sojin");
    // The pouch became the page; the potions only moved.
    EXPECT_EQ(out - town.Start(sojinIn), harness::ItemLedger({{harness::ItemKey{Cp949FromUtf8("쌈지")}, -1}}));
    EXPECT_EQ(sojin.MalformedTotal(), 0u);
}

// Doyun at the merchant: the list the script names opens, one line is dragged into the
// inventory (or the ore onto the list), and the OK settles the price.
struct TradeCase {
    const char* Name;
    uint8_t ListKind;
    harness::DragData Move;
    int32_t Count;
    uint16_t ChangedSlot;
    uint32_t ChangedCount;
    uint32_t Gold;
    harness::ItemLedger Flow;
};

void RunTrade(const TradeCase& c) {
    SCOPED_TRACE(c.Name);
    WindowTown town([&](const testsupport::TempDir& world) {
        if (c.ListKind == kListSells) return;
        // This merchant opens the list of what he buys.
        std::string script = world.Read("Script/Jangsa.txt");
        const size_t at = script.find("' 0'");
        ASSERT_NE(at, std::string::npos);
        script.replace(at, 4, "' 1'");
        world.Write("Script/Jangsa.txt", script);
    });
    const harness::FullCharacter doyunIn = steps::Standing("Doyun", 2100);
    harness::Bot* bot = town.Enter(doyunIn);
    ASSERT_NE(bot, nullptr);
    harness::Bot& doyun = *bot;
    harness::BotNet& net = town.net;
    const uint32_t merchant = town.FindNpc(doyun, Cp949FromUtf8("장사꾼"));
    ASSERT_NE(merchant, 0u);

    size_t s = doyun.Records().size();
    town.ClickOn(doyun, merchant);
    const auto window = WaitFor<harness::SmTradeWindow>(net, doyun, s, sm::TradeWindow);
    ASSERT_TRUE(window) << CodesSince(doyun, s) << HeardSince(doyun, s);
    EXPECT_EQ(window->ListKind, c.ListKind);
    ASSERT_TRUE(WaitFor<harness::SmTradeList>(net, doyun, s, sm::TradeList));
    s = doyun.Records().size();
    town.Send(doyun, harness::WriteDragDrop(c.Move));
    ASSERT_TRUE(town.AnswerCount(doyun, s, c.Count)) << CodesSince(doyun, s) << HeardSince(doyun, s);
    // The list's line (name:shape:color:price:count) shows the pieces moved.
    const std::string counted = ":" + std::to_string(c.Count);
    EXPECT_TRUE(WaitFor<harness::SmTradeList>(net, doyun, s, sm::TradeList, [&](const auto& l) {
        const std::string first = l.Lines.substr(0, l.Lines.find(','));
        return first.size() > counted.size() && first.ends_with(counted);
    })) << CodesSince(doyun, s);
    s = doyun.Records().size();
    town.Send(doyun, harness::WriteWindowConfirm(kConfirmTrade, 0, kOk));
    EXPECT_TRUE(WaitFor<harness::SmHaveItem>(net, doyun, s, sm::HaveItem, [&](const auto& h) {
        return HaveSlot(h, kGoldSlot, c.Gold);
    })) << CodesSince(doyun, s);
    EXPECT_TRUE(WaitFor<harness::SmHaveItem>(net, doyun, s, sm::HaveItem, [&](const auto& h) {
        return HaveSlot(h, c.ChangedSlot, c.ChangedCount);
    })) << CodesSince(doyun, s);

    const TDBRecord saved = town.Leave(doyun, "Doyun");
    EXPECT_EQ(harness::ItemLedger().AddRecord(saved) - town.Start(doyunIn), c.Flow);
    EXPECT_EQ(doyun.MalformedTotal(), 0u);
}

TEST(WindowServer, TheMerchantSellsAPotionForItsPrice) {
    // Dropped on a free slot, the potion joins the stack Doyun carries.
    RunTrade({"buy", kListSells, Drag(kWindowTrade, kWindowItems, 0, kDoyunFreeSlot), 1, kHerbSlot, 6, 9980,
              harness::ItemLedger({{harness::ItemKey{Cp949FromUtf8("약초환")}, 1}}, -20)});
}

TEST(WindowServer, AMerchantWhoBuysPaysForTheOre) {
    RunTrade({"sell", kListBuys, Drag(kWindowItems, kWindowTrade, kOreSlot, 0), 2, kOreSlot, 1, 10010,
              harness::ItemLedger({{harness::ItemKey{Cp949FromUtf8("철광석")}, -2}}, 10)});
}

}  // namespace
