/*
 * Checks how the dynamic object table is read and searched. Tests build a table as text, load it
 * through the fixture and compare the typed record with the cells. Loading narrows numbers, splits
 * colon-separated cells and cuts long texts, and a cut is reported in the process-wide list of
 * data faults, which a test clears before the load it wants to judge. Lookup comes in two forms, a
 * silent one that returns a pointer and one that fills a record and logs a miss.
 */
#include "gamedata/svDynamicObject.h"

#include "common/gamedata/TableFixture.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

using namespace std::literals;

namespace {
std::string ObjectTable(const std::vector<FixtureRow>& rows) {
    return MakeTable("Name", TDynamicObjectClass::Columns(), rows);
}

// The folder must be declared before the table, because the table's constructor looks for its
// startup file and must find the test's empty folder.
struct DynamicObjectFixture : ::testing::Test {
    testsupport::TempDir dir{true};
    TDynamicObjectClass objects;  // no file in the test's folder: starts empty

    // Returns a reference to the record held by objects, so read it before the next load. If the
    // row is missing, the check fails and a static empty record is returned so the caller can go
    // on. ASSERT macros cannot be used here because they return without a value.
    const TDynamicObjectData& LoadOne(std::map<std::string, std::string> cells) {
        objects.LoadFromBytes(ObjectTable({{"Door", std::move(cells)}}));
        const TDynamicObjectData* d = objects.FindDynamicObject("Door");
        EXPECT_NE(d, nullptr);
        static const TDynamicObjectData empty{};
        return d ? *d : empty;
    }
};

// Pairs(2) gives 1:-1:2:-2: with a colon at the end, and the negative second number makes swapped
// coordinates visible.
std::string Pairs(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += std::to_string(i) + ":" + std::to_string(-i) + ":";
    return s;
}
}  // namespace

// Loading a file that does not exist still replaces the table: the count goes from 1 to 0 and one
// log line repeats the path as it was given.
TEST_F(DynamicObjectFixture, StartsEmptyWithoutFileAndMissingFileClears) {
    ScopedLogCapture log;
    EXPECT_EQ(objects.Count(), 0);
    objects.LoadFromBytes(ObjectTable({{"Door", {}}}));
    ASSERT_EQ(objects.Count(), 1);
    objects.LoadFromFile(".\\Init\\NoSuch.Sdb");
    EXPECT_EQ(objects.Count(), 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{".\\Init\\NoSuch.Sdb not found: its table starts empty"});
}

TEST_F(DynamicObjectFixture, LoadsTheStartupFileByItsSpelling) {
    dir.Write("Init/DynamicObject.Sdb", ObjectTable({{"Door", {{"Life", "9"}}}, {"Chest", {}}}));
    // Constructed after the file is written, because the constructor does the reading. The
    // fixture's own table was built earlier, without a file.
    TDynamicObjectClass loaded;
    ASSERT_EQ(loaded.Count(), 2);
    ASSERT_NE(loaded.FindDynamicObject("Door"), nullptr);
    EXPECT_EQ(loaded.FindDynamicObject("Door")->Life, 9);
}

TEST_F(DynamicObjectFixture, EveryColumnLandsInItsField) {
    // The fault list is shared, so clearing it ties the empty check at the end to this load alone.
    ClearDataFaults();
    // Number cells are narrowed to their field: Kind 300 keeps the low byte 44, and Shape 70000
    // keeps the low 16 bits, 4464. None of this, nor the unreadable sound number or the extra
    // parts after a second colon, is recorded as a data fault.
    const TDynamicObjectData& d = LoadOne({
        {"ViewName", "Old door"},
        {"Kind", "300"},
        {"Shape", "70000"},
        {"Life", "-5"},
        {"Armor", "12"},
        {"SOUNDEVENT", "7"},
        {"SOUNDSPECIAL", "7:3:9"},
        {"SoundStart", "x:4"},
        {"SoundDie", "11:12"},
        {"SStep0", "1:2"},
        {"SStep1", "3:4"},
        {"SStep2", "5:6"},
        {"EStep0", "7:8"},
        {"EStep1", "9:10"},
        {"EStep2", "11:12"},
        {"EventItem", "Key:3:junk"},
        {"EventDropItem", "Gem: 2"},
        {"EventSay", "open"},
        {"EventAnswer", "yes"},
        {"boRemove", "TRUE"},
        {"OpennedInterval", "100"},
        {"RegenInterval", "200"},
        {"KeepInterval", "300"},
        {"boRandom", "True"},
        {"Damage", "40"},
        {"EffectColor", "6"},
        {"EventType", "3"},
        {"ShowInterval", "50"},
        {"HideInterval", "60"},
        {"boBlock", "TRUE"},
        {"boMinimapShow", "TRUE"},
    });
    EXPECT_EQ(d.Name, "Door");
    EXPECT_EQ(d.ViewName, "Old door");
    EXPECT_EQ(d.Kind, 44);
    EXPECT_EQ(d.Shape, int16_t(70000 & 0xFFFF));
    EXPECT_EQ(d.Life, -5);
    EXPECT_EQ(d.Armor, 12);
    // A missing parameter reads 0, a third part is ignored, and a number that cannot be read
    // becomes 0 without disturbing the one after it.
    const std::pair<const TSoundData*, std::pair<int, int>> sounds[] = {
        {&d.SOUNDEVENT, {7, 0}}, {&d.SOUNDSPECIAL, {7, 3}}, {&d.SoundStart, {0, 4}}, {&d.SoundDie, {11, 12}}};
    for (const auto& [s, want] : sounds) {
        EXPECT_EQ(s->SoundNumber, want.first);
        EXPECT_EQ(s->SoundParam, want.second);
    }
    // The step cells stay text as written, unlike the sound cells, which use the same two-part
    // form but are split into numbers.
    const char* steps[2][3] = {{"1:2", "3:4", "5:6"}, {"7:8", "9:10", "11:12"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.SStep[i], steps[0][i]) << i;
        EXPECT_EQ(d.EStep[i], steps[1][i]) << i;
    }
    EXPECT_EQ(d.EventItem.Name, "Key");
    EXPECT_EQ(d.EventItem.Count, 3);
    EXPECT_EQ(d.EventDropItem.Name, "Gem");
    EXPECT_EQ(d.EventDropItem.Count, 2);
    EXPECT_EQ(d.EventSay, "open");
    EXPECT_EQ(d.EventAnswer, "yes");
    EXPECT_EQ(d.boRemove, 1);
    EXPECT_EQ(d.OpennedInterval, 100);
    EXPECT_EQ(d.RegenInterval, 200);
    EXPECT_EQ(d.KeepInterval, 300);
    EXPECT_EQ(d.boRandom, 0);  // only "TRUE" is true
    EXPECT_EQ(d.Damage, 40);
    EXPECT_EQ(d.EffectColor, 6);
    EXPECT_EQ(d.EventType, 3);
    EXPECT_EQ(d.ShowInterval, 50);
    EXPECT_EQ(d.HideInterval, 60);
    EXPECT_EQ(d.boBlock, 1);
    EXPECT_EQ(d.boMinimapShow, 1);
    EXPECT_TRUE(DataFaults().empty());
}

// A pair ends the list when both of its numbers are zero, so 1:0 and 0:1 are kept and the 2:2
// behind 0:0 is dropped. The zero test looks at the numbers before they are cut to a signed byte:
// 256:0 is stored as two zeros but reading continues. In the same narrowing 200 becomes -56 and
// -129 becomes 127.
TEST_F(DynamicObjectFixture, GuardPosEndsAtTheFirstZeroPairAndKeepsTwenty) {
    struct Case {
        std::string cell;
        std::vector<std::pair<int, int>> cells;
    };
    std::vector<std::pair<int, int>> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back({i, -i});
    const Case cases[] = {
        {"1:0:0:1:0:0:2:2", {{1, 0}, {0, 1}}},
        {"0:0:1:1", {}},
        {"", {}},
        {Pairs(25), twenty},
        {"200:3:-129:128", {{-56, 3}, {127, -128}}},  // low bytes
        {"4", {{4, 0}}},                              // a missing y reads 0
        {" 5:x:6:6", {{5, 0}, {6, 6}}},               // blank-tolerant numbers, junk reads 0
        {"256:0:1:1", {{0, 0}, {1, 1}}},              // (256, 0) does not end the list
    };
    for (const Case& c : cases) {
        const TDynamicObjectData& d = LoadOne({{"GuardPos", c.cell}});
        std::vector<std::pair<int, int>> got, want = c.cells;
        for (int i = 0; i < 20; ++i) got.push_back({d.GuardX[i], d.GuardY[i]});
        // Padding to twenty also checks that the unused slots are zero, which matters because the
        // same table object is loaded again for each case.
        want.resize(20, {0, 0});
        EXPECT_EQ(got, want) << c.cell;
    }
}

// Each text field has its own limit: 20 bytes for ViewName and the steps, 64 for EventSay and 18
// for an event item's name. Cutting the view name at 20 would split a two-byte character, so 19
// bytes remain: the letter and nine whole characters.
TEST_F(DynamicObjectFixture, LongTextsAreCutOnACharacterBoundaryExceptTheName) {
    const std::string korean = "\xB0\xA1";  // one CP949 character, two bytes
    std::string view = "a";
    for (int i = 0; i < 14; ++i) view += korean;
    view += "b";  // 30 bytes; byte 20 is the lead byte of the tenth character
    const std::string longName(30, 'N');
    using Field = std::string_view (*)(const TDynamicObjectData&);
    // The accessor is a plain function pointer, which the captureless lambdas convert to. The view
    // it returns points into the loaded record, so it is compared before another load.
    struct Case {
        std::string column, cell, kept;
        Field field;
    };
    const Case cases[] = {
        {"ViewName", view, view.substr(0, 19), [](const TDynamicObjectData& d) { return d.ViewName.View(); }},
        {"SStep1", std::string(25, 's'), std::string(20, 's'),
         [](const TDynamicObjectData& d) { return d.SStep[1].View(); }},
        {"EventSay", std::string(70, 'y'), std::string(64, 'y'),
         [](const TDynamicObjectData& d) { return d.EventSay.View(); }},
        {"EventItem", std::string(25, 'k') + ":1", std::string(18, 'k'),
         [](const TDynamicObjectData& d) { return d.EventItem.Name.View(); }},
    };
    for (const Case& c : cases) {
        ClearDataFaults();
        EXPECT_EQ(c.field(LoadOne({{c.column, c.cell}})), c.kept) << c.column;
        // A cut text leaves exactly one fault, and that fault names the column.
        ASSERT_EQ(DataFaults().size(), 1u) << c.column;
        EXPECT_NE(DataFaults()[0].find(c.column), std::string::npos) << DataFaults()[0];
    }

    ClearDataFaults();
    // A name over 18 bytes is reported but kept whole, since it is the key: the object can still
    // be found by all 30 letters.
    objects.LoadFromBytes(ObjectTable({{longName, {}}, {std::string(18, 'M'), {}}}));
    const TDynamicObjectData* d = objects.FindDynamicObject(longName);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Name, longName);
    ASSERT_EQ(DataFaults().size(), 1u);  // the 18-byte name is fine
    EXPECT_NE(DataFaults()[0].find(longName), std::string::npos);
}

TEST_F(DynamicObjectFixture, EmptyEventItemsStayZero) {
    const TDynamicObjectData& d = LoadOne({{"EventItem", ""}, {"EventDropItem", ""}});
    EXPECT_TRUE(d.EventItem.Name.Empty());
    EXPECT_EQ(d.EventItem.Count, 0);
    EXPECT_TRUE(d.EventDropItem.Name.Empty());
    EXPECT_EQ(d.EventDropItem.Count, 0);
}

// Names are compared with case, so door does not match Door. The pointer lookup misses silently,
// while the filling lookup adds a log line.
TEST_F(DynamicObjectFixture, LookupIsExactAndAMissZeroFillsAndLogs) {
    objects.LoadFromBytes(ObjectTable({{"Door", {{"Life", "9"}}}, {"Chest", {{"Life", "4"}}}}));
    ScopedLogCapture log;
    TDynamicObjectData out;
    ASSERT_TRUE(objects.GetDynamicObjectData("Chest", out));
    EXPECT_EQ(out.Life, 4);
    EXPECT_EQ(objects.FindDynamicObject("door"), nullptr);
    EXPECT_TRUE(log.Lines().empty());

    // The record still holds Chest with Life 4, so the empty name and zero life show that the miss
    // cleared it.
    EXPECT_FALSE(objects.GetDynamicObjectData("door", out));
    EXPECT_TRUE(out.Name.Empty());
    EXPECT_EQ(out.Life, 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "DynamicObjectData Not Found  door");
}

TEST_F(DynamicObjectFixture, HostileBytesLoadWithoutHarm) {
    // The inputs run from no bytes at all to a number too large for its field. The last one
    // contains a zero byte, and the sv suffix keeps the text behind it, where a plain literal
    // would end at that byte.
    const std::string cases[] = {
        "",
        "Name\r\n",
        ",,,,\r\n\r\n",
        std::string(5000, ':'),
        ObjectTable({{"Door", {{"GuardPos", std::string(200, ':')}, {"EventItem", ":::"}, {"Kind", "99999999999"}}}}),
        std::string("Name,GuardPos\r\nA,\xFF\xFF:\x00:9\r\nB\r\n"sv),
    };
    ScopedLogCapture log;
    for (const std::string& bytes : cases) {
        objects.LoadFromBytes(bytes);
        // The largest of these tables has two data rows, so a higher count would mean rows were
        // invented or left over from an earlier load.
        EXPECT_LE(objects.Count(), 2);
    }
}
