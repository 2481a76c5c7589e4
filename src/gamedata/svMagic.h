#pragma once
// Martial arts: the record of one art, the table of every art from ".\Init\Magic.SDB" and the
// guild table ".\MagicForGuild.SDB", and the seven level tables that scale arts by skill level
// and power level.
#include "gamedata/svLifeData.h"
#include "frame/uMissLog.h"
#include "gamedata/svTableReader.h"
#include "gamedata/svTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Index of the four cost arrays of an art: the pools an art draws on, in column order.
enum TMagicCost : int {
    mcEnergy = 0,
    mcInPower,
    mcOutPower,
    mcMagic,
    mcLife,
    mcDamageHead,
    mcDamageArm,
    mcDamageLeg,
    kMagicCostCount
};

// One martial art in the table, or a copy handed out at a given experience. SkillExp,
// SkillLevel, LifeData and KeepTick belong to the copy; the table's records keep them 0.
struct TMagicData {
    FixedText<19> Name;
    FixedText<19> ViewName;  // empty for guild rows
    uint8_t boGuildMagic = 0;
    int32_t BowImage = 0;
    int32_t BowSpeed = 0;
    uint8_t BowType = 0;
    int32_t Shape = 0;
    int32_t MagicType = 0;   // kind of art: the column modulo 100
    int32_t MagicClass = 0;  // 0 basic, 1 rise, 2 palm; a higher class has no figures
    int32_t MagicRelation = 0;
    uint8_t Function = 0;
    uint8_t EffectColor = 0;  // never 0
    int32_t SkillExp = 0;
    int32_t SkillLevel = 0;
    int32_t EnergyPoint = 0;
    int32_t TrainAmountA = 0;  // no column fills these: always 0
    int32_t TrainAmountB = 0;
    TLifeData BaseLifeData;                      // figures converted from the columns
    TLifeData LifeData;                          // effective figures at SkillLevel, written by Calculate
    int32_t EventCost[kMagicCostCount] = {};     // per use, scaled
    int32_t FiveSecCost[kMagicCostCount] = {};   // every 500 ticks while running, scaled
    int32_t EventCostRaw[kMagicCostCount] = {};  // the per-use columns as written
    int32_t KeepMin[kMagicCostCount] = {};       // a running art stops below these
    int32_t KeepTick = 0;
    TSoundData SoundStrike;
    TSoundData SoundSwing;
    TSoundData SoundStart;
    TSoundData SoundEvent;
    TSoundData SoundEnd;
    uint16_t SEffectNumber = 0;
    uint16_t EEffectNumber = 0;
    int32_t MinRange = 0;  // 0 for guild rows
    int32_t MaxRange = 0;
    int32_t ShootDelay = 0;
    int32_t EffectDelay = 0;

    bool operator==(const TMagicData&) const = default;
};

// The level tables' files, in load order.
enum TMagicLevelTable : int {
    mltAddDamage = 0,
    mltAddArmor,
    mltAddPalmDamage,
    mltConsumeEnergy,
    mltRelation,
    mltPowerLevel,
    mltEnergyLimit,
    kMagicLevelTableCount
};

// Table contents held in memory instead of files (tests, fuzzing, benchmarks): an absent
// entry is a missing file.
struct TMagicSources {
    std::optional<std::string> Magic;
    std::optional<std::string> GuildMagic;
    std::optional<std::string> Level[kMagicLevelTableCount];
};

class TMagicClass {
public:
    static constexpr int kSkillEntries = 10001;  // level values 0..10000
    static constexpr int kConsumeRows = 11;
    static constexpr int kRelationRows = 6;
    static constexpr int kPowerLevels = 100;  // 1..100; 100 is never loaded
    static constexpr int kEnergyLimits = 11;

    TMagicClass();  // loads its files
    ~TMagicClass();
    TMagicClass(const TMagicClass&) = delete;
    TMagicClass& operator=(const TMagicClass&) = delete;

    // Frees every record and resets the add-damage, add-armour and power-level tables; the
    // other level tables keep their entries so a reload only overwrites what its files name.
    void Clear();
    // Clear, the level tables, then the rows of Magic.SDB and the guild table. The factors of
    // game.ini are read now; a later game.ini reload reaches the arts only through LoadAll.
    void LoadAll();
    // The same from memory; the guild table object is filled from Sources.GuildMagic.
    void LoadAllFromSources(const TMagicSources& sources);

    // A copy of the named art at experience `exp`, without Calculate. A miss zeroes `out` and
    // logs the name (an empty name logs nothing).
    bool GetMagicData(std::string_view name, TMagicData& out, int32_t exp) const;
    // A name the table lacks is logged "Magic Not Found  <name>" at its first miss; its later
    // misses are counted, and LogMissCounts writes each count once its minute is over.
    void LogMissCounts(uint32_t tick) const { misses_.LogCounts(tick); }
    // Forgets the names missed so far (their counts unwritten): a fuzz run starts as the first.
    void ForgetMisses() const { misses_.Clear(); }
    // Effective figures of a copy at its SkillLevel.
    void Calculate(TMagicData& rec) const;
    // "name:exp..." as kept in a character record.
    bool GetMagicDataByString(std::string_view text, TMagicData& out) const;
    static std::string GetMagicString(const TMagicData& rec);
    static std::string GetMagicString(std::string_view name, int32_t exp);
    // The name and experience of a "name:exp..." text.
    static std::pair<std::string_view, int32_t> SplitMagicString(std::string_view text);

    // A player's slot keeps a reference, not a copy. These definitions stay valid for the run:
    // a reload leaves every one handed out in place, and equal ones are shared. By name: null
    // (the name logged as GetMagicData does) when the table lacks it. From a copy: the table's
    // record while the copy still equals it, else the copy itself; its SkillExp, SkillLevel and
    // KeepTick are left out (0 in the definition). An empty name gives null.
    const TMagicData* KeepDefinition(std::string_view name) const;
    const TMagicData* KeepDefinition(const TMagicData& copy) const;
    // Empties the store of kept definitions: only when no slot and no table holds one.
    static void ForgetKeptDefinitions();

    // Row converters: false (and nothing filled) when the table has no such row.
    bool LoadMagicRow(std::string_view row, TMagicData& rec, TTableReader& table) const;
    bool LoadGuildMagicRow(std::string_view row, TMagicData& rec, TTableReader& table) const;

    // Level-table lookups; arguments outside a table's range give 0 (GetLimitEnergy: -1).
    int32_t GetAddDamageBody(int32_t level) const;
    int32_t GetAddArmorBody(int32_t level) const;
    int32_t GetAddPalmDamageBody(int32_t level) const;
    int32_t GetAddPalmLongAvoid(int32_t level) const;
    int32_t GetConsumePercent(int32_t value) const;
    int32_t GetWindOfHand(int32_t row, int32_t column) const;
    std::string GetPowerLevelName(int32_t level) const;
    int32_t GetPowerLevel(int32_t value) const;
    int32_t GetPowerLevelDamage(int32_t level) const;
    int32_t GetPowerLevelArmor(int32_t level) const;
    int32_t GetPowerLevelAttackSpeed(int32_t level) const;
    int32_t GetPowerLevelRecovery(int32_t level) const;
    int32_t GetPowerLevelAvoid(int32_t level) const;
    int32_t GetPowerLevelAccuracy(int32_t level) const;
    int32_t GetPowerLevelKeepRecovery(int32_t level) const;
    int32_t GetLimitEnergy(int32_t key) const;

    // Guild martial arts. The caller checks the guild master's rights, that the guild has no
    // art yet and the design's shape and colour, then CheckGuildMagic and, only when that
    // passed, AddGuildMagic; it charges the player only when AddGuildMagic returned true.
    // CheckGuildMagic may set a design's Accuracy and KeepRecovery to 0; `message` is the
    // translated reason of the first failed check.
    bool CheckGuildMagic(TMagicData& design, std::string& message) const;
    // Writes the design as a row owned by the guild, saves the guild table and reloads every
    // art. False leaves no new row, in memory or in the file.
    bool AddGuildMagic(const TMagicData& design, std::string_view guildName);
    // Deletes the rows no guild claims, gives the others their guild's current name, saves
    // and reloads. Asks the guild list; without one it only logs.
    void CompactGuildMagic();
    // The same with the guild lookup passed in: the owning guild's name of an art, or none.
    using GuildOfMagic = std::function<std::optional<std::string>(std::string_view magicName)>;
    void CompactGuildMagic(const GuildOfMagic& guildOf);

    int32_t MagicCount() const { return int32_t(records_.size()); }
    // Records in load order: Magic.SDB rows, then guild rows (also those no name reaches).
    const TMagicData& MagicAt(int32_t i) const { return records_[size_t(i)]; }
    const TMagicData* FindMagic(std::string_view name) const;

    // The guild table as loaded; guild-art creation edits and saves it, then calls LoadAll.
    TTableReader& GuildTable() { return guildTable_; }
    // Where the guild table is written and read (a test may point it elsewhere).
    static constexpr std::string_view kMagicFile = ".\\Init\\Magic.SDB";
    static constexpr std::string_view kGuildMagicFile = ".\\MagicForGuild.SDB";

    // Column lists of the files, in header order.
    static const std::vector<std::string_view>& MagicColumns();
    // The guild table's required columns (reported when missing) and the Magic.SDB columns it
    // may also carry (read when present, never reported).
    static const std::vector<std::string_view>& GuildMagicColumns();
    static const std::vector<std::string_view>& GuildMagicOptionalColumns();
    static const std::vector<std::string_view>& LevelColumns(TMagicLevelTable table);
    static std::string_view LevelFile(TMagicLevelTable table);

private:
    struct SkillBonus {
        int32_t DamageBody = 0, DamageHead = 0, DamageArm = 0, DamageLeg = 0;
    };
    struct PalmBonus {
        int32_t DamageBody = 0, DamageHead = 0, DamageArm = 0, DamageLeg = 0, LongAvoid = 0;
    };
    struct ConsumeRow {
        int32_t StartSkill = 0, EndSkill = 0, ConsumePercent = 0;
    };
    struct PowerLevelEntry {
        FixedText<21> ViewName;
        int32_t PowerValue = 0, Damage = 0, Armor = 0, AttackSpeed = 0, Recovery = 0, Avoid = 0, Accuracy = 0,
                KeepRecovery = 0;
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using NameIndex = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;

    void LoadAllFrom(const TMagicSources* sources);
    void LoadLevelTables(const TMagicSources* sources);
    void LoadLevelTable(TMagicLevelTable which, TTableReader& t);
    void LoadRows(TTableReader& t, bool guild);
    bool ConvertRow(std::string_view row, TMagicData& rec, TTableReader& t, bool guild) const;
    // The record's index, or -1 (logged unless the name is empty).
    int32_t FindLogged(std::string_view name) const;
    const TMagicData* KeepRecord(int32_t index) const;

    TTableReader magicTable_;
    TTableReader guildTable_;
    std::vector<TMagicData> records_;
    // The kept definition of each record, found on first use; emptied with the records.
    mutable std::vector<const TMagicData*> kept_;
    NameIndex index_;
    mutable TMissLog misses_{"Magic Not Found  "};

    std::vector<SkillBonus> addDamage_;  // kSkillEntries each
    std::vector<SkillBonus> addArmor_;   // body, head, arm, leg armour in the same slots
    std::vector<PalmBonus> addPalmDamage_;
    std::array<ConsumeRow, kConsumeRows> consume_{};
    std::array<std::array<int32_t, kRelationRows>, kRelationRows> relation_{};
    std::array<PowerLevelEntry, kPowerLevels + 1> powerLevels_{};  // entry 0 unused
    std::array<int32_t, kEnergyLimits> energyLimit_{};
};
