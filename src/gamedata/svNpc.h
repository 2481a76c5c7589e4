#pragma once
// NPC kinds: one definition record per kind from ".\Init\Npc.SDB". NPCs on the maps and guild
// NPCs keep a pointer to their kind's record.
#include "gamedata/svTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TTableReader;

struct TNpcData {
    FixedText<19> Name;
    FixedText<19> ViewName;
    int32_t Animate = 0;
    int32_t Shape = 0;
    int32_t Damage = 0;
    int32_t AttackSpeed = 0;
    int32_t Avoid = 0;
    int32_t Recovery = 0;
    int32_t SpendLife = 0;
    int32_t Armor = 0;
    int32_t ArmorHead = 0;
    int32_t ArmorArm = 0;
    int32_t ArmorLeg = 0;
    int32_t HitArmor = 0;
    int32_t Life = 0;
    uint8_t boMinimapShow = 0;
    uint8_t boSale = 0;
    uint8_t boSeller = 0;
    uint8_t boProtecter = 0;
    uint8_t boObserver = 0;
    uint8_t boAutoAttack = 0;
    int32_t ActionWidth = 0;
    TCheckItem HaveItem[5];  // each entry's chance is in the chance registry
    FixedText<65> HaveMagic;
    FixedText<65> AttackMagic;  // the art's name as text
    int32_t AttackSkill = 0;
    int32_t Virtue = 0;
    int32_t VirtueLevel = 0;
    int32_t RegenInterval = 0;
    TSoundData SoundStart;
    TSoundData SoundNormal;
    TSoundData SoundAttack;
    TSoundData SoundDie;
    TSoundData SoundStructed;
    uint8_t boHit = 0;
    int32_t EffectStart = 0;
    int32_t EffectStructed = 0;
    int32_t EffectEnd = 0;
    uint8_t boBattle = 0;
    uint8_t boRightRemove = 0;
    FixedText<65> NpcText;
};

class TNpcClass {
public:
    TNpcClass();  // loads ".\Init\Npc.SDB"
    ~TNpcClass();
    TNpcClass(const TNpcClass&) = delete;
    TNpcClass& operator=(const TNpcClass&) = delete;

    // Needs only the chance registry: the NPC table loads before the items and looks none up.
    void LoadFromFile();
    void LoadFromBytes(std::string_view bytes);  // tests, fuzzing, benchmarks
    void Clear();

    // Logs "NpcData Not Found  <name>" and gives null on a miss. The pointer stays valid until
    // the table is cleared, which the server never does while it runs.
    const TNpcData* GetNpcData(std::string_view name) const;
    const TNpcData* FindNpc(std::string_view name) const;  // no log line
    int32_t Count() const { return int32_t(records_.size()); }
    const TNpcData& NpcAt(int32_t i) const { return *records_[size_t(i)]; }  // row order

    static const std::vector<std::string_view>& Columns();  // the 40 columns, file order

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using NameIndex = std::unordered_map<std::string, const TNpcData*, NameHash, std::equal_to<>>;

    void Load(TTableReader& t);

    std::vector<std::unique_ptr<TNpcData>> records_;  // boxed: growth never moves a record
    NameIndex index_;
};
