/*
 * Exercises TUserStringDb, a table of comma-separated lines whose first usable line names the
 * columns and whose other lines are rows found by their first cell. A row stays raw text until one
 * of its cells is read or written; it is then split into cells, and flushing or saving turns the
 * cells back into a line. The tests follow that path in both directions, with damaged input,
 * refused names and a failed save. Complaints go to a fault list outside the table, so tests that
 * count them clear it first with ClearDataFaults.
 */
#include "common/FileSizeLimit.h"
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <map>

using testsupport::TempDir;

namespace {

std::vector<std::string> Columns(const TUserStringDb& db) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < db.FieldCount(); ++i) out.push_back(db.GetFieldName(i));
    return out;
}

std::vector<std::string> RowNames(TUserStringDb& db) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < db.Count(); ++i) out.push_back(db.GetIndexName(i));
    return out;
}

// Writes the table to a temporary file and returns the content. Cells edited but not yet flushed
// are part of the save, and a successful save also makes the path the table's FileName.
std::string SavedBytes(TUserStringDb& db) {
    TempDir dir;
    EXPECT_TRUE(db.SaveToFile(dir.File("t.sdb")));
    return dir.Read("t.sdb");
}

}  // namespace

TEST(UserStringDb, LoadsColumnsAndRowsOfEveryFileForm) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> columns, rows;
    };
    const std::vector<std::string> nameAB = {"Name", "A", "B"};
    // A line with an empty first cell is skipped before and after the header, so ",junk" does not
    // name the columns. In the zero byte case the first piece is 20 bytes and ends at "y,3": y is
    // kept and z is never read.
    const Case cases[] = {
        {"CR LF", "Name,A,B\r\nx,1,2\r\ny,3,4\r\n", nameAB, {"x", "y"}},
        {"LF", "Name,A,B\nx,1,2\ny,3,4", nameAB, {"x", "y"}},
        {"CR", "Name,A,B\rx,1,2\ry,3,4\r", nameAB, {"x", "y"}},
        {"mixed ends", "Name,A,B\r\nx,1,2\ry,3,4\n", nameAB, {"x", "y"}},
        {"trailing comma in header", "Name,A,B,\r\nx,1,2,\r\n", nameAB, {"x"}},
        {"empty column name", "Name,,B\r\nx\r\n", {"Name", "", "B"}, {"x"}},
        {"blank and comma lines anywhere",
         "\r\n,junk\r\nName,A,B\r\n\r\n,1,2\r\nx,1\r\n\n\r,\r\ny\r\n",
         nameAB,
         {"x", "y"}},
        {"zero byte ends the text",
         std::string("Name,A,B\r\nx,1,2\r\ny,3", 20) + std::string("\0\r\nz,5,6\r\n", 10),
         nameAB,
         {"x", "y"}},
        {"header only", "Name,A,B,\r\n", nameAB, {}},
        {"quoted-looking cells are literal", "Name,A\r\n\"q,1\r\n'r',\"2\"\r\n", {"Name", "A"}, {"\"q", "'r'"}},
    };
    for (const Case& c : cases) {
        TUserStringDb db;
        db.LoadFromBytes(c.bytes, "t.sdb");
        EXPECT_EQ(Columns(db), c.columns) << c.what;
        EXPECT_EQ(RowNames(db), c.rows) << c.what;
        EXPECT_EQ(db.FileName(), "t.sdb") << c.what;
    }
    // Quotes have no meaning here: the comma inside them still splits the text, and each half
    // keeps its own quote character.
    TUserStringDb quoted;
    quoted.LoadFromBytes("Name,A\r\n\"q,1\"\r\n", "t.sdb");
    EXPECT_EQ(quoted.GetFieldValueString("\"q", "A"), "1\"");
}

TEST(UserStringDb, FileWithoutUsableLineEmptiesTableAndKeepsName) {
    TUserStringDb db;
    db.LoadFromBytes("Name,A\r\nx,1\r\n", "first.sdb");
    // Each line here is blank or starts with a comma, so there is no header to take. The rows and
    // columns go, but the name of the first load stays.
    db.LoadFromBytes("\r\n,a,b\r\n\r\n", "second.sdb");
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.FieldCount(), 0);
    EXPECT_EQ(db.FileName(), "first.sdb");
}

TEST(UserStringDb, MissingFileKeepsTable) {
    TempDir dir(true);
    dir.Write("Init/Item.SDB", "Name,Price\r\nSword,100\r\n");
    TUserStringDb db;
    EXPECT_EQ(db.FileName(), "noname.sdb");
    db.LoadFromFile(".\\Init\\Item.SDB");
    EXPECT_EQ(db.FileName(), ".\\Init\\Item.SDB");
    // A load that finds no file changes neither the name nor the rows, so Sword can still be read.
    db.LoadFromFile(".\\Init\\Missing.SDB");
    EXPECT_EQ(db.FileName(), ".\\Init\\Item.SDB");
    EXPECT_EQ(db.GetFieldValueInteger("Sword", "Price"), 100);
}

TEST(UserStringDb, ReadsByExactRowAndAnyCaseColumn) {
    TempDir dir(true);  // the cells that hold no number are logged
    TUserStringDb db;
    db.LoadFromBytes(
        "Name,Num,Flag,Text\r\n"
        "Abc,12,TRUE,hello\r\n"
        "abc,-7,true,\r\n"
        "n1,x12,1,a b\r\n"
        "n2,2100000000,True\r\n"
        "n3, 5,TRUE \r\n",
        "t.sdb");
    struct Case {
        const char *row, *column;
        std::string text;
        int32_t integer;
        bool boolean;
    };
    // Only the exact text TRUE is true; "true", "True", "1" and "TRUE " are not. A number must
    // fill its cell without spaces, so " 5" reads as 0, and 2100000000 also reads as 0 though it
    // fits an int32_t.
    const Case cases[] = {
        {"Abc", "Num", "12", 12, false},       {"Abc", "NUM", "12", 12, false},   {"Abc", "num", "12", 12, false},
        {"abc", "Num", "-7", -7, false},       {"ABC", "Num", "", 0, false},      {"Abc", "Flag", "TRUE", 0, true},
        {"abc", "FLAG", "true", 0, false},     {"n1", "Num", "x12", 0, false},    {"n1", "Flag", "1", 1, false},
        {"n2", "Num", "2100000000", 0, false}, {"n2", "Flag", "True", 0, false},  {"n2", "Text", "", 0, false},
        {"n3", "Num", " 5", 0, false},         {"n3", "Flag", "TRUE ", 0, false}, {"Abc", "Text", "hello", 0, false},
        {"n1", "text", "a b", 0, false},       {"nobody", "Num", "", 0, false},   {"", "Num", "", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db.GetFieldValueString(c.row, c.column), c.text) << c.row << "/" << c.column;
        EXPECT_EQ(db.GetFieldValueInteger(c.row, c.column), c.integer) << c.row << "/" << c.column;
        EXPECT_EQ(db.GetFieldValueBoolean(c.row, c.column), c.boolean) << c.row << "/" << c.column;
    }
    EXPECT_EQ(db.GetRowIndex("abc"), 1);
    EXPECT_EQ(db.GetRowIndex("ABC"), -1);
    EXPECT_EQ(db.GetFieldIndex("tExT"), 3);
    EXPECT_EQ(db.GetFieldIndex("Text "), -1);
    ClearDataFaults();
}

TEST(UserStringDb, ACellThatHoldsNoNumberIsOneFaultNamingItsPlace) {
    TempDir dir(true);
    ScopedLogCapture log;
    ClearDataFaults();
    TUserStringDb db;
    db.LoadFromBytes("Name,Num,Other\r\nx,x12,\r\ny,-,7\r\nz,,5\r\n", "t.sdb");
    EXPECT_EQ(db.GetFieldValueString("x", "Num"), "x12") << "as text it is no fault";
    EXPECT_TRUE(DataFaults().empty());
    // Two reads of the same cell, under different column casing, must give one fault. Blank cells
    // read as 0 without one.
    EXPECT_EQ(db.GetFieldValueInteger("x", "Num"), 0);
    EXPECT_EQ(db.GetFieldValueInteger("x", "NUM"), 0);
    EXPECT_EQ(db.GetFieldValueInteger("y", "Num"), 0);
    EXPECT_EQ(db.GetFieldValueInteger("y", "Other"), 7);
    EXPECT_EQ(db.GetFieldValueInteger("x", "Other"), 0);
    EXPECT_EQ(db.GetFieldValueInteger("z", "Num"), 0);
    const std::vector<std::string> faults = {"t.sdb : x : Num : \"x12\" is not a number, read as 0",
                                             "t.sdb : y : Num : \"-\" is not a number, read as 0"};
    EXPECT_EQ(DataFaults(), faults) << "once a cell, blank cells none";
    EXPECT_EQ(log.Count("is not a number"), 2u);
    ClearDataFaults();
}

TEST(UserStringDb, UnknownColumnIsReportedOnceWithoutBlocking) {
    TempDir dir(true);  // log lines go to its log file
    ScopedLogCapture log;
    ClearDataFaults();
    TUserStringDb db;
    db.LoadFromBytes("Name,A\r\nx,1\r\ny,2\r\n", ".\\Init\\T.SDB");
    // A missing column is reported once for a table, whatever the row, the casing or the kind of
    // access: four reads and a write of Missing make one alert, and Other makes the second.
    EXPECT_EQ(db.GetFieldValueString("x", "Missing"), "");
    EXPECT_EQ(db.GetFieldValueString("y", "Missing"), "");
    EXPECT_EQ(db.GetFieldValueString("y", "MISSING"), "");
    EXPECT_EQ(db.GetFieldValueInteger("y", "Missing"), 0);
    EXPECT_FALSE(db.SetFieldValueString("x", "Missing", "v"));
    EXPECT_FALSE(db.SetFieldValueString("x", "Other", "v"));
    EXPECT_FALSE(db.SetFieldValueString("nobody", "Third", "v"));  // unknown row: no message
    const std::string text = ".\\Init\\T.SDB : Field Not Found : Missing";
    EXPECT_EQ(log.Alerts(), (std::vector<std::string>{text, ".\\Init\\T.SDB : Field Not Found : Other"}));
    EXPECT_EQ(log.Count(text), 1u);
    ASSERT_EQ(DataFaults().size(), 2u);
    EXPECT_EQ(DataFaults()[0], text);
    ClearDataFaults();
}

TEST(UserStringDb, SelectionCutsValuesAndRebuildsLinesOnFlush) {
    const std::string longValue(200, 'v');
    TUserStringDb db;
    db.LoadFromBytes(
        "Name,A,B,\r\n"
        "x," +
            longValue +
            ",2,extra,more\r\n"
            "y,1\r\n"
            "z,1,2,untouched\r\n",
        "t.sdb");
    EXPECT_EQ(db.GetRowText("x"), "x," + longValue + ",2,extra,more");
    // Reading a cell selects the row: values are cut to 128 bytes and cells beyond column B are
    // dropped. From here on GetRowText returns the shortened line.
    EXPECT_EQ(db.GetFieldValueString("x", "A"), longValue.substr(0, 128));
    EXPECT_EQ(db.GetRowText("x"), "x," + longValue.substr(0, 128) + ",2,");
    EXPECT_EQ(db.GetFieldValueString("y", "B"), "");
    EXPECT_TRUE(db.SetFieldValueString("y", "B", "new"));
    EXPECT_EQ(db.GetFieldValueString("y", "b"), "new");
    // Rows x and y were selected and are rebuilt with a comma after each cell; z was not, so its
    // line is saved as loaded, extra cell included.
    EXPECT_EQ(SavedBytes(db),
              "Name,A,B,\r\n"
              "x," +
                  longValue.substr(0, 128) +
                  ",2,\r\n"
                  "y,1,new,\r\n"
                  "z,1,2,untouched\r\n");
    EXPECT_TRUE(db.SetFieldValueInteger("z", "A", -42));
    db.FlushRecord();
    EXPECT_EQ(db.GetRowText("z"), "z,-42,2,");
}

TEST(UserStringDb, CellsWrittenByTheServerCannotBreakTheFile) {
    TUserStringDb db;
    db.LoadFromBytes("Name,Reason\r\n", "Prison.SDB");
    // A name holding a comma, line end or zero byte would split or end its line in the file, so it
    // is refused, as are duplicates, the empty name and names over 35 bytes.
    const struct {
        std::string name;
        bool accepted;
    } names[] = {
        {"Hong", true},
        {"Hong", false},
        {"a,b", false},
        {"a\rb", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"", false},
        {std::string(35, 'n'), true},
        {std::string(36, 'n'), false},
    };
    for (const auto& n : names) EXPECT_EQ(db.AddName(n.name), n.accepted) << n.name;
    // Values are not refused but altered: a comma, CR, LF and zero byte each become one space. CR
    // LF therefore leaves two spaces, and the text stays 17 bytes long.
    EXPECT_TRUE(db.SetFieldValueString("Hong", "Reason", std::string("bad,word\r\nKim,x\0y", 17)));
    EXPECT_EQ(db.GetFieldValueString("Hong", "Reason"), "bad word  Kim x y");
    TUserStringDb reloaded;
    reloaded.LoadFromBytes(SavedBytes(db), "Prison.SDB");
    EXPECT_EQ(RowNames(reloaded), (std::vector<std::string>{"Hong", std::string(35, 'n')}));
    EXPECT_EQ(reloaded.GetFieldValueString("Hong", "Reason"), "bad word  Kim x y");
}

TEST(UserStringDb, AddAndDeleteKeepRecordNumbers) {
    TUserStringDb db;
    db.LoadFromBytes("Name,Value\r\n", "t.sdb");
    EXPECT_EQ(db.GetRowText("nobody"), "");
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(db.AddName("r" + std::to_string(i)));
    EXPECT_EQ(db.GetRowText("r4"), "r4,,");
    EXPECT_TRUE(db.DeleteName("r3"));
    EXPECT_FALSE(db.DeleteName("r3"));
    // Deleting r3 moves each later row down by one record number; nine rows remain, so number 9 is
    // past the end.
    for (int i = 4; i < 10; ++i) EXPECT_EQ(db.GetRowIndex("r" + std::to_string(i)), i - 1);
    EXPECT_EQ(db.GetIndexName(9), "");
    EXPECT_EQ(db.GetIndexName(-1), "");

    // Many rows in random order, through both the small and the large sorted insert, with
    // deletions in between: every row stays found at its own record number.
    ScopedRandomSource random(std::make_unique<Mt19937Source>(7));
    // This vector is the model: new names go at its end and erasing closes the gap, as record
    // numbers do in the table.
    std::vector<std::string> expected = RowNames(db);
    for (int step = 0; step < 600; ++step) {
        if (!expected.empty() && RandomInt(3) == 0) {
            size_t victim = size_t(RandomInt(int32_t(expected.size())));
            ASSERT_TRUE(db.DeleteName(expected[victim]));
            expected.erase(expected.begin() + long(victim));
        } else {
            std::string name = "k" + std::to_string(RandomInt(100000));
            // Names are drawn from 100000 values and may repeat; AddName must refuse exactly those
            // already present.
            bool fresh = std::find(expected.begin(), expected.end(), name) == expected.end();
            ASSERT_EQ(db.AddName(name), fresh);
            if (fresh) expected.push_back(name);
        }
    }
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(RowNames(db), expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(db.GetRowIndex(expected[i]), int32_t(i)) << expected[i];
        ASSERT_TRUE(db.SetFieldValueInteger(expected[i], "Value", int32_t(i)));
    }
    // Reading starts only after all writes, so each value must have been flushed to its own record
    // when the selection moved on.
    for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(db.GetFieldValueInteger(expected[i], "Value"), int32_t(i));
}

TEST(UserStringDb, TableWithoutColumnsStillGivesRowsOneComma) {
    TUserStringDb db;
    EXPECT_TRUE(db.AddName("solo"));
    EXPECT_EQ(db.GetRowText("solo"), "solo,");
    // With no columns the header is saved as an empty line.
    EXPECT_EQ(SavedBytes(db), "\r\nsolo,\r\n");
}

TEST(UserStringDb, DuplicateRowsAreBothKept) {
    TUserStringDb db;
    db.LoadFromBytes("Name,A\r\nd,1\r\ne,2\r\nd,3\r\n", "t.sdb");
    EXPECT_EQ(db.Count(), 3);
    std::string v = db.GetFieldValueString("d", "A");
    // Which of two equal names a lookup finds is left open. Deleting removes one of them, and the
    // other must stay reachable.
    EXPECT_TRUE(v == "1" || v == "3");
    EXPECT_TRUE(db.DeleteName("d"));
    EXPECT_EQ(db.Count(), 2);
    EXPECT_NE(db.GetRowIndex("d"), -1);
    EXPECT_EQ(db.GetFieldValueString("e", "A"), "2");
}

TEST(UserStringDb, OverLongNamesAreReportedAndNotFound) {
    TempDir dir(true);  // log lines go to its log file
    ClearDataFaults();
    const std::string longRow(40, 'r'), longColumn(70, 'c');
    TUserStringDb db;
    db.LoadFromBytes("Name," + longColumn + ",B\r\n" + longRow + ",1,2\r\nok,3,4\r\n", "t.sdb");
    EXPECT_EQ(DataFaults().size(), 2u);
    // A row name of 40 bytes is not found even by its full text, while a column name of 70 is cut:
    // its first 63 bytes find the column.
    EXPECT_EQ(db.GetFieldValueString(longRow, "B"), "");
    EXPECT_EQ(db.GetFieldValueString("ok", longColumn), "");
    EXPECT_EQ(db.GetFieldValueString("ok", longColumn.substr(0, 63)), "3");
    EXPECT_EQ(db.GetFieldValueString("ok", "b"), "4");
    ClearDataFaults();
}

TEST(UserStringDb, SaveAndReloadGiveTheSameBytes) {
    TempDir dir(true);
    // No cell is read before saving, so row z keeps its line without a final comma; a selected row
    // would be written back with one after each cell.
    const std::string text = "Name,A,B,\r\nx,1,2,\r\ny,,,\r\nz,3\r\n";
    dir.Write("Setting/T.SDB", text);
    TUserStringDb db;
    db.LoadFromFile(".\\Setting\\T.SDB");
    EXPECT_TRUE(db.SaveToFile(".\\Setting\\T.SDB"));
    EXPECT_EQ(dir.Read("Setting/T.SDB"), text);
    TUserStringDb again;
    again.LoadFromFile(".\\Setting\\T.SDB");
    EXPECT_TRUE(again.SaveToFile(".\\Setting\\Copy.SDB"));
    EXPECT_EQ(again.FileName(), ".\\Setting\\Copy.SDB");
    EXPECT_EQ(dir.Read("Setting/Copy.SDB"), text);
}

TEST(UserStringDb, FailedSaveLeavesTheOldFileWhole) {
    TempDir dir(true);
    const std::string old = "Name,A,\r\nx,1,\r\n";
    dir.Write("T.SDB", old);
    TUserStringDb db;
    db.LoadFromFile("T.SDB");
    // Each added row takes at least 8 bytes with its line end, 1600 or more in all, so the
    // 256-byte limit is met during the write.
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(db.AddName("row" + std::to_string(i)));

    // A file size limit makes the write stop half way, as a full disk would.
    const bool ok = testsupport::UnderFileSizeLimit(256, [&] { return db.SaveToFile("T.SDB"); });

    EXPECT_FALSE(ok);
    EXPECT_EQ(dir.Read("T.SDB"), old);
    // The rows stay in memory after the failure, so the same save works once the limit is lifted.
    EXPECT_EQ(db.Count(), 201);
    EXPECT_TRUE(db.SaveToFile("T.SDB"));
    EXPECT_NE(dir.Read("T.SDB"), old);
}

TEST(UserStringDb, ClearKeepsFileName) {
    TUserStringDb db;
    db.LoadFromBytes("Name,A\r\nx,1\r\n", "t.sdb");
    // This read leaves x selected; Clear must drop that selection too, or the second read could
    // still answer from its cells.
    EXPECT_EQ(db.GetFieldValueString("x", "A"), "1");
    db.Clear();
    EXPECT_EQ(db.Count(), 0);
    EXPECT_EQ(db.GetFieldValueString("x", "A"), "");
    EXPECT_EQ(db.FileName(), "t.sdb");
}
