// A world whose item table skipped rows (names too long) and whose art table has rows cut
// short: the real server starts, a character holding those items and arts logs in, sees none
// of them, and his saved record gives every such entry back byte for byte; counts, prices and
// experience at the 32-bit limits come back as they were.
#include "common/TestSupport.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

// Gives a table row a name longer than an item or art name may be, so the loader skips it.
void LengthenRowName(testsupport::TempDir& dir, const char* file, const std::string& row) {
    std::string table = dir.Read(file);
    const size_t at = table.find("\n" + row + ",");
    ASSERT_NE(at, std::string::npos) << row;
    table.insert(at + 1 + row.size(), std::string(200, 'X'));
    dir.Write(file, table);
}

// Cuts a row after its first `cells` cells: its line ends there.
void CutRow(testsupport::TempDir& dir, const char* file, const std::string& row, int cells) {
    std::string table = dir.Read(file);
    size_t at = table.find("\n" + row + ",");
    ASSERT_NE(at, std::string::npos) << row;
    size_t cut = at + 1;
    for (int i = 0; i < cells; ++i) cut = table.find(',', cut) + 1;
    const size_t end = table.find_first_of("\r\n", cut);
    table.erase(cut, end == std::string::npos ? std::string::npos : end - cut);
    dir.Write(file, table);
}

// The name of the last row of a table.
std::string LastRowName(const std::string& table) {
    std::string t = table;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    const size_t start = t.rfind('\n') + 1;
    return t.substr(start, t.find(',', start) - start);
}

std::vector<uint8_t> Block(const std::vector<uint8_t>& r, const char* field, size_t size) {
    const auto at = std::ptrdiff_t(harness::RecordOffset(field));
    return std::vector<uint8_t>(r.begin() + at, r.begin() + at + std::ptrdiff_t(size));
}

TEST(KeptEntriesServer, EntriesTheTablesLackComeBackByteForByte) {
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    LengthenRowName(world, "Init/Item.SDB", "GOLD");
    LengthenRowName(world, "Init/Item.SDB", Cp949FromUtf8("무명옷"));
    const std::string lastArt = LastRowName(world.Read("Init/Magic.SDB"));
    const std::string fencing = Cp949FromUtf8("검법");
    CutRow(world, "Init/Magic.SDB", fencing, 12);
    CutRow(world, "Init/Magic.SDB", lastArt, 3);

    harness::LaunchOptions options;
    options.WorldDir = world.Path();
    harness::ServerLauncher server(options);
    ASSERT_TRUE(server.Started());
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;

    // Sojin carries GOLD in slot 0 and wears the robe 무명옷 (worn entry 2).
    harness::FullCharacter sojin = harness::DemoCharacter("Sojin");
    sojin.BasicMagicExp[1] = 5000;                                // the sword art, the default art of slot 1
    sojin.BasicMagic[1] = {fencing, 777};                         // a basic art entry of a cut row
    sojin.HaveMagic[2] = {lastArt, 5000};                         // a learned art of the cut last row
    sojin.HaveMagic[4] = {Cp949FromUtf8("상승도법"), INT32_MAX};  // a known art at the top of the range
    sojin.Market[1] = {"GOLD", INT32_MAX, 1, 0, 0, 0, 0, INT32_MAX};
    sojin.Market[2] = {Cp949FromUtf8("약초환"), INT32_MAX, 0, 0, 0, 0, 0, INT32_MIN};
    std::vector<uint8_t> in = harness::BuildFullRecord(sojin);
    // Bytes behind a kept name's end come back too.
    in[harness::RecordOffset("HaveItemArr") + 12] = 0x5A;
    in[harness::RecordOffset("WearItemArr") + 2 * 32 + 15] = 0xA5;

    harness::Bot& bot = net.AddBot(gate, 1);
    bot.RecordLimit = 4096;
    bot.LoginRecord(in);
    ASSERT_TRUE(bot.WaitInGame(10s));

    // The player sees none of them.
    for (const auto& m : harness::RecordsOf<harness::SmHaveItem>(bot, sm::HaveItem))
        EXPECT_TRUE(m.Slot != 0 || m.ViewName.empty());
    for (const auto& m : harness::RecordsOf<harness::SmWearItem>(bot, sm::WearItem)) EXPECT_NE(m.Slot, 2);
    for (const auto& m : harness::RecordsOf<harness::SmMagicSlot>(bot, sm::HaveMagic))
        EXPECT_TRUE(m.Slot != 2 || m.Name.empty());
    for (const auto& m : harness::RecordsOf<harness::SmMagicSlot>(bot, sm::BasicMagic))
        EXPECT_TRUE((m.Slot != 1 && m.Slot != 11) || m.Name.empty()) << int(m.Slot);

    bot.Logout();
    ASSERT_TRUE(net.WaitUntil([&] { return server.Db()->Records().count("Sojin") > 0; }, 20s));
    const std::vector<uint8_t>& saved = server.Db()->Records().at("Sojin");
    ASSERT_EQ(saved.size(), harness::kRecordSize);
    const struct {
        const char* field;
        size_t size;
    } blocks[] = {{"HaveItemArr", 30 * 32},  {"WearItemArr", 8 * 32},    {"MarketItemArr", 10 * 36},
                  {"BasicMagicExp", 10 * 4}, {"BasicMagicArr", 10 * 24}, {"HaveMagicArr", 30 * 24}};
    for (const auto& b : blocks) EXPECT_EQ(Block(saved, b.field, b.size), Block(in, b.field, b.size)) << b.field;
    EXPECT_EQ(bot.MalformedTotal(), 0u);
}

}  // namespace
