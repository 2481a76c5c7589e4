// Data that binds a script number is checked against the unit list when one is known.
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "common/world/WorldFixture.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptBinding, ANumberPastTheUnitListOrAUnitWithoutTheEventIsReported) {
    ScopedLogCapture log;
    TWorldScriptSeam& seam = WorldScriptSeam();
    const TWorldScriptSeam saved = seam;
    auto map = MakeMap(2, 16, 16);
    struct Case {
        int32_t script;
        int32_t bound;
        const char* fault;  // "" for none
    } cases[] = {
        {0, 0, ""},
        {3, 3, ""},
        {2, 0, "Map 2: script 2 has no OnTimer"},
        {9, 0, "Map 2: script 9 is past the unit list (3 units)"},
        {-1, 0, "Map 2: script -1 is past the unit list (3 units)"},
    };
    seam.unitCount = [] { return 3; };
    seam.checkFunction = [](int32_t script, std::string_view name) {
        return script == 3 && name == "OnTimer" ? script : 0;
    };
    for (const Case& c : cases) {
        ClearDataFaults();
        map->SetScript(c.script);
        EXPECT_EQ(map->MapTimerScript, c.bound) << c.script;
        if (*c.fault) {
            ASSERT_EQ(DataFaults().size(), 1u) << c.script;
            EXPECT_EQ(DataFaults()[0], c.fault);
        } else {
            EXPECT_TRUE(DataFaults().empty()) << c.script;
        }
    }
    // Without a unit list nothing is known to be wrong.
    seam.unitCount = nullptr;
    ClearDataFaults();
    map->SetScript(9);
    EXPECT_TRUE(DataFaults().empty());
    // Other data names no event: only the number is checked.
    seam.unitCount = [] { return 3; };
    CheckScriptBinding("CreateNpc1.SDB row 1", 2, "");
    CheckScriptBinding("CreateNpc1.SDB row 2", 4, "");
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_EQ(DataFaults()[0], "CreateNpc1.SDB row 2: script 4 is past the unit list (3 units)");
    ClearDataFaults();
    seam = saved;
}

}  // namespace
