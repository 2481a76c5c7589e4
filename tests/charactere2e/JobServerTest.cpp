// Crafting in the real server binary. Doyun, a craftsman, asks for his job, drags his three
// iron ore into the crafting window and makes an iron sword: a success brings the sword back
// into his inventory, a failure leaves the window empty. Either way the ore is gone, and his
// saved record holds what he came with plus exactly that flow.
#include "charactere2e/BotSteps.h"
#include "charactere2e/ServerTown.h"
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

// One bot plays the crafting steps in a fixed order, each needing the state the last one left: job
// information, ore in, make, sword out. Each step notes the record count before it sends and then
// looks at messages from that mark on, so an earlier reply cannot satisfy a later wait. The
// outcome of making may go either way; `made` carries it on, deciding whether the sword is fetched
// and which item flow the saved record must show.
constexpr uint8_t kWindowItems = 1, kWindowJob = 19;
// The ore and free slots count inventory places, the product slot a place in the crafting window.
constexpr uint16_t kOreSlot = 10, kFreeSlot = 11, kProductSlot = 4;
constexpr uint32_t kCraftsmanGradeOne = 18;

TEST(JobServer, DoyunMakesAnIronSwordFromThreeOre) {
    steps::ServerTown shop;
    const harness::FullCharacter doyunIn = steps::Standing("Doyun", 2100);
    harness::Bot* bot = shop.Enter(doyunIn);
    // Enter gives null when the server, the gate or the login fails, so this must precede the
    // dereference.
    ASSERT_NE(bot, nullptr);
    harness::Bot& doyun = *bot;
    harness::BotNet& net = shop.net;
    // Waits out the login's inventory listing, one message per slot, so that none of it lands
    // behind a later mark.
    ASSERT_TRUE(net.WaitUntil([&] { return Since<harness::SmHaveItem>(doyun, 0, sm::HaveItem).size() >= 30; }, 10s));

    {
        SCOPED_TRACE("job information");
        const size_t s = doyun.Records().size();
        shop.Send(doyun, harness::WriteJobInfo());
        const auto info = WaitFor<harness::SmJobInfo>(net, doyun, s, sm::JobInfo);
        ASSERT_TRUE(info) << CodesSince(doyun, s) << HeardSince(doyun, s);
        EXPECT_EQ(info->Index, kCraftsmanGradeOne);
    }
    {
        SCOPED_TRACE("the ore into the crafting window");
        const size_t s = doyun.Records().size();
        // The drag alone places nothing here: the server first asks how many pieces.
        shop.Send(doyun, harness::WriteDragDrop(Drag(kWindowItems, kWindowJob, kOreSlot, 0)));
        const auto asked = WaitFor<harness::SmCountWindow>(net, doyun, s, sm::CountWindow);
        ASSERT_TRUE(asked) << CodesSince(doyun, s) << HeardSince(doyun, s);
        // Slot, parameter and kind are echoed from the server's question; the 3 is the whole ore
        // stack.
        shop.Send(doyun, harness::WriteSelectCount({1, asked->Slot, asked->Parameter, asked->RequestKind, 3}));
        const auto placed = WaitFor<harness::SmJobItem>(net, doyun, s, sm::JobItem,
                                                        [](const harness::SmJobItem& j) { return j.Slot == 0; });
        ASSERT_TRUE(placed) << CodesSince(doyun, s) << HeardSince(doyun, s);
        EXPECT_EQ(placed->Count, 3u);
    }
    bool made = false;
    {
        SCOPED_TRACE("making");
        const size_t s = doyun.Records().size();
        shop.Send(doyun, harness::WriteMakeItem());
        const auto result = WaitFor<harness::SmJobResult>(net, doyun, s, sm::JobResult);
        ASSERT_TRUE(result) << CodesSince(doyun, s) << HeardSince(doyun, s);
        made = result->ResultCode == "9210";
        if (made) {
            // Searching from `s` also finds a sword message that came before the result.
            const auto sword = WaitFor<harness::SmJobItem>(net, doyun, s, sm::JobItem, [](const harness::SmJobItem& j) {
                return j.Slot == kProductSlot && j.Count == 1;
            });
            ASSERT_TRUE(sword) << CodesSince(doyun, s);
            EXPECT_EQ(sword->ViewName, Cp949FromUtf8("철검"));
        } else {
            EXPECT_EQ(result->ResultCode, "9211");
            // Every slot is sent empty.
            EXPECT_TRUE(net.WaitUntil(
                [&] {
                    // Recounted from zero on each poll; slots 0 to 4 make the five.
                    size_t empty = 0;
                    for (const auto& j : Since<harness::SmJobItem>(doyun, s, sm::JobItem)) empty += j.Count == 0;
                    return empty >= 5;
                },
                10s))
                << CodesSince(doyun, s);
        }
    }
    // The ledger expects the sword in the saved record, so it is moved before the logout.
    if (made) {
        SCOPED_TRACE("the sword into the inventory");
        const size_t s = doyun.Records().size();
        shop.Send(doyun, harness::WriteDragDrop(Drag(kWindowJob, kWindowItems, kProductSlot, kFreeSlot)));
        const auto arrived = WaitFor<harness::SmHaveItem>(
            net, doyun, s, sm::HaveItem,
            [](const harness::SmHaveItem& h) { return h.Slot == kFreeSlot && h.Count == 1; });
        ASSERT_TRUE(arrived) << CodesSince(doyun, s) << HeardSince(doyun, s);
        EXPECT_EQ(arrived->ViewName, Cp949FromUtf8("철검"));
    }

    // On a timeout Leave returns an empty record, which the ledger comparison then reports as lost
    // items.
    const TDBRecord saved = shop.Leave(doyun, "Doyun");
    const harness::ItemLedger before =
        harness::ItemLedger().AddRecord(steps::AsRecord(harness::BuildFullRecord(doyunIn)));
    const harness::ItemLedger after = harness::ItemLedger().AddRecord(saved);
    const std::string ore = Cp949FromUtf8("철광석");
    // Success must give ore -3 and sword +1, failure ore -3 alone; any other item gained or lost
    // breaks the equality.
    const harness::ItemLedger flow =
        made ? harness::ItemLedger({{{ore}, -3}, {{Cp949FromUtf8("철검")}, 1}}) : harness::ItemLedger({{{ore}, -3}});
    EXPECT_EQ(after - before, flow);
}

}  // namespace
