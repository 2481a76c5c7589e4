#include "world/SearchPath.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A map drawn as text: '#' blocked, anything else open.
std::unique_ptr<TMaper> Drawn(const std::vector<std::string>& rows) {
    int32_t h = int32_t(rows.size()), w = int32_t(rows[0].size());
    return MakeMaper(w, h, [&](int x, int y) -> uint8_t { return rows[size_t(y)][size_t(x)] == '#' ? 1 : 0; });
}

TEST(SearchPath, EdgeCases) {
    TSearchPathClass search;
    auto open = MakeMaper(60, 60);
    search.SetMaper(open.get());
    int32_t nx = -1, ny = -1;
    ASSERT_TRUE(search.GetNextPos(10, 10, 12, 10, nx, ny));
    EXPECT_EQ(nx, 11);
    EXPECT_EQ(ny, 10);
    TBasicData one;
    open->MapProc(10001, TMaper::MP_SET, 11, 11, 11, 11, one);
    ASSERT_TRUE(search.GetNextPos(10, 10, 11, 11, nx, ny));
    EXPECT_EQ(nx, 11) << "an occupied target cell is still the step";
    EXPECT_EQ(ny, 11);
    // A straight corridor 30 cells long: the search stops at 20 steps and still heads east.
    auto corridor = MakeMaper(60, 5, [](int, int y) -> uint8_t { return y == 2 ? 0 : 1; });
    search.SetMaper(corridor.get());
    ASSERT_TRUE(search.GetNextPos(5, 2, 35, 2, nx, ny));
    EXPECT_EQ(nx, 6);
    EXPECT_EQ(ny, 2);
    // Enclosed walker.
    auto cell = Drawn({"###", "#.#", "###"});
    search.SetMaper(cell.get());
    nx = ny = -7;
    EXPECT_FALSE(search.GetNextPos(1, 1, 40, 40, nx, ny));
    EXPECT_EQ(nx, -7) << "no step: the position is left alone";
}

TEST(SearchPath, WalksAMazeAlongItsOnlyWay) {
    const std::vector<std::string> maze = {
        "##########", "#S.#.....#", "##.#.###.#", "#..#.#...#", "#.##.#.###", "#....#..T#", "##########",
    };
    auto map = Drawn(maze);
    TSearchPathClass search;
    search.SetMaper(map.get());
    // The way, cutting corners where a diagonal step is open: down the left, across the
    // bottom, up the middle, along the top, down the right.
    const std::vector<std::pair<int, int>> way = {{2, 2}, {2, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 4}, {4, 3}, {4, 2},
                                                  {5, 1}, {6, 1}, {7, 1}, {8, 2}, {7, 3}, {6, 4}, {7, 5}, {8, 5}};
    int32_t x = 1, y = 1;
    std::vector<std::pair<int, int>> walked;
    for (int i = 0; i < 40 && !(x == 8 && y == 5); ++i) {
        int32_t nx = 0, ny = 0;
        ASSERT_TRUE(search.GetNextPos(x, y, 8, 5, nx, ny));
        walked.push_back({nx, ny});
        x = nx;
        y = ny;
    }
    EXPECT_EQ(walked, way);
}

TEST(SearchPath, AnUnreachableTargetCostsABoundedSearch) {
    // The target sits inside a closed ring; the walker stands on open ground outside it.
    auto map = MakeMaper(
        100, 100, [](int x, int y) -> uint8_t { return (std::max(std::abs(x - 50), std::abs(y - 50)) == 3) ? 1 : 0; });
    TSearchPathClass search;
    search.SetMaper(map.get());
    int32_t nx = 0, ny = 0;
    EXPECT_TRUE(search.GetNextPos(30, 50, 50, 50, nx, ny));
    EXPECT_EQ(nx, 31);
    EXPECT_LE(search.LastExpansions(), 41 * 41);
    EXPECT_GT(search.LastExpansions(), 0);
}

}  // namespace
