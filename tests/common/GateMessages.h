#pragma once
// What a fake gate got for one of its connections, read back as server messages.
#include "harness/FakeGate.h"
#include "harness/ServerMessages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The server messages the gate got for one connection, read into records, in order; a
// malformed one fails the test.
inline std::vector<harness::ServerRecord> MessagesOf(const harness::FakeGate& gate, uint32_t id) {
    constexpr uint8_t kGateData = 3;
    std::vector<harness::ServerRecord> out;
    for (const auto& p : gate.Received()) {
        if (p.Msg != kGateData || p.Id != id) continue;
        out.push_back(harness::ReadFramedServerMessage(p.Data));
        EXPECT_FALSE(harness::Failed(out.back())) << "code " << int(harness::CodeOf(out.back())) << " for " << id;
    }
    return out;
}
