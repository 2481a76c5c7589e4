// The town's ambient sound in the real server binary: a player beside the brook hears it every
// ten seconds or so, one across the town never, and nobody is ever shown the sound's object.
#include "charactere2e/ServerTown.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ServerMessages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Logs in one character beside the sound's cell and one well away from it, then judges by the
// messages each bot recorded. Plays counts the sound effects, and ShownAtTheBrook searches for
// anything drawn at the cell. The near bot's two plays come first, since the far bot's silence
// proves something only once the sound has played.
struct SoundObjectServer : ::testing::Test {
    steps::ServerTown town;

    static harness::FullCharacter InTown(const std::string& name, uint16_t x, uint16_t y) {
        harness::FullCharacter c = harness::GeneratedCharacter(name, x, y);
        c.Login.ServerId = 1;
        return c;
    }
    static size_t Plays(const harness::Bot& bot) {
        size_t n = 0;
        for (const auto& r : bot.Records())
            if (const auto* s = harness::As<harness::SmSoundEffect>(r); s && s->Name == "210.wav") ++n;
        return n;
    }
    static bool ShownAtTheBrook(const harness::Bot& bot) {
        for (const auto& r : bot.Records()) {
            if (const auto* i = harness::As<harness::SmShowItem>(r); i && i->X == 500 && i->Y == 472) return true;
            if (const auto* s = harness::As<harness::SmShow>(r); s && s->X == 500 && s->Y == 472) return true;
        }
        return false;
    }
};

TEST_F(SoundObjectServer, TheBrookPlaysToThoseBesideItAboutEveryTenSeconds) {
    harness::Bot* first = town.Enter(InTown("Nari", 502, 474));
    ASSERT_NE(first, nullptr);
    harness::Bot& near = *first;
    harness::Bot& far = town.net.AddBot(town.gate, 2);
    // The checks below search the recorded messages, so this bot must keep enough of them, here up
    // to 1,048,576, for a count of zero to mean silence.
    far.RecordLimit = size_t(1) << 20;
    far.Login(InTown("Meori", 522, 490));
    ASSERT_TRUE(far.WaitInGame(20s));
    std::vector<Clock::time_point> heard;
    // Each poll stamps the plays that are new since the last one; two found in one poll would be
    // stamped almost together and fail the lower bound.
    ASSERT_TRUE(town.net.WaitUntil(
        [&] {
            while (heard.size() < Plays(near)) heard.push_back(Clock::now());
            return heard.size() >= 2;
        },
        90s))
        << "plays heard: " << heard.size();
    const auto gap = heard[1] - heard[0];
    EXPECT_GT(gap, 5s);
    EXPECT_LT(gap, 40s);
    EXPECT_EQ(Plays(far), 0u) << "22 columns off";
    EXPECT_FALSE(ShownAtTheBrook(near));
    EXPECT_FALSE(ShownAtTheBrook(far));
    EXPECT_EQ(near.MalformedTotal(), 0u);
}

}  // namespace
