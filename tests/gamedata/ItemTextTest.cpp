/*
 * Checks the text form of an item, in which a name and its instance fields are joined by ':'.
 * Writing needs only the record, while reading looks the name up in the loaded table and then lays
 * the fields from the text over the table's record. A second form, called market here, carries the
 * price as an eighth field.
 */
#include "gamedata/svItem.h"

#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

namespace {
struct ItemText : ::testing::Test {
    testsupport::TempDir dir{true};
    TItemClass items;
    void SetUp() override {
        items.LoadItemsFromBytes(MakeTable("Name", TItemClass::ItemColumns(),
                                           {{"Sword", {{"Price", "70"}, {"Durability", "500"}, {"DamageBody", "9"}}}}));
    }
};
}  // namespace

TEST_F(ItemText, WriteThenReadGivesTheTableRecordWithTheInstanceFields) {
    TItemData a;
    ASSERT_TRUE(items.GetItemData("Sword", a));
    a.Color = 3;
    a.Count = 1;
    a.CurDurability = 321;
    a.Upgrade = 2;
    a.AddAttrib = 4;
    // Differs from the table's 70, so the price read back shows whether it came from the text or
    // from the table.
    a.Price = 999;
    // This field and the next two are not part of either text and must come back as 0.
    a.DropX = 5;
    a.DecTick = 77;
    a.AddAttribData.HandSpeed.Value = -4;
    EXPECT_EQ(TItemClass::ItemDataToString(a), "Sword:3:1:500:321:2:4");
    EXPECT_EQ(TItemClass::ItemDataToString2(a), "Sword:3:1:500:321:2:4:999");
    for (bool market : {false, true}) {
        TItemData b;
        std::string text = market ? TItemClass::ItemDataToString2(a) : TItemClass::ItemDataToString(a);
        ASSERT_TRUE(market ? items.GetItemDataByString2(text, b) : items.GetItemDataByString(text, b));
        EXPECT_EQ(b.Color, 3);
        EXPECT_EQ(b.CurDurability, 321);
        EXPECT_EQ(b.Upgrade, 2);
        EXPECT_EQ(b.AddAttrib, 4);
        EXPECT_EQ(b.Price, market ? 999 : 70);
        EXPECT_EQ(b.LifeData.DamageBody, 9);
        EXPECT_EQ(b.DropX, 0);
        EXPECT_EQ(b.DecTick, 0);
        EXPECT_EQ(b.AddAttribData.HandSpeed.Value, 0);
    }
    EXPECT_EQ(TItemClass::ItemDataToString(TItemData{}), ":0:0:0:0:0:0");
}

TEST_F(ItemText, ReadingShortOddAndUnknownTexts) {
    // Fields the text lacks become 0 rather than the table's figure, so plain "Sword" has
    // durability 0, not 500. Price comes from the table in the short form, but a market text
    // without it gives 0. Colour and added attribute wrap at 8 bits (300 to 44, 256 to 0), "x" and
    // "+4" read as 0, and parts past the last field are ignored.
    struct Case {
        const char* text;
        bool market, found;
        int color, count, durability, addAttrib, price;
    } cases[] = {
        {"Sword", false, true, 0, 0, 0, 0, 70},
        {"Sword:300:2:10:10:0:256", false, true, 44, 2, 10, 0, 70},
        {"Sword:1:1:1:1:1:1", true, true, 1, 1, 1, 1, 0},
        {"Sword:x:-3:+4: 5:0:7:8", true, true, 0, -3, 0, 7, 8},
        {"Sword:1:1:1:1:1:1:1:1:1", true, true, 1, 1, 1, 1, 1},
        {"Swo:rd:1", false, false, 0, 0, 0, 0, 0},
        {":0:0:0:0:0:0", false, false, 0, 0, 0, 0, 0},
        {"", true, false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TItemData d;
        // A leftover count, to show that a failed read also clears the record.
        d.Count = 55;
        bool ok = c.market ? items.GetItemDataByString2(c.text, d) : items.GetItemDataByString(c.text, d);
        EXPECT_EQ(ok, c.found) << c.text;
        EXPECT_EQ(d.Color, c.color) << c.text;
        EXPECT_EQ(d.Count, c.count) << c.text;
        EXPECT_EQ(d.Durability, c.durability) << c.text;
        EXPECT_EQ(d.AddAttrib, c.addAttrib) << c.text;
        EXPECT_EQ(d.Price, c.price) << c.text;
    }
    // A name holding ':' does not survive: it is cut at its first ':'.
    TItemData named;
    named.Name.Set("Sw:ord");
    EXPECT_EQ(TItemClass::ItemDataToString(named).substr(0, 7), "Sw:ord:");
    ScopedLogCapture log;
    TItemData d;
    EXPECT_FALSE(items.GetItemDataByString(TItemClass::ItemDataToString(named), d));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Item Not Found Sw"});
}

// Counts and prices from 2,100,000,000 up, and the negative end, come back as themselves.
TEST_F(ItemText, EveryThirtyTwoBitValueComesBack) {
    for (int32_t v : {2100000000, INT32_MAX, INT32_MIN, -1000000000, -1}) {
        TItemData a;
        ASSERT_TRUE(items.GetItemData("Sword", a));
        a.Count = v;
        a.Price = v;
        a.Durability = v;
        a.Upgrade = v;
        TItemData b;
        // The market form is needed here because the short one would return the table's price.
        ASSERT_TRUE(items.GetItemDataByString2(TItemClass::ItemDataToString2(a), b)) << v;
        EXPECT_EQ(b.Count, v);
        EXPECT_EQ(b.Price, v);
        EXPECT_EQ(b.Durability, v);
        EXPECT_EQ(b.Upgrade, v);
    }
}
