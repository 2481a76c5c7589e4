// The martial arts in the real server binary: a game master logs in on the field with her
// wooden sword worn and is told every slot, her power grade and the sword art selected; she
// toggles breathing, runs until running trains and kills a rabbit for virtue; striking a
// wolf trains the sword art. In town a player lowers and raises her power grade.
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

constexpr uint8_t kFieldMap = 2;
constexpr uint8_t kMonsterRace = 3;
// Client windows: the basic arts and the power grade.
constexpr uint8_t kBasicWindow = 4, kPowerGradeWindow = 16;
constexpr uint16_t kFencingSlot = 1, kRunningSlot = 7, kBreathSlot = 8;

int Cells(int x1, int y1, int x2, int y2) { return std::max(std::abs(x1 - x2), std::abs(y1 - y2)); }

// The highest level the bot was told for a basic slot (-1 when none).
int BasicLevel(const harness::Bot& bot, uint8_t slot) {
    int level = -1;
    for (const auto& m : harness::RecordsOf<harness::SmMagicSlot>(bot, sm::BasicMagic))
        if (m.Slot == slot) level = std::max(level, int(m.SkillLevel));
    return level;
}

bool Told(const harness::Bot& bot, uint8_t code, const std::string& text) {
    for (const auto& t : harness::RecordsOf<harness::SmText>(bot, code))
        if (t.Text == text) return true;
    return false;
}

bool Chat(const harness::Bot& bot, const std::string& text) {
    for (const auto& c : harness::RecordsOf<harness::SmChatMessage>(bot, sm::ChatMessage))
        if (c.Text == text) return true;
    return false;
}

struct MagicServer : ::testing::Test {
    harness::ServerLauncher server;
    harness::FakeGate gate;
    harness::BotNet net;

    void SetUp() override {
        ASSERT_TRUE(server.Started());
        gate.Idle = server.Idle();
        ASSERT_TRUE(gate.Connect(server.GatePort()));
    }
    harness::Bot& LogIn(uint32_t connection, const harness::FullCharacter& c) {
        harness::Bot& bot = net.AddBot(gate, connection);
        bot.RecordLimit = 1u << 20;  // the whole run
        bot.Login(c);
        return bot;
    }
    void DblClickBasic(harness::Bot& bot, uint16_t slot) {
        harness::ClickData c;
        c.Window = kBasicWindow;
        c.Slot = slot;
        bot.Send(harness::WriteDblClick(c));
    }
    void Pause(std::chrono::milliseconds d) {
        net.WaitUntil([] { return false; }, d);
    }
    // Sojin on the field at (x, y), 목검 worn.
    static harness::FullCharacter Hunter(uint16_t x, uint16_t y) {
        harness::FullCharacter c = harness::DemoCharacter("Sojin");
        c.Login.ServerId = kFieldMap;
        c.Login.X = x;
        c.Login.Y = y;
        // About ten hours played: age 20.00 gives 1000 energy, and every strike costs some.
        c.Exp[0] = 37161;
        c.Pools = {1000, 1100, 1100, 600, 2100, 2100, 2100, 2100, 2100, 2100, 2100};
        return c;
    }
    // Walks to the nearest monster of that view name (toward the spot while none is seen) and
    // strikes it, again and again, until done() holds or 40 s pass; the strikes sent.
    int StrikeUntil(harness::Bot& bot, const std::string& viewName, int spotX, int spotY,
                    const std::function<bool()>& done) {
        auto nearest = [&]() -> const harness::Bot::SeenObject* {
            const harness::Bot::SeenObject* best = nullptr;
            for (const auto& [id, o] : bot.Seen())
                if (o.Race == kMonsterRace && o.Name == viewName &&
                    (!best || Cells(o.X, o.Y, bot.X(), bot.Y()) < Cells(best->X, best->Y, bot.X(), bot.Y())))
                    best = &o;
            return best;
        };
        uint32_t target = 0;
        int hits = 0;
        const auto deadline = std::chrono::steady_clock::now() + 40s;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            const harness::Bot::SeenObject* m = target ? bot.Sees(target) : nullptr;
            if (!m) m = nearest();
            if (!m) {
                bot.Step(uint8_t(GetViewDirection(bot.X(), bot.Y(), spotX, spotY)));
                Pause(250ms);
                continue;
            }
            target = m->Id;
            const auto dir = uint8_t(GetViewDirection(bot.X(), bot.Y(), m->X, m->Y));
            if (Cells(m->X, m->Y, bot.X(), bot.Y()) > 1) {
                bot.Step(dir);
                Pause(250ms);
                continue;
            }
            bot.Send(harness::WriteHit(dir, m->Id, m->X, m->Y));
            ++hits;
            Pause(300ms);
        }
        return hits;
    }
};

TEST_F(MagicServer, SlotsToldBreathToggledRunningTrainedAndARabbitKilled) {
    // West of the rabbits' spot (60, 128): a game master keeps the cell of her record.
    harness::Bot& bot = LogIn(1, Hunter(44, 128));
    ASSERT_TRUE(bot.WaitInGame(10s));
    const std::string fencing = Cp949FromUtf8("검법,");
    ASSERT_TRUE(bot.WaitUntil([&] { return Told(bot, sm::UsingMagic, fencing); }, 10s));
    Pause(500ms);
    ASSERT_EQ(Cells(bot.X(), bot.Y(), 44, 128), 0) << bot.X() << "," << bot.Y();

    EXPECT_EQ(bot.CountOf(sm::BasicMagic), 20u);
    EXPECT_EQ(bot.CountOf(sm::HaveMagic), 30u);
    EXPECT_EQ(bot.CountOf(sm::RiseMagic), 30u);
    EXPECT_EQ(bot.CountOf(sm::PalmMagic), 30u);
    EXPECT_EQ(bot.CountOf(sm::PowerGrade), 1u);
    const auto using_ = harness::RecordsOf<harness::SmText>(bot, sm::UsingMagic);
    ASSERT_FALSE(using_.empty());
    EXPECT_EQ(using_.back().Text, fencing) << "the worn sword's art is the one selected";
    const int fencingAtLogin = BasicLevel(bot, kFencingSlot);
    const int runningAtLogin = BasicLevel(bot, kRunningSlot);
    ASSERT_GT(fencingAtLogin, 0);
    ASSERT_GT(runningAtLogin, 0);

    // Breathing on and off again: the toggle says so each time.
    const std::string started = Cp949FromUtf8("호흡 시작"), stopped = Cp949FromUtf8("호흡 종료");
    DblClickBasic(bot, kBreathSlot);
    EXPECT_TRUE(bot.WaitUntil([&] { return Chat(bot, started); }, 5s));
    Pause(300ms);
    DblClickBasic(bot, kBreathSlot);
    EXPECT_TRUE(bot.WaitUntil([&] { return Chat(bot, stopped); }, 5s));

    // Running selected, then steps westward, away from the rabbits: the tenth accepted step trains it.
    Pause(300ms);
    DblClickBasic(bot, kRunningSlot);
    ASSERT_TRUE(bot.WaitUntil([&] { return Chat(bot, Cp949FromUtf8("보법 시작")); }, 5s));
    const uint8_t west = uint8_t(GetViewDirection(bot.X(), bot.Y(), bot.X() - 1, bot.Y()));
    for (int i = 0; i < 9; ++i) {
        bot.Step(west);
        Pause(150ms);
    }
    Pause(300ms);
    EXPECT_EQ(BasicLevel(bot, kRunningSlot), runningAtLogin) << "trained before the tenth step";
    bot.Step(west);
    EXPECT_TRUE(bot.WaitUntil([&] { return BasicLevel(bot, kRunningSlot) > runningAtLogin; }, 5s))
        << "running level " << BasicLevel(bot, kRunningSlot) << " from " << runningAtLogin;
    EXPECT_EQ(bot.CountOf(sm::SetPosition), 0u) << "a step was refused";

    // To the nearest rabbit, and strike it until it dies. The wooden sword's blow takes more
    // than a rabbit's whole life: the kill gives virtue, but a blow whose damage passes the
    // victim's maximum life (ratio 0) trains no art.
    const std::string virtue = Cp949FromUtf8("호연지기");
    const int hits =
        StrikeUntil(bot, Cp949FromUtf8("산토끼"), 60, 128, [&] { return Told(bot, sm::AttribName, virtue); });
    EXPECT_TRUE(Told(bot, sm::AttribName, virtue)) << hits << " strikes, no kill";
    EXPECT_EQ(BasicLevel(bot, kFencingSlot), fencingAtLogin);
    EXPECT_EQ(bot.MalformedTotal(), 0u);
    // Every art the login looked up is a row of the demo table.
    ASSERT_TRUE(server.Dir().Exists("QVDZelk.LOG"));
    EXPECT_EQ(server.Dir().Read("QVDZelk.LOG").find("Magic Not Found"), std::string::npos);
}

TEST_F(MagicServer, AWolfStruckTrainsTheSwordArt) {
    // Beside the wolves' spot (150, 80); a wolf has three blows' worth of life, so a blow
    // trains the attack art.
    harness::Bot& bot = LogIn(1, Hunter(150, 86));
    ASSERT_TRUE(bot.WaitInGame(10s));
    ASSERT_TRUE(bot.WaitUntil([&] { return Told(bot, sm::UsingMagic, Cp949FromUtf8("검법,")); }, 10s));
    const int fencingAtLogin = BasicLevel(bot, kFencingSlot);
    ASSERT_GT(fencingAtLogin, 0);
    const int hits = StrikeUntil(bot, Cp949FromUtf8("늑대"), 150, 80,
                                 [&] { return BasicLevel(bot, kFencingSlot) > fencingAtLogin; });
    EXPECT_GT(BasicLevel(bot, kFencingSlot), fencingAtLogin) << "after " << hits << " strikes";
    EXPECT_TRUE(Told(bot, sm::AttribName, Cp949FromUtf8("검법")));
    EXPECT_EQ(bot.MalformedTotal(), 0u);
}

TEST_F(MagicServer, PowerGradeLoweredAndRaisedOnItsWindow) {
    harness::Bot& bot = LogIn(1, harness::DemoCharacter("Bora"));
    ASSERT_TRUE(bot.WaitInGame(10s));
    ASSERT_TRUE(bot.WaitUntil([&] { return bot.CountOf(sm::PowerGrade) == 1; }, 10s));
    Pause(500ms);
    const auto login = harness::RecordsOf<harness::SmPowerGrade>(bot, sm::PowerGrade);
    ASSERT_EQ(login.size(), 1u);
    const uint16_t earned = login[0].Grade;
    ASSERT_GE(earned, 1) << "lowering needs a grade";

    harness::ClickData c;
    c.Window = kPowerGradeWindow;
    c.Slot = 1;  // down
    bot.Send(harness::WriteClick(c));
    ASSERT_TRUE(bot.WaitUntil([&] { return bot.CountOf(sm::PowerGrade) == 2; }, 5s));
    Pause(500ms);
    c.Slot = 0;  // up
    bot.Send(harness::WriteClick(c));
    ASSERT_TRUE(bot.WaitUntil([&] { return bot.CountOf(sm::PowerGrade) == 3; }, 5s));
    const auto grades = harness::RecordsOf<harness::SmPowerGrade>(bot, sm::PowerGrade);
    EXPECT_EQ(grades[1].Grade, earned - 1);
    EXPECT_EQ(grades[2].Grade, earned);
    EXPECT_EQ(grades[2].Name, login[0].Name);
    EXPECT_EQ(bot.MalformedTotal(), 0u);
}

}  // namespace
