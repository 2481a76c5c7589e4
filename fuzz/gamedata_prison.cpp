// Arbitrary bytes as the prison file, then the registry's operations with words cut from the
// same bytes, a save, and a load of what was saved: the registry must come back as it was.
// Nothing here may crash or trip a sanitizer.
#include "FuzzTemp.h"
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svPrison.h"
#include "platform/Paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string& PrisonFile() {
    static const std::string path = FuzzTempFolder("fuzz_prison") + "/Prison.SDB";
    return path;
}

// Words at blanks, so that names, codes and reasons carry commas, line ends and zero bytes.
std::vector<std::string_view> Words(std::string_view bytes) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (at <= bytes.size() && words.size() < 256) {
        size_t end = bytes.find(' ', at);
        if (end == std::string_view::npos) end = bytes.size();
        words.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) return 0;
    const ScopedDefaultGlobal<TVyrStringClass> translation(VyrStringClass);  // the logged texts are translated
    SetLogFilesEnabled(false);
    ClearDataFaults();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!WriteFileReplacing(PrisonFile(), bytes)) std::abort();
    std::vector<TPrisonData> saved;
    {
        TPrisonClass prison(PrisonFile());
        const std::vector<std::string_view> w = Words(bytes);
        for (size_t i = 0; i + 3 < w.size(); i += 4) {
            const std::string_view name = w[i + 1], code = w[i + 2], reason = w[i + 3];
            switch (w[i].empty() ? 0 : uint8_t(w[i][0]) % 8) {
            case 0: prison.AddPrisoner(name, code, reason); break;
            case 1: prison.DelPrisoner(name); break;
            case 2: prison.EditPrisoner(name, code, reason); break;
            case 3: prison.AddPrisonTime(name, code, reason); break;
            case 4: prison.SetPrisonTime(name, code, reason); break;
            case 5: prison.AddElapsedTime(name, int32_t(code.size() * 1000003) - int32_t(reason.size() * 7919)); break;
            case 6: (void)prison.GetPrisonInfo(name); break;
            default: prison.AddPrisoner(name, "A1", reason); break;
            }
        }
        if (!prison.SaveToFile()) std::abort();
        for (int32_t i = 0; i < prison.Count(); ++i) {
            saved.push_back(*prison.GetByIndex(i));
            // A term of 0 reads as the code's term, as in files that never held one.
            TPrisonData& e = saved.back();
            if (e.PrisonTime == 0) e.PrisonTime = int32_t(TPrisonClass::TermMinutes(e.PrisonType));
        }
    }
    const TPrisonClass again(PrisonFile());
    if (again.Count() != int32_t(saved.size())) std::abort();
    for (int32_t i = 0; i < again.Count(); ++i)
        if (!(*again.GetByIndex(i) == saved[size_t(i)])) std::abort();
    ClearDataFaults();
    return 0;
}
