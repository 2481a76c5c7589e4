// Arbitrary bytes as each martial-art table, and each of their lines as a "name:exp:" text:
// loading, converting, calculating and every lookup must stay within bounds.
#include "frame/SVLog.h"
#include "gamedata/svMagic.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {
// One pass per table the bytes can stand for; further tables are added as another source.
void LoadEveryWay(TMagicClass& magic, std::string_view bytes) {
    TMagicSources s;
    s.Magic = std::string(bytes);
    magic.LoadAllFromSources(s);
    s = TMagicSources{};
    s.GuildMagic = std::string(bytes);
    for (auto& level : s.Level) level = std::string(bytes);
    magic.LoadAllFromSources(s);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TMagicClass magic;
    LoadEveryWay(magic, bytes);
    ClearDataFaults();

    for (int32_t i = 0; i < magic.MagicCount(); ++i) {
        TMagicData d;
        for (int32_t exp : {0, 1000, 2147483647}) {
            magic.GetMagicData(magic.MagicAt(i).Name.View(), d, exp);
            magic.Calculate(d);
            magic.GetMagicDataByString(TMagicClass::GetMagicString(d), d);
        }
    }
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        TMagicData d;
        magic.GetMagicDataByString(bytes.substr(start, end - start), d);
        magic.Calculate(d);
        const int32_t v = int32_t(end - start) - 5;
        magic.GetConsumePercent(v);
        magic.GetWindOfHand(v, v / 2);
        magic.GetPowerLevel(v * 100);
        magic.GetPowerLevelName(v);
        magic.GetLimitEnergy(v);
        start = end + 1;
    }
    return 0;
}
