// What a player does with an inventory item: drags onto the map view (distance, the rope, gifts
// and their stamps, offers to players), onto the worn items and the storage window, the
// double-click use by item kind, and hostile repetitions that may neither make nor lose items.
#include "character/uItemLog.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "frame/uUdpReport.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItemDrug.h"
#include "gamedata/svMagic.h"
#include "gamedata/uLevelExp.h"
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

// Window numbers as a drag carries them. The exchange and crafting tests further down pass their
// windows as the plain numbers 6 and 19.
constexpr uint8_t WINDOW_ITEMS = 1, WINDOW_WEARS = 2, WINDOW_SCREEN = 3, WINDOW_ITEMLOG = 7;

// Kind decides what a double click does and how a gift is stamped; the bo flags allow stacking or
// forbid a use. SHIRT, SHIRT2 and POWERSHIRT share wear position 2, and BANDAGE and HAT share 7,
// so putting one on displaces another. BANDAGE is both worn and stackable, which the
// full-inventory tests depend on.
std::vector<FixtureRow> ItemRows() {
    // Fills in what the rows have in common. The shown name is the item name with a v before it,
    // so a test can tell which of the two a message used; the price is 1000 unless the row names
    // its own.
    auto row = [](std::string name, std::string kind, std::map<std::string, std::string> more = {}) {
        more["ViewName"] = "v" + name;
        more["Kind"] = kind;
        if (!more.count("Price")) more["Price"] = "1000";
        return FixtureRow{std::move(name), std::move(more)};
    };
    return {
        row("GOLD", "0", {{"boDouble", "TRUE"}, {"Price", "1"}}),
        row("HERB", "13", {{"boDouble", "TRUE"}, {"SoundEvent", "31"}}),
        row("CHEMIST", "13", {{"boDouble", "TRUE"}, {"SpecialKind", "6"}}),
        row("NODRUG", "13", {{"boDouble", "TRUE"}}),
        row("ROPE", "0", {{"boDouble", "TRUE"}}),
        row("DYE", "1", {{"boDouble", "TRUE"}, {"Color", "5"}}),
        row("BANNER", "10", {}),
        row("STONE", "0", {{"boDouble", "TRUE"}}),
        row("SEAL", "0", {{"boNotExchange", "TRUE"}}),
        row("TOKEN", "20", {}),
        row("CURSED", "0", {{"boNotDrop", "TRUE"}}),
        row("NOPOUCH", "0", {{"boNotSSamzie", "TRUE"}}),
        row("SHIRT", "6", {{"WearPos", "2"}, {"WearShape", "12"}}),
        row("SHIRT2", "6", {{"WearPos", "2"}, {"WearShape", "13"}}),
        row("POWERSHIRT", "6", {{"WearPos", "2"}, {"WearShape", "14"}, {"boPower", "TRUE"}}),
        row("BANDAGE", "6", {{"WearPos", "7"}, {"WearShape", "17"}, {"boDouble", "TRUE"}}),
        row("HAT", "6", {{"WearPos", "7"}, {"WearShape", "27"}}),
        row("POUCH", "21", {{"boDouble", "TRUE"}}),
        row("ANNAESEO", "33", {}),
        row("RISEB", "2", {}),
        row("NOSKILL", "0", {{"boNotSkill", "TRUE"}}),
        row("BLADE", "6", {{"WearPos", "9"}, {"MaxUpgrade", "5"}}),
        row("HIDEPAPER", "19", {{"boDouble", "TRUE"}}),
        row("SEEPAPER", "23", {{"boDouble", "TRUE"}}),
        row("TICKET2", "18", {{"boDouble", "TRUE"}, {"ServerId", "2"}, {"X", "40"}, {"Y", "50"}}),
        row("TICKET1", "18", {{"boDouble", "TRUE"}, {"ServerId", "1"}, {"X", "60"}, {"Y", "70"}}),
    };
}

// The text of an item report datagram: i32 size, u8 kind, u16 length, the text.
std::string ReportText(const uint8_t* b, size_t n) {
    // Gives an empty text when the datagram is shorter than its 7 leading bytes or than the length
    // it declares. That length is little-endian in bytes 5 and 6, so 0x2C 0x01 means 300.
    if (n < 7) return {};
    const size_t len = size_t(b[5] | (b[6] << 8));
    return n < 7 + len ? std::string() : std::string(b + 7, b + 7 + len);
}

// A map object that takes what it is given (or refuses it) and keeps it.
class Receiver : public TestObject {
public:
    using TestObject::TestObject;
    // Answers an item message addressed to its own id with -1 for refused or 0 for taken, and
    // leaves the rest to TestObject. The piece is recorded before onTake runs, and the giver
    // removes its own piece after this returns, so onTake can change the giver's inventory in
    // between.
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        if (msg == FM_ADDITEM && receiver == BasicData.Id) {
            if (!takes) return -1;
            got.push_back(sub.ItemData);
            if (onTake) onTake();
            return 0;
        }
        return TestObject::FieldProc(receiver, msg, s, sub);
    }
    bool takes = true;
    // Pieces in the order they were taken, as copies, so back() is the latest gift.
    std::vector<TItemData> got;
    // What a script of the taker does to the giver meanwhile.
    std::function<void()> onTake;
};

// Tests log characters in with Start, call the inventory or worn items directly, and judge the
// outcome by three things: the records sent to the player's connection, the captured item reports,
// and the ledger from Holdings. Reading either of the first two has to begin from an empty state,
// which Drain provides.
struct ItemUseTest : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1, 600, 600);
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedGlobal<TItemDrugClass> drugs{ItemDrugClass, std::make_unique<TItemDrugClass>()};
    ScopedGlobal<TMagicClass> magics{MagicClass, std::make_unique<TMagicClass>()};
    // Declared before the reporter, whose sender writes into it, so that it is built first and
    // destroyed last.
    std::vector<std::string> reports;
    TUdpReporter reporter{
        [this](const std::string&, uint16_t, const uint8_t* b, size_t n) { reports.push_back(ReportText(b, n)); }};
    // Declared after the reporter, so the global pointer is put back before the reporter it points
    // to is destroyed.
    ScopedGlobal<TUdpReporter> installedReporter{UdpReporter, reporter};
    // Start raises this before each login, so the first character gets connection 1 and two
    // characters in one test never share one.
    uint32_t nextId = 0;

    ItemUseTest() {
        // The settings are shared by the whole process. They are reset here and again in the
        // destructor, so the names set below do not reach other tests.
        GameIni() = TGameIni();
        GameIni().GOLD = "GOLD";
        GameIni().ROPE = "ROPE";
        items->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), ItemRows()));
        // NODRUG is a kind 13 item in the item table but is left out here on purpose: the drug
        // test uses it as a drug without a drug record.
        drugs->LoadFromBytes(MakeTable("Index", TItemDrugClass::Columns(),
                                       {{"HERB", {{"Name", "HERB"}, {"Type", "0"}, {"UseCount", "1"}, {"eLife", "10"}}},
                                        {"CHEMIST", {{"Name", "CHEMIST"}, {"Type", "0"}, {"UseCount", "1"}}}}));
        TMagicSources s;
        s.Magic = MakeTable("Name", TMagicClass::MagicColumns(),
                            {{"SWORDA", {{"MagicType", "1"}, {"MagicRelation", "2"}, {"Shape", "3"}}},
                             {"RISEB", {{"MagicType", "101"}, {"MagicRelation", "2"}, {"Shape", "3"}}}});
        magics->LoadAllFromSources(s);
        // The map starts with these uses allowed, so a refusal test switches off just the
        // permission it is about.
        map1->boUseDrug = 1;
        map1->boUseChemistDrug = 1;
        map1->boUsePowerItem = 1;
        // The address has to be set for reports to have a target, but the sender above ignores it
        // and keeps the text alone.
        reporter.SetTarget(TUdpTarget::Item, "127.0.0.1", 6101);
    }
    ~ItemUseTest() override { GameIni() = TGameIni(); }

    static harness::FullCharacter Character(std::string name, uint16_t x = 100, uint16_t y = 100) {
        harness::FullCharacter c;
        c.Login.Name = std::move(name);
        c.Login.X = x;
        c.Login.Y = y;
        c.Login.Ip = "10.0.0.7";
        c.Sex = K("남");
        return c;
    }
    // Logs the character in and loads its sub-objects from the record the login left.
    TUser* Start(const harness::FullCharacter& c) {
        // The login itself sends records. They are drained before the character is returned, so a
        // test's first read holds what the test caused.
        TUser* u = LoginLoaded(++nextId, harness::BuildFullRecord(c));
        EXPECT_NE(u, nullptr);
        if (!u) return nullptr;
        Drain();
        return u;
    }
    void Drain() {
        // Takes the waiting packets of all connections, so with two players logged in it discards
        // the other one's messages as well.
        AllGatePackets();
        reports.clear();
    }
    uint32_t IdOf(const TUser* u) const { return u->Connector->ConnectionId(); }
    // Reading takes the records off the queue, whatever their type. A test that needs chat lines
    // and count windows from the same step has to walk through Sent once; calling Chat first would
    // lose the windows.
    std::vector<std::string> Chat(const TUser* u) {
        std::vector<std::string> out;
        for (const auto& r : Records(IdOf(u)))
            if (auto* c = As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    std::vector<harness::ServerRecord> Sent(const TUser* u) { return Records(IdOf(u)); }
    static TItemData Item(std::string_view name) {
        TItemData d;
        EXPECT_TRUE(ItemClass->GetItemData(name, d)) << name;
        return d;
    }
    Receiver* AddReceiver(uint16_t x, uint16_t y, uint8_t race = RACE_NPC) {
        // Ids follow the number of objects already placed: 10001, then 10011, then 10021. The list
        // owns the object and the returned pointer just borrows it. Callers drain afterwards, so
        // that what the object's arrival sends is not taken for the answer to a drag.
        placed.list.push_back(std::make_unique<Receiver>(map1, 10001 + 10 * int32_t(placed.list.size()), x, y, race));
        placed.list.back()->StartProcess();
        return static_cast<Receiver*>(placed.list.back().get());
    }
    // What the player holds, worn, carried or in the crafting window, and what lies on the map.
    ItemLedger Holdings(const TUser* u) {
        std::array<TItemData, TWearItemClass::kSlotCount> worn{};
        // The mirror slot is left as an empty entry, so what it shows does not enter the ledger.
        for (int32_t s = 0; s < TWearItemClass::kSlotCount; ++s)
            if (s != TWearItemClass::kMirrorSlot) u->WearItem->ViewItem(s, worn[size_t(s)]);
        std::array<TItemData, THaveJobClass::kSlotCount> crafting{};
        for (int32_t s = 0; s < THaveJobClass::kSlotCount; ++s) u->HaveJob->ViewSlot(s, crafting[size_t(s)]);
        // All places go into one sum, so moving a piece from the inventory to a worn slot, a
        // crafting slot or the ground leaves the ledger equal. An unchanged ledger proves that
        // nothing was made or lost, not that nothing moved; tests check Slots, Count or the worn
        // name for that.
        ItemLedger l;
        l.AddInventory(*u->HaveItem).AddSlots(worn.data(), worn.size()).AddSlots(crafting.data(), crafting.size());
        TItemList* ground = map1->ItemList();
        for (int32_t i = 0; ground && i < ground->Count(); ++i)
            if (auto* g = dynamic_cast<TItemObject*>(ground->At(i))) l.Add(g->Item());
        return l;
    }
    // A target id of 0 names no object, so on the map view the drag means the ground at the given
    // cell.
    static TDragData Drag(uint8_t from, uint8_t to, uint16_t source, uint16_t target, int32_t targetId = 0,
                          uint16_t x = 0, uint16_t y = 0) {
        TDragData d;
        d.SourceWindow = from;
        d.TargetWindow = to;
        d.SourceSlot = source;
        d.TargetSlot = target;
        d.TargetId = targetId;
        d.TargetX = x;
        d.TargetY = y;
        return d;
    }
    // The slot indexes the inventory directly, so it has to be a real one; tests of slots 30 and
    // 65535 do not read through this.
    static int32_t Count(const TUser* u, int32_t slot) { return u->HaveItem->Slots()[size_t(slot)].Count; }
};

// Colour is part of the key, so herbs loaded with colour 1 have to be looked up as Key("HERB", 1).
// The last two values are 0 for the plain pieces these tests count.
ItemKey Key(std::string name, uint8_t color = 0) { return {std::move(name), color, 0, 0}; }

// --- the map view ------------------------------------------------------------------------------

TEST_F(ItemUseTest, ADropReachesThreeCellsAndNotFour) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"GOLD", 500};
    TUser* u = Start(c);
    struct Case {
        uint16_t x, y;
        bool reaches;
    } cases[] = {
        {103, 100, true},  {100, 103, true}, {102, 102, true},   // 2.83 counts as 3
        {104, 100, false}, {100, 96, false}, {103, 103, false},  // 4.24 counts as 4
    };
    for (const Case& k : cases) {
        // A drag that reached left its count window open, and an open window refuses the next
        // drop, so it is closed before each case.
        u->ShowWindowClass->SetWindowState(WK_NONE, 0);
        // An accepted drag stores the cell here. Resetting it lets the check below see this case's
        // result and not the one before.
        u->BasicData.NextX = u->BasicData.NextY = 100;
        const ItemLedger before = Holdings(u);
        u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 0, 0, 0, k.x, k.y));
        const auto sent = Sent(u);
        bool far = false, counted = false;
        for (const auto& r : sent) {
            if (auto* m = As<harness::SmChatMessage>(r)) far |= m->Text == K("거리가 멉니다.");
            // The whole stack of 500 is offered as the highest count, for slot 0.
            if (auto* w = As<harness::SmCountWindow>(r))
                counted |= w->RequestKind == CR_DROP && w->Slot == 0 && w->MaxCount == 500;
        }
        EXPECT_EQ(far, !k.reaches) << k.x << "," << k.y;
        EXPECT_EQ(counted, k.reaches) << k.x << "," << k.y;
        EXPECT_EQ(u->BasicData.NextX, k.reaches ? k.x : 100);
        // Only the count answer drops anything.
        EXPECT_EQ(Holdings(u), before);
    }
}

TEST_F(ItemUseTest, TheRopeGoesToADeadPlayerAndNothingElseDoes) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"ROPE", 3};
    c.Have[1] = {"STONE", 5};
    TUser* sojin = Start(c);
    TUser* bora = Start(Character("Bora", 102, 100));
    // State 3 makes Bora count as dead, which is what turns the rope drag from an offer into a
    // tie.
    bora->BasicData.State = 3;
    const ItemLedger boraBefore = Holdings(bora);

    // A stone is dragged first: Bora is dead and in reach, so the item alone decides that nothing
    // happens.
    sojin->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 1, 0, bora->BasicData.Id, 102, 100));
    EXPECT_EQ(Count(sojin, 1), 5);
    EXPECT_EQ(bora->RopeCarrierId, 0);

    sojin->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 0, 0, bora->BasicData.Id, 102, 100));
    // One rope of three is used up, and Bora's carrier id becomes the id of the player who tied
    // her.
    EXPECT_EQ(Count(sojin, 0), 2);
    EXPECT_EQ(bora->RopeCarrierId, sojin->BasicData.Id);
    // The rope ties the body; it is nobody's item, and no report is written for it.
    EXPECT_EQ(Holdings(bora), boraBefore);
    EXPECT_TRUE(reports.empty());
}

TEST_F(ItemUseTest, ALivingPlayerIsOfferedAnExchangeOnlyWhileHeCanTakeIt) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"STONE", 5};
    c.Have[1] = {"SEAL", 1};
    c.Have[2] = {"ROPE", 1};
    TUser* sojin = Start(c);
    TUser* bora = Start(Character("Bora", 101, 101));
    const std::string cannot = "Bora" + K("님은 교환할 수 없는 상태입니다");
    struct Case {
        const char* what;
        uint16_t slot;
        std::function<void()> set;
        std::string said;
    } cases[] = {
        {"not exchanged", 1, [] {}, K("교환할 수 없는 아이템입니다")},
        {"window open", 0, [&] { bora->ShowWindowClass->SetWindowState(WK_HELP, 0); }, cannot},
        {"refuses", 0, [&] { bora->boAllowExchange = 0; }, cannot},
        {"in an exchange", 0, [&] { bora->ShowWindowClass->ExchangeData().PartnerId = 12345; },
         K("이미 다른분과 교환중입니다")},
        // A rope is an item like any other to the living: the exchange opens and its count
        // is asked, and still nothing has moved.
        {"the rope", 2, [] {}, K("갯수를 선택하세요")},
    };
    for (const Case& k : cases) {
        // Bora is put back to a state that can take an exchange before the case spoils one
        // condition, so each refusal has a single cause. Sojin is not reset, which is why the
        // rope, the one case that opens a window on his side, stands last.
        bora->ShowWindowClass->SetWindowState(WK_NONE, 0);
        bora->boAllowExchange = 1;
        bora->ShowWindowClass->ExchangeData().PartnerId = 0;
        k.set();
        const ItemLedger mine = Holdings(sojin), theirs = Holdings(bora);
        // The target cell 101,101 is Bora's own, so distance is no reason for a refusal here.
        sojin->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, k.slot, 0, bora->BasicData.Id, 101, 101));
        const auto chat = Chat(sojin);
        if (k.said.empty()) EXPECT_TRUE(chat.empty()) << k.what;
        else EXPECT_EQ(chat, std::vector<std::string>{k.said}) << k.what;
        EXPECT_EQ(Holdings(sojin), mine) << k.what;
        EXPECT_EQ(Holdings(bora), theirs) << k.what;
        EXPECT_EQ(bora->RopeCarrierId, 0);
    }
}

TEST_F(ItemUseTest, AGiftToAnObjectLeavesOnlyWhenTakenAndIsStampedByKind) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"DYE", 4, 5};
    c.Have[1] = {"BANNER", 1, 1};
    c.Have[2] = {"STONE", 7, 1};
    TUser* u = Start(c);
    Receiver* npc = AddReceiver(101, 100);
    Drain();
    struct Case {
        uint16_t slot;
        const char* name;
        uint8_t color;
        // The stamp follows the item's kind: DYE is kind 1, BANNER kind 10 and STONE kind 0 in the
        // rows above.
        std::string word;
    } cases[] = {{0, "DYE", 5, K("@염색아이템")}, {1, "BANNER", 1, K("@문파포졸")}, {2, "STONE", 1, K("@소모아이템")}};
    for (const Case& k : cases) {
        // Each piece is refused first and then taken from the same slot, so the second half also
        // shows that the refusal left the slot usable.
        npc->takes = false;
        const ItemLedger before = Holdings(u);
        u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, k.slot, 0, npc->BasicData.Id, 101, 100));
        EXPECT_EQ(Holdings(u), before) << k.name;
        EXPECT_TRUE(reports.empty());

        npc->takes = true;
        u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, k.slot, 0, npc->BasicData.Id, 101, 100));
        // The receiver's pieces are not part of the ledger, so a gift shows as one piece less.
        EXPECT_EQ(Holdings(u) - before, (ItemLedger{{Key(k.name, k.color), -1}})) << k.name;
        ASSERT_FALSE(npc->got.empty());
        // One piece goes per drag, even from a stack of four or seven.
        EXPECT_EQ(npc->got.back().Count, 1);
        EXPECT_EQ(npc->got.back().DropName.Str(), "Sojin");
        ASSERT_EQ(reports.size(), 1u) << k.name;
        // The line has the giver, the stamp and the item, and ends with his place 100,100 and his
        // address. The two zeros after the name are not the colour: DYE has colour 5 here and
        // still reads DYE:0:0.
        EXPECT_EQ(reports[0], "Sojin," + k.word + "," + k.name + ":0:0,1,1,100,100,,10.0.0.7,");
        reports.clear();
    }
    // The taker's script moved the stones away before the piece left: whatever took their slot
    // stays, and the operator is told.
    npc->onTake = [u] { u->HaveItem->SwapSlots(2, 3); };
    // Slot 3 gets a banner, and the taker swaps it with the stones while it is being given one.
    // Slot 2 then holds the banner, and taking a piece out of slot 2 without looking at its name
    // would remove the wrong item.
    ASSERT_TRUE(u->HaveItem->AddItemAt(3, Item("BANNER")));
    const ItemLedger before = Holdings(u);
    u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 2, 0, npc->BasicData.Id, 101, 100));
    EXPECT_EQ(Holdings(u), before);
    EXPECT_EQ(u->HaveItem->Slots()[2].Name.Str(), "BANNER");
    EXPECT_NE(log.Lines().back().find("no longer holds STONE"), std::string::npos) << log.Lines().back();
}

// The client names the cell; the object's own cell decides the reach.
TEST_F(ItemUseTest, AGiftReachesTheObjectWhereItStands) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"STONE", 7, 1};
    TUser* u = Start(c);
    struct Case {
        uint16_t x;
        bool taken;
    } cases[] = {{110, false}, {104, false}, {103, true}};
    // The drag names cell 101,100 each time, one cell away. The object really stands 10, 4 or 3
    // cells away, and only the last is in reach.
    for (const Case& k : cases) {
        Receiver* npc = AddReceiver(k.x, 100);
        Drain();
        const ItemLedger before = Holdings(u);
        u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 0, 0, npc->BasicData.Id, 101, 100));
        EXPECT_EQ(npc->got.size(), k.taken ? 1u : 0u) << k.x;
        EXPECT_EQ(Holdings(u) - before, (k.taken ? ItemLedger{{Key("STONE", 1), -1}} : ItemLedger{})) << k.x;
        EXPECT_EQ(Chat(u), k.taken ? std::vector<std::string>{} : std::vector<std::string>{K("거리가 멉니다.")}) << k.x;
    }
}

TEST_F(ItemUseTest, ScreenDropRefusals) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"TOKEN", 1};
    c.Have[1] = {"CURSED", 1};
    c.Have[2] = {"STONE", 3};
    TUser* u = Start(c);
    Receiver* npc = AddReceiver(101, 100);
    Drain();
    struct Case {
        // TOKEN and CURSED are dragged to the ground (target 0) and stopped by their own kind or
        // flag. The others name an object or the player himself.
        const char* what;
        uint16_t slot;
        int32_t target;
        std::string said;
    } cases[] = {
        {"kind 20", 0, 0, K("교환할 수 없는 아이템입니다")},
        {"not on the ground", 1, 0, K("땅에 놓을 수 없는 아이템입니다")},
        {"in prison", 2, npc->BasicData.Id, K("유배지에서는 교환할 수 없습니다")},
        {"on oneself", 2, u->BasicData.Id, ""},
        {"empty slot", 9, npc->BasicData.Id, ""},
        {"slot 30", 30, npc->BasicData.Id, ""},
        {"slot 65535", 65535, npc->BasicData.Id, ""},
    };
    for (const Case& k : cases) {
        // Set again in each round, so the prison rule applies to its own case alone.
        map1->boPrison = std::string_view(k.what) == "in prison";
        const ItemLedger before = Holdings(u);
        u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, k.slot, 0, k.target, 101, 100));
        const auto chat = Chat(u);
        // An empty text means the drag is ignored without a word, as for oneself, an empty slot,
        // slot 30 (the first past the inventory) and 65535 (the highest a 16-bit slot can hold).
        if (k.said.empty()) EXPECT_TRUE(chat.empty()) << k.what;
        else EXPECT_EQ(chat, std::vector<std::string>{k.said}) << k.what;
        EXPECT_EQ(Holdings(u), before) << k.what;
        EXPECT_TRUE(npc->got.empty()) << k.what;
    }
    // With any window open nothing is dropped, and the player hears which window it is.
    map1->boPrison = 0;
    // The stones could be given to this receiver, so the open window is the one thing that stops
    // the drag.
    u->ShowWindowClass->SetWindowState(WK_HELP, 0);
    u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 2, 0, npc->BasicData.Id, 101, 100));
    EXPECT_TRUE(npc->got.empty());
    EXPECT_EQ(Count(u, 2), 3);
}

// --- exchange and crafting windows -------------------------------------------------------------

TEST_F(ItemUseTest, AnOfferIsAskedOnlyInAnOpenExchangeWithALineFree) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"STONE", 40};
    c.Have[1] = {"TOKEN", 1};
    c.Have[2] = {"SEAL", 1};
    TUser* u = Start(c);
    TShowWindowClass& w = *u->ShowWindowClass;
    // A reference into the player's window object, so the assignments in the loop change the live
    // offer.
    TExchangeData& offer = w.ExchangeData();
    const std::string asked = K("갯수를 선택하세요");
    struct Case {
        const char* what;
        uint8_t kind;
        uint16_t slot;
        int lines;  // offer lines in use, the first one offering the stones
        std::string said;
    } cases[] = {
        {"no exchange open", WK_NONE, 0, 0, ""},
        {"kind 20", WK_EXCHANGE, 1, 0, K("교환할 수 없는 아이템입니다")},
        {"not exchanged", WK_EXCHANGE, 2, 0, K("교환할 수 없는 아이템입니다")},
        {"offered already", WK_EXCHANGE, 0, 1, K("이미 같은 이름의 아이템이 있습니다")},
        {"a line free", WK_EXCHANGE, 0, 0, asked},
    };
    for (const Case& k : cases) {
        // The window kind is set before the offer is cleared and filled, so the offer lines are
        // those the case asks for when the drag arrives.
        w.SetWindowState(k.kind, 0);
        offer = TExchangeData{};
        for (int i = 0; i < k.lines; ++i) {
            offer.Items[size_t(i)].Name = i == 0 ? "STONE" : "HERB";
            offer.Items[size_t(i)].Count = 1;
        }
        const ItemLedger before = Holdings(u);
        u->HaveItem->DragItemToExchange(Drag(WINDOW_ITEMS, 6, k.slot, 0));
        std::vector<std::string> chat;
        bool counted = false;
        for (const auto& r : Sent(u)) {
            if (auto* m = As<harness::SmChatMessage>(r)) chat.push_back(m->Text);
            // The count asked for goes up to the whole stack of 40.
            if (auto* cw = As<harness::SmCountWindow>(r))
                counted |= cw->RequestKind == CR_EXCHANGEADD && cw->MaxCount == 40;
        }
        EXPECT_EQ(chat, k.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.said}) << k.what;
        EXPECT_EQ(counted, k.said == asked) << k.what;
        // The count question does not replace the exchange: the window kind stays WK_EXCHANGE
        // while it is asked.
        EXPECT_EQ(w.GetWindowKind(), k.kind) << k.what;
        EXPECT_EQ(Holdings(u), before) << k.what;
    }
    // With every line used even an item that may be offered finds no room.
    w.SetWindowState(WK_EXCHANGE, 0);
    // The lines are filled with herbs and not with stones, so the answer is about room and not
    // about a name offered twice.
    for (auto& line : offer.Items) {
        line.Name = "HERB";
        line.Count = 1;
    }
    u->HaveItem->DragItemToExchange(Drag(WINDOW_ITEMS, 6, 0, 0));
    EXPECT_EQ(Chat(u), std::vector<std::string>{K("더 이상 추가할 수 없습니다")});
}

TEST_F(ItemUseTest, ACraftingDragSaysWhyMovesOnePieceOrAsksTheCount) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"NOSKILL", 1};
    c.Have[1] = {"STONE", 4};
    c.Have[2] = {"BLADE", 1, 0, 0, 0, 2};
    c.Have[3] = {"BLADE", 1};
    c.Have[4] = {"SHIRT", 1};
    c.Have[5] = {"HAT", 1};
    c.Have[6] = {"BLADE", 1};
    TUser* u = Start(c);
    const std::string noMore = K("더 이상 추가할 수 없습니다");
    // Targets 0 to 3 are the material slots, 4 is the product slot and 5 is outside both. The
    // cases run in order on one player and build on each other: the blade of the fifth case fills
    // the product slot for the rest, and four later cases fill the materials, so the last finds no
    // room.
    struct Case {
        uint16_t source, target;
        std::vector<std::string> said;
        const char* productAfter;  // the product slot's item afterwards, "" empty
    } cases[] = {
        {0, 0, {K("넣을 수 없는 아이템입니다")}, ""},
        {1, 4, {K("넣을 수 없는 아이템입니다")}, ""},  // a stone can never be upgraded
        {1, 5, {}, ""},
        {9, 0, {}, ""},
        {3, 4, {}, "BLADE"},  // one piece, at once
        {6, 4, {K("넣을 수 없습니다")}, "BLADE"},
        {2, 1, {K("가공된 아이템입니다")}, "BLADE"},  // a material slot, still at once
        {4, 0, {}, "BLADE"},
        {5, 3, {}, "BLADE"},
        {6, 2, {}, "BLADE"},  // the four material slots are full now
        {1, 3, {noMore}, "BLADE"},
    };
    // The crafting slots are counted in the ledger, so moving pieces into them leaves it
    // unchanged.
    const ItemLedger before = Holdings(u);
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.source << " to " << k.target);
        u->HaveItem->DragItemToJob(Drag(WINDOW_ITEMS, 19, k.source, k.target));
        EXPECT_EQ(Chat(u), k.said);
        TItemData product;
        u->HaveJob->GetProductItem(product);
        EXPECT_EQ(product.Name.Str(), k.productAfter);
        // Moving a single piece opens no window, unlike the stack at the end of this test.
        EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), WK_NONE);
    }
    // A material goes to the first free slot, whichever one the drag named.
    TItemData moved;
    ASSERT_TRUE(u->HaveJob->ViewSlot(0, moved));
    // The blade with upgrade 2 was dragged to slot 1 and lies in slot 0, the first that was free.
    EXPECT_EQ(moved.Upgrade, 2);
    EXPECT_EQ(Holdings(u), before);

    // A stack asks for its count.
    u->HaveJob->ClearSlots();
    // A new ledger is taken, because the pieces that lay in the crafting slots are no longer there
    // to compare.
    const ItemLedger cleared = Holdings(u);
    // Throws away records from the steps before, so the search below finds the count window of
    // this drag.
    Sent(u);
    u->HaveItem->DragItemToJob(Drag(WINDOW_ITEMS, 19, 1, 3));
    const harness::SmCountWindow* asked = nullptr;
    // Kept in a variable because the pointer found below points into it; a temporary would be gone
    // before the checks.
    const auto sent = Sent(u);
    for (const auto& r : sent)
        if (const auto* m = As<harness::SmCountWindow>(r)) asked = m;
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->RequestKind, CR_JOBIN);
    EXPECT_EQ(asked->MaxCount, 4u);
    // Here the count box becomes the current window, while in the exchange the window kind stays
    // as it was.
    EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), WK_COUNT);
    EXPECT_EQ(Holdings(u), cleared);
}

// --- worn items ---------------------------------------------------------------------------------

TEST_F(ItemUseTest, WearUseWithAFullInventoryNeedsAOnePieceSource) {
    harness::FullCharacter c = Character("Sojin");
    // Fills the record in steps, later lines replacing earlier ones: slots 0 to 2 hold stacks, 3
    // and 4 the pieces to wear, and 5 onward single seals.
    for (auto& h : c.Have) h = {"STONE", 1};
    c.Have[3] = {"SHIRT2", 1};
    c.Have[4] = {"BANDAGE", 2};
    // Stones stack: fill the rest with things that do not.
    for (size_t i = 5; i < c.Have.size(); ++i) c.Have[i] = {"SEAL", 1};
    c.Have[0] = {"STONE", 9};
    c.Have[1] = {"GOLD", 9};
    c.Have[2] = {"HERB", 9};
    c.Wear[2] = {"SHIRT", 1};  // record entry 2 is wear slot 2
    c.Wear[0] = {"HAT", 1};    // record entry 0 is wear slot 7
    TUser* u = Start(c);
    // The cases mean nothing if a slot is free, since the piece taken off could simply go there.
    ASSERT_EQ(u->HaveItem->FreeSlotCount(), 0);
    const ItemLedger before = Holdings(u);

    // The source is a single piece, so wearing it empties slot 3, and the shirt taken off goes
    // into that slot.
    u->HaveItem->UseItem(3);
    TItemData worn;
    ASSERT_TRUE(u->WearItem->ViewItem(2, worn));
    EXPECT_EQ(worn.Name.Str(), "SHIRT2");
    EXPECT_EQ(u->HaveItem->Slots()[3].Name.Str(), "SHIRT");
    EXPECT_EQ(Holdings(u), before);

    // Two pieces leave no slot behind for the hat: nothing moves.
    u->HaveItem->UseItem(4);
    ASSERT_TRUE(u->WearItem->ViewItem(7, worn));
    EXPECT_EQ(worn.Name.Str(), "HAT");
    EXPECT_EQ(Count(u, 4), 2);
    EXPECT_EQ(Holdings(u), before);
}

// The piece taken off may meet a stack of its own that claims it before the slot left empty.
TEST_F(ItemUseTest, WearUseKeepsThePieceTakenOffWhenItsStackIsFull) {
    struct Case {
        const char* what;
        int32_t stack;  // bandages carried in slot 1
        bool swapped;
    } cases[] = {
        {"a full stack refuses it", THaveItemClass::kMaxStack, false},
        {"a stack with room takes it", 5, true},
    };
    for (const Case& k : cases) {
        // The two rounds log in under different names, SojinA and SojinB, because both stay in the
        // same world.
        harness::FullCharacter c = Character(std::string("Sojin") + (k.swapped ? "B" : "A"));
        c.Have[0] = {"HAT", 1};
        c.Have[1] = {"BANDAGE", k.stack};
        c.Wear[0] = {"BANDAGE", 1};  // record entry 0 is wear slot 7
        TUser* u = Start(c);
        const ItemLedger before = Holdings(u);
        u->HaveItem->UseItem(0);
        // With room in the stack, the bandage taken off joins it (5 becomes 6) and slot 0 is left
        // empty. With the stack full, nothing moves at all, although wearing the hat would have
        // emptied slot 0.
        EXPECT_EQ(u->WearItem->GetWearItemName(7), k.swapped ? "HAT" : "BANDAGE") << k.what;
        EXPECT_EQ(u->HaveItem->Slots()[0].Name.Str(), k.swapped ? "" : "HAT") << k.what;
        EXPECT_EQ(Count(u, 1), k.stack + (k.swapped ? 1 : 0)) << k.what;
        EXPECT_EQ(Holdings(u), before) << k.what;
    }
}

TEST_F(ItemUseTest, PowerItemsAreRefusedWhereTheMapForbidsThem) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"POWERSHIRT", 1};
    c.Have[1] = {"POWERSHIRT", 1};
    TUser* u = Start(c);
    map1->boUsePowerItem = 0;
    const ItemLedger before = Holdings(u);
    u->HaveItem->UseItem(0);
    u->HaveItem->DragItemToWear(Drag(WINDOW_ITEMS, WINDOW_WEARS, 1, 2));
    // The double click and the drag both check the map, so the same line comes twice.
    EXPECT_EQ(Chat(u), (std::vector<std::string>(2, K("능력치 아이템을 사용할 수 없는 지역입니다"))));
    EXPECT_EQ(Holdings(u), before);
    map1->boUsePowerItem = 1;
    u->HaveItem->DragItemToWear(Drag(WINDOW_ITEMS, WINDOW_WEARS, 1, 2));
    EXPECT_EQ(u->WearItem->GetWearItemName(2), "POWERSHIRT");
    EXPECT_TRUE(u->HaveItem->Slots()[1].Name.Empty());
    EXPECT_EQ(Holdings(u), before);
}

// --- use by kind ------------------------------------------------------------------------------

TEST_F(ItemUseTest, ADrugIsTakenOnlyWhereAndWhenItMayBe) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"HERB", 5, 1};
    c.Have[1] = {"CHEMIST", 2, 1};
    c.Have[2] = {"NODRUG", 2, 1};
    TUser* u = Start(c);
    struct Case {
        const char* what;
        uint16_t slot;
        uint8_t useDrug, chemist;
        std::string chat, event;
    } cases[] = {
        {"no drugs here", 0, 0, 1, K("시약을 복용할수 없는 지역입니다"), ""},
        {"no chemist drugs here", 1, 1, 0, K("그 약은 복용할 수 없습니다"), ""},
        {"no such drug", 2, 1, 1, "", K("더이상 복용할수 없습니다.")},
    };
    for (const Case& k : cases) {
        // Both flags are set for each case, and just one of them is 0 in the first two. In the
        // third both allow the use, and the missing drug record decides.
        map1->boUseDrug = k.useDrug;
        map1->boUseChemistDrug = k.chemist;
        const ItemLedger before = Holdings(u);
        u->HaveItem->UseItem(k.slot);
        std::vector<std::string> chat, events;
        for (const auto& r : Sent(u)) {
            // The map's refusals come as chat lines, while a drug without a record is answered
            // with an event text, so the two are collected apart.
            if (auto* m = As<harness::SmChatMessage>(r)) chat.push_back(m->Text);
            if (auto* t = As<harness::SmText>(r); t && t->Code == harness::sm::EventText) events.push_back(t->Text);
        }
        EXPECT_EQ(chat, k.chat.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.chat}) << k.what;
        EXPECT_EQ(events, k.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.event}) << k.what;
        EXPECT_EQ(Holdings(u), before) << k.what;
        EXPECT_TRUE(reports.empty()) << k.what;
    }
    map1->boUseDrug = map1->boUseChemistDrug = 1;
    u->HaveItem->UseItem(0);
    EXPECT_EQ(Count(u, 0), 4);
    ASSERT_EQ(reports.size(), 1u);
    // A use is reported in the same line format as a gift, with the use word in place of the
    // stamp.
    EXPECT_EQ(reports[0], "Sojin," + K("@사용") + ",HERB:0:0,1,1,100,100,,10.0.0.7,");
}

TEST_F(ItemUseTest, ARiseBookNeedsVirtueAboveSixThousand) {
    // The limit is strict: level 60.00 (6000) is refused and 60.01 (6001) learns the art.
    for (const int32_t hundredths : {0, 1}) {
        harness::FullCharacter c = Character(hundredths ? "Above" : "AtSixty");
        c.Exp[REC_VIRTUEEXP] = GetLevelExpAt(60, hundredths);
        // SWORDA shares MagicRelation 2 and Shape 3 with RISEB and is carried at level 99.99, so
        // it does not hold the learning back.
        c.HaveMagic[0] = {"SWORDA", GetLevelExpAt(99, 99)};
        c.Have[0] = {"RISEB", 1};
        TUser* u = Start(c);
        ASSERT_EQ(u->Attrib->GetVirtueLevel(), 6000 + hundredths);
        // The arts set the energy experience at load; the condition needs more than 80.00.
        u->Attrib->SetEnergyExp(8001);
        u->HaveItem->UseItem(0);
        TMagicData m;
        const bool learned = u->HaveMagic->ViewRiseMagic(0, m);
        EXPECT_EQ(learned, hundredths == 1);
        // The book is used up exactly when the art was learned; a failed try leaves it in its
        // slot.
        EXPECT_EQ(u->HaveItem->Slots()[0].Name.Empty(), hundredths == 1);
        const auto chat = Chat(u);
        if (!hundredths) {
            EXPECT_EQ(chat, std::vector<std::string>{K("무공배울 조건이 부족하여 실패했습니다.")});
        }
    }
}

TEST_F(ItemUseTest, HidingAndSeeingPapersWaitForEachOtherAndTravelPapersSetTheMove) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"HIDEPAPER", 3};
    c.Have[1] = {"SEEPAPER", 3};
    c.Have[2] = {"TICKET2", 2};
    c.Have[3] = {"TICKET1", 2};
    TUser* u = Start(c);
    const std::string used = K("아이템을 사용했습니다."), notNow = K("지금은 사용할 수 없습니다");
    // The map's rule is tried first, while nothing is pending, so the refusal can only come from
    // the map.
    map1->boNotUseHideItem = 1;
    u->HaveItem->UseItem(0);
    EXPECT_EQ(Chat(u), std::vector<std::string>{K("사용할 수 없는 지역입니다")});
    map1->boNotUseHideItem = 0;

    // The seeing paper starts a delayed action of 6000 ticks. Until it ends both papers are
    // refused, itself included, which gives one line for the use and two for the refusals.
    u->HaveItem->UseItem(1);
    EXPECT_EQ(u->DelayedAction, 23);
    EXPECT_EQ(u->DelayedActionDelay, 6000);
    u->HaveItem->UseItem(0);
    u->HaveItem->UseItem(1);
    EXPECT_EQ(Chat(u), (std::vector<std::string>{used, notNow, notNow}));
    EXPECT_EQ(Count(u, 0), 3);
    EXPECT_EQ(Count(u, 1), 2);

    // Ends the pending action by hand in place of letting 6000 ticks pass.
    u->DelayedAction = -1;
    u->HaveItem->UseItem(0);
    // The pending action carries the kind of the paper used: 19 for hiding and 23 for seeing.
    EXPECT_EQ(u->DelayedAction, 19);
    EXPECT_EQ(u->DelayedActionDelay, 1500);
    EXPECT_EQ(u->BasicData.Hidden, 1);
    EXPECT_EQ(Count(u, 0), 2);

    // TICKET1 leads to server 1, where the player already is, so just the target cell is set. It
    // has to be used before TICKET2, which sets boMoveMap and the new server id and would hide
    // that difference.
    u->HaveItem->UseItem(3);
    EXPECT_EQ(u->boMoveMap, 0);
    EXPECT_EQ(std::make_pair(u->MoveTargetX, u->MoveTargetY), std::make_pair(60, 70));
    u->HaveItem->UseItem(2);
    EXPECT_EQ(u->boMoveMap, 1);
    EXPECT_EQ(u->ServerId, 2);
    EXPECT_EQ(std::make_pair(u->MoveTargetX, u->MoveTargetY), std::make_pair(40, 50));
    EXPECT_EQ(Count(u, 2), 1);
    EXPECT_EQ(Count(u, 3), 1);
}

TEST_F(ItemUseTest, TheHelpItemOpensTheLoadedTextOfItsFileByItemAndJobKind) {
    EXPECT_EQ(ItemHelpFileName("ANNAESEO", 0), ".\\help\\ANNAESEO0.txt");
    EXPECT_EQ(ItemHelpFileName("ANNAESEO", 3), ".\\help\\ANNAESEO3.txt");
    testsupport::TempDir dir(true);
    // Written before THelpFiles is built, which loads the texts. The lower-case name is
    // deliberate: the item's file name is spelled ANNAESEO0.txt, and the lookup still has to find
    // it.
    dir.Write("help/annaeseo0.txt", "first\nsecond");
    ScopedGlobal<THelpFiles> help{HelpFiles, std::make_unique<THelpFiles>()};
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"ANNAESEO", 1};
    TUser* u = Start(c);
    u->HaveItem->UseItem(0);
    std::vector<std::string> texts;
    for (const auto& r : Sent(u))
        if (auto* h = As<harness::SmHelpWindow>(r)) texts.push_back(h->Text);
    // Lines are sent with CR LF ends, and the last line gets one too, although the file had none
    // there.
    EXPECT_EQ(texts, std::vector<std::string>{"first\r\nsecond\r\n"});
    EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), WK_HELP);
    EXPECT_EQ(Count(u, 0), 1) << "not used up";
    // With a window open the help window refuses, and the item stays.
    u->HaveItem->UseItem(0);
    EXPECT_EQ(Chat(u), std::vector<std::string>{K("먼저 현재 열려진 창을 닫아주세요")});
    EXPECT_EQ(Count(u, 0), 1);
    // An item of the kind without a page opens nothing.
    u->ShowWindowClass->SetWindowState(WK_NONE, 0);
    std::remove(dir.File("help/annaeseo0.txt").c_str());
    // Texts are served from memory, so deleting the file has no effect until they are loaded
    // again.
    help->Reload();
    u->HaveItem->UseItem(0);
    EXPECT_TRUE(Sent(u).empty());
    EXPECT_EQ(u->ShowWindowClass->GetWindowKind(), WK_NONE);
}

TEST_F(ItemUseTest, APouchIsRefusedAtFourPagesBeforeTheStorageIsTouched) {
    testsupport::TempDir dir{true};
    const std::string file = dir.Path() + "/ItemLog.BIN";
    { TItemLog log(file, 6); }
    // Four pages of Sojin's, written as a storage file holds them.
    {
        std::FILE* f = std::fopen(file.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        // Records 0 to 3 are written straight into the closed file, which leaves two of its six
        // free. The mode r+b keeps the rest of the file, where wb would empty it.
        for (int32_t n = 0; n < 4; ++n) {
            TItemLogData page;
            page.InUse = 1;
            page.OwnerName = "Sojin";
            uint8_t bytes[TItemLogData::kSize] = {};
            page.Write(bytes);
            std::fseek(f, long(TItemLog::kHeaderSize + TItemLogData::kSize * size_t(n)), SEEK_SET);
            std::fwrite(bytes, 1, sizeof bytes, f);
        }
        std::fclose(f);
    }
    // The header's free count is written back when the storage closes; the records must not change.
    const std::string before = dir.Read("ItemLog.BIN").substr(TItemLog::kHeaderSize);
    {
        // Opening the storage now indexes the pages just written, which is how Sojin comes to have
        // four.
        ScopedGlobal<TItemLog> installed{ItemLog, std::make_unique<TItemLog>(file, 6)};
        TItemLog& log = *ItemLog;
        ASSERT_EQ(log.GetStorageCount("Sojin"), 4);
        harness::FullCharacter c = Character("Sojin");
        c.Have[0] = {"POUCH", 2};
        TUser* u = Start(c);
        u->HaveItem->UseItem(0);
        EXPECT_EQ(Chat(u), std::vector<std::string>{"Sojin" + K("님은 쌈지를 더 이상 만들 수 없습니다")});
        EXPECT_EQ(Count(u, 0), 2);
        EXPECT_EQ(log.FreeCount(), 2);
    }
    // Read after the scope has closed the storage, so a page written late would be seen as well.
    EXPECT_EQ(dir.Read("ItemLog.BIN").substr(TItemLog::kHeaderSize), before);
}

TEST_F(ItemUseTest, TheInfoBoxTitlesAnUpgradedWearItemWithItsGrade) {
    ScopedGlobal<TJobClass> jobs{JobClass, std::make_unique<TJobClass>()};
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"SHIRT", 1, 0, 0, 0, 3};
    c.Have[1] = {"STONE", 2};
    TUser* u = Start(c);
    u->HaveItem->SendItemInfo(0);
    u->HaveItem->SendItemInfo(1);
    // Slot 2 is empty and sends no box, so two titles are expected from three requests.
    u->HaveItem->SendItemInfo(2);
    std::vector<std::string> titles;
    for (const auto& r : Sent(u))
        if (auto* b = As<harness::SmInfoBox>(r)) titles.push_back(b->Name);
    // The title uses the shown name, and the grade follows it for the shirt of upgrade 3. The
    // stones, without an upgrade, have the name alone.
    EXPECT_EQ(titles, (std::vector<std::string>{"vSHIRT " + std::string("3") + K("단"), "vSTONE"}));
}

// --- storage -------------------------------------------------------------------------------------

TEST_F(ItemUseTest, AStorageDragWithAnotherWindowOpenIsATamperedClient) {
    // The log of such clients is written to the working directory, so a new one keeps this test's
    // line apart from others.
    testsupport::TempDir dir(true);
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"STONE", 3};
    TUser* u = Start(c);
    const ItemLedger before = Holdings(u);
    u->ShowWindowClass->SetWindowState(WK_HELP, 0);
    u->HaveItem->DragItemToItemLog(Drag(WINDOW_ITEMS, WINDOW_ITEMLOG, 0, 17));
    const std::string line = dir.Read("BadUser.LOG");
    // The line names the window that was really open (8, the help window) and the drag that did
    // not fit it.
    EXPECT_NE(line.find("Sojin, CurWin: 8, WinSubType: 0, x, y: 100, 100,FromItemWindowToItemLog\r\n"),
              std::string::npos)
        << line;
    size_t closes = 0;
    // Counts the close requests for this player's connection; exactly one is expected.
    for (const auto& p : AllGatePackets()) closes += p.Msg == GATE_CLOSECONNECT && p.Id == IdOf(u);
    EXPECT_EQ(closes, 1u);
    EXPECT_EQ(Holdings(u), before);
}

TEST_F(ItemUseTest, AStorageDragNamesAPageAndAnEntryThatMustTakeTheItem) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"STONE", 3};
    c.Have[1] = {"SEAL", 1};
    c.Have[2] = {"NOPOUCH", 1};
    TUser* u = Start(c);
    TShowWindowClass& w = *u->ShowWindowClass;
    ASSERT_TRUE(w.OpenWorkWindow(WK_ITEMLOG, 0));
    // Pages 0 and 3 are in use, 1 and 2 are not. The target slot holds both numbers: the last
    // digit is the entry and the rest is the page, held to page 3 at most. So 5 is page 0 entry 5,
    // 12 is page 1 entry 2, and 47 and 65535 both land on page 3, at entries 7 and 5.
    for (size_t p : {size_t(0), size_t(3)}) w.StoragePages()[p].InUse = 1;
    w.StoragePages()[0].Items[4] = {"SEAL", 1, 1, 0, 0, 0, 0};
    w.StoragePages()[3].Items[7] = {"STONE", 5, 0, 0, 0, 0, 0};
    Drain();
    struct Case {
        const char* what;
        uint16_t source, target;
        bool asked;
        std::string said;
    } cases[] = {
        {"onto the same stack, page 3 entry 7", 0, 47, true, K("갯수를 선택하세요")},
        {"into an empty entry", 0, 5, true, K("갯수를 선택하세요")},
        {"onto another item", 0, 4, false, ""},
        {"onto a page not in use", 0, 12, false, ""},
        {"slot 65535 is page 3 entry 5", 0, 65535, true, K("갯수를 선택하세요")},
        {"a piece that may not go in", 2, 5, false, K("쌈지에 넣을 수 없는 아이템입니다.")},
        {"an empty slot", 9, 5, false, ""},
    };
    for (const Case& k : cases) {
        // The window is not reset between the cases, so a second count question right after the
        // first is tried as well.
        u->HaveItem->DragItemToItemLog(Drag(WINDOW_ITEMS, WINDOW_ITEMLOG, k.source, k.target));
        std::vector<std::string> chat;
        bool asked = false;
        for (const auto& r : Sent(u)) {
            if (auto* m = As<harness::SmChatMessage>(r)) chat.push_back(m->Text);
            if (auto* cw = As<harness::SmCountWindow>(r))
                asked |= cw->RequestKind == CR_ITEMLOGIN && cw->Slot == k.source && cw->Parameter == k.target;
        }
        EXPECT_EQ(asked, k.asked) << k.what;
        EXPECT_EQ(chat, k.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.said}) << k.what;
        // Asking for the count leaves the storage window as the current one, as in the exchange.
        EXPECT_EQ(w.GetWindowKind(), WK_ITEMLOG) << k.what;
        EXPECT_TRUE(w.WorkCopyRuleHolds()) << k.what;
    }
}

// --- hostile sequences ----------------------------------------------------------------------------

TEST_F(ItemUseTest, RepeatedAndOutOfRangeDragsAndUsesLoseNothingButThePotionsDrunk) {
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"HERB", 30, 1};
    c.Have[1] = {"STONE", 40};
    c.Have[2] = {"SHIRT2", 1};
    // The remaining slots get pieces that do not stack, so nothing taken off finds a free slot.
    for (size_t i = 3; i < c.Have.size(); ++i) c.Have[i] = {"SEAL", 1};
    c.Wear[2] = {"SHIRT", 1};
    TUser* u = Start(c);
    Receiver* npc = AddReceiver(101, 100);
    // The receiver refuses throughout, so a gift cannot explain a missing stone.
    npc->takes = false;
    ASSERT_EQ(u->HaveItem->FreeSlotCount(), 0);
    const ItemLedger before = Holdings(u);
    int32_t drunk = 0;
    for (int round = 0; round < 20; ++round) {
        const int32_t herbs = Count(u, 0);
        u->HaveItem->UseItem(0);
        // Counts what really left the stack and not the number of uses, since a use may be refused
        // while potions are waiting.
        drunk += herbs - Count(u, 0);
        // The potions are spent by the attributes' update; three wait at most.
        u->Attrib->Update(CurTick());
        // 30 is the first slot past the inventory and 65535 the highest a 16-bit slot can hold;
        // both are tried as source and as target.
        for (const uint16_t s : {uint16_t(30), uint16_t(65535)}) {
            u->HaveItem->UseItem(s);
            u->HaveItem->DragItemToItem(Drag(WINDOW_ITEMS, WINDOW_ITEMS, s, 1));
            u->HaveItem->DragItemToItem(Drag(WINDOW_ITEMS, WINDOW_ITEMS, 1, s));
            u->HaveItem->DragItemToWear(Drag(WINDOW_ITEMS, WINDOW_WEARS, s, 2));
            u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, s, 0, npc->BasicData.Id, 101, 100));
            u->WearItem->DragWearToItem(s, 0, *u->ShowWindowClass);
        }
        u->HaveItem->DragItemToItem(Drag(WINDOW_ITEMS, WINDOW_ITEMS, 1, 1));
        u->HaveItem->DragItemToItem(Drag(WINDOW_ITEMS, WINDOW_ITEMS, 1, 2));
        u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 1, 0, npc->BasicData.Id, 101, 100));
        u->HaveItem->DragItemToOther(Drag(WINDOW_ITEMS, WINDOW_SCREEN, 1, 0, u->BasicData.Id, 100, 100));
        // The worn shirt swapped in and out through the double click, and taken off twice
        // into a full inventory.
        u->HaveItem->UseItem(round % 2 ? 1 : 2);
        u->WearItem->DragWearToItem(2, 5, *u->ShowWindowClass);
        u->WearItem->DragWearToItem(2, 5, *u->ShowWindowClass);
        // Short steps of 10 ticks and longer ones of 60 alternate, so uses arrive both close
        // together and well apart.
        TickClock::Advance(round % 3 == 0 ? 10 : 60);
        // Checked in each round, so a piece lost in one round and made again in the next cannot
        // cancel out.
        EXPECT_EQ(Holdings(u) - before, (ItemLedger{{Key("HERB", 1), -drunk}})) << round;
    }
    // Without a potion drunk the ledger check would hold trivially, so at least one is required.
    EXPECT_GT(drunk, 0);
    EXPECT_TRUE(npc->got.empty());
    EXPECT_TRUE(u->ShowWindowClass->WorkCopyRuleHolds());
}

// The same through the client messages: a double click and the drags repeated inside and outside
// their gaps (30 and 50 ticks); a double click inside its gap drinks nothing.
TEST_F(ItemUseTest, ClientMessagesRepeatedInsideAndOutsideTheirGapsLoseNothingButThePotionsDrunk) {
    map1->boItemDrop = 1;
    harness::FullCharacter c = Character("Sojin");
    c.Have[0] = {"HERB", 30, 1};
    c.Have[1] = {"STONE", 40};
    c.Have[2] = {"SHIRT2", 1};
    for (size_t i = 3; i < c.Have.size(); ++i) c.Have[i] = {"SEAL", 1};
    c.Wear[2] = {"SHIRT", 1};
    TUser* u = Start(c);
    Receiver* npc = AddReceiver(101, 100);
    npc->takes = false;
    const ItemLedger before = Holdings(u);
    // Goes in through the message handler, where the gaps between client messages are enforced;
    // the direct calls of the test before pass by them.
    auto send = [&](const harness::Body& b) { u->MessageProcess(b.data(), b.size()); };
    auto drag = [&](uint8_t from, uint8_t to, uint16_t source, uint16_t target, uint32_t targetId = 0) {
        harness::DragData d;
        d.SourceWindow = from;
        d.TargetWindow = to;
        d.SourceSlot = source;
        d.TargetSlot = target;
        d.TargetId = targetId;
        d.TargetX = 101;
        d.TargetY = 100;
        send(harness::WriteDragDrop(d));
    };
    auto dblClick = [&](uint16_t slot) {
        harness::ClickData k;
        k.Window = WINDOW_ITEMS;
        k.Slot = slot;
        send(harness::WriteDblClick(k));
    };
    int32_t drunk = 0;
    // Starts far beyond the gap of 30 ticks, so the first double click is one that counts.
    uint32_t sinceClick = 1000;
    for (int round = 0; round < 20; ++round) {
        const int32_t herbs = Count(u, 0);
        dblClick(0);
        const int32_t now = herbs - Count(u, 0);
        // The counter restarts just when a click was outside the gap. Round 0 counts and is
        // followed by 10 ticks, so round 1 is inside and drinks nothing; 60 more ticks make 70,
        // and round 2 counts again.
        if (sinceClick < 30) EXPECT_EQ(now, 0) << round;
        else sinceClick = 0;
        drunk += now;
        dblClick(65535);
        for (const uint16_t s : {uint16_t(1), uint16_t(30), uint16_t(65535)}) {
            // Even rounds drag a slot onto itself, odd rounds onto slot 2, so the out-of-range
            // slots appear with a valid target as well as an invalid one.
            drag(WINDOW_ITEMS, WINDOW_ITEMS, s, uint16_t(round % 2 ? 2 : s));
            drag(WINDOW_ITEMS, WINDOW_SCREEN, s, 0, uint32_t(npc->BasicData.Id));
            drag(WINDOW_ITEMS, WINDOW_WEARS, s, 2);
            // Sent twice with no tick between, so the second arrives inside the drag gap of 50
            // ticks.
            drag(WINDOW_WEARS, WINDOW_ITEMS, 2, s);
            drag(WINDOW_WEARS, WINDOW_ITEMS, 2, s);
        }
        u->Attrib->Update(CurTick());
        const uint32_t step = round % 3 == 0 ? 10 : 60;
        TickClock::Advance(step);
        sinceClick += step;
        EXPECT_EQ(Holdings(u) - before, (ItemLedger{{Key("HERB", 1), -drunk}})) << round;
    }
    EXPECT_GT(drunk, 0);
    EXPECT_TRUE(npc->got.empty());
}

}  // namespace
