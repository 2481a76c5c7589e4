/*
 * Checks how a job and a set of materials are turned into a product name. Register takes a recipe
 * as names and counts all joined by colons, while GetProductName takes materials as name:count
 * parted by commas. Both must lead to the same key whatever order the materials come in, and a
 * lookup that finds nothing returns an empty string.
 */
#include "gamedata/svItemMaterial.h"

#include "frame/SVLog.h"

#include <gtest/gtest.h>

TEST(Recipe, MaterialsMatchInAnyOrderAndCountsAsText) {
    TItemMaterialClass m;
    m.Register(1, "SWORD", "Wood:3:Iron:1");
    m.Register(1, "FIRST", "A:1:B:1:C:1:D:1:E:1");  // only four entries count
    m.Register(1, "HALF", "P:2::7");                // stops at the empty second name
    m.Register(1, "LATER", "Iron:1:Wood:3");        // same key and job: the first row wins
    m.Register(2, "OTHER", "Wood:3:Iron:1");
    m.Register(1, "ZERO", "Q:03");
    m.Register(0, "NONE", "X:1");
    m.Register(5, "NONE", "X:1");
    m.Register(1, "NONE", ":1");  // no materials make nothing
    // Names match with letter case and counts as text, so Q:3 misses the recipe stored as Q:03. A
    // fifth material is ignored in the request as it was in the recipe, so adding E:1 still finds
    // FIRST. An empty entry at the start or in the middle spoils the whole request.
    struct Case {
        uint8_t job;
        const char* materials;
        const char* product;
    } cases[] = {
        {1, "Wood:3,Iron:1", "SWORD"},
        {1, "Iron:1,Wood:3", "SWORD"},
        {1, "iron:1,Wood:3", ""},
        {1, "Wood:2,Iron:1", ""},
        {1, "Wood:4,Iron:1", ""},
        {2, "Iron:1,Wood:3", "OTHER"},
        {3, "Iron:1,Wood:3", ""},
        {1, "D:1,C:1,B:1,A:1", "FIRST"},
        {1, "D:1,C:1,B:1,A:1,E:1", "FIRST"},
        {1, "P:2", "HALF"},
        {1, "Q:3", ""},
        {1, "Q:03", "ZERO"},
        {0, "X:1", ""},
        {5, "X:1", ""},
        {1, "", ""},
        {1, ",Wood:3", ""},
        {1, "Wood:3,,Iron:1", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(m.GetProductName(c.job, c.materials), c.product) << c.materials;
    // SWORD, FIRST, HALF, OTHER and ZERO remain. LATER repeats SWORD's key, and the NONE rows fall
    // out for jobs 0 and 5 and for having no material.
    EXPECT_EQ(m.Count(), 5);
}

TEST(Recipe, LongKeysAreKeptWholeAndLogged) {
    ScopedLogCapture log;
    TItemMaterialClass m;
    // Name, colon, count and colon take 17 + 1 + 2 + 1 = 21 bytes, so three materials fill 63 and
    // the fourth, which holds the one difference, lies wholly beyond.
    const std::string a(17, 'a'), b(17, 'b'), c(17, 'c'), d(17, 'd');
    m.Register(3, "LONG", a + ":10:" + b + ":20:" + c + ":30:" + d + ":40");
    // Two keys that agree in their first 63 bytes must still be told apart.
    m.Register(3, "LONG2", a + ":10:" + b + ":20:" + c + ":30:" + d + ":41");
    // The log line is a notice, not a refusal: both rows are reported and both can still be found.
    EXPECT_EQ(log.Count("longer than 63 bytes"), 2u);
    EXPECT_EQ(m.GetProductName(3, d + ":40," + c + ":30," + b + ":20," + a + ":10"), "LONG");
    EXPECT_EQ(m.GetProductName(3, d + ":41," + c + ":30," + b + ":20," + a + ":10"), "LONG2");
}
