// The NPC trade and shop windows of a logged-in player: the lists they show, buying and selling
// on the work copy, OK and cancel. Throughout, the real inventory (and the ground) keep every
// piece until OK, and the ledger over inventory, ground and the NPC's stock balances.
#include "character/uUserSub.h"
#include "character/WindowPlayer.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uNpc.h"
#include "creatures/uNpcSkills.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svNpc.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "world/ItemObj.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using harness::As;
using harness::ItemLedger;

// HERB sells at 500 and is bought at 250; ROCK is worth nothing; GEM's price overflows 32 bits
// at two pieces; SEAL may not be traded.
std::string ItemTable() {
    std::string t =
        "Name,ViewName,Kind,boDouble,Price,BuyPrice,Shape,Color,boNotTrade\r\n"
        "GOLD,Gold,0,TRUE,1,1,1,1,FALSE\r\n"
        "HERB,Herb,13,TRUE,500,250,31,2,FALSE\r\n"
        "SWORD,Sword,6,FALSE,1000,400,12,3,FALSE\r\n"
        "ROCK,Rock,13,TRUE,0,0,5,1,FALSE\r\n"
        "GEM,Gem,13,TRUE,2000000000,2000000000,7,1,FALSE\r\n"
        "SEAL,Seal,13,TRUE,10,10,8,1,TRUE\r\n";
    for (int i = 0; i < 45; ++i) t += fmt::format("IT{},It{},13,TRUE,{},0,9,1,FALSE\r\n", i, i, i + 1);
    return t;
}

constexpr uint16_t kX = 500, kY = 500;
// Inventory slots of the fixture's player.
constexpr uint16_t kGold = 0, kHerb = 1, kSword = 2, kSword2 = 3, kRock = 4, kGem = 5, kSeal = 6;

harness::FullCharacter Doyun() {
    harness::FullCharacter c;
    c.Login.Name = "Doyun";
    c.Login.X = kX;
    c.Login.Y = kY;
    c.Have[kGold] = {"GOLD", 1500, 1};
    c.Have[kHerb] = {"HERB", 10, 2};
    c.Have[kSword] = {"SWORD", 1, 3};
    c.Have[kSword2] = {"SWORD", 1, 3};
    c.Have[kSword2].Upgrade = 2;
    c.Have[kRock] = {"ROCK", 5, 1};
    c.Have[kGem] = {"GEM", 3, 1};
    c.Have[kSeal] = {"SEAL", 2, 1};
    return c;
}

struct TradeWindowTest : ::testing::Test, WindowPlayer {
    TradeWindowTest() : WindowPlayer(ItemTable(), Doyun()) {
        npcs->LoadFromBytes(MakeTable("Name", TNpcClass::Columns(),
                                      {{"KEEPER", {{"ViewName", "Keeper"}, {"Life", "1000"}, {"boSale", "TRUE"}}}}));
    }
    // The NPCs go before the table their rows point into.
    ~TradeWindowTest() override {
        if (map) map->NpcList()->Clear();
    }

    ScopedGlobal<TNpcClass> npcs{NpcClass, std::make_unique<TNpcClass>()};

    static std::vector<std::string> Say(const std::string& cp949) { return {TranslateText(cp949)}; }
    // The last list sent, or none.
    static const harness::SmTradeList* LastList(const std::vector<harness::ServerRecord>& rs) {
        const harness::SmTradeList* last = nullptr;
        for (const auto& r : rs)
            if (const auto* l = As<harness::SmTradeList>(r)) last = l;
        return last;
    }
    // Inventory and ground together: nothing a window does may move a piece out of both.
    ItemLedger Ledger() const { return ItemLedger().AddInventory(*inv).AddGround(*map); }
    ItemLedger CopyLedger() const { return ItemLedger().AddInventory(*win->WorkCopy()); }
    // The same with a shop's stock: a shop OK moves pieces between the two and money alone
    // leaves or enters.
    ItemLedger ShopLedger(const TSaleSkill& stock) const { return Ledger().AddStock(stock); }

    // A shopkeeper standing by the player, its shop selling HERB and SWORD with the given stock.
    TNpc* Shopkeeper(int32_t herbs, int32_t swords) {
        TNpc* npc = map->NpcList()->AddNpc("KEEPER", kX + 2, kY, 0, 0, "");
        if (!npc || !npc->Start() || !npc->SaleSkill()) return nullptr;
        TSaleSkill& stock = *npc->SaleSkill();
        stock.LoadFromLines({{"SALEITEM", "HERB"}, {"SALEITEM", "SWORD"}}, "KEEPER.txt");
        stock.AddStock("HERB", herbs);
        stock.AddStock("SWORD", swords);
        world.AllGatePackets();
        return npc;
    }

    bool OpenSells(std::string_view names = "HERB,SWORD,ROCK,GEM") {
        const bool open = win->ShowTradeWindow("Title", "Caption", 0, names, 7, 123);
        world.AllGatePackets();
        return open;
    }
    bool OpenBuys(std::string_view names = "HERB,SWORD,ROCK,GEM,SEAL") {
        const bool open = win->ShowTradeWindow("Title", "Caption", 1, names, 7, 123);
        world.AllGatePackets();
        return open;
    }
    void Answer(uint32_t kind, uint16_t slot, uint16_t parameter, int32_t count) {
        win->CountWindowAnswer({1, slot, parameter, kind, count});
    }
    static TDragData Drag(uint8_t from, uint8_t to, uint16_t sourceSlot, uint16_t targetSlot) {
        TDragData d;
        d.SourceWindow = from;
        d.TargetWindow = to;
        d.SourceSlot = sourceSlot;
        d.TargetSlot = targetSlot;
        return d;
    }
};

TEST_F(TradeWindowTest, OpeningShowsTheKnownNamesAndLocksTheInventory) {
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(win->ShowTradeWindow("Title", "Caption", 0, "HERB,NOPE,,SWORD", 7, 123));
    const auto sent = Sent();
    ASSERT_GE(sent.size(), 2u);
    const auto* head = As<harness::SmTradeWindow>(sent[0]);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->ListKind, 0);
    EXPECT_EQ(head->Title, "Title");
    EXPECT_EQ(head->ShapeText, "z123");
    EXPECT_EQ(head->Image, 7u);
    EXPECT_EQ(head->Caption, "Caption");
    const auto* list = LastList(sent);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Lines, "HERB:31:2:500:0,SWORD:12:3:1000:0");
    EXPECT_EQ(list->Total, 0u);
    EXPECT_EQ(win->GetWindowKind(), WK_TRADE);
    EXPECT_EQ(win->GetSubKind(), WS_TRADESELLS);
    EXPECT_TRUE(inv->IsLocked());
    EXPECT_TRUE(win->WorkCopyRuleHolds());

    // Over an open window: refused, nothing sent but the text.
    EXPECT_FALSE(win->ShowTradeWindow("T", "C", 1, "HERB", 1, 1));
    EXPECT_FALSE(win->ShowShopWindow(user, "T", 3, "HERB:1", 1, 1, "C"));
    EXPECT_EQ(Chats(), std::vector<std::string>(2, TranslateText(K("먼저 현재 열려진 창을 닫아주세요"))));
    EXPECT_EQ(win->GetSubKind(), WS_TRADESELLS);

    // The buying list shows BuyPrice; more than 40 known names show the first 40.
    win->ConfirmWindowAnswer(CK_TRADE, 0, 0);
    std::string many = "NOPE";
    for (int i = 0; i < 45; ++i) many += fmt::format(",IT{}", i);
    ASSERT_TRUE(win->ShowTradeWindow("T", "C", 1, "HERB," + many, 1, 1));
    const auto many40 = Sent();
    list = LastList(many40);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Lines.substr(0, 16), "HERB:31:2:250:0,");
    EXPECT_NE(list->Lines.find("IT38:9:1:"), std::string::npos);
    EXPECT_EQ(list->Lines.find("IT39"), std::string::npos);
    EXPECT_EQ(win->TradeLines()[39].Name, "IT38");

    // A list kind that is neither opens nothing.
    win->ConfirmWindowAnswer(CK_TRADE, 0, 0);
    EXPECT_FALSE(win->ShowTradeWindow("T", "C", 3, "HERB", 1, 1));
    EXPECT_FALSE(win->ShowShopWindow(nullptr, "T", 3, "HERB:1", 1, 1, "C"));
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());
}

TEST_F(TradeWindowTest, BuyingPaysOnTheCopyAndOnlyOkHandsItOver) {
    ASSERT_NE(user, nullptr);
    const ItemLedger start = Ledger();
    ASSERT_TRUE(OpenSells());
    // A stackable line asks the count with the line and the target slot.
    user->DragProcess(Drag(WINDOW_TRADE, WINDOW_ITEMS, 0, 9));
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    const auto* ask = As<harness::SmCountWindow>(sent[0]);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->RequestKind, CR_TRADEBUY);
    EXPECT_EQ(ask->Slot, 0);
    EXPECT_EQ(ask->Parameter, 9);
    EXPECT_EQ(ask->MaxCount, 10000u);

    // 3 x 500 with 1400: too little money, nothing moves.
    win->WorkCopy()->PayMoney(100);
    const ItemLedger poorer = CopyLedger();
    Answer(CR_TRADEBUY, 0, 9, 3);
    EXPECT_EQ(Chats(), Say(K("가진 돈이 적습니다")));
    EXPECT_EQ(CopyLedger(), poorer);

    // With 1500 the copy holds 3 more and 1500 less; the real inventory has not moved.
    win->ConfirmWindowAnswer(CK_TRADE, 0, 0);
    EXPECT_EQ(Ledger(), start);
    ASSERT_TRUE(OpenSells());
    user->DragProcess(Drag(WINDOW_TRADE, WINDOW_ITEMS, 0, 9));
    Sent();
    Answer(CR_TRADEBUY, 0, 9, 3);
    sent = Sent();
    const auto* list = LastList(sent);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Total, 1500u);
    EXPECT_EQ(list->Lines.substr(0, 15), "HERB:31:2:500:3");
    EXPECT_EQ(CopyLedger() - start, ItemLedger({{{"HERB", 2}, 3}}, -1500));
    EXPECT_EQ(Ledger(), start);
    EXPECT_FALSE(win->CountRequest().Open);

    // Cancel: as before the window opened.
    win->ConfirmWindowAnswer(CK_TRADE, 0, 0);
    EXPECT_EQ(Ledger(), start);
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());

    // A sword is one piece: answered at once. Then OK settles the flow into the inventory.
    ASSERT_TRUE(OpenSells());
    user->DragProcess(Drag(WINDOW_TRADE, WINDOW_ITEMS, 1, 20));
    EXPECT_EQ(win->WorkCopy()->Slots()[20].Name.View(), "SWORD");
    win->ConfirmWindowAnswer(CK_TRADE, 0, 1);
    EXPECT_EQ(Ledger() - start, ItemLedger({{{"SWORD", 3}, 1}}, -1000));
    EXPECT_EQ(inv->Slots()[20].Name.View(), "SWORD");
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());
    EXPECT_EQ(win->OpenerId(), 0);
    EXPECT_TRUE(win->WorkCopyRuleHolds());
}

TEST_F(TradeWindowTest, RefusedPurchasesMoveNothing) {
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(OpenSells());
    win->WorkCopy()->PayMoney(1500);
    TItemData gold;
    ASSERT_TRUE(ItemClass->GetItemData("GOLD", gold));
    gold.Count = 100'000'000;
    ASSERT_TRUE(win->WorkCopy()->AddItem(gold));
    const ItemLedger before = CopyLedger();
    struct Case {
        const char* what;
        uint16_t line;
        int32_t count;
        std::vector<std::string> chats;
    };
    const std::vector<Case> cases = {
        // 2,000,000,000 x 2 wraps 32 bits; it must not become a price anyone can pay.
        {"GEM x 2", 3, 2, Say(K("가진 돈이 적습니다"))},
        {"GEM x 1 above any stack", 3, 1, Say(K("가진 돈이 적습니다"))},
        {"free ROCK", 2, 1, {}},
        {"two swords at once", 1, 2, {}},
        {"line 40", 40, 1, {}},
        {"empty line", 10, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(win->RequestCount(CR_TRADEBUY, c.line, 9, kMaxCountAnswer, "x"));
        Sent();
        Answer(CR_TRADEBUY, c.line, 9, c.count);
        EXPECT_EQ(Chats(), c.chats);
        EXPECT_EQ(CopyLedger(), before);
    }
    // The line's count stops at 10000.
    win->TradeLines()[0].Count = 9999;
    ASSERT_TRUE(win->RequestCount(CR_TRADEBUY, 0, 9, kMaxCountAnswer, "x"));
    Sent();
    Answer(CR_TRADEBUY, 0, 9, 2);
    EXPECT_EQ(Chats(), Say(K("수량이 초과되었습니다")));
    EXPECT_EQ(CopyLedger(), before);
    // A drag of line 40 asks nothing.
    user->DragProcess(Drag(WINDOW_TRADE, WINDOW_ITEMS, 40, 9));
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(win->CountRequest().Open);
}

TEST_F(TradeWindowTest, SellingTakesFromTheCopyAndPaysBuyPrice) {
    ASSERT_NE(user, nullptr);
    const ItemLedger start = Ledger();
    ASSERT_TRUE(OpenBuys());
    struct Refusal {
        const char* what;
        uint16_t slot;
        std::vector<std::string> chats;
    };
    const std::vector<Refusal> refusals = {
        {"upgraded", kSword2, Say(K("그 물건은 사지 않습니다"))},
        {"not traded", kSeal, Say(K("구매할 수 없는 아이템입니다"))},
        {"not on the list", kGold, Say(K("그 물건은 사지 않습니다"))},
        {"empty slot", 20, {}},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_TRADE, r.slot, 0));
        EXPECT_EQ(Chats(), r.chats);
        EXPECT_FALSE(win->CountRequest().Open);
    }
    // Worth nothing: no money of count 0 can be placed, so nothing moves.
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_TRADE, kRock, 0));
    Sent();
    Answer(CR_TRADESELL, kRock, 2, 5);
    // 2,000,000,000 x 2 refused the same way.
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_TRADE, kGem, 0));
    Sent();
    Answer(CR_TRADESELL, kGem, 3, 2);
    EXPECT_EQ(CopyLedger(), start);
    EXPECT_TRUE(Chats().empty());

    // 4 of 10 herbs: the count window offers the stack, the line the parameter.
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_TRADE, kHerb, 0));
    auto sent = Sent();
    const auto* ask = sent.empty() ? nullptr : As<harness::SmCountWindow>(sent[0]);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->RequestKind, CR_TRADESELL);
    EXPECT_EQ(ask->Slot, kHerb);
    EXPECT_EQ(ask->Parameter, 0);
    EXPECT_EQ(ask->MaxCount, 10u);
    // More than the stack: nothing.
    Answer(CR_TRADESELL, kHerb, 0, 11);
    EXPECT_EQ(CopyLedger(), start);
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_TRADE, kHerb, 0));
    Sent();
    Answer(CR_TRADESELL, kHerb, 0, 4);
    const auto afterSale = Sent();
    const auto* list = LastList(afterSale);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Total, 1000u);
    EXPECT_EQ(CopyLedger() - start, ItemLedger({{{"HERB", 2}, -4}}, 1000));
    // One sword of one piece: answered at once.
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_TRADE, kSword, 0));
    EXPECT_EQ(CopyLedger() - start, ItemLedger({{{"HERB", 2}, -4}, {{"SWORD", 3}, -1}}, 1400));
    EXPECT_EQ(Ledger(), start);
    win->ConfirmWindowAnswer(CK_TRADE, 0, 1);
    EXPECT_EQ(Ledger() - start, ItemLedger({{{"HERB", 2}, -4}, {{"SWORD", 3}, -1}}, 1400));
}

TEST_F(TradeWindowTest, NothingReachesTheLockedInventoryWhileTheWindowIsOpen) {
    ASSERT_NE(user, nullptr);
    TSubData drop;
    ASSERT_TRUE(ItemClass->GetItemData("HERB", drop.ItemData));
    drop.ItemData.Count = 2;
    ASSERT_TRUE(map->ItemList()->AddItemObject(drop, 0, 0, kX + 1, kY));
    const int32_t groundId = map->ItemList()->At(0)->BasicData.Id;
    const ItemLedger start = Ledger();
    ASSERT_TRUE(OpenSells());
    user->DragProcess(Drag(WINDOW_TRADE, WINDOW_ITEMS, 1, 20));

    EXPECT_FALSE(inv->PayMoney(10));
    TDragData pick = Drag(WINDOW_SCREEN, WINDOW_ITEMS, 0, 0);
    pick.SourceId = groundId;
    user->DragProcess(pick);
    EXPECT_FALSE(map->ItemList()->At(0)->boAllowDelete);
    EXPECT_EQ(Ledger(), start);

    win->ConfirmWindowAnswer(CK_TRADE, 0, 1);
    EXPECT_EQ(Ledger() - start, ItemLedger({{{"SWORD", 3}, 1}}, -1000));
    // Closed, the pick-up goes through.
    user->DragProcess(pick);
    EXPECT_TRUE(map->ItemList()->At(0)->boAllowDelete);
    EXPECT_EQ(inv->GetItemCount("HERB"), 12);
    EXPECT_EQ(Ledger() - start, ItemLedger({{{"SWORD", 3}, 1}}, -1000));
}

TEST_F(TradeWindowTest, MismatchedDragsAndConfirmsAreTamperedClients) {
    ASSERT_NE(user, nullptr);
    testsupport::TempDir dir(true);
    const ItemLedger start = Ledger();
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* tag;
    };
    const std::vector<Case> cases = {
        {"buy from trade", [&] { win->FromTradeToItemWindow(Drag(18, 1, 0, 0)); }, "FromTradeToItemWindow"},
        {"sell to trade", [&] { win->FromItemToTradeWindow(Drag(1, 18, 1, 0)); }, "FromTradeToItemWindow"},
        {"buy from shop", [&] { win->FromSaleToItemWindow(Drag(23, 1, 0, 0)); }, "FromSaleToItemWindow"},
        {"sell to shop", [&] { win->FromItemToSaleWindow(Drag(1, 23, 1, 0)); }, "FromItemToSaleWindow"},
        {"trade OK", [&] { win->ConfirmWindowAnswer(CK_TRADE, 0, 1); }, "confirmwindow_trade"},
        {"shop OK", [&] { win->ConfirmWindowAnswer(CK_SHOP, 0, 1); }, "confirmwindow_sale"},
    };
    size_t lines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The trade window is open for the shop's answers and the other way round.
        const bool shop = std::string_view(c.tag).find("Sale") != std::string_view::npos ||
                          std::string_view(c.tag) == "confirmwindow_sale";
        if (shop) ASSERT_TRUE(OpenSells());
        else ASSERT_TRUE(win->ShowShopWindow(user, "T", 4, "HERB", 1, 1, "C"));
        world.AllGatePackets();
        c.act();
        EXPECT_EQ(Closes(), 1u);
        const std::string log = dir.Read("BadUser.LOG");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), long(++lines));
        EXPECT_NE(log.rfind(std::string(",") + c.tag + "\r\n"), std::string::npos);
        EXPECT_EQ(win->GetWindowKind(), WK_NONE);
        EXPECT_FALSE(inv->IsLocked());
        EXPECT_EQ(Ledger(), start);
    }
    // The right kind with the wrong sub-kind does nothing.
    ASSERT_TRUE(OpenBuys());
    win->FromTradeToItemWindow(Drag(18, 1, 0, 0));
    ASSERT_TRUE(win->RequestCount(CR_TRADEBUY, 0, 9, kMaxCountAnswer, "x"));
    Answer(CR_TRADEBUY, 0, 9, 1);
    EXPECT_EQ(Closes(), 0u);
    EXPECT_EQ(win->GetWindowKind(), WK_TRADE);
    EXPECT_EQ(CopyLedger(), start);
}

TEST_F(TradeWindowTest, ShopPurchasesAddUpInTheBasketAndLeaveWithTheNpc) {
    ASSERT_NE(user, nullptr);
    TestObject* npc = world.AddObject(map, 10031, kX + 2, kY, RACE_NPC);
    world.AllGatePackets();
    const ItemLedger start = Ledger();
    ASSERT_TRUE(win->ShowShopWindow(npc, "Shop", 3, "HERB:5,NOPE:3,SWORD:1,ROCK: x", 4, 77, "C"));
    auto sent = Sent();
    const auto* head = sent.empty() ? nullptr : As<harness::SmTradeWindow>(sent[0]);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->ListKind, 3);
    EXPECT_EQ(head->ShapeText, "z77");
    const auto* list = LastList(sent);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Lines, "HERB:31:2:500:0:5,SWORD:12:3:1000:0:1,ROCK:5:1:0:0:0");
    EXPECT_EQ(win->GetSubKind(), WS_SHOPSTOCK);
    EXPECT_EQ(win->ShopNpcId(), npc->BasicData.Id);

    for (int i = 0; i < 2; ++i) {
        user->DragProcess(Drag(WINDOW_SHOP, WINDOW_ITEMS, 0, 9));
        Sent();
        Answer(CR_SHOPBUY, 0, 9, 1 + i);
    }
    sent = Sent();
    list = LastList(sent);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Lines.substr(0, 17), "HERB:31:2:500:3:2");
    EXPECT_EQ(list->Total, 1500u);
    ASSERT_EQ(win->ShopBasket().size(), 1u);
    EXPECT_EQ(win->ShopBasket()[0].Count, 3);
    // More than the stock left: nothing.
    user->DragProcess(Drag(WINDOW_SHOP, WINDOW_ITEMS, 0, 9));
    Sent();
    Answer(CR_SHOPBUY, 0, 9, 3);
    EXPECT_EQ(win->ShopBasket()[0].Count, 3);
    EXPECT_EQ(CopyLedger() - start, ItemLedger({{{"HERB", 2}, 3}}, -1500));

    // The NPC is gone before OK: nothing is bought.
    world.RemoveObject(npc);
    win->ConfirmWindowAnswer(CK_SHOP, 0, 1);
    EXPECT_EQ(Ledger(), start);
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_EQ(win->ShopNpcId(), 0);
    EXPECT_TRUE(win->ShopBasket().empty());
    EXPECT_TRUE(win->WorkCopyRuleHolds());

    // Selling to the shop fills the basket the same way; the list has no stock.
    TestObject* buyer = world.AddObject(map, 10041, kX + 2, kY, RACE_NPC);
    world.AllGatePackets();
    ASSERT_TRUE(win->ShowShopWindow(buyer, "Shop", 4, "HERB,SWORD", 4, 77, "C"));
    sent = Sent();
    list = LastList(sent);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Lines, "HERB:31:2:250:0:0,SWORD:12:3:400:0:0");
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_SHOP, kSeal, 0));
    EXPECT_EQ(Chats(), Say(K("판매할 수 없는 아이템입니다")));
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_SHOP, kHerb, 0));
    Sent();
    Answer(CR_SHOPSELL, kHerb, 0, 3);
    ASSERT_EQ(win->ShopBasket().size(), 1u);
    EXPECT_EQ(win->ShopBasket()[0].Name, "HERB");
    EXPECT_EQ(win->ShopBasket()[0].Count, 3);
    EXPECT_EQ(CopyLedger() - start, ItemLedger({{{"HERB", 2}, -3}}, 750));
    win->ConfirmWindowAnswer(CK_SHOP, 0, 0);
    EXPECT_EQ(Ledger(), start);
}

// OK at a real shopkeeper: what was bought leaves its stock (the last sword too) and what was
// sold joins it; only money comes from or goes to nowhere.
TEST_F(TradeWindowTest, AShopOkMovesTheBasketBetweenTheStockAndTheInventory) {
    ASSERT_NE(user, nullptr);
    TNpc* keeper = Shopkeeper(5, 1);
    ASSERT_NE(keeper, nullptr);
    TSaleSkill& stock = *keeper->SaleSkill();
    const ItemLedger start = ShopLedger(stock);
    const ItemLedger held = Ledger();

    keeper->TradeWindow("Doyun", 3);
    Sent();
    ASSERT_EQ(win->GetSubKind(), WS_SHOPSTOCK);
    user->DragProcess(Drag(WINDOW_SHOP, WINDOW_ITEMS, 0, 9));
    Sent();
    Answer(CR_SHOPBUY, 0, 9, 1);
    user->DragProcess(Drag(WINDOW_SHOP, WINDOW_ITEMS, 1, 20));
    ASSERT_EQ(win->ShopBasket().size(), 2u);
    EXPECT_EQ(stock.GetStockList(), "HERB:5,SWORD:1");
    win->ConfirmWindowAnswer(CK_SHOP, 0, 1);
    EXPECT_TRUE(Chats().empty());
    EXPECT_EQ(stock.GetStockList(), "HERB:4");
    EXPECT_EQ(Ledger() - held, ItemLedger({{{"HERB", 2}, 1}, {{"SWORD", 3}, 1}}, -1500));
    EXPECT_EQ(ShopLedger(stock) - start, ItemLedger({}, -1500));
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());

    keeper->TradeWindow("Doyun", 4);
    Sent();
    ASSERT_EQ(win->GetSubKind(), WS_SHOPSELL);
    user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_SHOP, kHerb, 0));
    Sent();
    Answer(CR_SHOPSELL, kHerb, 0, 4);
    win->ConfirmWindowAnswer(CK_SHOP, 0, 1);
    EXPECT_EQ(stock.GetStockList(), "HERB:8");
    EXPECT_EQ(Ledger() - held, ItemLedger({{{"HERB", 2}, -3}, {{"SWORD", 3}, 1}}, -500));
    EXPECT_EQ(ShopLedger(stock) - start, ItemLedger({}, -500));
    EXPECT_TRUE(win->WorkCopyRuleHolds());
}

// The pieces sold join the stock at OK: a sale line the stock has no room for (even with the
// lines before it) is refused before anything moves, and a stock that another seller filled
// while the window was open sells nothing at OK.
TEST_F(TradeWindowTest, ASaleIntoAStockWithoutRoomMovesNothing) {
    ASSERT_NE(user, nullptr);
    constexpr int32_t kTop = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* what;
        int32_t stock;
        std::vector<int32_t> lines;  // the counts sold, a line each
        int32_t added;               // what another seller adds while the window is open
        int32_t sold;                // the pieces that leave at OK
        size_t refused;              // lines answered "수량이 초과되었습니다"
    };
    const Case cases[] = {
        {"the line would pass the largest count", kTop - 2, {8}, 0, 0, 1},
        {"the second line would pass it", kTop - 6, {2, 5}, 0, 2, 1},
        {"the line fills the stock to the largest count", kTop - 4, {4}, 0, 4, 0},
        {"filled while the window was open", 0, {2}, kTop - 1, 0, 1},
    };
    TNpc* keeper = Shopkeeper(0, 0);
    ASSERT_NE(keeper, nullptr);
    TSaleSkill& stock = *keeper->SaleSkill();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (const int32_t had = stock.SaleList()[0].Stock; had > 0) {
            ASSERT_TRUE(stock.TakeStock("HERB", had));
        }
        stock.AddStock("HERB", c.stock);
        keeper->TradeWindow("Doyun", 4);
        Sent();
        ASSERT_EQ(win->GetSubKind(), WS_SHOPSELL);
        for (int32_t n : c.lines) {
            user->DragProcess(Drag(WINDOW_ITEMS, WINDOW_SHOP, kHerb, 0));
            Sent();
            Answer(CR_SHOPSELL, kHerb, 0, n);
        }
        stock.AddStock("HERB", c.added);
        const ItemLedger held = Ledger(), start = ShopLedger(stock);
        win->ConfirmWindowAnswer(CK_SHOP, 0, 1);
        EXPECT_EQ(Chats(), std::vector<std::string>(c.refused, TranslateText(K("수량이 초과되었습니다"))));
        EXPECT_EQ(Ledger() - held, c.sold ? ItemLedger({{{"HERB", 2}, -c.sold}}, 250 * c.sold) : ItemLedger());
        EXPECT_EQ(ShopLedger(stock) - start, c.sold ? ItemLedger({}, 250 * c.sold) : ItemLedger());
        EXPECT_EQ(stock.SaleList()[0].Stock, int64_t(c.stock) + c.added + c.sold);
        EXPECT_EQ(win->GetWindowKind(), WK_NONE);
        EXPECT_TRUE(win->WorkCopyRuleHolds());
    }
}

// The stock fell below the basket while the window was open (another buyer): OK takes none of
// it, not even the lines there is stock for, and the player keeps what they had.
TEST_F(TradeWindowTest, ABasketLongerThanTheStockTakesNothing) {
    ASSERT_NE(user, nullptr);
    TNpc* keeper = Shopkeeper(5, 1);
    ASSERT_NE(keeper, nullptr);
    TSaleSkill& stock = *keeper->SaleSkill();
    keeper->TradeWindow("Doyun", 3);
    Sent();
    user->DragProcess(Drag(WINDOW_SHOP, WINDOW_ITEMS, 1, 20));
    user->DragProcess(Drag(WINDOW_SHOP, WINDOW_ITEMS, 0, 9));
    Sent();
    Answer(CR_SHOPBUY, 0, 9, 1);
    ASSERT_EQ(win->ShopBasket().size(), 2u);
    ASSERT_TRUE(stock.TakeStock("HERB", 5));
    const ItemLedger before = ShopLedger(stock);

    win->ConfirmWindowAnswer(CK_SHOP, 0, 1);
    EXPECT_EQ(Chats(), Say(K("수량이 부족합니다")));
    EXPECT_EQ(stock.GetStockList(), "SWORD:1");
    EXPECT_EQ(ShopLedger(stock), before);
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());
    EXPECT_TRUE(win->WorkCopyRuleHolds());
}

// The script command of slot 62: the NPC that ran it becomes the opener, and the storage window
// answers it (here: storage is off, so the player is told and the window stays shut).
TEST_F(TradeWindowTest, TheStorageCommandRemembersItsNpc) {
    ASSERT_NE(user, nullptr);
    testsupport::TempDir dir;
    ScopedGlobal<TItemLog> storage{ItemLog, std::make_unique<TItemLog>(dir.File("ItemLog.BIN"), 1)};
    storage->ItemLogEnabled = 0;
    TestObject* npc = world.AddObject(map, 10031, kX + 2, kY, RACE_NPC);
    world.AllGatePackets();
    TBasicObject& self = *user;
    self.LogItemWindow(npc);
    EXPECT_EQ(win->OpenerId(), npc->BasicData.Id);
    EXPECT_EQ(Chats(), Say(K("아이템 보관기능을 사용할 수 없습니다")));
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
}

}  // namespace
