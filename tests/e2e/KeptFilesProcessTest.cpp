// The real server on a copy of the demo world whose stores' files it may not read, whose
// storage file is cut short, whose settings file or recovery folder cannot be read, whose
// files cannot be written at the stop, or which another server works in.
#include "common/TestSupport.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kOtherUser = 65534;

bool Said(ChildProcess& p, const std::string& part) {
    const auto& lines = p.Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The index of the first output line holding `part`, or the line count.
size_t LineAt(ChildProcess& p, const std::string& part) {
    const auto& lines = p.Lines();
    return size_t(std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(part) != std::string::npos; }) -
                  lines.begin());
}

// A character record of 4,532 bytes as the recovery folder keeps it.
std::string RecordOf(const std::string& name) {
    std::string r(4532, '\x01');
    std::fill(r.begin(), r.begin() + 20, '\0');
    std::copy(name.begin(), name.end(), r.begin());
    return r;
}

// Makes the files unreadable to the server: as root (who reads every file) the server runs as
// another user and the files stay root's, owner-only; as any other user they lose every right.
// The command prefix that runs the server, or the reason the test cannot be made here.
struct Unreadable {
    std::vector<std::string> prefix;
    std::string skip;
};
Unreadable MakeUnreadable(const TempDir& dir, const std::vector<std::string>& files) {
    Unreadable u;
    if (::geteuid() != 0) {
        for (const std::string& f : files) {
            ::chmod(dir.File(f).c_str(), 0);
            if (::access(dir.File(f).c_str(), R_OK) == 0) u.skip = "this user reads a file without rights";
        }
        return u;
    }
    if (::access(kSetpriv, X_OK) != 0) {
        u.skip = "running as root without setpriv to start the server as another user";
        return u;
    }
    u.prefix = {kSetpriv, "--reuid=" + std::to_string(kOtherUser), "--regid=" + std::to_string(kOtherUser),
                "--clear-groups", "--"};
    {
        std::vector<std::string> args(u.prefix.begin() + 1, u.prefix.end());
        args.insert(args.end(), {"/usr/bin/test", "-x", testsupport::GameServerBinary()});
        ChildProcess probe(kSetpriv, args);
        if (probe.Wait(10s) != 0) {
            u.skip = "the server binary cannot be run by another user";
            return u;
        }
    }
    // The world is the other user's, but for the files it may not read.
    bool owned = ::lchown(dir.Path().c_str(), kOtherUser, kOtherUser) == 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path()))
        owned = ::lchown(e.path().c_str(), kOtherUser, kOtherUser) == 0 && owned;
    for (const std::string& f : files)
        owned = ::chown(dir.File(f).c_str(), 0, 0) == 0 && ::chmod(dir.File(f).c_str(), 0600) == 0 && owned;
    if (!owned) u.skip = "the world's owner cannot be changed";
    return u;
}

std::vector<std::string> Args(const Unreadable& u, const TempDir& dir, const char* mode = "--headless") {
    std::vector<std::string> args(u.prefix.empty() ? u.prefix.begin() : u.prefix.begin() + 1, u.prefix.end());
    if (!u.prefix.empty()) args.push_back(testsupport::GameServerBinary());
    args.insert(args.end(), {mode, "--workdir", dir.Path()});
    return args;
}

std::string Program(const Unreadable& u) { return u.prefix.empty() ? testsupport::GameServerBinary() : u.prefix[0]; }

}  // namespace

// With the store files the server may not read, the start names each, the status shows each,
// and after the stop each is there as it was: the letters not deleted, the prisoner not freed,
// the guilds, the guild arts and the storage not written, also by the console's delguild.
TEST(KeptFilesProcess, StoreFilesTheServerCannotReadAreNamedAndLeftAsTheyWere) {
    struct Case {
        const char* file;
        const char* named;  // as the start names it
    } cases[] = {
        {"UserLetter.TXT", "UserLetter.TXT"},
        {"Prison.SDB", "Prison.SDB"},
        {"Guild/CreateGuild.SDB", "Guild\\CreateGuild.SDB"},
        {"MagicForGuild.SDB", "MagicForGuild.SDB"},
        {"ItemLog/ItemLog.BIN", "ItemLog\\ItemLog.BIN"},
    };
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir);
    dir.Write("Prison.SDB", dir.Read("Prison.SDB") + "Sojin,4320,0,A1,test,\r\n");
    std::vector<std::string> files, before;
    for (const Case& c : cases) {
        files.push_back(c.file);
        before.push_back(dir.Read(c.file));
        ASSERT_FALSE(before.back().empty()) << c.file;
    }
    const Unreadable u = MakeUnreadable(dir, files);
    if (!u.skip.empty()) {
        for (const std::string& f : files) ::chmod(dir.File(f).c_str(), 0600);
        GTEST_SKIP() << u.skip;
    }
    {
        ChildProcess server(u.prefix.empty() ? testsupport::GameServerBinary() : u.prefix[0], Args(u, dir));
        ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 60s));
        server.WriteLine("status");
        ASSERT_TRUE(server.WaitForLine("State running", 30s));
        for (const Case& c : cases) {
            EXPECT_TRUE(Said(server, std::string(c.named) + " cannot be read: Permission denied")) << c.file;
            // Among the status's standing conditions.
            EXPECT_TRUE(testsupport::WaitFor(
                [&] {
                    const auto& lines = server.Lines();
                    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                        return l.rfind("! ", 0) == 0 &&
                               l.find(std::string(c.named) + " could not be read at start") != std::string::npos;
                    });
                },
                10s))
                << c.file;
        }
        // With the guild file unread, the console's delguild deletes nothing and says why.
        server.WriteLine("delguild");
        EXPECT_TRUE(server.WaitForLine(
            "no guild deleted: Guild\\CreateGuild.SDB could not be read at start (or was kept for a fault)", 30s));
        server.WriteLine("exit");
        EXPECT_EQ(server.Wait(60s), 0);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        ::chmod(dir.File(files[i]).c_str(), 0600);
        EXPECT_TRUE(dir.Exists(files[i])) << files[i];
        EXPECT_EQ(dir.Read(files[i]), before[i]) << files[i];
    }
}

// A storage file one byte short is a fault of the data check, and a start leaves storage off
// and the file as it was: its header never counts fewer records than it did.
TEST(KeptFilesProcess, AStorageFileCutShortIsAFaultAndIsNotWritten) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir);
    const std::string whole = dir.Read("ItemLog/ItemLog.BIN");
    ASSERT_GT(whole.size(), 18u);
    const std::string cut = whole.substr(0, whole.size() - 1);
    dir.Write("ItemLog/ItemLog.BIN", cut);
    const std::string fault = "ItemLog\\ItemLog.BIN: the item storage is off: it holds " + std::to_string(cut.size()) +
                              " bytes, not the " + std::to_string(whole.size());
    {
        ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(60s), 1);
        EXPECT_TRUE(Said(check, fault));
    }
    {
        ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 60s));
        EXPECT_TRUE(Said(server, fault));
        server.WriteLine("exit");
        EXPECT_EQ(server.Wait(60s), 0);
    }
    EXPECT_EQ(dir.Read("ItemLog/ItemLog.BIN"), cut);
    EXPECT_NE(dir.Read("QVDZelk.LOG").find(fault), std::string::npos);
}

// A settings file that is there but cannot be read is no start on the default ports and
// database address: the start is refused, with the reason on standard error and in the log.
TEST(KeptFilesProcess, AnUnreadableSettingsFileRefusesTheStart) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    ASSERT_TRUE(std::filesystem::remove(dir.File("svZelk.Ini")));
    dir.Write("svZelk.Ini/x", "");  // a folder in its place: unreadable to every user
    ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
    EXPECT_EQ(server.Wait(60s), 1);
    EXPECT_TRUE(Said(server, "cannot start: .\\svZelk.Ini cannot be read: Is a directory"));
    EXPECT_FALSE(Said(server, "GameServer Started"));
    EXPECT_NE(dir.Read("QVDZelk.LOG").find(".\\svZelk.Ini cannot be read: Is a directory"), std::string::npos);
}

// A recovery folder, or its aside folder, that is there but cannot be listed holds records
// nobody can see: a start would let their names play on the database's older records. The
// start is refused and the data check names it; the record is there as it was.
TEST(KeptFilesProcess, ARecoveryFolderThatCannotBeListedRefusesTheStart) {
    struct Case {
        const char* folder;
        const char* fault;
    } cases[] = {
        {"Recovery", "the recovery folder "},
        {"Recovery/aside", "the recovery folder's "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        harness::MoveEveryPort(dir);
        const std::string record = std::string(c.folder) + "/000001-Hong.rec";
        dir.Write(record, RecordOf("Hong"));
        const Unreadable u = MakeUnreadable(dir, {c.folder});
        if (!u.skip.empty()) {
            ::chmod(dir.File(c.folder).c_str(), 0700);
            GTEST_SKIP() << u.skip;
        }
        const std::string fault = std::string(c.fault) + c.folder + " cannot be listed (Permission denied)";
        {
            ChildProcess server(Program(u), Args(u, dir));
            EXPECT_EQ(server.Wait(60s), 1);
            EXPECT_TRUE(Said(server, "cannot start: " + fault));
            EXPECT_FALSE(Said(server, "GameServer Started"));
        }
        {
            ChildProcess check(Program(u), Args(u, dir, "--check-data"));
            EXPECT_EQ(check.Wait(60s), 1);
            EXPECT_TRUE(Said(check, fault));
        }
        ::chmod(dir.File(c.folder).c_str(), 0700);
        EXPECT_EQ(dir.Read(record), RecordOf("Hong"));
    }
}

// A second server on a working folder in use would write its stale stores over the first
// one's at its stop: it is refused while the first runs. A data check needs no lock.
TEST(KeptFilesProcess, ASecondServerOnAFolderInUseIsRefused) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir);
    ChildProcess first(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
    ASSERT_TRUE(first.WaitForLine("GameServer Started (CHINA)", 60s));
    const std::string prison = dir.Read("Prison.SDB");
    {
        ChildProcess second(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
        EXPECT_EQ(second.Wait(60s), 1);
        EXPECT_TRUE(Said(second, "cannot start: another server works in this folder (process " +
                                     std::to_string(first.Pid()) + " holds GameServer.lock)"));
        EXPECT_FALSE(Said(second, "GameServer Started"));
    }
    {
        ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(60s), 0);
        EXPECT_FALSE(Said(check, "another server"));
    }
    EXPECT_EQ(dir.Read("Prison.SDB"), prison);
    first.WriteLine("exit");
    EXPECT_EQ(first.Wait(60s), 0);
    // Once the first has ended, the folder is free again.
    ChildProcess next(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
    ASSERT_TRUE(next.WaitForLine("GameServer Started (CHINA)", 60s));
    next.WriteLine("exit");
    EXPECT_EQ(next.Wait(60s), 0);
}

// A stop whose store files cannot be written (the disk is full, the folder is read-only)
// names each before its last line, on standard error too, and ends with its own exit code;
// the files stay as they were.
TEST(KeptFilesProcess, AStopThatCannotWriteItsStoresSaysSoAndEndsWithItsOwnCode) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir);
    dir.Write("Prison.SDB", dir.Read("Prison.SDB") + "Sojin,4320,0,A1,test,\r\n");
    const std::vector<std::string> stores = {"UserLetter.TXT", "Prison.SDB", "Guild/CreateGuild.SDB"};
    std::vector<std::string> before;
    for (const std::string& f : stores) before.push_back(dir.Read(f));
    const Unreadable u = MakeUnreadable(dir, {});
    if (!u.skip.empty()) GTEST_SKIP() << u.skip;
    ChildProcess server(Program(u), Args(u, dir));
    ASSERT_TRUE(server.WaitForLine("GameServer Started (CHINA)", 60s));
    server.WriteLine("status");
    ASSERT_TRUE(server.WaitForLine("State running", 30s));
    // No file can be made in the folders any more; the log file, there already, still takes lines.
    for (const char* folder : {"", "Guild"}) ASSERT_EQ(::chmod(dir.File(folder).c_str(), 0500), 0) << folder;
    server.WriteLine("exit");
    EXPECT_EQ(server.Wait(60s), 4);
    for (const char* folder : {"", "Guild"}) ::chmod(dir.File(folder).c_str(), 0700);
    const size_t exitLine = LineAt(server, "GameServer Exit");
    ASSERT_LT(exitLine, server.Lines().size());
    EXPECT_LT(LineAt(server, "Prison.SDB : Save Failed"), exitLine);
    const size_t named = LineAt(server,
                                "files could not be written, and what changed in them since they were last "
                                "written is not saved: ");
    ASSERT_LT(named, exitLine);
    for (const char* name : {"UserLetter.TXT", "Prison.SDB", "CreateGuild.SDB"})
        EXPECT_NE(server.Lines()[named].find(name), std::string::npos) << name;
    EXPECT_TRUE(Said(server, "stop: UserLetter.TXT could not be written"));
    for (size_t i = 0; i < stores.size(); ++i) EXPECT_EQ(dir.Read(stores[i]), before[i]) << stores[i];
}
