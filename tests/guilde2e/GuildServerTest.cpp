// Guilds in the real server binary: the demo guild's members log in to their stone and guard,
// a new guild is founded in the meadow from a dropped stone and run by its master's lines,
// allied with the demo guild through its master's window, its stone defended by its guard,
// and all of it stands again after a restart on the same folder.
#include "charactere2e/BotSteps.h"
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeDbServer.h"
#include "harness/FakeGate.h"
#include "harness/ItemLedger.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint8_t kItemsWindow = 1, kScreenWindow = 3, kStoneRace = 6, kAllianceConfirm = 9;
constexpr uint8_t kStoneSlot = 7, kGuardItemSlot = 8;  // Doyun's 문파초석 and POJOLPAE
constexpr auto kLong = 60s;

std::string K8(const char* utf8) { return Cp949FromUtf8(utf8); }

harness::FullCharacter At(const char* name, uint16_t x, uint16_t y) {
    harness::FullCharacter c = harness::DemoCharacter(name);
    c.Login.ServerId = 1;
    c.Login.X = x;
    c.Login.Y = y;
    c.Exp[REC_ENERGYEXP] = 2000;  // swings cost energy
    c.Pools[0] = 2000;
    return c;
}

// The part of a shown name before its guild.
std::string BareName(const std::string& shown) { return shown.substr(0, shown.find(',')); }

struct Server {
    std::unique_ptr<harness::ServerLauncher> launcher;
    harness::FakeGate gate;
    harness::BotNet net;
    std::map<const harness::Bot*, Clock::time_point> lastSend;

    explicit Server(const std::string& worldDir) {
        harness::LaunchOptions o;
        o.WorldDir = worldDir;
        launcher = std::make_unique<harness::ServerLauncher>(o);
    }
    bool Up() {
        if (!launcher->Started() || !launcher->Until([&] { return launcher->Db()->Hellos() == 1; }, kLong))
            return false;
        gate.Idle = launcher->Idle();
        return gate.Connect(launcher->GatePort());
    }
    harness::Bot* Enter(uint32_t connection, const std::vector<uint8_t>& record) {
        harness::Bot& bot = net.AddBot(gate, connection);
        bot.RecordLimit = size_t(1) << 20;
        bot.HeardLimit = size_t(1) << 16;
        bot.LoginRecord(record);
        if (!bot.WaitInGame(kLong)) return nullptr;
        lastSend[&bot] = Clock::now() + 1s;
        return &bot;
    }
    // Messages of one kind closer than their gap are dropped: keep well apart.
    void Send(harness::Bot& bot, const harness::Body& body) {
        const auto due = lastSend[&bot] + 700ms;
        net.WaitUntil([&] { return Clock::now() >= due; }, 5s);
        bot.Send(body);
        lastSend[&bot] = Clock::now();
    }
    void Say(harness::Bot& bot, const char* utf8) { Send(bot, harness::WriteSay(K8(utf8))); }
    bool Heard(harness::Bot& bot, const std::string& part) {
        return net.WaitUntil([&] { return bot.HeardText(part); }, kLong);
    }
    bool Heard(harness::Bot& bot, const char* utf8) { return Heard(bot, K8(utf8)); }
    // A stone the bot sees on that cell; 0 when none comes.
    uint32_t StoneAt(harness::Bot& bot, uint16_t x, uint16_t y) {
        uint32_t id = 0;
        net.WaitUntil(
            [&] {
                for (const auto& [oid, o] : bot.Seen())
                    if (o.Code == sm::ShowItem && o.Race == kStoneRace && o.X == x && o.Y == y) id = oid;
                return id != 0;
            },
            kLong);
        return id;
    }
    const harness::Bot::SeenObject* Shown(harness::Bot& bot, const std::string& name) {
        const harness::Bot::SeenObject* found = nullptr;
        net.WaitUntil(
            [&] {
                for (const auto& [oid, o] : bot.Seen())
                    if (o.Code == sm::Show && BareName(o.Name) == name) found = &o;
                return found != nullptr;
            },
            kLong);
        return found;
    }
    std::vector<uint8_t> Leave(harness::Bot& bot, const std::string& name) {
        bot.Logout();
        if (!net.WaitUntil([&] { return launcher->Db()->Records().count(name) > 0; }, kLong)) return {};
        return launcher->Db()->Records().at(name);
    }
    void DumpLogOnFailure() {
        if (!::testing::Test::HasFailure()) return;
        launcher->Stop();
        if (launcher->Dir().Exists("QVDZelk.LOG")) std::cerr << launcher->Dir().Read("QVDZelk.LOG");
    }
};

// The guard cell of a guild's first guard in a saved guild file: name, x, y.
struct Post {
    std::string Name;
    uint16_t X = 0, Y = 0;
};
Post FirstGuard(const std::string& guildFile, const std::string& guild) {
    std::istringstream in(guildFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(guild + ",", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        if (cells.size() <= 14) return {};
        std::istringstream npc(cells[14]);  // Npc0: name:x:y:kind
        Post p;
        std::string x, y;
        std::getline(npc, p.Name, ':');
        std::getline(npc, x, ':');
        std::getline(npc, y, ':');
        if (x.empty() || y.empty()) return {};
        p.X = uint16_t(std::stoi(x));
        p.Y = uint16_t(std::stoi(y));
        return p;
    }
    return {};
}

TEST(GuildServer, AGuildIsFoundedRunAlliedDefendedAndStandsAgainAfterARestart) {
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    const harness::FullCharacter boraIn = At("Bora", 447, 553), hanulIn = At("Hanul", 448, 553),
                                 doyunIn = At("Doyun", 441, 548), sojinIn = At("Sojin", 449, 554);
    auto first = std::make_unique<Server>(world.Path());
    ASSERT_TRUE(first->Up());
    Server& s = *first;

    // The demo guild's members: each is announced to the guild, each sees the stone and its guard.
    harness::Bot* bora = s.Enter(1, harness::BuildFullRecord(boraIn));
    ASSERT_NE(bora, nullptr);
    harness::Bot* hanul = s.Enter(2, harness::BuildFullRecord(hanulIn));
    ASSERT_NE(hanul, nullptr);
    EXPECT_TRUE(s.Heard(*bora, "Hanul (부문주)님이 접속했습니다."));
    uint32_t cheongryong = 0;
    for (harness::Bot* b : {bora, hanul}) {
        cheongryong = s.StoneAt(*b, 450, 555);
        EXPECT_NE(cheongryong, 0u);
        const auto* guard = s.Shown(*b, "NPCMAN0");
        ASSERT_NE(guard, nullptr);
    }

    // Doyun founds Baekho from the stone he drops in the meadow.
    harness::Bot* doyun = s.Enter(3, harness::BuildFullRecord(doyunIn));
    ASSERT_NE(doyun, nullptr);
    harness::Bot* sojin = s.Enter(4, harness::BuildFullRecord(sojinIn));
    ASSERT_NE(sojin, nullptr);
    harness::DragData drop;
    drop.SourceWindow = kItemsWindow;
    drop.TargetWindow = kScreenWindow;
    drop.SourceSlot = kStoneSlot;
    drop.TargetX = doyunIn.Login.X;
    drop.TargetY = doyunIn.Login.Y;
    const size_t beforeDrop = doyun->Records().size();
    s.Send(*doyun, harness::WriteDragDrop(drop));
    const auto count = steps::WaitFor<harness::SmCountWindow>(s.net, *doyun, beforeDrop, sm::CountWindow, {}, kLong);
    ASSERT_TRUE(count.has_value());
    s.Send(*doyun, harness::WriteSelectCount({1, count->Slot, count->Parameter, count->RequestKind, 1}));
    const uint32_t baekho = s.StoneAt(*doyun, doyunIn.Login.X, doyunIn.Login.Y);
    ASSERT_NE(baekho, 0u) << steps::HeardSince(*doyun, beforeDrop);
    EXPECT_EQ(doyun->Sees(baekho)->Name, "") << "a nameless stone";

    s.Say(*doyun, "Baekho 문파를 만든다");
    EXPECT_TRUE(s.Heard(*doyun, "문파이름은 Baekho입니다."));
    EXPECT_TRUE(s.net.WaitUntil(
        [&] {
            for (const auto& p : harness::RecordsOf<harness::SmChangeProperty>(*doyun, sm::ChangeProperty))
                if (p.Id == baekho && p.Name.find("Baekho") != std::string::npos) return true;
            return false;
        },
        kLong));

    // The guard item dragged onto the stone puts a guard beside it.
    const std::set<uint32_t> seenBefore = [&] {
        std::set<uint32_t> ids;
        for (const auto& [id, o] : doyun->Seen()) ids.insert(id);
        return ids;
    }();
    harness::DragData guardItem = drop;
    guardItem.SourceSlot = kGuardItemSlot;
    guardItem.TargetId = baekho;
    s.Send(*doyun, harness::WriteDragDrop(guardItem));
    uint32_t baekhoGuard = 0;
    EXPECT_TRUE(s.net.WaitUntil(
        [&] {
            for (const auto& [id, o] : doyun->Seen())
                if (!seenBefore.count(id) && o.Code == sm::Show && BareName(o.Name).rfind("NPCMAN", 0) == 0) {
                    baekhoGuard = id;
                    return true;
                }
            return false;
        },
        kLong));

    // The master admits himself and Sojin, appoints her and reads the guild's information.
    s.Say(*doyun, "Doyun님을 가입시킨다");
    EXPECT_TRUE(s.Heard(*doyun, "Doyun님을 가입시켰습니다."));
    s.Say(*doyun, "Sojin님을 가입시킨다");
    EXPECT_TRUE(s.Heard(*doyun, "Sojin님을 가입시켰습니다."));
    s.Say(*doyun, "Sojin님을 부문주로 임명한다");
    EXPECT_TRUE(s.Heard(*doyun, "Sojin님을 임명했습니다."));
    s.Say(*doyun, "문파정보");
    EXPECT_TRUE(s.Heard(*doyun, "문파포졸정보"));
    EXPECT_TRUE(s.Heard(*doyun, "문파초석 : "));

    // The alliance: Bora's window accepts, every member of both guilds hears it.
    s.Say(*doyun, "Cheongryong 문파와 동맹을 설정한다");
    const auto asked = steps::WaitFor<harness::SmShowWindow>(
        s.net, *bora, 0, sm::ShowWindow,
        [](const harness::SmShowWindow& w) { return w.ConfirmKind == kAllianceConfirm; }, kLong);
    ASSERT_TRUE(asked.has_value());
    s.Send(*bora, harness::WriteWindowConfirm(asked->ConfirmKind, asked->SubKind, 1));
    const std::string toBaekho = "<Baekho> : " + K8("Cheongryong 문파와 동맹관계가 설정 되었습니다");
    const std::string toCheongryong = "<Cheongryong> : " + K8("Baekho 문파와 동맹관계가 설정 되었습니다");
    EXPECT_TRUE(s.Heard(*doyun, toBaekho));
    EXPECT_TRUE(s.Heard(*sojin, toBaekho));
    EXPECT_TRUE(s.Heard(*bora, toCheongryong));
    EXPECT_TRUE(s.Heard(*hanul, toCheongryong));

    s.Say(*doyun, "Sojin님을 탈퇴시킨다");
    EXPECT_TRUE(s.Heard(*sojin, "Baekho 문파에서 탈퇴되었습니다"));

    // Sojin strikes the demo guild's stone: its members are alarmed and its guard comes at her.
    // Baekho's first guard bears the same name: the one meant is the other.
    const harness::Bot::SeenObject* guard = nullptr;
    EXPECT_TRUE(s.net.WaitUntil(
        [&] {
            for (const auto& [id, o] : sojin->Seen())
                if (id != baekhoGuard && o.Code == sm::Show && BareName(o.Name) == "NPCMAN0") guard = &o;
            return guard != nullptr;
        },
        kLong));
    ASSERT_NE(guard, nullptr);
    const uint32_t guardId = guard->Id;
    const uint16_t guardX = guard->X, guardY = guard->Y;
    Clock::time_point lastHit{};
    const auto alarmed = [&] {
        return bora->HeardText(K8("누가 때립니다.")) && hanul->HeardText(K8("누가 때립니다."));
    };
    // Her cell may have been taken when she came in (the guard wanders there), and the server
    // then put her on a free one nearby: she steps up to the stone before she strikes.
    EXPECT_TRUE(s.net.WaitUntil(
        [&] {
            if (alarmed()) return true;
            if (Clock::now() - lastHit > 1500ms) {
                const uint16_t dir = uint16_t(GetViewDirection(sojin->X(), sojin->Y(), 450, 555));
                if (GetLargeLength(sojin->X(), sojin->Y(), 450, 555) > 1) sojin->Step(uint8_t(dir));
                else sojin->Send(harness::WriteHit(dir, cheongryong, sojin->X(), sojin->Y()));
                lastHit = Clock::now();
            }
            return false;
        },
        kLong))
        << "Sojin at " << sojin->X() << "," << sojin->Y();
    EXPECT_TRUE(s.net.WaitUntil(
        [&] {
            const auto* g = sojin->Sees(guardId);
            return g && (g->X != guardX || g->Y != guardY);
        },
        kLong))
        << "the guard moves off its post";

    // Everyone leaves with a saved record; the server exits and saves the guilds.
    std::map<std::string, std::vector<uint8_t>> out;
    for (auto [bot, name] : {std::pair{bora, "Bora"}, {hanul, "Hanul"}, {doyun, "Doyun"}, {sojin, "Sojin"}}) {
        out[name] = s.Leave(*bot, name);
        ASSERT_FALSE(out[name].empty()) << name;
    }
    harness::ItemLedger in, after;
    for (const auto* c : {&boraIn, &hanulIn, &doyunIn, &sojinIn})
        in.AddRecord(steps::AsRecord(harness::BuildFullRecord(*c)));
    for (const auto& [name, record] : out) after.AddRecord(steps::AsRecord(record));
    EXPECT_EQ(after - in, harness::ItemLedger(
                              {{harness::ItemKey{Cp949FromUtf8("문파초석")}, -1}, {harness::ItemKey{"POJOLPAE"}, -1}}));
    s.DumpLogOnFailure();
    ASSERT_EQ(s.launcher->Stop(), 0);
    const std::string guildFile = s.launcher->Dir().Read("Guild/CreateGuild.SDB");
    const Post post = FirstGuard(guildFile, "Baekho");
    ASSERT_FALSE(post.Name.empty()) << guildFile;
    // Each side of the alliance keeps the other in its AllyGuild cell.
    EXPECT_NE(guildFile.find("Cheongryong,,1,450,555,"), std::string::npos) << guildFile;
    EXPECT_NE(guildFile.find(",Baekho,\r\n"), std::string::npos) << guildFile;
    EXPECT_NE(guildFile.find(",Cheongryong,\r\n"), std::string::npos) << guildFile;

    // The restart on the same folder: the stone, its guard at its post and both alliances.
    Server again(s.launcher->Dir().Path());
    ASSERT_TRUE(again.Up());
    harness::FullCharacter master = doyunIn;
    master.GuildName = "Baekho";
    harness::Bot* doyun2 = again.Enter(1, harness::BuildFullRecord(master));
    ASSERT_NE(doyun2, nullptr);
    harness::Bot* bora2 = again.Enter(2, harness::BuildFullRecord(boraIn));
    ASSERT_NE(bora2, nullptr);
    EXPECT_NE(again.StoneAt(*doyun2, doyunIn.Login.X, doyunIn.Login.Y), 0u);
    const auto* back = again.Shown(*doyun2, post.Name);
    ASSERT_NE(back, nullptr);
    // The post is the stone's own cell, so the guard stands on a free cell beside it.
    EXPECT_LE(std::abs(int(back->X) - int(post.X)), 4) << back->X << "," << back->Y;
    EXPECT_LE(std::abs(int(back->Y) - int(post.Y)), 4) << back->X << "," << back->Y;
    again.DumpLogOnFailure();
}

}  // namespace
