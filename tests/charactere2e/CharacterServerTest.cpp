// The character state in the real server binary: two demo characters log in through the fake
// gate and are told their attributes, inventory and worn items; their pools grow on the slow
// regeneration; at logout the fake database holds their items as they came and their play time.
#include "common/GateMessages.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ItemLedger.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>

using namespace std::chrono_literals;
namespace sm = harness::sm;

namespace {

// Keeps arrival order, so front() is the earliest record of a code. A record with the right code
// that As cannot read as T is skipped. The results are copies and do not depend on the list passed
// in.
template <class T>
std::vector<T> All(const std::vector<harness::ServerRecord>& messages, uint8_t code) {
    std::vector<T> out;
    for (const auto& m : messages)
        if (harness::CodeOf(m) == code)
            if (const T* t = harness::As<T>(m)) out.push_back(*t);
    return out;
}

// The copy works at any offset, aligned or not, but checks no bounds: the caller must know that at
// + 4 bytes lie within r.
int32_t I32(const std::vector<uint8_t>& r, size_t at) {
    int32_t v = 0;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

// A shorter input leaves the tail zero, a longer one is cut at the record's size.
TDBRecord AsRecord(const std::vector<uint8_t>& bytes) {
    TDBRecord r{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
    return r;
}

// Compares one named field of two records byte for byte. The sizes are compared first, so b is not
// read at an offset taken for a longer a.
bool SameRange(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, const char* field) {
    const size_t at = harness::RecordOffset(field);
    size_t width = 0;
    for (const auto& f : harness::RecordFields())
        if (std::string_view(f.Name) == field) width = f.Width;
    return a.size() == b.size() && std::equal(a.begin() + long(at), a.begin() + long(at + width), b.begin() + long(at));
}

TEST(CharacterServer, LoginToldRegeneratedAndSavedWithItsItems) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    harness::FakeDbServer& db = *server.Db();
    ASSERT_TRUE(server.Until([&] { return db.Hellos() == 1; }));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));

    // Pools below their maxima, so that the regeneration has room.
    std::map<uint32_t, std::vector<uint8_t>> in;
    const char* const names[] = {"Sojin", "Doyun"};
    for (uint32_t id = 1; id <= 2; ++id) {
        harness::FullCharacter c = harness::DemoCharacter(names[id - 1]);
        c.Exp[0] = 3600;  // an hour played in the afternoon
        c.Pools = {0, 300, 300, 300, 500, 10, 10, 10, 400, 400, 400};
        // Kept unchanged after the login, as the baseline for the saved record.
        in[id] = harness::BuildFullRecord(c);
    }
    // Taken before the first login and, below, after the last answer: the two instants bracket
    // when each character's play time can have begun.
    const auto loginAt = std::chrono::steady_clock::now();
    for (auto& [id, record] : in) {
        gate.Send(id, 0, record.data(), record.size());
        ASSERT_EQ(gate.WaitForLoginAnswer(id, 10s), 0);
        // The login notice holds a player until it is answered, as a player would.
        gate.SendData(id, harness::WriteWindowConfirm(8, 2, 1));
    }
    const auto answeredAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(gate.WaitUntil(
        [&] {
            return All<harness::SmHaveItem>(MessagesOf(gate, 1), sm::HaveItem).size() >= 30 &&
                   All<harness::SmHaveItem>(MessagesOf(gate, 2), sm::HaveItem).size() >= 30;
        },
        10s));

    const std::string gold = Cp949FromUtf8("엽전"), herb = Cp949FromUtf8("약초환");
    std::map<uint32_t, harness::SmAttribValues> first;
    for (uint32_t id = 1; id <= 2; ++id) {
        SCOPED_TRACE(names[id - 1]);
        const auto messages = MessagesOf(gate, id);
        const auto values = All<harness::SmAttribValues>(messages, sm::AttribValues);
        ASSERT_FALSE(values.empty());
        // The earliest report is the baseline that the regeneration below has to exceed.
        first[id] = values.front();
        EXPECT_EQ(values.front().Life, 500);
        EXPECT_FALSE(All<harness::SmAttribBase>(messages, sm::AttribBase).empty());
        const auto have = All<harness::SmHaveItem>(messages, sm::HaveItem);
        // The set folds repeated slots together, so 30 messages that named a slot twice would give
        // fewer than 30.
        std::set<int> slots;
        for (const auto& h : have) slots.insert(h.Slot);
        EXPECT_EQ(slots.size(), 30u) << "every slot once";
        EXPECT_EQ(have[0].ViewName, gold);
        EXPECT_EQ(have[0].Count, 10000u);
        EXPECT_EQ(have[1].ViewName, herb);
        EXPECT_EQ(have[1].Count, 5u);
        std::vector<int> worn;
        for (const auto& w : All<harness::SmWearItem>(messages, sm::WearItem)) worn.push_back(w.Slot);
        // Sorted because the order of arrival does not matter here; a slot told twice would still
        // fail the comparison.
        std::sort(worn.begin(), worn.end());
        EXPECT_EQ(worn, (std::vector<int>{2, 9}));
    }

    // The slow regeneration (every 900 ticks) raises the pools.
    for (uint32_t id = 1; id <= 2; ++id) {
        SCOPED_TRACE(names[id - 1]);
        // At 10 ms a tick, 900 ticks are 9 seconds, so 15 seconds leave room for a full round. One
        // single report must show both life and inner power above the first.
        EXPECT_TRUE(gate.WaitUntil(
            [&] {
                for (const auto& v : All<harness::SmAttribValues>(MessagesOf(gate, id), sm::AttribValues))
                    if (v.Life > first[id].Life && v.InPower > first[id].InPower) return true;
                return false;
            },
            15s));
    }

    const auto logoutAt = std::chrono::steady_clock::now();
    gate.Logout(1);
    gate.Logout(2);
    // Both saves must be in before the loop below, whose at() throws for a missing name.
    ASSERT_TRUE(gate.WaitUntil([&] { return db.Records().count("Sojin") && db.Records().count("Doyun"); }, 20s));
    const auto savedAt = std::chrono::steady_clock::now();
    // The cast drops fractions, hence the second of slack on either bound below: 12.9 seconds
    // count as 12, and 11 is still accepted as the minimum.
    const auto seconds = [](auto d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); };
    for (uint32_t id = 1; id <= 2; ++id) {
        SCOPED_TRACE(names[id - 1]);
        const std::vector<uint8_t>& out = db.Records().at(names[id - 1]);
        // Stops here on a wrong size, since the reads by offset below check no bounds.
        ASSERT_EQ(out.size(), harness::kRecordSize);
        EXPECT_TRUE(SameRange(out, in[id], "HaveItemArr"));
        EXPECT_TRUE(SameRange(out, in[id], "WearItemArr"));
        EXPECT_EQ(harness::ItemLedger().AddRecord(AsRecord(out)), harness::ItemLedger().AddRecord(AsRecord(in[id])));
        const size_t exp = harness::RecordOffset("Exp");
        // The first two Exp counters are summed, so time counts whichever of them it went to: from
        // 3600 and 0, both 3612 and 0 and 3600 and 12 give 12. The leading cast makes the whole
        // sum 64-bit.
        const int64_t played = int64_t(I32(out, exp)) + I32(out, exp + 4) - I32(in[id], exp) - I32(in[id], exp + 4);
        // At least the time from the last login answer to the first logout, at most that from the
        // first login to the arrival of both saves.
        EXPECT_GE(played, seconds(logoutAt - answeredAt) - 1);
        EXPECT_LE(played, seconds(savedAt - loginAt) + 1);
    }
    // Every item of the demo records is a row of the demo item table.
    ASSERT_TRUE(server.Dir().Exists("QVDZelk.LOG"));
    EXPECT_EQ(server.Dir().Read("QVDZelk.LOG").find("Item Not Found"), std::string::npos);
}

}  // namespace
