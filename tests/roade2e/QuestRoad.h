#pragma once
// The quest and guild part of the road, walked by Saeron on the market square: the teacher's
// errand and its reward, the talisman dealer's stock that runs out, the teacher's book, bow
// and arrows, then a guild of his own in the meadow with its art bought in gold pieces, and
// the smoke of the incense burner on the way back. The errand's coins pay for all of it, so
// his coins end where they began.
//
// Included by RoadServerTest.cpp after `struct Road`: it uses the inventory helpers and the
// Road steps defined there.

namespace questroad {

constexpr uint8_t kWindowShop = 23, kConfirmShop = 23, kListStock = 3, kListSellToShop = 4;
constexpr uint16_t kLineBook = 0, kLineBow = 1, kLineArrows = 2;  // the teacher's SELLITEM lines
constexpr uint16_t kLineGuildStone = 8;                           // in the merchant's list
constexpr int32_t kTalismanPrice = 10, kBookPrice = 50, kBowPrice = 40, kArrowPrice = 1, kArrows = 10,
                  kGuildStonePrice = 1000, kGoldPieces = 40;
constexpr uint8_t kWindowBasicArts = 4;
constexpr uint16_t kSlotBowing = 5;  // the basic arts' bow slot
// The errand's reward in coins: what the two steps spend.
constexpr int32_t kErrandCoins = 1110;
static_assert(kErrandCoins == kTalismanPrice + kBookPrice + kBowPrice + kArrows * kArrowPrice + kGuildStonePrice);
inline const char* const kGuild = "Saebyeok";

// The latest trade list after the NPC's shop window of that kind opened; empty when it did not.
inline std::optional<harness::SmTradeList> OpenShop(Road& road, harness::Bot& bot, const std::string& npc,
                                                    uint8_t listKind) {
    const size_t s = bot.Records().size();
    if (!road.OpenTrade(bot, npc, listKind)) return std::nullopt;
    const auto lists = Since<harness::SmTradeList>(bot, s, sm::TradeList);
    return lists.back();
}
// What the bot wears now, by wear slot.
inline std::map<uint8_t, std::string> Worn(const harness::Bot& bot) {
    std::map<uint8_t, std::string> worn;
    for (const auto& w : harness::RecordsOf<harness::SmWearItem>(bot, sm::WearItem)) worn[w.Slot] = w.ViewName;
    return worn;
}
inline bool Said(Road& road, harness::Bot& bot, const std::string& text) {
    return road.net.WaitUntil([&] { return bot.HeardText(text); }, 10s);
}
inline void DoubleClick(Road& road, harness::Bot& bot, int slot) {
    road.Send(bot, harness::WriteDblClick({kWindowItems, 0, 0, uint16_t(slot), 0, 0}));
}

// The teacher's errand, the dealer's talisman and the teacher's wares.
inline void QuestRoadQuest(Road& road, harness::Bot& saeron) {
    harness::BotNet& net = road.net;
    const std::string gold = U("엽전"), goldPieces = U("금화"), letter = U("서찰"), talisman = U("부적"),
                      book = U("검법비급"), bow = U("활"), arrows = U("화살");
    const std::string teacher = U("훈장"), dealer = U("부적장수");
    const int32_t coins = int32_t(CountOf(saeron, gold));
    {
        SCOPED_TRACE("7. the teacher's errand: a letter to the talisman dealer");
        const uint32_t hunjang = road.FindNpc(saeron, teacher);
        ASSERT_NE(hunjang, 0u);
        road.ClickOn(saeron, hunjang);
        ASSERT_TRUE(road.Carries(saeron, letter, 1)) << HeardSince(saeron, 0);
        EXPECT_TRUE(Said(road, saeron, U("이 서찰을 부적장수에게 전해 주게")));
        // The letter tells what the errand is.
        size_t s = saeron.Records().size();
        DoubleClick(road, saeron, SlotOf(saeron, letter));
        const auto notice = WaitFor<harness::SmHelpWindow>(net, saeron, s, sm::HelpWindow);
        ASSERT_TRUE(notice) << CodesSince(saeron, s);
        for (const char* part :
             {"<title>서당 심부름</title>", "서찰을 부적장수에게 전하라", "부적장수에게 서찰을 전하고"})
            EXPECT_NE(notice->Text.find(U(part)), std::string::npos) << part << "\n" << Utf8FromCp949(notice->Text);
        road.Send(saeron, harness::WriteCloseHelpWindow("close"));
        EXPECT_TRUE(road.Carries(saeron, letter, 1)) << "reading the letter keeps it";
        // The letter stays with him: it cannot be put down.
        harness::DragData drop = Drag(kWindowItems, kWindowScreen, uint16_t(SlotOf(saeron, letter)), 0);
        drop.TargetX = saeron.X();
        drop.TargetY = saeron.Y();
        s = saeron.Records().size();
        road.Send(saeron, harness::WriteDragDrop(drop));
        EXPECT_TRUE(steps::WaitForLine(net, saeron, s, U("땅에 놓을 수 없는 아이템입니다"))) << HeardSince(saeron, s);
        EXPECT_TRUE(road.Carries(saeron, letter, 1));

        const uint32_t bujeoksang = road.FindNpc(saeron, dealer);
        ASSERT_NE(bujeoksang, 0u);
        road.ClickOn(saeron, bujeoksang);
        EXPECT_TRUE(road.Carries(saeron, letter, 0));
        EXPECT_TRUE(Said(road, saeron, U("서찰 잘 받았네. 훈장께 돌아가게")));
        road.ClickOn(saeron, hunjang);
        EXPECT_TRUE(road.Carries(saeron, gold, uint32_t(coins + kErrandCoins))) << CountOf(saeron, gold);
        EXPECT_TRUE(road.Carries(saeron, goldPieces, kGoldPieces));
        EXPECT_TRUE(Said(road, saeron, U("문파초석은 장사꾼이 판다네")));
    }
    {
        SCOPED_TRACE("8. the dealer sells no more talismans than he bought");
        // Hanul sells him his talisman; then both want it, and the one who pays second is refused.
        harness::Bot& hanul = net.AddBot(road.gate, 7);
        hanul.RecordLimit = 1u << 16;
        hanul.LoginDemo("Hanul");
        ASSERT_TRUE(hanul.WaitInGame(10s));
        ASSERT_TRUE(OpenShop(road, hanul, dealer, kListSellToShop));
        ASSERT_TRUE(road.Move(hanul, Drag(kWindowItems, kWindowShop, uint16_t(SlotOf(hanul, talisman)), 0), 1));
        road.Send(hanul, harness::WriteWindowConfirm(kConfirmShop, 0, kOk));
        ASSERT_TRUE(road.Carries(hanul, talisman, 0));

        const auto stock = OpenShop(road, saeron, dealer, kListStock);
        ASSERT_TRUE(stock);
        EXPECT_NE(stock->Lines.find(":1"), std::string::npos) << Utf8FromCp949(stock->Lines);
        ASSERT_TRUE(road.Move(saeron, Drag(kWindowShop, kWindowItems, 0, uint16_t(FreeSlot(saeron))), 1));
        ASSERT_TRUE(OpenShop(road, hanul, dealer, kListStock));
        ASSERT_TRUE(road.Move(hanul, Drag(kWindowShop, kWindowItems, 0, uint16_t(FreeSlot(hanul))), 1));
        road.Send(saeron, harness::WriteWindowConfirm(kConfirmShop, 0, kOk));
        EXPECT_TRUE(road.Carries(saeron, talisman, 1));
        EXPECT_TRUE(road.Carries(saeron, gold, uint32_t(coins + kErrandCoins - kTalismanPrice)));
        road.Send(hanul, harness::WriteWindowConfirm(kConfirmShop, 0, kOk));
        EXPECT_TRUE(Said(road, hanul, U("수량이 부족합니다"))) << HeardSince(hanul, 0);
        EXPECT_TRUE(road.Carries(hanul, talisman, 0));
        const auto empty = OpenShop(road, hanul, dealer, kListStock);
        ASSERT_TRUE(empty);
        EXPECT_EQ(empty->Lines, "") << "sold out";
        road.Send(hanul, harness::WriteWindowConfirm(kConfirmShop, 0, 0));
        hanul.Logout();
    }
    {
        SCOPED_TRACE("9. the teacher's book teaches an art; a bow and arrows");
        ASSERT_TRUE(road.OpenTrade(saeron, teacher, kListSells));
        for (auto [line, count] : {std::pair{kLineBook, 1}, {kLineBow, 1}, {kLineArrows, kArrows}})
            ASSERT_TRUE(road.Move(saeron, Drag(kWindowTrade, kWindowItems, line, uint16_t(FreeSlot(saeron))), count))
                << line;
        road.Send(saeron, harness::WriteWindowConfirm(kConfirmTrade, 0, kOk));
        EXPECT_TRUE(road.Carries(saeron, gold, uint32_t(coins + kGuildStonePrice)));
        EXPECT_TRUE(road.Carries(saeron, arrows, kArrows));
        ASSERT_TRUE(road.Carries(saeron, book, 1));
        size_t s = saeron.Records().size();
        DoubleClick(road, saeron, SlotOf(saeron, book));
        EXPECT_TRUE(WaitFor<harness::SmMagicSlot>(net, saeron, s, sm::HaveMagic, [&](const harness::SmMagicSlot& m) {
            return m.Name == U("무명검법");
        })) << CodesSince(saeron, s);
        EXPECT_TRUE(road.Carries(saeron, book, 0)) << "the book is used up";
        // The bow goes on in the weapon's place; then the weapon he had goes back on.
        ASSERT_TRUE(road.Carries(saeron, bow, 1));
        const auto before = Worn(saeron);
        DoubleClick(road, saeron, SlotOf(saeron, bow));
        ASSERT_TRUE(net.WaitUntil([&] { return Wears(saeron, bow); }, 10s));
        std::string weapon;
        for (const auto& [slot, name] : Worn(saeron))
            if (name == bow && before.count(slot)) weapon = before.at(slot);
        EXPECT_TRUE(road.Carries(saeron, bow, 0));
        ASSERT_FALSE(weapon.empty()) << "the bow took the place of the weapon he wore";
        DoubleClick(road, saeron, SlotOf(saeron, weapon));
        EXPECT_TRUE(net.WaitUntil([&] { return Wears(saeron, weapon); }, 10s)) << Utf8FromCp949(weapon);
        EXPECT_TRUE(road.Carries(saeron, bow, 1));
    }
}

// A guild of his own, its art, and the burner's smoke; he ends back on the market square.
inline void QuestRoadGuild(Road& road, harness::Bot& saeron) {
    harness::BotNet& net = road.net;
    const std::string gold = U("엽전"), goldPieces = U("금화"), stone = U("문파초석");
    const uint32_t coins = CountOf(saeron, gold);
    {
        SCOPED_TRACE("11. a guild stone from the merchant founds his guild in the meadow");
        ASSERT_TRUE(road.OpenTrade(saeron, U("장사꾼"), kListSells));
        ASSERT_TRUE(
            road.Move(saeron, Drag(kWindowTrade, kWindowItems, kLineGuildStone, uint16_t(FreeSlot(saeron))), 1));
        road.Send(saeron, harness::WriteWindowConfirm(kConfirmTrade, 0, kOk));
        ASSERT_TRUE(road.Carries(saeron, stone, 1));
        EXPECT_TRUE(road.Carries(saeron, gold, coins - kGuildStonePrice));
        ASSERT_TRUE(road.WalkTo(saeron, 445, 545)) << saeron.X() << "," << saeron.Y();
        harness::DragData drop = Drag(kWindowItems, kWindowScreen, uint16_t(SlotOf(saeron, stone)), 0);
        drop.TargetX = saeron.X();
        drop.TargetY = saeron.Y();
        size_t s = saeron.Records().size();
        road.Send(saeron, harness::WriteDragDrop(drop));
        ASSERT_TRUE(road.AnswerCount(saeron, s, 1)) << CodesSince(saeron, s);
        EXPECT_TRUE(road.Carries(saeron, stone, 0));
        road.Send(saeron, harness::WriteSay(std::string(kGuild) + U(" 문파를 만든다")));
        EXPECT_TRUE(Said(road, saeron, U("문파이름은 ") + kGuild + U("입니다."))) << HeardSince(saeron, s);
        road.Send(saeron, harness::WriteSay(U("Saeron님을 가입시킨다")));
        EXPECT_TRUE(Said(road, saeron, U("Saeron님을 가입시켰습니다."))) << HeardSince(saeron, s);
    }
    {
        SCOPED_TRACE("11. the guild's art for forty gold pieces");
        size_t s = saeron.Records().size();
        road.Send(saeron, harness::WriteSay(U("@문파무공신청")));
        ASSERT_TRUE(WaitFor<harness::SmGuildMagicWindow>(net, saeron, s, sm::ShowWindow)) << CodesSince(saeron, s);
        harness::GuildMagicData art;
        art.Name = U("새벽검");
        art.Type = 1;
        // Speed and body damage make 100, recovery and avoid 100, the seven hits and guards 228,
        // the four costs 80.
        art.Figures = {50, 50, 50, 50, 50, 50, 30, 30, 30, 35, 35, 34, 34, 20, 20, 20, 20};
        road.Send(saeron, harness::WriteGuildMagic(art));
        EXPECT_TRUE(Said(road, saeron, std::string(kGuild) + U("문의 문파무공은 새벽검입니다")))
            << HeardSince(saeron, s);
        EXPECT_TRUE(road.Carries(saeron, goldPieces, 0));
    }
    {
        SCOPED_TRACE("12. the incense burner's smoke takes a tenth of his life");
        ASSERT_TRUE(road.WalkTo(saeron, 471, 521)) << saeron.X() << "," << saeron.Y();
        uint32_t burner = 0;
        net.WaitUntil(
            [&] {
                for (const auto& [id, o] : saeron.Seen())
                    if (o.Name == U("향로")) burner = id;
                return burner != 0;
            },
            10s);
        ASSERT_NE(burner, 0u);
        const size_t s = saeron.Records().size();
        road.ClickOn(saeron, burner);
        const auto hurt = WaitFor<harness::SmLifePercent>(net, saeron, s, sm::LifePercent,
                                                          [&](const auto& p) { return p.Id == saeron.ObjectId(); });
        ASSERT_TRUE(hurt) << CodesSince(saeron, s);
        EXPECT_LE(hurt->Percent, 90);
        ASSERT_TRUE(road.WalkTo(saeron, 500, 500)) << saeron.X() << "," << saeron.Y();
    }
}

// After the login: the art he learned, the bow and what he bought are his; the saved record
// keeps the errand done and the guild.
inline void QuestRoadKept(Road& road, harness::Bot& again) {
    EXPECT_TRUE(road.Carries(again, U("활"), 1));
    EXPECT_TRUE(road.Carries(again, U("화살"), kArrows));
    EXPECT_TRUE(road.Carries(again, U("부적"), 1));
    EXPECT_TRUE(road.net.WaitUntil(
        [&] {
            for (const auto& m : harness::RecordsOf<harness::SmMagicSlot>(again, sm::HaveMagic))
                if (m.Name == U("무명검법")) return true;
            return false;
        },
        10s));
}
// In the field, the bow he bought: worn, its art chosen, shots at a rabbit a few cells off
// until one hurts it (a shot may miss); each shot that leaves takes an arrow. `shot` counts
// the arrows shot.
inline void QuestRoadShoot(Road& road, harness::Bot& bot, int32_t& shot) {
    harness::BotNet& net = road.net;
    const std::string arrows = U("화살"), bow = U("활"), rabbit = U("산토끼");
    const uint32_t quiver = CountOf(bot, arrows);
    // The rabbits' meadow, west of the ridge.
    constexpr int kMeadowX = 60, kMeadowY = 128;
    ASSERT_TRUE(road.WalkTo(bot, 40, 128)) << bot.X() << "," << bot.Y();
    DoubleClick(road, bot, SlotOf(bot, bow));
    ASSERT_TRUE(net.WaitUntil([&] { return Wears(bot, bow); }, 10s));
    const size_t chosen = bot.Records().size();
    road.Send(bot, harness::WriteDblClick({kWindowBasicArts, 0, 0, kSlotBowing, 0, 0}));
    // The arts in use, as the client shows them: the bow art alone, by its Korean name.
    const auto inUse = WaitFor<harness::SmText>(net, bot, chosen, sm::UsingMagic);
    ASSERT_TRUE(inUse) << CodesSince(bot, chosen);
    EXPECT_EQ(inUse->Text, U("궁술,")) << Utf8FromCp949(inUse->Text);
    const size_t s = bot.Records().size();
    const auto shots = [&] {
        const auto shown = Since<harness::SmShoot>(bot, s, sm::Shoot);
        return int32_t(std::count_if(shown.begin(), shown.end(),
                                     [&](const harness::SmShoot& o) { return o.ShooterId == bot.ObjectId(); }));
    };
    std::set<uint32_t> aimed;
    const auto hurt = [&] {
        for (const auto& p : Since<harness::SmLifePercent>(bot, s, sm::LifePercent))
            if (aimed.count(p.Id) && p.Percent < 100) return true;
        return false;
    };
    auto last = std::chrono::steady_clock::time_point{};
    EXPECT_TRUE(net.WaitUntil(
        [&] {
            if (hurt() || shots() >= 5) return true;
            const harness::Bot::SeenObject* prey = nullptr;
            for (const auto& [id, o] : bot.Seen())
                if (o.Name == rabbit && o.Race == harness::Hunt::kMonsterRace && o.Code == sm::Show &&
                    (!prey || harness::Hunt::Cells(o.X, o.Y, bot.X(), bot.Y()) <
                                  harness::Hunt::Cells(prey->X, prey->Y, bot.X(), bot.Y())))
                    prey = &o;
            const auto now = std::chrono::steady_clock::now();
            if (now - last < 900ms) return false;
            last = now;
            // None in reach: a rabbit in sight is followed within the meadow, else he goes on to
            // its middle.
            const int cells = prey ? harness::Hunt::Cells(prey->X, prey->Y, bot.X(), bot.Y()) : 0;
            const uint8_t toward = prey ? uint8_t(GetViewDirection(bot.X(), bot.Y(), prey->X, prey->Y)) : 0;
            const int fromMiddle = harness::Hunt::Cells(bot.X(), bot.Y(), kMeadowX, kMeadowY);
            if (!prey || cells > 5) {
                if (prey && fromMiddle < 12) bot.Step(toward);
                else if (fromMiddle > 3) bot.Step(uint8_t(GetViewDirection(bot.X(), bot.Y(), kMeadowX, kMeadowY)));
            } else if (cells >= 2) {
                aimed.insert(prey->Id);
                road.Send(bot, harness::WriteHit(toward, prey->Id, prey->X, prey->Y));
            } else bot.Step(uint8_t((toward + 4) % 8));
            return false;
        },
        60s))
        << CodesSince(bot, s) << HeardSince(bot, s);
    shot = shots();
    EXPECT_TRUE(hurt()) << "the rabbit's life falls; shots " << shot << " at " << bot.X() << "," << bot.Y();
    EXPECT_GE(shot, 1);
    EXPECT_TRUE(road.Carries(bot, arrows, quiver - uint32_t(shot))) << "an arrow a shot";
}

inline void QuestRoadSaved(TDBRecord saved) {
    const TDBRecordAccess record(saved);
    EXPECT_EQ(record.CompleteQuest(), 1);
    EXPECT_EQ(record.CurrentQuest(), 0);
    EXPECT_EQ(record.GuildName(), kGuild);
}

}  // namespace questroad
