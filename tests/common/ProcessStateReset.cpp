// Every test starts with the process-wide state as at start-up (the nesting depths at zero, an
// empty graveyard, no dump file written yet, the default date and time forms, the settings at
// their defaults ...), whatever ran before it: a shuffled or repeated run puts any test after
// any other.
#include "frame/ProcessState.h"

#include <gtest/gtest.h>

namespace {

class TProcessStateReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { ResetProcessState(); }
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TProcessStateReset);
    return true;
}();

}  // namespace
