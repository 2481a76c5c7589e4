/*
 * Turns a FullCharacter into one flat byte record. A table gives each field's offset, and the
 * builder finds its fields there by name, while the sizes of item and magic entries sit in the
 * builder's own strides. The build starts from the record made for the login part and writes the
 * remaining fields into it through small helpers for texts, numbers, items and magic. Those
 * helpers do not check the buffer's length, so the login record must already have its full size.
 * Two factories supply ready-made characters to build from.
 */
#include "harness/CharacterRecord.h"

#include "platform/Cp949.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace harness {

namespace {
// Copies at most width - 1 bytes and writes no terminator: the closing zero and the padding are
// whatever the buffer already holds, so the field must be zero beforehand. A 25-byte name in a
// 20-byte field keeps its first 19 bytes. The width must be at least 1, or width - 1 wraps around.
void PutText(std::vector<uint8_t>& r, size_t at, size_t width, const std::string& text) {
    const size_t n = std::min(text.size(), width - 1);
    std::memcpy(&r[at], text.data(), n);
}
// Writes the number low byte first, so 0x05060708 becomes 08 07 06 05. The type of v sets how many
// bytes are written, which means a struct member's type must match the width of its field in the
// table.
template <typename T>
void PutNum(std::vector<uint8_t>& r, size_t at, T v) {
    for (size_t i = 0; i < sizeof(T); ++i) r[at + i] = uint8_t(uint64_t(v) >> (8 * i));
}
// Fills bytes 0 to 30 of an entry. Only market entries, 36 bytes apart, have room for the price at
// 31 to 34; in the other arrays, 32 bytes apart, it would run into the next entry.
void PutItem(std::vector<uint8_t>& r, size_t at, const RecordItem& item, bool market) {
    if (item.Name.empty()) return;  // an empty slot is all zeros, as the server saves it
    PutText(r, at, 20, item.Name);
    PutNum(r, at + 20, item.Count);
    r[at + 24] = item.Color;
    PutNum(r, at + 25, item.MaxDurability);
    PutNum(r, at + 27, item.CurDurability);
    r[at + 29] = item.Upgrade;
    r[at + 30] = item.AddAttrib;
    if (market) PutNum(r, at + 31, item.Price);
}
// Unlike an item, an entry with an empty name still gets its SkillExp written.
void PutMagic(std::vector<uint8_t>& r, size_t at, const RecordMagic& m) {
    PutText(r, at, 20, m.Name);
    PutNum(r, at + 20, m.SkillExp);
}
}  // namespace

// The fields follow each other without gaps: each offset is the previous offset plus the previous
// width, up to 4527 + 5 = 4532 bytes. Changing one width therefore moves every offset after it.
// Array widths are count times entry size, such as 30 * 32 = 960 for HaveItemArr.
const std::vector<RecordFieldSpec>& RecordFields() {
    static const std::vector<RecordFieldSpec> fields = {
        {"Name", 0, 20},
        {"MasterName", 20, 20},
        {"Password", 40, 10},
        {"GroupKey", 50, 2},
        {"GuildName", 52, 20},
        {"LastDate", 72, 24},
        {"Sex", 96, 6},
        {"ServerId", 102, 1},
        {"X", 103, 2},
        {"Y", 105, 2},
        {"Exp", 107, 56},
        {"Pools", 163, 44},
        {"BasicMagicExp", 207, 40},
        {"BasicMagicArr", 247, 240},
        {"WearItemArr", 487, 256},
        {"HaveItemArr", 743, 960},
        {"HaveMagicArr", 1703, 720},
        {"HaveRiseMagicArr", 2423, 720},
        {"HavePalmMagicArr", 3143, 720},
        {"JobItemArr", 3863, 160},
        {"MarketItemArr", 4023, 360},
        {"ServerTag", 4383, 20},
        {"GroupTag", 4403, 20},
        {"QuickKeys", 4423, 8},
        {"Reserved1", 4431, 2},
        {"CompleteQuest", 4433, 4},
        {"CurrentQuest", 4437, 4},
        {"QuestStr", 4441, 20},
        {"FirstQuest", 4461, 4},
        {"JobKind", 4465, 1},
        {"PayData", 4466, 61},
        {"Reserved2", 4527, 5},
    };
    return fields;
}

size_t RecordOffset(std::string_view field) {
    for (const auto& f : RecordFields())
        if (field == f.Name) return f.Offset;
    // The view need not end in a zero, so its length is passed along with the pointer.
    std::fprintf(stderr, "unknown record field %.*s\n", int(field.size()), field.data());
    std::abort();
}

std::vector<uint8_t> BuildFullRecord(const FullCharacter& c) {
    // Name, ServerId, X, Y, MasterName and PayData are not written below; they stay as the login
    // record has them.
    std::vector<uint8_t> r = BuildCharacterRecord(c.Login);
    const auto at = [](const char* name) { return RecordOffset(name); };
    PutText(r, at("Password"), 10, c.Password);
    PutNum(r, at("GroupKey"), c.GroupKey);
    PutText(r, at("GuildName"), 20, c.GuildName);
    PutText(r, at("LastDate"), 24, c.LastDate);
    PutText(r, at("Sex"), 6, c.Sex);
    // Fourteen 4-byte values fill 107 to 162, right up to Pools at 163.
    for (size_t i = 0; i < c.Exp.size(); ++i) PutNum(r, at("Exp") + 4 * i, c.Exp[i]);
    for (size_t i = 0; i < c.Pools.size(); ++i) PutNum(r, at("Pools") + 4 * i, c.Pools[i]);
    for (size_t i = 0; i < c.BasicMagicExp.size(); ++i) PutNum(r, at("BasicMagicExp") + 4 * i, c.BasicMagicExp[i]);
    // A magic entry takes 24 bytes: 20 of name and 4 of SkillExp.
    for (size_t i = 0; i < c.BasicMagic.size(); ++i) PutMagic(r, at("BasicMagicArr") + 24 * i, c.BasicMagic[i]);
    for (size_t i = 0; i < c.HaveMagic.size(); ++i) PutMagic(r, at("HaveMagicArr") + 24 * i, c.HaveMagic[i]);
    for (size_t i = 0; i < c.RiseMagic.size(); ++i) PutMagic(r, at("HaveRiseMagicArr") + 24 * i, c.RiseMagic[i]);
    for (size_t i = 0; i < c.PalmMagic.size(); ++i) PutMagic(r, at("HavePalmMagicArr") + 24 * i, c.PalmMagic[i]);
    for (size_t i = 0; i < c.Wear.size(); ++i) PutItem(r, at("WearItemArr") + 32 * i, c.Wear[i], false);
    for (size_t i = 0; i < c.Have.size(); ++i) PutItem(r, at("HaveItemArr") + 32 * i, c.Have[i], false);
    for (size_t i = 0; i < c.Job.size(); ++i) PutItem(r, at("JobItemArr") + 32 * i, c.Job[i], false);
    for (size_t i = 0; i < c.Market.size(); ++i) PutItem(r, at("MarketItemArr") + 36 * i, c.Market[i], true);
    PutText(r, at("ServerTag"), 20, c.ServerTag);
    PutText(r, at("GroupTag"), 20, c.GroupTag);
    std::memcpy(&r[at("QuickKeys")], c.QuickKeys.data(), 8);
    std::memcpy(&r[at("Reserved1")], c.Reserved1.data(), 2);
    PutNum(r, at("CompleteQuest"), c.CompleteQuest);
    PutNum(r, at("CurrentQuest"), c.CurrentQuest);
    PutText(r, at("QuestStr"), 20, c.QuestStr);
    PutNum(r, at("FirstQuest"), c.FirstQuest);
    r[at("JobKind")] = c.JobKind;
    std::memcpy(&r[at("Reserved2")], c.Reserved2.data(), 5);
    return r;
}

FullCharacter DemoCharacter(std::string_view name) {
    FullCharacter c;
    if (name != "Sojin" && name != "Bora" && name != "Hanul" && name != "Doyun") return c;
    c.Login.Name = std::string(name);
    c.Login.Account = "acct" + std::string(name);
    const bool male = name == "Hanul" || name == "Doyun";
    c.Sex = Cp949FromUtf8(male ? "남" : "여");
    c.GroupKey = 109;
    // Worn entries hold the slots 7, 8, 2, 6, 4, 1, 3, 9 in that order.
    c.Wear[2].Name = Cp949FromUtf8("무명옷");  // slot 2, the robe
    c.Wear[7].Name = Cp949FromUtf8("목검");    // slot 9, the weapon
    size_t slot = 0;
    // Puts each item in the next free slot, so the order of the calls decides the slots: GOLD gets
    // 0, ANNAESEO 6, and the extras of one character start at 7. Nothing checks against the 30
    // slots.
    auto give = [&](std::string item, int32_t count, uint16_t durability = 0) {
        RecordItem entry;
        entry.Name = std::move(item);
        entry.Count = count;
        entry.MaxDurability = entry.CurDurability = durability;
        c.Have[slot++] = entry;
    };
    give("GOLD", 10000);
    give(Cp949FromUtf8("약초환"), 5);
    for (const char* item : {"통행증", "부적", "물통", "쌈지"}) give(Cp949FromUtf8(item), 1);
    give("ANNAESEO", 1);
    if (name == "Bora") {
        give(Cp949FromUtf8("금화"), 40);
        c.GuildName = "Cheongryong";
    } else if (name == "Hanul") {
        c.GuildName = "Cheongryong";
    } else if (name == "Doyun") {
        c.JobKind = 4;
        give(Cp949FromUtf8("문파초석"), 1);
        give("POJOLPAE", 1);
        give(Cp949FromUtf8("곡괭이"), 1, 500);
        give(Cp949FromUtf8("철광석"), 3);
    }
    return c;
}

FullCharacter DistinctCharacter(std::string name) {
    FullCharacter c;
    c.Login.Name = std::move(name);
    c.Login.Account = "distinct";
    c.Login.Ip = "10.1.2.3";
    c.Login.PayKind = 2;
    c.Login.PayEndTime = 45000.5;
    c.Login.PayReportText = "pay";
    c.Login.PayReportNumber = 77;
    c.Login.ServerId = 1;
    c.Login.X = 0x0151;
    c.Login.Y = 0x0152;
    c.Password = "1234";
    c.GuildName = "GuildX";
    c.LastDate = "1999-01-01";
    c.Sex = Cp949FromUtf8("남");
    c.ServerTag = "tagS";
    c.GroupTag = "tagG";
    c.QuestStr = "quest";
    c.GroupKey = 0x0203;
    // Numbers from a counter whose four bytes are all different and never zero.
    uint32_t n = 0x01020304;
    auto next = [&n]() {
        n += 0x04040404;
        return int32_t(n);
    };
    for (auto& v : c.Exp) v = next();
    for (auto& v : c.Pools) v = next();
    for (auto& v : c.BasicMagicExp) v = next();
    int k = 0;
    // The counter k runs on through all the arrays, so no two names share a number: B0 to B9, M10
    // to M39, R40 to R69, P70 to P99. Reordering the calls renames the entries.
    auto magics = [&](auto& arr, const char* prefix) {
        for (auto& m : arr) m = {prefix + std::to_string(k++), next()};
    };
    magics(c.BasicMagic, "B");
    magics(c.HaveMagic, "M");
    magics(c.RiseMagic, "R");
    magics(c.PalmMagic, "P");
    // Continues the same numbering, from W100 to K152. Since k has already moved on when the bytes
    // are set, W100 gets color 101, upgrade 102 and attribute 103; the last item reaches 155,
    // which still fits a byte.
    auto items = [&](auto& arr, const char* prefix) {
        for (auto& it : arr) {
            it.Name = prefix + std::to_string(k++);
            it.Count = next();
            it.Color = uint8_t(k);
            it.MaxDurability = uint16_t(next());
            it.CurDurability = uint16_t(next());
            it.Upgrade = uint8_t(k + 1);
            it.AddAttrib = uint8_t(k + 2);
            // Set on every item, but only the market entries carry it into the record.
            it.Price = next();
        }
    };
    items(c.Wear, "W");
    items(c.Have, "I");
    items(c.Job, "J");
    items(c.Market, "K");
    c.QuickKeys = {11, 12, 13, 14, 15, 16, 17, 18};
    c.Reserved1 = {0xA1, 0xA2};
    c.Reserved2 = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    c.CompleteQuest = next();
    c.CurrentQuest = next();
    c.FirstQuest = next();
    c.JobKind = 3;
    return c;
}

}  // namespace harness
