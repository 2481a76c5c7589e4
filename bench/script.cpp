// Interpreter speed: a loop of a million lines and a deep recursion, in lines per second.
#include "frame/SVLog.h"
#include "script/ScriptCls.h"

#include <benchmark/benchmark.h>

namespace {
const char* kUnit =
    "unit bench;\n"
    "interface\n"
    "  procedure inc(i: integer);\n"
    "  procedure rec(k: integer);\n"
    "var one: integer = 1;\n"
    "implementation\n"
    // 4 lines per round (body, compare, step, jump): 250000 rounds are a million lines
    "function loop(s: string): string;\n"
    "var i, a, n: integer;\n"
    "begin\n"
    "  a := 0;\n"
    "  n := 250000;\n"
    "  for i := 1 to n do a := a + i;\n"
    "  result := a;\n"
    "end;\n"
    "procedure rec(k: integer);\n"
    "begin\n"
    "  if k > 0 then begin\n"
    "    k := k - one;\n"
    "    rec(k);\n"
    "  end;\n"
    "end;\n"
    "function recurse(s: string): string;\n"
    "var d: integer;\n"
    "begin\n"
    "  d := 990;\n"
    "  rec(d);\n"
    "end;\n"
    "function onhear(s: string): string;\n"
    "var t: string; n: integer;\n"
    "begin\n"
    "  t := s;\n"
    "  n := 3;\n"
    "  if n > 2 then t := t + s;\n"
    "  result := t;\n"
    "end;\n"
    "end.\n";

void RunLines(benchmark::State& state, const char* function) {
    ScopedScriptLimits limits({100000000, kScriptCallDepthCeiling});
    TScriptClass unit;
    unit.LoadFromStream(kUnit);
    int64_t lines = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(unit.CallFunction(function, {"hello world"}));
        lines += unit.LinesRun();
    }
    state.counters["lines"] = benchmark::Counter(double(unit.LinesRun()));
    state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsRate);
}

void BM_ScriptLoopMillionLines(benchmark::State& state) { RunLines(state, "loop"); }
void BM_ScriptRecursion(benchmark::State& state) { RunLines(state, "recurse"); }
void BM_ScriptSmallEvent(benchmark::State& state) { RunLines(state, "onhear"); }
}  // namespace

BENCHMARK(BM_ScriptLoopMillionLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRecursion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScriptSmallEvent);
