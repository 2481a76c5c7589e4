/*
 * Checks the registry that makes something succeed once in every n tries. AddChance stores a
 * chance under an item and owner pair, and CheckChance steps through runs of n checks, each with
 * one hit at a drawn place. The tests replace the process's random source first, either seeded or
 * with scripted draws, because the place of the hit comes from it.
 */
#include "gamedata/svRandom.h"

#include "common/gamedata/RandomTestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

TEST(RandomClass, ExactlyOneSuccessInEveryRunForAnySeed) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        ScopedRandomSource rng(Seeded(seed));
        TRandomClass r;
        for (int32_t n : {1, 2, 3, 7, 50}) r.AddChance("ITEM", "OWNER" + std::to_string(n), n);
        for (int32_t n : {1, 2, 3, 7, 50}) {
            std::string owner = "OWNER" + std::to_string(n);
            // Six runs follow each other with no reset, so a counter that failed to restart after
            // n checks would put two hits or none in a later run. For n = 1 every check must hit.
            for (int run = 0; run < 6; ++run) {
                int hits = 0;
                for (int i = 0; i < n; ++i) hits += r.CheckChance("ITEM", owner);
                ASSERT_EQ(hits, 1) << "seed " << seed << " n " << n << " run " << run;
            }
        }
    }
}

TEST(RandomClass, HitFallsAtTheDrawnPlace) {
    ScopedRandomSource rng(Scripted({2, 0}));  // first run hits on check 3, second on check 1
    TRandomClass r;
    // Draws count from 0: in a run of 3, draw 2 means two misses and then the hit. That ends the
    // run, so the fourth check opens a new one, where draw 0 hits at once.
    r.AddChance("A", "B", 3);
    std::vector<bool> got;
    for (int i = 0; i < 4; ++i) got.push_back(r.CheckChance("A", "B"));
    EXPECT_EQ(got, (std::vector<bool>{false, false, true, true}));
}

TEST(RandomClass, RegistrationRules) {
    ScopedRandomSource rng(Seeded(7));
    ScopedLogCapture log;
    TRandomClass r;
    // A chance of zero or below is registered and succeeds on each check.
    r.AddChance("A", "B", 0);
    r.AddChance("C", "D", -4);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(r.CheckChance("A", "B"));
        EXPECT_TRUE(r.CheckChance("C", "D"));
    }
    // A second registration of a pair neither replaces the first nor grows the registry.
    r.AddChance("A", "B", 100);
    r.AddChance("A", "B", 100);
    EXPECT_EQ(r.Count(), 2);
    // Still the first registration's certain success; a chance of 100 would have replaced it with
    // one hit in 100.
    EXPECT_TRUE(r.CheckChance("A", "B"));
    // Empty names register nothing.
    r.AddChance("", "B", 5);
    r.AddChance("E", "", 5);
    EXPECT_EQ(r.Count(), 2);
    EXPECT_TRUE(log.Lines().empty());
    // Unknown pairs (letter case counts) succeed and are logged.
    EXPECT_TRUE(r.CheckChance("a", "B"));
    // This pair was refused above for its empty owner, so it now counts as unknown and succeeds
    // with a log line.
    EXPECT_TRUE(r.CheckChance("E", ""));
    EXPECT_TRUE(log.Contains("Random Chance Not Found  a B"));
    EXPECT_EQ(log.Lines().size(), 2u);
}
