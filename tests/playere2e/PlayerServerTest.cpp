// Players in the real server binary: two demo characters logged in through the fake gate,
// what they are told at the start, the weather both get, what each sees of the other, and the
// records the fake database holds after they left.
#include "harness/Bot.h"
#include "common/GateMessages.h"
#include "common/LoadMessages.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "player/uSendCls.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <tuple>

using namespace std::chrono_literals;
namespace sm = harness::sm;
using harness::SmChatMessage, harness::SmNewMap, harness::SmSoundBase, harness::SmWeather;

namespace {

// The first message of the shape T and code; nullptr when none came.
template <class T>
const T* First(const std::vector<harness::ServerRecord>& messages, uint8_t code) {
    for (const auto& m : messages)
        if (harness::CodeOf(m) == code) return harness::As<T>(m);
    return nullptr;
}

std::set<std::string> TipLines(const testsupport::TempDir& world) {
    std::set<std::string> lines;
    std::istringstream in(world.Read("Tip.txt"));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) lines.insert(l);
    }
    return lines;
}

// What a record comes back as: the input with the save date the server wrote, the cell the
// player was given and the pay block cleared.
std::vector<uint8_t> SavedForm(std::vector<uint8_t> in, const std::vector<uint8_t>& saved, uint16_t x, uint16_t y) {
    const size_t date = harness::RecordOffset("LastDate"), cell = harness::RecordOffset("X");
    if (saved.size() != in.size()) return in;
    std::copy_n(saved.begin() + std::ptrdiff_t(date), 24, in.begin() + std::ptrdiff_t(date));
    // Play time and regenerated pools: the attributes' own, shown end to end with the characters.
    const size_t exp = harness::RecordOffset("Exp"), attribEnd = harness::RecordOffset("BasicMagicExp");
    std::copy(saved.begin() + std::ptrdiff_t(exp), saved.begin() + std::ptrdiff_t(attribEnd),
              in.begin() + std::ptrdiff_t(exp));
    const uint8_t xy[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
    std::memcpy(&in[cell], xy, 4);
    std::fill(in.begin() + std::ptrdiff_t(harness::RecordOffset("PayData")), in.end(), 0);
    return in;
}

TEST(PlayerServer, StartMessagesWeatherAndSavedRecords) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    harness::FakeDbServer& db = *server.Db();
    ASSERT_TRUE(server.Until([&] { return db.Hellos() == 1; }));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));

    const std::vector<uint8_t> hanulIn = harness::BuildFullRecord(harness::DemoCharacter("Hanul"));
    const std::vector<uint8_t> doyunIn = harness::BuildFullRecord(harness::DemoCharacter("Doyun"));
    gate.Send(1, 0, hanulIn.data(), hanulIn.size());
    ASSERT_EQ(gate.WaitForLoginAnswer(1, 10s), 0);
    ASSERT_TRUE(
        gate.WaitUntil([&] { return First<SmChatMessage>(MessagesOf(gate, 1), sm::ChatMessage) != nullptr; }, 10s));
    std::vector<harness::ServerRecord> hanul = MessagesOf(gate, 1);
    // The character blocks tell their state as they load; the start follows.
    const auto loaded = [](const harness::ServerRecord& m) { return IsCharacterLoadMessage(harness::CodeOf(m)); };
    hanul.erase(hanul.begin(), std::find_if_not(hanul.begin(), hanul.end(), loaded));
    ASSERT_GE(hanul.size(), 5u);
    const auto* stop = harness::As<SmSoundBase>(hanul[0]);
    const auto* map = harness::As<SmNewMap>(hanul[1]);
    const auto* sound = harness::As<SmSoundBase>(hanul[2]);
    ASSERT_TRUE(stop && map && sound);
    EXPECT_EQ(stop->Volume, 100);
    EXPECT_EQ(stop->FileName, "");
    EXPECT_EQ(map->MapName, "hanbit");
    EXPECT_EQ(map->ViewName, "Hanul");
    EXPECT_EQ(map->X, 500);
    EXPECT_EQ(map->Y, 500);
    EXPECT_EQ(sound->Volume, 100);
    EXPECT_EQ(sound->FileName, "1.wav");
    EXPECT_EQ(harness::CodeOf(hanul[3]), sm::QuickKeys);
    // The tip of the start: a line of Tip.txt in the colours of style 2.
    uint16_t fore = 0, back = 0;
    ChatStyleColors(2, fore, back);
    const std::set<std::string> tips = TipLines(server.Dir());
    ASSERT_FALSE(tips.empty());
    const auto* tip = First<SmChatMessage>(hanul, sm::ChatMessage);
    EXPECT_EQ(tip->Fore, fore);
    EXPECT_EQ(tip->Back, back);
    EXPECT_TRUE(tips.count(tip->Text)) << tip->Text;

    // Doyun asks for the same cell and is given the nearest free one.
    gate.Send(2, 0, doyunIn.data(), doyunIn.size());
    ASSERT_EQ(gate.WaitForLoginAnswer(2, 10s), 0);
    ASSERT_TRUE(gate.WaitUntil([&] { return First<SmNewMap>(MessagesOf(gate, 2), sm::NewMap) != nullptr; }, 10s));
    const SmNewMap doyunMap = *First<SmNewMap>(MessagesOf(gate, 2), sm::NewMap);
    const uint16_t dx = doyunMap.X, dy = doyunMap.Y;
    EXPECT_FALSE(dx == 500 && dy == 500);
    EXPECT_LE(std::abs(dx - 500), 1);
    EXPECT_LE(std::abs(dy - 500), 1);

    // The weather the console chooses reaches both.
    const std::vector<std::string> answer = server.Command("rain");
    EXPECT_TRUE(std::any_of(answer.begin(), answer.end(), [](const std::string& l) {
        return l.find(" starts: sent to every player every 5 s, ") != std::string::npos;
    }));
    EXPECT_TRUE(gate.WaitUntil(
        [&] {
            return First<SmWeather>(MessagesOf(gate, 1), sm::Rainning) &&
                   First<SmWeather>(MessagesOf(gate, 2), sm::Rainning);
        },
        20s));

    gate.Logout(1);
    gate.Logout(2);
    ASSERT_TRUE(gate.WaitUntil([&] { return db.Records().count("Hanul") && db.Records().count("Doyun"); }, 20s));
    const auto& hanulSaved = db.Records().at("Hanul");
    const auto& doyunSaved = db.Records().at("Doyun");
    ASSERT_EQ(hanulSaved.size(), harness::kRecordSize);
    ASSERT_EQ(doyunSaved.size(), harness::kRecordSize);
    EXPECT_TRUE(hanulSaved == SavedForm(hanulIn, hanulSaved, 500, 500));
    EXPECT_TRUE(doyunSaved == SavedForm(doyunIn, doyunSaved, dx, dy));
    EXPECT_EQ(harness::ZeroText(hanulSaved, harness::RecordOffset("GuildName"), 20), "Cheongryong");
    EXPECT_NE(harness::ZeroText(hanulSaved, harness::RecordOffset("LastDate"), 24), "") << "the save stamps its date";
}

// The cell a record stands on.
std::pair<uint16_t, uint16_t> RecordCell(const std::vector<uint8_t>& record) {
    const size_t at = harness::RecordOffset("X");
    return {uint16_t(record[at] | record[at + 1] << 8), uint16_t(record[at + 2] | record[at + 3] << 8)};
}

// Two players see each other appear, step, speak and leave; a step into the other is put back.
TEST(PlayerServer, TwoBotsSeeEachOtherWalkAndTalk) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    harness::FakeDbServer& db = *server.Db();
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& hanul = net.AddBot(gate, 1);
    harness::Bot& doyun = net.AddBot(gate, 2);
    hanul.LoginDemo("Hanul");
    ASSERT_TRUE(hanul.WaitInGame(10s));
    doyun.LoginDemo("Doyun");
    ASSERT_TRUE(doyun.WaitInGame(10s));
    EXPECT_EQ(std::make_pair(hanul.X(), hanul.Y()), std::make_pair(uint16_t(500), uint16_t(500)));
    ASSERT_TRUE(net.WaitUntil([&] { return hanul.Sees(doyun.ObjectId()) && doyun.Sees(hanul.ObjectId()); }, 10s));

    // Into the other's cell: put back where it stood.
    const size_t setPositions = hanul.CountOf(sm::SetPosition);
    const int32_t toward = GetViewDirection(hanul.X(), hanul.Y(), doyun.X(), doyun.Y());
    ASSERT_TRUE(hanul.Step(uint8_t(toward)));
    ASSERT_TRUE(net.WaitUntil([&] { return hanul.CountOf(sm::SetPosition) > setPositions; }, 10s));
    EXPECT_EQ(std::make_pair(hanul.X(), hanul.Y()), std::make_pair(uint16_t(500), uint16_t(500)));

    // Three steps each, away from each other; each sees the other's, cell by cell.
    for (int i = 0; i < 3; ++i) {
        for (auto [mover, watcher, dir] :
             {std::tuple{&hanul, &doyun, (toward + 4) % 8}, std::tuple{&doyun, &hanul, toward}}) {
            // A burst of four moves within 15 ticks is taken for a replayed stream and
            // dropped; a message of another kind between two moves ends the run, so the mover
            // asks the time and waits for the answer before each step.
            const size_t answers = mover->CountOf(sm::ServerTime);
            mover->AskServerTime();
            ASSERT_TRUE(net.WaitUntil([&, mover = mover] { return mover->CountOf(sm::ServerTime) > answers; }, 10s));
            ASSERT_TRUE(mover->Step(uint8_t(dir)));
            const uint16_t x = mover->X(), y = mover->Y();
            ASSERT_TRUE(net.WaitUntil(
                [&, mover = mover, watcher = watcher] {
                    const auto* seen = watcher->Sees(mover->ObjectId());
                    return seen && seen->X == x && seen->Y == y;
                },
                10s))
                << "step " << i;
        }
    }
    EXPECT_EQ(hanul.CountOf(sm::Move), 3u);
    EXPECT_EQ(doyun.CountOf(sm::Move), 3u);

    hanul.Say("hello from Hanul");
    doyun.Say("hello from Doyun");
    EXPECT_TRUE(
        net.WaitUntil([&] { return doyun.HeardText("hello from Hanul") && hanul.HeardText("hello from Doyun"); }, 10s));

    const uint32_t doyunId = doyun.ObjectId();
    const auto doyunCell = std::make_pair(doyun.X(), doyun.Y());
    doyun.Logout();
    EXPECT_TRUE(net.WaitUntil([&] { return !hanul.Sees(doyunId); }, 10s));
    EXPECT_GE(hanul.CountOf(sm::Hide), 1u);
    const auto hanulCell = std::make_pair(hanul.X(), hanul.Y());
    hanul.Logout();
    ASSERT_TRUE(net.WaitUntil([&] { return db.Records().count("Hanul") && db.Records().count("Doyun"); }, 20s));
    EXPECT_EQ(RecordCell(db.Records().at("Hanul")), hanulCell);
    EXPECT_EQ(RecordCell(db.Records().at("Doyun")), doyunCell);
    EXPECT_EQ(hanul.MalformedTotal() + doyun.MalformedTotal(), 0u);
}

}  // namespace
