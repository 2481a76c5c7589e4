// Guild members, the guild file and the archive, the list's update rotation and the stone.
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "creatures/uGuildNpc.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uKeptFiles.h"
#include "frame/uUtil.h"
#include "common/gamedata/RandomTestSupport.h"
#include "character/uUserSubItem.h"
#include "frame/uVyrString.h"
#include "gamedata/svArea.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svTableReader.h"
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "player/ServerSwitches.h"
#include "player/UUser.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "common/world/WorldTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// Saved files are compared byte for byte with this text, so the column order, the comma after the
// last column and the CR LF have to match what the guild list writes. A new column has to be added
// here and in Row together, or cells and names shift apart.
const std::string kHeader =
    "Name,Title,MapID,X,Y,Durability,MaxDurability,GuildMagic,MagicExp,MakeDate,Sysop,SubSysop0,SubSysop1,"
    "SubSysop2,Npc0,Npc1,Npc2,Npc3,Npc4,Wear0,Wear1,BasicPoint,AwardPoint,BattleRejectCount,ChallengeGuild,"
    "ChallengeGuildUser,ChallengeDate,AllyGuild,\r\n";

// A guild row of the file with the given guard and ally cells; every other cell plain.
// `seats` holds the three sub-master cells joined by ",".
std::string Row(const std::string& name, const std::string& npc0 = "", const std::string& allies = "", int mapId = 9,
                const std::string& seats = ",,") {
    // The cells line up with kHeader: after `npc0`, six empty cells for Npc1 to Npc4 and the two
    // Wear columns, then 0,0,0 for the point and reject columns, three empty challenge cells and
    // the allies. `seats` brings its own two commas, so "Mina,Dal," fills SubSysop0 and SubSysop1
    // and leaves SubSysop2 empty. The founder is the guild's name with "Boss" behind it.
    return name + ",," + std::to_string(mapId) + ",10,10,500,1100000,,0,2024-01-01," + name + "Boss," + seats + "," +
           npc0 + ",,,,,,,0,0,0,,,," + allies + ",\r\n";
}

// What a guild file's stones reach as they load and go: the map list (no map of theirs in it),
// the tables and the user list (nobody online), as the start-up makes them, and an empty
// server-wide guild list beside the test's own.
struct StoneWorld {
    // Members are built from top to bottom and destroyed in reverse, so the guild list goes first,
    // while the user list, the tables and the map list are still there. `maps` has to stand before
    // `mapScope`, which takes its address.
    TManagerList maps;
    ScopedManagerList mapScope{&maps};
    ScopedWorldTables tables;
    ScopedGlobal<TUserList> users{UserList, std::make_unique<TUserList>()};
    ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>(TGuildList::TEmpty{})};
    // A guild list writes its file when it is destroyed unless told not to; without this the
    // helper list's end could write a guild file into the test's folder.
    StoneWorld() { guilds->SetSaveOnDestroy(false); }
};

// Sets the day that member rows are stamped with. The initializer of `saved` runs before the
// constructor body, so the old day is kept before it is overwritten, and the destructor puts it
// back even when an ASSERT leaves the test early.
struct ScopedGameDay {
    int32_t saved = GameDayCount;
    explicit ScopedGameDay(int32_t day) { GameDayCount = day; }
    ~ScopedGameDay() { GameDayCount = saved; }
};

// Sets how many stone turns one TGuildList::Update call makes. With 40 turns and three stones the
// rotation goes round thirteen times and makes one turn more. The old value comes back at the end
// of the scope.
struct ScopedBudget {
    int32_t saved = ProcessListCount;
    explicit ScopedBudget(int32_t budget) { ProcessListCount = budget; }
    ~ScopedBudget() { ProcessListCount = saved; }
};

// A random source that counts its draws and fails on demand.
class CountingRandom final : public RandomSource {
public:
    // The draw is counted before it may throw, so a failed draw counts too. The constant 0 makes
    // whatever depends on chance come out the same on each run.
    uint32_t NextU32() override {
        ++draws;
        if (failing) throw std::runtime_error("draw failed");
        return 0;
    }
    int draws = 0;
    bool failing = false;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Members

TEST(GuildMembers, FileLinesBecomeMembersAndOnlyChangesAreWritten) {
    testsupport::TempDir dir(true);
    ScopedGameDay today(77);
    TGuildUserList members;
    // Header only: no member, and an unchanged list writes nothing.
    members.LoadFromBytes("Name,GradeName,LastDay,\r\n");
    EXPECT_EQ(members.Count(), 0);
    // The save reports success though no file appears: true here means that nothing was left
    // unwritten, not that a file was made.
    EXPECT_TRUE(members.SaveToFile(".\\Guild\\AGUser.SDB"));
    EXPECT_FALSE(dir.Exists("Guild/AGUser.SDB"));

    // An empty line and a line without a name are no members; a LastDay of 0 or no number is today.
    members.LoadFromBytes("Name,GradeName,LastDay,\r\nHanul,,0\r\n\r\n,Ghost,3\r\nBora,Boss,12\r\nSojin,x,abc\r\n");
    // ASSERT rather than EXPECT, because the loop below reads rows 0 to 2 by index and must not
    // run over a shorter list.
    ASSERT_EQ(members.Count(), 3);
    const struct {
        const char* name;
        const char* grade;
        int32_t day;
    } rows[] = {{"Hanul", "", 77}, {"Bora", "Boss", 12}, {"Sojin", "x", 77}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(members.Row(i).Name, rows[i].name);
        EXPECT_EQ(members.Row(i).GradeName, rows[i].grade);
        EXPECT_EQ(members.Row(i).LastDay, rows[i].day);
    }
    // Ghost stood in the grade cell of the line without a name; it must not slip into the name's
    // place.
    EXPECT_FALSE(members.IsUser("Ghost"));
    // Putting today's day in for a 0 or an unreadable LastDay does not count as a change, so
    // loading alone leads to no write.
    EXPECT_FALSE(members.IsDirty());

    // A look-up stamps the day in memory only; the next change writes it.
    GameDayCount = 80;
    EXPECT_EQ(members.GetGradeName("Bora"), "Boss");
    // Asking for an unknown name gives an empty grade and adds no row: the count of 4 below is the
    // three loaded members and Doyun.
    EXPECT_EQ(members.GetGradeName("Nobody"), "");
    EXPECT_TRUE(members.SaveToFile(".\\Guild\\AGUser.SDB"));
    EXPECT_FALSE(dir.Exists("Guild/AGUser.SDB"));
    members.AddUser("Doyun");
    // A second add of the same name is a no-op; a second row would be reported as a repeated name
    // at the next load.
    members.AddUser("Doyun");
    EXPECT_EQ(members.Count(), 4);
    EXPECT_FALSE(members.DelUser("Nobody"));
    EXPECT_TRUE(members.DelUser("Sojin"));
    EXPECT_TRUE(members.SaveToFile(".\\Guild\\AGUser.SDB"));
    // Each day comes from a different path: Hanul's 77 was put in at load for his 0, Bora's 80
    // came from the look-up of her grade, Doyun's 80 from being added. Sojin is gone, and the rows
    // keep the order they were read in.
    EXPECT_EQ(dir.Read("Guild/AGUser.SDB"), "Name,GradeName,LastDay,\r\nHanul,,77\r\nBora,Boss,80\r\nDoyun,,80\r\n");
    EXPECT_FALSE(members.IsDirty());
}

// A name listed twice is read from its first row and named; its later line is written back as
// it came, and expelling the name leaves no line of it behind.
TEST(GuildMembers, ANameListedTwiceKeepsItsFirstRowAndCanBeExpelled) {
    testsupport::TempDir dir(true);
    ScopedGameDay today(77);
    dir.Write("Guild/AGUser.SDB", "Name,GradeName,LastDay,\r\nBora,Boss,5\r\nHanul,,6\r\nBora,Ghost,7\r\n");
    // The fault list is shared by the whole program, so it is emptied before the load for the
    // exact comparison below, and again at the end for the tests that follow.
    ClearDataFaults();
    TGuildUserList members;
    members.LoadFromFile(".\\Guild\\AGUser.SDB");
    EXPECT_EQ(DataFaults(),
              std::vector<std::string>{".\\Guild\\AGUser.SDB : Bora : row name repeated; the first row is read"});
    ASSERT_EQ(members.Count(), 2);
    EXPECT_EQ(members.Row(0).GradeName, "Boss");
    // A change of grade leaves LastDay alone: Hanul keeps day 6 though today is 77. The change
    // also makes the save build new text, which shows what becomes of the repeated line.
    members.SetGradeName("Hanul", "Second");
    EXPECT_EQ(members.SaveToBytes(), "Name,GradeName,LastDay,\r\nBora,Boss,5\r\nHanul,Second,6\r\nBora,Ghost,7\r\n");
    EXPECT_TRUE(members.DelUser("Bora"));
    EXPECT_FALSE(members.IsUser("Bora"));
    EXPECT_EQ(members.SaveToBytes(), "Name,GradeName,LastDay,\r\nHanul,Second,6\r\n");
    ClearDataFaults();
}

// The member file lies on disk with a lower-case ending, while GuildUserFileName gives ".SDB".
// Loading has to find it all the same, and saving has to go back to that file, or the guild would
// end up with two member files of different content.
TEST(GuildMembers, TheFileIsFoundUnderEitherSpellingAndWrittenBackToIt) {
    testsupport::TempDir dir(true);
    dir.Write("Guild/AlphaGUser.sdb", "Name,GradeName,LastDay,\r\nBora,Boss,5\r\n");
    dir.Write("Guild/CreateGuild.SDB", kHeader + Row("Alpha"));
    StoneWorld stoneWorld;
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    guilds.Load(TGuildList::kGuildFile);
    TGuildObject* stone = guilds.GetGuildObject("Alpha");
    ASSERT_NE(stone, nullptr);
    EXPECT_TRUE(stone->IsGuildUser("Bora"));
    // Without a change to the member list the save would skip its file, and the check of the
    // spelling would prove nothing.
    stone->Members().AddUser("Hanul");
    // Saving the guild list also writes the member files of stones whose member list has changed;
    // the stone's members are not saved separately here.
    ASSERT_TRUE(guilds.SaveToFile(TGuildList::kGuildFile));
    EXPECT_FALSE(dir.Exists("Guild/AlphaGUser.SDB"));
    EXPECT_NE(dir.Read("Guild/AlphaGUser.sdb").find("Hanul,,"), std::string::npos);
}

TEST(GuildMembers, NoMemberFileComesFromANameThatLeavesTheGuildFolder) {
    // The guild's name becomes part of a path, so a name with a slash, backslash, colon or dot, or
    // no name at all, gives an empty file name in place of a path. The last case, "a.b", is
    // refused though it would stay inside the folder.
    for (const char* name : {"", "../x", "a/b", "a\\b", "C:x", "a.b"}) EXPECT_EQ(GuildUserFileName(name), "") << name;
    EXPECT_EQ(GuildUserFileName("Alpha"), ".\\Guild\\AlphaGUser.SDB");
}

// ---------------------------------------------------------------------------------------
// The guild file

TEST(GuildFile, EveryColumnComesBackAsItWasRead) {
    // Builds twelve ally names of 12 bytes (4 for "Ally", 7 equal letters, 1 for "x"), so the
    // joined cell is 12 * 12 + 11 = 155 bytes long and shows that a long ally cell is not cut.
    // Each ally also gets a row of its own, because an ally without a guild is dropped at load, as
    // X is for guild B below.
    std::string allies, allyRows;
    for (int i = 0; i < 12; ++i) {
        const std::string ally = "Ally" + std::string(7, char('a' + i)) + "x";  // 12 bytes
        ASSERT_EQ(ally.size(), 12u);
        allies += (allies.empty() ? "" : ":") + ally;
        allyRows += Row(ally);
    }
    // Almost every column holds a value of its own, so two swapped columns would show. A guard
    // cell reads name:X:Y:kind and is written with a closing colon; G1 comes without that colon to
    // show that the shorter form is read too.
    const std::string full =
        "Alpha,Our title,9,450,555,1099000,1100000,,0,2024-01-01,Bora,Hanul,,Sojin,"
        "G0:452:557:1:,G1:10:20:3,,,,W0:7:8:,W1:9:10:,3,4,5,CG,CGU,CD," +
        allies + ",\r\n";
    const std::string file = kHeader + full + Row("B", "", "B:X") + allyRows;
    // The sub-masters are members: a seat of no member would be given up.
    testsupport::TempDir dir(true);
    dir.Write("Guild/AlphaGUser.SDB", "Name,GradeName,LastDay,\r\nHanul,,5\r\nSojin,,5\r\n");
    StoneWorld stoneWorld;
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    guilds.LoadFromBytes(file);
    // Alpha, B and the twelve allies make 14.
    ASSERT_EQ(guilds.Count(), 14);
    const TGuildInfo& a = guilds.GetGuildObject("Alpha")->GetGuildInfo();
    EXPECT_EQ(a.Npc[1].Name, "G1");
    EXPECT_EQ(a.Npc[1].X, 10);
    EXPECT_EQ(a.Npc[1].Y, 20);
    EXPECT_EQ(a.Npc[1].Kind, 3);
    EXPECT_EQ(a.Wear[0].Name, "W0");
    // The wear cell stores Second before First: "W0:7:8:" gives Second 7 and First 8. Swapping the
    // two in the reader or the writer alone would exchange the values at each restart.
    EXPECT_EQ(a.Wear[0].Second, 7);
    EXPECT_EQ(a.Wear[0].First, 8);
    EXPECT_EQ(guilds.GetGuildObject("Alpha")->AllyCount(), 12);
    ASSERT_EQ(guilds.GetGuildObject("B")->AllyCount(), 1);
    EXPECT_EQ(guilds.GetGuildObject("B")->GetAllyGuildName(0), "B");

    // The saved text may differ from the input in two cells: G1 gains its closing colon, and B
    // loses the ally X, which has no row. B naming itself as an ally is kept.
    std::string expected = file;
    expected.replace(expected.find("G1:10:20:3,"), 11, "G1:10:20:3:,");
    expected.replace(expected.find("B:X,"), 4, "B,");
    EXPECT_EQ(guilds.SaveToBytes(file), expected);
}

// A seat is an office of the guild: one held by a name the member file does not hold (the
// file edited or lost, or written while an expel kept the seat) is emptied at load with a
// fault line. Guilds whose names differ only in letter case share one member file: a fault
// naming both, so that one is renamed.
TEST(GuildFile, ASeatOfNoMemberIsEmptiedAndNamesOfOtherCaseAreAFault) {
    struct Case {
        const char* what;
        std::string rows;
        const char* members;              // Alpha's member file; null: none
        std::vector<std::string> seats;   // Alpha's three seats after the load
        std::vector<std::string> faults;  // their ends
    };
    const std::string emptied = " is no member of the guild; the seat is emptied";
    // In the last case no seat is filled, so the missing member file brings no seat fault. Three
    // spellings make three pairs and so three faults, and Beta between them shows that rows need
    // not be neighbours to be compared.
    const Case cases[] = {
        {"one seat of a member, one of no member",
         Row("Alpha", "", "", 9, "Mina,Dal,"),
         "Name,GradeName,LastDay,\r\nDal,,5\r\n",
         {"", "Dal", ""},
         {" : Alpha : SubSysop0 Mina" + emptied}},
        {"the member file lost",
         Row("Alpha", "", "", 9, ",Mina,Dal"),
         nullptr,
         {"", "", ""},
         {" : Alpha : SubSysop1 Mina" + emptied, " : Alpha : SubSysop2 Dal" + emptied}},
        {"names in other letter case",
         Row("Alpha") + Row("Beta") + Row("ALPHA") + Row("alpha"),
         nullptr,
         {"", "", ""},
         {" : the guilds Alpha and ALPHA differ only in letter case and share one member file; rename one",
          " : the guilds Alpha and alpha differ only in letter case and share one member file; rename one",
          " : the guilds ALPHA and alpha differ only in letter case and share one member file; rename one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir(true);
        dir.Write("Guild/CreateGuild.SDB", kHeader + c.rows);
        if (c.members) dir.Write("Guild/AlphaGUser.SDB", c.members);
        ClearDataFaults();
        StoneWorld stoneWorld;
        TGuildList guilds{TGuildList::TEmpty{}};
        guilds.SetSaveOnDestroy(false);
        // Seats are checked against the member file during this load, so that file has to be
        // written first; a null `members` leaves it out and stands for a lost one.
        guilds.Load(TGuildList::kGuildFile);
        const TGuildObject* alpha = guilds.GetGuildObject("Alpha");
        ASSERT_NE(alpha, nullptr);
        const auto& seats = alpha->GetGuildInfo().SubSysop;
        EXPECT_EQ(std::vector<std::string>(std::begin(seats), std::end(seats)), c.seats);
        std::vector<std::string> ends;
        for (const std::string& fault : DataFaults()) {
            // Cuts away what stands before the first " : ", so that the cases need to spell out
            // just the rest of each fault. The vectors are then compared in order, so the order of
            // the faults counts too.
            const size_t at = fault.find(" : ");
            ends.push_back(at == std::string::npos ? fault : fault.substr(at));
        }
        EXPECT_EQ(ends, c.faults);
        ClearDataFaults();
    }
}

TEST(GuildFile, AMissingFileIsCreatedWithTheFullHeaderAndAFailedWriteKeepsTheOldOne) {
    testsupport::TempDir dir(true);
    {
        StoneWorld stoneWorld;
        TGuildList guilds{TGuildList::TEmpty{}};
        // An empty list with no file on disk saves successfully and makes none, so a start without
        // guilds leaves no file holding a bare header.
        EXPECT_TRUE(guilds.SaveToFile(TGuildList::kGuildFile));
        EXPECT_FALSE(dir.Exists("Guild/CreateGuild.SDB")) << "nothing to keep, nothing made";
        // SetSaveOnDestroy is left alone here on purpose, since the write under test is the one
        // made at the closing brace. `guilds` is declared after `stoneWorld` and so is destroyed
        // first, with the tables it may reach still in place.
        guilds.LoadFromBytes(kHeader + Row("Alpha"));
        // The shutdown save of the list's end writes the guild.
    }
    EXPECT_EQ(dir.Read("Guild/CreateGuild.SDB"), kHeader + Row("Alpha"));

    StoneWorld stoneWorld;
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    guilds.LoadFromBytes(kHeader + Row("Beta"));
    // The writer's temporary file cannot be made: the write stops before the old file is touched.
    ASSERT_EQ(::mkdir((dir.File("Guild/CreateGuild.SDB") + ".tmp" + std::to_string(::getpid())).c_str(), 0700), 0);
    EXPECT_FALSE(guilds.SaveToFile(TGuildList::kGuildFile));
    // Alpha on disk and Beta in memory tell the two contents apart: any write that reached the
    // file would show Beta.
    EXPECT_EQ(dir.Read("Guild/CreateGuild.SDB"), kHeader + Row("Alpha"));
}

TEST(GuildFile, ValuesThatWouldShiftCellsAreNotWritten) {
    StoneWorld stoneWorld;
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    guilds.LoadFromBytes(kHeader + Row("Alpha"));
    TGuildInfo& g = guilds.GetGuildObject("Alpha")->GetGuildInfo();
    // A comma ends a cell, a line break ends a row and a colon parts the fields within a cell.
    // Written as they are, these values would move what follows them into other columns or rows.
    g.Title = "a,b";
    g.SubSysop[0] = "x:y";
    g.ChallengeGuild = "line\r\nbreak";
    const std::string saved = guilds.SaveToBytes("");
    // Row leaves the title, the first seat and the challenge cell empty, so equality shows that
    // each bad value is written as an empty cell, neither cut nor escaped, and that the cells
    // around it stay in place.
    EXPECT_EQ(saved, kHeader + Row("Alpha"));
}

TEST(GuildFile, ArchivingAddsRowsAfterTheOldOnesAndFreesTheGuilds) {
    testsupport::TempDir dir(true);
    std::string archive =
        "Index,DeletedDate,Name,Durability,X,Y,Sysop,SubSysop0,SubSysop1,SubSysop2,GuildMagic,"
        "MakeDate,MagicExp\r\n";
    // The old rows take the indexes 0 to 4, so the two guilds archived below must become 5 and 6.
    // Starting again at 0 would make two rows share the key by which the table is read.
    for (int i = 0; i < 5; ++i)
        archive += std::to_string(i) + ",2023-01-01,Old" + std::to_string(i) + ",0,,,,,,,,,\r\n";
    dir.Write("Guild/DeletedGuild.SDB", archive);
    dir.Write("Guild/CreateGuild.SDB", kHeader);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) dir.Write(std::string("Guild/") + name + "GUser.SDB", "x\r\n");
    ScopedManualClock clock(100);
    StoneWorld stoneWorld;
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    guilds.LoadFromBytes(kHeader + Row("Alpha") + Row("Beta") + Row("Gamma"));
    // Zero and below both mean a fallen guild: Alpha at 0 and Gamma at -5 are archived, Beta with
    // its 500 stays. Gamma's -5 is archived as it is, not raised to 0.
    guilds.GetGuildObject("Alpha")->GetGuildInfo().Durability = 0;
    guilds.GetGuildObject("Gamma")->GetGuildInfo().Durability = -5;
    // One call does the whole work on disk: it adds the rows to the archive, deletes the member
    // files of the archived guilds and writes the guild file without them.
    guilds.CompactGuild();

    TUserStringDb table;
    table.LoadFromFile(TGuildList::kDeletedFile);
    ASSERT_EQ(table.Count(), 7);
    EXPECT_EQ(table.GetFieldValueString("5", "Name"), "Alpha");
    EXPECT_EQ(table.GetFieldValueString("6", "Name"), "Gamma");
    EXPECT_EQ(table.GetFieldValueInteger("6", "Durability"), -5);
    EXPECT_EQ(table.GetFieldValueString("6", "Sysop"), "GammaBoss");
    EXPECT_FALSE(dir.Exists("Guild/AlphaGUser.SDB"));
    EXPECT_TRUE(dir.Exists("Guild/BetaGUser.SDB"));
    EXPECT_FALSE(dir.Exists("Guild/GammaGUser.SDB"));
    EXPECT_EQ(dir.Read("Guild/CreateGuild.SDB"), kHeader + Row("Beta"));

    // The stones are still in the list after the compaction; they are marked and leave it at their
    // turn in the next Update. The budget of 40 gives each of the three a turn in that single
    // call.
    EXPECT_EQ(guilds.Count(), 3);
    ScopedBudget budget(40);
    guilds.Update(CurTick());
    EXPECT_EQ(guilds.Count(), 1);
    EXPECT_NE(guilds.GetGuildObject("Beta"), nullptr);
}

// A durability cell that holds no number would be read as 0 and the guild archived by the next
// compaction: it reads as the guild's maximum (an unreadable maximum as a new stone's), named.
// Decay stops at 0.
TEST(GuildFile, ADurabilityThatIsNoNumberReadsAsTheMaximumAndDecayStopsAtZero) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    StoneWorld stoneWorld;
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    std::string alpha = Row("Alpha"), beta = Row("Beta");
    // Alpha's durability is too large for 32 bits and counts as no number, so it becomes Alpha's
    // own maximum of 900000. Beta has an unreadable maximum instead, and its readable 500 must
    // stay. The 13 replaced characters are ",500,1100000,".
    alpha.replace(alpha.find(",500,1100000,"), 13, ",99999999999,900000,");
    beta.replace(beta.find(",500,1100000,"), 13, ",500,x,");
    guilds.LoadFromBytes(kHeader + alpha + beta);
    TGuildObject* stone = guilds.GetGuildObject("Alpha");
    ASSERT_NE(stone, nullptr);
    EXPECT_EQ(stone->GetGuildInfo().Durability, 900000);
    EXPECT_TRUE(log.Contains(
        ".\\Guild\\CreateGuild.SDB : Alpha : Durability : \"99999999999\" is not a number, read as 900000"));
    EXPECT_EQ(guilds.GetGuildObject("Beta")->GetGuildInfo().MaxDurability, TGuildObject::kNewMaxDurability);
    EXPECT_EQ(guilds.GetGuildObject("Beta")->GetGuildInfo().Durability, 500);
    // The return value is the number of guilds archived. Had Alpha's cell been read as 0, this
    // would be 1 and the guild would be lost.
    EXPECT_EQ(guilds.CompactGuild(), 0);

    stone->GetGuildInfo().Durability = 2;
    const uint32_t t = CurTick();
    // A step of decay needs more than 500 ticks, so updates 501 ticks apart are each due one. Four
    // steps from 2 would end at -2 without the floor at 0.
    for (uint32_t step = 1; step <= 4; ++step) stone->Update(t + step * 501);
    EXPECT_EQ(stone->GetGuildInfo().Durability, 0);
}

// A durability that cannot be read (an empty cell, a row cut short, a misspelt column) reads as
// the maximum, named; a guild file with a row cut short, a column missing or a guild listed
// twice is kept unwritten for the run, and no guild is archived from it.
TEST(GuildFile, AnUnreadableDurabilityOrAnUnwritableFileArchivesNothing) {
    // `kept` says that the file's shape is doubtful and it must stay as it is on disk. An empty
    // cell in a row of full length is not that serious: the value is repaired, and the guild can
    // be saved and deleted as usual.
    struct Case {
        const char* what;
        std::string file;
        const char* fault;  // its end
        bool kept;
    };
    std::string emptied = Row("Alpha"), cut = Row("Alpha");
    emptied.replace(emptied.find(",500,"), 5, ",,");
    // Cuts the row off in front of its durability, leaving "Alpha,,9,10,10". Read plainly, the
    // missing cell would be 0 and the guild would fall to the next compaction.
    cut.resize(cut.find(",500,"));
    cut += "\r\n";
    std::string misspelt = kHeader;
    // The comma in front keeps the search from stopping inside MaxDurability.
    misspelt.replace(misspelt.find(",Durability,"), 12, ",Durabilty,");
    const Case cases[] = {
        {"an empty cell", kHeader + emptied, " : Alpha : Durability : empty, read as 1100000", false},
        {"a row cut short", kHeader + cut, " : Alpha : Durability : empty, read as 1100000", true},
        {"a misspelt column", misspelt + Row("Alpha"), " : Alpha : Durability : empty, read as 1100000", true},
        {"a guild listed twice", kHeader + Row("Alpha") + Row("Alpha", "", "", 7),
         " : Alpha : row name repeated; the first row is read", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir(true);
        dir.Write("Guild/CreateGuild.SDB", c.file);
        dir.Write("Guild/AlphaGUser.SDB", "Name,GradeName,LastDay,\r\nAlphaBoss,,5\r\n");
        // The marks of kept files outlast the list that set them. One left over from an earlier
        // case or test would refuse the writes that the first case expects to succeed.
        ForgetKeptFiles();
        ClearDataFaults();
        StoneWorld stoneWorld;
        TGuildList guilds{TGuildList::TEmpty{}};
        guilds.SetSaveOnDestroy(false);
        guilds.Load(TGuildList::kGuildFile);
        ASSERT_EQ(guilds.Count(), 1);
        // In the case of the repeated guild the second row says map 7, so 9 shows that the first
        // row was taken.
        EXPECT_EQ(guilds.At(0)->GetGuildInfo().MapID, 9);  // the first row
        EXPECT_GT(guilds.At(0)->GetGuildInfo().Durability, 0);
        bool named = false;
        for (const std::string& f : DataFaults()) named = named || f.find(c.fault) != std::string::npos;
        EXPECT_TRUE(named);
        EXPECT_EQ(guilds.Known(), !c.kept);
        EXPECT_EQ(guilds.CompactGuild(), 0);
        // Deletion has to succeed exactly when the file is not kept. A refused deletion also
        // leaves the member file where it is; otherwise the guild would come back from its old row
        // without its members.
        EXPECT_TRUE(guilds.DeleteGuild("Alpha") != c.kept);
        EXPECT_EQ(dir.Exists("Guild/AlphaGUser.SDB"), c.kept);
        if (c.kept) {
            EXPECT_FALSE(guilds.SaveToFile(TGuildList::kGuildFile));
            // Compared with the bytes the case wrote, so even a harmless rewrite of the header or
            // the rows would fail here.
            EXPECT_EQ(dir.Read("Guild/CreateGuild.SDB"), c.file);
        }
        guilds.Clear();
        ForgetKeptFiles();
        ClearDataFaults();
    }
}

TEST(GuildFile, AMissingArchiveIsCreatedWithItsHeader) {
    testsupport::TempDir dir(true);
    StoneWorld stoneWorld;
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    // There is no guild to archive, yet the call still makes the archive with its header row.
    guilds.CompactGuild();
    EXPECT_EQ(dir.Read("Guild/DeletedGuild.SDB"),
              "Index,DeletedDate,Name,Durability,X,Y,Sysop,SubSysop0,SubSysop1,SubSysop2,GuildMagic,MakeDate,"
              "MagicExp\r\n");
}

// ---------------------------------------------------------------------------------------
// The list's rotation and the stone, on a real map with players

namespace {

// A full world for stones: one map, players who log in with real records, the demo's item table
// and a guild list that stands in for the global one. The folder is declared first and so removed
// last; the guild list is declared last and so destroyed first, while map, items and tables still
// exist.
struct GuildWorld {
    testsupport::TempDir dir{true};
    PlayerWorld world;
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    ScopedWorldTables tables;
    TManager* map = nullptr;
    ScopedGlobal<TGuildList> guilds{GuildList, std::make_unique<TGuildList>(TGuildList::TEmpty{})};

    explicit GuildWorld(const std::function<uint8_t(int, int)>& flags = nullptr) {
        std::string table;
        ReadWholeFile(testsupport::DemoDir() + "/Init/Item.SDB", table);
        items->LoadItemsFromBytes(table);
        // The stone's item row, as the demo's game.ini names it.
        GameIni() = TGameIni();
        GameIni().GUILD_STONE = K("문파초석");
        map = world.AddMap(1, 200, 200, flags);
        guilds->SetSaveOnDestroy(false);
    }
    ~GuildWorld() { GameIni() = TGameIni(); }

    TGuildObject* Stone(const std::string& name, const std::string& master, int32_t x = 50, int32_t y = 50) {
        TGuildObject* stone = guilds->AddGuildObject(name, master, 1, x, y);
        return stone;
    }
    // Logs a player in from a complete character record. The login checks the guild's member list,
    // so the name has to be added to the stone's members first, or the player loses the guild at
    // once.
    TUser* Member(uint32_t id, const std::string& name, const std::string& guild, uint16_t x = 52, uint16_t y = 52) {
        harness::FullCharacter c;
        c.Login.Name = name;
        c.Login.ServerId = 1;
        c.Login.X = x;
        c.Login.Y = y;
        c.GuildName = guild;
        return world.Login(id, harness::BuildFullRecord(c));
    }
    // Reading takes the records off the connection, so a call returns what came since the last
    // one, and tests call it without using the result to clear old lines. Records of other kinds
    // are lost with it: calling Says afterwards for the same player would miss what was said
    // before.
    std::vector<std::string> Chats(uint32_t id) {
        std::vector<std::string> out;
        for (const auto& r : world.Records(id))
            if (const auto* c = harness::As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    std::vector<std::string> Says(uint32_t id) {
        std::vector<std::string> out;
        for (const auto& r : world.Records(id))
            if (const auto* c = harness::As<harness::SmSay>(r)) out.push_back(c->Text);
        return out;
    }
    // A guard item is known by its Kind of 10, and Sex picks the guard: 1 makes a man, 2 a woman.
    static TItemData GuardItem(int32_t sex) {
        TItemData item;
        item.Name.Set("POJOLPAE");
        item.Kind = 10;
        item.Sex = sex;
        item.Count = 1;
        return item;
    }
    // Hands an item to the stone the way a drop on it would. The result is 0 when the stone takes
    // the item and -1 when it refuses and the item stays with the giver.
    static int32_t Give(TGuildObject& stone, const TItemData& item) {
        TSubData sub;
        sub.ItemData = item;
        TBasicData giver;
        return stone.FieldProc(stone.BasicData.Id, FM_ADDITEM, giver, sub);
    }
};

}  // namespace

TEST(GuildList, EveryCallMakesTheWholeBudgetOfStoneUpdates) {
    // The guards cannot be placed on a blocked map: each update of a stone draws two cells.
    GuildWorld w([](int, int) -> uint8_t { return 1; });
    for (const char* name : {"Alpha", "Beta", "Gamma"}) ASSERT_TRUE(w.Stone(name, "M")->AddGuildNpc("G", 50, 50, 1));
    auto source = std::make_unique<CountingRandom>();
    // The plain pointer is taken before the source is moved into the scope object, which owns it
    // from then on; it may be used as long as `random` lives.
    CountingRandom* draws = source.get();
    ScopedRandomSource random(std::move(source));
    ScopedBudget budget(40);
    w.guilds->Update(CurTick());
    // 40 turns of two draws each make 80. The guards stay unplaced, so each turn tries again; a
    // call that stopped after one round of the three stones would make 6.
    EXPECT_EQ(draws->draws, 80);
}

// Without guards a stone's turns after its first at a tick change nothing, and cost no clock
// reading; the rotation still counts them, and a stone its own turn marks for removal goes at
// its next turn of the same call.
TEST(GuildList, AStoneWithoutGuardsActsOnceATickAndTheRotationCountsEveryTurn) {
    GuildWorld w;
    std::vector<TGuildObject*> stones;
    for (const char* name : {"Alpha", "Beta", "Gamma"}) stones.push_back(w.Stone(name, std::string(name) + "Boss"));
    const auto durabilities = [&] {
        std::vector<int32_t> out;
        for (TGuildObject* stone : stones) out.push_back(stone->GetGuildInfo().Durability);
        return out;
    };
    const std::vector<int32_t> full = durabilities();
    // Gives the expected durabilities as the full ones minus `by`, stone by stone, counted from
    // the start of the test and not from the last check.
    const auto less = [&](std::vector<int> by) {
        std::vector<int32_t> out = full;
        for (size_t i = 0; i < out.size(); ++i) out[i] -= by[i];
        return out;
    };
    {
        ScopedBudget budget(40);
        // 501 is the smallest step that brings a decay, which needs more than 500 ticks.
        TickClock::Advance(501);
        w.guilds->Update(CurTick());
        EXPECT_EQ(durabilities(), less({1, 1, 1})) << "40 turns over 3 stones decay each once";
    }
    {
        // 40 turns from the first stone end behind the first: the next turn is the second's.
        ScopedBudget budget(1);
        // Thirteen rounds of three and one turn more ended at Alpha, so the single turn of this
        // call belongs to Beta: its loss goes to 2 while the others stay at 1. Starting again at
        // Alpha in each call would give {2, 1, 1}.
        TickClock::Advance(501);
        w.guilds->Update(CurTick());
        EXPECT_EQ(durabilities(), less({1, 2, 1}));
    }
    ScopedBudget budget(40);
    w.Stone("", "Nobody");
    ASSERT_EQ(w.guilds->Count(), 4);
    // One tick past the time a stone may stand unnamed. Both turns it needs to go fall within this
    // call: the budget of 40 goes round the four stones ten times.
    TickClock::Advance(TGuildObject::kUnnamedTicks + 1);
    w.guilds->Update(CurTick());
    EXPECT_EQ(w.guilds->Count(), 3) << "the unnamed stone is marked at one turn and removed at its next";
}

TEST(GuildList, AFailingStoneIsLoggedAndPassedOver) {
    GuildWorld w([](int, int) -> uint8_t { return 1; });
    ASSERT_TRUE(w.Stone("Alpha", "M")->AddGuildNpc("G", 50, 50, 1));
    // Beta has no guards and so makes no draws; it can be held back just by Alpha's failure.
    TGuildObject* beta = w.Stone("Beta", "N", 80, 80);
    auto source = std::make_unique<CountingRandom>();
    source->failing = true;
    ScopedRandomSource random(std::move(source));
    ScopedBudget budget(40);
    const int32_t before = beta->GetGuildInfo().Durability;
    // Each call ends at the failing stone; the next begins behind it.
    for (int call = 0; call < 4; ++call) {
        TickClock::Advance(501);
        w.guilds->Update(CurTick());
    }
    EXPECT_EQ(w.world.log.Count("TGuild.Update (Alpha) exception"), 4u);
    // The first call starts at Alpha and ends there. Each of the next three starts at Beta, which
    // decays once, and then fails at Alpha: four log lines and three steps of decay. If a call
    // began again at the failing stone, Beta would not get a turn.
    EXPECT_EQ(beta->GetGuildInfo().Durability, before - 3);
}

TEST(GuildList, TheHourlySaveWritesInTheBackgroundAndAFailedMemberFileIsWrittenAgain) {
    GuildWorld w;
    for (const char* name : {"Alpha", "Beta"}) w.Stone(name, std::string(name) + "Boss")->Members().AddUser("M");
    // Alpha's member file cannot be written: a folder has its name.
    ASSERT_EQ(::mkdir("Guild", 0700), 0);
    ASSERT_EQ(::mkdir("Guild/AlphaGUser.SDB", 0700), 0);
    ASSERT_TRUE(w.guilds->SaveHourly());
    // SaveHourly hands over the writes and returns; the files, the log lines and the dirty flags
    // can be checked once this call has waited for them.
    w.guilds->FlushSaves();
    EXPECT_NE(w.dir.Read("Guild/CreateGuild.SDB").find("Beta,"), std::string::npos);
    EXPECT_NE(w.dir.Read("Guild/BetaGUser.SDB").find("M,,"), std::string::npos);
    EXPECT_EQ(w.world.log.Count("AlphaGUser.SDB : Save Failed"), 1u);
    EXPECT_FALSE(w.guilds->GetGuildObject("Beta")->Members().IsDirty());
    // The failed write leaves the list marked as changed. Were the mark cleared when the save is
    // handed over, the next save would skip the file and the new member would be lost.
    EXPECT_TRUE(w.guilds->GetGuildObject("Alpha")->Members().IsDirty());
    ASSERT_EQ(::rmdir("Guild/AlphaGUser.SDB"), 0);
    // The next save, here the shutdown's, writes it.
    ASSERT_TRUE(w.guilds->SaveToFile(TGuildList::kGuildFile));
    EXPECT_NE(w.dir.Read("Guild/AlphaGUser.SDB").find("M,,"), std::string::npos);
}

// The hourly save hands the member files to the writer before the guild file, as the shutdown
// save writes them: the failures come back in the order of the writes.
TEST(GuildList, TheHourlySaveWritesTheMemberFilesBeforeTheGuildFile) {
    GuildWorld w;
    w.Stone("Alpha", "AlphaBoss")->Members().AddUser("M");
    ASSERT_EQ(::mkdir("Guild", 0700), 0);
    // Both targets are blocked by folders, so both writes fail and their log lines show the order.
    // Successful writes would leave nothing to tell the order by.
    ASSERT_EQ(::mkdir("Guild/AlphaGUser.SDB", 0700), 0);
    ASSERT_EQ(::mkdir("Guild/CreateGuild.SDB", 0700), 0);
    ASSERT_TRUE(w.guilds->SaveHourly());
    w.guilds->FlushSaves();
    std::vector<std::string> failed;
    for (const std::string& line : w.world.log.Lines())
        if (line.find("Save Failed") != std::string::npos) failed.push_back(line.substr(line.rfind('/') + 1));
    EXPECT_EQ(failed, (std::vector<std::string>{"AlphaGUser.SDB : Save Failed", "CreateGuild.SDB : Save Failed"}));
}

TEST(GuildStone, HitsLowerDurabilityAndAlarmTheMembers) {
    GuildWorld w;
    TGuildObject* stone = w.Stone("Alpha", "Bora");
    stone->Members().AddUser("Bora");
    w.Member(1, "Bora", "Alpha");
    w.Member(2, "Outsider", "", 55, 55);
    w.Chats(1);
    w.world.Records(2);
    TBasicData attacker;
    attacker.Id = 999;
    attacker.X = 49;
    attacker.Y = 50;
    // Looks for the direction that leads from (49, 50) onto the stone at (50, 50) by trying all
    // eight, so the test does not rely on how directions are numbered.
    for (uint8_t dir = 0; dir < 8; ++dir) {
        uint16_t x = 49, y = 50;
        GetNextPosition(dir, x, y);
        if (x == 50 && y == 50) attacker.Dir = dir;
    }
    for (int hit = 0; hit < 3; ++hit) {
        TSubData sub;
        stone->FieldProc(0, FM_HIT, attacker, sub);
    }
    // Three hits take 60 in all, 20 for each.
    EXPECT_EQ(stone->GetGuildInfo().Durability, TGuildObject::kNewDurability - 60);
    const std::string alarm = "Alpha: " + GameIni().GUILD_STONE + K("을 누가 때립니다.");
    EXPECT_EQ(w.Chats(1), std::vector<std::string>(3, alarm));
    // The bystander hears the stone itself speak, and the number does not fall with the hits. The
    // alarm above goes out as a chat line to the members.
    EXPECT_EQ(w.Says(2), std::vector<std::string>(3, "Alpha: 1100000"));
}

TEST(GuildStone, AStoneNobodyNamesIsGoneAfterItsTime) {
    GuildWorld w;
    const uint32_t t = CurTick();
    TGuildObject* nameless = w.Stone("", "Doyun", 70, 70);
    // The limit itself is still allowed: at 18000 ticks the stone stays, at 18001 it is marked.
    // The mark alone does not remove it; that is done by the list's next Update.
    nameless->Update(t + 18000);
    EXPECT_FALSE(nameless->boAllowDelete);
    nameless->Update(t + 18001);
    EXPECT_TRUE(nameless->boAllowDelete);
    w.guilds->Update(t + 18002);
    EXPECT_EQ(w.guilds->Count(), 0);
}

TEST(GuildStone, TheNoticeIsRepeatedForItsSpanAndTheStoneDecays) {
    GuildWorld w;
    TGuildObject* s = w.Stone("Beta", "Bora");
    s->Members().AddUser("Bora");
    w.Member(1, "Bora", "Beta");
    const uint32_t start = CurTick();
    const int32_t d0 = s->GetGuildInfo().Durability;
    // A name that is not the guild's master cannot set the notice, and the refusal leaves the old
    // text, here an empty one, as it was.
    s->SetGuildNotice("Nobody", "ignored");
    EXPECT_EQ(s->Notice(), "");
    s->SetGuildNotice("Bora", "meet");
    w.Chats(1);
    std::vector<uint32_t> heard;
    // Updating at each single tick shows the exact tick of each repeat; larger steps would hide
    // whether the limit is 1000 or 1001.
    for (uint32_t tick = start + 1; tick <= start + 20000; ++tick) {
        s->Update(tick);
        for (const std::string& line : w.Chats(1)) {
            EXPECT_EQ(line, "Beta: meet");
            heard.push_back(tick - start);
        }
    }
    // The notice comes again once more than 1000 ticks have passed: at 1001, 2002 and so on up to
    // 18 * 1001 = 18018. A nineteenth would fall at 19019, inside the loop, so its absence shows
    // that the notice has run out and was cleared.
    ASSERT_EQ(heard.size(), 18u);
    EXPECT_EQ(heard.front(), 1001u);
    EXPECT_EQ(heard.back(), 18018u);
    EXPECT_EQ(s->Notice(), "");
    // One step of decay each time more than 500 ticks have passed.
    EXPECT_EQ(s->GetGuildInfo().Durability, d0 - int32_t(20000 / 501));
}

TEST(GuildStone, GuardItemsMakeGuardsUnderFreeNames) {
    GuildWorld w;
    TGuildObject* stone = w.Stone("Alpha", "Bora");
    const std::string man = GameIni().GUILD_NPCMAN_NAME, woman = GameIni().GUILD_NPCWOMAN_NAME;
    EXPECT_EQ(GuildWorld::Give(*stone, GuildWorld::GuardItem(1)), 0);
    EXPECT_EQ(GuildWorld::Give(*stone, GuildWorld::GuardItem(1)), 0);
    stone->Update(CurTick());
    ASSERT_EQ(stone->ActiveGuards().size(), 2u);
    // NPCMAN0 and NPCMAN1 stand: the next is NPCMAN2, which waits to be placed; its name is
    // taken all the same.
    EXPECT_EQ(GuildWorld::Give(*stone, GuildWorld::GuardItem(1)), 0);
    EXPECT_TRUE(stone->IsGuildNpcName(man + "2"));
    EXPECT_EQ(GuildWorld::Give(*stone, GuildWorld::GuardItem(1)), 0);
    EXPECT_TRUE(stone->IsGuildNpcName(man + "3"));
    EXPECT_EQ(stone->WaitingGuards().size(), 2u);
    EXPECT_EQ(GuildWorld::Give(*stone, GuildWorld::GuardItem(2)), 0);
    // The four men fill the places 0 to 3, so the woman takes the fifth and last. Her number
    // starts at 0 again, because a free number is looked for under each kind's own name.
    const TGuildNpcEntry& last = stone->GetGuildInfo().Npc[4];
    EXPECT_EQ(last.Name, woman + "0");
    EXPECT_EQ(last.Kind, 2);
    // The sixth item stays with its giver, and the stone says why.
    w.Member(1, "Bora", "Alpha");
    w.world.Records(1);
    EXPECT_EQ(GuildWorld::Give(*stone, GuildWorld::GuardItem(1)), -1);
    EXPECT_EQ(w.Says(1), std::vector<std::string>{"Alpha: " + std::string(K("더이상 만들수 없습니다."))});
    EXPECT_EQ(stone->GuardCount(), 5);

    TGuildObject* nameless = w.Stone("", "Doyun", 80, 80);
    // A stone without a name takes no guard, and nothing is noted down for later.
    EXPECT_EQ(GuildWorld::Give(*nameless, GuildWorld::GuardItem(1)), -1);
    EXPECT_EQ(nameless->GuardCount(), 0);
}

TEST(GuildStone, OnlyTheFounderOrAGameMasterTakesTheNamelessStoneBack) {
    GuildWorld w;
    TUser* doyun = w.Member(1, "Doyun", "", 51, 51);
    TUser* hanul = w.Member(2, "Hanul", "", 52, 52);
    ASSERT_NE(doyun, nullptr);
    ASSERT_NE(hanul, nullptr);
    TGuildObject* stone = w.Stone("", "Doyun");
    const std::string item = GameIni().GUILD_STONE;
    TSubData sub;
    stone->FieldProc(stone->BasicData.Id, FM_PICKUP, hanul->BasicData, sub);
    EXPECT_EQ(hanul->HaveItem->GetItemCount(item), 0);
    EXPECT_FALSE(stone->boAllowDelete);
    stone->FieldProc(stone->BasicData.Id, FM_PICKUP, doyun->BasicData, sub);
    // The second pick-up comes before the list has removed the stone. It must not give a second
    // item, so the stone has to be marked at the first one.
    stone->FieldProc(stone->BasicData.Id, FM_PICKUP, doyun->BasicData, sub);
    EXPECT_EQ(doyun->HaveItem->GetItemCount(item), 1);
    EXPECT_TRUE(stone->boAllowDelete);
}

TEST(GuildStone, MembersAreCountedAtLoginAndToldOfEachOther) {
    GuildWorld w;
    TGuildObject* stone = w.Stone("Alpha", "Bora");
    stone->Members().AddUser("Bora");
    stone->Members().AddUser("Hanul");
    stone->Members().SetGradeName("Hanul", "Second");
    w.Member(1, "Bora", "Alpha");
    EXPECT_TRUE(stone->IsMasterOnline());
    w.Chats(1);
    TUser* hanul = w.Member(2, "Hanul", "Alpha");
    ASSERT_NE(hanul, nullptr);
    EXPECT_EQ(hanul->GuildGradeName, "Second");
    EXPECT_EQ(GetFixedText(hanul->BasicData.GuildName), "Alpha");
    // Bora is online too, but she is the master and is reported by IsMasterOnline; the count
    // covers the other members.
    EXPECT_EQ(stone->OnlineMemberCount(), 1);
    EXPECT_EQ(w.Chats(1),
              std::vector<std::string>{TranslateFormat(K("%s (%s)님이 접속했습니다."), {"Hanul", "Second"})});
    // A player whose guild no longer lists him loses it at login and is told.
    TUser* sojin = w.Member(3, "Sojin", "Alpha");
    ASSERT_NE(sojin, nullptr);
    EXPECT_EQ(sojin->GuildName, "");
    const std::vector<std::string> told = w.Chats(3);
    // The login brings other chat lines as well, so the line is searched for among them and not
    // compared with the whole list.
    EXPECT_NE(std::find(told.begin(), told.end(), "Alpha" + std::string(K(" 문파에서 탈퇴되었습니다"))), told.end());
    w.world.Logout(2);
    EXPECT_EQ(stone->OnlineMemberCount(), 0);
    EXPECT_EQ(w.Chats(1),
              std::vector<std::string>{TranslateFormat(K("%s (%s)님이 나가셨습니다."), {"Hanul", "Second"})});
}

// A guild file, member file or guild art table kept unread holds what is unknown, not nothing:
// a member's login keeps his guild, the seats and the guild's art stay, the art table is not
// compacted, no guild is founded, and the stop writes them back as they were.
TEST(GuildStone, WhatDependsOnAFileKeptUnreadLosesNothing) {
    const std::string art = "GUILDPALM";
    const std::string guildRow =
        "Alpha,,1,50,50,500,1100000," + art + ",5000,2024-01-01,Bora,Hanul,,,NPCMAN0:50:52:1:,,,,,,,0,0,0,,,,,\r\n";
    const std::string members = "Name,GradeName,LastDay,\r\nBora,Boss,5\r\nHanul,Second,5\r\n";
    const std::string artTable = TableHeader("Name", TMagicClass::GuildMagicColumns()) + "\r\n" + art +
                                 ",0:0,0:0,0:0,0:0,0:0,1,200,0,0,60,50,20,20,20,30,20,20,20,10,10,10,10,0,"
                                 "5,5,5,5,5,Alpha,1,1,1,1,1,\r\n";
    enum How { Read, Kept, Missing };
    // What must survive each state of a file. `guildKept` is whether Sojin, whom Alpha's list does
    // not name, still has his guild after login: he loses it when the list was read or is missing,
    // and keeps it when the list or the guild file is there but unread. `founds` is false just for
    // an unread guild file, where a new name could already be taken.
    struct Case {
        const char* file;
        How how;  // kept: as a file there but unread (its bytes never reach the store)
        bool guildKept, seatKept, artKept, founds;
    } cases[] = {
        {"Guild/CreateGuild.SDB", Read, false, true, true, true},
        {"Guild/CreateGuild.SDB", Kept, true, true, true, false},
        {"Guild/CreateGuild.SDB", Missing, false, false, false, true},
        {"Guild/AlphaGUser.SDB", Kept, true, true, true, true},
        {"Guild/AlphaGUser.SDB", Missing, false, false, true, true},
        {"MagicForGuild.SDB", Kept, false, true, true, true},
        {"MagicForGuild.SDB", Missing, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(int(c.how)));
        GuildWorld w;
        ForgetKeptFiles();
        w.dir.Write("Guild/CreateGuild.SDB", kHeader + guildRow);
        w.dir.Write("Guild/AlphaGUser.SDB", members);
        w.dir.Write("MagicForGuild.SDB", artTable);
        // The store knows files by names like ".\Guild\CreateGuild.SDB", so the slashes are turned
        // round before the name is marked as kept or compared with the constants.
        std::string name = std::string(".\\") + c.file;
        std::replace(name.begin(), name.end(), '/', '\\');
        // The file is removed for both Kept and Missing; the mark set on the next line is the one
        // difference between them. So the results below depend on the mark and not on what lies on
        // disk.
        if (c.how != Read) std::filesystem::remove(w.dir.File(c.file));
        if (c.how == Kept) KeepUnreadFile(name, "test");
        const bool guildFileKept = c.how == Kept && name == TGuildList::kGuildFile;
        // The arts are loaded before the guilds, whose art is given up when a table that counts as
        // known does not hold it, as the last case shows.
        MagicClass->LoadAll();
        w.guilds->Load(TGuildList::kGuildFile);

        // Sojin's record names Alpha, whose members do not list him.
        TUser* sojin = w.Member(1, "Sojin", "Alpha");
        ASSERT_NE(sojin, nullptr);
        EXPECT_EQ(sojin->GuildName, c.guildKept ? "Alpha" : "");
        EXPECT_EQ(GetFixedText(sojin->BasicData.GuildName), c.guildKept ? "Alpha" : "");

        // The console's delguild archives no guild and keeps the guild art of Alpha (of no
        // guild when the guild file is missing).
        EXPECT_EQ(w.guilds->CompactGuild(), 0);
        // Skipped when the art table is the file taken away, since there is nothing to read.
        // Otherwise Alpha's art has to be there still, except when the guild file is missing: then
        // Alpha is known not to exist and its art goes.
        if (c.how == Read || name != TMagicClass::kGuildMagicFile) {
            EXPECT_EQ(w.dir.Read("MagicForGuild.SDB").find(",Alpha,") != std::string::npos,
                      c.how != Missing || name != TGuildList::kGuildFile);
        }

        TGuildObject* nameless = w.guilds->AddGuildObject("", "Mina", 1, 60, 60);
        EXPECT_EQ(w.guilds->SetGuildName(nameless->BasicData.Id, 1, "Beta", "Mina"), c.founds);

        // The stop.
        EXPECT_EQ(w.guilds->SaveToFile(TGuildList::kGuildFile), !guildFileKept);
        if (!guildFileKept) {
            // The saved file is read back through the table reader and not compared as text,
            // because founding Beta adds a row in these cases. When the guild file was missing
            // there is no row for Alpha, and its cells read as empty and 0.
            TUserStringDb saved;
            saved.LoadFromFile(TGuildList::kGuildFile);
            EXPECT_EQ(saved.GetFieldValueString("Alpha", "SubSysop0"), c.seatKept ? "Hanul" : "");
            EXPECT_EQ(saved.GetFieldValueString("Alpha", "GuildMagic"), c.artKept ? art : "");
            EXPECT_EQ(saved.GetFieldValueInteger("Alpha", "MagicExp"), c.artKept ? 5000 : 0);
        } else {
            // The file was removed for this case, so its absence shows that the save did not put a
            // new one in place of what could not be read.
            EXPECT_FALSE(w.dir.Exists("Guild/CreateGuild.SDB"));
        }
        w.guilds->Clear();
        ForgetKeptFiles();
    }
}

TEST(GuildStone, AllyLinesReachTheGuildAndItsAlliesOnly) {
    GuildWorld w;
    TGuildObject* alpha = w.Stone("Alpha", "Bora");
    w.Stone("Beta", "Hanul", 80, 80)->Members().AddUser("Hanul");
    alpha->Members().AddUser("Bora");
    w.Member(1, "Bora", "Alpha");
    w.Member(2, "Hanul", "Beta");
    w.Chats(1);
    w.Chats(2);
    // The line goes to no one while the guild has no ally, not even to its own members.
    w.world.users->SendAllyMessage("Alpha", "x");
    EXPECT_TRUE(w.Chats(1).empty()) << "no ally, nobody hears";
    TSubData sub;
    SetFixedText(sub.GuildName, "Beta");
    ASSERT_TRUE(w.guilds->SendGuildMessage("Alpha", FM_ADDALLY, sub));
    EXPECT_EQ(w.Chats(1), std::vector<std::string>{
                              "<Alpha> : " + TranslateFormat(K("%s 문파와 동맹관계가 설정 되었습니다"), {"Beta"})});
    w.world.users->SendAllyMessage("Alpha", "x");
    EXPECT_EQ(w.Chats(1), std::vector<std::string>{"x"});
    // Hanul's lines were last cleared before the first attempt, so a single "x" also shows that
    // neither that attempt nor the news of the alliance reached him.
    EXPECT_EQ(w.Chats(2), std::vector<std::string>{"x"});
}

TEST(GuildList, TheMapListFoundsANamelessStoneOnAGuildCell) {
    GuildWorld w;
    TUser* doyun = w.Member(1, "Doyun", "", 51, 51);
    ASSERT_NE(doyun, nullptr);
    // The map has to allow guilds, and the area table is filled before the drop. The test of
    // moving a stone below uses a second map without this flag as the place that refuses.
    w.map->boMakeGuild = 1;
    ScopedGlobal<TAreaClass> areas(AreaClass, std::make_unique<TAreaClass>());
    areas->LoadFromBytes("Name,Index,Func,Desc,\r\nMeadow,0,1,,\r\n");
    TSubData sub;
    sub.ServerId = 1;
    // Kind 9 is the item that founds a stone, as 10 is the one that makes a guard. The cell comes
    // from the dropper's NextX and NextY, and his name becomes the founder's.
    sub.ItemData.Kind = 9;
    doyun->BasicData.NextX = 53;
    doyun->BasicData.NextY = 53;
    EXPECT_EQ(w.world.maps->FieldProc(0, FM_ADDITEM, doyun->BasicData, sub), 0);
    ASSERT_EQ(w.guilds->Count(), 1);
    const TGuildObject* stone = w.guilds->At(0);
    EXPECT_EQ(stone->GuildName(), "");
    EXPECT_EQ(stone->GetGuildInfo().Sysop, "Doyun");
    EXPECT_EQ(stone->BasicData.X, 53);
    EXPECT_EQ(stone->GetGuildInfo().Durability, TGuildObject::kNewDurability);
    EXPECT_TRUE(stone->boReg);

    // A dropped item lands where the dropper stands: his own cell takes the stone, another
    // player's cell does not.
    TUser* sojin = w.Member(2, "Sojin", "", 58, 51);
    ASSERT_NE(sojin, nullptr);
    doyun->BasicData.NextX = 58;
    doyun->BasicData.NextY = 51;
    // Sojin stands on (58, 51), so the drop is refused with -1 and no stone is added; the count
    // below goes from 1 to 2 through the next drop alone.
    EXPECT_EQ(w.world.maps->FieldProc(0, FM_ADDITEM, doyun->BasicData, sub), -1);
    doyun->BasicData.NextX = doyun->BasicData.X;
    doyun->BasicData.NextY = doyun->BasicData.Y;
    EXPECT_EQ(w.world.maps->FieldProc(0, FM_ADDITEM, doyun->BasicData, sub), 0);
    ASSERT_EQ(w.guilds->Count(), 2);
    EXPECT_EQ(w.guilds->At(1)->BasicData.X, 51);
}

TEST(GuildList, AStoneMovesAndIsPlacedOnlyOnGuildGroundAndTakesItsGuards) {
    GuildWorld w;
    w.world.AddMap(2, 100, 100);
    w.map->boMakeGuild = 1;
    ScopedGlobal<TAreaClass> areas(AreaClass, std::make_unique<TAreaClass>());
    areas->LoadFromBytes("Name,Index,Func,Desc,\r\nMeadow,0,1,,\r\n");
    TGuildObject* stone = w.Stone("Alpha", "Boss");
    stone->StartProcess();
    ASSERT_TRUE(stone->AddGuildNpc("G", 50, 52, 1));
    // A guard's cell is drawn at random and a draw may miss, so several passes are allowed; the
    // ASSERT behind the loop catches a guard that was not placed at all.
    for (int pass = 0; pass < 5 && stone->ActiveGuards().empty(); ++pass) w.guilds->Update(CurTick());
    ASSERT_EQ(stone->ActiveGuards().size(), 1u);
    const auto near = [](const TBasicObject& o, int x, int y) {
        return std::abs(o.BasicData.X - x) <= 3 && std::abs(o.BasicData.Y - y) <= 3;
    };

    // A map that takes no guilds, a missing map and an unknown guild refuse; the stone stays.
    EXPECT_FALSE(w.guilds->MoveGuild("Alpha", 2, 30, 30));
    EXPECT_FALSE(w.guilds->MoveGuild("Alpha", 7, 30, 30));
    EXPECT_FALSE(w.guilds->MoveGuild("Nobody", 1, 120, 120));
    EXPECT_EQ(stone->BasicData.X, 50);
    ASSERT_TRUE(w.guilds->MoveGuild("Alpha", 1, 120, 120));
    EXPECT_EQ(stone->BasicData.X, 120);
    EXPECT_EQ(stone->GetGuildInfo().X, 120);
    // The stone blocks the cell it stands on, so a move has to free the old cell and block the new
    // one. Leaving out either would make a wall of nothing or a stone that can be walked through.
    EXPECT_FALSE(w.map->GetMaper()->IsMoveable(120, 120));
    EXPECT_TRUE(w.map->GetMaper()->IsMoveable(50, 50));
    EXPECT_TRUE(near(*stone->ActiveGuards()[0], 120, 120));

    // Placing is for a stone off the map, by its master or with no name given.
    EXPECT_FALSE(w.guilds->PlaceGuild("Alpha", "Boss", 1, 80, 80));
    stone->EndProcess();
    EXPECT_FALSE(w.guilds->PlaceGuild("Alpha", "Other", 1, 80, 80));
    // A refused placing leaves the stone off the map and still free to be placed, as the next line
    // shows.
    EXPECT_FALSE(w.guilds->PlaceGuild("Alpha", "Boss", 2, 30, 30));
    ASSERT_TRUE(w.guilds->PlaceGuild("Alpha", "Boss", 1, 80, 80));
    EXPECT_TRUE(stone->boReg);
    EXPECT_EQ(stone->BasicData.X, 80);
    EXPECT_EQ(stone->GetGuildInfo().MapID, 1);
}

TEST(GuildList, NamesLookupsAndTheRandomGuild) {
    GuildWorld w;
    EXPECT_EQ(w.guilds->GetRandomGuildName(), "");
    TGuildObject* nameless = w.Stone("", "Doyun", 70, 70);
    EXPECT_EQ(w.guilds->GetRandomGuildName(), "") << "an unnamed stone is no guild";
    // A single letter is too short for a name, and the next one would lead out of the guild
    // folder, since the name becomes part of the member file's path. After both refusals the stone
    // is still unnamed and can be named.
    EXPECT_FALSE(w.guilds->SetGuildName(nameless->BasicData.Id, 1, "A", "Doyun"));
    EXPECT_FALSE(w.guilds->SetGuildName(nameless->BasicData.Id, 1, "../../x", "Doyun"));
    ASSERT_TRUE(w.guilds->SetGuildName(nameless->BasicData.Id, 1, "Baekho", "Doyun"));
    EXPECT_EQ(nameless->GuildName(), "Baekho");
    EXPECT_EQ(GetFixedText(nameless->BasicData.ViewName), "Baekho");
    // AddGuildObject was given no date; it is filled in when the stone gets its name.
    EXPECT_FALSE(nameless->GetGuildInfo().MakeDate.empty());
    EXPECT_EQ(w.guilds->GetRandomGuildName(), "Baekho");
    // Name and person are checked apart: "Baekho" is taken whoever asks, Doyun is refused because
    // he already leads a guild, and an empty name leaves just the check of the person, which Other
    // passes.
    EXPECT_FALSE(w.guilds->CheckGuildName("Baekho", "Other"));
    EXPECT_FALSE(w.guilds->CheckGuildName("", "Doyun"));
    EXPECT_TRUE(w.guilds->CheckGuildName("", "Other"));
    EXPECT_EQ(w.guilds->GetUserGuildTitle("Doyun"), TranslateFormat(K("%s문의 문주"), {"Baekho"}));
    nameless->SetGuildMagic("Art");
    EXPECT_EQ(w.guilds->GetGuildByMagicName("Art"), std::optional<std::string>("Baekho"));
    EXPECT_EQ(w.guilds->GetGuildByMagicName("None"), std::nullopt);
    EXPECT_EQ(w.guilds->GetGuildMapId("Baekho"), 1);
    // -1 stands for an unknown guild, so a caller has to test for it before using the result as a
    // map number.
    EXPECT_EQ(w.guilds->GetGuildMapId("None"), -1);
}
