// Every test starts with the process-wide state as at start-up (the nesting depths at zero, an
// empty graveyard, no dump file written yet, the default date and time forms, the settings at
// their defaults ...), whatever ran before it: a shuffled or repeated run puts any test after
// any other. Every test also has a translation table, empty unless the test installs its own,
// as the start-up makes one before anything else.
#include "frame/ProcessState.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class TProcessStateReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        ResetProcessState();
        translation_.emplace(VyrStringClass);
    }
    void OnTestEnd(const testing::TestInfo&) override { translation_.reset(); }

    std::optional<ScopedDefaultGlobal<TVyrStringClass>> translation_;
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TProcessStateReset);
    return true;
}();

}  // namespace
