// The drag dispatch of the client's windows (which drop means what, and the refusals whole
// groups share) and the window filters of the message dispatch and the per-tick update.
#include "common/PlayerFixture.h"

#include "common/character/MagicTestAccess.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "harness/CharacterRecord.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "world/ItemObj.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include <set>
#include <utility>

namespace {

using harness::As;
using Bytes = std::vector<uint8_t>;

// SHIRT has WearPos 2, which is why the tests look for it in worn slot 2. STONE sets boDouble and
// serves as the stacking item: the fixture puts five in one slot, and stones picked up later join
// that same pile.
std::vector<FixtureRow> ItemRows() {
    return {
        {"SHIRT", {{"ViewName", "vSHIRT"}, {"Kind", "6"}, {"WearPos", "2"}, {"WearShape", "12"}}},
        {"STONE", {{"ViewName", "vSTONE"}, {"Kind", "0"}, {"boDouble", "TRUE"}}},
    };
}

// Only the name and a skill level are filled in and the rest keeps its defaults. The name is what
// Held reads back, so two arts in one window need different names for a swap to show.
TMagicData Art(std::string_view name) {
    TMagicData m;
    m.Name.Set(name);
    m.SkillLevel = 100;
    return m;
}

// Builds the 23 byte drag message: kind 22, the source and target windows, then from byte 15 on x,
// y, source slot and target slot as 16 bit values. Bytes 3 to 14 stay zero.
Bytes DragBody(uint8_t from, uint8_t to, uint16_t fromSlot, uint16_t toSlot, uint16_t x = 0, uint16_t y = 0) {
    Bytes b(23, 0);
    b[0] = 22;
    b[1] = from;
    b[2] = to;
    // Stores the low byte first: 258 is 0x0102 and goes out as 2, 1. The cast to uint8_t drops the
    // higher bits, so no mask is needed.
    auto u16 = [&](size_t at, uint16_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    u16(15, x);
    u16(17, y);
    u16(19, fromSlot);
    u16(21, toSlot);
    return b;
}

// Everything a drag can move: inventory, worn items and the first slots of the three art windows
// whose slots swap.
struct Holdings {
    // An empty slot is kept as an empty string, so an index here equals the slot number. Items
    // read like "STONEx5" and worn pieces are the bare name. The arts are interleaved by window:
    // index 3 * slot + window, with the learned arts at 0, the rise arts at 1 and the palm arts at
    // 2.
    std::vector<std::string> items, worn, arts;
    bool operator==(const Holdings&) const = default;
};
// GoogleTest finds this by argument dependent lookup when a comparison of two Holdings fails, so
// it has to stay in the namespace of the struct. It prints one line for each of the three lists.
void PrintTo(const Holdings& h, std::ostream* os) {
    for (const auto* list : {&h.items, &h.worn, &h.arts}) {
        for (const std::string& e : *list) *os << "[" << e << "]";
        *os << "\n";
    }
}

constexpr uint16_t kX = 100, kY = 100;

// One logged in player on map 1 with a shirt in slot 0, five stones in slot 1 and two arts in each
// swapping window. A test sends raw message bodies through Drag or Send, then compares a Held
// snapshot with the one it expects and reads the answers with Chat or Messages. Both of those
// empty the connection's queue, so what is left unread shows up in the next check.
struct DragFixture : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1);
    // The tables are members so that they are in place before the constructor body runs. The body
    // loads the item table and then builds its items through the global ItemClass.
    ScopedGlobal<TItemClass> table{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TJobClass> jobs{JobClass, std::make_unique<TJobClass>()};
    ScopedGlobal<TGateList> gateTable{GateList, std::make_unique<TGateList>()};
    TUser* user = nullptr;

    DragFixture() {
        map1->boItemDrop = 1;
        // This has to come before the first call of Item, which looks the names up in the loaded
        // rows.
        table->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), ItemRows()));
        harness::FullCharacter c;
        c.Login.Name = "Sojin";
        c.Login.X = kX;
        c.Login.Y = kY;
        user = Login(1, harness::BuildFullRecord(c));
        EXPECT_NE(user, nullptr);
        EXPECT_TRUE(user->HaveItem->AddItemAt(0, Item("SHIRT")));
        TItemData stones = Item("STONE");
        stones.Count = 5;
        EXPECT_TRUE(user->HaveItem->AddItemAt(1, stones));
        // Both slots of each window get an art, because a swap with an empty slot would test a
        // move and not an exchange.
        for (auto group : {TMagicGroup::Learned, TMagicGroup::Rise, TMagicGroup::Palm}) {
            THaveMagicTestAccess::Put(*user->HaveMagic, group, 0, Art("FIRST"));
            THaveMagicTestAccess::Put(*user->HaveMagic, group, 1, Art("SECOND"));
        }
        // Takes what the login and the set-up sent, so that a test which expects silence starts
        // from an empty queue.
        Messages(1);
    }
    // The ini settings are global and outlive the fixture. Putting the defaults back keeps a
    // changed setting from reaching the next test.
    void TearDown() override { GameIni() = TGameIni(); }

    static TItemData Item(std::string_view name) {
        TItemData item;
        EXPECT_TRUE(ItemClass->GetItemData(name, item)) << name;
        return item;
    }
    // Each body after its kind's gap, as a calm client sends it.
    void Send(const Bytes& body) {
        TickClock::Advance(51);
        user->MessageProcess(body.data(), body.size());
    }
    // With the defaults, slot 0 is dragged to slot 1 and the drop cell lies two columns to the
    // right of the player, at 102, 100.
    void Drag(uint8_t from, uint8_t to, uint16_t fromSlot = 0, uint16_t toSlot = 1, uint16_t x = kX + 2,
              uint16_t y = kY) {
        Send(DragBody(from, to, fromSlot, toSlot, x, y));
    }
    // Reads each slot through the view calls and changes nothing, so a snapshot can be taken
    // before and after a drag and compared as a whole.
    Holdings Held() {
        Holdings h;
        TItemData item;
        for (int32_t s = 0; s < THaveItemClass::kSlotCount; ++s)
            h.items.push_back(user->HaveItem->ViewItem(s, item) ? fmt::format("{}x{}", item.Name.View(), item.Count)
                                                                : "");
        for (int32_t s = 0; s < TWearItemClass::kSlotCount; ++s)
            h.worn.push_back(user->WearItem->ViewItem(s, item) ? std::string(item.Name.View()) : "");
        TMagicData art;
        // The push order gives the arts their index: slot 0 fills entries 0, 1 and 2, slot 1 fills
        // 3, 4 and 5. A swap in the first art window therefore exchanges entries 0 and 3.
        for (int32_t s = 0; s < 2; ++s) {
            h.arts.push_back(user->HaveMagic->ViewMagic(s, art) ? std::string(art.Name.View()) : "");
            h.arts.push_back(user->HaveMagic->ViewRiseMagic(s, art) ? std::string(art.Name.View()) : "");
            h.arts.push_back(user->HaveMagic->ViewPalmMagic(s, art) ? std::string(art.Name.View()) : "");
        }
        return h;
    }
    // As gives null for a record of another type, so only chat lines are collected. The other
    // records are taken from the queue as well and are lost to a later check.
    std::vector<std::string> Chat() {
        std::vector<std::string> out;
        for (const auto& r : Records(1))
            if (auto* c = As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    static std::string LockText() { return TranslateText(K("비밀번호가 설정되어 있습니다.")); }
};

// The pairs of the dispatch table; every other pair means nothing.
const std::set<std::pair<int, int>> kRows = {
    {1, 1}, {1, 2}, {1, 3},   {1, 6},   {1, 7}, {1, 18}, {1, 19}, {1, 23}, {1, 25}, {2, 1},  {3, 1},
    {3, 3}, {5, 5}, {15, 15}, {24, 24}, {7, 1}, {18, 1}, {19, 1}, {23, 1}, {25, 1}, {26, 1},
};

// Sends ten drags twice, first with dealing allowed and then with boNotDeal set on the map. With
// dealing allowed each answers with the lock text. On the no-deal map the six marked rows fall
// silent and the other four still name the lock, which pins the order of the two checks.
TEST_F(DragFixture, TheLockGuardsTradeAndNotDealSilencesItFirst) {
    user->LockPassword = "1234";
    struct Case {
        uint8_t from, to;
        bool notDeal;  // the row asks NotDeal before the lock
    };
    const Case cases[] = {
        {1, 3, true},  {1, 6, true},  {1, 7, false},  {1, 18, false}, {1, 19, true},
        {1, 23, true}, {7, 1, false}, {18, 1, false}, {19, 1, true},  {23, 1, true},
    };
    // One snapshot serves both passes, since a refused drag must leave nothing moved for the next
    // one.
    const Holdings before = Held();
    for (const bool notDealMap : {false, true}) {
        map1->boNotDeal = notDealMap;
        for (const Case& c : cases) {
            Drag(c.from, c.to);
            const std::vector<std::string> expected =
                notDealMap && c.notDeal ? std::vector<std::string>{} : std::vector<std::string>{LockText()};
            EXPECT_EQ(Chat(), expected) << int(c.from) << "->" << int(c.to) << " notDeal map " << notDealMap;
            EXPECT_EQ(Held(), before);
        }
    }
}

// The cases build on each other: the shirt goes from inventory slot 0 to 5, onto the body, and
// back to slot 7. Reordering or dropping one breaks those after it.
TEST_F(DragFixture, TheLockLetsTheOwnWindowsThrough) {
    user->LockPassword = "1234";
    Holdings expected = Held();
    struct Case {
        uint8_t from, to;
        uint16_t fromSlot, toSlot;
        // Applies the case's effect to the running expectation, which is carried from case to case
        // and not rebuilt from the fixture's start.
        std::function<void(Holdings&)> change;
    };
    // The slots are read by the window they belong to. The second case sends target slot 0, yet
    // the shirt lands in worn slot 2, its WearPos; the third therefore drags from worn slot 2.
    const Case cases[] = {
        {1, 1, 0, 5, [](Holdings& h) { std::swap(h.items[0], h.items[5]); }},
        {1, 2, 5, 0,
         [](Holdings& h) {
             h.items[5].clear();
             h.worn[2] = "SHIRT";
         }},
        {2, 1, 2, 7,
         [](Holdings& h) {
             h.worn[2].clear();
             h.items[7] = "SHIRTx1";
         }},
        {5, 5, 0, 1, [](Holdings& h) { std::swap(h.arts[0], h.arts[3]); }},
        {15, 15, 0, 1, [](Holdings& h) { std::swap(h.arts[1], h.arts[4]); }},
        {24, 24, 0, 1, [](Holdings& h) { std::swap(h.arts[2], h.arts[5]); }},
    };
    for (const Case& c : cases) {
        Drag(c.from, c.to, c.fromSlot, c.toSlot);
        c.change(expected);
        EXPECT_EQ(Held(), expected) << int(c.from) << "->" << int(c.to);
        // Other chat lines are allowed here; only the refusal of the lock must be absent.
        for (const std::string& line : Chat()) EXPECT_NE(line, LockText());
    }
}

TEST_F(DragFixture, AMapWithoutDropsKeepsTheItem) {
    map1->boItemDrop = 0;
    const Holdings before = Held();
    // Slot 1 holds the pile of five stones, an item for which a count could be asked. The count
    // request still closed below shows that the map's refusal comes before that.
    Drag(1, 3, 1, 0);
    EXPECT_EQ(Chat(), std::vector<std::string>{TranslateText(K("바닥에 내려놓을 수 없습니다"))});
    EXPECT_EQ(Held(), before);
    EXPECT_FALSE(user->ShowWindowClass->CountRequest().Open) << "no count is asked";
}

// The same drag is sent twice and only PalmPhase differs, so the second one proves that the first
// was refused for the phase and not for its slots. The refusal is silent: no message goes out.
TEST_F(DragFixture, AChargedPalmStrikeKeepsItsClothes) {
    user->PalmPhase = 1;
    const Holdings before = Held();
    Drag(1, 2, 0, 0);
    EXPECT_EQ(Held(), before);
    EXPECT_TRUE(Messages(1).empty());
    user->PalmPhase = 0;
    Drag(1, 2, 0, 0);
    EXPECT_EQ(Held().worn[2], "SHIRT");
}

TEST_F(DragFixture, EveryOtherPairDoesNothing) {
    // Something worn, so that drags out of the worn window have a piece to move.
    Drag(1, 2, 0, 0);
    ASSERT_EQ(Held().worn[2], "SHIRT");
    Messages(1);
    const Holdings before = Held();
    int tried = 0;
    // The numbers run from 0 to 27, one past the highest window in the table, so the edges on both
    // sides are tried too.
    for (int from = 0; from <= 27; ++from) {
        for (int to = 0; to <= 27; ++to) {
            // Three pairs of the table, 1 to 25, 25 to 1 and 26 to 1, are expected to do nothing
            // as well. They are tried with the unlisted pairs and not skipped.
            const bool switchedOff = (from == 25 || from == 26 || to == 25) && kRows.count({from, to});
            if (kRows.count({from, to}) && !switchedOff) continue;
            // Slot 2 is the worn shirt, slots 0 and 1 the arts and the stones.
            Drag(uint8_t(from), uint8_t(to), from == 2 ? 2 : 0, 1);
            EXPECT_EQ(Held(), before) << from << "->" << to;
            EXPECT_TRUE(Messages(1).empty()) << from << "->" << to;
            ++tried;
        }
    }
    // 28 * 28 is 784 pairs; less the 21 of the table and plus the 3 switched off ones that makes
    // 766. The count fails if the skip condition above ever drops too many.
    EXPECT_EQ(tried, 28 * 28 - int(kRows.size()) + 3);
}

TEST_F(DragFixture, ClicksReachTheInventoryAndTheCountAnswerIsBehindTheLock) {
    // A double click on the shirt puts it on, but not while a window is open.
    const Bytes dblclick = {21, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Opens a window by its state alone, so the click that follows is refused for the open window
    // and for nothing else.
    user->ShowWindowClass->SetWindowState(WK_HELP, 0);
    Send(dblclick);
    EXPECT_EQ(Held().worn[2], "");
    user->ShowWindowClass->SetWindowState(WK_NONE, 0);
    Send(dblclick);
    EXPECT_EQ(Held().worn[2], "SHIRT");
    // The info box of the stones.
    Messages(1);
    Send({42, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    int boxes = 0;
    // The comparison adds 0 or 1, so messages of other kinds may arrive without upsetting the
    // count.
    for (const auto& m : Messages(1)) boxes += m.Code() == SM_INFOBOX;
    EXPECT_EQ(boxes, 1);

    const Bytes count = {27, 1, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
    // The same bytes are sent before and after the password is set. The silence of the first
    // answer shows that the lock text of the second comes from the password and not from the
    // message.
    Send(count);
    EXPECT_TRUE(Chat().empty());
    user->LockPassword = "1234";
    Send(count);
    EXPECT_EQ(Chat(), std::vector<std::string>{LockText()});
}

TEST_F(DragFixture, ClicksOnAGroundItemPickItUpWithinThreeCells) {
    struct Case {
        uint8_t kind;  // click or double click
        uint16_t distance;
        bool notDeal, taken;
    };
    // Each refused case fails for one reason: distance 4 is one cell too far, and the last one is
    // within reach but on a no-deal map. Three cells still count as near.
    const Case cases[] = {
        {20, 3, false, true},
        {21, 3, false, true},
        {20, 4, false, false},
        {21, 3, true, false},
    };
    for (const Case& c : cases) {
        map1->boNotDeal = c.notDeal;
        TSubData drop;
        drop.ItemData = Item("STONE");
        drop.ItemData.Count = 2;
        ASSERT_TRUE(map1->ItemList()->AddItemObject(drop, 0, 0, kX + c.distance, kY));
        // A new ground object is the last in the list, and its id is what the click has to name.
        const int32_t id = map1->ItemList()->At(map1->ItemList()->Count() - 1)->BasicData.Id;
        const Holdings before = Held();
        // Read anew for each case because the pile grows: the first pick-up makes 5 into 7, the
        // second 7 into 9, and the two refusals leave it at 9.
        const int32_t stones = user->HaveItem->GetItemCount("STONE");
        Messages(1);
        // The byte after the kind is 3, the ground, and the object's id follows at bytes 3 to 6
        // with the low byte first.
        Send({c.kind, 3, 0, uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24), 0, 0, 0, 0, 0, 0});
        Holdings after = before;
        if (c.taken) after.items[1] = fmt::format("STONEx{}", stones + 2);
        EXPECT_EQ(Held(), after) << int(c.kind) << " at " << c.distance << " notDeal " << c.notDeal;
        const std::vector<std::string> far = {TranslateText(K("거리가 멉니다."))};
        // Only the distance is explained to the player. A pick-up that works and the refusal of a
        // no-deal map both leave the chat empty.
        EXPECT_EQ(Chat(), c.distance > 3 ? far : std::vector<std::string>{});
        // A refused item would otherwise stay on the ground into the next case.
        map1->ItemList()->Clear();
        EmptyGraveyard();
    }
}

// An open work window locks the inventory and holds a copy of it. Death, which is state 3, and
// EndProcess must both close the window and free the lock, and edits made in the copy must not
// reach the saved record.
TEST_F(DragFixture, DeathAndTheEndGiveUpAWorkCopyWindow) {
    TShowWindowClass& window = *user->ShowWindowClass;
    ASSERT_TRUE(window.OpenWorkWindow(WK_ITEMLOG, 0));
    ASSERT_TRUE(user->HaveItem->IsLocked());
    user->CommandChangeCharState(3);
    EXPECT_EQ(window.GetWindowKind(), WK_NONE);
    EXPECT_FALSE(user->HaveItem->IsLocked());
    EXPECT_EQ(window.WorkCopy(), nullptr);
    // Back to life, so that the second half opens its window as a living player.
    user->CommandChangeCharState(0);

    // A copy edited and then abandoned by leaving: the record keeps the real inventory.
    ASSERT_TRUE(window.OpenWorkWindow(WK_TRADE, WS_TRADEBUYS));
    // Removes the stones from the copy only. The record must still count five of them after the
    // player has ended.
    window.WorkCopy()->DeleteSlot(1);
    TConnector* link = connectors->GetConnectorById(1);
    ASSERT_NE(link, nullptr);
    user->EndProcess();
    EXPECT_FALSE(user->HaveItem->IsLocked());
    EXPECT_EQ(window.GetWindowKind(), WK_NONE);
    const harness::ItemLedger saved = harness::ItemLedger().AddRecord(link->Record());
    EXPECT_EQ(saved.Count({"STONE"}), 5);
    EXPECT_EQ(saved.Count({"SHIRT"}), 1);
}

// --- the window filters ---------------------------------------------------------------------

TEST_F(DragFixture, TheAgreementAlertLetsOnlyItsAnswerAndTheKeepAliveThrough) {
    struct Case {
        uint8_t kind, subKind;
        std::set<int> passing;  // empty: every kind passes
    };
    // The second and the fourth row each share one half of the filtered state, so the filter has
    // to look at the window kind and the sub kind together.
    const Case cases[] = {
        {WK_ALERT, WS_ALERTAGREE, {30, 36}},
        {WK_ALERT, WS_ALERTINFO, {}},
        {WK_NONE, 0, {}},
        {WK_HELP, WS_ALERTAGREE, {}},
    };
    for (const Case& c : cases) {
        for (int kind = 10; kind <= 50; ++kind) {
            // Set again for each message, so that whatever an earlier one did to the window cannot
            // decide the next result.
            user->ShowWindowClass->SetWindowState(c.kind, c.subKind);
            user->RepeatLastKind = 0;
            // Zeros past the kind byte: every layout fits, every text is empty.
            Bytes body(64, 0);
            body[0] = uint8_t(kind);
            Send(body);
            const bool passes = c.passing.empty() || c.passing.count(kind);
            EXPECT_EQ(user->RepeatLastKind, passes ? kind : 0)
                << "window " << int(c.kind) << "/" << int(c.subKind) << " kind " << kind;
        }
    }
}

// Separates three things one Update does: the player's own update, here seen as the rise from
// death, taking the client's queued messages, and sending the keep-alive. An alert may hold back
// only the first.
TEST_F(DragFixture, AnAlertStopsOnlyThePlayersOwnUpdate) {
    struct Case {
        uint8_t kind, subKind;
        bool ownUpdate;
    };
    // The help window with the agreement sub kind stops the update here, though the message filter
    // lets every kind tried through in that same state. The alliance row shows that an open window
    // alone does not stop it.
    const Case cases[] = {
        {WK_NONE, 0, true},
        {WK_ALERT, WS_ALERTINFO, false},
        {WK_ALERT, WS_ALERTAGREE, false},
        {WK_HELP, WS_ALERTAGREE, false},
        {WK_ALLIANCE, WS_ALLIANCE, true},
    };
    TConnector* link = connectors->GetConnectorById(1);
    for (const Case& c : cases) {
        // A dead player due to rise: the rise is the player object's own update.
        user->CommandChangeCharState(3);
        // Set after the death and not before, since changing to state 3 can itself close a window.
        user->ShowWindowClass->SetWindowState(c.kind, c.subKind);
        TickClock::Advance(kReviveTicks + 1);
        const uint8_t turn[3] = {10, 4, 0};
        // Queued on the connection and not handed to the player, so that only Update can take it.
        link->AddReceiveData(turn, sizeof turn);
        user->BasicData.Dir = 0;
        // Moves the last keep-alive 500 ticks back so that one is due in this very update.
        user->LastKeepAliveTick = CurTick() - 500;
        Messages(1);
        user->Update(CurTick());
        EXPECT_EQ(user->BasicData.State != 3, c.ownUpdate) << int(c.kind) << "/" << int(c.subKind);
        EXPECT_EQ(link->ReceiveCount(), 0) << "the client messages are still taken";
        int keepAlives = 0;
        for (const auto& m : Messages(1)) keepAlives += m.Code() == SM_KEEPALIVE;
        EXPECT_EQ(keepAlives, 1) << "the keep-alive still goes out";
        user->ShowWindowClass->SetWindowState(WK_NONE, 0);
        // Where the alert held the rise back the player is still dead, and the next case has to
        // begin from a living one.
        if (user->BasicData.State == 3) user->CommandChangeCharState(0);
    }
}

TEST_F(DragFixture, FieldMessagesCloseTheWindowAndAskTheAlliance) {
    TSubData sub;
    user->ShowWindowClass->SetWindowState(WK_HELP, 0);
    EXPECT_EQ(user->FieldProc(user->BasicData.Id, FM_CLOSEWINDOW, user->BasicData, sub), 0);
    EXPECT_EQ(user->ShowWindowClass->GetWindowKind(), WK_NONE);

    TBasicData guild{};
    guild.Id = 4'000'000;
    struct Case {
        std::string own, proposing;
        uint8_t allow, openKind;
        std::string answer;  // the sub data's text afterwards
        bool asked;
    };
    const std::string wait = TranslateText(K("잠시 기다려 주시기 바랍니다"));
    const std::string later = TranslateText(K("잠시후 다시 해 주시기 바랍니다"));
    // Only the first row is asked. An open window answers with the later text, while a player who
    // does not allow it, a guild asking itself and an empty guild name leave the text untouched.
    const Case cases[] = {
        {"Blue", "Red", 1, WK_NONE, wait, true},    {"Blue", "Red", 1, WK_HELP, later, false},
        {"Blue", "Red", 0, WK_NONE, "kept", false}, {"Red", "Red", 1, WK_NONE, "kept", false},
        {"", "Red", 1, WK_NONE, "kept", false},
    };
    for (const Case& c : cases) {
        // The asked guild is the one the request names, not the guild the master is a member of.
        user->GuildName = "Member";
        user->boAllowAlly = c.allow;
        user->ShowWindowClass->SetWindowState(c.openKind, 0);
        TSubData ask;
        // The request carries the proposing guild in GuildName and the asked guild in UserName,
        // which is easy to swap by mistake.
        SetFixedText(ask.GuildName, c.proposing);
        SetFixedText(ask.UserName, c.own);
        // A marker text: finding it unchanged afterwards proves that no answer was written.
        ask.SetText("kept");
        Messages(1);
        user->FieldProc(user->BasicData.Id, FM_ALLYREQUEST, guild, ask);
        EXPECT_EQ(ask.Text, c.answer) << c.own << " " << c.proposing;
        int windows = 0;
        for (const auto& m : Messages(1)) windows += m.Code() == SM_SHOWWINDOW;
        EXPECT_EQ(windows, c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(user->ShowWindowClass->GetWindowKind(), WK_ALLIANCE);
            EXPECT_EQ(user->ShowWindowClass->GetSubKind(), WS_ALLIANCE);
            EXPECT_EQ(user->AllyProposingGuild, "Red");
            EXPECT_EQ(user->AllyOwnGuild, "Blue");
        } else {
            // A request that is not put to the player must leave the window as it was, open or
            // closed.
            EXPECT_EQ(user->ShowWindowClass->GetWindowKind(), c.openKind);
        }
        user->ShowWindowClass->SetWindowState(WK_NONE, 0);
    }
}

}  // namespace
