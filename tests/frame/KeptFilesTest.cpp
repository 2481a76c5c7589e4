// Stores whose file is there at start but cannot be read: the file is named, shown in the
// status, and neither written over nor deleted by the store in that run.
#include "character/uItemLog.h"
#include "common/TestSupport.h"
#include "creatures/uGuild.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/uKeptFiles.h"
#include "frame/uUtil.h"
#include "gamedata/svPrison.h"
#include "player/uLetter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

const std::string kGuildHeader =
    "Name,Title,MapID,X,Y,Durability,MaxDurability,GuildMagic,MagicExp,MakeDate,Sysop,SubSysop0,SubSysop1,"
    "SubSysop2,Npc0,Npc1,Npc2,Npc3,Npc4,Wear0,Wear1,BasicPoint,AwardPoint,BattleRejectCount,ChallengeGuild,"
    "ChallengeGuildUser,ChallengeDate,AllyGuild,\r\n";

bool IsFifo(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// What stands under the file's name instead of a file that can be read.
struct Stand {
    const char* what;
    const char* reason;                              // as the kept line gives it
    std::function<bool(const std::string&)> make;    // puts it at the path
    std::function<bool(const std::string&)> stands;  // it is still there as it was
};
const Stand kStands[] = {
    // No user can read a pipe as a file, root included.
    {"a pipe", "not a regular file", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, IsFifo},
    // A link to a target that is not there: a data mount not up yet.
    {"a dangling link", "a symbolic link whose target is missing",
     [](const std::string& p) { return ::symlink("/nonexistent/mount/file", p.c_str()) == 0; },
     [](const std::string& p) {
         std::error_code ec;
         return std::filesystem::is_symlink(p, ec) && std::filesystem::read_symlink(p, ec) == "/nonexistent/mount/file";
     }},
};

}  // namespace

// Something that has the file's name but cannot be read as a file (a pipe, a link whose
// target is missing) stands for a file the server may not read. Each store runs a whole life
// on it, taking in what it would save, and it is still there as it was afterwards.
TEST(KeptFiles, AStoreNeverWritesOverOrDeletesAFileItCouldNotRead) {
    struct Case {
        const char* file;
        const char* name;           // as the store names it
        std::function<void()> run;  // loads, changes what it holds, and is freed (the stop's save)
    } cases[] = {
        {"UserLetter.TXT", "UserLetter.TXT",
         [] {
             // An empty store deletes its file at the stop.
             TLetterManager letters(7, 1000, "UserLetter.TXT");
         }},
        {"Prison.SDB", "Prison.SDB",
         [] {
             TPrisonClass prison("Prison.SDB");
             EXPECT_EQ(prison.AddPrisoner("Sojin", "A1", "test"), "");
             prison.Update(CurTick() + TPrisonClass::kSaveInterval);
         }},
        {"Guild/CreateGuild.SDB", TGuildList::kGuildFile,
         [] {
             TGuildList guilds;
             // A guild made in this run.
             guilds.LoadFromBytes(kGuildHeader +
                                  "Alpha,,9,10,10,500,1100000,,0,2024-01-01,Bora,,,,,,,,,,,0,0,0,,,,,\r\n");
             EXPECT_TRUE(guilds.SaveHourly() == false);
         }},
        {"ItemLog/ItemLog.BIN", ".\\ItemLog\\ItemLog.BIN",
         [] {
             TItemLog storage(".\\ItemLog\\ItemLog.BIN", 3);
             EXPECT_FALSE(storage.IsOpen());
         }},
    };
    for (const Stand& stand : kStands)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " as " + stand.what);
            testsupport::TempDir dir(true);
            std::filesystem::create_directories(std::filesystem::path(dir.File(c.file)).parent_path());
            ASSERT_TRUE(stand.make(dir.File(c.file)));
            TConsoleModel console;
            ScopedLogCapture log;
            c.run();
            EXPECT_TRUE(stand.stands(dir.File(c.file)));
            const std::string kept = std::string(c.name) + " could not be read at start (";
            EXPECT_EQ(log.Count(kept), 1u);
            EXPECT_TRUE(log.Contains(std::string(stand.reason) +
                                     "): it is kept as it is, and nothing is written to it until the next start"));
            EXPECT_NE(console.StatusText().find(kept), std::string::npos);
            EXPECT_TRUE(IsUnreadKept(c.name));
        }
}

// A file that is missing is no file kept: the store starts empty and makes it.
TEST(KeptFiles, AMissingFileIsMadeByItsStore) {
    testsupport::TempDir dir(true);
    {
        TPrisonClass prison("Prison.SDB");
        EXPECT_EQ(prison.AddPrisoner("Sojin", "A1", "test"), "");
    }
    EXPECT_FALSE(IsUnreadKept("Prison.SDB"));
    EXPECT_NE(dir.Read("Prison.SDB").find("Sojin,4320,0,A1,test,"), std::string::npos);
}
