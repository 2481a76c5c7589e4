// Runs the unit written in the script language that checks its own answers.
#include "script/ScriptCls.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptSelfTest, TheLanguageChecksItself) {
    struct Names : TScriptQueryHandler {
        std::string GetQueryValue(std::string_view line) override { return line == "getname" ? "Tester" : ""; }
    } names;
    ScopedLogCapture log;
    ClearDataFaults();
    TScriptClass unit;
    ASSERT_TRUE(unit.LoadFromFile(testsupport::SourceDir() + "/tests/script/SelfTest.txt")) << unit.LoadError();
    EXPECT_TRUE(DataFaults().empty()) << DataFaults().front();
    EXPECT_EQ(unit.UnitName, "selftest");
    unit.SetQueryHandler(&names);
    EXPECT_EQ(unit.CallFunction("Run", {"x y"}), "ok");
    std::vector<std::string> printed(unit.Output.begin(), unit.Output.end());
    EXPECT_EQ(printed, std::vector<std::string>{"selftest done"});
    // The counters come straight from the unit's records, so a language whose calls or
    // comparisons do nothing cannot report success by itself.
    const TVariableData* planned = unit.FindVariable("planned");
    const TVariableData* checks = unit.FindVariable("checks");
    const TVariableData* failures = unit.FindVariable("failures");
    ASSERT_TRUE(planned && checks && failures);
    EXPECT_GT(planned->Integer, 0);
    EXPECT_EQ(checks->Integer, planned->Integer) << "checks run against checks declared";
    EXPECT_EQ(failures->Integer, 0);
    ClearDataFaults();
}

}  // namespace
