// A merchant's script on the real server gives the clicking player an item, tells him his age
// and marks a quest done; the player's market slots are shown at login and, like the quest
// value, reach the fake database's record at logout.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "harness/UdpCollector.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

// Runs the real server on a temporary copy of the demo world whose merchant script is replaced,
// and drives one bot through login, a click on the merchant and logout. The UDP collector and the
// script must be in place before the launch, because the server gets the collector's port and the
// world folder from its launch options. The record built for the login is kept, so that its market
// block can be compared with the one the fake database holds at the end.
constexpr uint8_t kScreenWindow = 3;
constexpr size_t kMarketSlotSize = 36;

// The merchant's click in the test's copy of the demo world.
const char* const kMerchantScript =
    "unit jangsa;\r\n"
    "interface\r\n"
    "  procedure print(s: string);\r\n"
    "  function callfunc(s: string): string;\r\n"
    "  function onleftclick(s: string): string;\r\n"
    "implementation\r\n"
    "function onleftclick(s: string): string;\r\n"
    "var\r\n"
    "  age, line: string;\r\n"
    "begin\r\n"
    "  print('putsendermagicitem 약초환');\r\n"
    "  age := callfunc('getsenderage');\r\n"
    "  line := 'sendsenderchatmessage Age_';\r\n"
    "  line := line + age;\r\n"
    "  line := line + ' 0';\r\n"
    "  print(line);\r\n"
    "  print('changesendercompletequest 7');\r\n"
    "end;\r\n"
    "end.\r\n";

// Reads four bytes, lowest first: 07 00 00 00 gives 7. Each byte is widened to unsigned before its
// shift, so a top byte of 0x80 or more does not shift into a sign bit. There is no bounds check:
// the caller makes sure that at + 3 lies inside the record.
int32_t RecordI32(const std::vector<uint8_t>& r, size_t at) {
    return int32_t(uint32_t(r[at]) | uint32_t(r[at + 1]) << 8 | uint32_t(r[at + 2]) << 16 | uint32_t(r[at + 3]) << 24);
}

// Cuts out the ten slots as raw bytes, 10 * 36 = 360 from the field's offset. The record must
// reach that far, which the test asserts for the saved one before it calls this.
std::vector<uint8_t> MarketBlock(const std::vector<uint8_t>& r) {
    const auto at = std::ptrdiff_t(harness::RecordOffset("MarketItemArr"));
    return std::vector<uint8_t>(r.begin() + at, r.begin() + at + std::ptrdiff_t(10 * kMarketSlotSize));
}

// The report the collector got with exactly this text.
bool Reported(const harness::UdpCollector& reports, const std::string& text) {
    const auto& all = reports.Datagrams();
    return std::any_of(all.begin(), all.end(),
                       [&](const auto& d) { return harness::UdpCollector::ReportText(d) == text; });
}

TEST(MarketQuestServer, TheMerchantsClickGivesTellsAndMarksAndTheMarketComesBack) {
    harness::UdpCollector reports;
    ASSERT_TRUE(reports.Start());
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    // The literal is UTF-8 here, while the world's files hold CP949, so the Korean item name has
    // to be converted.
    world.Write("Script/Jangsa.txt", Cp949FromUtf8(kMerchantScript));
    harness::LaunchOptions options;
    options.WorldDir = world.Path();
    options.Settings = {{"UDP_OBJECT", "PORT", std::to_string(reports.Port())}};
    harness::ServerLauncher server(options);
    ASSERT_TRUE(server.Started());
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;

    // Only slots 3 and 7 are filled. The number after the name is the count and the last one the
    // price, as the login checks show.
    harness::FullCharacter doyun = harness::DemoCharacter("Doyun");
    doyun.Market[3] = {Cp949FromUtf8("무명옷"), 1, 4, 5, 3, 0, 0, 4321};
    doyun.Market[7] = {Cp949FromUtf8("약초환"), 12, 0, 0, 0, 0, 0, 15};
    const std::vector<uint8_t> in = harness::BuildFullRecord(doyun);
    harness::Bot& bot = net.AddBot(gate, 1);
    bot.RecordLimit = 4096;
    bot.LoginRecord(in);
    ASSERT_TRUE(bot.WaitInGame(10s));

    // All ten slots at login, the empty ones too.
    const auto market = harness::RecordsOf<harness::SmMarketItem>(bot, sm::MarketItem);
    // Fatal on purpose: the loop and the checks after it index up to market[9].
    ASSERT_EQ(market.size(), 10u);
    for (uint8_t s = 0; s < 10; ++s) {
        SCOPED_TRACE(int(s));
        EXPECT_EQ(market[s].Slot, s);
        EXPECT_EQ(market[s].ViewName.empty(), s != 3 && s != 7);
    }
    EXPECT_EQ(market[3].ViewName, Cp949FromUtf8("무명옷"));
    EXPECT_EQ(market[3].Price, 4321u);
    EXPECT_EQ(market[7].Count, 12u);
    EXPECT_EQ(market[7].Price, 15u);

    const std::string merchant = Cp949FromUtf8("장사꾼");
    // Zero stands for "not seen yet" and ends the wait below as soon as it changes.
    uint32_t id = 0;
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            for (const auto& [oid, o] : bot.Seen())
                if (o.Name == merchant && o.Code == sm::Show) id = oid;
            return id != 0;
        },
        10s));
    harness::ClickData click;
    click.Window = kScreenWindow;
    click.ObjectId = id;
    bot.Send(harness::WriteClick(click));

    const std::string gained = Cp949FromUtf8("약초환 1개 획득");
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            const auto events = harness::RecordsOf<harness::SmText>(bot, sm::EventText);
            return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.Text == gained; });
        },
        10s));
    // The demo kit's five herb potions lie in slot 1.
    std::vector<harness::SmHaveItem> herbs;
    // Slot 1 is told again whenever it changes, so the last record counts: five potions from the
    // kit and one from the script make 6.
    for (const auto& m : harness::RecordsOf<harness::SmHaveItem>(bot, sm::HaveItem))
        if (m.Slot == 1) herbs.push_back(m);
    ASSERT_FALSE(herbs.empty());
    EXPECT_EQ(herbs.back().Count, 6u);
    const auto values = harness::RecordsOf<harness::SmAttribValues>(bot, sm::AttribValues);
    ASSERT_FALSE(values.empty());
    // The age comes from the server's own attribute message, not from a constant. With an age of
    // 20 the script sends "Age_20 0" and the player should hear "Age 20".
    const std::string ageLine = "Age " + std::to_string(values.back().Age);
    EXPECT_TRUE(net.WaitUntil([&] { return bot.HeardText(ageLine); }, 10s)) << ageLine;
    EXPECT_TRUE(net.WaitUntil([&] { return Reported(reports, Cp949FromUtf8("Item:약초환,1,")); }, 10s));

    bot.Logout();
    // The record appears only after the logout, and at() below would throw without it.
    ASSERT_TRUE(net.WaitUntil([&] { return server.Db()->Records().count("Doyun") > 0; }, 20s));
    const std::vector<uint8_t>& saved = server.Db()->Records().at("Doyun");
    // Guards the raw offsets read next.
    ASSERT_EQ(saved.size(), harness::kRecordSize);
    // The 7 is the argument of the script's changesendercompletequest.
    EXPECT_EQ(RecordI32(saved, 4433), 7);
    // Compares all 360 bytes, so the fields that the login checks pass over are covered too.
    EXPECT_EQ(MarketBlock(saved), MarketBlock(in));
    EXPECT_EQ(bot.MalformedTotal(), 0u);
}

}  // namespace
