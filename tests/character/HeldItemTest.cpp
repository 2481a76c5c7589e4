// Held pieces keep their kind's record once and their own values per piece: every view is the
// whole record the piece was given, a save and a load give the record back byte for byte, and a
// replaced item table leaves what players hold as it was, with nothing left dangling.
#include "character/uHeldItem.h"
#include "character/uUserSub.h"
#include "common/PlayerFixture.h"
#include "common/gamedata/TableFixture.h"
#include "gamedata/svClass.h"
#include "gamedata/svJob.h"
#include "harness/CharacterRecord.h"
#include "harness/ItemLedger.h"
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<FixtureRow> Rows(const std::string& herbPrice, bool withSword) {
    std::vector<FixtureRow> rows = {
        {"GOLD", {{"Kind", "0"}, {"boDouble", "TRUE"}, {"Color", "1"}, {"Price", "1"}}},
        {"HERB", {{"ViewName", "Herb"}, {"Kind", "13"}, {"boDouble", "TRUE"}, {"Color", "1"}, {"Price", herbPrice}}},
        {"COAT",
         {{"ViewName", "Coat"},
          {"Kind", "6"},
          {"WearPos", "6"},
          {"WearShape", "16"},
          {"RoleType", "2"},
          {"boColoring", "TRUE"},
          {"Color", "3"},
          {"ArmorBody", "7"},
          {"Durability", "90"},
          {"Price", "300"}}},
        {"CHARM",
         {{"Kind", "36"},
          {"Durability", "100"},
          {"boDurability", "TRUE"},
          {"DecDelay", "500"},
          {"DecSize", "1"},
          {"cLife", "40"}}},
    };
    if (withSword)
        rows.push_back({"SWORD",
                        {{"ViewName", "Sword"},
                         {"Kind", "6"},
                         {"WearPos", "9"},
                         {"WearShape", "19"},
                         {"HitType", "1"},
                         {"DamageBody", "30"},
                         {"Durability", "100"},
                         {"Price", "1000"}}});
    return rows;
}

std::unique_ptr<TItemClass> Table(const std::string& herbPrice = "10", bool withSword = true) {
    auto t = std::make_unique<TItemClass>();
    t->LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(), Rows(herbPrice, withSword)));
    std::vector<FixtureRow> attrib;
    for (int r = 1; r <= 3; ++r)
        attrib.push_back({std::to_string(r), {{"BowAccuracy", std::to_string(r * 7) + ":2"}, {"ApproachAvoid", "4"}}});
    t->LoadAddAttribFromBytes(1, MakeTable("Index", TItemClass::AddAttribColumns(), attrib));  // worn at 6, role 2
    return t;
}

struct HeldItemTest : ::testing::Test, PlayerWorld {
    TManager* map1 = AddMap(1);
    std::unique_ptr<ScopedGlobal<TItemClass>> table = std::make_unique<ScopedGlobal<TItemClass>>(ItemClass, Table());
    TUser* user = nullptr;

    static TItemData Item(std::string_view name) {
        TItemData d;
        EXPECT_TRUE(ItemClass->GetItemData(name, d)) << name;
        return d;
    }
    // The whole record the load made of a saved piece before pieces shared their kind.
    static TItemData FullCopy(const harness::RecordItem& r) {
        TItemData d = Item(r.Name);
        d.Color = r.Color;
        d.Count = r.Count;
        d.Durability = r.MaxDurability;
        d.CurDurability = r.CurDurability;
        d.Upgrade = r.Upgrade;
        d.AddAttrib = r.AddAttrib;
        if (JobClass) JobClass->ApplyUpgradeBonus(d);
        ItemClass->GetAddAttribData(d);
        return d;
    }
    void Replace(std::unique_ptr<TItemClass> fresh) {
        table.reset();  // the old table is freed here
        table = std::make_unique<ScopedGlobal<TItemClass>>(ItemClass, std::move(fresh));
    }
    TDBRecord Enter(const harness::FullCharacter& c) {
        const std::vector<uint8_t> bytes = harness::BuildFullRecord(c);
        user = Login(7, bytes);
        EXPECT_NE(user, nullptr);
        TDBRecord rec{};
        std::memcpy(rec.data(), bytes.data(), rec.size());
        if (user) {
            user->HaveItem->LoadFromRecord(rec);
            user->WearItem->LoadFromRecord(rec);
        }
        Messages(7);
        return rec;
    }
    struct Views {
        std::vector<TItemData> have, worn;
        bool operator==(const Views&) const = default;
    };
    Views Held() const {
        Views v;
        TItemData d;
        for (int32_t i = 0; i < THaveItemClass::kSlotCount; ++i) {
            user->HaveItem->ViewItem(i, d);
            v.have.push_back(d);
        }
        for (int32_t i = 0; i < TWearItemClass::kSlotCount; ++i) {
            user->WearItem->ViewItem(i, d);
            v.worn.push_back(d);
        }
        return v;
    }
    static harness::FullCharacter Character() {
        harness::FullCharacter c;
        c.Login.Name = "Holder";
        c.Have[0] = {"GOLD", 5000, 1};
        c.Have[1] = {"HERB", 25, 4};
        c.Have[2] = {"COAT", 1, 9, 90, 61, 3, 2};
        c.Have[3] = {"SWORD", 1, 1, 100, 7, 1, 0};
        c.Have[5] = {"CHARM", 1, 1, 100, 55};
        c.Have[29] = {"HERB", 3, 2};
        c.Wear[3] = {"COAT", 1, 5, 80, 44, 2, 3};    // slot 6
        c.Wear[7] = {"SWORD", 1, 1, 100, 99, 4, 0};  // slot 9
        return c;
    }
};

// Every field a piece keeps apart from its kind, set alone and all together, and records whose
// kind fields differ from the table's: the view is the record handed in.
TEST_F(HeldItemTest, APieceShowsTheWholeRecordItWasGiven) {
    struct Case {
        const char* what;
        std::function<void(TItemData&)> change;
        bool onPlayer = true;  // a record of nonsense values stays out of the player's totals
    };
    const Case cases[] = {
        {"as the table has it", [](TItemData&) {}},
        {"count and colour", [](TItemData& d) { d.Count = 77, d.Color = 9; }},
        {"durabilities", [](TItemData& d) { d.Durability = 65000, d.CurDurability = -3; }},
        {"upgrade with its raised values", [](TItemData& d) { d.Upgrade = 3, d.LifeData.ArmorBody += 6; }},
        {"added attribute and its row", [](TItemData& d) { d.AddAttrib = 2, ItemClass->GetAddAttribData(d); }},
        {"timed step", [](TItemData& d) { d.DecTick = 123456; }},
        {"market price", [](TItemData& d) { d.Price = 999999; }},
        {"drop stamp",
         [](TItemData& d) {
             d.DropRace = 2, d.DropServerId = 3, d.DropX = 40, d.DropY = 50;
             d.DropName.Set("@Tokki"), d.DropText.Set("dropped");
         }},
        {"every byte", [](TItemData& d) { std::memset(static_cast<void*>(&d), 0x5b, sizeof d); }, false},
    };
    for (const Case& c : cases) {
        TItemData d = Item("COAT");
        c.change(d);
        THeldItem held;
        held.Set(d);
        EXPECT_TRUE(held.View() == d) << c.what;
        const THeldItem copied = held;
        EXPECT_TRUE(copied.View() == d) << c.what;
    }
    // The same through the inventory and the worn slots.
    harness::FullCharacter empty;
    empty.Login.Name = "Holder";
    Enter(empty);
    ASSERT_NE(user, nullptr);
    for (const Case& c : cases) {
        if (!c.onPlayer) continue;
        TItemData d = Item("COAT");
        c.change(d);
        d.Count = 1;
        TItemData seen;
        ASSERT_TRUE(user->HaveItem->AddItem(d)) << c.what;
        const int32_t slot = user->HaveItem->FindItemSlot("COAT");
        ASSERT_TRUE(user->HaveItem->ViewItem(slot, seen));
        EXPECT_TRUE(seen == d) << c.what;
        ASSERT_TRUE(user->HaveItem->DeleteSlot(slot));
        ASSERT_TRUE(user->WearItem->PutOn(d, false)) << c.what;
        ASSERT_TRUE(user->WearItem->ViewItem(6, seen));
        EXPECT_TRUE(seen == d) << c.what;
        ASSERT_TRUE(user->WearItem->TakeOff(6, false));
    }
}

TEST_F(HeldItemTest, PiecesOfOneKindShareOneRecord) {
    TItemData a = Item("HERB"), b = Item("HERB"), raised = Item("HERB");
    b.Count = 40, b.Color = 7, b.DropName.Set("Someone");
    raised.LifeData.Avoid = 3;
    THeldItem ha, hb, hr;
    ha.Set(a);
    const size_t kinds = THeldItem::SharedKindCount();
    hb.Set(b);
    EXPECT_TRUE(ha.SameKindRecord(hb));
    EXPECT_EQ(THeldItem::SharedKindCount(), kinds);
    hr.Set(raised);
    EXPECT_FALSE(ha.SameKindRecord(hr));
    // What a player costs beside the record: the slots are small, not whole records.
    EXPECT_LE(sizeof(THaveItemClass) + sizeof(TWearItemClass), 6u * 1024);
}

// The loaded slots equal what a whole copy of each saved piece was, and saving writes the
// record's item blocks back unchanged.
TEST_F(HeldItemTest, ALoadAndASaveGiveTheRecordBackByteForByte) {
    const harness::FullCharacter c = Character();
    const TDBRecord loaded = Enter(c);
    ASSERT_NE(user, nullptr);
    const Views v = Held();
    for (int32_t i = 0; i < THaveItemClass::kSlotCount; ++i)
        EXPECT_TRUE(v.have[size_t(i)] == (c.Have[size_t(i)].Name.empty() ? TItemData{} : FullCopy(c.Have[size_t(i)])))
            << "inventory slot " << i;
    harness::RecordItem coat = c.Wear[3], sword = c.Wear[7];
    EXPECT_TRUE(v.worn[6] == FullCopy(coat));
    EXPECT_TRUE(v.worn[9] == FullCopy(sword));

    TDBRecord saved = loaded;
    user->HaveItem->SaveToRecord(saved);
    user->WearItem->SaveToRecord(saved);
    EXPECT_TRUE(saved == loaded);
    // A second load of the saved record holds the same.
    user->HaveItem->LoadFromRecord(saved);
    user->WearItem->LoadFromRecord(saved);
    EXPECT_TRUE(Held() == v);
}

// The table is replaced while the player holds items (one kind changed, one gone): what he
// holds and what he is sent stay as they were until the next load, which reads the new table
// and drops the piece whose name it no longer knows, as a load always has.
TEST_F(HeldItemTest, AReplacedTableLeavesHeldPiecesAsTheyWere) {
    const TDBRecord loaded = Enter(Character());
    ASSERT_NE(user, nullptr);
    const Views before = Held();
    const harness::ItemLedger ledger = harness::ItemLedger().AddInventory(*user->HaveItem).AddWorn(*user->WearItem);
    user->HaveItem->ResendAll();
    const std::vector<ServerMessage> sentBefore = Messages(7);

    Replace(Table("55", false));
    EXPECT_TRUE(Held() == before);
    user->HaveItem->ResendAll();
    const std::vector<ServerMessage> sentAfter = Messages(7);
    ASSERT_EQ(sentAfter.size(), sentBefore.size());
    for (size_t i = 0; i < sentAfter.size(); ++i) EXPECT_EQ(sentAfter[i].Body, sentBefore[i].Body) << i;
    TDBRecord saved = loaded;
    user->HaveItem->SaveToRecord(saved);
    user->WearItem->SaveToRecord(saved);
    EXPECT_TRUE(saved == loaded);
    EXPECT_EQ(harness::ItemLedger().AddInventory(*user->HaveItem).AddWorn(*user->WearItem), ledger);

    // A herb of the new table joins the held stack, which keeps its own record.
    TItemData herb = Item("HERB");
    herb.Color = 4, herb.Count = 5;
    ASSERT_TRUE(user->HaveItem->AddItem(herb));
    TItemData seen;
    ASSERT_TRUE(user->HaveItem->ViewItem(1, seen));
    EXPECT_EQ(seen.Count, 30);
    EXPECT_EQ(seen.Price, 10);

    user->HaveItem->LoadFromRecord(saved);
    user->WearItem->LoadFromRecord(saved);
    EXPECT_FALSE(user->HaveItem->ViewItem(3, seen)) << "the sword is no longer known";
    EXPECT_FALSE(user->WearItem->ViewItem(9, seen));
    ASSERT_TRUE(user->HaveItem->ViewItem(1, seen));
    EXPECT_EQ(seen.Price, 55);
    EXPECT_TRUE(user->WearItem->ViewItem(6, seen));
}

}  // namespace
