// --check-data of the real binary on the demo world and on a copy that lacks a default art.
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

TEST(DemoCheckData, DemoWorldIsCleanAndAMissingDefaultArtIsNamed) {
    {
        testsupport::TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(30s), 0);
        EXPECT_TRUE(check.Lines().empty()) << check.Lines().front();
    }
    testsupport::TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    std::string arts = dir.Read("Init/Magic.SDB");
    const size_t row = arts.find("\r\nBREATHNG2,");
    ASSERT_NE(row, std::string::npos);
    arts.erase(row, arts.find("\r\n", row + 2) - row);
    dir.Write("Init/Magic.SDB", arts);
    testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
    EXPECT_EQ(check.Wait(30s), 1);
    bool named = false;
    for (const std::string& line : check.Lines()) named = named || line.find("BREATHNG2") != std::string::npos;
    EXPECT_TRUE(named);
}
