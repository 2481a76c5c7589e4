#pragma once
// Monster kinds: one definition record per kind from ".\Init\Monster.SDB". Monsters on the
// maps keep a pointer to their kind's record and copy their figures from it.
#include "gamedata/svMagic.h"
#include "frame/uMissLog.h"
#include "gamedata/svTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TTableReader;

// A drop slot: the item, how many and the "one in N" the drop code uses.
struct TFallItem {
    FixedText<19> Name;
    int32_t Count = 0;
    int32_t Chance = 0;
};

// The feature block of a player-looking monster (basic-data offsets 8..55) and the two words
// it copies to offsets 56 and 58: 52 bytes.
struct TMonsterLook {
    uint8_t Feature[48] = {};
    uint16_t Word56 = 0;
    uint16_t Word58 = 0;
};

struct TMonsterData {
    FixedText<19> Name;
    FixedText<19> ViewName;
    TSoundData SoundStart;
    TSoundData SoundNormal;
    TSoundData SoundAttack;
    TSoundData SoundDie;
    TSoundData SoundStructed;
    int32_t Animate = 0;
    int32_t WalkSpeed = 0;
    int32_t Damage = 0;
    int32_t DamageHead = 0;
    int32_t DamageArm = 0;
    int32_t DamageLeg = 0;
    int32_t AttackSpeed = 0;  // as written, not negated
    int32_t Avoid = 0;
    int32_t Accuracy = 0;
    int32_t Recovery = 0;  // as written, not negated
    int32_t SpendLife = 0;
    int32_t Armor = 0;
    int32_t HitArmor = 0;  // percent, 0..100
    int32_t Life = 0;
    int32_t Shape = 0;
    uint8_t boViewHuman = 0;
    uint8_t boAutoAttack = 0;
    uint8_t boGoodHeart = 0;
    uint8_t boAttack = 0;
    int32_t EscapeLife = 0;
    int32_t ViewWidth = 0;
    uint8_t boChangeTarget = 0;
    uint8_t boBoss = 0;
    uint8_t boVassal = 0;
    int32_t VassalCount = 0;
    int32_t ActionWidth = 0;
    TFallItem FallItem[5];
    TCheckItem HaveItem[10];  // each entry's chance is in the chance registry
    uint8_t AttackType = 0;
    TMagicData AttackMagic;  // a copy at the cell's experience; zero when none or unknown
    FixedText<65> HaveMagic;
    int32_t SpellResistRate = 0;
    int32_t Virtue = 0;
    int32_t VirtueLevel = 0;
    int32_t RegenInterval = 0;
    uint8_t boSeller = 0;
    uint8_t boHit = 0;
    uint8_t boNotBowHit = 0;
    uint8_t boIce = 0;
    uint8_t boControl = 0;
    uint8_t boRightRemove = 0;
    int32_t XControl = 0;
    int32_t YControl = 0;
    uint8_t boRandom = 0;
    uint8_t boPK = 0;
    int32_t EventType = 0;
    // Monsters copy these six as one block: keep them together and in this order.
    int32_t ShortExp = 0;
    int32_t RiseShortExp = 0;
    int32_t LongExp = 0;
    int32_t RiseLongExp = 0;
    int32_t HandExp = 0;
    int32_t LimitSkill = 0;
    int32_t ArmorWHPercent = 0;
    int32_t EffectStart = 0;
    int32_t EffectStructed = 0;
    int32_t EffectEnd = 0;
    int32_t FallItemRandomCount = 0;
    uint8_t FirstDir = 0;
    int32_t MonType = 0;  // not 0: shows as a player figure with MonsterLook and GuildName
    TMonsterLook MonsterLook;
    FixedText<19> GuildName;
};

// One entry of a "name:count:chance:..." cell; Name points into the cell's text.
struct TChanceListEntry {
    std::string_view Name;
    int32_t Count = 0;
    int32_t Chance = 0;
};

// Reads up to `slots` entries into `out` and returns how many. The list ends at an empty
// remainder, an empty name, an empty count field, a count below 1 or an empty chance field
// ("GOLD:5" gives nothing); a chance below 1 is taken as 1.
int ReadChanceItemList(std::string_view text, TChanceListEntry* out, int slots);

// Shared by the creature tables' loaders.
// False, with a data fault, for a row the index must not take: a blank name, a name over
// 18 bytes (a cut one would be found under a name it does not carry) or a repeated one.
bool AcceptKindRowName(TTableReader& t, std::string_view row, bool repeated);
// The row's "HaveItem" cell into up to `slots` slots (at most 10), each entry's chance
// registered under (item, row name).
void ReadHaveItemList(TTableReader& t, std::string_view row, TCheckItem* items, int slots);

class TMonsterClass {
public:
    TMonsterClass();  // loads ".\Init\Monster.SDB"
    ~TMonsterClass();
    TMonsterClass(const TMonsterClass&) = delete;
    TMonsterClass& operator=(const TMonsterClass&) = delete;

    // Arts, items and the chance registry are reached through their globals: load after them.
    void LoadFromFile();
    void LoadFromBytes(std::string_view bytes);  // tests, fuzzing, benchmarks
    void Clear();

    // Logs "MonsterData Not Found  <name>" and gives null on a miss. The pointer stays valid
    // until the table is cleared, which the server never does while it runs. A corpse can ask
    // for the kind it turns into at every think: each name's first miss gets its line, its later
    // misses are counted, and LogMissCounts writes each count once its minute is over.
    const TMonsterData* GetMonsterData(std::string_view name) const;
    void LogMissCounts(uint32_t tick) const { misses_.LogCounts(tick); }
    const TMonsterData* FindMonster(std::string_view name) const;  // no log line
    int32_t Count() const { return int32_t(records_.size()); }
    const TMonsterData& MonsterAt(int32_t i) const { return *records_[size_t(i)]; }  // row order

    static const std::vector<std::string_view>& Columns();      // the 65 columns, file order
    static const std::vector<std::string_view>& LookColumns();  // the 12 look columns

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using NameIndex = std::unordered_map<std::string, const TMonsterData*, NameHash, std::equal_to<>>;

    void Load(TTableReader& t);

    std::vector<std::unique_ptr<TMonsterData>> records_;  // boxed: growth never moves a record
    NameIndex index_;
    mutable TMissLog misses_{"MonsterData Not Found  "};
};
