// Death on the real server. A new player with little life and nothing worn is summoned among
// the wolves of the field by the game master Sojin (a record placed in the field would log in
// in town, as the field's dead do); he walks up to the wolves, and they kill him. He lies where
// he fell a while, then rises and is moved to the market square of Hanbit, not healed (his life
// is what his rest gave back while he lay dead); his saved record puts him there, and he lost
// nothing. A player the game master strikes down in town (`@자폭`), where the dead are not moved,
// rises on the cell she fell on.
#include "charactere2e/BotSteps.h"
#include "charactere2e/ServerTown.h"
#include "harness/Hunt.h"
#include "harness/ItemLedger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using steps::CodesSince;
using steps::HeardSince;
using steps::Since;
using steps::WaitFor;

namespace {

constexpr uint8_t kTownMap = 1, kFieldMap = 2;
// The wolves' spot in the field, and the market-square cell the field's dead rise on.
constexpr uint16_t kWolvesX = 150, kWolvesY = 80, kMarketX = 500, kMarketY = 506;
// Where the town's player stands, on the row above the training yard's fence, away from the
// market square; the game master comes up beside her.
constexpr uint16_t kTownX = 540, kTownY = 499;
// The character state byte of the appearance, and its value for the dead.
constexpr size_t kFeatureState = 2;
constexpr uint8_t kDead = 3;
// A few wolf bites' worth of life.
constexpr int32_t kLittleLife = 40;

std::string U(const char* utf8) { return Cp949FromUtf8(utf8); }

// A new character on a town cell: a name, a sex, a few coins and potions, nothing worn, a
// fresh character's powers and little life.
harness::FullCharacter Frail(const std::string& name, const char* sex, uint16_t x, uint16_t y) {
    harness::FullCharacter c;
    c.Login.Name = name;
    c.Login.Account = "frail" + name;
    c.Login.X = x;
    c.Login.Y = y;
    c.Sex = U(sex);
    c.Pools = {0, 1100, 1100, 600, kLittleLife, 2100, 2100, 2100, 2100, 2100, 2100};
    c.Have[0] = {"GOLD", 50};
    c.Have[1] = {U("약초환"), 2};
    return c;
}

// The bot's own appearance changes from record `from` on, and the index each came at.
std::vector<std::pair<size_t, uint8_t>> OwnStates(const harness::Bot& bot, size_t from) {
    std::vector<std::pair<size_t, uint8_t>> out;
    for (size_t i = from; i < bot.Records().size(); ++i)
        if (const auto* f = harness::As<harness::SmChangeFeature>(bot.Records()[i]);
            f && f->Code == sm::ChangeFeature && f->Id == bot.ObjectId())
            out.emplace_back(i, f->Feature[kFeatureState]);
    return out;
}
// The index of the bot's first own appearance change from `from` on that is (or, with
// `dead` false, is not) the dead state; 0 when none came.
size_t StateAt(const harness::Bot& bot, size_t from, bool dead) {
    for (const auto& [i, state] : OwnStates(bot, from))
        if ((state == kDead) == dead) return i;
    return 0;
}
// The latest pools the bot was told of up to record `to`.
harness::SmAttribValues PoolsUpTo(const harness::Bot& bot, size_t to) {
    harness::SmAttribValues last;
    for (size_t i = 0; i < to && i < bot.Records().size(); ++i)
        if (const auto* v = harness::As<harness::SmAttribValues>(bot.Records()[i]); v && v->Code == sm::AttribValues)
            last = *v;
    return last;
}

TEST(RoadServer, AFieldDeathRisesOnTheMarketSquareATownDeathWhereItFell) {
    steps::ServerTown town;
    // The game master first, among the wolves: he starts where he left, and no bite reaches him.
    harness::FullCharacter sojinIn = harness::DemoCharacter("Sojin");
    sojinIn.Login.ServerId = kFieldMap;
    sojinIn.Login.X = kWolvesX;
    sojinIn.Login.Y = kWolvesY;
    harness::Bot* entered = town.Enter(sojinIn);
    ASSERT_NE(entered, nullptr);
    harness::Bot& sojin = *entered;
    harness::BotNet& net = town.net;
    const auto logIn = [&](uint32_t connection, const harness::FullCharacter& who) -> harness::Bot& {
        harness::Bot& bot = net.AddBot(town.gate, connection);
        bot.RecordLimit = size_t(1) << 20;
        bot.Login(who);
        return bot;
    };
    const harness::FullCharacter saeronIn = Frail("Saeron", "남", 500, 500),
                                 miraeIn = Frail("Mirae", "여", kTownX, kTownY);
    harness::Bot& saeron = logIn(2, saeronIn);
    harness::Bot& mirae = logIn(3, miraeIn);
    ASSERT_TRUE(saeron.WaitInGame(10s) && mirae.WaitInGame(10s));

    size_t s = saeron.Records().size();
    town.Send(sojin, harness::WriteSay("@" + U("소환") + " Saeron"));
    const auto field = WaitFor<harness::SmNewMap>(net, saeron, s, sm::NewMap);
    ASSERT_TRUE(field) << CodesSince(saeron, s) << HeardSince(sojin, 0);
    EXPECT_EQ(field->MapName, "saekdal");
    // The game master leaves for town, to the town's player.
    town.Send(sojin, harness::WriteSay("@" + U("이동") + " " + U("한빛") + " " + std::to_string(kTownX + 2) + " " +
                                       std::to_string(kTownY)));
    ASSERT_TRUE(net.WaitUntil([&] { return sojin.Sees(mirae.ObjectId()) != nullptr; }, 10s))
        << sojin.X() << "," << sojin.Y() << " " << HeardSince(sojin, 0);
    const size_t m = mirae.Records().size();
    town.Send(sojin, harness::WriteSay("@" + U("자폭")));

    {
        SCOPED_TRACE("the wolves kill him in the field; a while later he rises on the market square");
        // A wolf notices a player who shows or moves within its sight, not one who stands
        // still where it wandered up to: he walks up to the nearest wolf he sees.
        const std::string wolf = U("늑대");
        auto lastStep = std::chrono::steady_clock::now();
        const auto walkUp = [&] {
            const harness::Bot::SeenObject* nearest = nullptr;
            const auto cells = [&](const harness::Bot::SeenObject& o) {
                return harness::Hunt::Cells(o.X, o.Y, saeron.X(), saeron.Y());
            };
            for (const auto& [id, o] : saeron.Seen())
                if (o.Race == harness::Hunt::kMonsterRace && o.Name == wolf && (!nearest || cells(o) < cells(*nearest)))
                    nearest = &o;
            const auto now = std::chrono::steady_clock::now();
            if (!nearest || cells(*nearest) <= 1 || now - lastStep < 500ms) return;
            saeron.Step(uint8_t(GetViewDirection(saeron.X(), saeron.Y(), nearest->X, nearest->Y)));
            lastStep = now;
        };
        size_t died = 0;
        ASSERT_TRUE(net.WaitUntil(
            [&] {
                if ((died = StateAt(saeron, s, true)) != 0) return true;
                walkUp();
                return false;
            },
            60s))
            << saeron.X() << "," << saeron.Y() << " life " << PoolsUpTo(saeron, saeron.Records().size()).Life
            << CodesSince(saeron, s);
        const uint16_t fellX = saeron.X(), fellY = saeron.Y();
        EXPECT_LE(harness::Hunt::Cells(fellX, fellY, kWolvesX, kWolvesY), 12) << fellX << "," << fellY;
        size_t rose = 0;
        ASSERT_TRUE(net.WaitUntil([&] { return (rose = StateAt(saeron, died, false)) != 0; }, 60s))
            << CodesSince(saeron, died);
        // He lay where he fell until he rose; then he was moved.
        const auto home = WaitFor<harness::SmNewMap>(net, saeron, rose, sm::NewMap);
        ASSERT_TRUE(home) << CodesSince(saeron, died);
        EXPECT_EQ(Since<harness::SmNewMap>(saeron, died, sm::NewMap).size(), 1u);
        EXPECT_EQ(home->MapName, "hanbit");
        EXPECT_EQ(home->Id, saeron.ObjectId());
        EXPECT_EQ(std::make_pair(int(home->X), int(home->Y)), std::make_pair(int(kMarketX), int(kMarketY)));
        // He fell with no life left, and rising heals nothing: he has what the rest of the dead gave.
        int fell = -1;
        for (size_t i = s; i < died; ++i)
            if (const auto* p = harness::As<harness::SmLifePercent>(saeron.Records()[i]);
                p && p->Code == sm::LifePercent && p->Id == saeron.ObjectId())
                fell = p->Percent;
        EXPECT_EQ(fell, 0) << "the last life shown before his death, in percent";
        const harness::SmAttribValues risen = PoolsUpTo(saeron, rose);
        EXPECT_GT(risen.Life, 0u);
        EXPECT_LT(risen.Life, risen.MaxLife / 4) << risen.Life << "/" << risen.MaxLife;
    }
    {
        SCOPED_TRACE("struck down in town, she rises where she fell");
        size_t died = 0, rose = 0;
        ASSERT_TRUE(net.WaitUntil([&] { return (died = StateAt(mirae, m, true)) != 0; }, 10s)) << CodesSince(mirae, m);
        ASSERT_TRUE(net.WaitUntil([&] { return (rose = StateAt(mirae, died, false)) != 0; }, 60s))
            << CodesSince(mirae, died);
        EXPECT_TRUE(Since<harness::SmNewMap>(mirae, m, sm::NewMap).empty());
        EXPECT_EQ(std::make_pair(int(mirae.X()), int(mirae.Y())), std::make_pair(int(kTownX), int(kTownY)));
    }
    {
        SCOPED_TRACE("their saved records put them where they rose, with all they had");
        for (auto [bot, in, x, y] :
             {std::tuple{&saeron, &saeronIn, kMarketX, kMarketY}, std::tuple{&mirae, &miraeIn, kTownX, kTownY}}) {
            TDBRecord saved = town.Leave(*bot, in->Login.Name);
            const TDBRecordAccess record(saved);
            EXPECT_EQ(record.ServerId(), kTownMap) << in->Login.Name;
            EXPECT_EQ(std::make_pair(int(record.X()), int(record.Y())), std::make_pair(int(x), int(y)))
                << in->Login.Name;
            EXPECT_EQ(harness::ItemLedger().AddRecord(saved) - town.Start(*in), harness::ItemLedger())
                << in->Login.Name;
            EXPECT_EQ(bot->MalformedTotal(), 0u);
        }
    }
}

}  // namespace
