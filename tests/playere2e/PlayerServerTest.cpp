// Players in the real server binary: two demo characters logged in through the fake gate,
// what they are told at the start, the weather both get, and the records the fake database
// holds after they left.
#include "harness/CharacterRecord.h"
#include "harness/FakeGate.h"
#include "harness/ServerLauncher.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

using namespace std::chrono_literals;

namespace {

constexpr uint8_t kGateData = 3;

// One server message as the gate passed it on: the body behind its size word.
struct Body {
    std::vector<uint8_t> b;
    uint8_t Code() const { return b.empty() ? 0 : b[0]; }
    uint16_t U16(size_t at) const { return at + 2 <= b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0xFFFF; }
    std::string Text(size_t at, size_t width) const {
        if (at >= b.size()) return {};
        const size_t n = std::min(width, b.size() - at);
        const auto* p = reinterpret_cast<const char*>(&b[at]);
        return std::string(p, strnlen(p, n));
    }
    // A u16 length and that many bytes; "<bad>" when the length passes the body.
    std::string WordString(size_t at) const {
        const uint16_t n = U16(at);
        if (n == 0xFFFF || at + 2 + n > b.size()) return "<bad>";
        return std::string(reinterpret_cast<const char*>(&b[at + 2]), n);
    }
};

// The server messages the gate got for one connection, in order; a data packet that is not
// one whole message fails the test.
std::vector<Body> MessagesOf(const harness::FakeGate& gate, uint32_t id) {
    std::vector<Body> out;
    for (const auto& p : gate.Received()) {
        if (p.Msg != kGateData || p.Id != id) continue;
        const size_t size = p.Data.size() >= 2 ? size_t(p.Data[0] | p.Data[1] << 8) : 0;
        EXPECT_TRUE(p.Data.size() >= 3 && size + 2 == p.Data.size()) << "malformed data packet for " << id;
        out.push_back({std::vector<uint8_t>(p.Data.begin() + 2, p.Data.end())});
    }
    return out;
}

bool Has(const std::vector<Body>& messages, uint8_t code) {
    return std::any_of(messages.begin(), messages.end(), [&](const Body& m) { return m.Code() == code; });
}

std::set<std::string> TipLines(const testsupport::TempDir& world) {
    std::set<std::string> lines;
    std::istringstream in(world.Read("Tip.txt"));
    for (std::string l; std::getline(in, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.empty()) lines.insert(l);
    }
    return lines;
}

// What a record comes back as: the input with the save date the server wrote, the cell the
// player was given and the pay block cleared.
std::vector<uint8_t> SavedForm(std::vector<uint8_t> in, const std::vector<uint8_t>& saved, uint16_t x, uint16_t y) {
    const size_t date = harness::RecordOffset("LastDate"), cell = harness::RecordOffset("X");
    if (saved.size() != in.size()) return in;
    std::copy_n(saved.begin() + std::ptrdiff_t(date), 24, in.begin() + std::ptrdiff_t(date));
    const uint8_t xy[4] = {uint8_t(x), uint8_t(x >> 8), uint8_t(y), uint8_t(y >> 8)};
    std::memcpy(&in[cell], xy, 4);
    std::fill(in.begin() + std::ptrdiff_t(harness::RecordOffset("PayData")), in.end(), 0);
    return in;
}

TEST(PlayerServer, StartMessagesWeatherAndSavedRecords) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    harness::FakeDbServer& db = *server.Db();
    ASSERT_TRUE(server.Until([&] { return db.Hellos() == 1; }));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));

    const std::vector<uint8_t> hanulIn = harness::BuildFullRecord(harness::DemoCharacter("Hanul"));
    const std::vector<uint8_t> doyunIn = harness::BuildFullRecord(harness::DemoCharacter("Doyun"));
    gate.Send(1, 0, hanulIn.data(), hanulIn.size());
    ASSERT_EQ(gate.WaitForLoginAnswer(1, 10s), 0);
    ASSERT_TRUE(gate.WaitUntil([&] { return Has(MessagesOf(gate, 1), SM_CHATMESSAGE); }, 10s));
    const std::vector<Body> hanul = MessagesOf(gate, 1);
    ASSERT_GE(hanul.size(), 5u);
    EXPECT_EQ(hanul[0].Code(), SM_SOUNDBASE);
    EXPECT_EQ(hanul[0].U16(1), 100);
    EXPECT_EQ(hanul[0].WordString(3), "");
    EXPECT_EQ(hanul[1].Code(), SM_NEWMAP);
    EXPECT_EQ(hanul[1].Text(1, 19), "hanbit");
    EXPECT_EQ(hanul[1].Text(20, 19), "Hanul");
    EXPECT_EQ(hanul[1].U16(43), 500);
    EXPECT_EQ(hanul[1].U16(45), 500);
    EXPECT_EQ(hanul[2].Code(), SM_SOUNDBASE);
    EXPECT_EQ(hanul[2].U16(1), 100);
    EXPECT_EQ(hanul[2].WordString(3), "1.wav");
    EXPECT_EQ(hanul[3].Code(), SM_QUICKKEYS);
    // The tip of the start: a line of Tip.txt in the colours of style 2.
    uint16_t fore = 0, back = 0;
    ChatStyleColors(2, fore, back);
    const std::set<std::string> tips = TipLines(server.Dir());
    ASSERT_FALSE(tips.empty());
    const auto tip = std::find_if(hanul.begin(), hanul.end(), [](const Body& m) { return m.Code() == SM_CHATMESSAGE; });
    ASSERT_NE(tip, hanul.end());
    EXPECT_EQ(tip->U16(1), fore);
    EXPECT_EQ(tip->U16(3), back);
    EXPECT_TRUE(tips.count(tip->WordString(5))) << tip->WordString(5);

    // Doyun asks for the same cell and is given the nearest free one.
    gate.Send(2, 0, doyunIn.data(), doyunIn.size());
    ASSERT_EQ(gate.WaitForLoginAnswer(2, 10s), 0);
    ASSERT_TRUE(gate.WaitUntil([&] { return Has(MessagesOf(gate, 2), SM_NEWMAP); }, 10s));
    const std::vector<Body> doyun = MessagesOf(gate, 2);
    const Body& doyunMap = *std::find_if(doyun.begin(), doyun.end(), [](const Body& m) { return m.Code() == SM_NEWMAP; });
    const uint16_t dx = doyunMap.U16(43), dy = doyunMap.U16(45);
    EXPECT_FALSE(dx == 500 && dy == 500);
    EXPECT_LE(std::abs(dx - 500), 1);
    EXPECT_LE(std::abs(dy - 500), 1);

    // The weather the console chooses reaches both.
    const std::vector<std::string> answer = server.Command("rain");
    EXPECT_TRUE(std::any_of(answer.begin(), answer.end(), [](const std::string& l) { return l == "weather chosen"; }));
    EXPECT_TRUE(gate.WaitUntil([&] { return Has(MessagesOf(gate, 1), SM_RAINNING) && Has(MessagesOf(gate, 2), SM_RAINNING); },
                               20s));

    gate.Logout(1);
    gate.Logout(2);
    ASSERT_TRUE(gate.WaitUntil([&] { return db.Records().count("Hanul") && db.Records().count("Doyun"); }, 20s));
    const auto& hanulSaved = db.Records().at("Hanul");
    const auto& doyunSaved = db.Records().at("Doyun");
    ASSERT_EQ(hanulSaved.size(), harness::kRecordSize);
    ASSERT_EQ(doyunSaved.size(), harness::kRecordSize);
    EXPECT_TRUE(hanulSaved == SavedForm(hanulIn, hanulSaved, 500, 500));
    EXPECT_TRUE(doyunSaved == SavedForm(doyunIn, doyunSaved, dx, dy));
    EXPECT_EQ(harness::ZeroText(hanulSaved, harness::RecordOffset("GuildName"), 20), "Cheongryong");
    EXPECT_NE(harness::ZeroText(hanulSaved, harness::RecordOffset("LastDate"), 24), "") << "the save stamps its date";
}

}  // namespace
