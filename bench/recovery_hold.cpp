// The check a login makes for a name held by a record the database refused, with 2,000 such
// records kept aside: the names are read once when the folder is set, never at a login.
#include "frame/SVLog.h"
#include "frame/uDBLink.h"
#include "frame/uRecovery.h"
#include "harness/FakeGate.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {
constexpr int kKept = 2000;

struct KeptFolder {
    std::string dir;
    KeptFolder() {
        char tmpl[] = "/tmp/recovery-hold-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::filesystem::create_directories(dir + "/Recovery/aside");
        for (int i = 0; i < kKept; ++i) {
            harness::CharacterSpec spec;
            spec.Name = "Kept" + std::to_string(i);
            const std::vector<uint8_t> r = harness::BuildCharacterRecord(spec);
            WriteFileReplacing(dir + "/Recovery/aside/" + RecoveryFileName(uint32_t(i + 1), spec.Name),
                               std::string(r.begin(), r.end()), 0600);
        }
    }
    ~KeptFolder() { std::filesystem::remove_all(dir); }
};

void BM_LoginHoldCheck(benchmark::State& state) {
    KeptFolder folder;
    TDBLink link(1 << 16, 8192, nullptr);
    SetLogFilesEnabled(false);
    link.SetRecoveryFolder(folder.dir + "/Recovery");
    int i = 0;
    for (auto _ : state) {
        // Half the logins are of held names, half of free ones.
        const std::string name = (i % 2 ? "Kept" : "Free") + std::to_string(i % kKept);
        benchmark::DoNotOptimize(link.SaveHeld(name));
        benchmark::DoNotOptimize(link.HeldRefusal(name));
        ++i;
    }
}
BENCHMARK(BM_LoginHoldCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
