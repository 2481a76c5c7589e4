// The field's world event and monster drops in the real server binary. Two game masters log
// in on the field where their records stand: Sojin by the bandit camp, Gomin by the hermit's
// shrine. Sojin kills the chief and picks up what it drops; at that the hermit leaves and a
// ghost takes his cell, which Gomin kills, and the hermit is back. Sojin then comes in again
// by the rabbits, kills one, picks up its drop and sees it come back. What the two carry at
// the end is what they came with plus every drop the server reported, and no drop is left
// lying.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/Hunt.h"
#include "harness/ItemLedger.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "harness/UdpCollector.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using Clock = std::chrono::steady_clock;

namespace {

using harness::Hunt;

constexpr uint8_t kFieldMap = 2;

int Cells(int x1, int y1, int x2, int y2) { return std::max(std::abs(x1 - x2), std::abs(y1 - y2)); }

// Sets one cell of the row named `row` in a CSV table (CRLF lines, no quoting).
void SetCell(std::string& table, std::string_view row, std::string_view column, std::string_view value) {
    const size_t headerEnd = table.find("\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const std::string header = table.substr(0, headerEnd);
    size_t index = 0;
    for (size_t at = 0;; ++index) {
        const size_t comma = header.find(',', at);
        if (header.compare(at, comma - at, column) == 0) break;
        ASSERT_NE(comma, std::string::npos) << "no column " << column;
        at = comma + 1;
    }
    const size_t start = table.find("\r\n" + std::string(row) + ",");
    ASSERT_NE(start, std::string::npos) << "no row " << row;
    size_t cell = start + 2;
    for (size_t i = 0; i < index; ++i) cell = table.find(',', cell) + 1;
    table.replace(cell, table.find(',', cell) - cell, value);
}

// The demo world with the chief and the ghost easy to kill, the rabbits close together and
// Gomin a game master, the object reports sent to `reports`.
struct EventWorld {
    testsupport::TempDir dir;
    explicit EventWorld() {
        dir.CopyFrom(testsupport::DemoDir());
        std::string monsters = dir.Read("Init/Monster.SDB");
        SetCell(monsters, "SANJEOKDAE", "Life", "30");
        SetCell(monsters, "YOGWI", "Life", "30");
        dir.Write("Init/Monster.SDB", monsters);
        // The rabbits come back within Sojin's view of her cell, whichever cell they take.
        std::string spawns = dir.Read("Setting/CreateMonster2.SDB");
        SetCell(spawns, "1", "Width", "3");
        dir.Write("Setting/CreateMonster2.SDB", spawns);
        dir.Write("Sysop.SDB", dir.Read("Sysop.SDB") + "Gomin,100,\r\n");
    }
    harness::LaunchOptions Options(uint16_t reportPort) const {
        harness::LaunchOptions o;
        o.WorldDir = dir.Path();
        o.Settings = {{"UDP_OBJECT", "PORT", std::to_string(reportPort)}};
        return o;
    }
};

harness::FullCharacter OnTheField(const std::string& name, uint16_t x, uint16_t y) {
    harness::FullCharacter c = harness::GeneratedCharacter(name, x, y);
    c.Login.ServerId = kFieldMap;
    // Every swing of the sword art costs a little energy, which a fresh character lacks.
    c.Exp[REC_ENERGYEXP] = 2000;
    c.Pools[0] = 2000;
    return c;
}

const harness::Bot::SeenObject* SeenNamed(const harness::Bot& bot, const std::string& name, uint8_t code) {
    for (const auto& [id, o] : bot.Seen())
        if (o.Name == name && o.Code == code) return &o;
    return nullptr;
}

TDBRecord AsRecord(const std::vector<uint8_t>& bytes) {
    TDBRecord r{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
    return r;
}

struct FieldEventServer : ::testing::Test {
    harness::UdpCollector reports;
    EventWorld world;
    harness::ServerLauncher server{[this] {
        EXPECT_TRUE(reports.Start());
        return world.Options(reports.Port());
    }()};
    harness::FakeGate gate;
    harness::BotNet net;

    void SetUp() override {
        ASSERT_TRUE(server.Started());
        ASSERT_TRUE(server.Until([&] { return server.Db()->Hellos() == 1; }));
        gate.Idle = server.Idle();
        ASSERT_TRUE(gate.Connect(server.GatePort()));
    }
    void TearDown() override {
        if (!HasFailure()) return;
        server.Stop();
        if (server.Dir().Exists("QVDZelk.LOG")) std::cerr << server.Dir().Read("QVDZelk.LOG");
    }
    harness::Bot& LogIn(uint32_t connection, const std::vector<uint8_t>& record) {
        harness::Bot& bot = net.AddBot(gate, connection);
        bot.RecordLimit = 1u << 20;
        bot.LoginRecord(record);
        return bot;
    }
    bool SavedAfterLogout(const std::string& name) {
        const auto& events = server.Db()->Events();
        return std::find(events.begin(), events.end(), "save " + name) != events.end();
    }
};

TEST_F(FieldEventServer, TheChiefsDeathSwapsTheHermitAndDropsAreKeptWhole) {
    const std::string chief = Cp949FromUtf8("산적두목"), hermit = Cp949FromUtf8("도인");
    const std::string ghost = Cp949FromUtf8("요괴"), rabbit = Cp949FromUtf8("산토끼");
    const std::vector<uint8_t> sojinIn = harness::BuildFullRecord(OnTheField("Sojin", 203, 203));
    const std::vector<uint8_t> gominIn = harness::BuildFullRecord(OnTheField("Gomin", 183, 63));
    harness::Bot& sojin = LogIn(1, sojinIn);
    harness::Bot& gomin = LogIn(2, gominIn);
    ASSERT_TRUE(sojin.WaitInGame(10s) && gomin.WaitInGame(10s));
    EXPECT_LE(Cells(sojin.X(), sojin.Y(), 203, 203), 0) << "a game master keeps his cell";
    EXPECT_LE(Cells(gomin.X(), gomin.Y(), 183, 63), 0);
    uint32_t doin = 0;
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            const auto* d = SeenNamed(gomin, hermit, sm::Show);
            doin = d ? d->Id : 0;
            return doin != 0;
        },
        10s));
    // The ticks have only just begun, and the gaps between sends count from tick 0.
    net.WaitUntil([] { return false; }, 1s);

    // Sojin kills the chief and takes its drop.
    Hunt chiefHunt, ghostHunt, rabbitHunt;
    chiefHunt.Start(sojin, chief);
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            chiefHunt.Tick();
            return chiefHunt.Now == Hunt::Phase::Done;
        },
        30s))
        << chiefHunt.Describe();
    EXPECT_FALSE(chiefHunt.Drop.empty()) << "no drop shown";
    const size_t chiefItems = std::count_if(sojin.Records().begin(), sojin.Records().end(),
                                            [](const auto& r) { return harness::CodeOf(r) == sm::ShowItem; });
    EXPECT_GE(chiefItems, chiefHunt.Drop.size());

    // Sojin comes in again by the rabbits while Gomin sees the hermit leave and the ghost come.
    sojin.Logout();
    ASSERT_TRUE(net.WaitUntil([&] { return SavedAfterLogout("Sojin"); }, 10s));
    const std::vector<uint8_t> sojinOut = server.Db()->Records().at("Sojin");
    const std::vector<uint8_t> sojinAgain = harness::BuildFullRecord(OnTheField("Sojin", 62, 130));
    // A name whose connection has just ended may not log in for 1000 ticks: Sojin comes in
    // again a little after that, while Gomin sees the hermit leave, the ghost come, and kills it.
    const auto loggedOut = Clock::now();
    harness::Bot* sojin2 = nullptr;
    bool hermitLeft = false, hermitBack = false;
    Clock::time_point rabbitBack{};
    bool rabbitGone = false;
    ASSERT_TRUE(net.WaitUntil(
        [&] {
            hermitLeft = hermitLeft || !gomin.Sees(doin);
            const auto* g = SeenNamed(gomin, ghost, sm::Show);
            if (g && ghostHunt.Now == Hunt::Phase::Idle) {
                // Around the hermit's start cell, which lies within his width of the spot.
                EXPECT_LE(Cells(g->X, g->Y, 180, 60), 2 + 2) << g->X << "," << g->Y;
                EXPECT_TRUE(hermitLeft) << "the ghost came before the hermit left";
                ghostHunt.Start(gomin, ghost);
            }
            ghostHunt.Tick();
            hermitBack = hermitBack || (ghostHunt.Now == Hunt::Phase::Done && SeenNamed(gomin, hermit, sm::Show));
            if (!sojin2 && Clock::now() - loggedOut > 10500ms) sojin2 = &LogIn(3, sojinAgain);
            if (sojin2 && sojin2->InGame()) {
                if (rabbitHunt.Now == Hunt::Phase::Idle) rabbitHunt.Start(*sojin2, rabbit);
                rabbitHunt.Tick();
                const auto* r = sojin2->Sees(rabbitHunt.PreyId);
                // Its corpse goes from view before the rabbit comes back under the same id.
                if (rabbitHunt.Now == Hunt::Phase::Looting || rabbitHunt.Now == Hunt::Phase::Done) rabbitGone |= !r;
                if (rabbitGone && rabbitBack == Clock::time_point{} && r && r->Code == sm::Show)
                    rabbitBack = Clock::now();
            }
            return hermitBack && rabbitHunt.Now == Hunt::Phase::Done && rabbitBack != Clock::time_point{};
        },
        120s))
        << "ghost: " << (ghostHunt.Bot ? ghostHunt.Describe() : "not shown") << "; hermit left " << hermitLeft
        << " back " << hermitBack << "; Sojin " << (sojin2 ? int(sojin2->CurrentState()) : -1)
        << "; rabbit: " << (rabbitHunt.Bot ? rabbitHunt.Describe() : "not begun");
    EXPECT_FALSE(ghostHunt.Drop.empty());
    EXPECT_FALSE(rabbitHunt.Drop.empty());
    const auto rabbitAway = rabbitBack - rabbitHunt.DiedAt;
    // Its corpse lies 1600 ticks, and it comes back 500 ticks after that: never sooner, and later
    // only by what a server busy with other tests takes to show it.
    EXPECT_GT(rabbitAway, 19s);
    EXPECT_LT(rabbitAway, 45s);

    // No drop is left lying in view, and what the two hold now is what they came with plus
    // every reported drop.
    for (const Hunt* h : {&chiefHunt, &ghostHunt, &rabbitHunt})
        for (uint32_t id : h->Drop) EXPECT_EQ(h->Bot->Sees(id), nullptr) << "drop " << id << " still lies";
    sojin2->Logout();
    gomin.Logout();
    ASSERT_TRUE(net.WaitUntil([&] { return server.Db()->Saves() >= 3; }, 10s));
    std::map<std::string, int64_t> reported;
    int64_t reportedMoney = 0;
    for (const auto& d : reports.Datagrams()) {
        const std::string text = harness::UdpCollector::ReportText(d);
        if (text.rfind("Item:", 0) != 0) continue;
        const size_t comma = text.find(',');
        const std::string name = text.substr(5, comma - 5);
        const int64_t count = std::atoll(text.c_str() + comma + 1);
        if (name == "GOLD") reportedMoney += count;
        else reported[name] += count;
    }
    // Sojin's two visits count as two characters, each from its login to its save.
    const harness::ItemLedger in =
        harness::ItemLedger().AddRecord(AsRecord(sojinIn)).AddRecord(AsRecord(sojinAgain)).AddRecord(AsRecord(gominIn));
    const harness::ItemLedger out = harness::ItemLedger()
                                        .AddRecord(AsRecord(sojinOut))
                                        .AddRecord(AsRecord(server.Db()->Records().at("Sojin")))
                                        .AddRecord(AsRecord(server.Db()->Records().at("Gomin")));
    const harness::ItemLedger flow = out - in;
    std::map<std::string, int64_t> gained;
    for (const auto& [key, count] : flow.Items()) gained[key.Name] += count;
    EXPECT_EQ(gained, reported) << flow.Describe();
    EXPECT_EQ(flow.Money(), reportedMoney);
    EXPECT_GT(reportedMoney, 0);
    EXPECT_EQ(sojin.MalformedTotal() + sojin2->MalformedTotal() + gomin.MalformedTotal(), 0u);
}

}  // namespace
