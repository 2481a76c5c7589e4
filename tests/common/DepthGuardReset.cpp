// Every test starts with the process-wide nesting guards at zero, whatever ran before it
// (a shuffled or repeated run puts any test after any other).
#include "world/DepthGuards.h"

#include <gtest/gtest.h>

namespace {

class TDepthGuardReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetDepthGuards(); }
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TDepthGuardReset);
    return true;
}();

}  // namespace
