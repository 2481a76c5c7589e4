#pragma once
// The character record: named offsets of every field, an accessor that reads and writes the
// connector's copy in place, and the text forms through which item, market and martial-art
// entries become live objects and come back.
#include "character/uItemLog.h"
#include "frame/uConnect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One martial-art slot: 20-byte name, skill experience.
struct TDBMagicData {
    std::string Name;
    int32_t SkillExp = 0;

    static constexpr size_t kSize = 24;
    void Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

// One personal market slot: the 31 item bytes, the unit price, a reserved byte.
struct TDBMarketItemData {
    TDBItemData Item;
    int32_t Price = 0;

    static constexpr size_t kSize = 36;
    void Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

namespace DBRecordLayout {
constexpr size_t kName = 0, kMasterName = 20, kPassword = 40, kGroupKey = 50, kGuildName = 52, kLastDate = 72,
                 kSex = 96, kServerId = 102, kX = 103, kY = 105, kLightExp = 107, kDarkExp = 111, kVirtueExp = 159,
                 kCurPools = 163, kBasicMagicExp = 207, kBasicMagicArr = 247, kWearItemArr = 487, kHaveItemArr = 743,
                 kHaveMagicArr = 1703, kHaveRiseMagicArr = 2423, kHavePalmMagicArr = 3143, kJobItemArr = 3863,
                 kMarketItemArr = 4023, kServerTag = 4383, kGroupTag = 4403, kQuickKeys = 4423, kReserved1 = 4431,
                 kCompleteQuest = 4433, kCurrentQuest = 4437, kQuestStr = 4441, kFirstQuest = 4461, kJobKind = 4465,
                 kPayData = 4466, kReserved2 = 4527;
constexpr size_t kNameWidth = 20, kPasswordWidth = 10, kGuildNameWidth = 20, kLastDateWidth = 24, kSexWidth = 6,
                 kTagWidth = 20, kQuestStrWidth = 20;
// LightExp to VirtueExp, 4 bytes apart.
constexpr size_t kExpCount = 14, kPoolCount = 11, kBasicMagicCount = 10, kWearCount = 8, kHaveItemCount = 30,
                 kHaveMagicCount = 30, kJobItemCount = 5, kMarketCount = 10, kQuickKeyCount = 8;

static_assert(kMasterName == kName + kNameWidth && kPassword == kMasterName + kNameWidth);
static_assert(kGroupKey == kPassword + kPasswordWidth && kGuildName == kGroupKey + 2);
static_assert(kLastDate == kGuildName + kGuildNameWidth && kSex == kLastDate + kLastDateWidth);
static_assert(kServerId == kSex + kSexWidth && kX == kServerId + 1 && kY == kX + 2 && kLightExp == kY + 2);
static_assert(kDarkExp == kLightExp + 4 && kVirtueExp == kLightExp + 4 * (kExpCount - 1));
static_assert(kCurPools == kVirtueExp + 4 && kBasicMagicExp == kCurPools + 4 * kPoolCount);
static_assert(kBasicMagicArr == kBasicMagicExp + 4 * kBasicMagicCount);
static_assert(kWearItemArr == kBasicMagicArr + kBasicMagicCount * TDBMagicData::kSize);
static_assert(kHaveItemArr == kWearItemArr + kWearCount * TDBItemData::kSize);
static_assert(kHaveMagicArr == kHaveItemArr + kHaveItemCount * TDBItemData::kSize);
static_assert(kHaveRiseMagicArr == kHaveMagicArr + kHaveMagicCount * TDBMagicData::kSize);
static_assert(kHavePalmMagicArr == kHaveRiseMagicArr + kHaveMagicCount * TDBMagicData::kSize);
static_assert(kJobItemArr == kHavePalmMagicArr + kHaveMagicCount * TDBMagicData::kSize);
static_assert(kMarketItemArr == kJobItemArr + kJobItemCount * TDBItemData::kSize);
static_assert(kServerTag == kMarketItemArr + kMarketCount * TDBMarketItemData::kSize);
static_assert(kGroupTag == kServerTag + kTagWidth && kQuickKeys == kGroupTag + kTagWidth);
static_assert(kReserved1 == kQuickKeys + kQuickKeyCount && kCompleteQuest == kReserved1 + 2);
static_assert(kCurrentQuest == kCompleteQuest + 4 && kQuestStr == kCurrentQuest + 4);
static_assert(kFirstQuest == kQuestStr + kQuestStrWidth && kJobKind == kFirstQuest + 4 && kPayData == kJobKind + 1);
static_assert(kPayData == kPayDataOffset && kReserved2 == kPayData + kPayDataSize && kReserved2 + 5 == kDBRecordSize);
static_assert(kName == kDBRecordNameOffset && kMasterName == kDBRecordMasterNameOffset);
}  // namespace DBRecordLayout

// The experiences in record order, from LightExp on.
enum TRecordExp : int32_t {
    REC_LIGHTEXP,
    REC_DARKEXP,
    REC_ENERGYEXP,
    REC_INPOWEREXP,
    REC_OUTPOWEREXP,
    REC_MAGICEXP,
    REC_LIFEEXP,
    REC_TALENTEXP,
    REC_TRAINEXPA,
    REC_TRAINEXPB,
    REC_RESISTEXP,
    REC_REGENEXP,
    REC_TRAINEXPC,
    REC_VIRTUEEXP,
};
// The martial-art slot arrays.
enum class TRecordMagicArr { Basic, Have, Rise, Palm };
// The item slot arrays.
enum class TRecordItemArr { Wear, Have, Job };

// Where one entry of the record lies (an item, worn piece, crafting or market slot, an art
// slot or a default art's experience); Size 0 for an index outside its array.
struct TRecordEntry {
    size_t Offset = 0;
    size_t Size = 0;
};

// Reads and writes one record in place. Texts are read up to n - 1 bytes and written cut at a
// character boundary with zeros behind; numbers are cut to their field. The fields the
// player never writes (name, account, sex, tags, reserved bytes, pay block) have no setter.
// An index outside its array reads as empty and writes nothing.
class TDBRecordAccess {
public:
    explicit TDBRecordAccess(TDBRecord& record) : r_(record.data()) {}

    std::string Name() const { return Text(DBRecordLayout::kName, DBRecordLayout::kNameWidth); }
    std::string MasterName() const { return Text(DBRecordLayout::kMasterName, DBRecordLayout::kNameWidth); }
    std::string Sex() const { return Text(DBRecordLayout::kSex, DBRecordLayout::kSexWidth); }
    std::string ServerTag() const { return Text(DBRecordLayout::kServerTag, DBRecordLayout::kTagWidth); }
    std::string GroupTag() const { return Text(DBRecordLayout::kGroupTag, DBRecordLayout::kTagWidth); }

    // The lock password; plain digits, so it is never logged or shown.
    std::string Password() const { return Text(DBRecordLayout::kPassword, DBRecordLayout::kPasswordWidth); }
    void SetPassword(std::string_view text) {
        SetText(DBRecordLayout::kPassword, DBRecordLayout::kPasswordWidth, text);
    }
    int16_t GroupKey() const { return int16_t(U16(DBRecordLayout::kGroupKey)); }
    void SetGroupKey(int32_t v) { PutU16(DBRecordLayout::kGroupKey, uint16_t(v)); }
    std::string GuildName() const { return Text(DBRecordLayout::kGuildName, DBRecordLayout::kGuildNameWidth); }
    void SetGuildName(std::string_view text) {
        SetText(DBRecordLayout::kGuildName, DBRecordLayout::kGuildNameWidth, text);
    }
    std::string LastDate() const { return Text(DBRecordLayout::kLastDate, DBRecordLayout::kLastDateWidth); }
    void SetLastDate(std::string_view text) {
        SetText(DBRecordLayout::kLastDate, DBRecordLayout::kLastDateWidth, text);
    }

    uint8_t ServerId() const { return r_[DBRecordLayout::kServerId]; }
    void SetServerId(int32_t v) { r_[DBRecordLayout::kServerId] = uint8_t(v); }
    uint16_t X() const { return U16(DBRecordLayout::kX); }
    uint16_t Y() const { return U16(DBRecordLayout::kY); }
    void SetX(int32_t v) { PutU16(DBRecordLayout::kX, uint16_t(v)); }
    void SetY(int32_t v) { PutU16(DBRecordLayout::kY, uint16_t(v)); }

    int32_t Exp(int32_t which) const;
    void SetExp(int32_t which, int32_t v);
    int32_t CurPool(int32_t index) const;
    void SetCurPool(int32_t index, int32_t v);
    int32_t BasicMagicExp(int32_t index) const;
    void SetBasicMagicExp(int32_t index, int32_t v);

    TDBMagicData Magic(TRecordMagicArr arr, int32_t slot) const;
    void SetMagic(TRecordMagicArr arr, int32_t slot, const TDBMagicData& data);
    TDBItemData Item(TRecordItemArr arr, int32_t slot) const;
    void SetItem(TRecordItemArr arr, int32_t slot, const TDBItemData& data);
    TDBMarketItemData MarketItem(int32_t slot) const;
    void SetMarketItem(int32_t slot, const TDBMarketItemData& data);

    // The places of the entries, for keeping one byte for byte.
    static TRecordEntry ItemEntry(TRecordItemArr arr, int32_t slot);
    static TRecordEntry MagicEntry(TRecordMagicArr arr, int32_t slot);
    static TRecordEntry MarketEntry(int32_t slot);
    static TRecordEntry BasicMagicExpEntry(int32_t index);
    std::vector<uint8_t> EntryBytes(TRecordEntry entry) const;
    // Writes the bytes into the entry when they fit it exactly.
    void SetEntryBytes(TRecordEntry entry, const std::vector<uint8_t>& bytes);

    std::array<uint8_t, DBRecordLayout::kQuickKeyCount> QuickKeys() const;
    void SetQuickKeys(const std::array<uint8_t, DBRecordLayout::kQuickKeyCount>& keys);
    int32_t CompleteQuest() const { return I32(DBRecordLayout::kCompleteQuest); }
    int32_t CurrentQuest() const { return I32(DBRecordLayout::kCurrentQuest); }
    int32_t FirstQuest() const { return I32(DBRecordLayout::kFirstQuest); }
    std::string QuestStr() const { return Text(DBRecordLayout::kQuestStr, DBRecordLayout::kQuestStrWidth); }
    void SetCompleteQuest(int32_t v) { PutI32(DBRecordLayout::kCompleteQuest, v); }
    void SetCurrentQuest(int32_t v) { PutI32(DBRecordLayout::kCurrentQuest, v); }
    void SetFirstQuest(int32_t v) { PutI32(DBRecordLayout::kFirstQuest, v); }
    void SetQuestStr(std::string_view text) {
        SetText(DBRecordLayout::kQuestStr, DBRecordLayout::kQuestStrWidth, text);
    }
    uint8_t JobKind() const { return r_[DBRecordLayout::kJobKind]; }
    void SetJobKind(int32_t v) { r_[DBRecordLayout::kJobKind] = uint8_t(v); }

private:
    std::string Text(size_t at, size_t width) const;
    void SetText(size_t at, size_t width, std::string_view text);
    uint16_t U16(size_t at) const;
    int32_t I32(size_t at) const;
    void PutU16(size_t at, uint16_t v);
    void PutI32(size_t at, int32_t v);
    static size_t MagicOffset(TRecordMagicArr arr, int32_t slot);
    static size_t ItemOffset(TRecordItemArr arr, int32_t slot);

    uint8_t* r_;
};

// The record entries of one slot group whose name the tables lack (a row the loader skipped, a
// table cut short, an item retired), each kept as it came and written back unchanged at every
// save. Such a slot shows and holds nothing, and it is not free: nothing is put over it, and
// nothing moves or removes it.
class TKeptEntries {
public:
    void Clear() { kept_.clear(); }
    void Keep(int32_t slot, const TDBRecordAccess& record, TRecordEntry entry);
    bool Has(int32_t slot) const;
    // The kept entries that hold anything (an art's experience of 0 holds nothing).
    int32_t HeldCount() const;
    // Writes the kept entry of the slot back; false when it keeps none.
    bool WriteBack(int32_t slot, TDBRecordAccess& record, TRecordEntry entry) const;

private:
    std::vector<std::pair<int32_t, std::vector<uint8_t>>> kept_;  // usually empty
};

// Copies a text into a char[width] field: cut to width - 1 bytes at a character boundary,
// zeros behind it.
void WriteRecordText(uint8_t* field, size_t width, std::string_view text);
// The text of a char[width] field, at most width - 1 bytes.
std::string ReadRecordText(const uint8_t* field, size_t width);

// "name:color:count:maxdur:curdur:upgrade:addattrib".
std::string ItemTextForm(const TDBItemData& item);
// The same with ":price" behind.
std::string MarketItemTextForm(const TDBMarketItemData& item);
// "name:skillexp".
std::string MagicTextForm(const TDBMagicData& magic);
// The reverse: parts split at each ':' in the same order; missing or bad numbers read as 0
// and every number is cut to its field.
TDBItemData ParseItemTextForm(std::string_view text);
TDBMarketItemData ParseMarketItemTextForm(std::string_view text);
TDBMagicData ParseMagicTextForm(std::string_view text);
