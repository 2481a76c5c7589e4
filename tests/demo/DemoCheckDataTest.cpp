// --check-data of the real binary on the demo world and on copies with one fault each.
#include "common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace std::chrono_literals;

namespace {
// Erases the row of a table that starts with `rowStart`.
void EraseRow(testsupport::TempDir& dir, const char* file, const std::string& rowStart) {
    std::string table = dir.Read(file);
    const size_t row = table.find("\r\n" + rowStart);
    ASSERT_NE(row, std::string::npos) << rowStart;
    table.erase(row, table.find("\r\n", row + 2) - row);
    dir.Write(file, table);
}

void Replace(testsupport::TempDir& dir, const char* file, const std::string& from, const std::string& to) {
    std::string table = dir.Read(file);
    const size_t at = table.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    table.replace(at, from.size(), to);
    dir.Write(file, table);
}
}  // namespace

TEST(DemoCheckData, DemoWorldIsCleanAndEachFaultIsNamed) {
    {
        testsupport::TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(30s), 0);
        EXPECT_TRUE(check.Lines().empty()) << check.Lines().front();
    }
    struct Case {
        const char* fault;
        std::function<void(testsupport::TempDir&)> make;
        const char* named;
    } cases[] = {
        {"a default art is missing", [](testsupport::TempDir& d) { EraseRow(d, "Init/Magic.SDB", "BREATHNG2,"); },
         "BREATHNG2"},
        {"a placement names no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateMonster2.SDB", ",TOKKI,", ",TOKI,"); }, "TOKI"},
        {"a follower is no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateMonster2.SDB", "SANJEOK:2", "SANJUK:2"); }, "SANJUK"},
        {"a monster carries no item",
         [](testsupport::TempDir& d) { Replace(d, "Init/Monster.SDB", "SANSAM:1:1", "SANSAMM:1:1"); }, "SANSAMM"},
        {"a chest calls up no monster kind",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateDynamicObject2.SDB", "SANJEOK:1", "SANJUK:1"); },
         "SANJUK"},
        {"an item's durability passes the 16 bits a carried piece keeps",
         [](testsupport::TempDir& d) { Replace(d, "Init/Item.SDB", ",500,0,80,", ",70000,0,80,"); },
         "Item.SDB : GOKGAENGI : Durability : 70000"},
        {"an NPC row names no script unit",
         [](testsupport::TempDir& d) { Replace(d, "Setting/CreateNpc1.SDB", ",2,JANGSA.sdb", ",9,JANGSA.sdb"); },
         "CreateNpc1.SDB row 1: script 9"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        dir.CopyFrom(testsupport::DemoDir());
        c.make(dir);
        testsupport::ChildProcess check(testsupport::GameServerBinary(), {"--check-data", "--workdir", dir.Path()});
        EXPECT_EQ(check.Wait(30s), 1) << c.fault;
        bool named = false;
        for (const std::string& line : check.Lines()) named = named || line.find(c.named) != std::string::npos;
        EXPECT_TRUE(named) << c.fault;
    }
}
