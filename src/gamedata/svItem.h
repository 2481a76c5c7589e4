#pragma once
// Item kinds: the item record, the table of every kind from ".\Init\Item.SDB", the two
// refining tables and the twenty added-attribute tables, and the item text forms.
#include "frame/uMissLog.h"
#include "gamedata/svLifeData.h"
#include "gamedata/svTypes.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TTableReader;

// One item kind in the table, or one concrete item when copied out. Fields marked per
// instance are set by whoever copies the record; the table's records keep their load values.
struct TItemData {
    FixedText<19> Name;
    FixedText<19> ViewName;
    TSoundData SoundEvent;
    TSoundData SoundDrop;
    int32_t NeedGrade = 0;
    uint8_t Color = 0;  // per instance
    uint8_t Kind = 0;
    uint8_t WearPos = 0;
    uint8_t WearShape = 0;
    uint8_t HitMotion = 0;
    uint8_t HitType = 0;
    TLifeData LifeData;  // AttackSpeed and Recovery stored negated
    int32_t Durability = 0;
    int32_t CurDurability = 0;  // per instance
    int32_t Abrasion = 0;
    int32_t Price = 0;  // in a market item the market price
    int32_t BuyPrice = 0;
    int32_t RepairPrice = 0;
    int32_t Count = 0;  // per instance; 1 in the table
    int16_t Shape = 0;
    int16_t ActionImage = 0;
    uint8_t boDouble = 0;
    uint8_t boColoring = 0;
    int32_t Sex = 0;
    FixedText<21> NameParam1;
    FixedText<21> NameParam2;
    int32_t Attribute = 0;
    int32_t Grade = 0;
    TCheckItem Material[4];
    int32_t Upgrade = 0;  // per instance
    uint8_t boUpgrade = 0;
    uint8_t JobKind = 0;
    uint8_t MaxUpgrade = 0;
    uint8_t boDurability = 0;
    int32_t ToolConst = 0;
    uint8_t SuccessRate = 0;
    FixedText<63> Desc;
    uint8_t boTalentExp = 0;
    TCheckItem NeedItem[4];
    TCheckItem NotHaveItem[4];
    TCheckItem DelItem[4];
    TCheckItem AddItem[4];
    uint8_t boNotTrade = 0;
    uint8_t boNotExchange = 0;
    uint8_t boNotDrop = 0;
    uint8_t boNotSSamzie = 0;
    uint8_t boNotSkill = 0;
    int32_t cLife = 0;
    int32_t SpecialKind = 0;
    uint8_t boPower = 0;
    int32_t DecDelay = 0;
    int32_t DecSize = 0;
    int32_t DecTick = 0;  // per instance
    // Drop stamp, written where an item is dropped.
    uint8_t DropRace = 0;
    int32_t DropServerId = 0;
    FixedText<20> DropName;
    FixedText<20> DropText;
    int32_t DropX = 0;
    int32_t DropY = 0;
    int32_t ServerId = 0;
    int32_t X = 0;
    int32_t Y = 0;
    uint8_t RoleType = 0;   // 1..4 choose the digit of the added-attribute table
    uint8_t AddAttrib = 0;  // per instance: row of the added-attribute table, 0 none
    TAdditionalAttribData AddAttribData;
    bool operator==(const TItemData&) const = default;
};

// A refining row: the resulting item, the one item and count it needs, and a price.
struct TSmeltItemData {
    FixedText<19> Name;
    TCheckItem NeedItem;
    int32_t Price = 0;
};

class TItemClass {
public:
    static constexpr int kAddAttribTables = 20;

    TItemClass();  // loads its files
    ~TItemClass() = default;
    TItemClass(const TItemClass&) = delete;
    TItemClass& operator=(const TItemClass&) = delete;

    void Clear();
    void LoadFromFile();
    // Loads Item.SDB from bytes in memory (tests, fuzzing); recipes register as from the file.
    void LoadItemsFromBytes(std::string_view bytes);
    void LoadAddAttribFromBytes(int table, std::string_view bytes);

    // A name the table does not hold is logged "Item Not Found <name>" at its first miss; its
    // later misses are counted, and LogMissCounts writes each count once its minute is over.
    bool GetItemData(std::string_view name, TItemData& out) const;
    void LogMissCounts(uint32_t tick) const;
    // Forgets the names missed so far (their counts unwritten): a fuzz run starts as the first.
    void ForgetMisses() const { misses_.Clear(); }
    // The record in the table itself, or null; no copy, no log line.
    const TItemData* FindItem(std::string_view name) const;
    bool GetSmeltItemData(std::string_view name, TSmeltItemData& out) const;
    bool GetSmeltItemData2(std::string_view name, TSmeltItemData& out) const;
    // Creature and object drops: the slot's item, handed out only when the chance registry
    // grants the pair (item name, object name).
    bool GetCheckItemData(std::string_view objectName, const TCheckItem& slot, TItemData& out) const;
    // The same for a "name:colour:count" text.
    bool GetChanceItemData(std::string_view text, std::string_view objectName, TItemData& out) const;
    // Fills AddAttribData from the table chosen by WearPos and RoleType, row AddAttrib.
    bool GetAddAttribData(TItemData& item) const;
    // True at the first report of a row whose WearPos no wear slot takes, false at the later
    // ones of that row: each is logged once.
    bool FirstBadWearPosReport(std::string_view name) const { return badWearPosReported_.emplace(name).second; }

    // Item text form "name:colour:count:durability:curdurability:upgrade:addattrib" and the
    // market form with ":price" behind it.
    bool GetItemDataByString(std::string_view text, TItemData& out) const;
    bool GetItemDataByString2(std::string_view text, TItemData& out) const;
    static std::string ItemDataToString(const TItemData& item);
    static std::string ItemDataToString2(const TItemData& item);

    int32_t ItemCount() const { return int32_t(items_.size()); }
    const TItemData& ItemAt(int32_t i) const { return items_[size_t(i)]; }
    int32_t AddAttribRowCount(int table) const;

    // Column lists of the files, in header order.
    static const std::vector<std::string_view>& ItemColumns();
    static const std::vector<std::string_view>& SmeltColumns();
    static const std::vector<std::string_view>& AddAttribColumns();

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using NameIndex = std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>>;

    void LoadItems(TTableReader& t);
    void LoadSmelt(TTableReader& t, std::vector<TSmeltItemData>& rows);
    void LoadAddAttrib(TTableReader& t, std::vector<TAdditionalAttribData>& rows);
    bool ReadByString(std::string_view text, TItemData& out, bool market) const;
    void CountMiss(std::string_view name) const;

    std::vector<TItemData> items_;  // Item.SDB row order
    NameIndex index_;
    std::vector<TSmeltItemData> smelt_, smelt2_;
    std::vector<TAdditionalAttribData> addAttrib_[kAddAttribTables];
    mutable TMissLog misses_{"Item Not Found "};
    mutable std::set<std::string, std::less<>> badWearPosReported_;
};
