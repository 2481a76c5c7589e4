// The answers a client sends for the server's windows, driven by message bytes: confirmations
// against every window kind, the alert's agreement, the guild martial-art form, the drop on the
// ground through the count window, and the storage, trade and shop windows ending when the
// player changes place. Whatever an answer does, every item and coin stays in exactly one place.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "frame/uUdpReport.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "harness/ClientMessages.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "world/ItemObj.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using harness::As;
using harness::ItemLedger;

std::string ItemTable() {
    return "Name,ViewName,Kind,boDouble,boNotDrop,Price,Shape,Grade\r\n"
           "GOLD,Gold,0,TRUE,FALSE,1,1,1\r\n"
           "HERB,Herb,13,TRUE,FALSE,10,31,2\r\n"
           "SWORD,Sword,6,FALSE,FALSE,1000,12,3\r\n"
           "SEAL,Seal,13,TRUE,TRUE,10,32,2\r\n" +
           K("금화") + ",Coin,13,TRUE,FALSE,100,33,2\r\n";
}

constexpr uint32_t kConn = 7;
constexpr uint16_t kX = 500, kY = 500;

// A guild stone that remembers what it was told.
struct FakeStone : TGuildStone {
    std::string Master;
    std::string Magic;
    bool IsGuildSysop(std::string_view userName) const override { return userName == Master; }
    std::string GetGuildMagicName() const override { return Magic; }
    void SetGuildMagic(std::string_view magicName) override { Magic = std::string(magicName); }
};

struct FakeGuilds : TGuildList {
    std::map<std::string, FakeStone, std::less<>> Stones;
    struct Sent {
        std::string Guild;
        uint16_t Msg;
        std::string GuildField, Text;
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> Messages;
    TGuildStone* GetGuildByName(std::string_view name) const override {
        auto it = Stones.find(name);
        return it == Stones.end() ? nullptr : const_cast<FakeStone*>(&it->second);
    }
    bool SendGuildMessage(std::string_view guild, uint16_t msg, TSubData& sub) override {
        Messages.push_back({std::string(guild), msg, GetFixedText(sub.GuildName), sub.Text});
        return Stones.count(guild) != 0;
    }
};

struct AnswerTest : ::testing::Test {
    testsupport::TempDir dir{true};
    PlayerWorld world;
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TGuildList> guildList{GuildList, std::make_unique<FakeGuilds>()};
    FakeGuilds* guilds = static_cast<FakeGuilds*>(guildList.get());
    TManager* map = nullptr;
    TUser* user = nullptr;
    TShowWindowClass* win = nullptr;
    THaveItemClass* inv = nullptr;

    AnswerTest() {
        items->LoadItemsFromBytes(ItemTable());
        map = world.AddMap(1);
        map->boItemDrop = 1;
        world.AddMap(2);
        harness::FullCharacter c;
        c.Login.Name = "Hanul";
        c.Login.ServerId = 1;
        c.Login.X = kX;
        c.Login.Y = kY;
        c.Have[0] = {"GOLD", 50};
        c.Have[1] = {"HERB", 20000};
        c.Have[2] = {"SWORD", 1};
        c.Have[3] = {"SEAL", 3};
        c.Have[4] = {K("금화"), 45};
        user = world.Login(kConn, harness::BuildFullRecord(c));
        if (!user) return;
        win = user->ShowWindowClass.get();
        inv = user->HaveItem.get();
        world.AllGatePackets();
    }

    // A client message, far enough behind the last one that no spacing drops it.
    void Send(const harness::Body& body) {
        TickClock::Advance(100);
        user->MessageProcess(body.data(), body.size());
    }
    void Open(uint8_t kind, uint8_t subKind) {
        win->SetWindowState(kind, subKind);
        world.AllGatePackets();
    }
    std::vector<std::string> Chats() {
        std::vector<std::string> out;
        for (const auto& r : world.Records(kConn))
            if (const auto* c = As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    size_t Closes() {
        size_t n = 0;
        for (const auto& p : world.AllGatePackets()) n += p.Msg == GATE_CLOSECONNECT && p.Id == kConn;
        return n;
    }
    size_t BadUserLines() const {
        const std::string log = dir.Read("BadUser.LOG");
        return size_t(std::count(log.begin(), log.end(), '\n'));
    }
    ItemLedger Ledger() const {
        ItemLedger l;
        l.AddInventory(*inv).AddGround(*world.maps);
        return l;
    }
};

std::string Text(const char* utf8) { return TranslateText(Cp949FromUtf8(utf8)); }

ItemLedger Coins(int64_t n) { return ItemLedger({{harness::ItemKey{K("금화"), 0, 0, 0}, n}}); }

uint8_t SubKindFor(uint8_t kind) {
    switch (kind) {
    case WK_ALLIANCE: return WS_ALLIANCE;
    case WK_ALERT: return WS_ALERTINFO;
    case WK_TRADE: return WS_TRADEBUYS;
    case WK_SHOP: return WS_SHOPSELL;
    default: return 0;
    }
}

// Every confirm kind answered over every window kind: a kind without an answer changes
// nothing; the right window ends; any other window gives the kind's tag and the disconnect.
// Nothing moves either way, and the lock, the copy and the window agree throughout.
TEST_F(AnswerTest, EveryConfirmKindOverEveryWindowKind) {
    ASSERT_NE(user, nullptr);
    // A storage without pages of the player's: an OK of the storage window writes nothing.
    ScopedGlobal<TItemLog> storage{ItemLog, std::make_unique<TItemLog>(dir.File("ItemLog.BIN"), 1)};
    const std::map<uint8_t, std::pair<uint8_t, const char*>> answered = {
        {CK_ITEMLOG, {WK_ITEMLOG, "confirmwindow_ssamzie"}}, {CK_ALERT, {WK_ALERT, "confirmwindow_alert"}},
        {CK_ALLIANCE, {WK_ALLIANCE, "confirmwindow_agree"}}, {CK_TRADE, {WK_TRADE, "confirmwindow_trade"}},
        {CK_SHOP, {WK_SHOP, "confirmwindow_sale"}},
    };
    const ItemLedger before = Ledger();
    for (uint8_t window = 0; window < kWindowKindCount; ++window) {
        for (uint8_t confirm = 0; confirm <= 30; ++confirm) {
            for (uint8_t answer : {uint8_t(0), uint8_t(1)}) {
                SCOPED_TRACE(testing::Message()
                             << "window " << int(window) << " confirm " << int(confirm) << " answer " << int(answer));
                win->CloseWindow();
                Open(window, SubKindFor(window));
                const size_t lines = BadUserLines();
                Send(harness::WriteWindowConfirm(confirm, 1, answer));
                const auto row = answered.find(confirm);
                const bool tampered = row != answered.end() && row->second.first != window;
                const bool ends = row != answered.end() && row->second.first == window;
                EXPECT_EQ(BadUserLines(), lines + (tampered ? 1 : 0));
                if (tampered) {
                    EXPECT_TRUE(dir.Read("BadUser.LOG").ends_with(std::string(",") + row->second.second + "\r\n"));
                }
                EXPECT_EQ(Closes(), tampered ? 1u : 0u);
                if (ends || !tampered) {
                    EXPECT_EQ(win->GetWindowKind(), ends ? WK_NONE : window);
                }
                EXPECT_TRUE(win->WorkCopyRuleHolds());
                EXPECT_EQ(Ledger(), before);
            }
        }
    }
}

// The alert's own record decides whether it asked for agreement, not the answer's sub-kind.
TEST_F(AnswerTest, OnlyARefusedAgreementDisconnectsWhateverSubKindTheAnswerNames) {
    ASSERT_NE(user, nullptr);
    struct Case {
        uint8_t opened, answeredSubKind, answer;
        bool disconnects;
    } cases[] = {
        {WS_ALERTAGREE, WS_ALERTINFO, 0, true},  {WS_ALERTAGREE, WS_ALERTAGREE, 0, true},
        {WS_ALERTAGREE, WS_ALERTAGREE, 2, true}, {WS_ALERTAGREE, WS_ALERTINFO, 1, false},
        {WS_ALERTINFO, WS_ALERTAGREE, 0, false}, {WS_ALERTINFO, WS_ALERTINFO, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.opened) << " answered " << int(c.answeredSubKind) << "/"
                                        << int(c.answer));
        Open(WK_ALERT, c.opened);
        Send(harness::WriteWindowConfirm(CK_ALERT, c.answeredSubKind, c.answer));
        EXPECT_EQ(Closes(), c.disconnects ? 1u : 0u);
        EXPECT_EQ(win->GetWindowKind(), WK_NONE);
        EXPECT_EQ(BadUserLines(), 0u);
    }
}

TEST_F(AnswerTest, TheAllianceAnswerReachesBothStonesOnlyForItsOwnSubKind) {
    ASSERT_NE(user, nullptr);
    using M = FakeGuilds::Sent;
    const std::string refused = Text("동맹 제의가 거절 되었습니다");
    struct Case {
        uint8_t subKind, answer;
        std::vector<M> sent;
    } cases[] = {
        {1, 1, {{"Own", FM_ADDALLY, "Other", ""}, {"Other", FM_ADDALLY, "Own", ""}}},
        {1, 0, {{"Own", FM_SAYTEXT, "", refused}, {"Other", FM_SAYTEXT, "", refused}}},
        {4, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.subKind) * 10 + c.answer);
        guilds->Messages.clear();
        user->AllyOwnGuild = "Own";
        user->AllyProposingGuild = "Other";
        Open(WK_ALLIANCE, WS_ALLIANCE);
        Send(harness::WriteWindowConfirm(CK_ALLIANCE, c.subKind, c.answer));
        EXPECT_EQ(guilds->Messages, c.sent);
        EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    }
}

// The guild form: each refusal in its turn, the price taken only with the art made, and a name
// that could split a table row refused before anything is written.
TEST_F(AnswerTest, TheGuildFormRefusesInOrderAndChargesOnlyForAMadeArt) {
    ASSERT_NE(user, nullptr);
    const char* baseNames[5] = {"무명권법", "무명검법", "무명도법", "무명퇴법", "무명창술"};
    std::vector<FixtureRow> rows;
    for (int t = 0; t < 4; ++t)  // no base art of kind 4: the table refuses such an art
        rows.push_back({Cp949FromUtf8(baseNames[t]), {{"MagicType", std::to_string(t)}}});
    dir.Write("Init/Magic.SDB", MakeTable("Name", TMagicClass::MagicColumns(), rows));
    ScopedGlobal<TMagicClass> magic{MagicClass, std::make_unique<TMagicClass>()};
    ScopedGlobal<std::vector<std::string>> noWords{ForbiddenNameWords, std::make_unique<std::vector<std::string>>()};
    guilds->Stones["Own"].Master = "Hanul";
    guilds->Stones["Theirs"].Master = "Bora";
    guilds->Stones["Armed"].Master = "Hanul";
    guilds->Stones["Armed"].Magic = "OLD";
    const ItemLedger start = Ledger();

    harness::GuildMagicData good;
    good.Name = K("청룡권");
    good.Type = 1;
    good.Figures = {60, 40, 50, 50, 30, 30, 30, 30, 30, 34, 34, 35, 35, 20, 20, 20, 20};
    struct Case {
        const char* what;
        bool formOpen;
        std::string guild;
        harness::GuildMagicData form;
        int32_t coinsHeld;
        const char* text;  // UTF-8, "" none
        bool made;
    };
    auto with = [&](auto edit) {
        harness::GuildMagicData f = good;
        edit(f);
        return f;
    };
    const Case cases[] = {
        {"no guild", true, "", good, 45, "", false},
        {"unknown guild", true, "Nowhere", good, 45, "", false},
        {"not the master", true, "Theirs", good, 45, "문파무공 신청은 문주만 가능합니다", false},
        {"art already", true, "Armed", good, 45, "이미 문파무공이 있습니다", false},
        {"39 coins", true, "Own", good, 39, "문파무공 신청시에는 금화 40개가 필요합니다", false},
        {"comma in the name", true, "Own", with([](auto& f) { f.Name = K("청룡") + ","; }), 45,
         "사용할 수 없는 문파무공명입니다", false},
        {"line break in the name", true, "Own", with([](auto& f) { f.Name = K("청룡") + "\r\nX"; }), 45,
         "사용할 수 없는 문파무공명입니다", false},
        {"design check", true, "Own", with([](auto& f) { f.Figures[1] = 41; }), 45,
         "공격속도와 몸통파괴력의 합은 100이어야만 합니다", false},
        {"the table refuses", true, "Own", with([](auto& f) { f.Type = 4; }), 45, "문파무공을 추가할 수 없습니다",
         false},
        {"made", true, "Own", good, 45, "Own문의 문파무공은 청룡권입니다", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t held = inv->Slots()[4].Count;
        if (held != c.coinsHeld) {
            TItemData coin;
            ASSERT_TRUE(ItemClass->GetItemData(K("금화"), coin));
            coin.Count = held - c.coinsHeld;
            ASSERT_TRUE(inv->DeleteItemByData(coin));
        }
        user->GuildName = c.guild;
        win->CloseWindow();
        ASSERT_TRUE(win->ShowGuildMagicWindow());
        world.AllGatePackets();
        const ItemLedger before = Ledger();
        Send(harness::WriteGuildMagic(c.form));
        EXPECT_EQ(win->GetWindowKind(), WK_NONE);
        const std::vector<std::string> expected =
            *c.text ? std::vector<std::string>{Text(c.text)} : std::vector<std::string>{};
        EXPECT_EQ(Chats(), expected);
        ItemLedger flow;
        if (c.made) flow = Coins(-40);
        EXPECT_EQ(Ledger() - before, flow);
        EXPECT_EQ(guilds->Stones["Own"].Magic, c.made ? K("청룡권") : "");
        if (held != c.coinsHeld) {
            TItemData coin;
            ASSERT_TRUE(ItemClass->GetItemData(K("금화"), coin));
            coin.Count = held - c.coinsHeld;
            ASSERT_TRUE(inv->AddItem(coin));
        }
    }
    EXPECT_EQ(Ledger() - start, Coins(-40));
    EXPECT_EQ(BadUserLines(), 0u);
    // The form answered while it is not open is a tampered client.
    Send(harness::WriteGuildMagic(good));
    EXPECT_EQ(BadUserLines(), 1u);
    EXPECT_NE(dir.Read("BadUser.LOG").find(",MakeGuildMagic\r\n"), std::string::npos);
    EXPECT_EQ(Closes(), 1u);
}

// Dragged onto the map view and answered through the count window: the ground gets the
// answered count once, the slot gives it up, and a refused drop moves nothing.
TEST_F(AnswerTest, ADropThroughTheCountWindowLeavesTheSlotAndLiesOnTheGroundOnce) {
    ASSERT_NE(user, nullptr);
    user->IpText = "10.0.0.7";
    // The item reports, as the collector would read them.
    std::string reports;
    ScopedGlobal<TUdpReporter> reporter{
        UdpReporter, std::make_unique<TUdpReporter>([&](const std::string&, uint16_t, const uint8_t* b, size_t n) {
            reports.append(reinterpret_cast<const char*>(b), n);
        })};
    struct Case {
        const char* what;
        uint16_t slot;
        int32_t count;
        const char* text;
        int64_t dropped;    // pieces that reach the ground
        uint8_t kindAfter;  // the window after the answer
    } cases[] = {
        {"money", 0, 30, "", 30, WK_NONE},
        {"part of a stack", 1, 10000, "", 10000, WK_NONE},
        {"a single sword", 2, 1, "", 1, WK_NONE},
        {"more than the slot holds", 0, 21, "", 0, WK_NONE},
        {"not for the ground", 3, 1, "땅에 놓을 수 없는 아이템입니다", 0, WK_COUNT},
        {"count 0", 1, 0, "수량을 정확히 입력해주세요", 0, WK_COUNT},
        {"count -1", 1, -1, "수량을 정확히 입력해주세요", 0, WK_COUNT},
        {"count 10001", 1, 10001, "수량이 초과되었습니다", 0, WK_NONE},
        {"count 2147483647", 1, 2147483647, "수량이 초과되었습니다", 0, WK_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win->CloseWindow();
        world.AllGatePackets();
        TItemData item;
        ASSERT_TRUE(inv->ViewItem(c.slot, item));
        const ItemLedger before = Ledger();
        ItemLedger carriedBefore;
        carriedBefore.AddInventory(*inv);
        harness::DragData drag;
        drag.SourceWindow = WINDOW_ITEMS;
        drag.TargetWindow = WINDOW_SCREEN;
        drag.SourceSlot = c.slot;
        drag.TargetX = kX + 1;
        drag.TargetY = kY;
        Send(harness::WriteDragDrop(drag));
        // One piece of a non-stackable item still asks; the slot's whole stack is offered.
        ASSERT_EQ(win->GetWindowKind(), c.slot == 3 ? WK_NONE : WK_COUNT);
        if (c.slot == 3) win->RequestCount(CR_DROP, c.slot, 0, item.Count, "Seal");
        world.AllGatePackets();
        Send(harness::WriteSelectCount({1, c.slot, win->CountRequest().Parameter, CR_DROP, c.count}));
        const std::vector<std::string> expected =
            *c.text ? std::vector<std::string>{Text(c.text)} : std::vector<std::string>{};
        EXPECT_EQ(Chats(), expected);
        EXPECT_EQ(win->GetWindowKind(), c.kindAfter);
        // Nothing appears or vanishes: the pieces only change place.
        EXPECT_EQ(Ledger(), before);
        ItemLedger carried;
        carried.AddInventory(*inv);
        const harness::ItemKey key{item.Name.Str(), item.Color, item.Upgrade, item.AddAttrib};
        EXPECT_EQ(carriedBefore.Count(key) - carried.Count(key), c.dropped);
        if (c.dropped > 0) {
            // Exactly one new ground item holds the whole count, at the player's cell.
            const TItemList* list = map->ItemList();
            ASSERT_GT(list->Count(), 0);
            const auto* last = dynamic_cast<const TItemObject*>(list->At(list->Count() - 1));
            ASSERT_NE(last, nullptr);
            EXPECT_EQ(last->Item().Name.Str(), item.Name.Str());
            EXPECT_EQ(last->Item().Count, c.dropped);
            EXPECT_EQ(last->BasicData.X, kX);
            EXPECT_EQ(last->Item().DropName.Str(), "Hanul");
            EXPECT_EQ(last->Item().DropText.Str(), "10.0.0.7") << "the pick-up's report names the dropper's address";
        }
        // The item report of a worthwhile drop names the ground as the other side.
        if (c.slot == 2) {
            EXPECT_NE(reports.find("Hanul,@" + K("바닥") + ",SWORD:0:0,1,1,500,500,"), std::string::npos) << reports;
        }
        // A second answer to the same question finds no question open.
        const ItemLedger after = Ledger();
        Send(harness::WriteSelectCount({1, c.slot, 0, CR_DROP, 1}));
        ItemLedger carriedAfter;
        carriedAfter.AddInventory(*inv);
        if (c.kindAfter == WK_NONE) {
            EXPECT_EQ(carriedAfter, carried);
        }
        EXPECT_EQ(Ledger(), after);
    }
}

// A storage, trade or shop window belongs to the place it was opened at: a move to another
// map, or any jump in place, gives its copy up before the player arrives.
TEST_F(AnswerTest, AChangeOfPlaceEndsAWorkCopyWindow) {
    ASSERT_NE(user, nullptr);
    for (uint8_t kind : {WK_ITEMLOG, WK_TRADE, WK_SHOP}) {
        for (int32_t serverId : {2, 1}) {
            SCOPED_TRACE(testing::Message() << int(kind) << " to map " << serverId);
            win->CloseWindow();
            ASSERT_TRUE(win->OpenWorkWindow(kind, SubKindFor(kind)));
            const ItemLedger before = Ledger();
            TBasicData mover{};
            mover.NextX = 600;
            mover.NextY = 600;
            TSubData sub;
            sub.ServerId = serverId;
            user->FieldProc(user->BasicData.Id, FM_MOVESPACE, mover, sub);
            EXPECT_EQ(win->GetWindowKind(), WK_NONE);
            EXPECT_TRUE(win->WorkCopyRuleHolds());
            EXPECT_FALSE(inv->IsLocked());
            user->Update(CurTick());
            EXPECT_EQ(user->ServerId, serverId);
            EXPECT_EQ(user->BasicData.X, 600);
            EXPECT_EQ(Ledger(), before);
            // The pending move alone, however it was set, ends a window opened meanwhile.
            ASSERT_TRUE(win->OpenWorkWindow(kind, SubKindFor(kind)));
            user->MoveTargetX = 550;
            user->MoveTargetY = 550;
            user->Update(CurTick());
            EXPECT_EQ(win->GetWindowKind(), WK_NONE);
            EXPECT_TRUE(win->WorkCopyRuleHolds());
            EXPECT_EQ(user->BasicData.X, 550);
            EXPECT_EQ(Ledger(), before);
        }
    }
}

// The storage, trade and shop openers take a fresh copy of an unlocked inventory only: a
// locked one (whatever locked it) is refused like an open window, and nothing changes.
TEST_F(AnswerTest, AWorkCopyWindowOpensOnlyOverAnUnlockedInventory) {
    ASSERT_NE(user, nullptr);
    inv->SetLocked(true);
    for (uint8_t kind : {WK_ITEMLOG, WK_TRADE, WK_SHOP}) {
        SCOPED_TRACE(int(kind));
        EXPECT_FALSE(win->OpenWorkWindow(kind, SubKindFor(kind)));
        EXPECT_EQ(Chats(), std::vector<std::string>{Text("먼저 현재 열려진 창을 닫아주세요")});
        EXPECT_EQ(win->GetWindowKind(), WK_NONE);
        EXPECT_EQ(win->WorkCopy(), nullptr);
    }
    inv->SetLocked(false);
    EXPECT_TRUE(win->OpenWorkWindow(WK_ITEMLOG, 0));
    EXPECT_TRUE(win->WorkCopyRuleHolds());
}

}  // namespace
