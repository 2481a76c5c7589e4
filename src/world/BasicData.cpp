/*
 * Turns a TBasicData into its fixed-layout byte record and back, low byte first, with offsets
 * taken from BasicDataLayout and a few written as bare numbers. The writer and the reader list the
 * same fields in the same order, so a field added to one has to be added to the other. The
 * remaining functions handle the bounded parts of a record: zero-padded texts and the footprint
 * pairs.
 */
#include "world/BasicData.h"

#include "frame/uUtil.h"

#include <cstring>

namespace {

void Put8(uint8_t* out, size_t at, uint8_t v) { out[at] = v; }
void Put16(uint8_t* out, size_t at, uint16_t v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(uint8_t* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* in, size_t at) { return uint16_t(in[at] | (in[at + 1] << 8)); }
// Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or more
// shifted by 24 would not fit the signed type.
uint32_t Get32(const uint8_t* in, size_t at) {
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8 | uint32_t(in[at + 2]) << 16 | uint32_t(in[at + 3]) << 24;
}

// A char[n] field written from memory: the text is bounded by the field and always ends in 0.
void PutText(uint8_t* out, size_t at, const char* field, size_t width) {
    // The whole field is cleared first, so no bytes of an earlier, longer text remain behind the
    // new one.
    std::memset(out + at, 0, width);
    size_t n = 0;
    while (n + 1 < width && field[n] != 0) ++n;
    std::memcpy(out + at, field, n);
}
// Needs no terminator in the input: at most width - 1 bytes are taken, so 18 for a 19-byte name,
// and the last byte stays 0.
void GetText(const uint8_t* in, size_t at, char* field, size_t width) {
    std::memset(field, 0, width);
    size_t n = 0;
    while (n + 1 < width && in[at + n] != 0) ++n;
    std::memcpy(field, in + at, n);
}

}  // namespace

using namespace BasicDataLayout;

void WriteBasicData(const TBasicData& d, uint8_t* out, size_t capacity) {
    // A buffer that is too small is left untouched and the caller gets no sign of it, so the size
    // has to be right beforehand.
    if (capacity < kSize) return;
    std::memset(out, 0, kSize);
    Put32(out, kId, uint32_t(d.Id));
    Put8(out, kRace, d.Race);
    Put8(out, 9, d.CreatureByte);
    Put8(out, kState, d.State);
    Put8(out, 11, d.Sex);
    Put8(out, 12, d.MotionKind);
    std::memcpy(out + kAppearance, d.Appearance, sizeof d.Appearance);
    Put16(out, kShape, d.Shape);
    Put8(out, kColour, d.Colour);
    Put16(out, kGroupKey, d.GroupKey);
    Put16(out, kColourWord, d.ColourWord);
    Put8(out, kHidden, d.Hidden);
    Put8(out, kFrozen, d.Frozen);
    Put16(out, kPosture, d.Posture);
    Put16(out, kEffectNumber, d.EffectNumber);
    Put8(out, kEffectKind, d.EffectKind);
    Put16(out, kDir, d.Dir);
    Put16(out, kX, d.X);
    Put16(out, kY, d.Y);
    Put16(out, kNextX, d.NextX);
    Put16(out, kNextY, d.NextY);
    PutText(out, kName, d.Name, sizeof d.Name);
    PutText(out, kViewName, d.ViewName, sizeof d.ViewName);
    PutText(out, kGuildName, d.GuildName, sizeof d.GuildName);
    PutText(out, kShopTitle, d.ShopTitle, sizeof d.ShopTitle);
    Put8(out, kClassKind, d.ClassKind);
    Put8(out, kLifePercent, d.LifePercent);
    for (size_t i = 0; i < kFootprintMax; ++i) {
        // Negative offsets are stored as two's complement: -1 is written as 255, and the int8_t
        // cast in ReadBasicData makes it -1 again.
        out[kFootDx + i] = uint8_t(d.FootDx[i]);
        out[kFootDy + i] = uint8_t(d.FootDy[i]);
    }
    Put32(out, kShowAsPlayer, d.ShowAsPlayer);
}

bool ReadBasicData(const uint8_t* in, size_t available, TBasicData& d) {
    d = TBasicData{};
    if (in == nullptr || available < kSize) return false;
    d.Id = int32_t(Get32(in, kId));
    d.Race = in[kRace];
    d.CreatureByte = in[9];
    d.State = in[kState];
    d.Sex = in[11];
    d.MotionKind = in[12];
    std::memcpy(d.Appearance, in + kAppearance, sizeof d.Appearance);
    d.Shape = Get16(in, kShape);
    d.Colour = in[kColour];
    d.GroupKey = Get16(in, kGroupKey);
    d.ColourWord = Get16(in, kColourWord);
    d.Hidden = in[kHidden];
    d.Frozen = in[kFrozen];
    d.Posture = Get16(in, kPosture);
    d.EffectNumber = Get16(in, kEffectNumber);
    d.EffectKind = in[kEffectKind];
    d.Dir = Get16(in, kDir);
    d.X = Get16(in, kX);
    d.Y = Get16(in, kY);
    d.NextX = Get16(in, kNextX);
    d.NextY = Get16(in, kNextY);
    GetText(in, kName, d.Name, sizeof d.Name);
    GetText(in, kViewName, d.ViewName, sizeof d.ViewName);
    GetText(in, kGuildName, d.GuildName, sizeof d.GuildName);
    GetText(in, kShopTitle, d.ShopTitle, sizeof d.ShopTitle);
    d.ClassKind = in[kClassKind];
    d.LifePercent = in[kLifePercent];
    for (size_t i = 0; i < kFootprintMax; ++i) {
        d.FootDx[i] = int8_t(in[kFootDx + i]);
        d.FootDy[i] = int8_t(in[kFootDy + i]);
    }
    d.ShowAsPlayer = Get32(in, kShowAsPlayer);
    return true;
}

// Pairs behind the first (0, 0) don't count, even if set: (1,0), (0,0), (0,1) gives 1.
size_t FootprintCount(const TBasicData& d) {
    for (size_t i = 0; i < kFootprintMax; ++i)
        if (d.FootDx[i] == 0 && d.FootDy[i] == 0) return i;
    return kFootprintMax;
}

void SetFixedText(char* field, size_t width, std::string_view text) {
    // With width 0 the width - 1 below would wrap round to a huge limit.
    if (width == 0) return;
    std::string_view cut = CutCp949(text, width - 1);
    std::memset(field, 0, width);
    std::memcpy(field, cut.data(), cut.size());
}

void TSubData::SetText(std::string_view text) { Text = std::string(CutCp949(text, kMaxWordString)); }
