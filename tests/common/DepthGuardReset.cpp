// Every test starts with the process-wide guards at their start (the nesting depths at zero,
// no dump file written yet, the default date and time forms), whatever ran before it (a
// shuffled or repeated run puts any test after any other).
#include "frame/SVLog.h"
#include "platform/DateTime.h"
#include "world/DepthGuards.h"

#include <gtest/gtest.h>

namespace {

class TDepthGuardReset : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        ResetDepthGuards();
        ResetDumpWriter();
        SetDateTimeForms(DateTimeForms{});
    }
};

const bool kInstalled = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TDepthGuardReset);
    return true;
}();

}  // namespace
