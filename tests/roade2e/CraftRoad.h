#pragma once
// The craftsman's part of the road, walked by the smith Saeron. RoadServerTest.cpp includes
// this after its Road helper, whose names it uses. Each step adds what it changed in his
// holdings (money and items) to `flow`, which the test's final ledger check takes off.
//  - Gather: a squirrel pays for a pick; on the field he digs ore at the iron vein and makes
//    an iron sword from three of it, sharper than the wooden one, as his guide says.
//  - Smelt: through the links of the smith's guide an ore is smelted into steel and the steel
//    exchanged for a steel sword; the squirrel's coins left from the pick pay both fees.
//  - Dye: a squirrel and two potions pay for the dyer's white dye, robe and reagent; the dye
//    whitens the worn robe, and the reagent raises the steel sword a step.

namespace craftroad {

constexpr uint8_t kWindowWears = 2, kWindowJob = 19, kMonstersAndObjects = 1, kWest = 6;
constexpr uint16_t kProductSlot = 4, kSpotRow = 40, kMiddleSpotX = 126;
constexpr uint16_t kLinePick = 6, kLineDye = 0, kLineDopo = 1, kLineReagent = 2;
constexpr uint32_t kAskSmelt = 24, kAskExchange = 25;
constexpr int32_t kPickPrice = 80, kSmeltFee = 10, kExchangeFee = 10, kDyePrice = 10, kDopoPrice = 50,
                  kReagentPrice = 80, kWhiteDye = 2, kOreForSword = 3;

harness::ItemLedger Plus(const harness::ItemLedger& a, const harness::ItemLedger& b) {
    return a - (harness::ItemLedger() - b);
}

bool WearFrom(Road& road, harness::Bot& bot, const std::string& item) {
    const int slot = SlotOf(bot, item);
    if (slot < 0) return false;
    road.Send(bot, harness::WriteDblClick({kWindowItems, 0, 0, uint16_t(slot), 0, 0}));
    return road.net.WaitUntil([&] { return Wears(bot, item); }, 10s);
}

// One squirrel of the training yard, hunted from the market square and back: its coins and
// its potion. He fights bare-handed, as at the start: his pools do not pay the sword's art yet.
void HuntSquirrel(Road& road, harness::Bot& bot) {
    const std::string sword = U("목검");
    const uint32_t gold = CountOf(bot, U("엽전")), potions = CountOf(bot, U("약초환"));
    uint8_t hand = 0;
    for (const auto& w : harness::RecordsOf<harness::SmWearItem>(bot, sm::WearItem))
        if (w.ViewName == sword) hand = w.Slot;
    road.Send(bot, harness::WriteDragDrop(Drag(kWindowWears, kWindowItems, hand, uint16_t(FreeSlot(bot)))));
    ASSERT_TRUE(road.Carries(bot, sword, 1));
    ASSERT_TRUE(road.WalkTo(bot, 500, 500) && road.WalkTo(bot, 514, 508) && road.WalkTo(bot, 519, 508));
    harness::Hunt hunt;
    hunt.Start(bot, U("다람쥐"));
    ASSERT_TRUE(road.net.WaitUntil(
        [&] {
            hunt.Tick();
            return hunt.Now == harness::Hunt::Phase::Done;
        },
        30s))
        << hunt.Describe();
    ASSERT_TRUE(road.Carries(bot, U("엽전"), gold + uint32_t(kSquirrelGold)) &&
                road.Carries(bot, U("약초환"), potions + 1))
        << hunt.Describe();
    ASSERT_TRUE(road.WalkTo(bot, 518, 508) && road.WalkTo(bot, 514, 508) && road.WalkTo(bot, 500, 500));
    ASSERT_TRUE(WearFrom(road, bot, sword));
}

// Buys one of each trade line (the list is open) and confirms; true when the money went.
bool BuyLines(Road& road, harness::Bot& bot, std::initializer_list<uint16_t> lines, uint32_t price) {
    const uint32_t gold = CountOf(bot, U("엽전"));
    for (uint16_t line : lines)
        if (!road.Move(bot, Drag(kWindowTrade, kWindowItems, line, uint16_t(FreeSlot(bot))), 1)) return false;
    road.Send(bot, harness::WriteWindowConfirm(kConfirmTrade, 0, kOk));
    return road.Carries(bot, U("엽전"), gold - price);
}

// The server's description of the carried item, which opens with its name; empty without one.
std::string Described(Road& road, harness::Bot& bot, const std::string& item) {
    const size_t s = bot.Records().size();
    road.Send(bot, harness::WriteClick({kWindowItems, 0, 0, uint16_t(SlotOf(bot, item)), 0, 0}));
    const auto told = WaitFor<harness::SmChatMessage>(
        road.net, bot, s, sm::ChatMessage, [&](const harness::SmChatMessage& c) { return c.Text.rfind(item, 0) == 0; });
    return told ? told->Text : std::string();
}
// The body damage a description shows, -1 without a damage line.
int BodyDamage(const std::string& description) {
    const std::string label = U("파괴력: ");
    const size_t at = description.find(label);
    return at == std::string::npos ? -1 : std::atoi(description.c_str() + at + label.size());
}

// The vein's spot that shows the vein's name now (one at a time does), after record `from`.
std::pair<uint32_t, uint16_t> ActiveSpot(const harness::Bot& bot, size_t from) {
    std::map<uint32_t, std::pair<uint16_t, std::string>> spots;
    const auto& records = bot.Records();
    for (size_t i = from; i < records.size(); ++i) {
        if (harness::CodeOf(records[i]) == sm::ShowDynamicObject) {
            const auto* shown = harness::As<harness::SmShowDynamicObject>(records[i]);
            if (shown && shown->Y == kSpotRow) spots[shown->Id] = {shown->X, shown->ViewName};
        } else if (harness::CodeOf(records[i]) == sm::ChangeProperty) {
            const auto* changed = harness::As<harness::SmChangeProperty>(records[i]);
            if (changed && spots.count(changed->Id)) spots[changed->Id].second = changed->Name;
        }
    }
    for (const auto& [id, spot] : spots)
        if (spot.second == U("철광맥")) return {id, spot.first};
    return {0, 0};
}

// Digs at the active spot, standing below it, until he holds `want` ore; empty then, else why
// he gave up. A spot that runs dry hands over to another in its time: at most 30 s of regrowth
// and 5 s until the next spot shows, and a spot holds at least three ore, so four ore see at
// most two dry spots. The bound is theirs, with the walks and the strokes beside them.
std::string DigOre(Road& road, harness::Bot& bot, size_t onField, uint32_t want) {
    const std::string ore = U("철광석");
    const auto start = std::chrono::steady_clock::now();
    uint32_t working = 0, spots = 0;
    const auto said = [&](const std::string& why) {
        const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        return fmt::format("{} with {} of {} ore after {} s, {} spots dug, standing at {},{}", why, CountOf(bot, ore),
                           want, took.count(), spots, bot.X(), bot.Y());
    };
    while (CountOf(bot, ore) < want) {
        if (std::chrono::steady_clock::now() - start > 240s) return said("no spot gave the ore in time");
        const auto [spot, x] = ActiveSpot(bot, onField);
        // Below the middle spot he sees all three, and so the one that grows next.
        if (spot == 0 && !road.WalkTo(bot, kMiddleSpotX, kSpotRow + 2))
            return said("the walk to the middle spot failed");
        if (spot != 0 && spot != working) {
            if (!road.WalkTo(bot, x, kSpotRow + 1)) return said(fmt::format("the walk below the spot at {} failed", x));
            harness::ClickData click;
            click.Window = kWindowScreen;
            click.Flags = kMonstersAndObjects;
            click.ObjectId = spot;
            road.Send(bot, harness::WriteDblClick(click));
            ++spots;
        }
        working = spot;
        road.net.WaitUntil([&] { return CountOf(bot, ore) >= want || ActiveSpot(bot, onField).first != working; }, 2s);
    }
    return {};
}

// Opens the smith's guide and follows one of its links; the count window it asks.
std::optional<harness::SmCountWindow> FollowGuide(Road& road, harness::Bot& bot, const std::string& link) {
    const uint32_t smith = road.FindNpc(bot, U("대장장이"));
    if (smith == 0) return std::nullopt;
    size_t s = bot.Records().size();
    road.ClickOn(bot, smith);
    const auto guide = WaitFor<harness::SmHelpWindow>(road.net, bot, s, sm::HelpWindow);
    if (!guide || guide->Text.find("[" + link + "]") == std::string::npos) return std::nullopt;
    // The clicked word goes back as the guide shows it.
    s = bot.Records().size();
    road.Send(bot, harness::WriteSelectHelpWindow(link));
    return WaitFor<harness::SmCountWindow>(road.net, bot, s, sm::CountWindow);
}

}  // namespace craftroad

void CraftRoadGather(Road& road, harness::Bot& smith, harness::ItemLedger& flow) {
    using namespace craftroad;
    harness::BotNet& net = road.net;
    const std::string gold = U("엽전"), ore = U("철광석"), pick = U("곡괭이"), ironSword = U("철검"),
                      woodenSword = U("목검");
    const uint32_t goldIn = CountOf(smith, gold);
    {
        SCOPED_TRACE("5. a squirrel's coins pay for a pick from the merchant");
        ASSERT_NO_FATAL_FAILURE(HuntSquirrel(road, smith));
        ASSERT_TRUE(road.OpenTrade(smith, U("장사꾼"), kListSells));
        ASSERT_TRUE(BuyLines(road, smith, {kLinePick}, kPickPrice)) << CountOf(smith, gold);
        ASSERT_TRUE(WearFrom(road, smith, pick));
    }
    size_t onField = 0;
    {
        SCOPED_TRACE("5. through the east gate to the iron vein in the north of the field");
        ASSERT_TRUE(road.WalkTo(smith, 514, 499) && road.WalkTo(smith, 568, 499)) << smith.X() << "," << smith.Y();
        onField = smith.Records().size();
        smith.Step(kEast);
        const auto field = WaitFor<harness::SmNewMap>(net, smith, onField, sm::NewMap);
        ASSERT_TRUE(field) << CodesSince(smith, onField);
        // Up to the vein's middle spot, from where he sees all three.
        ASSERT_TRUE(road.WalkTo(smith, 60, 90) && road.WalkTo(smith, 109, 41) &&
                    road.WalkTo(smith, kMiddleSpotX, kSpotRow + 2))
            << smith.X() << "," << smith.Y();
    }
    {
        SCOPED_TRACE("5. three ore make an iron sword; a failed try loses them, and he digs again");
        bool made = false;
        for (int tries = 0; tries < 5 && !made; ++tries) {
            const size_t dug = smith.Records().size();
            // One ore more than the sword takes, for the smith's steel.
            const std::string why = DigOre(road, smith, onField, kOreForSword + 1);
            ASSERT_TRUE(why.empty()) << why;
            if (tries == 0) {
                EXPECT_TRUE(WaitFor<harness::SmText>(net, smith, dug, sm::EventText, [&](const harness::SmText& t) {
                    return t.Text == U("철광석 1개 채취");
                }));
            }
            size_t s = smith.Records().size();
            road.Send(smith, harness::WriteDragDrop(Drag(kWindowItems, kWindowJob, uint16_t(SlotOf(smith, ore)), 0)));
            ASSERT_TRUE(road.AnswerCount(smith, s, kOreForSword)) << CodesSince(smith, s);
            ASSERT_TRUE(WaitFor<harness::SmJobItem>(net, smith, s, sm::JobItem, [](const harness::SmJobItem& j) {
                return j.Slot == 0 && j.Count == uint32_t(kOreForSword);
            })) << CodesSince(smith, s);
            s = smith.Records().size();
            road.Send(smith, harness::WriteMakeItem());
            const auto result = WaitFor<harness::SmJobResult>(net, smith, s, sm::JobResult);
            ASSERT_TRUE(result) << CodesSince(smith, s);
            made = result->ResultCode == "9210";
            EXPECT_EQ(result->Text, U(made ? "아이템 제조에 성공하였습니다" : "아이템 제조에 실패하였습니다"));
        }
        ASSERT_TRUE(made);
        road.Send(smith,
                  harness::WriteDragDrop(Drag(kWindowJob, kWindowItems, kProductSlot, uint16_t(FreeSlot(smith)))));
        ASSERT_TRUE(road.Carries(smith, ironSword, 1));
        const int iron = BodyDamage(Described(road, smith, ironSword));
        const int wooden = BodyDamage(Described(road, smith, woodenSword));
        EXPECT_GT(wooden, 0);
        EXPECT_GT(iron, wooden);
    }
    {
        SCOPED_TRACE("5. back through the west gate to the market, the wooden sword in hand again");
        ASSERT_TRUE(road.WalkTo(smith, 109, 41) && road.WalkTo(smith, 60, 90) && road.WalkTo(smith, 22, 128) &&
                    road.WalkTo(smith, 18, 128))
            << smith.X() << "," << smith.Y();
        const size_t s = smith.Records().size();
        smith.Step(kWest);
        const auto town = WaitFor<harness::SmNewMap>(net, smith, s, sm::NewMap);
        ASSERT_TRUE(town) << CodesSince(smith, s);
        ASSERT_TRUE(road.WalkTo(smith, 563, 499) && road.WalkTo(smith, 514, 499) && road.WalkTo(smith, 500, 500))
            << smith.X() << "," << smith.Y();
        ASSERT_TRUE(WearFrom(road, smith, woodenSword));
    }
    flow = Plus(flow, harness::ItemLedger(
                          {{{U("약초환")}, 1}, {{U("곡괭이")}, 1}, {{U("철검")}, 1}, {{ore}, CountOf(smith, ore)}},
                          int64_t(CountOf(smith, gold)) - goldIn));
    EXPECT_EQ(CountOf(smith, gold), goldIn + uint32_t(kSquirrelGold - kPickPrice));
}

void CraftRoadSmelt(Road& road, harness::Bot& smith, harness::ItemLedger& flow) {
    using namespace craftroad;
    SCOPED_TRACE("6. the smith's guide smelts an ore into steel and exchanges the steel for a steel sword");
    const std::string gold = U("엽전");
    const uint32_t goldIn = CountOf(smith, gold);
    // The guide's links and the count window read in Korean: the window names the recipe,
    // which is its product's row.
    const struct {
        const char* Link;
        uint32_t Asked;
        const char* Made;
    } recipes[] = {{"제련", kAskSmelt, "강철"}, {"교환", kAskExchange, "강검"}};
    for (const auto& r : recipes) {
        SCOPED_TRACE(r.Link);
        const auto asked = FollowGuide(road, smith, U(r.Link));
        ASSERT_TRUE(asked) << CodesSince(smith, 0) << HeardSince(smith, 0);
        EXPECT_EQ(asked->RequestKind, r.Asked);
        EXPECT_EQ(asked->Name, U(r.Made)) << Utf8FromCp949(asked->Name);
        const size_t s = smith.Records().size();
        road.Send(smith, harness::WriteSelectCount({1, asked->Slot, asked->Parameter, asked->RequestKind, 1}));
        EXPECT_TRUE(
            WaitFor<harness::SmText>(road.net, smith, s, sm::EventText,
                                     [&](const harness::SmText& t) { return t.Text == U(r.Made) + U(" 1개 획득"); }))
            << CodesSince(smith, s) << HeardSince(smith, s);
        ASSERT_TRUE(road.Carries(smith, U(r.Made), 1));
    }
    EXPECT_TRUE(road.Carries(smith, U("강철"), 0));
    EXPECT_TRUE(road.Carries(smith, gold, goldIn - kSmeltFee - kExchangeFee));
    flow = Plus(flow, harness::ItemLedger({{{U("철광석")}, -1}, {{U("강검")}, 1}}, -kSmeltFee - kExchangeFee));
}

void CraftRoadDye(Road& road, harness::Bot& smith, harness::ItemLedger& flow) {
    using namespace craftroad;
    harness::BotNet& net = road.net;
    const std::string gold = U("엽전"), potion = U("약초환"), dye = U("흰물감"), dopo = U("도포"), robe = U("무명옷"),
                      reagent = U("가공시약"), steelSword = U("강검");
    const uint32_t goldIn = CountOf(smith, gold), potionsIn = CountOf(smith, potion);
    {
        SCOPED_TRACE("10. a squirrel and two potions pay for the dyer's dye, robe and reagent");
        ASSERT_NO_FATAL_FAILURE(HuntSquirrel(road, smith));
        ASSERT_TRUE(road.OpenTrade(smith, U("거간꾼"), kListBuys));
        ASSERT_TRUE(road.Move(smith, Drag(kWindowItems, kWindowTrade, uint16_t(SlotOf(smith, potion)), 0), 2));
        road.Send(smith, harness::WriteWindowConfirm(kConfirmTrade, 0, kOk));
        ASSERT_TRUE(road.Carries(smith, potion, potionsIn - 1));
        ASSERT_TRUE(road.OpenTrade(smith, U("염색장이"), kListSells));
        ASSERT_TRUE(BuyLines(road, smith, {kLineDye, kLineDopo, kLineReagent}, kDyePrice + kDopoPrice + kReagentPrice))
            << CountOf(smith, gold);
        EXPECT_EQ(CountOf(smith, gold), goldIn);
    }
    {
        SCOPED_TRACE("10. the white dye on the robe he wears");
        ASSERT_TRUE(WearFrom(road, smith, dopo));
        uint8_t worn = 0;
        for (const auto& w : harness::RecordsOf<harness::SmWearItem>(smith, sm::WearItem))
            if (w.ViewName == dopo) worn = w.Slot;
        const size_t s = smith.Records().size();
        road.Send(smith, harness::WriteDragDrop(Drag(kWindowItems, kWindowWears, uint16_t(SlotOf(smith, dye)), worn)));
        EXPECT_TRUE(WaitFor<harness::SmWearItem>(
            net, smith, s, sm::WearItem,
            [&](const harness::SmWearItem& w) { return w.Slot == worn && w.ViewName == dopo && w.Color == kWhiteDye; }))
            << CodesSince(smith, s) << HeardSince(smith, s);
        EXPECT_TRUE(road.Carries(smith, dye, 0));
        ASSERT_TRUE(WearFrom(road, smith, robe));
    }
    {
        SCOPED_TRACE("10. the reagent raises the steel sword a step");
        size_t s = smith.Records().size();
        road.Send(smith, harness::WriteDragDrop(
                             Drag(kWindowItems, kWindowJob, uint16_t(SlotOf(smith, steelSword)), kProductSlot)));
        road.Send(smith, harness::WriteDragDrop(Drag(kWindowItems, kWindowJob, uint16_t(SlotOf(smith, reagent)), 0)));
        ASSERT_TRUE(net.WaitUntil([&] { return CountOf(smith, steelSword) == 0 && CountOf(smith, reagent) == 0; }, 10s))
            << CodesSince(smith, s) << HeardSince(smith, s);
        s = smith.Records().size();
        road.Send(smith, harness::WriteProcessItem());
        const auto result = WaitFor<harness::SmJobResult>(net, smith, s, sm::JobResult);
        ASSERT_TRUE(result) << CodesSince(smith, s);
        EXPECT_EQ(result->ResultCode, "9210");
        EXPECT_EQ(result->Text, U("아이템 가공에 성공하였습니다"));
        road.Send(smith,
                  harness::WriteDragDrop(Drag(kWindowJob, kWindowItems, kProductSlot, uint16_t(FreeSlot(smith)))));
        ASSERT_TRUE(road.Carries(smith, steelSword, 1));
        const std::string shown = Described(road, smith, steelSword);
        EXPECT_NE(shown.find(steelSword + U(" 1단")), std::string::npos) << Utf8FromCp949(shown);
        // The step's fifth more on the sword's 25.
        EXPECT_EQ(BodyDamage(shown), 30) << Utf8FromCp949(shown);
    }
    flow =
        Plus(flow, harness::ItemLedger(
                       {{{U("약초환")}, -1}, {{U("도포"), kWhiteDye}, 1}, {{U("강검")}, -1}, {{U("강검"), 0, 1}, 1}}));
}

// After the login again: what the craftsman's road made and bought is still his.
void CraftRoadKept(Road& road, harness::Bot& again) {
    for (const char* item : {"곡괭이", "철검", "강검", "도포"}) EXPECT_TRUE(road.Carries(again, U(item), 1)) << item;
    const int robe = SlotOf(again, U("도포"));
    ASSERT_GE(robe, 0);
    EXPECT_EQ(Carried(again).at(uint8_t(robe)).Color, craftroad::kWhiteDye);
    EXPECT_NE(craftroad::Described(road, again, U("강검")).find(U("강검 1단")), std::string::npos);
}
