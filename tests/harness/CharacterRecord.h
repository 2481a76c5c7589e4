#pragma once
// Whole character records for tests and tools, built from the harness's own offset table so
// that the server's record code and the harness check each other.
#include "harness/FakeGate.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

struct RecordItem {
    std::string Name;  // CP949
    int32_t Count = 1;
    uint8_t Color = 0;
    uint16_t MaxDurability = 0, CurDurability = 0;
    uint8_t Upgrade = 0, AddAttrib = 0;
    int32_t Price = 0;  // market slots only
};

struct RecordMagic {
    std::string Name;
    int32_t SkillExp = 0;
};

// Every field of the record; texts are CP949. The login part (name, account, map, cell and
// pay block) is the CharacterSpec the fake gate already uses.
struct FullCharacter {
    CharacterSpec Login;
    std::string Password, GuildName, LastDate, Sex, ServerTag, GroupTag, QuestStr;
    int16_t GroupKey = 0;
    std::array<int32_t, 14> Exp{};
    std::array<int32_t, 11> Pools{};
    std::array<int32_t, 10> BasicMagicExp{};
    std::array<RecordMagic, 10> BasicMagic{};
    std::array<RecordMagic, 30> HaveMagic{}, RiseMagic{}, PalmMagic{};
    std::array<RecordItem, 8> Wear{};
    std::array<RecordItem, 30> Have{};
    std::array<RecordItem, 5> Job{};
    std::array<RecordItem, 10> Market{};
    std::array<uint8_t, 8> QuickKeys{};
    std::array<uint8_t, 2> Reserved1{};
    std::array<uint8_t, 5> Reserved2{};
    int32_t CompleteQuest = 0, CurrentQuest = 0, FirstQuest = 0;
    uint8_t JobKind = 0;
};

// One field of the record as the harness knows it.
struct RecordFieldSpec {
    const char* Name;
    size_t Offset;
    size_t Width;
};
const std::vector<RecordFieldSpec>& RecordFields();
// The offset of a named field; aborts the test run on an unknown name.
size_t RecordOffset(std::string_view field);

std::vector<uint8_t> BuildFullRecord(const FullCharacter& c);

// The four demo characters: Sojin, Bora, Hanul, Doyun (empty record name for any other).
FullCharacter DemoCharacter(std::string_view name);
// A character whose every number has bytes of its own and whose every text differs, with
// non-zero reserved bytes and a filled pay block.
FullCharacter DistinctCharacter(std::string name);

}  // namespace harness
