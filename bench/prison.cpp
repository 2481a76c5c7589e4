// What the prison registry costs the game thread: the save every five minutes, which stalls
// the loop once, and the info text every prisoner's login asks for.
#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svPrison.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

std::string PrisonerName(int i) { return "Prisoner" + std::to_string(i * 7919 % 1000003); }

void Fill(TPrisonClass& prison, int count) {
    for (int i = 0; i < count; ++i)
        prison.AddPrisoner(PrisonerName(i), i % 3 == 0 ? "A2" : "B7",
                           "flooding the market square " + std::to_string(i));
}

void BM_PrisonSave(benchmark::State& state) {
    SetLogFilesEnabled(false);
    testsupport::TempDir dir(true);
    const ScopedDefaultGlobal<TVyrStringClass> translation(VyrStringClass);  // the info texts are translated
    TPrisonClass prison;
    Fill(prison, int(state.range(0)));
    // The file already holds the rows, as from the second period on.
    if (!prison.SaveToFile()) state.SkipWithError("the save failed");
    for (auto _ : state)
        if (!prison.SaveToFile()) state.SkipWithError("the save failed");
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PrisonSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PrisonInfo(benchmark::State& state) {
    SetLogFilesEnabled(false);
    testsupport::TempDir dir(true);
    const ScopedDefaultGlobal<TVyrStringClass> translation(VyrStringClass);  // the info texts are translated
    TPrisonClass prison;
    const int count = int(state.range(0));
    Fill(prison, count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(PrisonerName(i));
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(prison.GetPrisonInfo(names[next]));
        next = (next + 7) % names.size();
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PrisonInfo)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
