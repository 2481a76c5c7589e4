// --check-data of the real binary on the demo world's scripts and the data that binds them.
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

// Spoils a copy of the demo world in three ways, runs the server binary on it once with
// --check-data and looks for each fault in the printed lines. AnyLineHas wants all its parts
// within one line, in any order, so words spread over several lines do not count. The last checks
// make sure that an intact map is not reported and that the run leaves no log behind.
bool AnyLineHas(const std::vector<std::string>& lines, std::initializer_list<std::string_view> parts) {
    for (const std::string& line : lines) {
        bool all = true;
        for (std::string_view p : parts) all = all && line.find(p) != std::string::npos;
        if (all) return true;
    }
    return false;
}

TEST(CheckDataScripts, AMissingUnitABrokenUnitAndAMapScriptPastTheListAreEachPrinted) {
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    // Two units after the demo's own: a missing file, then one that does not compile.
    const std::string list = dir.Read("Script/Script.SDB");
    // The heading line is not a unit. With three demo units the list has 4 line ends, so units is
    // 3, the missing file gets number 4 and the broken one 5.
    const int units = int(std::count(list.begin(), list.end(), '\n')) - 1;
    const std::string gone = std::to_string(units + 1), past = std::to_string(units + 2);
    dir.Write("Script/Script.SDB", list + gone + ",Gone.txt,\r\n" + past + ",Broken.txt,\r\n");
    dir.Write("Script/Broken.txt",
              "unit broken;\r\ninterface\r\n  function ontimer(s: string): string;\r\nimplementation\r\n"
              "function ontimer(s: string): string;\r\nbegin\r\n  undeclared := 1;\r\nend;\r\nend.\r\n");
    std::string maps = dir.Read("Init/MAP.SDB");
    const size_t row1 = maps.find("\r\n1,");
    // The search starts after the CR LF that begins the match, or it would find that one again
    // instead of the row's end.
    const size_t end1 = maps.find("\r\n", row1 + 2);
    // Guards the replacement below, which overwrites just the row's last character: that must be a
    // whole field of 0.
    ASSERT_EQ(maps.substr(end1 - 4, 4), ",0,0");
    maps.replace(end1 - 1, 1, past);
    dir.Write("Init/MAP.SDB", maps);

    ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 1);
    const auto& lines = check.Lines();
    EXPECT_TRUE(AnyLineHas(lines, {"Gone.txt"}));
    EXPECT_TRUE(AnyLineHas(lines, {"broken", "ontimer"}));
    // The expected count is one less than the rows in the list: with three demo units the rows
    // reach 5 but 4 units count, so script 5 is past them.
    EXPECT_TRUE(AnyLineHas(lines, {"Map 1: script " + past + " is past the unit list (" + gone + " units)"}));
    EXPECT_FALSE(AnyLineHas(lines, {"Map 2"})) << "map 2's unit keeps its number and its OnTimer";
    EXPECT_FALSE(dir.Exists("QVDZelk.LOG"));
    EXPECT_FALSE(dir.Exists("Error-broken-ontimer.log")) << "a check writes nothing";
}

}  // namespace
