// Arbitrary bytes as each martial-art data file (the art table, the guild table, the level
// tables, the magic parameters), each of their lines as a "name:exp:" text and as a parameter
// key, and blocks of them as guild-art designs: loading, converting, calculating, checking and
// every lookup must stay within bounds.
#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svMagic.h"
#include "gamedata/svMagicParam.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {
// One pass per table the bytes can stand for.
void LoadEveryWay(TMagicClass& magic, std::string_view bytes) {
    TMagicSources s;
    s.Magic = std::string(bytes);
    magic.LoadAllFromSources(s);
    s = TMagicSources{};
    s.GuildMagic = std::string(bytes);
    for (auto& level : s.Level) level = std::string(bytes);
    magic.LoadAllFromSources(s);
}

// A name and every checked figure of a design taken from each block of bytes.
void CheckDesigns(TMagicClass& magic, const uint8_t* data, size_t size) {
    constexpr size_t kBlock = 12 + 20 * 4;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (size_t at = 0; at + kBlock <= size; at += kBlock) {
        TMagicData d;
        d.Name.Set(bytes.substr(at, size_t(data[at]) % 13));
        int32_t v[20];
        std::memcpy(v, data + at + 12, sizeof v);
        d.MagicType = v[0], d.MagicClass = v[1];
        TLifeData& f = d.BaseLifeData;
        int32_t* figures[] = {&f.AttackSpeed,  &f.DamageBody, &f.Recovery,  &f.Avoid,     &f.Accuracy,
                              &f.KeepRecovery, &f.DamageHead, &f.DamageArm, &f.DamageLeg, &f.ArmorBody,
                              &f.ArmorHead,    &f.ArmorArm,   &f.ArmorLeg};
        for (size_t i = 0; i < 13; ++i) *figures[i] = v[2 + i];
        for (int i = 0; i < 5; ++i) d.EventCost[i] = v[15 + i];
        std::string message;
        magic.CheckGuildMagic(d, message);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ScopedDefaultGlobal<TVyrStringClass> translation(VyrStringClass);  // the logged texts are translated
    SetLogFilesEnabled(false);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The words a design's name is checked against, as the start-up makes them.
    ScopedGlobal<std::vector<std::string>> words(ForbiddenNameWords, std::make_unique<std::vector<std::string>>());
    TMagicClass magic;
    LoadEveryWay(magic, bytes);
    TMagicParamClass params;
    params.LoadFromBytes(bytes);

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
        const std::string_view line = bytes.substr(start, end - start);
        TMagicData d;
        magic.GetMagicDataByString(line, d);
        magic.Calculate(d);
        const int32_t v = int32_t(end - start) - 5;
        magic.GetConsumePercent(v);
        magic.GetWindOfHand(v, v / 2);
        magic.GetPowerLevel(v * 100);
        magic.GetPowerLevelName(v);
        magic.GetLimitEnergy(v);
        TMagicParamData p;
        params.GetMagicParam(line.substr(0, line.size() / 2), line.substr(line.size() / 2), p);
        start = end + 1;
    }
    CheckDesigns(magic, data, size);
    ClearDataFaults();
    return 0;
}
