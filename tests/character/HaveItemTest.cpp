// The player's inventory on a real player: record load and save, placement and removal,
// the lock of a window's work copy, item reports, settling and the timed items.
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "frame/uUdpReport.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <fstream>
#include <climits>
#include <functional>
#include <iterator>
#include <map>
#include <random>

namespace {

using harness::ItemKey;
using harness::ItemLedger;

// Columns of the test table, and one row per item the tests use.
const char* const kColumns =
    "Name,ViewName,Kind,boDouble,Color,Price,Durability,boDurability,DecDelay,DecSize,cLife,SpecialKind,"
    "DelItem,Attribute,WearPos,HitType,boPower,SoundEvent,Avoid";
// Cells are matched to kColumns by position alone, so a new column must be added to every row and
// shifts the flag positions in ItemTable. Reading the WATER row: kind 35, not stackable,
// durability 100, and a loss of 50 every 500 ticks.
const char* const kRows[] = {
    "GOLD,Gold,0,1,1,1,0,0,0,0,0,0,,0,0,0,0,,0",
    "HERB,Herb,13,1,1,10,0,0,0,0,0,0,,0,0,0,0,31,0",
    "SWORD,Sword,6,0,1,1000,100,0,0,0,0,0,,0,9,1,0,12,0",
    "ARROW,Arrow,7,1,1,1,0,0,0,0,0,0,,0,0,0,0,0,0",
    "POWERSWORD,Power Sword,6,0,1,1000,100,0,0,0,0,0,,0,9,1,1,0,0",
    "DYE,Dye,1,1,5,100,0,0,0,0,0,0,,0,0,0,0,0,0",
    "GEM,Gem,32,1,1,100,0,0,0,0,0,0,,0,0,0,0,0,0",
    "SCROLL,Scroll,34,0,1,0,0,0,0,0,0,0,,0,0,0,0,0,0",
    "WATER,Water,35,0,1,10,100,1,500,50,0,0,,0,0,0,0,0,0",
    "CHARM,Charm,36,0,1,10,100,1,500,100,40,7,,0,0,0,0,0,0",
    "CODE,Code,38,0,1,10,0,0,0,0,0,0,,199,0,0,0,0,3",
    "CODESWORD,Code Sword,6,0,1,1000,100,0,0,0,0,0,,199,9,1,0,0,0",
    "REGAIN,Regain,41,0,1,10,100,1,500,100,0,0,,0,0,0,0,0,0",
    "BONUS,Bonus,42,0,1,10,0,0,0,0,0,0,,0,0,0,0,0,7",
    "TICKET,Ticket,44,0,1,10,100,1,500,100,0,8,HERB:1,0,0,0,0,0,0",
    "TICKET2,Ticket Two,45,0,1,10,100,1,500,100,0,0,,0,0,0,0,0,0",
};

// The flag columns (boDouble, boDurability, boPower) are written 0/1 above, TRUE/FALSE in the file.
std::string ItemTable() {
    // The header goes out as it stands; only the cells of the rows are rewritten.
    std::string t = std::string(kColumns) + "\r\n";
    for (const char* row : kRows) {
        std::string_view rest = row;
        // The row is cut from the left one field at a time. The last field has no comma behind it,
        // so the loop normally ends at the break and not at its condition.
        for (int column = 0; !rest.empty() || column == 0; ++column) {
            const size_t comma = rest.find(',');
            std::string_view field = rest.substr(0, comma);
            // Positions 3, 7 and 16 are boDouble, boDurability and boPower counted from zero in
            // kColumns. They have to follow any column inserted before them, or a price or colour
            // would turn into TRUE or FALSE.
            if (column == 3 || column == 7 || column == 16) field = field == "1" ? "TRUE" : "FALSE";
            t += std::string(field) + ",";
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
        t += "\r\n";
    }
    return t;
}

// The text of an item report datagram: i32 size, u8 kind, u16 length, the text.
std::string ReportText(const std::vector<uint8_t>& d) {
    // The text starts after a header of 4 + 1 + 2 = 7 bytes, so anything shorter has no length
    // field to read.
    if (d.size() < 7) return {};
    // The length is little-endian: bytes 0x2C 0x01 give 44 + 256 = 300.
    const size_t n = size_t(d[5] | (d[6] << 8));
    // A datagram cut off before its stated length gives an empty string, which then fails the
    // comparison with the expected line instead of reading past the end.
    return d.size() < 7 + n ? std::string() : std::string(d.begin() + 7, d.begin() + long(7 + n));
}

// The order of the members matters. The reporter's callback writes into `reports`, and
// `installedReporter` refers to `reporter`, so each is declared after what it uses and is
// destroyed before it.
struct HaveItemTest : ::testing::Test {
    PlayerWorld world;
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    std::vector<std::string> reports;
    // Each datagram is reduced to its text and kept in sending order, so a test can compare the
    // whole list and notice missing, extra and swapped lines alike.
    TUdpReporter reporter{[this](const std::string&, uint16_t, const uint8_t* b, size_t n) {
        reports.push_back(ReportText(std::vector<uint8_t>(b, b + n)));
    }};
    ScopedGlobal<TUdpReporter> installedReporter{UdpReporter, reporter};
    TUser* user = nullptr;
    THaveItemClass* inv = nullptr;

    // The item table is in place before any login, because loading a record looks its item names
    // up there.
    HaveItemTest() {
        items->LoadItemsFromBytes(ItemTable());
        reporter.SetTarget(TUdpTarget::Item, "127.0.0.1", 6101);
        world.AddMap(1);
    }

    // Logs Hanul in and loads the given carried slots into his inventory.
    void Load(const std::array<harness::RecordItem, 30>& have) {
        // The player logs in at the first call only. Later calls load new slots into the same
        // inventory, so a test can go through many starting states with one player and `user` and
        // `inv` stay valid.
        harness::FullCharacter c;
        c.Login.Name = "Hanul";
        c.Login.Ip = "10.1.2.3";
        c.Have = have;
        const std::vector<uint8_t> bytes = harness::BuildFullRecord(c);
        if (!user) {
            user = world.Login(7, bytes);
            // A failed assertion here leaves Load but not the test that called it, which would go
            // on with null pointers.
            ASSERT_NE(user, nullptr);
            inv = user->HaveItem.get();
        }
        // The member keeps the bytes that were loaded, so that tests can compare a save with them
        // or save over them.
        std::copy(bytes.begin(), bytes.end(), record.begin());
        inv->LoadFromRecord(record);
        // Slot messages and item lines caused by the login and the load are thrown away, so a test
        // sees only what its own calls produce.
        Drain();
    }
    void Load(std::initializer_list<harness::RecordItem> first) {
        // Slots that are not listed stay empty, and an empty pair of braces in the list leaves a
        // gap at that place. The list may hold at most 30 entries, as nothing checks the index.
        std::array<harness::RecordItem, 30> have{};
        size_t i = 0;
        for (const auto& it : first) have[i++] = it;
        Load(have);
    }
    void Drain() {
        // 7 is the connection Load logs in on; reading its messages empties the queue.
        world.Messages(7);
        reports.clear();
    }
    // The slots sent since the last call.
    std::vector<int> SentSlots() {
        // Reading takes every waiting record, so messages of other kinds are consumed here too. A
        // test that needs the chat lines has to read the records itself.
        std::vector<int> slots;
        for (const auto& r : world.Records(7))
            if (auto* h = std::get_if<harness::SmHaveItem>(&r)) slots.push_back(h->Slot);
        return slots;
    }
    // Colour, price and durability come from the table and only the count is replaced. Zero,
    // negative and oversized counts are passed on unchanged, which the refusal cases rely on.
    TItemData Item(std::string_view name, int32_t count = 1) const {
        TItemData d;
        EXPECT_TRUE(ItemClass->GetItemData(name, d)) << name;
        d.Count = count;
        return d;
    }
    ItemLedger Ledger() const { return ItemLedger().AddInventory(*inv); }
    // This reads the stored slot directly, so it works while the inventory is locked, when
    // ViewItem refuses. The index must be within 0 to 29.
    const TItemData& Slot(int32_t i) const { return inv->Slots()[size_t(i)]; }

    TDBRecord record{};
};

// The defaults describe a plain table item of colour 1. Gold never needs a key, because the ledger
// counts money apart, as in {{}, -100}.
ItemKey Key(std::string name, uint8_t color = 1, int32_t upgrade = 0, uint8_t addAttrib = 0) {
    return {std::move(name), color, upgrade, addAttrib};
}

// ---- load and save

TEST_F(HaveItemTest, LoadSavesBackTheSameBytesForASettledInventory) {
    // Nothing here gives the load a reason to merge, split or recolour, so the bytes can be
    // expected back exactly. The sword has 80 of 100 durability, upgrade 2 and added attribute 3,
    // and the empty entry keeps the gem in slot 4.
    Load({{"GOLD", 10000, 1}, {"HERB", 5, 1}, {"SWORD", 1, 1, 100, 80, 2, 3}, {}, {"GEM", 7, 1, 0, 0, 4}});
    EXPECT_EQ(inv->OwnerName(), "Hanul");
    TDBRecord saved = record;
    inv->SaveToRecord(saved);
    // Only the carried-item part of the record is compared: its start offset, and the number of
    // entries times the size of one.
    const size_t at = DBRecordLayout::kHaveItemArr, n = DBRecordLayout::kHaveItemCount * TDBItemData::kSize;
    EXPECT_TRUE(std::equal(saved.begin() + long(at), saved.begin() + long(at + n), record.begin() + long(at)));
    EXPECT_EQ(inv->GetMoney(), 10000);
}

// An entry whose name the item table lacks is held as it came: the player neither sees nor
// uses it, no item is put into its slot or moves it, and every save writes its bytes back.
TEST_F(HaveItemTest, AnEntryTheTableLacksIsKeptAndItsSlotIsNotFree) {
    harness::FullCharacter c;
    c.Login.Name = "Hanul";
    // Each field differs from its default, so a save that dropped any of them would show.
    c.Have[0] = {"LOSTBLADE", 3, 2, 100, 90, 1, 4};
    // Three pieces of an item that does not stack: the load has to spread them over slots, which
    // tempts it to use slot 0.
    c.Have[1] = {"SWORD", 3, 1, 100, 100};
    std::vector<uint8_t> bytes = harness::BuildFullRecord(c);
    const size_t at = DBRecordLayout::kHaveItemArr;
    bytes[at + 15] = 0x7E;  // behind the name's end
    world.log.Clear();
    // The login is made here and not through Load, because the record bytes were altered by hand
    // after they were built.
    user = world.Login(7, bytes);
    ASSERT_NE(user, nullptr);
    inv = user->HaveItem.get();
    EXPECT_EQ(world.log.Count("Item Not Found LOSTBLADE"), 1u);
    std::copy(bytes.begin(), bytes.end(), record.begin());
    inv->LoadFromRecord(record);
    EXPECT_EQ(world.log.Count("Item Not Found LOSTBLADE"), 1u);  // one line a minute
    // The entry is copied from the altered bytes, including the one behind the name's end.
    // Rebuilding the entry from its name and numbers would lose that byte, so only a raw copy
    // passes.
    const std::vector<uint8_t> entry(bytes.begin() + long(at), bytes.begin() + long(at + TDBItemData::kSize));
    auto savedEntry = [&] {
        // The save goes into a zeroed record, so the entry can only come from what the inventory
        // itself kept.
        TDBRecord saved{};
        inv->SaveToRecord(saved);
        return std::vector<uint8_t>(saved.begin() + long(at), saved.begin() + long(at + TDBItemData::kSize));
    };
    // The three swords spread past the kept slot.
    TItemData seen;
    EXPECT_FALSE(inv->ViewItem(0, seen));
    for (int32_t slot : {1, 2, 3}) EXPECT_EQ(Slot(slot).Name.View(), "SWORD") << slot;
    // Of 30 slots, one is kept for the unknown entry and three hold swords, which leaves 26.
    EXPECT_EQ(inv->FreeSlotCount(), 26);
    EXPECT_EQ(inv->FindRoomFor(Item("HERB")), 4);
    EXPECT_FALSE(inv->AddItemAt(0, Item("HERB")));
    // The kept slot is refused as the first and as the second argument, since either way its entry
    // would move.
    EXPECT_FALSE(inv->SwapSlots(0, 1));
    EXPECT_FALSE(inv->SwapSlots(2, 0));
    // For hit type 0 the search returns an empty slot. The kept slot looks empty in Slots() but
    // must not be the answer.
    EXPECT_NE(inv->FindWeaponSlot(0), 0);
    // 26 swords need exactly the 26 free slots. The 27th would fit only if the kept slot were
    // counted as free.
    std::vector<TItemData> many(26, Item("SWORD"));
    EXPECT_TRUE(inv->HasRoomForAll(many.data(), many.size()));
    many.push_back(Item("SWORD"));
    EXPECT_FALSE(inv->HasRoomForAll(many.data(), many.size()));
    EXPECT_FALSE(inv->DeleteSlot(0));
    // Clearing everything succeeds and yet leaves the unknown entry: 29 slots are free afterwards,
    // not 30.
    EXPECT_TRUE(inv->DeleteAllItems());
    EXPECT_EQ(inv->FreeSlotCount(), 29);
    // A window's work copy does not fill it either, and the commit gives it back.
    THaveItemClass copy(*user, user->SendClass);
    // Settling with empty names makes the copy take over the contents without item lines, as a
    // window does when it opens.
    ASSERT_TRUE(copy.Settle(*inv, "", ""));
    EXPECT_TRUE(copy.AddItem(Item("HERB")));
    // In the copy too, slot 0 reads as empty while the herb goes to slot 1, so the reservation
    // travels with the copy.
    EXPECT_TRUE(copy.Slots()[0].Name.Empty());
    EXPECT_EQ(copy.Slots()[1].Name.View(), "HERB");
    inv->SetLocked(true);
    // The commit replaces the slots from the copy, under the lock a window would hold. The entry
    // must come out of it with the same bytes.
    ASSERT_TRUE(inv->Settle(copy, K("@쌈지"), ""));
    inv->SetLocked(false);
    EXPECT_EQ(savedEntry(), entry);
    // A second load and save keep it the same.
    inv->SaveToRecord(record);
    inv->LoadFromRecord(record);
    EXPECT_EQ(savedEntry(), entry);
}

// The record keeps durabilities in 16 bits: a worn-out piece comes back worn out, and a table
// durability past the field comes back as the most it holds, never wrapped.
TEST_F(HaveItemTest, DurabilityKeepsToTheRecordFieldsAcrossASave) {
    // This adds ANVIL to the rows loaded by the constructor; SWORD is still found below. Its
    // durability of 70000 is more than the 65535 that 16 bits can hold.
    items->LoadItemsFromBytes(std::string(kColumns) +
                              "\r\nANVIL,Anvil,0,FALSE,1,10,70000,FALSE,0,0,0,0,,0,0,0,0,,0\r\n");
    Load({{"SWORD", 1, 1, 100, 30}, {"SWORD", 1, 1, 100, 30}});
    // Only the first sword is changed, which is why slot 1 is expected to keep 30. Stored
    // unclamped, -5 would wrap to 65531 and make the worn-out sword nearly indestructible.
    ASSERT_TRUE(inv->SetDurabilityByName("SWORD", -5));
    ASSERT_TRUE(inv->AddItemAt(2, Item("ANVIL")));
    // In memory the full 70000 is kept; the limit applies only when the record is written.
    // Wrapping would save 70000 - 65536 = 4464.
    ASSERT_EQ(Slot(2).Durability, 70000);
    struct Case {
        int32_t slot;
        uint16_t max, cur;
    } cases[] = {{0, 100, 0}, {1, 100, 30}, {2, 65535, 65535}};
    inv->SaveToRecord(record);
    const TDBRecordAccess saved(record);
    inv->LoadFromRecord(record);
    // The record entry and the reloaded slot are checked separately, so an error in saving cannot
    // be hidden by a matching one in loading.
    for (const Case& c : cases) {
        const TDBItemData entry = saved.Item(TRecordItemArr::Have, c.slot);
        EXPECT_EQ(entry.MaxDurability, c.max) << c.slot;
        EXPECT_EQ(entry.CurDurability, c.cur) << c.slot;
        EXPECT_EQ(Slot(c.slot).Durability, c.max) << c.slot;
        EXPECT_EQ(Slot(c.slot).CurDurability, c.cur) << c.slot;
    }
}

// The demo world's characters log in and out with their carried items as they were.
TEST_F(HaveItemTest, DemoRecordsLoadAndSaveUnchanged) {
    std::ifstream file(std::string(SV_DEMO_DIR) + "/Init/Item.SDB", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string table((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The small test table is dropped first, so that every name has to be found in the demo table
    // alone.
    items->Clear();
    items->LoadItemsFromBytes(table);
    for (const char* name : {"Sojin", "Bora", "Hanul", "Doyun"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = harness::BuildFullRecord(harness::DemoCharacter(name));
        TDBRecord demo{};
        std::copy(bytes.begin(), bytes.end(), demo.begin());
        world.Login(20, bytes);
        // The demo players log in on connection 20 and are looked up by name; `user` and `inv` of
        // the fixture stay unset in this test.
        TUser* player = world.users->GetUserByName(name);
        ASSERT_NE(player, nullptr);
        // Lines from the login are cleared, so the check below speaks only for the explicit load.
        world.log.Clear();
        player->HaveItem->LoadFromRecord(demo);
        EXPECT_FALSE(world.log.Contains("Item Not Found"));
        TDBRecord saved = demo;
        player->HaveItem->SaveToRecord(saved);
        // The whole record is compared, not just the carried items, so the save must leave every
        // other field untouched as well.
        EXPECT_EQ(saved, demo);
        ItemLedger carried;
        TDBRecordAccess access(demo);
        // The expected ledger is summed straight from the record entries, without going through
        // the inventory's load.
        for (int32_t i = 0; i < THaveItemClass::kSlotCount; ++i) carried.Add(access.Item(TRecordItemArr::Have, i));
        EXPECT_EQ(ItemLedger().AddInventory(*player->HaveItem), carried);
        // The connection is freed here, because the next character logs in under the same number.
        world.Logout(20);
    }
}

// With a single free slot only one of the three swords can move. The other two stay together in
// slot 3, more than such an item normally holds, so that nothing is lost: 2 + 1 = 3.
TEST_F(HaveItemTest, LoadSplitsANonStackableCountIntoFreeSlots) {
    std::array<harness::RecordItem, 30> have{};
    for (auto& h : have) h = {"SWORD", 1, 1};
    have[3] = {"SWORD", 3, 1};
    have[10] = {};  // the one free slot
    Load(have);
    EXPECT_EQ(Slot(3).Count, 2);
    EXPECT_EQ(Slot(10).Count, 1);
    EXPECT_EQ(Slot(10).Name.View(), "SWORD");
}

// Slots are settled from the lowest up, and a later entry joins an earlier stack only if the whole
// of it fits; a stack is never topped up with a part of another.
TEST_F(HaveItemTest, LoadMergesByColourOrUpgradeUpToTheStackLimit) {
    std::array<harness::RecordItem, 30> have{};
    have[4] = {"HERB", 5, 1};
    have[5] = {"HERB", 6, 2};  // another colour stays apart
    have[6] = {"HERB", 7, 1};  // merges into slot 4
    have[7] = {"GEM", 3, 1, 0, 0, 1};
    have[8] = {"GEM", 4, 9, 0, 0, 1};  // kind 32 merges by upgrade, colour aside
    have[9] = {"GEM", 5, 1, 0, 0, 2};
    have[11] = {"NOSUCHTHING", 4, 1};  // unknown: empty, logged
    have[12] = {"DYE", 2, 9};          // a stackable dye takes its table's colour
    have[13] = {"GOLD", 60'000'000, 1};
    have[14] = {"GOLD", 60'000'000, 1};  // the sum would pass the stack limit: stays
    have[15] = {"GOLD", 40'000'000, 1};  // fits: merges
    have[16] = {"HERB", 0, 1};           // holds nothing
    have[17] = {"GOLD", -5, 1};
    Load(have);

    // 5 + 7 = 12; the 6 herbs of colour 2 between them are passed over.
    EXPECT_EQ(Slot(4).Count, 12);
    EXPECT_EQ(Slot(5).Count, 6);
    EXPECT_TRUE(Slot(6).Name.Empty());
    // 3 + 4 = 7, though the colours are 1 and 9. The third gem has upgrade 2 and stays in its own
    // slot.
    EXPECT_EQ(Slot(7).Count, 7);
    EXPECT_TRUE(Slot(8).Name.Empty());
    EXPECT_EQ(Slot(9).Count, 5);
    EXPECT_TRUE(Slot(11).Name.Empty());
    EXPECT_EQ(Slot(12).Color, 5);
    // Slot 14 would have made 120,000,000 and is left alone. Slot 15 then makes exactly
    // 100,000,000, which is still allowed.
    EXPECT_EQ(Slot(13).Count, 100'000'000);
    EXPECT_EQ(Slot(14).Count, 60'000'000);
    EXPECT_TRUE(Slot(15).Name.Empty());
    EXPECT_TRUE(Slot(16).Name.Empty());
    EXPECT_TRUE(Slot(17).Name.Empty());
    EXPECT_TRUE(world.log.Contains("Item Not Found NOSUCHTHING"));

    // What the load settled saves and loads back unchanged.
    TDBRecord saved = record;
    inv->SaveToRecord(saved);
    // The first save is the reference, not the original record, because merging has already
    // changed the entries.
    const TDBRecord first = saved;
    inv->LoadFromRecord(saved);
    inv->SaveToRecord(saved);
    EXPECT_EQ(saved, first);
}

// Arbitrary entries: whatever one load makes of them, a second load and save keeps.
TEST_F(HaveItemTest, ArbitraryRecordsSettleAfterOneLoad) {
    // An empty load logs the player in and gives a valid record to build each round on.
    Load({});
    // The seed is fixed, so a failing round number always points to the same entries.
    std::mt19937 rng(4532);
    const char* names[] = {"", "GOLD", "HERB", "SWORD", "DYE", "GEM", "CHARM", "WATER", "BOGUS", "\xb1\xdd"};
    // The counts sit on both sides of the two limits, zero and 100,000,000, and at the ends of the
    // integer range, where an addition while merging could overflow.
    const int32_t counts[] = {INT32_MIN, -1, 0, 1, 2, 3, 50'000'000, 100'000'000, 100'000'001, INT32_MAX};
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        TDBRecord rec = record;
        TDBRecordAccess access(rec);
        for (int32_t i = 0; i < THaveItemClass::kSlotCount; ++i) {
            TDBItemData e;
            e.Name = names[rng() % std::size(names)];
            e.Count = counts[rng() % std::size(counts)];
            e.Color = uint8_t(rng());
            e.MaxDurability = uint16_t(rng());
            e.CurDurability = uint16_t(rng());
            e.Upgrade = uint8_t(rng() % 8);
            e.AddAttrib = uint8_t(rng());
            access.SetItem(TRecordItemArr::Have, i, e);
        }
        inv->LoadFromRecord(rec);
        // The first load may change the entries in many ways, so the arbitrary record is not
        // compared. From `once` on, a load followed by a save must change nothing.
        TDBRecord once = rec;
        inv->SaveToRecord(once);
        inv->LoadFromRecord(once);
        TDBRecord twice = once;
        inv->SaveToRecord(twice);
        ASSERT_EQ(twice, once);
        for (const TItemData& slot : inv->Slots()) {
            // An empty name covers free slots and also entries the table lacks, which the
            // inventory does not show.
            if (slot.Name.Empty()) continue;
            ASSERT_GE(slot.Count, 1);
        }
    }
}

// ---- placement and removal

struct PlaceCase {
    const char* what;
    std::vector<harness::RecordItem> start;
    // The operation returns the call's result, joined with a check of the slot where one matters.
    // Cases that expect false contain the bare call, so a failed slot check cannot pass as a
    // refusal.
    std::function<bool(HaveItemTest&)> op;
    bool result;
    // The expected difference, after minus before: arrivals are positive and departures negative.
    // It is empty for a refusal, so a refused call that still moved something fails.
    ItemLedger flow;
};

// The cases show that one stack or slot must do the whole job. A herb added to a full stack is
// refused with 29 slots free, and gold of 60 and 60 cannot pay 100, while 60 and 100 can, from the
// second slot.
TEST_F(HaveItemTest, PlacementAndRemovalTable) {
    auto herb = [](int32_t count, uint8_t color = 1, uint8_t upgrade = 0, uint8_t addAttrib = 0) {
        return harness::RecordItem{"HERB", count, color, 0, 0, upgrade, addAttrib};
    };
    const PlaceCase cases[] = {
        {"one more on a full stack, free slots left",
         {herb(100'000'000)},
         [](HaveItemTest& t) { return t.inv->AddItem(t.Item("HERB")); },
         false,
         {}},
        {"a stack fills up to the limit",
         {herb(99'999'999)},
         [](HaveItemTest& t) { return t.inv->AddItem(t.Item("HERB")); },
         true,
         {{{Key("HERB"), 1}}}},
        {"count 0", {}, [](HaveItemTest& t) { return t.inv->AddItem(t.Item("HERB", 0)); }, false, {}},
        {"count -1", {}, [](HaveItemTest& t) { return t.inv->AddItem(t.Item("HERB", -1)); }, false, {}},
        {"count 100,000,001",
         {},
         [](HaveItemTest& t) { return t.inv->AddItem(t.Item("HERB", 100'000'001)); },
         false,
         {}},
        {"another colour starts its own stack",
         {herb(5)},
         [](HaveItemTest& t) {
             // Colour is part of what makes two stacks the same, so the herbs must land in slot 1
             // and leave the five in slot 0 alone.
             TItemData d = t.Item("HERB", 2);
             d.Color = 2;
             return t.inv->AddItem(d) && t.Slot(1).Count == 2;
         },
         true,
         {{{Key("HERB", 2), 2}}}},
        {"another upgrade starts its own stack",
         {herb(5)},
         [](HaveItemTest& t) {
             TItemData d = t.Item("HERB", 2);
             d.Upgrade = 1;
             return t.inv->AddItem(d) && t.Slot(1).Count == 2;
         },
         true,
         {{{Key("HERB", 1, 1), 2}}}},
        {"another added attribute starts its own stack",
         {herb(5)},
         [](HaveItemTest& t) {
             TItemData d = t.Item("HERB", 2);
             d.AddAttrib = 3;
             return t.inv->AddItem(d) && t.Slot(1).Count == 2;
         },
         true,
         {{{Key("HERB", 1, 0, 3), 2}}}},
        {"AddItemAt goes to the matching stack, not the slot",
         {herb(5)},
         [](HaveItemTest& t) { return t.inv->AddItemAt(9, t.Item("HERB", 2)) && t.Slot(0).Count == 7; },
         true,
         {{{Key("HERB"), 2}}}},
        {"AddItemAt onto another item fails with free slots",
         {{"SWORD", 1, 1}},
         [](HaveItemTest& t) { return t.inv->AddItemAt(0, t.Item("HERB")); },
         false,
         {}},
        {"AddItemAt into a free slot",
         {},
         [](HaveItemTest& t) { return t.inv->AddItemAt(29, t.Item("SWORD")) && t.Slot(29).Count == 1; },
         true,
         {{{Key("SWORD"), 1}}}},
        {"AddItemAt outside the slots",
         {},
         [](HaveItemTest& t) { return t.inv->AddItemAt(30, t.Item("SWORD")); },
         false,
         {}},
        {"AddItemAt past the stack limit",
         {herb(100'000'000)},
         [](HaveItemTest& t) { return t.inv->AddItemAt(3, t.Item("HERB")); },
         false,
         {}},
        {"DeleteItem part of a stack",
         {herb(5)},
         [](HaveItemTest& t) { return t.inv->DeleteItem(0, 3, TItemData{}); },
         true,
         {{{Key("HERB"), -3}}}},
        {"DeleteItem the whole stack",
         {herb(5)},
         [](HaveItemTest& t) { return t.inv->DeleteItem(0, 5, TItemData{}) && t.Slot(0).Name.Empty(); },
         true,
         {{{Key("HERB"), -5}}}},
        {"DeleteItem count 0",
         {herb(5)},
         [](HaveItemTest& t) { return t.inv->DeleteItem(0, 0, TItemData{}); },
         false,
         {}},
        {"DeleteItem count -1",
         {herb(5)},
         [](HaveItemTest& t) { return t.inv->DeleteItem(0, -1, TItemData{}); },
         false,
         {}},
        {"DeleteItem more than held",
         {herb(5)},
         [](HaveItemTest& t) { return t.inv->DeleteItem(0, 6, TItemData{}); },
         false,
         {}},
        {"DeleteItem an empty slot",
         {},
         [](HaveItemTest& t) { return t.inv->DeleteItem(0, 1, TItemData{}); },
         false,
         {}},
        {"DeleteItem outside the slots",
         {herb(5)},
         [](HaveItemTest& t) { return t.inv->DeleteItem(-1, 1, TItemData{}); },
         false,
         {}},
        {"DeleteItemByData takes from the first slot holding enough",
         {herb(2), herb(9, 2)},
         [](HaveItemTest& t) { return t.inv->DeleteItemByData(t.Item("HERB", 4)) && t.Slot(1).Count == 5; },
         true,
         {{{Key("HERB", 2), -4}}}},
        {"PayMoney from two slots of 60 cannot pay 100",
         {{"GOLD", 60, 1}, {"GOLD", 60, 2}},
         [](HaveItemTest& t) { return t.inv->PayMoney(100); },
         false,
         {}},
        {"PayMoney empties the slot it drains",
         {{"GOLD", 60, 1}, {"GOLD", 100, 2}},
         [](HaveItemTest& t) { return t.inv->PayMoney(100) && t.Slot(1).Name.Empty(); },
         true,
         {{}, -100}},
        {"PayMoney of a negative amount",
         {{"GOLD", 60, 1}},
         [](HaveItemTest& t) { return t.inv->PayMoney(-5); },
         false,
         {}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<harness::RecordItem, 30> have{};
        std::copy(c.start.begin(), c.start.end(), have.begin());
        // Every case starts from a fresh load, so the order of the table does not matter.
        Load(have);
        const ItemLedger before = Ledger();
        EXPECT_EQ(c.op(*this), c.result);
        EXPECT_EQ(Ledger() - before, c.flow);
        // A refusal must be silent too: a slot message for a change that did not happen would have
        // been sent for nothing.
        if (!c.result) {
            EXPECT_TRUE(SentSlots().empty());
        }
    }
}

// Slot 0 has room for exactly 10 more herbs and slot 29 is the only free slot. Ten herbs and a
// sword therefore fit, while two swords do not. Eleven herbs are refused although slot 29 is free,
// and so is a second lot of ten.
TEST_F(HaveItemTest, RoomForSeveralItemsCountsTheSlotsEachOneTakes) {
    std::array<harness::RecordItem, 30> have{};
    for (auto& h : have) h = {"SWORD", 1, 1};
    have[0] = {"HERB", 99'999'990, 1};
    have[29] = {};
    Load(have);
    const TItemData sword = Item("SWORD"), herbs = Item("HERB", 10), more = Item("HERB", 11);
    const std::pair<std::vector<TItemData>, bool> cases[] = {
        {{sword}, true}, {{sword, sword}, false},    {{herbs, sword}, true}, {{herbs, herbs}, false}, {{more}, false},
        {{}, true},      {{Item("HERB", 0)}, false},
    };
    for (const auto& [list, room] : cases) {
        SCOPED_TRACE(list.size());
        EXPECT_EQ(inv->HasRoomForAll(list.data(), list.size()), room);
    }
    // The sword fitted a moment ago; under the lock the answer is no, so a caller cannot plan on
    // slots a window is working with.
    inv->SetLocked(true);
    EXPECT_FALSE(inv->HasRoomForAll(&sword, 1));
}

TEST_F(HaveItemTest, QueriesTakeTheFirstMatch) {
    Load({{"HERB", 2, 1}, {"HERB", 9, 2}, {"SWORD", 1, 1}, {}, {"POWERSWORD", 1, 1}, {"CODE", 1, 1}});
    EXPECT_EQ(inv->GetItemCount("HERB"), 2);  // the first slot, not the sum
    EXPECT_TRUE(inv->ItemExists("SWORD"));
    EXPECT_FALSE(inv->ItemExists("GEM"));
    // The search goes past the first herbs, which are only 2, to the 9 in slot 1. Their colour
    // differs from the item asked for, so colour does not count here.
    EXPECT_TRUE(inv->HasItemCount(Item("HERB"), 9));
    EXPECT_FALSE(inv->HasItemCount(Item("HERB"), 10));
    EXPECT_TRUE(inv->HasItem(Item("SWORD")));
    EXPECT_EQ(inv->FindWeaponSlot(1), 2);
    EXPECT_EQ(inv->FindWeaponSlot(0), 3);  // the first empty slot for bare hands
    EXPECT_EQ(inv->FindPlainWeaponSlot(1), 2);
    // The result points at the slot itself and is not a copy, so it is only good until the slots
    // change.
    EXPECT_EQ(inv->FindCodeItem(199), &Slot(5));
    EXPECT_EQ(inv->FindCodeItem(198), nullptr);
    EXPECT_TRUE(inv->SlotHasCount(1, 9));
    // An index outside the slots is refused even for a count of 0, which any real slot would
    // satisfy.
    EXPECT_FALSE(inv->SlotHasCount(30, 0));
    EXPECT_EQ(inv->FreeSlotCount(), 25);
    TItemData taken;
    // Kind 7 is the arrow, and none is carried yet. Once two are added, each call takes one piece,
    // and the second call empties the slot.
    EXPECT_FALSE(inv->TakeOneOfKind(7, taken));
    ASSERT_TRUE(inv->AddItem(Item("ARROW", 2)));
    EXPECT_TRUE(inv->TakeOneOfKind(7, taken));
    EXPECT_EQ(taken.Name.View(), "ARROW");
    EXPECT_EQ(taken.Count, 1);
    EXPECT_EQ(inv->GetItemCount("ARROW"), 1);
    EXPECT_TRUE(inv->TakeOneOfKind(7, taken));
    EXPECT_FALSE(inv->ItemExists("ARROW"));
    // Swapping a slot with itself counts as done, not as an error.
    EXPECT_TRUE(inv->SwapSlots(0, 0));
    EXPECT_TRUE(inv->SwapSlots(0, 2));
    EXPECT_EQ(Slot(0).Name.View(), "SWORD");
    EXPECT_FALSE(inv->SwapSlots(0, 30));
}

// A long hostile sequence: whatever is refused changes nothing, whatever is done moves exactly
// its own pieces, and no stack leaves 1..100,000,000.
TEST_F(HaveItemTest, HostileSequenceKeepsTheLedger) {
    // The herbs start 10 short of the limit, so small additions soon meet a full stack.
    Load({{"GOLD", 500, 1}, {"HERB", 99'999'990, 1}});
    std::mt19937 rng(20);
    // Values are drawn from short lists of edge cases, because a uniform draw would hardly ever
    // hit 0, -1 or the stack limit.
    auto pick = [&](std::initializer_list<int64_t> values) { return *(values.begin() + rng() % values.size()); };
    const char* names[] = {"HERB", "GOLD", "SWORD", "GEM", "WATER"};
    auto randomItem = [&] {
        TItemData d = Item(names[rng() % std::size(names)]);
        d.Count = int32_t(pick({-1, 0, 1, 3, 7, 99'999'999, 100'000'000, 100'000'001}));
        d.Color = uint8_t(1 + rng() % 2);
        return d;
    };
    int done = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const ItemLedger before = Ledger();
        // -1 and 30 lie just outside the slots and must be refused by every call that takes a
        // slot.
        const int32_t slot = int32_t(pick({-1, 0, 1, 2, 5, 29, 30}));
        // It stays empty unless the call reports success, so the one comparison after the switch
        // also proves that refused calls moved nothing.
        ItemLedger meant;
        bool ok = false;
        switch (rng() % 7) {
        case 0: {
            const TItemData d = randomItem();
            if ((ok = inv->AddItem(d))) meant = ItemLedger().Add(d);
            break;
        }
        case 1: {
            const TItemData d = randomItem();
            if ((ok = inv->AddItemAt(slot, d))) meant = ItemLedger().Add(d);
            break;
        }
        case 2: {
            const int32_t count = int32_t(pick({-1, 0, 1, 2, 50, 100'000'000}));
            // The item is copied before the call, since a slot that is emptied no longer tells
            // what it held. Indexes outside the slots get an empty item, as they cannot be read.
            const TItemData held = slot >= 0 && slot < 30 ? Slot(slot) : TItemData{};
            if ((ok = inv->DeleteItem(slot, count, TItemData{}))) {
                TItemData gone = held;
                gone.Count = -count;
                meant = ItemLedger().Add(gone);
            }
            break;
        }
        case 3: {
            const TItemData d = randomItem();
            // The first slot of that name holding enough gives them, whatever its colour.
            TItemData gone;
            // The giving slot is predicted before the call and with its own colour, because
            // DeleteItemByData may take from a stack of another colour than the one asked for.
            for (const TItemData& s : inv->Slots())
                if (s.Name.View() == d.Name.View() && s.Count >= d.Count) {
                    gone = s;
                    break;
                }
            gone.Count = -d.Count;
            if ((ok = inv->DeleteItemByData(d))) meant = ItemLedger().Add(gone);
            break;
        }
        // A swap leaves `meant` empty: the ledger counts what is carried, not where it lies.
        case 4: ok = inv->SwapSlots(slot, int32_t(rng() % 30)); break;
        case 5: {
            const int32_t amount = int32_t(pick({-5, 0, 1, 100, 600}));
            if ((ok = inv->PayMoney(amount))) meant = ItemLedger({}, -amount);
            break;
        }
        // The lock flips now and then, so stretches of the sequence run with every other operation
        // expected to be refused. Slots() still shows the real contents meanwhile.
        case 6: inv->SetLocked(!inv->IsLocked()); break;
        }
        done += ok;
        ASSERT_EQ(Ledger() - before, meant);
        for (const TItemData& s : inv->Slots()) {
            if (s.Name.Empty()) continue;
            ASSERT_TRUE(s.Count >= 1 && s.Count <= THaveItemClass::kMaxStack) << s.Count;
        }
    }
    // Without this, an inventory that refused everything would pass all the checks above.
    EXPECT_GT(done, 300);  // the sequence did move things
}

// ---- the lock

TEST_F(HaveItemTest, LockedInventoryRefusesEveryChangeAndHoldsNothing) {
    const std::initializer_list<harness::RecordItem> start = {
        {"GOLD", 1000, 1}, {"HERB", 5, 1}, {"WATER", 1, 1, 100, 60}, {"SCROLL", 1, 1}, {"SWORD", 1, 1}};
    Load(start);
    THaveItemClass copy(*user, user->SendClass);
    // The copy is filled before the lock is set, because a locked inventory is refused as a
    // source.
    ASSERT_TRUE(copy.Settle(*inv, "", ""));
    inv->SetLocked(true);
    const ItemLedger before = Ledger();
    TItemData out;
    // Every entry returns true if the call changed or found anything. FillWater and FindRoomFor
    // are compared with 0 because they answer -1 for nothing, and the water stands at 60 of 100 so
    // that there would be something to fill.
    const std::pair<const char*, std::function<bool()>> refused[] = {
        {"AddItem", [&] { return inv->AddItem(Item("HERB")); }},
        {"AddItemAt", [&] { return inv->AddItemAt(9, Item("SWORD")); }},
        {"DeleteItem", [&] { return inv->DeleteItem(1, 1, TItemData{}); }},
        {"DeleteSlot", [&] { return inv->DeleteSlot(1); }},
        {"DeleteItemByData", [&] { return inv->DeleteItemByData(Item("HERB")); }},
        {"DeleteItemByName", [&] { return inv->DeleteItemByName("HERB"); }},
        {"DeleteKindItems", [&] { return inv->DeleteKindItems(); }},
        {"DeleteAllItems", [&] { return inv->DeleteAllItems(); }},
        {"SwapSlots", [&] { return inv->SwapSlots(0, 1); }},
        {"PayMoney", [&] { return inv->PayMoney(10); }},
        {"SetDurabilityByName", [&] { return inv->SetDurabilityByName("WATER", 1); }},
        {"FillWater", [&] { return inv->FillWater() >= 0; }},
        {"TakeOneOfKind", [&] { return inv->TakeOneOfKind(13, out); }},
        {"ViewItem", [&] { return inv->ViewItem(0, out); }},
        {"HasItem", [&] { return inv->HasItem(Item("HERB")); }},
        {"HasItemCount", [&] { return inv->HasItemCount(Item("HERB"), 1); }},
        {"ItemExists", [&] { return inv->ItemExists("HERB"); }},
        {"GetItemCount", [&] { return inv->GetItemCount("HERB") != 0; }},
        {"GetMoney", [&] { return inv->GetMoney() != 0; }},
        {"FindRoomFor", [&] { return inv->FindRoomFor(Item("HERB")) >= 0; }},
    };
    for (const auto& [name, op] : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(op());
        // The ledger is checked after each call, so a change is blamed on the operation that made
        // it.
        EXPECT_EQ(Ledger() - before, ItemLedger{});
    }
    // Durability is not part of a ledger key, so the effect of SetDurabilityByName and FillWater
    // has to be checked on the slot.
    EXPECT_EQ(Slot(2).CurDurability, 60);
    EXPECT_TRUE(SentSlots().empty());
    EXPECT_TRUE(reports.empty());

    // The real slots are what a save writes.
    TDBRecord saved{};
    inv->SaveToRecord(saved);
    EXPECT_EQ(ItemLedger().AddRecord(saved), before);

    // A locked inventory is no source to settle from, but its window's commit settles into it.
    EXPECT_FALSE(copy.Settle(*inv, "", ""));
    EXPECT_TRUE(inv->Settle(copy, K("@쌈지"), ""));
    EXPECT_EQ(Ledger(), before);
    // The commit names a box, but nothing differs between copy and inventory, so there is no line
    // to send.
    EXPECT_TRUE(reports.empty());
}

TEST_F(HaveItemTest, TimedItemsWaitWhileLockedAndCatchUpAfter) {
    Load({{"WATER", 1, 1, 200, 200}});
    const uint32_t start = CurTick();
    inv->SetLocked(true);
    // Twenty updates, 100 ticks apart, pass four times the water's interval. None may take
    // durability, and none may mark a step as done either, or the catch-up below would come out
    // short.
    for (uint32_t t = 1; t <= 20; ++t) inv->Update(start + t * 100);  // 2000 ticks under the lock
    EXPECT_EQ(Slot(0).CurDurability, 200);
    inv->SetLocked(false);
    inv->Update(start + 2000);
    // Four runs of 500 ticks were due, each takes 50: the container is just empty.
    EXPECT_EQ(Slot(0).CurDurability, 0);
    EXPECT_EQ(Slot(0).Name.View(), "WATER");
}

// The player's update runs the inventory's step only when one is due, so every change that
// makes one due must be seen there: the load, each step, a charm arriving or leaving (also
// inside a step), the removal by kind and the end of the lock.
TEST_F(HaveItemTest, ThePlayersUpdateTakesEachInventoryStepWhenItIsDue) {
    Load({{"WATER", 1, 1, 200, 200}});
    const uint32_t start = CurTick();
    // The maximum before any charm is the base; the rows state only what is added to it.
    const int32_t life = user->Attrib->GetMaxLife();
    struct Row {
        const char* name;
        // Ticks after the start. The change is made at that time and before the player's update;
        // the last two fields are what holds after the update.
        uint32_t at;
        std::function<void()> change;
        int32_t water, lifeAdded;
    };
    // Water falls by 50 at 500, 1000 and 1500. A charm bought at 700 lasts through the step at
    // 1000 and goes in the one at 1500. After the lock, the steps of 2000 and 2500 are both owed:
    // 100 in all, but only 50 is left, so the water stops at 0.
    const std::vector<Row> rows = {
        {"the first step waits for its interval after the load", 499, nullptr, 200, 0},
        {"the first step", 500, nullptr, 150, 0},
        {"a charm arrives: its bonus at once", 700, [&] { ASSERT_TRUE(inv->AddItem(Item("CHARM"))); }, 150, 40},
        {"the next step waits for its interval", 999, nullptr, 150, 40},
        {"the next step", 1000, nullptr, 100, 40},
        {"the charm is used up in a step", 1500, nullptr, 50, 40},
        {"its bonus leaves at the next update", 1501, nullptr, 50, 0},
        {"another charm", 1600, [&] { ASSERT_TRUE(inv->AddItem(Item("CHARM"))); }, 50, 40},
        {"removed by kind", 1601, [&] { ASSERT_TRUE(inv->DeleteKindItems()); }, 50, 0},
        {"locked", 1700, [&] { inv->SetLocked(true); }, 50, 0},
        {"the due step waits for the lock", 2500, nullptr, 50, 0},
        {"unlocked: the missed steps are made up", 2600, [&] { inv->SetLocked(false); }, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TickClock::SetTicks(start + r.at);
        if (r.change) r.change();
        // The call goes to the player and not to the inventory, as the test is about the player
        // noticing that a step is due.
        user->Update(CurTick());
        const int32_t water = inv->FindKindSlot(35);
        // The search must succeed before its result is used, since Slot does not check the index.
        ASSERT_GE(water, 0);
        EXPECT_EQ(Slot(water).CurDurability, r.water);
        EXPECT_EQ(user->Attrib->GetMaxLife() - life, r.lifeAdded);
    }
}

// ---- item reports

struct ReportCase {
    // Price times count decides at colour 1: 249 is left out, 250 is sent, and so is 125 x 2.
    // Colour 2 is sent even at price 1, but never without a drop name. 2,000,000,000 x 2 does not
    // fit 32 bits and must still count as large.
    int32_t price, count;
    uint8_t color;
    const char* dropName;
    bool reported;
};

TEST_F(HaveItemTest, ItemLinesForArrivalsAndDepartures) {
    const ReportCase cases[] = {
        {249, 1, 1, "Doyun", false}, {250, 1, 1, "Doyun", true},           {1, 1, 2, "Doyun", true},
        {1000, 1, 2, "", false},     {2'000'000'000, 2, 1, "Doyun", true}, {125, 2, 1, "Doyun", true},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.price) + " x " + std::to_string(c.count) + " colour " + std::to_string(c.color) +
                     " " + c.dropName);
        Load({});
        TItemData d = Item("HERB", c.count);
        d.Price = c.price;
        d.Color = c.color;
        d.DropName.Set(c.dropName);
        d.DropServerId = 3;
        d.DropX = 40;
        d.DropY = 41;
        d.DropText.Set("field");
        ASSERT_TRUE(inv->AddItem(d));
        // The item passed as the third argument supplies the drop name and place for the departure
        // line.
        ASSERT_TRUE(inv->DeleteItem(0, c.count, d));
        if (!c.reported) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        const std::string counted = "HERB:0:0," + std::to_string(c.count) + ",3,40,41,field,10.1.2.3,";
        // The arrival runs from the drop name to the owner and the departure the other way round;
        // the rest of the two lines is the same.
        EXPECT_EQ(reports, (std::vector<std::string>{std::string(c.dropName) + ",Hanul," + counted,
                                                     "Hanul," + std::string(c.dropName) + "," + counted}));
    }
    // DeleteItemByData reports the item it was given, DeleteSlot the slot's own, AddItemAt nothing.
    Load({});
    // At a price of 1000 the sword is well above the limit, so silence after AddItemAt is due to
    // the call and not to the value.
    TItemData sword = Item("SWORD");
    sword.DropName.Set("Doyun");
    ASSERT_TRUE(inv->AddItemAt(4, sword));
    EXPECT_TRUE(reports.empty());
    ASSERT_TRUE(inv->AddItemAt(5, sword));
    TItemData used = sword;
    used.DropName.Set(K("@사용"));
    // The first matching sword, in slot 4, goes. The line carries the name from `used`, not the
    // one stored in the slot, and slot 5 is left for DeleteSlot.
    ASSERT_TRUE(inv->DeleteItemByData(used));
    ASSERT_TRUE(inv->DeleteSlot(5));
    EXPECT_EQ(reports, (std::vector<std::string>{"Hanul," + std::string(K("@사용")) + ",SWORD:0:0,1,0,0,0,,10.1.2.3,",
                                                 "Hanul,Doyun,SWORD:0:0,1,0,0,0,,10.1.2.3,"}));

    // Without an owner name nothing is reported either.
    THaveItemClass copy(*user, user->SendClass);
    // Colour 2 and a drop name would be enough for a line in the player's own inventory; only the
    // missing owner name keeps this one back.
    TItemData d = Item("HERB", 1);
    d.Color = 2;
    d.DropName.Set("Doyun");
    reports.clear();
    EXPECT_TRUE(copy.AddItem(d));
    EXPECT_TRUE(reports.empty());
}

TEST_F(HaveItemTest, SettleReportsWhatLeftAndArrivedWithPartialCounts) {
    Load({{"HERB", 5, 1}, {"SWORD", 1, 1}, {"GOLD", 100, 1}});
    THaveItemClass copy(*user, user->SendClass);
    ASSERT_TRUE(copy.Settle(*inv, "", ""));  // the window's copy: no reports
    EXPECT_TRUE(reports.empty());
    // In the window 3 herbs and the sword leave, 2 gems and 50 gold arrive.
    ASSERT_TRUE(copy.DeleteItem(0, 3, TItemData{}));
    ASSERT_TRUE(copy.DeleteItem(1, 1, TItemData{}));
    ASSERT_TRUE(copy.AddItem(Item("GEM", 2)));
    ASSERT_TRUE(copy.AddItem(Item("GOLD", 50)));
    // Taken from the player's inventory, which the changes to the copy have not touched yet.
    const ItemLedger before = Ledger();

    inv->SetLocked(true);
    ASSERT_TRUE(inv->Settle(copy, K("@쌈지"), "Keeper"));
    inv->SetLocked(false);
    // The commit moves the net difference: 3 of 5 herbs and the sword out, 2 gems and 50 gold in.
    EXPECT_EQ(Ledger() - before, (ItemLedger{{{Key("HERB"), -3}, {Key("SWORD"), -1}, {Key("GEM"), 2}}, 50}));
    const std::string box = K("@쌈지");
    const std::vector<std::string> expected = {
        "Hanul," + box + ",HERB:0:0,3,0,0,0,10.1.2.3,Keeper,",  // 5 matched against 2
        "Hanul," + box + ",SWORD:0:0,1,0,0,0,10.1.2.3,Keeper,", box + ",Hanul,GEM:0:0,2,0,0,0,Keeper,10.1.2.3,",
        box + ",Hanul,GOLD:0:0,50,0,0,0,Keeper,10.1.2.3,",  // 150 matched against 100
    };
    // Departures come first, then arrivals. Three herbs are worth only 30, far under the 250 that
    // a plain AddItem needed above, and still get their line.
    EXPECT_EQ(reports, expected);
}

// ---- timed items

TEST_F(HaveItemTest, EachTimedKindWhenUsedUp) {
    // Each timed item is one step from its end: the water has 50 left and loses 50, the others
    // have 100 and lose 100. Herbs and sword are not timed.
    Load({{"WATER", 1, 1, 100, 50},
          {"CHARM", 1, 1, 100, 100},
          {"REGAIN", 1, 1, 100, 100},
          {"TICKET", 1, 1, 100, 100},
          {"TICKET2", 1, 1, 100, 100},
          {"HERB", 3, 1},
          {"SWORD", 1, 1}});
    EXPECT_TRUE(inv->WaterFlag());
    EXPECT_TRUE(inv->RegainFlag());
    const ItemLedger before = Ledger();
    // The time is handed in as an argument, so one call reaches the step without moving the clock.
    inv->Update(CurTick() + 500);
    EXPECT_EQ(Slot(0).CurDurability, 0);
    EXPECT_EQ(Slot(0).Name.View(), "WATER");
    EXPECT_FALSE(inv->WaterFlag());
    EXPECT_FALSE(inv->RegainFlag());
    // FillWater answers 0 for this refill and -1 once the container is already full, so 0 must not
    // be read as failure.
    EXPECT_EQ(inv->FillWater(), 0);  // the emptied container fills up again
    EXPECT_EQ(Slot(0).CurDurability, 100);
    EXPECT_TRUE(inv->WaterFlag());
    EXPECT_EQ(inv->FillWater(), -1);
    for (int32_t i = 1; i <= 5; ++i) EXPECT_TRUE(Slot(i).Name.Empty()) << i;  // the ticket took the herbs too
    // The water container and the sword are absent from the difference because they stay. All
    // three herbs go, though the ticket's row says HERB:1.
    EXPECT_EQ(
        Ledger() - before,
        (ItemLedger{
            {{Key("CHARM"), -1}, {Key("REGAIN"), -1}, {Key("TICKET"), -1}, {Key("TICKET2"), -1}, {Key("HERB"), -3}}}));
    std::vector<std::string> texts;
    for (const auto& r : world.Records(7))
        if (auto* c = std::get_if<harness::SmChatMessage>(&r)) texts.push_back(c->Text);
    // The message uses the view name, so TICKET2 appears as Ticket Two.
    auto usedUp = [](std::string_view name) {
        return FormatText(TranslateText(K("%s의 내구성이 다되었습니다")), {name});
    };
    // The lines follow the slot order, and the water has a text of its own because it is empty but
    // not gone.
    EXPECT_EQ(texts, (std::vector<std::string>{TranslateText(K("물이 다 떨어졌습니다")), usedUp("Charm"),
                                               usedUp("Regain"), usedUp("Ticket"), usedUp("Ticket Two")}));
}

// ---- what carried items give

TEST_F(HaveItemTest, KindRulesFeedTheAttributes) {
    Load({});
    TAttribClass& attrib = *user->Attrib;
    const int32_t life = attrib.GetMaxLife(), head = attrib.GetMaxHeadLife();
    // The bonus is added to a zeroed total, so the result is what the carried items give and
    // nothing else.
    auto avoidBonus = [&] {
        TLifeData total{};
        attrib.AddItemBonusTo(total);
        return total.Avoid;
    };

    // Life charms raise the maxima at the next update, and lower them again when they leave.
    ASSERT_TRUE(inv->AddItem(Item("CHARM")));
    ASSERT_TRUE(inv->AddItem(Item("CHARM")));
    // Adding a charm does not touch the maximum by itself; the next update does, even with no time
    // passed. Two charms give 2 x 40 = 80.
    EXPECT_EQ(attrib.GetMaxLife(), life);
    inv->Update(CurTick());
    EXPECT_EQ(attrib.GetMaxLife(), life + 80);
    EXPECT_EQ(attrib.GetMaxHeadLife(), head + 80);
    ASSERT_TRUE(inv->DeleteItem(0, 1, TItemData{}));
    inv->Update(CurTick());
    EXPECT_EQ(attrib.GetMaxLife(), life + 40);

    // The first bonus item alone gives its life data; it goes only with the last one.
    ASSERT_TRUE(inv->AddItem(Item("BONUS")));
    EXPECT_EQ(avoidBonus(), 7);
    ASSERT_TRUE(inv->AddItem(Item("BONUS")));
    ASSERT_TRUE(inv->DeleteItem(inv->FindKindSlot(42), 1, TItemData{}));
    // Still 7 and not 0: the remaining item takes over. With both carried it would not have been
    // 14 either.
    EXPECT_EQ(avoidBonus(), 7);
    ASSERT_TRUE(inv->DeleteItem(inv->FindKindSlot(42), 1, TItemData{}));
    EXPECT_EQ(avoidBonus(), 0);

    // A code item counts only beside the weapon of its code.
    const ItemLedger held = ItemLedger().AddInventory(*inv).AddWorn(*user->WearItem);
    ASSERT_TRUE(user->WearItem->PutOn(Item("CODESWORD"), false));
    // PutOn wears the item it is given and takes nothing from the inventory, so the sum over both
    // grows by exactly this one sword.
    EXPECT_EQ(ItemLedger().AddInventory(*inv).AddWorn(*user->WearItem) - held, (ItemLedger{{{Key("CODESWORD"), 1}}}));
    ASSERT_TRUE(inv->AddItem(Item("CODE")));
    // The code item and the worn sword both have attribute 199, and the 3 is the avoid value of
    // the code item's row. It applies at once, without an update.
    EXPECT_EQ(attrib.GetCodeItemLifeData().Avoid, 3);
    ASSERT_TRUE(inv->DeleteItem(inv->FindKindSlot(38), 1, TItemData{}));
    EXPECT_EQ(attrib.GetCodeItemLifeData().Avoid, 0);

    // Water and regain flags follow the carried containers.
    ASSERT_TRUE(inv->AddItem(Item("WATER")));
    ASSERT_TRUE(inv->AddItem(Item("REGAIN")));
    EXPECT_TRUE(inv->WaterFlag());
    EXPECT_TRUE(inv->RegainFlag());
    ASSERT_TRUE(inv->DeleteItemByName("WATER"));
    ASSERT_TRUE(inv->DeleteItemByName("REGAIN"));
    EXPECT_FALSE(inv->WaterFlag());
    EXPECT_FALSE(inv->RegainFlag());
}

// ---- the work copy

TEST_F(HaveItemTest, WorkCopyRunsNoKindRulesAndTheCommitRefreshes) {
    Load({{"BONUS", 1, 1}});
    TLifeData bonus{};
    user->Attrib->AddItemBonusTo(bonus);
    // Loading has already run the kind rules, so the bonus is active before the window opens;
    // otherwise its absence at the end would prove nothing.
    ASSERT_EQ(bonus.Avoid, 7);
    THaveItemClass copy(*user, user->SendClass);
    ASSERT_TRUE(copy.Settle(*inv, "", ""));
    EXPECT_TRUE(copy.IsWorkCopy());
    // In the window the bonus item goes into storage and a water container comes out.
    ASSERT_TRUE(copy.DeleteItem(0, 1, TItemData{}));
    EXPECT_TRUE(copy.AddItem(Item("WATER")));
    // The copy holds a water container but leaves its flag unset, so trying things out in a window
    // does not affect the player.
    EXPECT_FALSE(copy.WaterFlag());
    inv->SetLocked(true);
    EXPECT_TRUE(inv->Settle(copy, K("@쌈지"), ""));
    inv->SetLocked(false);
    EXPECT_FALSE(inv->WaterFlag());  // until the window's resend
    // Slot messages still waiting are thrown away, so that the count below belongs to the resend
    // alone.
    SentSlots();
    inv->ResendAll();
    // All 30 slots are sent, empty ones included, so the client also clears those that were
    // emptied in the window.
    EXPECT_EQ(SentSlots().size(), 30u);
    EXPECT_TRUE(inv->WaterFlag());
    TLifeData after{};
    user->Attrib->AddItemBonusTo(after);
    // The resend is also what runs the kind rules again. A commit without it would leave the
    // player with the bonus of an item that now lies in storage.
    EXPECT_EQ(after.Avoid, 0);
}

}  // namespace
