// Arbitrary bytes as a script unit: loading, compiling and running every function with a
// small line budget never crashes, hangs or reads outside its data.
#include "frame/SVLog.h"
#include "script/ScriptCls.h"

#include <cstddef>
#include <cstdint>

namespace {
struct Echo : TScriptQueryHandler {
    std::string GetQueryValue(std::string_view line) override { return std::string(line) + " answer"; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        SetLogFilesEnabled(false);  // no Error- files or server log while fuzzing
        SetScriptLimits({2000, 16});
        return true;
    }();
    (void)once;
    static Echo echo;
    TScriptClass unit;
    unit.SetQueryHandler(&echo);
    unit.LoadFromStream(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < unit.Functions.size() && i < 32; ++i) {
        const TFunctionClass& f = *unit.Functions[i];
        for (const char* arg : {"a b", "7", ""}) {
            std::vector<std::string> args(f.Parameters.size(), arg);
            try {
                unit.CallFunction(f.Name, args);
            } catch (const EScriptRunError&) {
            }
        }
    }
    while (!unit.GetPrintLine().empty()) {
    }
    ClearDataFaults();
    return 0;
}
