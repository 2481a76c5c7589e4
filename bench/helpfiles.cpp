// The help texts: a reload of 1,000 files (run at start and by the operator or a game master
// while the server runs, so it stalls the game for its length) and the lookup a help item or
// script makes.
#include "frame/SVLog.h"
#include "gamedata/svHelpFiles.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {
constexpr int kFiles = 1000;

std::string FileName(int i) { return "GUIDE" + std::to_string(i) + ".txt"; }

// A working folder with 1,000 help files of 40 lines (about 2 KB each) and some that are no
// help text; the process works in it while alive.
struct HelpWorld {
    std::string dir, previous;
    HelpWorld() {
        char tmpl[] = "/tmp/helpfiles-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        std::filesystem::create_directories("help");
        const std::string line = Cp949FromUtf8("한빛 마을의 장터에는 상인이 있습니다") + " 0123456789";
        std::string text;
        for (int l = 0; l < 40; ++l) text += line + "\r\n";
        for (int i = 0; i < kFiles; ++i) WriteFileReplacing("help/" + FileName(i), text);
        for (int i = 0; i < kFiles / 10; ++i) WriteFileReplacing("help/OTHER" + std::to_string(i) + ".TXT", text);
    }
    ~HelpWorld() {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(dir);
    }
};

void BM_HelpFilesReload(benchmark::State& state) {
    SetLogFilesEnabled(false);
    HelpWorld world;
    THelpFiles help;
    for (auto _ : state) {
        if (!help.Reload()) state.SkipWithError("reload failed");
        benchmark::DoNotOptimize(help.Count());
    }
    if (help.Count() != kFiles) state.SkipWithError("files missing");
    state.counters["files"] = kFiles;
    state.counters["files/s"] = benchmark::Counter(double(kFiles), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HelpFilesReload)->Unit(benchmark::kMillisecond);

void BM_HelpTextLookup(benchmark::State& state) {
    SetLogFilesEnabled(false);
    HelpWorld world;
    THelpFiles help;
    std::string names[16];
    for (int i = 0; i < 16; ++i) names[i] = ".\\HELP\\" + FileName(i * 61);
    size_t k = 0;
    for (auto _ : state) {
        std::string text = help.GetHelpText(names[k++ % 16]);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_HelpTextLookup);

}  // namespace
