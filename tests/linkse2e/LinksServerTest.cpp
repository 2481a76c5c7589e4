// The real server binary with the fake database, battle and notice servers and a UDP
// collector in this process: a login and logout, a storage query, each peer restarted, and
// a database server that stalls and drops while the server is asked to stop.
#include "common/TestSupport.h"
#include "frame/uUdpReport.h"
#include "harness/ClientMessages.h"
#include "harness/FakeBattleServer.h"
#include "harness/FakeDbServer.h"
#include "harness/FakeGate.h"
#include "harness/FakeNoticeServer.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "harness/UdpCollector.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <set>

using namespace std::chrono_literals;

namespace {

struct Peers {
    harness::FakeDbServer db;
    harness::FakeBattleServer battle;
    harness::FakeNoticeServer notice;
    harness::UdpCollector pay, connect;
    Peers() { EXPECT_TRUE(db.Start() && battle.Start() && notice.Start() && pay.Start() && connect.Start()); }
};

// The server with the peers above on its links.
class LinkedServer : public harness::ServerLauncher {
public:
    // `world`: a folder to start from in place of the demo world (a former run's).
    explicit LinkedServer(Peers& p, const std::string& world = "") : ServerLauncher(Options(p, world)) {
        gate.Idle = Idle();
    }
    // Waits with the gate read too, so its close requests are answered meanwhile.
    bool Until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 20s) {
        return gate.WaitUntil(pred, timeout);
    }
    harness::FakeGate gate;

private:
    static harness::LaunchOptions Options(Peers& p, const std::string& world) {
        harness::LaunchOptions o;
        if (!world.empty()) o.WorldDir = world;
        o.FakeDatabase = false;
        o.Settings = {{"DB_SERVER", "PORT", std::to_string(p.db.Port())},
                      {"BATTLE_SERVER", "PORT", std::to_string(p.battle.Port())},
                      {"NOTICE_SERVER", "PORT", std::to_string(p.notice.Port())},
                      {"UDP_PAY", "PORT", std::to_string(p.pay.Port())},
                      {"UDP_CONNECT", "PORT", std::to_string(p.connect.Port())}};
        return o;
    }
};

harness::CharacterSpec Character(const std::string& name) {
    harness::CharacterSpec c;
    c.Name = name;
    c.Account = "acct_" + name;
    return c;
}

size_t Fields(const std::string& text) { return size_t(std::count(text.begin(), text.end(), ',')); }

TEST(LinkedServer, LoginLogoutStorageAndRestartedPeers) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1 && p.battle.Accepted() == 1 && p.notice.Connected(); }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));

    s.gate.Login(1, Character("Hong"));
    ASSERT_EQ(s.gate.WaitForLoginAnswer(1, 10s), 0);
    ASSERT_TRUE(s.Until([&] { return p.notice.Notices().size() == 1; }));
    s.gate.Logout(1);
    ASSERT_TRUE(s.Until([&] {
        return p.db.Saves() == 1 && p.notice.Notices().size() == 2 && p.pay.Datagrams().size() == 1 &&
               p.connect.Datagrams().size() == 1;
    }));
    EXPECT_EQ(p.db.Events(), (std::vector<std::string>{"hello", "logout Hong", "save Hong"}));
    EXPECT_EQ(p.notice.Notices()[0].Kind, harness::FakeNoticeServer::kLogin);
    EXPECT_EQ(p.notice.Notices()[1].Kind, harness::FakeNoticeServer::kLogout);
    EXPECT_EQ(p.notice.Notices()[1].Name, "Hong");
    EXPECT_EQ(p.notice.Notices()[1].MasterName, "acct_Hong");
    // Pay: master, name, IP, login stamp, now, report text, report number, each behind ",".
    // Connection: master, name, IP, login time, now, each behind ",".
    const std::pair<harness::UdpCollector*, size_t> reports[] = {{&p.pay, 7}, {&p.connect, 5}};
    for (const auto& [collector, fields] : reports) {
        const std::vector<uint8_t>& d = collector->Datagrams()[0];
        const std::string text = harness::UdpCollector::ReportText(d);
        EXPECT_EQ(text.rfind("acct_Hong,Hong,127.0.0.1,", 0), 0u) << text;
        EXPECT_EQ(Fields(text), fields) << text;
        std::vector<uint8_t> data = MakeReportData(text);
        EXPECT_EQ(d, MakeReportDatagram(data.data(), int32_t(data.size())));
    }

    // A storage query for an owner without storage.
    p.db.SendStorageQuery(9, "Nobody");
    ASSERT_TRUE(s.Until([&] { return p.db.Answers(7).size() == 1; }));
    EXPECT_EQ(p.db.Answers(7)[0].Id, 9u);
    EXPECT_EQ(p.db.Answers(7)[0].RetCode, 1);
    EXPECT_EQ(p.db.Answers(7)[0].Data.size(), 2048u);

    // Each peer goes away and comes back; the server finds it again (the notice link at
    // the next reload).
    p.db.Stop();
    p.battle.Stop();
    p.notice.Stop();
    // The port is free again once the server has closed its ends.
    ASSERT_TRUE(s.Until([&] { return p.db.Start() && p.battle.Start() && p.notice.Start(); }));
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 2 && p.battle.Accepted() == 2; }));
    s.Process().Signal(SIGHUP);
    ASSERT_TRUE(s.Until([&] { return p.notice.Accepted() == 2; }));
    s.gate.Login(2, Character("Kim"));
    ASSERT_EQ(s.gate.WaitForLoginAnswer(2, 10s), 0);
    ASSERT_TRUE(s.Until([&] { return !p.notice.Notices().empty() && p.notice.Notices().back().Name == "Kim"; }));
}

// 60 players log out while the database server answers 5 saves, stops reading and then
// resets the link, and the server is asked to stop meanwhile: it waits until the database
// has answered for every record and exits with all 60 saved, each after its logout.
TEST(LinkedServer, StalledDatabaseAndExitLoseNoSave) {
    Peers p;
    p.db.StallAfterSaves(5, 3000);
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));
    constexpr uint32_t kPlayers = 60;
    for (uint32_t i = 0; i < kPlayers; ++i) s.gate.Login(i + 1, Character("P" + std::to_string(i)));
    for (uint32_t i = 0; i < kPlayers; ++i) ASSERT_EQ(s.gate.WaitForLoginAnswer(i + 1, 10s), 0) << i;
    for (uint32_t i = 0; i < kPlayers; ++i) s.gate.Logout(i + 1);
    ASSERT_TRUE(s.Until([&] { return p.db.Holding(); }));
    s.Process().Signal(SIGTERM);
    ASSERT_TRUE(s.Until([&] { return !s.Process().Running(); }, 50s));
    EXPECT_EQ(s.Process().Wait(1s), 0);
    EXPECT_EQ(p.db.Resets(), 1);
    EXPECT_EQ(p.db.Hellos(), 2);
    ASSERT_EQ(p.db.Records().size(), size_t(kPlayers));
    for (const auto& [name, rec] : p.db.Records()) {
        ASSERT_EQ(rec.size(), harness::kRecordSize) << name;
        EXPECT_EQ(harness::ZeroText(rec, 20, 20), "acct_" + name);
    }
    std::set<std::string> loggedOut;
    for (const std::string& e : p.db.Events()) {
        if (e.rfind("logout ", 0) == 0) loggedOut.insert(e.substr(7));
        if (e.rfind("save ", 0) == 0) {
            EXPECT_TRUE(loggedOut.count(e.substr(5))) << e << " before its logout";
        }
    }
    const auto& lines = s.Process().Lines();
    auto lineWith = [&](std::string_view part) {
        return std::find_if(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    EXPECT_NE(lineWith("DB link lost: "), lines.end());
    EXPECT_NE(lineWith("records sent again"), lines.end());
    EXPECT_NE(lineWith("GameServer Exit"), lines.end());
}

// The recovery folder of a run: file name -> bytes, and the folder's and files' modes.
struct RecoveryFolder {
    std::map<std::string, std::string> Files;
    unsigned FolderMode = 0;
    std::set<unsigned> FileModes;
};
RecoveryFolder ReadRecovery(const testsupport::TempDir& dir) {
    RecoveryFolder r;
    const std::string folder = dir.File("Recovery");
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) r.FolderMode = st.st_mode & 0777;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() < 4 || name.substr(name.size() - 4) != ".rec") continue;
            r.Files[name] = dir.Read("Recovery/" + name);
            if (::stat((folder + "/" + name).c_str(), &st) == 0) r.FileModes.insert(st.st_mode & 0777);
        }
        ::closedir(d);
    }
    return r;
}

bool HasLine(LinkedServer& s, std::string_view part) {
    const auto& lines = s.Process().Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

size_t LinesWith(LinkedServer& s, std::string_view part) {
    const auto& lines = s.Process().Lines();
    return size_t(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(part) != std::string::npos; }));
}

const std::string kKoreanName = "\xC8\xAB\xB1\xE6\xB5\xBF";

// Starts a server on a former run's folder with the database down: it accepts no gate
// while the recovered records wait, sends them first once the database is back, removes
// each file with its answer, and only then takes the gate. Returns the events the database
// saw up to the gate's connect.
std::vector<std::string> RestartAndRecover(Peers& p, const testsupport::TempDir& former, size_t files) {
    const size_t from = p.db.Events().size();
    const int32_t savesBefore = p.db.Saves();
    LinkedServer s(p, former.Path());
    EXPECT_TRUE(s.Started());
    EXPECT_TRUE(s.StatusShows("not accepting gates: waiting for " + std::to_string(files) +
                              " records of the recovery folder: the database link is down since"));
    EXPECT_FALSE(s.gate.Connect(s.GatePort(), 1500ms)) << "a gate was accepted before the recovered records";
    EXPECT_TRUE(s.Until([&] { return p.db.Start(); }));
    EXPECT_TRUE(s.gate.Connect(s.GatePort(), 30s));
    const std::vector<std::string> events(p.db.Events().begin() + std::ptrdiff_t(from), p.db.Events().end());
    EXPECT_EQ(p.db.Saves() - savesBefore, int32_t(files))
        << "every recovered record was answered before the gate came in";
    EXPECT_TRUE(ReadRecovery(s.Dir()).Files.empty()) << "each file goes with its answer";
    EXPECT_EQ(LinesWith(s, "is saved; "), files);
    EXPECT_EQ(s.Stop(), 0);
    return events;
}

// The database server is killed, three players log out and the server is asked to stop:
// the state line says what the stop waits for; the second SIGTERM ends it at once with the
// records in the recovery folder; the next start saves each of them once.
TEST(LinkedServer, ASecondSignalEndsAStopTheDatabaseCannotFinishWithoutLosingARecord) {
    Peers p;
    const std::vector<std::string> names = {"Hong", "Kim", kKoreanName};
    auto s = std::make_unique<LinkedServer>(p);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s->gate.Connect(s->GatePort()));
    for (uint32_t i = 0; i < names.size(); ++i) s->gate.Login(i + 1, Character(names[i]));
    for (uint32_t i = 0; i < names.size(); ++i) ASSERT_EQ(s->gate.WaitForLoginAnswer(i + 1, 10s), 0) << i;
    p.db.Stop();
    for (uint32_t i = 0; i < names.size(); ++i) s->gate.Logout(i + 1);
    ASSERT_TRUE(s->StatusShows("Connection Count 0"));

    s->Process().Signal(SIGTERM);
    ASSERT_TRUE(s->StatusShows("State closing (waiting for 3 records: the database link is down since "));
    ASSERT_TRUE(s->WaitForLine("The stop is waiting for 3 records: the database link is down since "));
    EXPECT_TRUE(s->Process().Running()) << "the first signal only starts the stop";
    s->Process().Signal(SIGTERM);
    ASSERT_TRUE(s->Until([&] { return !s->Process().Running(); }, 20s));
    EXPECT_EQ(s->Process().Wait(1s), 3) << "records wait in the recovery folder";
    EXPECT_EQ(LinesWith(*s, "signal 15 during the stop: ending now"), 1u);
    EXPECT_EQ(LinesWith(*s, "Recovery: the record of"), 3u) << "one line per record";
    EXPECT_EQ(LinesWith(*s, "GameServer Exit"), 1u);

    const RecoveryFolder written = ReadRecovery(s->Dir());
    EXPECT_EQ(written.FolderMode, 0700u);
    EXPECT_EQ(written.FileModes, std::set<unsigned>{0600u});
    ASSERT_EQ(written.Files.size(), 3u);
    std::map<std::string, std::string> byName;
    for (const auto& [file, bytes] : written.Files) {
        ASSERT_EQ(bytes.size(), harness::kRecordSize) << file;
        const std::vector<uint8_t> rec(bytes.begin(), bytes.end());
        const std::string name = harness::ZeroText(rec, 0, 20);
        EXPECT_EQ(harness::ZeroText(rec, 20, 20), "acct_" + name);
        EXPECT_EQ(file.find(kKoreanName), std::string::npos) << "a name's bytes never stand in a path";
        byName[name] = bytes;
    }
    EXPECT_EQ(byName.size(), 3u);

    const std::vector<std::string> events = RestartAndRecover(p, s->Dir(), 3);
    // The files' order is the order of the saves, right behind the hello.
    std::vector<std::string> expected = {"hello"};
    for (const auto& [file, bytes] : written.Files)
        expected.push_back("save " + harness::ZeroText(std::vector<uint8_t>(bytes.begin(), bytes.end()), 0, 20));
    EXPECT_EQ(events, expected);
    for (const auto& [name, bytes] : byName) {
        ASSERT_TRUE(p.db.Records().count(name)) << name;
        EXPECT_EQ(p.db.Records().at(name), std::vector<uint8_t>(bytes.begin(), bytes.end())) << name;
    }
}

// "exit now" while one player is still online and another has two unsaved records: the
// online one ends, each character gets one file with its last record, and the next start
// saves each once.
TEST(LinkedServer, ExitNowWritesEachCharacterOnceWithItsLastRecord) {
    Peers p;
    auto s = std::make_unique<LinkedServer>(p);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s->gate.Connect(s->GatePort()));
    s->gate.Login(1, Character("Hong"));
    s->gate.Login(2, Character("Kim"));
    ASSERT_EQ(s->gate.WaitForLoginAnswer(1, 10s), 0);
    ASSERT_EQ(s->gate.WaitForLoginAnswer(2, 10s), 0);
    p.db.Stop();
    s->gate.Logout(1);
    ASSERT_TRUE(s->StatusShows("Connection Count 1"));
    // Hong's record waits for the database: past the waiting list his login is still refused,
    // or the database's older record would come back with him.
    harness::CharacterSpec again = Character("Hong");
    again.Account = "again_Hong";
    s->Until([] { return false; }, 11s);
    s->gate.Login(3, again);
    ASSERT_EQ(s->gate.WaitForLoginAnswer(3, 10s), std::optional<uint8_t>(4));
    ASSERT_TRUE(s->StatusShows("Connection Count 1"));

    const std::vector<std::string> said = s->Command("exit now");
    ASSERT_TRUE(s->Until([&] { return !s->Process().Running(); }, 20s));
    EXPECT_EQ(s->Process().Wait(1s), 3) << "records wait in the recovery folder";
    EXPECT_EQ(LinesWith(*s, "exit now: 2 records written to "), 2u) << "the log line and the answer";
    EXPECT_EQ(LinesWith(*s, "Recovery: the record of"), 2u);
    const RecoveryFolder written = ReadRecovery(s->Dir());
    ASSERT_EQ(written.Files.size(), 2u);

    RestartAndRecover(p, s->Dir(), 2);
    EXPECT_EQ(std::count(p.db.Events().begin(), p.db.Events().end(), "save Hong"), 1);
    EXPECT_EQ(std::count(p.db.Events().begin(), p.db.Events().end(), "save Kim"), 1);
    EXPECT_EQ(harness::ZeroText(p.db.Records().at("Hong"), 20, 20), "acct_Hong");
    EXPECT_EQ(harness::ZeroText(p.db.Records().at("Kim"), 20, 20), "acct_Kim");
}

// A record the database refused is kept aside and holds the name; the operator moves it into
// the recovery folder while the server runs. The name stays refused, in words that name the
// file, until the next start has sent it; after that he plays, and the database ends with his
// newest record, not the refused one.
TEST(LinkedServer, AKeptRecordMovedIntoTheRecoveryFolderWhileRunningNeverOverwritesANewerOne) {
    Peers p;
    auto s = std::make_unique<LinkedServer>(p);
    ASSERT_TRUE(s->Started());
    ASSERT_TRUE(s->Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s->gate.Connect(s->GatePort()));
    p.db.SaveAnswer = 1;
    s->gate.Login(1, Character("Hong"));
    ASSERT_EQ(s->gate.WaitForLoginAnswer(1, 10s), 0);
    s->gate.Logout(1);
    ASSERT_TRUE(s->WaitForLine("User Data Save Failed Hong: the refused record is kept as "));
    p.db.SaveAnswer = 0;
    ASSERT_EQ(::rename(s->Dir().File("Recovery/aside/000001-Hong.rec").c_str(),
                       s->Dir().File("Recovery/000001-Hong.rec").c_str()),
              0);
    harness::CharacterSpec again = Character("Hong");
    again.Account = "again_Hong";
    s->Until([] { return false; }, 11s);  // past the waiting list
    s->gate.Login(2, again);
    ASSERT_EQ(s->gate.WaitForLoginAnswer(2, 10s), std::optional<uint8_t>(4));
    EXPECT_TRUE(s->WaitForLine("Login refused: the record of Hong the database refused is kept as "));
    EXPECT_FALSE(HasLine(*s, "not yet saved"));
    EXPECT_TRUE(s->StatusShows("1 names held by records the database refused: 1 kept in "));
    EXPECT_EQ(s->Stop(), 0);

    LinkedServer next(p, s->Dir().Path());
    ASSERT_TRUE(next.Started());
    EXPECT_TRUE(next.WaitForLine("Recovery: the record of Hong is saved; "));
    ASSERT_TRUE(next.gate.Connect(next.GatePort(), 30s));
    EXPECT_EQ(harness::ZeroText(p.db.Records().at("Hong"), 20, 20), "acct_Hong") << "the kept record went first";
    next.gate.Login(1, again);
    ASSERT_EQ(next.gate.WaitForLoginAnswer(1, 10s), 0);
    next.gate.Logout(1);
    ASSERT_TRUE(next.Until([&] { return harness::ZeroText(p.db.Records().at("Hong"), 20, 20) == "again_Hong"; }));
    EXPECT_EQ(next.Stop(), 0);
    EXPECT_EQ(harness::ZeroText(p.db.Records().at("Hong"), 20, 20), "again_Hong");
    EXPECT_TRUE(ReadRecovery(next.Dir()).Files.empty());
}

// A refused record that no file can keep (a file stands where the aside folder would be)
// holds the name for the run and is written to the recovery folder by the stop, which then
// ends with the code that says records wait there.
TEST(LinkedServer, ARefusedRecordNoFileCanKeepIsWrittenByTheStop) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    s.Dir().Write("Recovery/aside", "in the way");
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));
    p.db.SaveAnswer = 1;
    s.gate.Login(1, Character("Kim"));
    ASSERT_EQ(s.gate.WaitForLoginAnswer(1, 10s), 0);
    s.gate.Logout(1);
    ASSERT_TRUE(s.WaitForLine("User Data Save Failed Kim: the refused record could not be kept in "));
    EXPECT_TRUE(HasLine(s, "; the name is held for this run and the record is written to "));
    EXPECT_TRUE(s.StatusShows("1 names held by records the database refused: 0 kept in "));
    p.db.SaveAnswer = 0;
    s.Process().Signal(SIGTERM);
    ASSERT_TRUE(s.Until([&] { return !s.Process().Running(); }, 30s));
    EXPECT_EQ(s.Process().Wait(1s), 3);
    EXPECT_EQ(LinesWith(s, "Stop: 1 refused records held in memory written to "), 1u);
    const RecoveryFolder written = ReadRecovery(s.Dir());
    ASSERT_EQ(written.Files.size(), 1u);
    const std::string& bytes = written.Files.begin()->second;
    EXPECT_EQ(harness::ZeroText(std::vector<uint8_t>(bytes.begin(), bytes.end()), 20, 20), "acct_Kim");
}

// In groups of 25, so that no answer waits behind a long row of world entries.
void LoginAll(LinkedServer& s, const std::string& prefix, uint32_t firstId, uint32_t n) {
    for (uint32_t at = 0; at < n; at += 25) {
        const uint32_t end = std::min(n, at + 25);
        for (uint32_t i = at; i < end; ++i) s.gate.Login(firstId + i, Character(prefix + std::to_string(i)));
        for (uint32_t i = at; i < end; ++i) ASSERT_EQ(s.gate.WaitForLoginAnswer(firstId + i, 30s), 0) << prefix << i;
    }
}

// What the operator sees of the database link, headless: its state and the records waiting
// for an answer in `status`, and one line for each loss and return, with the database
// paused (it stops reading, then drops the link), killed and back.
TEST(LinkedServer, StatusShowsTheDatabaseLinkAndTheRecordsWaiting) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));

    // Paused: one save answered, then nothing read for 5 s.
    p.db.StallAfterSaves(1, 5000);
    LoginAll(s, "Pa", 1, 4);
    for (uint32_t i = 0; i < 4; ++i) s.gate.Logout(1 + i);
    ASSERT_TRUE(s.Until([&] { return p.db.Holding(); }));
    EXPECT_TRUE(s.StatusShows("DB link up, 3 records wait for an answer (3 sent, 0 queued)", 4s));
    ASSERT_TRUE(s.Until([&] { return p.db.Records().size() == 4; }));
    EXPECT_TRUE(s.WaitForLine("DB link lost: 3 records wait"));
    EXPECT_TRUE(s.WaitForLine(" s: 3 records sent again"));
    EXPECT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));

    // Killed: the records made meanwhile wait in the save queue, and status says so.
    // Within the minute of the first loss: counted, not told again.
    p.db.Stop();
    EXPECT_TRUE(s.StatusShows("DB link down since "));
    LoginAll(s, "Pk", 11, 3);
    for (uint32_t i = 0; i < 3; ++i) s.gate.Logout(11 + i);
    const auto down = s.StatusLine(", 3 records wait for an answer (0 sent, 3 queued)");
    ASSERT_TRUE(down.has_value());
    EXPECT_EQ(down->rfind("DB link down since ", 0), 0u) << *down;
    EXPECT_FALSE(HasLine(s, "still down"));  // within the first minute only the loss is told

    // Back: the queue leaves, the return is told once.
    ASSERT_TRUE(s.Until([&] { return p.db.Start(); }));
    ASSERT_TRUE(s.Until([&] { return p.db.Records().size() == 7; }));
    EXPECT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));
    EXPECT_EQ(LinesWith(s, "DB link lost: "), 1u);
    EXPECT_EQ(LinesWith(s, "DB link up again after"), 1u);
    EXPECT_TRUE(s.StatusShows("Battle link up, Notice link up"));
}

// A name that fills all 20 bytes of its field has no room for its zero and is refused at
// login; one of 19 bytes is saved and answered, and a stop then ends at once.
TEST(LinkedServer, TwentyByteNameRefusedNineteenSavedAndTheStopEnds) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));
    std::vector<uint8_t> full = harness::BuildCharacterRecord(Character("x"));
    std::fill_n(full.begin(), 20, uint8_t('A'));
    s.gate.Send(1, 0, full.data(), full.size());
    EXPECT_EQ(s.gate.WaitForLoginAnswer(1, 10s), 4);  // refused
    const std::string name(19, 'B');
    s.gate.Login(2, Character(name));
    ASSERT_EQ(s.gate.WaitForLoginAnswer(2, 10s), 0);
    s.gate.Logout(2);
    ASSERT_TRUE(s.Until([&] { return p.db.Saves() == 1; }));
    EXPECT_TRUE(s.WaitForLine("User Data Saved " + name));
    EXPECT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer"));
    s.Process().Signal(SIGTERM);
    ASSERT_TRUE(s.Until([&] { return !s.Process().Running(); }, 20s));
    EXPECT_EQ(s.Process().Wait(1s), 0);
    EXPECT_EQ(p.db.Records().size(), 1u);
    EXPECT_TRUE(HasLine(s, "Login refused: the name AAAAAAAAAAAAAAAAAAAA fills all 20 bytes"));
    EXPECT_FALSE(HasLine(s, "matches no record"));
}

// 200 players set a quick key each and log out; the database is killed after some saves
// and started again: every one of the 200 records is saved with its last content, after
// its logout.
TEST(LinkedServer, TwoHundredLogoutsAcrossADatabaseRestartAllSaved) {
    Peers p;
    LinkedServer s(p);
    ASSERT_TRUE(s.Started());
    ASSERT_TRUE(s.Until([&] { return p.db.Hellos() == 1; }));
    ASSERT_TRUE(s.gate.Connect(s.GatePort()));
    constexpr uint32_t kPlayers = 200;
    LoginAll(s, "Q", 1, kPlayers);
    // Slot i % 8 gets the key 1 + i / 8; the server time answer shows the key was read.
    for (uint32_t i = 0; i < kPlayers; ++i) {
        s.gate.SendData(1 + i, harness::WriteSetQuickKey(uint8_t(i % 8), uint8_t(1 + i / 8)));
        s.gate.SendData(1 + i, harness::WriteServerTime());
    }
    std::set<uint32_t> answered;
    ASSERT_TRUE(s.Until([&] {
        for (const auto& pk : s.gate.Received())
            if (pk.Msg == 3 && pk.Data.size() > 2 && pk.Data[2] == harness::sm::ServerTime) answered.insert(pk.Id);
        s.gate.ClearReceived();
        return answered.size() == kPlayers;
    }));
    for (uint32_t i = 0; i < kPlayers; ++i) s.gate.Logout(1 + i);
    ASSERT_TRUE(s.Until([&] { return p.db.Saves() >= 20; }));
    p.db.Stop();
    ASSERT_TRUE(s.StatusShows("DB link down since "));
    ASSERT_TRUE(s.Until([&] { return p.db.Start(); }));
    ASSERT_TRUE(s.Until([&] { return p.db.Records().size() == kPlayers; }, 60s));
    ASSERT_TRUE(s.StatusShows("DB link up, 0 records wait for an answer (0 sent, 0 queued)"));
    for (uint32_t i = 0; i < kPlayers; ++i) {
        const std::string name = "Q" + std::to_string(i);
        const auto it = p.db.Records().find(name);
        ASSERT_NE(it, p.db.Records().end()) << name;
        ASSERT_EQ(it->second.size(), harness::kRecordSize);
        EXPECT_EQ(it->second[4423 + i % 8], 1 + i / 8) << name;
        EXPECT_EQ(harness::ZeroText(it->second, 20, 20), "acct_" + name);
    }
    std::set<std::string> loggedOut;
    for (const std::string& e : p.db.Events()) {
        if (e.rfind("logout ", 0) == 0) loggedOut.insert(e.substr(7));
        if (e.rfind("save ", 0) == 0) {
            EXPECT_TRUE(loggedOut.count(e.substr(5))) << e << " before its logout";
        }
    }
}

}  // namespace
