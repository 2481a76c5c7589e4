#include "LinkTestSupport.h"
#include "common/TestSupport.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/uRecovery.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <cstdio>

using harness::RunLoopUntil;
using linktest::GateWorld;
using linktest::kMarkerAt;
using linktest::Record;

namespace {

bool LogHas(const TfrmGate& g, const std::string& line) {
    return std::find(g.LogLines().begin(), g.LogLines().end(), line) != g.LogLines().end();
}

TEST(DBLink, RefusedAtStartSilentThenHelloFirst) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    const uint16_t port = db.Port();
    db.Stop();
    ScopedLogCapture log;
    GateWorld w(port, 0);
    // Retried once a second, refused each time without a word in the window; the log says it
    // once, in the system's words.
    EXPECT_FALSE(RunLoopUntil([&] { return w.gate->DBLink().Up(); }, 400, 100));
    EXPECT_TRUE(w.gate->LogLines().empty()) << w.gate->LogLines().front();
    EXPECT_EQ(log.Count("DB link down: no connection to 127.0.0.1:" + std::to_string(port) + ": connection refused"),
              1u);
    ASSERT_TRUE(db.Start());
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1; }));
    ASSERT_FALSE(db.Received().empty());
    EXPECT_EQ(db.Received()[0].Msg, DB_HELLO);
    std::vector<uint8_t> hello(20, 0);
    std::copy_n("GAMESERVER", 10, hello.begin());
    EXPECT_EQ(db.Received()[0].Data, hello);
}

// A record is taken only while the sender is empty; one unanswered when the link drops is
// sent again after the next hello, before anything newer.
TEST(DBLink, RecordInFlightSurvivesADrop) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    db.SaveAnswer.reset();  // a database that never confirms
    GateWorld w(db.Port(), 0);
    TDBLink& link = w.gate->DBLink();
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1 && link.Up(); }));
    ASSERT_TRUE(RunLoopUntil([&] { return w.gate->DBLink().Link().Sender()->WriteAllow(); }));
    std::vector<uint8_t> a = Record("alpha", 1), b = Record("beta", 2);
    ASSERT_TRUE(link.SendSaveUserData(a.data(), a.size()));
    EXPECT_FALSE(link.SendSaveUserData(b.data(), b.size()));  // alpha still queued in the sender
    ASSERT_TRUE(RunLoopUntil([&] { return db.Saves() == 1; }));
    // A name with a record unanswered, sent or waiting again, is known as such.
    EXPECT_TRUE(link.HasUnansweredSave("alpha"));
    EXPECT_FALSE(link.HasUnansweredSave("beta"));
    db.Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return !link.Up(); }));
    EXPECT_EQ(link.PendingCount(), 1u);
    EXPECT_TRUE(link.HasUnansweredSave("alpha"));
    EXPECT_FALSE(link.SendSaveUserData(b.data(), b.size()));
    ASSERT_TRUE(db.Start());
    ASSERT_TRUE(RunLoopUntil([&] { return db.Saves() == 2; }));
    ASSERT_TRUE(RunLoopUntil([&] { return link.SendSaveUserData(b.data(), b.size()); }));
    ASSERT_TRUE(RunLoopUntil([&] { return db.Saves() == 3; }));
    EXPECT_EQ(db.Events(), (std::vector<std::string>{"hello", "save alpha", "hello", "save alpha", "save beta"}));
    EXPECT_EQ(db.Records().at("beta"), b);
}

TEST(DBLink, SaveResultsReachTheLogs) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    GateWorld w(db.Port(), 0);
    TDBLink& link = w.gate->DBLink();
    ScopedLogCapture log;
    std::vector<uint8_t> a = Record("alpha");
    ASSERT_TRUE(RunLoopUntil([&] { return link.SendSaveUserData(a.data(), a.size()); }));
    ASSERT_TRUE(RunLoopUntil([&] { return LogHas(*w.gate, "User Data Saved alpha"); }));
    EXPECT_EQ(link.InFlightCount(), 0u);  // confirmed: no copy kept
    EXPECT_FALSE(link.HasUnansweredSave("alpha"));
    db.SaveAnswer = 1;
    ASSERT_TRUE(RunLoopUntil([&] { return link.SendSaveUserData(a.data(), a.size()); }));
    ASSERT_TRUE(RunLoopUntil([&] { return LogHas(*w.gate, "User Data Save Failed alpha"); }));
    EXPECT_TRUE(log.Contains("User Data Save Failed alpha"));  // the server log too
    EXPECT_EQ(db.Saves(), 2);                                  // not sent again
    EXPECT_EQ(link.UnansweredCount(), 0u);
}

// A name is the database's answer: its line end, escape and DEL bytes reach no window, log or
// terminal raw, in the line of a save or of a refusal.
TEST(DBLink, ANamesControlBytesAreEscapedInEverySaveLine) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    GateWorld w(db.Port(), 0);
    TDBLink& link = w.gate->DBLink();
    ScopedLogCapture log;
    std::vector<std::string> shown;
    TConsoleModel console;
    console.OnLine = [&](ConsoleLine, const std::string& line) { shown.push_back(line); };
    const std::string name = "a\r\nb\x1B[2J\x7F", escaped = "a%0D%0Ab%1B[2J%7F";
    std::vector<uint8_t> r = Record(name);
    for (const int answer : {0, 1}) {
        db.SaveAnswer = answer;
        const std::string line = std::string(answer ? "User Data Save Failed " : "User Data Saved ") + escaped;
        ASSERT_TRUE(RunLoopUntil([&] { return link.SendSaveUserData(r.data(), r.size()); }));
        ASSERT_TRUE(RunLoopUntil([&] { return LogHas(*w.gate, line); })) << line;
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const std::string& s) {
            return s.find(line) != std::string::npos;
        })) << line;
    }
    EXPECT_TRUE(log.Contains("User Data Save Failed " + escaped));
    auto raw = [](const auto& lines) {
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find_first_of("\r\n\x1B\x7F") != std::string::npos; });
    };
    EXPECT_EQ(raw(w.gate->LogLines()), 0);
    EXPECT_EQ(raw(log.Lines()), 0);
    EXPECT_EQ(raw(shown), 0);
}

// Every logout comes before that character's saves, and every record holds its last content.
void ExpectLogoutsFirstAndLastContent(const harness::FakeDbServer& db, size_t players, uint8_t marker) {
    std::set<std::string> loggedOut;
    for (const std::string& e : db.Events()) {
        if (e.rfind("logout ", 0) == 0) loggedOut.insert(e.substr(7));
        if (e.rfind("save ", 0) == 0) {
            EXPECT_TRUE(loggedOut.count(e.substr(5))) << e << " before its logout";
        }
    }
    EXPECT_EQ(loggedOut.size(), players);
    ASSERT_EQ(db.Records().size(), players);
    for (const auto& [name, rec] : db.Records()) {
        ASSERT_EQ(rec.size(), kDBRecordSize) << name;
        EXPECT_EQ(rec[kMarkerAt], marker) << name;
    }
}

size_t LinesLike(const ScopedLogCapture& log, std::string_view prefix, std::string_view suffix) {
    return size_t(std::count_if(log.Lines().begin(), log.Lines().end(), [&](const std::string& l) {
        return l.size() >= prefix.size() + suffix.size() && l.compare(0, prefix.size(), prefix) == 0 &&
               l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0;
    }));
}

// A database server that answers 5 saves, stops reading for 10 s and resets the link: what
// sat in the socket buffers is sent again after the next hello, and until every record is
// answered the save count the shutdown waits on never reads 0.
TEST(DBLink, StalledThenResetDatabaseLosesNoSave) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    db.StallAfterSaves(5, 10000);
    GateWorld w(db.Port(), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1; }));
    ScopedLogCapture log;
    constexpr int kPlayers = 60;
    for (int i = 0; i < kPlayers; ++i) {
        std::vector<uint8_t> r = Record("char" + std::to_string(i), 1);
        w.connectors->CreateConnect(0, uint32_t(100 + i), r.data(), r.size());
        w.connectors->GetConnectorById(uint32_t(100 + i))->Record()[kMarkerAt] = 7;
    }
    ASSERT_EQ(w.connectors->Count(), size_t(kPlayers));
    for (int i = 0; i < kPlayers; ++i) w.connectors->DeleteConnect(0, uint32_t(100 + i));
    bool countedOut = false;
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            w.Pass();
            const bool allSaved = db.Records().size() == size_t(kPlayers) && db.Resets() == 1;
            countedOut = countedOut || (w.connectors->SaveListCount() == 0 && !allSaved);
            return allSaved && w.connectors->SaveListCount() == 0;
        },
        60000, 10));
    EXPECT_FALSE(countedOut);
    EXPECT_EQ(db.Hellos(), 2);
    EXPECT_EQ(log.Count("DB link lost: "), 1u);
    EXPECT_EQ(LinesLike(log, "DB link up again after ", " records sent again"), 1u);
    EXPECT_FALSE(log.Contains("DB link up again after 0 s: 0 records sent again"));  // the stall caught some
    ExpectLogoutsFirstAndLastContent(db, kPlayers, 7);
    EXPECT_EQ(w.gate->DBLink().InFlightCount(), 0u);
}

// A database server that takes a record and never answers counts as lost after 30 s: the
// link is made again and the record goes out again. The link stays down, told once, until
// the server answers.
TEST(DBLink, HungDatabaseIsConnectedAgainAfterThirtySeconds) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    db.SaveAnswer.reset();
    GateWorld w(db.Port(), 0);
    TDBLink& link = w.gate->DBLink();
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1 && link.Link().Sender()->WriteAllow(); }));
    EXPECT_TRUE(link.IsLinkUp());
    EXPECT_EQ(link.LinkDownSinceMs(), 0);
    ScopedLogCapture log;
    std::vector<uint8_t> a = Record("alpha", 3);
    ASSERT_TRUE(link.SendSaveUserData(a.data(), a.size()));
    const uint32_t sent = CurTick();
    ASSERT_TRUE(RunLoopUntil([&] { return db.Saves() == 1; }));
    EXPECT_EQ(w.connectors->SaveListCount(), 1u);
    EXPECT_EQ(link.WaitingRecordCount(), 1u);
    ASSERT_TRUE(RunLoopUntil([&] { return db.Accepted() == 2; }, 60000, 10));
    EXPECT_GE(TickElapsed(CurTick(), sent), kDBAnswerTimeoutTicks);
    EXPECT_LT(TickElapsed(CurTick(), sent), kDBAnswerTimeoutTicks + 200);
    EXPECT_FALSE(link.IsLinkUp());
    EXPECT_NE(link.LinkDownSinceMs(), 0);
    EXPECT_EQ(link.StateText().rfind("DB link down since ", 0), 0u) << link.StateText();
    // Silent twice more, then answering.
    ASSERT_TRUE(RunLoopUntil([&] { return db.Accepted() == 3 && db.Saves() == 3; }, 60000, 10));
    EXPECT_FALSE(link.IsLinkUp());
    db.SaveAnswer = 0;
    ASSERT_TRUE(RunLoopUntil([&] { return link.UnansweredCount() == 0; }, 60000, 10));
    EXPECT_TRUE(link.IsLinkUp());
    EXPECT_EQ(link.StateText(), "DB link up, 0 records wait for an answer (0 sent, 0 queued)");
    EXPECT_EQ(db.Events(), (std::vector<std::string>{"hello", "save alpha", "hello", "save alpha", "hello",
                                                     "save alpha", "hello", "save alpha"}));
    EXPECT_EQ(w.connectors->SaveListCount(), 0u);
    EXPECT_EQ(log.Count("DB server gave no answer for 30 s to 1 records; connecting again: 1 records wait"), 1u);
    EXPECT_EQ(log.Count("DB link lost"), 0u);
    EXPECT_EQ(LinesLike(log, "DB link up again after ", " s: 1 records sent again"), 1u);
    // From the first silence, 30 s after the send, to the answer on the fourth connection.
    EXPECT_EQ(log.Count("DB link up again after 60 s"), 1u) << testing::PrintToString(log.Lines());
}

// Answers for names never sent are told once with the name, then counted for a minute.
TEST(DBLink, AnswerMatchingNoRecordIsToldOnce) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    GateWorld w(db.Port(), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1 && w.gate->DBLink().Up(); }));
    ScopedLogCapture log;
    auto answer = [&](const std::string& name, size_t saidBefore) {
        db.Send(0, DB_SAVEUSERDATA, 0, name.c_str(), name.size() + 1);
        ASSERT_TRUE(RunLoopUntil([&] {
            return size_t(std::count(w.gate->LogLines().begin(), w.gate->LogLines().end(), "User Data Saved " + name)) >
                   saidBefore;
        }));
    };
    auto dbLines = [&] {
        std::vector<std::string> out;
        for (const std::string& l : log.Lines())
            if (l.rfind("DB ", 0) == 0) out.push_back(l);
        return out;
    };
    answer("nobody", 0);
    answer("nobody", 1);
    answer("nobody", 2);
    EXPECT_EQ(dbLines(), (std::vector<std::string>{"DB answer matches no record sent: nobody"}));
    TickClock::Advance(kDropCountTicks);
    // The minute's count is written as the minute ends, before any further answer; that
    // starts the next minute of counting, and after a quiet minute an answer has its own line.
    ASSERT_TRUE(RunLoopUntil([&] { return dbLines().size() == 2; }));
    answer("ghost", 0);
    TickClock::Advance(kDropCountTicks);
    ASSERT_TRUE(RunLoopUntil([&] { return dbLines().size() == 3; }));
    TickClock::Advance(kDropCountTicks);
    answer("shade", 0);
    EXPECT_EQ(dbLines(), (std::vector<std::string>{"DB answer matches no record sent: nobody",
                                                   "DB answers matching no record sent: 2 more in the last minute",
                                                   "DB answers matching no record sent: 1 more in the last minute",
                                                   "DB answer matches no record sent: shade"}));
    EXPECT_EQ(w.gate->DBLink().UnansweredCount(), 0u);
}

// A name that fills its whole 20-byte field has no room for its zero: the login is refused.
// A name of 19 bytes is saved, its answer counted, and nothing is left for a stop to wait on.
TEST(DBLink, NameOfTwentyBytesRefusedNineteenSavedAndAnswered) {
    linktest::MemoryGate gate;
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    GateWorld w(db.Port(), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1; }));
    ScopedLogCapture log;
    std::vector<uint8_t> full = Record("x");
    std::fill_n(full.begin(), 20, uint8_t('A'));
    w.connectors->CreateConnect(0, 1, full.data(), full.size());
    EXPECT_EQ(w.connectors->GetConnectorById(1), nullptr);
    EXPECT_TRUE(log.Contains("Login refused: the name AAAAAAAAAAAAAAAAAAAA fills all 20 bytes of its field"));
    const std::string name(19, 'A');
    std::vector<uint8_t> r = Record(name);
    w.connectors->CreateConnect(0, 2, r.data(), r.size());
    ASSERT_NE(w.connectors->GetConnectorById(2), nullptr);
    std::vector<std::pair<uint32_t, uint8_t>> answers;
    for (const auto& p : gate.Packets())
        if (p.Msg != GATE_DATA) answers.emplace_back(p.Id, p.Msg);
    EXPECT_EQ(answers, (std::vector<std::pair<uint32_t, uint8_t>>{{1, GATE_CONNECTFAIL}, {2, GATE_CONNECTOK}}));
    w.connectors->DeleteConnect(0, 2);
    ASSERT_TRUE(RunLoopUntil([&] {
        w.Pass();
        return db.Saves() == 1 && w.connectors->SaveListCount() == 0;
    }));
    EXPECT_EQ(db.Events(), (std::vector<std::string>{"hello", "logout " + name, "save " + name}));
    EXPECT_TRUE(LogHas(*w.gate, "User Data Saved " + name));
    EXPECT_FALSE(log.Contains("matches no record"));
}

// A database that refuses every save, and the link's recovery folder in a fresh folder (with a
// file where its aside folder would be, when asked).
struct RefusingDatabase {
    explicit RefusingDatabase(bool fileInPlaceOfAside = false) {
        if (fileInPlaceOfAside) dir.Write("Recovery/aside", "not a folder");
        db.SaveAnswer = 1;
        w.gate->DBLink().SetRecoveryFolder(folder);
    }
    testsupport::TempDir dir{true};
    linktest::MemoryGate gate;
    harness::FakeDbServer db;
    bool started = db.Start();
    GateWorld w{db.Port(), 0};
    const std::string folder = dir.File("Recovery");
};

// A record the database refuses is kept aside, and its name may not log in while it is kept:
// the database would hand back his older record. The operator's move into the recovery
// folder while the server runs lets him in only after the next start has sent it; the
// refusal and `status` say where the record is and what lets him in.
TEST(DBLink, ARefusedSaveIsKeptAsideAndHoldsTheNameUntilTheNextStart) {
    RefusingDatabase f;
    auto& dir = f.dir;
    auto& gate = f.gate;
    auto& db = f.db;
    auto& w = f.w;
    const std::string& folder = f.folder;
    ASSERT_TRUE(f.started);
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1; }));
    ScopedLogCapture log;
    auto answerTo = [&](uint32_t id) {
        uint8_t msg = 0;
        for (const auto& p : gate.Packets())
            if (p.Id == id && p.Msg != GATE_DATA) msg = p.Msg;
        return msg;
    };
    std::vector<uint8_t> r = Record("Hanul", 5);
    w.connectors->CreateConnect(0, 1, r.data(), r.size());
    ASSERT_EQ(answerTo(1), GATE_CONNECTOK);
    w.connectors->DeleteConnect(0, 1);
    ASSERT_TRUE(RunLoopUntil([&] {
        w.Pass();
        return LogHas(*w.gate, "User Data Save Failed Hanul");
    }));
    EXPECT_EQ(w.gate->DBLink().UnansweredCount(), 0u);
    const std::string kept = folder + "/aside/" + RecoveryFileName(1, "Hanul");
    EXPECT_TRUE(log.Contains("User Data Save Failed Hanul: the refused record is kept as " + kept));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(kept, bytes));
    ASSERT_EQ(bytes.size(), kDBRecordSize);
    EXPECT_EQ(uint8_t(bytes[kMarkerAt]), 5);
    EXPECT_EQ(w.gate->DBLink().HeldStateText(),
              "1 names held by records the database refused: 1 kept in " + folder + "/aside");

    // Moved into the recovery folder while the server runs: still held, for the next start
    // sends it; the refusal never says it passes by itself.
    ASSERT_EQ(::rename(kept.c_str(), (folder + "/" + RecoveryFileName(1, "Hanul")).c_str()), 0);
    // Past the waiting list's hold of the name that just left: only the refusal holds it now.
    TickClock::Advance(1000);
    WaitPlayerList->Update(CurTick());
    for (uint32_t id : {2u, 3u}) {
        w.connectors->CreateConnect(0, id, r.data(), r.size());
        EXPECT_EQ(answerTo(id), GATE_CONNECTFAIL) << id;
    }
    EXPECT_EQ(log.Count("Login refused: the record of Hanul the database refused is kept as " + kept +
                        ": he may log in once the file is moved into " + folder +
                        " (sent first at the next start) or removed, and the server started again"),
              1u);
    EXPECT_FALSE(log.Contains("not yet saved"));
    const std::vector<TRecoveryRecord> next = LoadRecoveryRecords(folder);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Bytes, std::vector<uint8_t>(bytes.begin(), bytes.end()));

    // Refused during play and saved later: the later record makes the kept one stale, in the
    // aside folder and wherever the operator put it.
    std::vector<uint8_t> b = Record("Bora");
    TDBLink& link = w.gate->DBLink();
    ASSERT_TRUE(RunLoopUntil([&] { return link.SendSaveUserData(b.data(), b.size()); }));
    ASSERT_TRUE(RunLoopUntil([&] { return LogHas(*w.gate, "User Data Save Failed Bora"); }));
    EXPECT_TRUE(link.SaveHeld("Bora"));
    // Numbered above Hanul's file, which the operator moved into the folder.
    ASSERT_EQ(::rename(dir.File("Recovery/aside/" + RecoveryFileName(2, "Bora")).c_str(),
                       dir.File("Recovery/" + RecoveryFileName(2, "Bora") + ".1").c_str()),
              0);
    db.SaveAnswer = 0;
    ASSERT_TRUE(RunLoopUntil([&] { return link.SendSaveUserData(b.data(), b.size()); }));
    ASSERT_TRUE(RunLoopUntil([&] { return LogHas(*w.gate, "User Data Saved Bora"); }));
    EXPECT_FALSE(link.SaveHeld("Bora"));
    EXPECT_FALSE(dir.Exists("Recovery/" + RecoveryFileName(2, "Bora") + ".1"));
    EXPECT_TRUE(log.Contains("User Data Saved Bora: the earlier refused record " + folder + "/" +
                             RecoveryFileName(2, "Bora") + ".1 is removed"));
    EXPECT_TRUE(link.SaveHeld("Hanul")) << "another name's hold stays";
}

// The names held by kept records are read once, at the start: a file there holds its name,
// one put there afterwards is read at the next start (no folder is read at a login), and a
// file kept under a taken name is sent like any other.
TEST(DBLink, KeptNamesAreReadAtTheStart) {
    testsupport::TempDir dir(true);
    const std::vector<uint8_t> a = Record("Hold0", 1), b = Record("Hold1", 2);
    dir.Write("Recovery/aside/" + RecoveryFileName(1, "Hold0"), std::string(a.begin(), a.end()));
    dir.Write("Recovery/aside/" + RecoveryFileName(1, "Hold1") + ".1", std::string(b.begin(), b.end()));
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    GateWorld w(db.Port(), 0);
    ScopedLogCapture log;
    TDBLink& link = w.gate->DBLink();
    link.SetRecoveryFolder(dir.File("Recovery"));
    EXPECT_TRUE(log.Contains("Recovery: 2 names are held by records kept in " + dir.File("Recovery/aside")));
    EXPECT_TRUE(link.SaveHeld("Hold0"));
    EXPECT_TRUE(link.SaveHeld("Hold1"));
    EXPECT_NE(
        link.HeldRefusal("Hold1").find("kept as " + dir.File("Recovery/aside/" + RecoveryFileName(1, "Hold1") + ".1")),
        std::string::npos);
    dir.Write("Recovery/aside/" + RecoveryFileName(2, "Late"), std::string(a.begin(), a.end()));
    EXPECT_FALSE(link.SaveHeld("Late"));

    ASSERT_EQ(::rename(dir.File("Recovery/aside/" + RecoveryFileName(1, "Hold1") + ".1").c_str(),
                       dir.File("Recovery/" + RecoveryFileName(1, "Hold1") + ".1").c_str()),
              0);
    const std::vector<TRecoveryRecord> next = LoadRecoveryRecords(dir.File("Recovery"));
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].Name, "Hold1");
    EXPECT_EQ(next[0].Bytes, b);
}

// A refused record that no file can keep (a file stands where the aside folder would be)
// still holds the name, for the run: the log line, the refusal and `status` say so, and it is
// handed to the stop to be written to the recovery folder.
TEST(DBLink, ARefusedRecordNoFileCanKeepIsHeldInMemory) {
    RefusingDatabase f(true);
    auto& gate = f.gate;
    auto& db = f.db;
    auto& w = f.w;
    const std::string& folder = f.folder;
    ASSERT_TRUE(f.started);
    TDBLink& link = w.gate->DBLink();
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1; }));
    ScopedLogCapture log;
    const std::vector<uint8_t> r = Record("Soyun", 7);
    ASSERT_TRUE(RunLoopUntil([&] { return link.SendSaveUserData(r.data(), r.size()); }));
    ASSERT_TRUE(RunLoopUntil([&] { return LogHas(*w.gate, "User Data Save Failed Soyun"); }));
    EXPECT_TRUE(
        log.Contains("User Data Save Failed Soyun: the refused record could not be kept in " + folder + "/aside: "));
    EXPECT_TRUE(
        log.Contains("; the name is held for this run and the record is written to " + folder + " at the stop"));
    EXPECT_TRUE(link.SaveHeld("Soyun"));
    EXPECT_EQ(link.HeldStateText(), "1 names held by records the database refused: 0 kept in " + folder +
                                        "/aside, 1 in memory only (written to " + folder + " at the stop)");
    w.connectors->CreateConnect(0, 1, r.data(), r.size());
    ASSERT_FALSE(gate.Packets().empty());
    EXPECT_EQ(gate.Packets().back().Msg, GATE_CONNECTFAIL);
    EXPECT_TRUE(
        log.Contains("Login refused: the record of Soyun the database refused could not be kept in a file: it "
                     "is held in memory and written to " +
                     folder + " at the stop"));
    const std::vector<TRecoveryRecord> held = link.HeldInMemoryRecords();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].Name, "Soyun");
    EXPECT_EQ(held[0].Bytes, r);
}

// 500 characters log out while the database is away; when it comes back every record is
// saved with its last content, and each logout comes before that character's save.
TEST(DBLink, MassLogoutWhileDatabaseIsDown) {
    harness::FakeDbServer db;
    ASSERT_TRUE(db.Start());
    GateWorld w(db.Port(), 0);
    ASSERT_TRUE(RunLoopUntil([&] { return db.Hellos() == 1; }));
    constexpr int kPlayers = 500;
    for (int i = 0; i < kPlayers; ++i) {
        std::vector<uint8_t> r = Record("char" + std::to_string(i), 1);
        w.connectors->CreateConnect(0, uint32_t(100 + i), r.data(), r.size());
    }
    ASSERT_EQ(w.connectors->Count(), size_t(kPlayers));
    for (int i = 0; i < kPlayers; ++i) w.connectors->GetConnectorById(uint32_t(100 + i))->Record()[kMarkerAt] = 7;
    db.Stop();
    ASSERT_TRUE(RunLoopUntil([&] { return !w.gate->DBLink().Up(); }));
    for (int i = 0; i < kPlayers; ++i) w.connectors->DeleteConnect(0, uint32_t(100 + i));
    EXPECT_EQ(w.connectors->SaveListCount(), size_t(kPlayers));
    EXPECT_EQ(w.gate->DBLink().PendingCount(), size_t(kPlayers));
    for (int i = 0; i < 20; ++i) w.Pass();  // nothing can leave while the link is down
    EXPECT_EQ(w.connectors->SaveListCount(), size_t(kPlayers));
    ASSERT_TRUE(db.Start());
    ASSERT_TRUE(RunLoopUntil(
        [&] {
            w.Pass();
            return db.Saves() == kPlayers;
        },
        60000, 100));
    EXPECT_EQ(db.Hellos(), 2);
    EXPECT_EQ(db.Records().size(), size_t(kPlayers));
    size_t logoutsSeen = 0;
    std::set<std::string> loggedOut;
    for (const std::string& e : db.Events()) {
        if (e.rfind("logout ", 0) == 0) {
            loggedOut.insert(e.substr(7));
            ++logoutsSeen;
        } else if (e.rfind("save ", 0) == 0) {
            EXPECT_TRUE(loggedOut.count(e.substr(5))) << e << " before its logout";
        }
    }
    EXPECT_EQ(logoutsSeen, size_t(kPlayers));
    for (const auto& [name, rec] : db.Records()) {
        ASSERT_EQ(rec.size(), kDBRecordSize) << name;
        EXPECT_EQ(rec[kMarkerAt], 7) << name;
        EXPECT_TRUE(std::all_of(rec.begin() + 4466, rec.end(), [](uint8_t b) { return b == 0; })) << name;
    }
}

}  // namespace

namespace {

// The window log keeps the newest 30 lines; the Etc page counts the save queue.
TEST(GateWindow, LogOfThirtyLinesAndEtcPage) {
    GateWorld w(0, 0);
    for (int i = 0; i < 31; ++i) w.gate->AddLog("line " + std::to_string(i));
    ASSERT_EQ(w.gate->LogLines().size(), kGateWindowLogLines);
    EXPECT_EQ(w.gate->LogLines().front(), "line 1");
    EXPECT_EQ(w.gate->LogLines().back(), "line 30");
    std::vector<uint8_t> r = Record("ann");
    w.connectors->CreateConnect(0, 1, r.data(), r.size());
    w.connectors->DeleteConnect(0, 1);
    EXPECT_TRUE(LogHas(*w.gate, "close ann"));
    w.gate->timerDisplayTimer();
    EXPECT_EQ(w.gate->EtcPage().SaveListCount, 1u);
    EXPECT_EQ(w.gate->EtcPage().ConnectorCount, 0u);
    EXPECT_FALSE(w.gate->DBBox().Shown);
}

}  // namespace
