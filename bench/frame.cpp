// One empty main-loop pass, and the text routines every message and table read uses.
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "frame/SVMain.h"
#include "frame/uUtil.h"
#include "gamedata/svLists.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

namespace {
void EmptyMainLoopPass(benchmark::State& state) {
    // Start in a scratch folder: the start writes its start count there.
    char tmpl[] = "/tmp/svbench-XXXXXX";
    if (!::mkdtemp(tmpl) || ::chdir(tmpl) != 0) {
        state.SkipWithError("no scratch folder");
        return;
    }
    SetLogFilesEnabled(false);
    GlobalInstances lists;
    CreateGameDataLists(lists);
    {
        TConsoleModel console;
        TFrmMain frm(console, TFrmMain::Options{true});
        frm.FormCreate();
        for (auto _ : state) frm.TimerProcessTimer();
        frm.FormDestroy();
    }
    lists.Free();
    std::filesystem::remove_all(tmpl);
}
BENCHMARK(EmptyMainLoopPass);

void CheckedStrToIntAndWordStringRoundTrip(benchmark::State& state) {
    uint8_t buf[64];
    const std::string text = "Hanbit market square 500";
    for (auto _ : state) {
        size_t n = SetWordString(buf, sizeof buf, text);
        std::string back = GetWordString(buf, n);
        int32_t v = CheckedStrToInt(back.substr(back.size() - 3));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(CheckedStrToIntAndWordStringRoundTrip);
}  // namespace
