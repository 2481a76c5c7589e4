// The exchange between two players, driven by the bytes their clients send: the windows, the
// offers, OK and cancel, and the settlement, which moves everything or nothing. Every case
// keeps the items over both players (and what their saved records hold) balanced.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "world/ItemObj.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using harness::As;
using harness::ItemKey;
using harness::ItemLedger;

constexpr uint8_t WINDOW_ITEMS = 1, WINDOW_SCREEN = 3, WINDOW_EXCHANGE = 6;

std::vector<FixtureRow> ItemRows() {
    auto row = [](std::string name, std::string kind, std::map<std::string, std::string> more = {}) {
        more["ViewName"] = "v" + name;
        more["Kind"] = kind;
        if (!more.count("Price")) more["Price"] = "1000";
        return FixtureRow{std::move(name), std::move(more)};
    };
    return {
        row("GOLD", "0", {{"boDouble", "TRUE"}, {"Price", "1"}}),
        row("HERB", "13", {{"boDouble", "TRUE"}}),
        row("STONE", "0", {{"boDouble", "TRUE"}}),
        row("SHIRT", "6", {{"WearPos", "2"}, {"Durability", "100"}}),
        row("SEAL", "0", {{"boNotExchange", "TRUE"}}),
    };
}

struct ExchangeTest : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600);
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    uint32_t nextId = 0;

    ExchangeTest() {
        map1->boItemDrop = 1;
        GameIni() = TGameIni();
        GameIni().GOLD = "GOLD";
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), ItemRows()));
    }
    ~ExchangeTest() override { GameIni() = TGameIni(); }

    static harness::FullCharacter Character(std::string name, uint16_t x, uint16_t y) {
        harness::FullCharacter c;
        c.Login.Name = std::move(name);
        c.Login.X = x;
        c.Login.Y = y;
        c.Sex = K("남");
        return c;
    }
    TUser* Start(const harness::FullCharacter& c) {
        TUser* u = Login(++nextId, harness::BuildFullRecord(c));
        EXPECT_NE(u, nullptr);
        if (!u) return nullptr;
        u->HaveItem->LoadFromRecord(u->Connector->Record());
        AllGatePackets();
        return u;
    }
    static TItemData Item(std::string_view name) {
        TItemData d;
        EXPECT_TRUE(ItemClass->GetItemData(name, d)) << name;
        return d;
    }
    uint32_t IdOf(const TUser* u) const { return u->Connector->ConnectionId(); }
    std::vector<harness::ServerRecord> Sent(const TUser* u) { return Records(IdOf(u)); }
    std::vector<std::string> Chat(const TUser* u) {
        std::vector<std::string> out;
        for (const auto& r : Sent(u))
            if (auto* c = As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }

    // Each body after its kind's gap, as a calm client sends it.
    void Send(TUser* u, const harness::Body& body) {
        TickClock::Advance(51);
        u->MessageProcess(body.data(), body.size());
    }
    // A drop of the slot's item on the other player: the exchange opens and the count is asked.
    void DropOn(TUser* from, const TUser* to, uint16_t slot) {
        Send(from, harness::WriteDragDrop({WINDOW_ITEMS, WINDOW_SCREEN, 0, uint32_t(to->BasicData.Id),
                                           uint16_t(to->BasicData.X), uint16_t(to->BasicData.Y), slot, 0}));
    }
    void DragIn(TUser* u, uint16_t slot) {
        Send(u, harness::WriteDragDrop({WINDOW_ITEMS, WINDOW_EXCHANGE, 0, 0, 0, 0, slot, 0}));
    }
    void Count(TUser* u, uint16_t slot, int32_t count) {
        Send(u, harness::WriteSelectCount({1, slot, 0, CR_EXCHANGEADD, count}));
    }
    void Offer(TUser* u, uint16_t slot, int32_t count) {
        DragIn(u, slot);
        Count(u, slot, count);
    }
    void Ok(TUser* u) { Send(u, harness::WriteClick({WINDOW_EXCHANGE, 0, 0, 0, 0, 0})); }
    void Cancel(TUser* u) { Send(u, harness::WriteCancelExchange()); }

    static int32_t Held(const TUser* u, int32_t slot) {
        TItemData item;
        return u->HaveItem->ViewItem(slot, item) ? item.Count : 0;
    }
    // Every free slot gets a shirt.
    static void Fill(TUser* u) {
        for (int32_t i = 0; i < THaveItemClass::kSlotCount; ++i)
            if (Held(u, i) == 0) u->HaveItem->AddItemAt(i, Item("SHIRT"));
    }
    static uint8_t Kind(const TUser* u) { return u->ShowWindowClass->GetWindowKind(); }
    static ItemLedger Carried(std::initializer_list<const TUser*> users) {
        ItemLedger l;
        for (const TUser* u : users) l.AddInventory(*u->HaveItem);
        return l;
    }
    // Both players' exchange windows open: Sojin dropped `slot`'s item on Bora and answered `count`.
    void Open(TUser* sojin, TUser* bora, uint16_t slot, int32_t count) {
        DropOn(sojin, bora, slot);
        Count(sojin, slot, count);
        ASSERT_EQ(Kind(sojin), WK_EXCHANGE);
        ASSERT_EQ(Kind(bora), WK_EXCHANGE);
    }
    // Neither window open and neither record naming anybody.
    static void Closed(const TUser* a, const TUser* b, const char* what) {
        for (const TUser* u : {a, b}) {
            EXPECT_EQ(Kind(u), WK_NONE) << what << " " << u->Name;
            EXPECT_EQ(u->ShowWindowClass->GetExchangeData().PartnerId, 0) << what << " " << u->Name;
        }
    }
};

TEST_F(ExchangeTest, BothOffersChangeHandsAtTheSecondOkAndBothRecordsAreQueued) {
    harness::FullCharacter s = Character("Sojin", 100, 100), b = Character("Bora", 101, 101);
    s.Have[0] = {"GOLD", 1000};
    b.Have[0] = {"HERB", 5};
    TUser* sojin = Start(s);
    TUser* bora = Start(b);
    const ItemLedger before = Carried({sojin, bora});

    DropOn(sojin, bora, 0);
    bool asked = false, shown = false;
    for (const auto& r : Sent(sojin)) {
        if (auto* c = As<harness::SmCountWindow>(r)) asked = c->RequestKind == CR_EXCHANGEADD && c->MaxCount == 1000;
        shown |= As<harness::SmExchangeWindow>(r) != nullptr;
    }
    EXPECT_TRUE(asked && shown);
    Count(sojin, 0, 100);
    Offer(bora, 0, 1);
    // Bora's window: her own lines first, Sojin's after them.
    std::string boraText;
    for (const auto& r : Sent(bora))
        if (auto* w = As<harness::SmExchangeWindow>(r)) boraText = w->Text;
    EXPECT_EQ(boraText, "Bora,Sojin,vHERB:1,,,,vGOLD:100,,,,");

    Ok(sojin);
    EXPECT_EQ(Held(sojin, 0), 1000);  // nothing moves on one OK
    const size_t queued = connectors->QueuedSaveCount();
    Sent(sojin);
    Sent(bora);
    Ok(bora);

    EXPECT_EQ(Held(sojin, 0), 900);
    EXPECT_EQ(Held(sojin, 1), 1);
    EXPECT_EQ(Held(bora, 0), 4);
    EXPECT_EQ(Held(bora, 1), 100);
    for (const TUser* u : {sojin, bora}) {
        bool closedWindow = false;
        for (const auto& r : Sent(u)) closedWindow |= As<harness::SmCloseWindow>(r) != nullptr;
        EXPECT_TRUE(closedWindow) << u->Name;
    }
    Closed(sojin, bora, "settled");
    EXPECT_EQ(Carried({sojin, bora}), before);
    // Both records were written and queued at once, each holding the new slots.
    ASSERT_EQ(connectors->QueuedSaveCount(), queued + 2);
    ItemLedger saved;
    for (size_t i = queued; i < queued + 2; ++i) saved.AddRecord(connectors->SaveQueue()[i]);
    EXPECT_EQ(saved, before);
    ItemLedger boraSaved;
    for (size_t i = queued; i < queued + 2; ++i)
        if (std::string(reinterpret_cast<const char*>(connectors->SaveQueue()[i].data())) == "Bora")
            boraSaved.AddRecord(connectors->SaveQueue()[i]);
    EXPECT_EQ(boraSaved, ItemLedger({{ItemKey{"HERB", 0, 0, 0}, 4}}, 100));

    // Pressing OK again after the exchange does nothing at all.
    Ok(sojin);
    Ok(bora);
    EXPECT_EQ(Carried({sojin, bora}), before);
    EXPECT_EQ(connectors->QueuedSaveCount(), queued + 2);
}

// Each case opens an exchange with an offer of Sojin's, plays its moves, and says whether the
// offers changed hands; whatever happens, nothing is made or lost.
TEST_F(ExchangeTest, OffersThatNoLongerHoldEndTheExchangeWithNothingMoved) {
    struct Case {
        const char* what;
        uint16_t slot;  // Sojin's offered slot
        int32_t count;
        std::function<void(ExchangeTest&, TUser*, TUser*)> moves;
        bool settles;
    } cases[] = {
        {"an offer larger than the stack closes at once", 0, 10, [](ExchangeTest&, TUser*, TUser*) {}, false},
        {"the offered item moved to another slot is taken from there", 0, 3,
         [](ExchangeTest&, TUser* s, TUser*) { s->HaveItem->SwapSlots(0, 20); }, true},
        {"the offered item used up", 0, 3,
         [](ExchangeTest&, TUser* s, TUser*) { s->HaveItem->DeleteItem(0, 5, TItemData{}); }, false},
        // The room is judged after the own offer leaves: a stack given away whole frees its slot.
        {"a full inventory gives a whole stack and takes a line", 0, 5,
         [](ExchangeTest& t, TUser* s, TUser* b) {
             Fill(s);
             t.Offer(b, 0, 1);
         },
         true},
        {"a full inventory giving part of a stack has no room for a line", 0, 2,
         [](ExchangeTest& t, TUser* s, TUser* b) {
             Fill(s);
             t.Offer(b, 0, 1);
         },
         false},
        {"a full inventory gives when nothing comes back", 0, 2, [](ExchangeTest&, TUser* s, TUser*) { Fill(s); },
         true},
        // Money beyond the stack limit finds no place: both close, and the giver keeps it.
        {"99,999,999 gold receiving 2 more", 1, 2,
         [](ExchangeTest&, TUser*, TUser* b) {
             TItemData gold = Item("GOLD");
             gold.Count = 99'999'999;
             b->HaveItem->AddItemAt(5, gold);
         },
         false},
        // Two shirts alike but for the added attribute: the offered one is found, not the first.
        {"the added attribute tells two pieces apart", 3, 1, [](ExchangeTest&, TUser*, TUser*) {}, true},
    };
    testsupport::TempDir dir(true);
    for (const Case& k : cases) {
        harness::FullCharacter s = Character("Sojin", 100, 100), b = Character("Bora", 101, 101);
        s.Have[0] = {"STONE", 5};
        s.Have[1] = {"GOLD", 10};
        s.Have[2] = {"SHIRT", 1, 0, 100, 100};
        s.Have[3] = {"SHIRT", 1, 0, 100, 100, 0, 3};
        b.Have[0] = {"HERB", 5};
        TUser* sojin = Start(s);
        TUser* bora = Start(b);
        log.Clear();
        DropOn(sojin, bora, k.slot);
        Count(sojin, k.slot, k.count);
        k.moves(*this, sojin, bora);
        const ItemLedger before = Carried({sojin, bora}), sojinBefore = Carried({sojin});
        Ok(sojin);
        Ok(bora);
        EXPECT_EQ(Carried({sojin, bora}), before) << k.what;
        Closed(sojin, bora, k.what);
        EXPECT_EQ(Carried({sojin}) != sojinBefore, k.settles) << k.what;
        EXPECT_FALSE(log.Contains("Exchange")) << k.what;
        EXPECT_EQ(dir.Read("BadUser.LOG"), "") << k.what;
        Logout(IdOf(sojin));
        Logout(IdOf(bora));
        connectors->DropSaveQueue();
        TickClock::Advance(kWaitPlayerTicks + 1);
        waitList->Update(CurTick());
    }
}

TEST_F(ExchangeTest, OkTogglesCancelEndsBothAndAGonePartnerEndsItAtTheNextOk) {
    harness::FullCharacter s = Character("Sojin", 100, 100), b = Character("Bora", 101, 101);
    s.Have[0] = {"GOLD", 1000};
    b.Have[0] = {"HERB", 5};
    TUser* sojin = Start(s);
    TUser* bora = Start(b);
    const ItemLedger before = Carried({sojin, bora});

    // A second OK withdraws the first, and the partner's window shows it.
    Open(sojin, bora, 0, 100);
    Offer(bora, 0, 2);
    Ok(sojin);
    Sent(bora);
    Ok(sojin);
    uint8_t partnerOk = 9;
    for (const auto& r : Sent(bora))
        if (auto* w = As<harness::SmExchangeWindow>(r)) partnerOk = w->PartnerOk;
    EXPECT_EQ(partnerOk, 0);
    Ok(bora);
    EXPECT_EQ(Carried({sojin, bora}), before);
    EXPECT_EQ(Kind(sojin), WK_EXCHANGE);

    // Cancel: both told, both closed; the OKs that follow find no exchange.
    Sent(sojin);
    Sent(bora);
    Cancel(sojin);
    EXPECT_EQ(Chat(sojin), std::vector<std::string>{K("교환을 취소하셨습니다")});
    EXPECT_EQ(Chat(bora), std::vector<std::string>{K("교환이 취소되었습니다")});
    Closed(sojin, bora, "cancelled");
    Ok(bora);
    Ok(sojin);
    Cancel(bora);
    EXPECT_TRUE(Chat(bora).empty());
    EXPECT_EQ(Carried({sojin, bora}), before);

    // Bora leaves with both OKs but hers pressed; Sojin's OK finds nobody and closes.
    Open(sojin, bora, 0, 100);
    Offer(bora, 0, 2);
    Ok(bora);
    const ItemLedger sojinBefore = Carried({sojin});
    Logout(IdOf(bora));
    ASSERT_NE(connectors->FirstSave(), nullptr);
    ItemLedger boraSaved;
    boraSaved.AddRecord(connectors->SaveQueue().back());
    Ok(sojin);
    EXPECT_EQ(Kind(sojin), WK_NONE);
    EXPECT_EQ(Carried({sojin}), sojinBefore);
    ItemLedger total = Carried({sojin});
    for (const auto& [key, n] : boraSaved.Items()) {
        TItemData item = Item(key.Name);
        item.Count = int32_t(n);
        total.Add(item);
    }
    TItemData gold = Item("GOLD");
    gold.Count = int32_t(boraSaved.Money());
    if (gold.Count > 0) total.Add(gold);
    EXPECT_EQ(total, before);
}

// A record naming somebody who trades with another player is never settled against.
TEST_F(ExchangeTest, AnExchangeSettlesOnlyBetweenRecordsThatNameEachOther) {
    harness::FullCharacter s = Character("Sojin", 100, 100), b = Character("Bora", 101, 101),
                           d = Character("Doyun", 102, 100);
    s.Have[0] = {"GOLD", 1000};
    b.Have[0] = {"HERB", 5};
    d.Have[0] = {"STONE", 5};
    TUser* sojin = Start(s);
    TUser* bora = Start(b);
    TUser* doyun = Start(d);
    const ItemLedger before = Carried({sojin, bora, doyun});
    Open(sojin, bora, 0, 100);
    Offer(bora, 0, 2);
    Ok(bora);
    // A close that never reached Sojin: Bora now trades with Doyun, her OK still pressed.
    TExchangeData boraRecord = bora->GetExchangeData();
    boraRecord.PartnerId = doyun->BasicData.Id;
    bora->SetExchangeData(boraRecord);
    TExchangeData doyunRecord;
    doyunRecord.PartnerId = bora->BasicData.Id;
    doyun->SetExchangeData(doyunRecord);
    doyun->ShowWindowClass->SetWindowState(WK_EXCHANGE, 0);

    Sent(bora);
    Ok(sojin);
    EXPECT_EQ(Carried({sojin, bora, doyun}), before);
    EXPECT_EQ(Kind(sojin), WK_NONE);
    // Bora's exchange with Doyun is not Sojin's to end.
    EXPECT_EQ(Kind(bora), WK_EXCHANGE);
    EXPECT_EQ(bora->GetExchangeData().PartnerId, doyun->BasicData.Id);
    Cancel(sojin);
    EXPECT_EQ(Kind(bora), WK_EXCHANGE);
    EXPECT_TRUE(Chat(bora).empty());
}

TEST_F(ExchangeTest, OffersAreRefusedForItemsNotExchangedAndAnOkOutsideTheWindowIsTampering) {
    harness::FullCharacter s = Character("Sojin", 100, 100), b = Character("Bora", 101, 101);
    s.Have[0] = {"SHIRT", 1, 0, 100, 100};
    s.Have[1] = {"SEAL", 1};
    s.Have[2] = {"SHIRT", 1, 0, 100, 100};
    b.Have[0] = {"HERB", 5};
    TUser* sojin = Start(s);
    TUser* bora = Start(b);
    Open(sojin, bora, 0, 1);
    Sent(sojin);
    DragIn(sojin, 1);
    EXPECT_EQ(Chat(sojin), std::vector<std::string>{K("교환할 수 없는 아이템입니다")});
    // The same item twice is refused before its count is asked.
    DragIn(sojin, 2);
    EXPECT_EQ(Chat(sojin), std::vector<std::string>{K("이미 같은 이름의 아이템이 있습니다")});
    // An answer that was never asked changes nothing.
    Count(sojin, 2, 1);
    EXPECT_EQ(sojin->GetExchangeData().Items[1].Name, "");

    // The window shown as the exchange but the kind changed underneath: logged, both closed.
    testsupport::TempDir dir(true);
    sojin->ShowWindowClass->SetWindowState(WK_HELP, 0);
    Ok(sojin);
    EXPECT_NE(dir.Read("BadUser.LOG").find("Sojin, CurWin: 8, WinSubType: 0, x, y: 100, 100,ClickExchange (01)\r\n"),
              std::string::npos);
    Closed(sojin, bora, "tampered");
}

}  // namespace
