// Arbitrary bytes as the martial-art data files: loading and every lookup must stay within
// bounds.
#include "frame/SVLog.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMagicParam.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Magic parameters: each line's halves as an object and an art name.
    TMagicParamClass params;
    params.LoadFromBytes(bytes);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        const size_t cut = line.size() / 2;
        TMagicParamData p;
        params.GetMagicParam(line.substr(0, cut), line.substr(cut), p);
        start = end + 1;
    }

    // Guild-art designs: a name and every checked figure taken from each block of bytes.
    TMagicClass magic;
    TMagicSources sources;
    sources.GuildMagic = std::string(bytes);
    magic.LoadAllFromSources(sources);
    constexpr size_t kBlock = 12 + 20 * 4;
    for (size_t at = 0; at + kBlock <= size; at += kBlock) {
        TMagicData d;
        d.Name.Set(bytes.substr(at, size_t(data[at]) % 13));
        int32_t v[20];
        std::memcpy(v, data + at + 12, sizeof v);
        d.MagicType = v[0], d.MagicClass = v[1];
        TLifeData& f = d.BaseLifeData;
        int32_t* figures[] = {&f.AttackSpeed, &f.DamageBody, &f.Recovery,  &f.Avoid,    &f.Accuracy,
                              &f.KeepRecovery, &f.DamageHead, &f.DamageArm, &f.DamageLeg, &f.ArmorBody,
                              &f.ArmorHead,   &f.ArmorArm,   &f.ArmorLeg};
        for (size_t i = 0; i < 13; ++i) *figures[i] = v[2 + i];
        for (int i = 0; i < 5; ++i) d.EventCost[i] = v[15 + i];
        std::string message;
        magic.CheckGuildMagic(d, message);
    }
    ClearDataFaults();
    return 0;
}
