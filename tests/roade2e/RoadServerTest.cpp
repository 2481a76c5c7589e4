// A new character's road through the demo world, walked by a bot on the real server: from a
// record with a name and a sex and nothing else (his pools empty until they fill as he
// rests, so his first swings fail), Saeron earns coins on the town's squirrels,
// buys a sword, a robe, the pass and a pouch from the merchant, wears what he bought, sells a
// potion to the broker, is made a smith by the smith and reads what that means, puts a potion
// into storage, and is shown the hermit's shrine through the mirror by the game master Sojin
// until he steps, and trades ten coins for a potion with her. He then logs out and in again,
// finds all of it where he left it, and walks through the east gate with his pass and on
// through the field's crossroads; his record and storage hold exactly what the server gave
// and took.
#include "charactere2e/BotSteps.h"
#include "charactere2e/ServerTown.h"
#include "character/uItemLog.h"
#include "harness/Hunt.h"
#include "harness/ItemLedger.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using steps::CodesSince;
using steps::Drag;
using steps::HeardSince;
using steps::Since;
using steps::WaitFor;

namespace {

constexpr uint8_t kWindowItems = 1, kWindowScreen = 3, kWindowExchange = 6, kWindowStorage = 7, kWindowTrade = 18;
constexpr uint8_t kConfirmStorage = 7, kConfirmTrade = 18, kOk = 1;
constexpr uint8_t kListSells = 0, kListBuys = 1, kEast = 2;
constexpr uint32_t kCraftsmanGradeOne = 18;
// The merchant's list in the order of his SELLITEM lines.
constexpr uint16_t kLineSword = 1, kLineRobe = 2, kLinePass = 3, kLinePouch = 5;
constexpr int32_t kSquirrelGold = 100, kSwordPrice = 30, kRobePrice = 20, kPassPrice = 100, kPouchPrice = 50,
                  kPotionPrice = 20, kCoinsOffered = 10;
// The demo characters' kit holds five potions in slot 1.
constexpr uint16_t kSojinHerbSlot = 1;
// The pools a new character rests for before his first hunt.
constexpr uint16_t kRestedLife = 300, kRestedPower = 200;

std::string U(const char* utf8) { return Cp949FromUtf8(utf8); }

// A new character's record: a name and a sex and nothing else (no life or power yet, no
// money, item, job or art beyond the basic ones).
harness::FullCharacter NewCharacter(const std::string& name) {
    harness::FullCharacter c;
    c.Login.Name = name;
    c.Login.Account = "new" + name;
    c.Sex = U("남");
    return c;
}

// What the bot's inventory shows now: the latest message of every slot.
std::map<uint8_t, harness::SmHaveItem> Carried(const harness::Bot& bot) {
    std::map<uint8_t, harness::SmHaveItem> slots;
    for (const auto& h : harness::RecordsOf<harness::SmHaveItem>(bot, sm::HaveItem)) slots[h.Slot] = h;
    return slots;
}
// The slot holding the item of that view name, or -1.
int SlotOf(const harness::Bot& bot, const std::string& viewName) {
    for (const auto& [slot, h] : Carried(bot))
        if (h.ViewName == viewName && h.Count > 0) return slot;
    return -1;
}
uint32_t CountOf(const harness::Bot& bot, const std::string& viewName) {
    const int slot = SlotOf(bot, viewName);
    return slot < 0 ? 0 : Carried(bot).at(uint8_t(slot)).Count;
}
int FreeSlots(const harness::Bot& bot) {
    const auto slots = Carried(bot);
    int free = 0;
    for (uint8_t s = 0; s < 30; ++s) free += !slots.count(s) || slots.at(s).Count == 0 || slots.at(s).ViewName.empty();
    return free;
}
int FreeSlot(const harness::Bot& bot) {
    const auto slots = Carried(bot);
    for (uint8_t s = 0; s < 30; ++s)
        if (!slots.count(s) || slots.at(s).Count == 0 || slots.at(s).ViewName.empty()) return s;
    return -1;
}
bool Wears(const harness::Bot& bot, const std::string& viewName) {
    std::map<uint8_t, std::string> worn;
    for (const auto& w : harness::RecordsOf<harness::SmWearItem>(bot, sm::WearItem)) worn[w.Slot] = w.ViewName;
    for (const auto& [slot, name] : worn)
        if (name == viewName) return true;
    return false;
}

struct Road : steps::ServerTown {
    // Clicks the NPC of that view name and waits for its trade list of that kind.
    bool OpenTrade(harness::Bot& bot, const std::string& npc, uint8_t listKind) {
        const uint32_t id = FindNpc(bot, npc);
        if (id == 0) return false;
        const size_t s = bot.Records().size();
        ClickOn(bot, id);
        const auto window = WaitFor<harness::SmTradeWindow>(net, bot, s, sm::TradeWindow);
        return window && window->ListKind == listKind &&
               WaitFor<harness::SmTradeList>(net, bot, s, sm::TradeList).has_value();
    }
    // One drag into or out of an open window: a count is asked for pieces of a stack, a single
    // piece moves at once; either way the window's list shows the move.
    bool Move(harness::Bot& bot, const harness::DragData& drag, int32_t count) {
        const size_t s = bot.Records().size();
        Send(bot, harness::WriteDragDrop(drag));
        const auto shown = [&](size_t from) {
            return !Since<harness::SmTradeList>(bot, from, sm::TradeList).empty() ||
                   !Since<harness::SmWindowItem>(bot, from, sm::WindowItem).empty();
        };
        if (!net.WaitUntil([&] { return shown(s) || !Since<harness::SmCountWindow>(bot, s, sm::CountWindow).empty(); },
                           10s))
            return false;
        if (Since<harness::SmCountWindow>(bot, s, sm::CountWindow).empty()) return true;
        const size_t asked = bot.Records().size();
        return AnswerCount(bot, s, count) && net.WaitUntil([&] { return shown(asked); }, 10s);
    }
    // Steps toward the cell until the bot stands on it, a step at a time as a player walks. A
    // creature in the way (a hare that a dry vein lets loose) turns him aside: after two steps
    // that did not move him he tries the next direction to the right, then to the left, then
    // further round.
    bool WalkTo(harness::Bot& bot, uint16_t x, uint16_t y) {
        static constexpr int kAside[] = {0, 1, -1, 2, -2, 3, -3};
        auto last = std::chrono::steady_clock::time_point{};
        std::pair<uint16_t, uint16_t> from{bot.X(), bot.Y()};
        size_t stuck = 0;
        return net.WaitUntil(
            [&] {
                if (bot.X() == x && bot.Y() == y) return true;
                const auto now = std::chrono::steady_clock::now();
                if (now - last >= 300ms) {
                    const std::pair<uint16_t, uint16_t> at{bot.X(), bot.Y()};
                    stuck = at == from && last != std::chrono::steady_clock::time_point{} ? stuck + 1 : 0;
                    const int aside = kAside[(stuck / 2) % std::size(kAside)];
                    bot.Step(uint8_t((GetViewDirection(at.first, at.second, x, y) + aside + 8) % 8));
                    from = at;
                    last = now;
                }
                return false;
            },
            30s);
    }
    // Logs the bot out and waits for the save that follows; the record as saved then (a save
    // of his while he played may have come before).
    TDBRecord LeaveAndSave(harness::Bot& bot, const std::string& name) {
        const size_t before = Db().Events().size();
        bot.Logout();
        const bool saved = net.WaitUntil(
            [&] {
                const auto& events = Db().Events();
                return std::find(events.begin() + std::ptrdiff_t(before), events.end(), "save " + name) != events.end();
            },
            20s);
        return saved ? steps::AsRecord(Db().Records().at(name)) : TDBRecord{};
    }
    // Waits until the bot carries `count` of the item.
    bool Carries(harness::Bot& bot, const std::string& viewName, uint32_t count) {
        return net.WaitUntil([&] { return CountOf(bot, viewName) == count; }, 10s);
    }
};

#include "roade2e/CraftRoad.h"
#include "roade2e/QuestRoad.h"

TEST(RoadServer, ANewCharacterWalksTheRoadAndKeepsWhatHeGotAcrossALogin) {
    Road road;
    const harness::FullCharacter saeronIn = NewCharacter("Saeron");
    harness::Bot* bot = road.Enter(saeronIn);
    ASSERT_NE(bot, nullptr);
    harness::Bot& saeron = *bot;
    harness::BotNet& net = road.net;
    const std::string gold = U("엽전"), potion = U("약초환"), sword = U("목검"), robe = U("무명옷"), pass = U("통행증"),
                      pouch = U("쌈지");
    EXPECT_EQ(SlotOf(saeron, gold), -1) << "a new character has no money";
    {
        SCOPED_TRACE("0. empty pools, which fill as he goes: he rests before his first hunt");
        const auto pools = [&] {
            const auto values = harness::RecordsOf<harness::SmAttribValues>(saeron, sm::AttribValues);
            return values.empty() ? harness::SmAttribValues{} : values.back();
        };
        EXPECT_EQ(pools().Life, 0u);
        // Enough to take on a squirrel and the bites it gives back.
        EXPECT_TRUE(net.WaitUntil(
            [&] {
                const harness::SmAttribValues v = pools();
                return v.Life >= kRestedLife && v.InPower >= kRestedPower && v.OutPower >= kRestedPower &&
                       v.Magic >= kRestedPower / 2 && v.Energy >= v.MaxEnergy / 5;
            },
            150s))
            << pools().Life << " " << pools().InPower << " " << pools().Energy << "/" << pools().MaxEnergy;
    }
    {
        SCOPED_TRACE("1. coins from the squirrels of the training yard");
        // East of the market, in through the gap in the yard's fence.
        ASSERT_TRUE(road.WalkTo(saeron, 514, 508)) << saeron.X() << "," << saeron.Y();
        ASSERT_TRUE(road.WalkTo(saeron, 519, 508)) << saeron.X() << "," << saeron.Y();
        std::set<uint32_t> killed;
        for (int kill = 1; kill <= 2; ++kill) {
            harness::Hunt hunt;
            hunt.Spared = killed;
            hunt.Start(saeron, U("다람쥐"));
            ASSERT_TRUE(net.WaitUntil(
                [&] {
                    hunt.Tick();
                    return hunt.Now == harness::Hunt::Phase::Done;
                },
                30s))
                << hunt.Describe();
            EXPECT_EQ(hunt.Drop.size(), 2u) << hunt.Describe();
            killed.insert(hunt.PreyId);
        }
        ASSERT_TRUE(road.Carries(saeron, gold, 2 * kSquirrelGold)) << CountOf(saeron, gold);
        ASSERT_TRUE(road.Carries(saeron, potion, 2));
        // Back to the market square, where the merchants stand.
        ASSERT_TRUE(road.WalkTo(saeron, 518, 508) && road.WalkTo(saeron, 514, 508) && road.WalkTo(saeron, 500, 500))
            << saeron.X() << "," << saeron.Y();
    }
    {
        SCOPED_TRACE("2. a sword, a robe, the pass and a pouch from the merchant");
        ASSERT_TRUE(road.OpenTrade(saeron, U("장사꾼"), kListSells));
        for (uint16_t line : {kLineSword, kLineRobe, kLinePass, kLinePouch}) {
            const int free = FreeSlot(saeron);
            ASSERT_TRUE(road.Move(saeron, Drag(kWindowTrade, kWindowItems, line, uint16_t(free)), 1))
                << line << CodesSince(saeron, 0);
        }
        const size_t s = saeron.Records().size();
        road.Send(saeron, harness::WriteWindowConfirm(kConfirmTrade, 0, kOk));
        EXPECT_TRUE(road.Carries(saeron, gold, 2 * kSquirrelGold - kSwordPrice - kRobePrice - kPassPrice - kPouchPrice))
            << CodesSince(saeron, s) << HeardSince(saeron, s);
        for (const std::string* item : {&sword, &robe, &pass, &pouch})
            EXPECT_TRUE(road.Carries(saeron, *item, 1)) << Utf8FromCp949(*item);
        for (const std::string* item : {&sword, &robe}) {
            const int slot = SlotOf(saeron, *item);
            ASSERT_GE(slot, 0);
            road.Send(saeron, harness::WriteDblClick({kWindowItems, 0, 0, uint16_t(slot), 0, 0}));
            EXPECT_TRUE(net.WaitUntil([&] { return Wears(saeron, *item); }, 10s)) << Utf8FromCp949(*item);
        }
    }
    {
        SCOPED_TRACE("3. a potion sold to the broker");
        ASSERT_TRUE(road.OpenTrade(saeron, U("거간꾼"), kListBuys));
        ASSERT_TRUE(road.Move(saeron, Drag(kWindowItems, kWindowTrade, uint16_t(SlotOf(saeron, potion)), 0), 1));
        road.Send(saeron, harness::WriteWindowConfirm(kConfirmTrade, 0, kOk));
        EXPECT_TRUE(road.Carries(saeron, potion, 1));
        EXPECT_TRUE(road.Carries(saeron, gold, 0 + kPotionPrice)) << CountOf(saeron, gold);
    }
    {
        SCOPED_TRACE("4. the smith makes him a smith and says what that means");
        const uint32_t smith = road.FindNpc(saeron, U("대장장이"));
        ASSERT_NE(smith, 0u);
        size_t s = saeron.Records().size();
        road.ClickOn(saeron, smith);
        const auto help = WaitFor<harness::SmHelpWindow>(net, saeron, s, sm::HelpWindow);
        ASSERT_TRUE(help) << CodesSince(saeron, s);
        EXPECT_NE(help->Text.find(U("철광석 세 개로 철검")), std::string::npos) << Utf8FromCp949(help->Text);
        road.Send(saeron, harness::WriteCloseHelpWindow("close"));
        s = saeron.Records().size();
        road.Send(saeron, harness::WriteJobInfo());
        const auto info = WaitFor<harness::SmJobInfo>(net, saeron, s, sm::JobInfo);
        ASSERT_TRUE(info) << CodesSince(saeron, s) << HeardSince(saeron, s);
        EXPECT_EQ(info->Index, kCraftsmanGradeOne);
        EXPECT_EQ(std::make_pair(Utf8FromCp949(info->Job), Utf8FromCp949(info->Grade)),
                  std::make_pair(std::string("대장장이"), std::string("무명장인")));
    }
    harness::ItemLedger crafted;
    ASSERT_NO_FATAL_FAILURE(CraftRoadGather(road, saeron, crafted));
    ASSERT_NO_FATAL_FAILURE(CraftRoadSmelt(road, saeron, crafted));
    ASSERT_NO_FATAL_FAILURE(questroad::QuestRoadQuest(road, saeron));
    ASSERT_NO_FATAL_FAILURE(CraftRoadDye(road, saeron, crafted));
    ASSERT_NO_FATAL_FAILURE(questroad::QuestRoadGuild(road, saeron));
    {
        SCOPED_TRACE("13. the pouch opens storage, and the keeper keeps a potion");
        size_t s = saeron.Records().size();
        road.Send(saeron, harness::WriteDblClick({kWindowItems, 0, 0, uint16_t(SlotOf(saeron, pouch)), 0, 0}));
        EXPECT_TRUE(steps::WaitForLine(net, saeron, s, U("Saeron님의 쌈지는 모두 1개입니다"))) << HeardSince(saeron, s);
        const uint32_t keeper = road.FindNpc(saeron, U("보관지기"));
        ASSERT_NE(keeper, 0u);
        s = saeron.Records().size();
        road.ClickOn(saeron, keeper);
        const auto shown = WaitFor<harness::SmShowWindow>(net, saeron, s, sm::ShowWindow);
        ASSERT_TRUE(shown) << CodesSince(saeron, s);
        EXPECT_EQ(shown->ConfirmKind, kConfirmStorage);
        ASSERT_TRUE(road.Move(saeron, Drag(kWindowItems, kWindowStorage, uint16_t(SlotOf(saeron, potion)), 0), 1));
        road.Send(saeron, harness::WriteWindowConfirm(kConfirmStorage, 0, kOk));
        EXPECT_TRUE(road.Carries(saeron, potion, 0));
    }
    // The second player of the road: the game master Sojin, beside him on the market square.
    harness::Bot& sojin = net.AddBot(road.gate, 2);
    sojin.RecordLimit = 1u << 16;
    sojin.LoginDemo("Sojin");
    ASSERT_TRUE(sojin.WaitInGame(10s));
    {
        SCOPED_TRACE("12. the game master shows him the hermit's shrine through the mirror");
        const size_t s = saeron.Records().size();
        road.Send(sojin, harness::WriteSay("@MIRROR Saeron GEOUL"));
        EXPECT_TRUE(net.WaitUntil([&] { return sojin.HeardText(U("처리완료")); }, 10s));
        const auto shrine = WaitFor<harness::SmNewMap>(net, saeron, s, sm::NewMap);
        ASSERT_TRUE(shrine) << CodesSince(saeron, s);
        EXPECT_EQ(std::make_pair(int(shrine->X), int(shrine->Y)), std::make_pair(182, 62));
        EXPECT_EQ(shrine->Id, saeron.ObjectId());
        EXPECT_TRUE(WaitFor<harness::SmShow>(net, saeron, s, sm::Show,
                                             [&](const harness::SmShow& o) { return o.Name == U("도인"); }));
        // His own step takes him home.
        const size_t back = saeron.Records().size();
        saeron.Step(kEast);
        const auto home = WaitFor<harness::SmNewMap>(net, saeron, back, sm::NewMap);
        ASSERT_TRUE(home) << CodesSince(saeron, back);
        EXPECT_LE(harness::Hunt::Cells(home->X, home->Y, 500, 500), 40);
    }
    {
        SCOPED_TRACE("13. ten coins for one of Sojin's potions");
        size_t s = saeron.Records().size(), j = sojin.Records().size();
        harness::DragData offer = Drag(kWindowItems, kWindowScreen, uint16_t(SlotOf(saeron, gold)), 0);
        offer.TargetId = sojin.ObjectId();
        offer.TargetX = sojin.X();
        offer.TargetY = sojin.Y();
        road.Send(saeron, harness::WriteDragDrop(offer));
        ASSERT_TRUE(WaitFor<harness::SmExchangeWindow>(net, sojin, j, sm::ExchangeWindow)) << CodesSince(sojin, j);
        ASSERT_TRUE(road.AnswerCount(saeron, s, kCoinsOffered)) << CodesSince(saeron, s);
        const size_t offered = sojin.Records().size();
        road.Send(sojin, harness::WriteDragDrop(Drag(kWindowItems, kWindowExchange, kSojinHerbSlot, 0)));
        ASSERT_TRUE(road.AnswerCount(sojin, offered, 1)) << CodesSince(sojin, offered);
        // Each sees both offers before pressing OK.
        const std::string both = potion + ":1,,,," + gold + ":" + std::to_string(kCoinsOffered) + ",";
        EXPECT_TRUE(WaitFor<harness::SmExchangeWindow>(net, sojin, j, sm::ExchangeWindow, [&](const auto& w) {
            return w.Text.find(both) != std::string::npos;
        })) << CodesSince(sojin, j);
        s = saeron.Records().size();
        j = sojin.Records().size();
        road.Send(saeron, harness::WriteClick({kWindowExchange, 0, 0, 0, 0, 0}));
        road.Send(sojin, harness::WriteClick({kWindowExchange, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(WaitFor<harness::SmCloseWindow>(net, saeron, s, sm::CloseWindow)) << CodesSince(saeron, s);
        EXPECT_TRUE(road.Carries(saeron, gold, kPotionPrice - kCoinsOffered));
        EXPECT_TRUE(road.Carries(saeron, potion, 1));
        EXPECT_EQ(harness::ItemLedger().AddRecord(road.LeaveAndSave(sojin, "Sojin")) -
                      road.Start(harness::DemoCharacter("Sojin")),
                  harness::ItemLedger({{harness::ItemKey{U("약초환")}, -1}}, kCoinsOffered));
    }

    const harness::ItemLedger in = road.Start(saeronIn);
    int32_t arrowsShot = 0;
    const TDBRecord firstSave = road.LeaveAndSave(saeron, "Saeron");
    {
        SCOPED_TRACE("back again: everything earned, bought, made and stored is there");
        const auto loggedOut = std::chrono::steady_clock::now();
        // A name whose connection has just ended may log in again after 1000 ticks.
        net.WaitUntil([&] { return std::chrono::steady_clock::now() - loggedOut > 10500ms; }, 12s);
        harness::Bot& again = net.AddBot(road.gate, 3);
        again.RecordLimit = 1u << 20;
        // The record as the database kept it, with the pay block the gate adds at every login.
        std::vector<uint8_t> record(firstSave.begin(), firstSave.end());
        const std::vector<uint8_t> built = harness::BuildFullRecord(saeronIn);
        const size_t pay = harness::RecordOffset("PayData");
        std::copy_n(built.begin() + std::ptrdiff_t(pay), 61, record.begin() + std::ptrdiff_t(pay));
        again.LoginRecord(record);
        ASSERT_TRUE(again.WaitInGame(10s));
        EXPECT_TRUE(road.Carries(again, gold, kPotionPrice - kCoinsOffered));
        EXPECT_TRUE(road.Carries(again, potion, 1));
        EXPECT_TRUE(road.Carries(again, pass, 1));
        questroad::QuestRoadKept(road, again);
        EXPECT_TRUE(net.WaitUntil([&] { return Wears(again, sword) && Wears(again, robe); }, 10s));
        CraftRoadKept(road, again);
        size_t s = again.Records().size();
        road.Send(again, harness::WriteJobInfo());
        const auto info = WaitFor<harness::SmJobInfo>(net, again, s, sm::JobInfo);
        ASSERT_TRUE(info) << CodesSince(again, s);
        EXPECT_EQ(info->Index, kCraftsmanGradeOne);
        const uint32_t keeper = road.FindNpc(again, U("보관지기"));
        ASSERT_NE(keeper, 0u);
        s = again.Records().size();
        road.ClickOn(again, keeper);
        EXPECT_TRUE(WaitFor<harness::SmWindowItem>(net, again, s, sm::WindowItem, [&](const harness::SmWindowItem& e) {
            return e.ViewName == potion && e.Count == 1;
        })) << CodesSince(again, s);
        road.Send(again, harness::WriteWindowConfirm(kConfirmStorage, 0, 0));
        {
            SCOPED_TRACE("12. through the east gate with the pass, then the field's crossroads");
            // Along the row above the yard's fence, then one step into the gate's square.
            ASSERT_TRUE(road.WalkTo(again, 514, 499) && road.WalkTo(again, 568, 499)) << again.X() << "," << again.Y();
            s = again.Records().size();
            again.Step(kEast);
            const auto field = WaitFor<harness::SmNewMap>(net, again, s, sm::NewMap);
            ASSERT_TRUE(field) << CodesSince(again, s) << HeardSince(again, s);
            EXPECT_EQ(std::make_pair(int(field->X), int(field->Y)), std::make_pair(22, 128));
            ASSERT_NO_FATAL_FAILURE(questroad::QuestRoadShoot(road, again, arrowsShot));
            // The crossroads, a gate of one cell, sends him on to the hermit's shrine or to the bandit camp.
            // Back from the rabbits below the crossroads' cell, then up to its west side.
            ASSERT_TRUE(road.WalkTo(again, 32, 122) && road.WalkTo(again, 27, 122) && road.WalkTo(again, 27, 118))
                << again.X() << "," << again.Y();
            s = again.Records().size();
            again.Step(kEast);
            const auto onward = WaitFor<harness::SmNewMap>(net, again, s, sm::NewMap);
            ASSERT_TRUE(onward) << CodesSince(again, s) << HeardSince(again, s);
            const auto cell = std::make_pair(int(onward->X), int(onward->Y));
            // The camp's way ends on the meadow south-west of it, out of the chief's sight.
            EXPECT_TRUE(cell == std::make_pair(176, 66) || cell == std::make_pair(182, 214))
                << cell.first << "," << cell.second;
        }
        const TDBRecord saved = road.LeaveAndSave(again, "Saeron");
        questroad::QuestRoadSaved(saved);
        EXPECT_EQ(again.MalformedTotal() + saeron.MalformedTotal(), 0u);

        ASSERT_EQ(road.server.Stop(), 0);
        TItemLog storage(road.server.Dir().File("ItemLog/ItemLog.BIN"), 0, true);
        ASSERT_TRUE(storage.IsOpen());
        harness::ItemLedger out;
        out.AddRecord(saved).AddStorage(storage, "Saeron");
        // Two squirrels' coins and potions, the four buys, one potion sold, one bought from
        // Sojin; the pouch became his storage page.
        // The crafting road's own flow is taken off first.
        EXPECT_EQ(out - in - crafted,
                  harness::ItemLedger({{harness::ItemKey{U("약초환")}, 2},
                                       {harness::ItemKey{U("목검")}, 1},
                                       {harness::ItemKey{U("무명옷")}, 1},
                                       {harness::ItemKey{U("통행증")}, 1},
                                       {harness::ItemKey{U("부적")}, 1},
                                       {harness::ItemKey{U("활")}, 1},
                                       {harness::ItemKey{U("화살")}, questroad::kArrows - arrowsShot}},
                                      kPotionPrice - kCoinsOffered));
    }
}

// Two new characters on the errand whom it must not cheat. Mirae's record is on the errand
// without the letter (lost before it was kept from the ground) and her bag is full; Jiho comes
// for the reward with a full bag, then with the merchant's list open. The teacher gives only
// into room and only with the inventory free, says what is missing, and marks the errand done
// only with the reward given.
TEST(RoadServer, TheErrandWaitsForRoomAndAClosedListAndGivesALostLetterAgain) {
    Road road;
    const auto fullBag = [](const std::string& name, int32_t quest) {
        harness::FullCharacter c = NewCharacter(name);
        c.CurrentQuest = quest;
        for (auto& slot : c.Have) slot = harness::RecordItem{U("목검"), 1};
        return c;
    };
    const harness::FullCharacter miraeIn = fullBag("Mirae", 1), jihoIn = fullBag("Jiho", 2);
    harness::Bot* entered = road.Enter(miraeIn);
    ASSERT_NE(entered, nullptr);
    harness::Bot& mirae = *entered;
    harness::BotNet& net = road.net;
    const std::string letter = U("서찰"), sword = U("목검"), gold = U("엽전"), goldPieces = U("금화");
    const uint32_t teacher = road.FindNpc(mirae, U("훈장"));
    ASSERT_NE(teacher, 0u);
    // Puts one sword down where the bot stands: one slot more for a gift.
    const auto dropSword = [&](harness::Bot& bot) {
        const int free = FreeSlots(bot);
        harness::DragData drop = Drag(kWindowItems, kWindowScreen, uint16_t(SlotOf(bot, sword)), 0);
        drop.TargetX = bot.X();
        drop.TargetY = bot.Y();
        const size_t s = bot.Records().size();
        road.Send(bot, harness::WriteDragDrop(drop));
        return road.AnswerCount(bot, s, 1) && net.WaitUntil([&] { return FreeSlots(bot) == free + 1; }, 10s);
    };
    {
        SCOPED_TRACE("the lost letter, asked for with a full bag and again with room");
        ASSERT_EQ(FreeSlots(mirae), 0);
        size_t s = mirae.Records().size();
        road.ClickOn(mirae, teacher);
        EXPECT_TRUE(questroad::Said(road, mirae, U("서찰을 받을 빈칸 하나를 비워 오게"))) << HeardSince(mirae, s);
        EXPECT_EQ(CountOf(mirae, letter), 0u);
        ASSERT_TRUE(dropSword(mirae));
        s = mirae.Records().size();
        road.ClickOn(mirae, teacher);
        EXPECT_TRUE(road.Carries(mirae, letter, 1)) << HeardSince(mirae, s);
        EXPECT_TRUE(questroad::Said(road, mirae, U("서찰을 다시 주겠네. 부적장수에게 전해 주게")));
        TDBRecord saved = road.LeaveAndSave(mirae, "Mirae");
        EXPECT_EQ(TDBRecordAccess(saved).CurrentQuest(), 1);
        EXPECT_EQ(harness::ItemLedger().AddRecord(saved) - road.Start(miraeIn),
                  harness::ItemLedger({{harness::ItemKey{U("목검")}, -1}, {harness::ItemKey{U("서찰")}, 1}}));
    }
    harness::Bot& jiho = net.AddBot(road.gate, 2);
    jiho.RecordLimit = 1u << 20;
    jiho.Login(jihoIn);
    ASSERT_TRUE(jiho.WaitInGame(10s));
    {
        SCOPED_TRACE("the reward: not into a full bag, not while the merchant's list is open");
        size_t s = jiho.Records().size();
        road.ClickOn(jiho, teacher);
        EXPECT_TRUE(questroad::Said(road, jiho, U("상을 받을 빈칸 두 개를 비워 오게"))) << HeardSince(jiho, s);
        ASSERT_TRUE(dropSword(jiho) && dropSword(jiho));
        ASSERT_TRUE(road.OpenTrade(jiho, U("장사꾼"), kListSells));
        s = jiho.Records().size();
        road.ClickOn(jiho, teacher);
        EXPECT_TRUE(steps::WaitForLine(net, jiho, s, U("먼저 현재 열려진 창을 닫아주세요"))) << HeardSince(jiho, s);
        road.Send(jiho, harness::WriteWindowConfirm(kConfirmTrade, 0, 0));
        EXPECT_EQ(CountOf(jiho, gold), 0u);
        s = jiho.Records().size();
        road.ClickOn(jiho, teacher);
        EXPECT_TRUE(road.Carries(jiho, gold, uint32_t(questroad::kErrandCoins))) << HeardSince(jiho, s);
        EXPECT_TRUE(road.Carries(jiho, goldPieces, questroad::kGoldPieces));
        EXPECT_TRUE(questroad::Said(road, jiho, U("수고했네. 문파초석은 장사꾼이 판다네")));
        TDBRecord saved = road.LeaveAndSave(jiho, "Jiho");
        const TDBRecordAccess record(saved);
        EXPECT_EQ(record.CompleteQuest(), 1);
        EXPECT_EQ(record.CurrentQuest(), 0);
        EXPECT_EQ(harness::ItemLedger().AddRecord(saved) - road.Start(jihoIn),
                  harness::ItemLedger(
                      {{harness::ItemKey{U("목검")}, -2}, {harness::ItemKey{U("금화")}, questroad::kGoldPieces}},
                      questroad::kErrandCoins));
    }
}

}  // namespace
