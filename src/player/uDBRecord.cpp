/*
 * Turns the fixed-offset bytes of a character record into values and back, and slot entries into
 * colon-separated text and back. The accessor holds no copy: getters decode the caller's bytes and
 * setters change them at once, so the record must outlive it. Item and art slots go through an
 * offset lookup that refuses an index outside its array, then through the Read and Write of the
 * entry. Names are held to 19 bytes both in the record and in parsed text. Entries can also be
 * taken as raw bytes, kept by slot number and put back unchanged.
 */
#include "player/uDBRecord.h"

#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "world/BasicData.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

using namespace DBRecordLayout;

void WriteRecordText(uint8_t* field, size_t width, std::string_view text) {
    if (width == 0) return;
    std::string_view cut = CutCp949(text, width - 1);
    // The whole field is cleared first, so a shorter text leaves no tail of the longer one before
    // it: "abc" in a 20-byte field is 3 bytes and 17 zeros. The text must not be a view into this
    // same field, or it would be wiped before the copy.
    std::memset(field, 0, width);
    std::memcpy(field, cut.data(), cut.size());
}

std::string ReadRecordText(const uint8_t* field, size_t width) {
    if (width == 0) return {};
    return CharBufToStr(reinterpret_cast<const char*>(field), width - 1);
}

namespace {
// Item names in the record are char[20] like every text: at most 19 bytes on either road.
constexpr size_t kItemNameWidth = 20;

void WriteItem(uint8_t* p, const TDBItemData& item) {
    // The order matters: the name is written again over the first 20 bytes, so the cut and
    // zero-filled form is the one that stays.
    item.Write(p);
    WriteRecordText(p, kItemNameWidth, item.Name);
}

TDBItemData ReadItem(const uint8_t* p) {
    TDBItemData item;
    item.Read(p);
    item.Name = ReadRecordText(p, kItemNameWidth);
    return item;
}

// The parts of a text form, missing ones empty.
template <size_t N>
std::array<std::string_view, N> SplitParts(std::string_view text) {
    std::array<std::string_view, N> parts{};
    // Each round takes the piece before the next ':' and goes on with the rest. Whatever follows
    // the Nth piece is dropped.
    for (size_t i = 0; i < N; ++i) {
        auto [first, rest] = SplitAtChar(text, ':');
        parts[i] = first;
        text = rest;
    }
    return parts;
}
}  // namespace

void TDBMagicData::Read(const uint8_t* p) {
    TReadCursor in(p, kSize);
    Name = ReadRecordText(p, 20);
    // The name was read directly from p, so the cursor still stands at 0 and must pass the 20 name
    // bytes to reach the experience.
    in.Skip(20);
    SkillExp = in.I32();
}

void TDBMagicData::Write(uint8_t* p) const {
    WriteRecordText(p, 20, Name);
    TWriteCursor out(p + 20, 4);
    out.I32(SkillExp);
}

void TDBMarketItemData::Read(const uint8_t* p) {
    Item = ReadItem(p);
    TReadCursor in(p + 31, 4);
    Price = in.I32();
}

void TDBMarketItemData::Write(uint8_t* p) const {
    // The item writer fills 32 bytes; its last one is the price's first, written after it.
    WriteItem(p, Item);
    // Covers bytes 31 to 35: four for the price, then the reserved byte, which is set to zero at
    // every write.
    TWriteCursor out(p + 31, 5);
    out.I32(Price);
    out.U8(0);
}

std::string TDBRecordAccess::Text(size_t at, size_t width) const { return ReadRecordText(r_ + at, width); }

void TDBRecordAccess::SetText(size_t at, size_t width, std::string_view text) { WriteRecordText(r_ + at, width, text); }

// Numbers lie low byte first: the bytes 0x34 0x12 read as 0x1234, whatever the byte order of the
// machine.
uint16_t TDBRecordAccess::U16(size_t at) const { return uint16_t(r_[at] | (r_[at + 1] << 8)); }

int32_t TDBRecordAccess::I32(size_t at) const {
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // run into the sign bit of an int.
    return int32_t(uint32_t(r_[at]) | (uint32_t(r_[at + 1]) << 8) | (uint32_t(r_[at + 2]) << 16) |
                   (uint32_t(r_[at + 3]) << 24));
}

void TDBRecordAccess::PutU16(size_t at, uint16_t v) {
    r_[at] = uint8_t(v);
    r_[at + 1] = uint8_t(v >> 8);
}

void TDBRecordAccess::PutI32(size_t at, int32_t v) {
    // As unsigned, a negative value splits into its two's complement bytes: -2 is stored as FE FF
    // FF FF.
    const uint32_t u = uint32_t(v);
    for (size_t i = 0; i < 4; ++i) r_[at + i] = uint8_t(u >> (8 * i));
}

int32_t TDBRecordAccess::Exp(int32_t which) const {
    // The sign is tested before the cast, because a negative index would become a huge size_t. The
    // last index, 13, gives 107 + 52 = 159, which is kVirtueExp.
    return which >= 0 && size_t(which) < kExpCount ? I32(kLightExp + 4 * size_t(which)) : 0;
}

void TDBRecordAccess::SetExp(int32_t which, int32_t v) {
    if (which >= 0 && size_t(which) < kExpCount) PutI32(kLightExp + 4 * size_t(which), v);
}

int32_t TDBRecordAccess::CurPool(int32_t index) const {
    return index >= 0 && size_t(index) < kPoolCount ? I32(kCurPools + 4 * size_t(index)) : 0;
}

void TDBRecordAccess::SetCurPool(int32_t index, int32_t v) {
    if (index >= 0 && size_t(index) < kPoolCount) PutI32(kCurPools + 4 * size_t(index), v);
}

int32_t TDBRecordAccess::BasicMagicExp(int32_t index) const {
    return index >= 0 && size_t(index) < kBasicMagicCount ? I32(kBasicMagicExp + 4 * size_t(index)) : 0;
}

void TDBRecordAccess::SetBasicMagicExp(int32_t index, int32_t v) {
    if (index >= 0 && size_t(index) < kBasicMagicCount) PutI32(kBasicMagicExp + 4 * size_t(index), v);
}

// Gives the byte offset of an art slot, or 0 for none. 0 can serve as that mark because the record
// begins with the name, so no slot array starts there. Rise slot 2 lies at 2423 + 2 * 24 = 2471.
size_t TDBRecordAccess::MagicOffset(TRecordMagicArr arr, int32_t slot) {
    // The count starts at the size the Have, Rise and Palm arrays share; only Basic replaces it.
    size_t base = 0, count = kHaveMagicCount;
    switch (arr) {
    case TRecordMagicArr::Basic: base = kBasicMagicArr, count = kBasicMagicCount; break;
    case TRecordMagicArr::Have: base = kHaveMagicArr; break;
    case TRecordMagicArr::Rise: base = kHaveRiseMagicArr; break;
    case TRecordMagicArr::Palm: base = kHavePalmMagicArr; break;
    }
    if (slot < 0 || size_t(slot) >= count) return 0;
    return base + size_t(slot) * TDBMagicData::kSize;
}

// Works like MagicOffset, with 0 for none. Have slot 29, the last, lies at 743 + 29 * 32 = 1671
// and ends at 1703, where the art slots begin.
size_t TDBRecordAccess::ItemOffset(TRecordItemArr arr, int32_t slot) {
    size_t base = 0, count = 0;
    switch (arr) {
    case TRecordItemArr::Wear: base = kWearItemArr, count = kWearCount; break;
    case TRecordItemArr::Have: base = kHaveItemArr, count = kHaveItemCount; break;
    case TRecordItemArr::Job: base = kJobItemArr, count = kJobItemCount; break;
    }
    if (slot < 0 || size_t(slot) >= count) return 0;
    return base + size_t(slot) * TDBItemData::kSize;
}

TDBMagicData TDBRecordAccess::Magic(TRecordMagicArr arr, int32_t slot) const {
    TDBMagicData data;
    // An offset of 0 skips the read, so a slot outside the array comes back as a default entry.
    if (size_t at = MagicOffset(arr, slot)) data.Read(r_ + at);
    return data;
}

void TDBRecordAccess::SetMagic(TRecordMagicArr arr, int32_t slot, const TDBMagicData& data) {
    if (size_t at = MagicOffset(arr, slot)) data.Write(r_ + at);
}

TDBItemData TDBRecordAccess::Item(TRecordItemArr arr, int32_t slot) const {
    size_t at = ItemOffset(arr, slot);
    return at ? ReadItem(r_ + at) : TDBItemData{};
}

void TDBRecordAccess::SetItem(TRecordItemArr arr, int32_t slot, const TDBItemData& data) {
    if (size_t at = ItemOffset(arr, slot)) WriteItem(r_ + at, data);
}

TDBMarketItemData TDBRecordAccess::MarketItem(int32_t slot) const {
    TDBMarketItemData data;
    // The market has a single array, so its range is tested here without an offset lookup. Slot 9
    // lies at 4023 + 9 * 36 = 4347 and ends at 4383, where the server tag begins.
    if (slot >= 0 && size_t(slot) < kMarketCount)
        data.Read(r_ + kMarketItemArr + size_t(slot) * TDBMarketItemData::kSize);
    return data;
}

void TDBRecordAccess::SetMarketItem(int32_t slot, const TDBMarketItemData& data) {
    if (slot >= 0 && size_t(slot) < kMarketCount)
        data.Write(r_ + kMarketItemArr + size_t(slot) * TDBMarketItemData::kSize);
}

TRecordEntry TDBRecordAccess::ItemEntry(TRecordItemArr arr, int32_t slot) {
    const size_t at = ItemOffset(arr, slot);
    // The offset mark 0 becomes an entry of Size 0, which is what Keep and SetEntryBytes test for.
    return at ? TRecordEntry{at, TDBItemData::kSize} : TRecordEntry{};
}

TRecordEntry TDBRecordAccess::MagicEntry(TRecordMagicArr arr, int32_t slot) {
    const size_t at = MagicOffset(arr, slot);
    return at ? TRecordEntry{at, TDBMagicData::kSize} : TRecordEntry{};
}

TRecordEntry TDBRecordAccess::MarketEntry(int32_t slot) {
    if (slot < 0 || size_t(slot) >= kMarketCount) return {};
    return {kMarketItemArr + size_t(slot) * TDBMarketItemData::kSize, TDBMarketItemData::kSize};
}

TRecordEntry TDBRecordAccess::BasicMagicExpEntry(int32_t index) {
    if (index < 0 || size_t(index) >= kBasicMagicCount) return {};
    return {kBasicMagicExp + 4 * size_t(index), 4};
}

// The entry must lie inside the record, as those from the Entry functions do; one of Size 0 gives
// an empty vector.
std::vector<uint8_t> TDBRecordAccess::EntryBytes(TRecordEntry entry) const {
    return std::vector<uint8_t>(r_ + entry.Offset, r_ + entry.Offset + entry.Size);
}

void TDBRecordAccess::SetEntryBytes(TRecordEntry entry, const std::vector<uint8_t>& bytes) {
    if (entry.Size != 0 && bytes.size() == entry.Size) std::memcpy(r_ + entry.Offset, bytes.data(), bytes.size());
}

void TKeptEntries::Keep(int32_t slot, const TDBRecordAccess& record, TRecordEntry entry) {
    // The first bytes kept for a slot win. A later call for the same slot changes nothing until
    // Clear, so the entry stays as it first came.
    if (entry.Size == 0 || Has(slot)) return;
    kept_.emplace_back(slot, record.EntryBytes(entry));
}

bool TKeptEntries::Has(int32_t slot) const {
    for (const auto& [s, bytes] : kept_)
        if (s == slot) return true;
    return false;
}

int32_t TKeptEntries::HeldCount() const {
    int32_t n = 0;
    // An entry counts as soon as one of its bytes is not zero; all-zero entries are still kept and
    // written back.
    for (const auto& [s, bytes] : kept_)
        n += std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; }) ? 1 : 0;
    return n;
}

// Only the slot number and the bytes are stored, not the place, so the caller must pass the entry
// of the same array and slot that was given to Keep.
bool TKeptEntries::WriteBack(int32_t slot, TDBRecordAccess& record, TRecordEntry entry) const {
    for (const auto& [s, bytes] : kept_) {
        if (s != slot) continue;
        record.SetEntryBytes(entry, bytes);
        return true;
    }
    return false;
}

std::array<uint8_t, kQuickKeyCount> TDBRecordAccess::QuickKeys() const {
    std::array<uint8_t, kQuickKeyCount> keys{};
    std::memcpy(keys.data(), r_ + kQuickKeys, kQuickKeyCount);
    return keys;
}

void TDBRecordAccess::SetQuickKeys(const std::array<uint8_t, kQuickKeyCount>& keys) {
    std::memcpy(r_ + kQuickKeys, keys.data(), kQuickKeyCount);
}

// A result looks like "Sword:3:1:100:80:2:0". The name goes in unescaped, so it must hold no ':'
// for the parts to be read back in place.
std::string ItemTextForm(const TDBItemData& item) {
    return fmt::format("{}:{}:{}:{}:{}:{}:{}", item.Name, item.Color, item.Count, item.MaxDurability,
                       item.CurDurability, item.Upgrade, item.AddAttrib);
}

std::string MarketItemTextForm(const TDBMarketItemData& item) {
    return fmt::format("{}:{}", ItemTextForm(item.Item), item.Price);
}

std::string MagicTextForm(const TDBMagicData& magic) { return fmt::format("{}:{}", magic.Name, magic.SkillExp); }

namespace {
// Takes eight parts so that item and market texts share it; the eighth, the price, is left to the
// caller.
TDBItemData ItemFromParts(const std::array<std::string_view, 8>& p) {
    TDBItemData item;
    item.Name = std::string(CutCp949(p[0], kItemNameWidth - 1));
    // The cast keeps the low 8 bits, so "260" becomes 4.
    item.Color = uint8_t(StrToIntTrim(p[1]));
    item.Count = StrToIntTrim(p[2]);
    item.MaxDurability = DurabilityField(StrToIntTrim(p[3]));
    item.CurDurability = DurabilityField(StrToIntTrim(p[4]));
    item.Upgrade = uint8_t(StrToIntTrim(p[5]));
    item.AddAttrib = uint8_t(StrToIntTrim(p[6]));
    return item;
}
}  // namespace

// A plain item text has seven parts, so the eighth stays empty; the price of a market text would
// be ignored.
TDBItemData ParseItemTextForm(std::string_view text) { return ItemFromParts(SplitParts<8>(text)); }

TDBMarketItemData ParseMarketItemTextForm(std::string_view text) {
    auto parts = SplitParts<8>(text);
    TDBMarketItemData data;
    data.Item = ItemFromParts(parts);
    // In "Sword:3:1:100:80:2:0:500" the part at index 7 is the price, 500.
    data.Price = StrToIntTrim(parts[7]);
    return data;
}

TDBMagicData ParseMagicTextForm(std::string_view text) {
    auto parts = SplitParts<2>(text);
    TDBMagicData data;
    // 19 is the 20-byte name field less its closing zero, so the parsed name is no longer than
    // what the record can hold.
    data.Name = std::string(CutCp949(parts[0], 19));
    data.SkillExp = StrToIntTrim(parts[1]);
    return data;
}
