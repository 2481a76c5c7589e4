// --check-data of the real binary on the demo world and on copies with one fault each.
#include "common/TestSupport.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

using namespace std::chrono_literals;

namespace {
// Erases the row of a table that starts with `rowStart`.
void EraseRow(testsupport::TempDir& dir, const char* file, const std::string& rowStart) {
    std::string table = dir.Read(file);
    // The line break in front ties the match to the start of a row, so the same text inside
    // another cell is passed over. The header line, with no break before it, can't match.
    const size_t row = table.find("\r\n" + rowStart);
    ASSERT_NE(row, std::string::npos) << rowStart;
    // The break before the row goes and the one after it stays, so the neighbours remain one line
    // apart. The search starts at row + 2 to step over the first break, which would otherwise be
    // found again and erase nothing. For a last row without a line end the count runs to the end
    // of the string.
    table.erase(row, table.find("\r\n", row + 2) - row);
    dir.Write(file, table);
}

// Cuts the last row of a table after its first `cells` cells, as a write cut short leaves it.
void CutLastRow(testsupport::TempDir& dir, const char* file, int cells) {
    std::string table = dir.Read(file);
    while (!table.empty() && (table.back() == '\n' || table.back() == '\r')) table.pop_back();
    // With a single line rfind gives npos, and adding 1 wraps it to 0, the start of that line.
    size_t at = table.rfind('\n') + 1;
    // Each round moves just past the next comma, so the comma of the last kept cell stays:
    // "a,b,c,d" cut after 2 cells leaves "a,b,". The row must hold at least that many commas.
    for (int i = 0; i < cells; ++i) at = table.find(',', at) + 1;
    // No line end is written back. The file stops in the middle of a row, which is what sets this
    // cut apart from CutRow.
    table.resize(at);
    dir.Write(file, table);
}

// Cuts the row that starts with `rowStart` after its first `cells` cells.
void CutRow(testsupport::TempDir& dir, const char* file, const std::string& rowStart, int cells) {
    std::string table = dir.Read(file);
    const size_t row = table.find("\n" + rowStart);
    ASSERT_NE(row, std::string::npos) << rowStart;
    // The match begins at the line feed before the row, so the row itself starts one further on.
    size_t at = row + 1;
    for (int i = 0; i < cells; ++i) at = table.find(',', at) + 1;
    table.erase(at, table.find_first_of("\r\n", at) - at);
    dir.Write(file, table);
}

// Writes the row that starts with `rowStart` a second time, as the table's last row.
void RepeatRow(testsupport::TempDir& dir, const char* file, const std::string& rowStart) {
    std::string table = dir.Read(file);
    // Adding 1 steps over the line feed and also turns npos into 0. A real match can't give 0, so
    // the check below tells the two apart.
    const size_t row = table.find("\n" + rowStart) + 1;
    ASSERT_NE(row, 0u) << rowStart;
    const size_t end = table.find('\n', row);
    // The copy takes its line end along. If the row is the last one and has none, the copy runs to
    // the end of the file and gets one on the next line.
    std::string line = table.substr(row, end == std::string::npos ? std::string::npos : end + 1 - row);
    if (line.back() != '\n') line += "\r\n";
    // A table that doesn't end its last line would otherwise run together with the copy into one
    // long row.
    if (table.back() != '\n') table += "\r\n";
    dir.Write(file, table + line);
}

// Appends a row to a table that ends with its line end.
void AppendRow(testsupport::TempDir& dir, const char* file, const std::string& row) {
    dir.Write(file, dir.Read(file) + row + "\r\n");
}

// The TOKKI's corpse turns into `target` through a special art of kind 3.
void MakeTokkiChange(testsupport::TempDir& dir, const std::string& target) {
    std::string art = "BYEON,BYEON";
    // The two names fill columns 0 and 1 and the loop adds columns 2 to 58, so the row has 59
    // cells before its closing comma. All the added cells are 0 except column 12, which gets 12,
    // and column 14, which gets the kind, 3.
    for (int column = 2; column < 59; ++column) art += column == 12 ? ",12" : column == 14 ? ",3" : ",0";
    AppendRow(dir, "Init/Magic.SDB", art + ",");
    // This row ties the monster, the art and the target together. The change needs all three
    // edits: the art's own row above, this one, and the art's name in the monster's row below.
    AppendRow(dir, "Init/MagicParam.SDB", "1,TOKKI,BYEON," + target + ",,,,,100,0,0,0,0,");
    std::string monsters = dir.Read("Init/Monster.SDB");
    const std::string cells = Cp949FromUtf8("GOLD:5:1:약초환:1:4,0,,,");
    const size_t at = monsters.find(cells);
    ASSERT_NE(at, std::string::npos);
    // BYEON goes into a cell that was empty, so the number of commas, and with it the place of
    // every later cell, stays the same.
    monsters.replace(at, cells.size(), Cp949FromUtf8("GOLD:5:1:약초환:1:4,0,,BYEON,"));
    dir.Write("Init/Monster.SDB", monsters);
}

// Swaps the first match only, byte for byte. Callers therefore put commas or neighbouring cells
// around the text to hit one particular cell, and pass Korean text in the table's CP949 bytes.
// When nothing matches, the ASSERT fails the test but leaves only this helper: the table is
// unchanged and the caller goes on.
void Replace(testsupport::TempDir& dir, const char* file, const std::string& from, const std::string& to) {
    std::string table = dir.Read(file);
    const size_t at = table.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    table.replace(at, from.size(), to);
    dir.Write(file, table);
}
}  // namespace

// Runs the check first on an untouched copy, then once for each case on a copy with one edit. A
// faulty copy must end with exit code 1 and with some line that contains the case's text.
TEST(DemoCheckData, DemoWorldIsCleanAndEachFaultIsNamed) {
    {
        // The untouched world must give exit code 0 and no output at all. Without this, a fault
        // already in the demo data could give every case below its exit code 1.
        testsupport::TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(30s), 0);
        // The streamed part is evaluated only when the expectation fails, and then there is a
        // first line to show.
        EXPECT_TRUE(check.Lines().empty()) << check.Lines().front();
    }
    struct Case {
        // Shown when a case fails, to tell which edit the check missed.
        const char* fault;
        std::function<void(testsupport::TempDir&)> make;
        // Looked for anywhere in a line, so it may leave out the ends of a message. It is plain
        // UTF-8 because the check prints UTF-8, while the edits work on CP949 tables and convert
        // their Korean text first.
        const char* named;
    } cases[] = {
        {"a default art is missing",
         [](testsupport::TempDir& d) { EraseRow(d, "Init/Magic.SDB", Cp949FromUtf8("상승호흡,")); }, "상승호흡"},
        {"a placement names no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateMonster2.SDB", ",TOKKI,", ",TOKI,"); }, "TOKI"},
        {"a follower is no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateMonster2.SDB", "SANJEOK:2", "SANJUK:2"); }, "SANJUK"},
        {"a monster carries no item",
         [](testsupport::TempDir& d) { Replace(d, "Init/Monster.SDB", Cp949FromUtf8("산삼:1:1"), "SANSAMM:1:1"); },
         "SANSAMM"},
        {"a chest calls up no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateDynamicObject2.SDB", "SANJEOK:1", "SANJUK:1"); },
         "SANJUK"},
        {"an item's durability passes the 16 bits a carried piece keeps",
         [](testsupport::TempDir& d) { Replace(d, "Init/Item.SDB", ",500,0,80,", ",70000,0,80,"); },
         "Item.SDB : 곡괭이 : Durability : 70000"},
        {"an NPC row names no script unit",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateNpc1.SDB", ",2,JANGSA.sdb", ",99,JANGSA.sdb"); },
         "CreateNpc1.SDB row 1: script 99"},
        {"a monster event names no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Init/Event.SDB", ",SANJEOKDAE,", ",SANJUKDAE,"); }, "SANJUKDAE"},
        {"an event action calls no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Init/EventParam.SDB", ",DOIN,YOGWI,", ",DOIN,YOGUI,"); },
         "EventParam.SDB row 1: monster YOGUI"},
        {"an event action holds no NPC kind",
         [](testsupport::TempDir& d) { Replace(d, "Init/EventParam.SDB", ",DOIN,YOGWI,", ",DOJN,YOGWI,"); },
         "EventParam.SDB row 1: NPC DOJN"},
        {"an event's code has no action row",
         [](testsupport::TempDir& d) { Replace(d, "Init/Event.SDB", ",YOGWI,0,2,", ",YOGWI,0,7,"); },
         "Event.SDB row 2: ParamCode 7"},
        {"an event action names an unknown kind of target",
         [](testsupport::TempDir& d) { Replace(d, "Init/EventParam.SDB", ",,,4,3,", ",,,5,3,"); },
         "EventParam.SDB row 1: NumberParam1 5"},
        {"a number cell of an event action holds no number",
         [](testsupport::TempDir& d) { Replace(d, "Init/EventParam.SDB", ",4,3,0,", ",4,3,zero,"); },
         "EventParam.SDB : 1 : NumberParam3"},
        {"a number cell of another table holds no number",
         [](testsupport::TempDir& d) { Replace(d, "Init/PosByDie.SDB", ",500,506,", ",5OO,506,"); },
         "PosByDie.SDB : 1 : DestX"},
        {"an altar takes no item",
         [](testsupport::TempDir& d) {
             // Only the name changes; the ":1" behind it stays, so the cell keeps its form and the
             // unknown item is its one fault.
             Replace(d, "Setting/CreateGroupMove.SDB", Cp949FromUtf8(",부적:1,"), ",BUJUK:1,");
         },
         "CreateGroupMove.SDB row JEDAN: AddItem BUJUK"},
        {"the map table's last row is cut short", [](testsupport::TempDir& d) { CutLastRow(d, "Init/MAP.SDB", 2); },
         ".\\Init\\MAP.SDB : 3 : last row cut short"},
        {"an item row has only its name",
         [](testsupport::TempDir& d) { CutRow(d, "Init/Item.SDB", Cp949FromUtf8("약초환,"), 1); },
         ".\\Init\\Item.SDB : 약초환 : row (line 11: 1 cells, fewer than the"},
        {"the item table is cut at a row's end",
         [](testsupport::TempDir& d) {
             std::string table = d.Read("Init/Item.SDB");
             size_t end = 0;
             // Nine line ends are passed: the header's and those of eight rows, hence "(8 rows)"
             // in the expected text. Adding 2 steps over each "\r\n", so the cut falls between
             // rows and none is left half written.
             for (int line = 0; line < 9; ++line) end = table.find("\r\n", end) + 2;
             d.Write("Init/Item.SDB", table.substr(0, end));
         },
         ".\\Init\\Item.SDB (8 rows) lacks "},
        {"an art row is cut after 12 cells",
         [](testsupport::TempDir& d) { CutRow(d, "Init/Magic.SDB", Cp949FromUtf8("검법,"), 12); },
         ".\\Init\\Magic.SDB : 검법 : row (line 3: 12 cells"},
        {"a placement row lacks its last cell",
         [](testsupport::TempDir& d) { CutRow(d, "Setting/CreateNpc1.SDB", "1,", 3); }, "CreateNpc1.SDB : 1 : "},
        {"the game masters' last row is cut short",
         [](testsupport::TempDir& d) { Replace(d, "Sysop.SDB", "Sojin,100,", "Sojin"); },
         ".\\Sysop.SDB : Sojin : last row cut short"},
        {"a script fires a zone effect that no row places",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateZoneEffect.SDB", ",DOKGI,", ",DOKKI,"); },
         "sendzoneeffectmsg DOKGI: CreateZoneEffect.SDB places no zone effect DOKGI"},
        {"a script shows a help text that does not exist",
         [](testsupport::TempDir& d) { std::filesystem::remove(d.File("help/ANNAESEO4.txt")); },
         "no help text .\\help\\ANNAESEO4.txt"},
        {"a help item has a help text for no job",
         [](testsupport::TempDir& d) {
             // Both texts go here, while the next case removes only ANNAESEO0 and expects its path
             // and job kind as well. The text expected here is the beginning of that longer
             // message.
             std::filesystem::remove(d.File("help/ANNAESEO0.txt"));
             std::filesystem::remove(d.File("help/ANNAESEO4.txt"));
         },
         "Item.SDB : ANNAESEO : help item without a help text"},
        {"the newcomer's help page is missing",
         [](testsupport::TempDir& d) { std::filesystem::remove(d.File("help/ANNAESEO0.txt")); },
         "Item.SDB : ANNAESEO : help item without a help text .\\help\\ANNAESEO0.txt (job kind 0)"},
        {"a corpse turns into no monster kind", [](testsupport::TempDir& d) { MakeTokkiChange(d, "GHOST"); },
         "Monster.SDB TOKKI: change target GHOST is not defined"},
        {"the summary table names a quest without its notice text",
         [](testsupport::TempDir& d) { std::filesystem::remove(d.File("questnotice/1.txt")); },
         ".\\questnotice\\1.txt not found"},
        {"an NPC's view name ends in half a character",
         [](testsupport::TempDir& d) {
             // Written as bytes because half a character has no UTF-8 form to convert from. The
             // name is three characters of two bytes each; without the last byte, \xB2 stands
             // alone before the comma.
             Replace(d, "Init/Npc.SDB", "JANGSA,\xC0\xE5\xBB\xE7\xB2\xDB,", "JANGSA,\xC0\xE5\xBB\xE7\xB2,");
         },
         "Npc.SDB : JANGSA : ViewName : ends in half a double-byte character"},
        {"a guild member's grade ends in half a character",
         [](testsupport::TempDir& d) {
             // The same cut on a name of two characters: \xC1 loses its second byte, and the comma
             // after it stays a separator.
             Replace(d, "Guild/CheongryongGUser.SDB", "Bora,\xB9\xAE\xC1\xD6,", "Bora,\xB9\xAE\xC1,");
         },
         "CheongryongGUser.SDB : Bora : GradeName : ends in half a double-byte character"},
        {"a map title ends in half a character",
         [](testsupport::TempDir& d) {
             // The title keeps its first character whole and only the lead byte \xBA of its
             // second. The cell behind it is still 1, so the title is the only thing changed.
             Replace(d, "Init/MAP.SDB", ",hanbit,\xC7\xD1\xBA\xFB,1,", ",hanbit,\xC7\xD1\xBA,1,");
         },
         "MAP.SDB : 1 : MapTitle : ends in half a double-byte character"},
        {"an item row repeated",
         [](testsupport::TempDir& d) { RepeatRow(d, "Init/Item.SDB", Cp949FromUtf8("약초환,")); },
         ".\\Init\\Item.SDB : 약초환 : row name repeated"},
        {"a guild row repeated", [](testsupport::TempDir& d) { RepeatRow(d, "Guild/CreateGuild.SDB", "Cheongryong,"); },
         "CreateGuild.SDB : Cheongryong : row name repeated"},
        {"a guild member repeated",
         [](testsupport::TempDir& d) { RepeatRow(d, "Guild/CheongryongGUser.SDB", "Hanul,"); },
         "CheongryongGUser.SDB : Hanul : row name repeated"},
        {"an NPC book row repeated", [](testsupport::TempDir& d) { RepeatRow(d, "NpcSetting/JANGSA.sdb", "2,"); },
         "JANGSA.sdb : 2 : row name repeated"},
        {"a guild's durability empty",
         [](testsupport::TempDir& d) { Replace(d, "Guild/CreateGuild.SDB", ",1100000,1100000,", ",,1100000,"); },
         "CreateGuild.SDB : Cheongryong : Durability : empty, read as 1100000"},
        {"the script list is a folder",
         [](testsupport::TempDir& d) {
             // Writing a file below the old path turns Script.SDB into a directory. The path then
             // exists but can't be read as a table, which the check must report differently from a
             // missing file.
             std::filesystem::remove(d.File("Script/Script.SDB"));
             d.Write("Script/Script.SDB/x", "");
         },
         ".\\Script\\Script.SDB cannot be read: Is a directory"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that no edit carries over and a fault can't be reported
        // on behalf of an earlier case.
        testsupport::TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        c.make(dir);
        testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(30s), 1) << c.fault;
        bool named = false;
        // One edit may lead to several lines, so it is enough that one of them names the fault.
        // Once found, `named` stays true.
        for (const std::string& line : check.Lines()) named = named || line.find(c.named) != std::string::npos;
        EXPECT_TRUE(named) << c.fault;
    }
}

namespace {
// True if one line both starts with `prefix` and contains `part`. The start matters because
// warnings begin with "warning: ": a prefix without it can match only a fault. An empty prefix or
// an empty part matches every line, which callers use to test just the other one.
bool Named(const std::vector<std::string>& lines, const std::string& prefix, const std::string& part) {
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0 && line.find(part) != std::string::npos) return true;
    return false;
}
}  // namespace

// Each file start-up reads, missing alone, is named: a table the server starts without as a
// warning after the faults (the check passes); the item and martial-art tables, without which
// it does not start, and something it cannot read as a fault. Without the guild's member file
// its sub-master is no member, and the seat given up is a fault too. Without game.ini the
// default arts fall back on names the demo's art table does not use, a fault as well.
TEST(DemoCheckData, EachMissingOrUnreadableFileIsNamed) {
    // missing and warned, missing and a fault, a folder in its place, missing and warned with a
    // seat given up, missing and warned with the default arts not found
    enum How { Warned, Fault, Folder, Seat, Arts };
    // Item.SDB and Sysop.SDB come twice, once missing and once as a folder. For Sysop.SDB the
    // outcome differs: missing it is a warning and exit code 0, as a folder it is a fault and exit
    // code 1.
    struct Case {
        // Written with "/" as on disk; the loop below turns it into the backslash form the
        // messages use.
        const char* file;
        How how;
    } cases[] = {
        {"Init/ItemDrug.SDB", Warned},
        {"Init/PosByDie.SDB", Warned},
        {"Init/AreaData.SDB", Warned},
        {"Init/PowerLevel.SDB", Warned},
        {"Init/JobGrade.SDB", Warned},
        {"Init/ToolRate.SDB", Warned},
        {"Init/MineObject.SDB", Warned},
        {"Sysop.SDB", Warned},
        {"game.ini", Arts},
        {"MagicForGuild.SDB", Warned},
        {"Setting/CreateMonster2.SDB", Warned},
        {"Smp/hanbit.SMA", Warned},
        {"ItemLog/ItemLog.BIN", Warned},
        {"svZelk.Ini", Warned},
        {"Guild/CreateGuild.SDB", Warned},
        {"Guild/CheongryongGUser.SDB", Seat},
        {"Setting/CreateGate.SDB", Warned},
        {"Setting/CreateGroupMove.SDB", Warned},
        {"Setting/CreateMineObject2.sdb", Warned},
        {"Setting/CreateSoundObject.SDB", Warned},
        {"Setting/CreateVirtualObject1.sdb", Warned},
        {"NpcSetting/JANGSA.txt", Warned},
        {"NpcSetting/JANGSA.sdb", Warned},
        {"NpcSetting/SEOKSANG.TXT", Warned},
        {"Prison.SDB", Warned},
        {"UserLetter.TXT", Warned},
        {"Notice.txt", Warned},
        {"Tip.txt", Warned},
        {"Information.TXT", Warned},
        {"help", Warned},
        {"Setting/CreateGateEx.SDB", Warned},
        {"Setting/CreateMirror.SDB", Warned},
        {"Setting/CreateZoneEffect.SDB", Warned},
        {"questnotice", Warned},
        {"Init/Item.SDB", Fault},
        {"Init/Magic.SDB", Fault},
        {"Init/Item.SDB", Folder},
        {"Sysop.SDB", Folder},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        // remove_all also takes whole folders such as "help" and "questnotice". It returns how
        // many entries it removed, so a misspelt name gives 0 and stops the test here, where it
        // would otherwise run the check on an unchanged world.
        ASSERT_GT(std::filesystem::remove_all(dir.File(c.file)), 0u) << c.file;
        if (c.how == Folder) dir.Write(std::string(c.file) + "/x", "");
        testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        const int rc = check.Wait(30s);
        std::string name = c.file;
        for (char& ch : name)
            if (ch == '/') ch = '\\';
        // A name is written as the data or the code names it, with or without the leading ".\".
        auto named = [&](const std::string& prefix, const std::string& part) {
            // Tries both spellings behind the same prefix: for Sysop.SDB and "warning: " that is
            // "warning: .\Sysop.SDB" and then "warning: Sysop.SDB".
            return Named(check.Lines(), prefix + ".\\" + name, part) || Named(check.Lines(), prefix + name, part);
        };
        // Seat and Arts expect 1 although their missing file is only warned about, because the
        // fault that follows from it fails the check.
        EXPECT_EQ(rc, c.how == Warned ? 0 : 1) << c.file;
        // Warned, Seat and Arts share the last branch, since in all three the missing file itself
        // is a warning. The extra fault of Seat and Arts is looked for separately below.
        const bool said = c.how == Folder  ? named("", "cannot be read: Is a directory")
                          : c.how == Fault ? named("", "not found: the server does not start")
                                           : named("warning: ", "not found");
        EXPECT_TRUE(said) << c.file;
        if (c.how == Arts) {
            // One of the fallback names is enough to show that the defaults were looked up and not
            // found.
            EXPECT_TRUE(Named(check.Lines(), "Magic Not Found", "WRESTLING"));
        }
        if (c.how == Seat) {
            // The guild's own row is intact; it is Hanul's membership that went with the deleted
            // member file.
            EXPECT_TRUE(Named(check.Lines(), ".\\Guild\\CreateGuild.SDB : Cheongryong : SubSysop0 Hanul",
                              "is no member of the guild; the seat is emptied"));
        }
    }
}

// On an empty folder every file is named, the forbidden-words file among the faults, and the
// check goes on past it.
TEST(DemoCheckData, AnEmptyFolderNamesEveryFile) {
    // Nothing is copied in, so each file the check asks for is missing in the same run.
    testsupport::TempDir dir;
    testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 1);
    const auto& lines = check.Lines();
    // The prefix has no "warning: ", so this passes only if the line is a fault.
    EXPECT_TRUE(Named(lines, ".\\DontChar.TXT", "not found"));
    EXPECT_TRUE(Named(lines, "Map table not found", "MAP.SDB"));
    // Monster.SDB and Npc.SDB are warnings here too, although the test above doesn't try them one
    // by one.
    for (const char* file :
         {"Init\\ItemDrug.SDB", "Init\\PosByDie.SDB", "Init\\AreaData.SDB", "Init\\PowerLevel.SDB",
          "Init\\JobGrade.SDB", "Init\\ToolRate.SDB", "Init\\MineObject.SDB", "Sysop.SDB", "game.ini",
          "MagicForGuild.SDB", "ItemLog\\ItemLog.BIN", "Init\\Monster.SDB", "Init\\Npc.SDB"})
        EXPECT_TRUE(Named(lines, std::string("warning: .\\") + file, "not found")) << file;
    EXPECT_TRUE(Named(lines, ".\\Init\\Item.SDB", "not found: the server does not start"));
    EXPECT_TRUE(Named(lines, ".\\Init\\Magic.SDB", "not found: the server does not start"));
    // The warnings come after every fault.
    bool warned = false;
    // From the first warning on, each further line must be a warning as well. The order fault,
    // warning, fault would fail at its third line.
    for (const std::string& line : lines) {
        if (line.rfind("warning: ", 0) == 0) warned = true;
        else EXPECT_FALSE(warned) << line;
    }
}

// Without the forbidden-words file every other fault is still listed; a last row cut short
// is one of them.
TEST(DemoCheckData, TheCheckGoesOnWithoutTheForbiddenWordsFileAndNamesACutLastRow) {
    // Three faults go into one copy: the forbidden-words file removed, a drug row cut, and a bad
    // number in another table. All three must be listed by a single run, which shows that none of
    // them ends the check early.
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    // std::remove returns 0 on success, so this also makes sure the file was there to begin with.
    ASSERT_EQ(std::remove(dir.File("DontChar.TXT").c_str()), 0);
    std::string drugs = dir.Read("Init/ItemDrug.SDB");
    while (!drugs.empty() && (drugs.back() == '\n' || drugs.back() == '\r')) drugs.pop_back();
    const size_t lastRow = drugs.rfind('\n') + 1;
    // The first cell is read before the cut and without its comma, because the expected message
    // names the row by it.
    const std::string rowName = drugs.substr(lastRow, drugs.find(',', lastRow) - lastRow);
    // Keeps the first cell and its comma and drops the rest with no line end: a last row "a,1,2"
    // becomes "a,".
    drugs.resize(drugs.find(',', lastRow) + 1);
    dir.Write("Init/ItemDrug.SDB", drugs);
    // The new cell has two letters O in place of the zeros, so it looks like 500 but isn't a
    // number.
    Replace(dir, "Init/PosByDie.SDB", ",500,506,", ",5OO,506,");
    testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 1);
    EXPECT_TRUE(Named(check.Lines(), ".\\DontChar.TXT", "not found"));
    // The row's name was taken from the table as CP949 bytes, while the check prints UTF-8, so it
    // is converted before the comparison.
    EXPECT_TRUE(Named(check.Lines(), ".\\Init\\ItemDrug.SDB : " + Utf8FromCp949(rowName), "last row cut short"));
    EXPECT_TRUE(Named(check.Lines(), "", "PosByDie.SDB : 1 : DestX"));
}

// The check loads the guilds but never saves them: the hand-written guard cell, which a save
// would end with ":", stays as it was.
TEST(DemoCheckData, TheGuildFileIsReadButNotWritten) {
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    // Taking the ":" off gives the cell a form that a save would change. With the ":" left in
    // place, a save could write the same bytes again and the comparison at the end would not
    // notice.
    Replace(dir, "Guild/CreateGuild.SDB", "NPCMAN0:452:557:1:,", "NPCMAN0:452:557:1,");
    // Read after the edit, so that the edit itself doesn't count as a difference.
    const std::string before = dir.Read("Guild/CreateGuild.SDB");
    testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 0);
    // The shorter guard cell must also load without a fault, or the run would not be a plain pass.
    EXPECT_TRUE(check.Lines().empty()) << check.Lines().front();
    EXPECT_EQ(dir.Read("Guild/CreateGuild.SDB"), before);
}

// A corpse that turns into a kind the table holds is no fault.
TEST(DemoCheckData, AChangeIntoAKnownKindIsClean) {
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    // The counterpart of the GHOST case above: the same rows are added and only the target
    // differs. A clean result here shows that the fault there comes from the target and not from
    // the added art.
    MakeTokkiChange(dir, "YOGWI");
    testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 0);
    EXPECT_TRUE(check.Lines().empty()) << check.Lines().front();
}

// Every unknown name is named, however many: the server's log folds them past a few hundred,
// the check does not.
TEST(DemoCheckData, EveryUnknownNameIsNamedHoweverMany) {
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    std::string sells = dir.Read("NpcSetting/JANGSA.txt");
    // Adds NOITEM0 to NOITEM299, each a different name, so that no two of the expected lines are
    // alike.
    for (int i = 0; i < 300; ++i) sells += "SELLITEM:NOITEM" + std::to_string(i) + "\r\n";
    dir.Write("NpcSetting/JANGSA.txt", sells);
    testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 1);
    const auto& lines = check.Lines();
    int named = 0;
    // Whole lines are compared, so NOITEM1 isn't mistaken for NOITEM10. Each name adds 1 only if
    // its line appears exactly once; a missing or a repeated line adds 0 and the total falls short
    // of 300.
    for (int i = 0; i < 300; ++i)
        named += std::count(lines.begin(), lines.end(), "Item Not Found NOITEM" + std::to_string(i)) == 1;
    EXPECT_EQ(named, 300);
}

// A table file of 0 bytes is one line that names it and what it lacks, not a line for each
// column; a missing script list is a warning.
TEST(DemoCheckData, AnEmptyTableIsOneLineAndAMissingScriptListAWarning) {
    for (const char* file : {"Init/Item.SDB", "Init/Magic.SDB"}) {
        testsupport::TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        // The file stays in place with 0 bytes. That is a different case from a missing file and
        // has its own message.
        dir.Write(file, "");
        testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(30s), 1) << file;
        std::string name = std::string(".\\") + file;
        std::replace(name.begin(), name.end(), '/', '\\');
        // The whole message is passed as the prefix and the other part is left empty, so the line
        // must begin with exactly this text.
        EXPECT_TRUE(Named(check.Lines(), name + " : empty: no header line names its columns", "")) << file;
        EXPECT_TRUE(Named(check.Lines(), name + " has no row: the server does not start", "")) << file;
        // With an empty prefix this covers every line, faults and warnings alike: not one may
        // complain about a single column.
        EXPECT_FALSE(Named(check.Lines(), "", "Field Not Found")) << file;
    }
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    // remove returns false when there was nothing to delete, so the test stops here if the demo
    // has no script list.
    ASSERT_TRUE(std::filesystem::remove(dir.File("Script/Script.SDB")));
    testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    // The exit code isn't compared here; the test waits for the run to end and then looks only for
    // the warning.
    check.Wait(30s);
    EXPECT_TRUE(Named(check.Lines(), "warning: .\\Script\\Script.SDB not found: no scripts", ""));
}
