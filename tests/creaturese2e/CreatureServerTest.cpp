// Monsters in the real server binary, seen by bots on the demo field: the rabbits around their
// spot show and wander; a wolf comes at a player who walks up to it, swings, and follows him
// when he steps away. The field's records start on the field, so the world copy has no
// death-position row (which would send them to town).
#include "common/TestSupport.h"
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
#include <set>
#include <thread>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

constexpr uint8_t kFieldMap = 2;
constexpr uint8_t kMonsterRace = 3;

// Cells between two spots along the farther axis.
int Cells(int x1, int y1, int x2, int y2) { return std::max(std::abs(x1 - x2), std::abs(y1 - y2)); }

// The demo world without the row that moves the dead of the field to town.
struct FieldWorld {
    testsupport::TempDir dir;
    FieldWorld() {
        dir.CopyFrom(testsupport::DemoDir());
        const std::string table = dir.Read("Init/PosByDie.SDB");
        dir.Write("Init/PosByDie.SDB", table.substr(0, table.find("\r\n") + 2));
    }
    harness::LaunchOptions Options() const {
        harness::LaunchOptions o;
        o.WorldDir = dir.Path();
        return o;
    }
};

harness::FullCharacter OnTheField(const std::string& name, uint16_t x, uint16_t y) {
    harness::FullCharacter c = harness::GeneratedCharacter(name, x, y);
    c.Login.ServerId = kFieldMap;
    return c;
}

// The monsters of one kind the bot sees now, by view name.
std::vector<const harness::Bot::SeenObject*> SeenKind(const harness::Bot& bot, const std::string& viewName) {
    std::vector<const harness::Bot::SeenObject*> out;
    for (const auto& [id, o] : bot.Seen())
        if (o.Race == kMonsterRace && o.Name == viewName) out.push_back(&o);
    return out;
}

// How many records of the code the bot got from that object.
template <class T>
size_t CountFrom(const harness::Bot& bot, uint8_t code, uint32_t id) {
    size_t n = 0;
    for (const auto& r : bot.Records())
        if (const T* m = harness::As<T>(r); m && m->Code == code && m->Id == id) ++n;
    return n;
}

struct CreatureServer : ::testing::Test {
    FieldWorld world;
    harness::ServerLauncher server{world.Options()};
    harness::FakeGate gate;
    harness::BotNet net;

    void SetUp() override {
        ASSERT_TRUE(server.Started());
        gate.Idle = server.Idle();
        ASSERT_TRUE(gate.Connect(server.GatePort()));
    }
    harness::Bot& LogIn(uint32_t connection, const std::string& name, uint16_t x, uint16_t y) {
        harness::Bot& bot = net.AddBot(gate, connection);
        bot.RecordLimit = 1u << 20;  // the whole run, for the checks by sender
        bot.Login(OnTheField(name, x, y));
        return bot;
    }
    // The map the bot was put on.
    static std::string MapOf(const harness::Bot& bot) {
        for (const auto& r : bot.Records())
            if (const auto* m = harness::As<harness::SmNewMap>(r)) return m->MapName;
        return {};
    }
};

TEST_F(CreatureServer, SixRabbitsShowAroundTheirSpotAndWander) {
    harness::Bot& a = LogIn(1, "Ara", 60, 128);
    ASSERT_TRUE(a.WaitInGame(10s));
    ASSERT_EQ(MapOf(a), "saekdal");
    EXPECT_LE(Cells(a.X(), a.Y(), 60, 128), 1);
    const std::string rabbit = Cp949FromUtf8("산토끼");
    // A rabbit away from the spot may come into view only as it wanders: gather for a while.
    std::set<uint32_t> rabbits;
    auto moved = [&] {
        for (uint32_t id : rabbits)
            if (CountFrom<harness::SmPosition>(a, sm::Move, id) > 0) return true;
        return false;
    };
    EXPECT_TRUE(net.WaitUntil(
        [&] {
            for (const auto* o : SeenKind(a, rabbit)) {
                EXPECT_LE(Cells(o->X, o->Y, 60, 128), 16) << "a rabbit far from its spot";
                rabbits.insert(o->Id);
            }
            return rabbits.size() >= 6 && moved();
        },
        60s))
        << rabbits.size() << " rabbits seen";
    EXPECT_EQ(rabbits.size(), 6u);
    EXPECT_TRUE(moved());
    for (uint32_t id : rabbits) EXPECT_GE(CountFrom<harness::SmShow>(a, sm::Show, id), 1u);
    EXPECT_EQ(a.MalformedTotal(), 0u);
}

TEST_F(CreatureServer, AWolfComesUpSwingsAndFollows) {
    // South of the wolves' spot, out of their sight: at the spot itself a wolf may stand
    // next to the bot from the start, without walking up.
    constexpr uint16_t kWolfX = 150, kWolfY = 80;
    harness::Bot& b = LogIn(2, "Bomi", kWolfX, kWolfY + 12);
    ASSERT_TRUE(b.WaitInGame(10s));
    ASSERT_EQ(MapOf(b), "saekdal");
    const std::string wolfName = Cp949FromUtf8("늑대");
    auto nearestWolf = [&]() -> const harness::Bot::SeenObject* {
        const harness::Bot::SeenObject* best = nullptr;
        for (const auto* o : SeenKind(b, wolfName))
            if (!best || Cells(o->X, o->Y, b.X(), b.Y()) < Cells(best->X, best->Y, b.X(), b.Y())) best = o;
        return best;
    };
    for (int i = 0; i < 80 && !nearestWolf(); ++i) {
        b.Step(uint8_t(GetViewDirection(b.X(), b.Y(), kWolfX, kWolfY)));
        net.WaitUntil([] { return false; }, 250ms);
    }
    ASSERT_NE(nearestWolf(), nullptr) << "no wolf in view from " << b.X() << "," << b.Y();

    // What the bot sees of the wolves, for a failure's message.
    auto wolves = [&] {
        std::string out;
        for (const auto* w : SeenKind(b, wolfName))
            out += " (" + std::to_string(w->X) + "," + std::to_string(w->Y) + " moves " +
                   std::to_string(CountFrom<harness::SmPosition>(b, sm::Move, w->Id)) + " swings " +
                   std::to_string(CountFrom<harness::SmMotion>(b, sm::Motion, w->Id)) + " shows " +
                   std::to_string(CountFrom<harness::SmShow>(b, sm::Show, w->Id)) + " turns " +
                   std::to_string(CountFrom<harness::SmPosition>(b, sm::Turn, w->Id)) + ")";
        return "the bot at " + std::to_string(b.X()) + "," + std::to_string(b.Y()) + ", wolves" + out;
    };
    // Toward the nearest wolf, at a walker's pace, until a wolf that has walked up stands next
    // to the bot and swings at it. Within three cells of a wolf the bot waits for it to come;
    // a refused step is simply tried again from where the bot stands.
    uint32_t wolf = 0;
    for (int i = 0; i < 200 && wolf == 0; ++i) {
        bool besideIt = false;
        const harness::Bot::SeenObject* stood = nullptr;  // swinging beside it without having walked
        for (const auto* w : SeenKind(b, wolfName)) {
            if (Cells(w->X, w->Y, b.X(), b.Y()) > 1) continue;
            besideIt = true;
            if (CountFrom<harness::SmMotion>(b, sm::Motion, w->Id) == 0) continue;
            if (CountFrom<harness::SmPosition>(b, sm::Move, w->Id) > 0) wolf = w->Id;
            else stood = w;
        }
        if (wolf != 0) break;
        const auto* w = nearestWolf();
        const int nearest = w ? Cells(w->X, w->Y, b.X(), b.Y()) : -1;
        // A wolf already beside the bot when it came into view has not walked up: the bot backs
        // off so that it has to.
        if (stood) b.Step(uint8_t((GetViewDirection(b.X(), b.Y(), stood->X, stood->Y) + 4) % 8));
        else if (w && !besideIt && nearest > 3) b.Step(uint8_t(GetViewDirection(b.X(), b.Y(), w->X, w->Y)));
        net.WaitUntil([] { return false; }, 250ms);
    }
    ASSERT_NE(wolf, 0u) << "no wolf came up and swung: " << wolves();

    // Three cells away from it; it follows.
    const auto* w = b.Sees(wolf);
    ASSERT_NE(w, nullptr);
    const int away = (GetViewDirection(b.X(), b.Y(), w->X, w->Y) + 4) % 8;
    const uint16_t startX = b.X(), startY = b.Y();
    // A struck player stands stunned a moment, and a refused step puts the bot back: such a
    // step is tried again, bent a little now and then.
    static const int bend[] = {0, 0, 1, 0, 0, 7};
    int tries = 0;
    for (; tries < 60 && Cells(b.X(), b.Y(), startX, startY) < 3; ++tries) {
        b.Step(uint8_t((away + bend[tries % 6]) % 8));
        net.WaitUntil([] { return false; }, 250ms);
    }
    ASSERT_GE(Cells(b.X(), b.Y(), startX, startY), 3)
        << "the bot could not step away in " << tries << " tries; set back " << b.CountOf(sm::SetPosition) << " times";
    const size_t wolfMoves = CountFrom<harness::SmPosition>(b, sm::Move, wolf);
    EXPECT_TRUE(net.WaitUntil(
        [&] {
            const auto* seen = b.Sees(wolf);
            return seen && CountFrom<harness::SmPosition>(b, sm::Move, wolf) > wolfMoves &&
                   Cells(seen->X, seen->Y, b.X(), b.Y()) <= 1;
        },
        20s))
        << "the wolf did not follow: " << wolves();
    EXPECT_EQ(b.MalformedTotal(), 0u);
}

}  // namespace
