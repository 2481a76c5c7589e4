// The character record: layout against the harness's own table, in-place reads and writes,
// text cuts and the text forms of entries.
#include "harness/CharacterRecord.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace DBRecordLayout;

namespace {
TDBRecord ToRecord(const std::vector<uint8_t>& bytes) {
    TDBRecord r{};
    // Copies a full record's length whatever the vector holds, so the bytes given must be at least
    // that many.
    std::memcpy(r.data(), bytes.data(), r.size());
    return r;
}

// Writes every field the player may write with the value it reads.
void WriteBackEverything(TDBRecordAccess& a) {
    // Name, master name, sex and the two tags are not written here; the tests only read them.
    a.SetPassword(a.Password());
    a.SetGroupKey(a.GroupKey());
    a.SetGuildName(a.GuildName());
    a.SetLastDate(a.LastDate());
    a.SetServerId(a.ServerId());
    a.SetX(a.X());
    a.SetY(a.Y());
    for (int32_t i = 0; i < int32_t(kExpCount); ++i) a.SetExp(i, a.Exp(i));
    for (int32_t i = 0; i < int32_t(kPoolCount); ++i) a.SetCurPool(i, a.CurPool(i));
    for (int32_t i = 0; i < int32_t(kBasicMagicCount); ++i) a.SetBasicMagicExp(i, a.BasicMagicExp(i));
    // All arrays are walked to 30 although some are shorter: basic magic has 10 entries, worn
    // items 8 and job items 5. Past its end an array reads empty and ignores the write, so the
    // extra passes must change nothing either.
    for (auto arr : {TRecordMagicArr::Basic, TRecordMagicArr::Have, TRecordMagicArr::Rise, TRecordMagicArr::Palm})
        for (int32_t i = 0; i < 30; ++i) a.SetMagic(arr, i, a.Magic(arr, i));
    for (auto arr : {TRecordItemArr::Wear, TRecordItemArr::Have, TRecordItemArr::Job})
        for (int32_t i = 0; i < 30; ++i) a.SetItem(arr, i, a.Item(arr, i));
    for (int32_t i = 0; i < int32_t(kMarketCount); ++i) a.SetMarketItem(i, a.MarketItem(i));
    a.SetQuickKeys(a.QuickKeys());
    a.SetCompleteQuest(a.CompleteQuest());
    a.SetCurrentQuest(a.CurrentQuest());
    a.SetFirstQuest(a.FirstQuest());
    a.SetQuestStr(a.QuestStr());
    a.SetJobKind(a.JobKind());
}
}  // namespace

TEST(RecordLayout, OffsetsAgreeWithTheHarnessTable) {
    // The order matters: the loop below expects each field to start where the one listed before it
    // ends, beginning at 0.
    const std::pair<const char*, size_t> ours[] = {
        {"Name", kName},
        {"MasterName", kMasterName},
        {"Password", kPassword},
        {"GroupKey", kGroupKey},
        {"GuildName", kGuildName},
        {"LastDate", kLastDate},
        {"Sex", kSex},
        {"ServerId", kServerId},
        {"X", kX},
        {"Y", kY},
        {"Exp", kLightExp},
        {"Pools", kCurPools},
        {"BasicMagicExp", kBasicMagicExp},
        {"BasicMagicArr", kBasicMagicArr},
        {"WearItemArr", kWearItemArr},
        {"HaveItemArr", kHaveItemArr},
        {"HaveMagicArr", kHaveMagicArr},
        {"HaveRiseMagicArr", kHaveRiseMagicArr},
        {"HavePalmMagicArr", kHavePalmMagicArr},
        {"JobItemArr", kJobItemArr},
        {"MarketItemArr", kMarketItemArr},
        {"ServerTag", kServerTag},
        {"GroupTag", kGroupTag},
        {"QuickKeys", kQuickKeys},
        {"Reserved1", kReserved1},
        {"CompleteQuest", kCompleteQuest},
        {"CurrentQuest", kCurrentQuest},
        {"QuestStr", kQuestStr},
        {"FirstQuest", kFirstQuest},
        {"JobKind", kJobKind},
        {"PayData", kPayData},
        {"Reserved2", kReserved2},
    };
    // Equal counts make a field added to only one of the two tables fail here, where the loop
    // would not look for it.
    ASSERT_EQ(std::size(ours), harness::RecordFields().size());
    size_t end = 0;
    for (const auto& [name, offset] : ours) {
        SCOPED_TRACE(name);
        EXPECT_EQ(harness::RecordOffset(name), offset);
        EXPECT_EQ(offset, end);  // packed: every field follows the one before
        // The width comes from the harness table and moves the end on to where the next field must
        // begin.
        for (const auto& f : harness::RecordFields())
            if (std::string_view(f.Name) == name) end = f.Offset + f.Width;
    }
    // The last field must end exactly at the record's size, which leaves no unlisted bytes behind
    // it.
    EXPECT_EQ(end, kDBRecordSize);
}

TEST(RecordLayout, EveryFieldReadsWhatTheHarnessWrote) {
    const harness::FullCharacter c = harness::DistinctCharacter("Distinct");
    TDBRecord rec = ToRecord(harness::BuildFullRecord(c));
    TDBRecordAccess a(rec);
    EXPECT_EQ(a.Name(), "Distinct");
    // The master name is expected in lower case, unlike the name it goes with.
    EXPECT_EQ(a.MasterName(), "distinct");
    EXPECT_EQ(a.Password(), c.Password);
    EXPECT_EQ(a.GroupKey(), c.GroupKey);
    EXPECT_EQ(a.GuildName(), c.GuildName);
    EXPECT_EQ(a.LastDate(), c.LastDate);
    EXPECT_EQ(a.Sex(), c.Sex);
    EXPECT_EQ(a.ServerId(), c.Login.ServerId);
    EXPECT_EQ(a.X(), c.Login.X);
    EXPECT_EQ(a.Y(), c.Login.Y);
    for (int32_t i = 0; i < int32_t(kExpCount); ++i) EXPECT_EQ(a.Exp(i), c.Exp[size_t(i)]) << i;
    for (int32_t i = 0; i < int32_t(kPoolCount); ++i) EXPECT_EQ(a.CurPool(i), c.Pools[size_t(i)]) << i;
    // RUNNING and BREATHNG keep their record places, 239 and 235.
    EXPECT_EQ(a.BasicMagicExp(7), c.BasicMagicExp[7]);
    EXPECT_EQ(a.BasicMagicExp(8), c.BasicMagicExp[8]);
    // These two arrays are compared in all 30 slots. For the other arrays below, the last slot
    // stands for the rest: a wrong start or entry size would move it the furthest.
    for (int32_t i = 0; i < 30; ++i) {
        const auto& m = c.PalmMagic[size_t(i)];
        EXPECT_EQ(a.Magic(TRecordMagicArr::Palm, i).Name, m.Name);
        EXPECT_EQ(a.Magic(TRecordMagicArr::Palm, i).SkillExp, m.SkillExp);
        const auto& it = c.Have[size_t(i)];
        const TDBItemData got = a.Item(TRecordItemArr::Have, i);
        EXPECT_EQ(got.Name, it.Name);
        EXPECT_EQ(got.Count, it.Count);
        EXPECT_EQ(got.Color, it.Color);
        EXPECT_EQ(got.MaxDurability, it.MaxDurability);
        EXPECT_EQ(got.CurDurability, it.CurDurability);
        EXPECT_EQ(got.Upgrade, it.Upgrade);
        EXPECT_EQ(got.AddAttrib, it.AddAttrib);
    }
    EXPECT_EQ(a.Magic(TRecordMagicArr::Basic, 9).Name, c.BasicMagic[9].Name);
    EXPECT_EQ(a.Magic(TRecordMagicArr::Rise, 29).SkillExp, c.RiseMagic[29].SkillExp);
    EXPECT_EQ(a.Item(TRecordItemArr::Wear, 7).Name, c.Wear[7].Name);
    EXPECT_EQ(a.Item(TRecordItemArr::Job, 4).Count, c.Job[4].Count);
    EXPECT_EQ(a.MarketItem(9).Price, c.Market[9].Price);
    EXPECT_EQ(a.MarketItem(9).Item.AddAttrib, c.Market[9].AddAttrib);
    EXPECT_EQ(a.ServerTag(), c.ServerTag);
    EXPECT_EQ(a.GroupTag(), c.GroupTag);
    EXPECT_EQ(a.QuickKeys(), c.QuickKeys);
    EXPECT_EQ(a.CompleteQuest(), c.CompleteQuest);
    EXPECT_EQ(a.CurrentQuest(), c.CurrentQuest);
    EXPECT_EQ(a.QuestStr(), c.QuestStr);
    EXPECT_EQ(a.FirstQuest(), c.FirstQuest);
    EXPECT_EQ(a.JobKind(), c.JobKind);
    // Indexes outside an array read empty and write nothing.
    EXPECT_EQ(a.Exp(14), 0);
    EXPECT_EQ(a.Item(TRecordItemArr::Wear, 8).Name, "");
    EXPECT_EQ(a.Magic(TRecordMagicArr::Basic, 10).Name, "");
    // The three writes below aim just outside their arrays. The record is packed, so a missing
    // bound check would damage a neighbour: job item 5 would land in the market items, and basic
    // magic -1 in the experience values before that array. Comparing the whole record catches
    // either.
    const TDBRecord before = rec;
    a.SetItem(TRecordItemArr::Job, 5, TDBItemData{"X", 1});
    a.SetMagic(TRecordMagicArr::Basic, -1, TDBMagicData{"X", 1});
    a.SetMarketItem(10, TDBMarketItemData{});
    EXPECT_EQ(rec, before);
}

TEST(RecordLayout, WritingBackWhatWasReadChangesNoByte) {
    std::vector<harness::FullCharacter> characters = {harness::DistinctCharacter("Distinct")};
    for (const char* name : {"Sojin", "Bora", "Hanul", "Doyun"}) characters.push_back(harness::DemoCharacter(name));
    for (const auto& c : characters) {
        SCOPED_TRACE(c.Login.Name);
        // An empty character would come through the round trip unchanged and prove little, so a
        // name that yields none must stop the test.
        ASSERT_FALSE(c.Login.Name.empty());
        TDBRecord rec = ToRecord(harness::BuildFullRecord(c));
        const TDBRecord before = rec;
        TDBRecordAccess a(rec);
        // Text setters fill the rest of their field with zeros, so equality also needs the built
        // record to hold zeros behind each text. Numbers must come back at full width and sign.
        WriteBackEverything(a);
        EXPECT_EQ(rec, before);
    }
}

TEST(RecordLayout, DemoCharactersHoldTheirItems) {
    TDBRecord rec = ToRecord(harness::BuildFullRecord(harness::DemoCharacter("Doyun")));
    TDBRecordAccess a(rec);
    EXPECT_EQ(a.Sex(), Cp949FromUtf8("남"));
    EXPECT_EQ(a.JobKind(), 4);
    EXPECT_EQ(a.Item(TRecordItemArr::Wear, 7).Name, Cp949FromUtf8("목검"));
    EXPECT_EQ(a.Item(TRecordItemArr::Have, 0).Name, "GOLD");
    // 10000 does not fit in one byte, so a count read too narrow would show here.
    EXPECT_EQ(a.Item(TRecordItemArr::Have, 0).Count, 10000);
    EXPECT_EQ(a.Item(TRecordItemArr::Have, 10).Name, Cp949FromUtf8("철광석"));
    EXPECT_EQ(a.Item(TRecordItemArr::Have, 10).Count, 3);
    // The accessor works on the record in place and keeps no copy, so the record has to be a named
    // variable that outlives the short-lived accessors below.
    TDBRecord bora = ToRecord(harness::BuildFullRecord(harness::DemoCharacter("Bora")));
    EXPECT_EQ(TDBRecordAccess(bora).Item(TRecordItemArr::Have, 7).Name, Cp949FromUtf8("금화"));
    EXPECT_EQ(TDBRecordAccess(bora).GuildName(), "Cheongryong");
}

TEST(RecordLayout, TextsAreCutInsideTheirField) {
    // This character takes two bytes in CP949, so a cut at an odd length could split it and leave
    // half a character.
    const std::string ga = Cp949FromUtf8("가");
    std::string korean;
    for (int i = 0; i < 12; ++i) korean += ga;  // 24 bytes
    // The 10th character would take bytes 18 and 19; only 19 bytes fit, so 9 characters stay.
    struct Case {
        const char* what;
        std::string text;
        // Where the field starts in the record and its full width, with the closing zero counted:
        // a width of 10 leaves 9 bytes for text.
        size_t at, width;
        // What must be left after the cut. It is also the point from which the test expects zeros
        // up to the field's end.
        std::string stored;
    };
    const Case cases[] = {
        {"guild ascii", std::string(30, 'g'), kGuildName, 20, std::string(19, 'g')},
        {"guild korean", korean, kGuildName, 20, korean.substr(0, 18)},
        {"password", "123456789012", kPassword, 10, "123456789"},
        {"date", std::string(40, 'd'), kLastDate, 24, std::string(23, 'd')},
        {"quest text", korean, kQuestStr, 20, korean.substr(0, 18)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDBRecord rec;
        // A filler other than zero makes both kinds of mistake visible: a tail that was not
        // cleared and a byte written outside the field.
        rec.fill(0x5A);
        TDBRecordAccess a(rec);
        // The offset picks the setter, so a case for another field needs its own line here;
        // without one the filler would be read back and the case would fail.
        if (c.at == kGuildName) a.SetGuildName(c.text);
        if (c.at == kPassword) a.SetPassword(c.text);
        if (c.at == kLastDate) a.SetLastDate(c.text);
        if (c.at == kQuestStr) a.SetQuestStr(c.text);
        EXPECT_EQ(ReadRecordText(rec.data() + c.at, c.width), c.stored);
        // The whole rest must be cleared, not just one closing byte: the Korean guild name stores
        // 18 bytes, so bytes 18 and 19 are both zero.
        for (size_t i = c.stored.size(); i < c.width; ++i) EXPECT_EQ(rec[c.at + i], 0) << i;
        // Looks at the byte before the field, so no case may use a field at offset 0, such as the
        // name.
        EXPECT_EQ(rec[c.at - 1], 0x5A);
        EXPECT_EQ(rec[c.at + c.width], 0x5A);
    }
    // An item name cut the same way leaves the count behind it alone.
    TDBRecord rec{};
    TDBRecordAccess a(rec);
    a.SetItem(TRecordItemArr::Have, 0, TDBItemData{korean, 7});
    // The item name also has room for 19 bytes, so 18 are kept here rather than half of a tenth
    // character.
    EXPECT_EQ(a.Item(TRecordItemArr::Have, 0).Name, korean.substr(0, 18));
    EXPECT_EQ(a.Item(TRecordItemArr::Have, 0).Count, 7);
}

TEST(RecordLayout, UnterminatedTextsReadOneByteShort) {
    TDBRecord rec;
    // No byte is zero, so no text has an end of its own and only the width can stop the reading.
    rec.fill('z');
    TDBRecordAccess a(rec);
    // The last byte of a field is taken as the place of the closing zero and never read as text:
    // 20 bytes give 19 characters, the password's 10 give 9.
    EXPECT_EQ(a.Name(), std::string(19, 'z'));
    EXPECT_EQ(a.Password(), std::string(9, 'z'));
    EXPECT_EQ(a.Sex(), std::string(5, 'z'));
    EXPECT_EQ(a.Item(TRecordItemArr::Have, 3).Name, std::string(19, 'z'));
    EXPECT_EQ(a.Magic(TRecordMagicArr::Have, 3).Name, std::string(19, 'z'));
}

TEST(RecordTextForms, FormatAndParse) {
    // The initialisers go name, count, colour, most durability, current durability, upgrade and
    // attribute. The text form puts colour before count, so 3 and 5 appear as 5:3.
    TDBItemData item{"MOKGEOM", 3, 5, 900, 450, 2, 7};
    EXPECT_EQ(ItemTextForm(item), "MOKGEOM:5:3:900:450:2:7");
    // The market form is the item form with the price added as an eighth part.
    EXPECT_EQ(MarketItemTextForm(TDBMarketItemData{item, 1200}), "MOKGEOM:5:3:900:450:2:7:1200");
    EXPECT_EQ(MagicTextForm(TDBMagicData{"FENCING", 1234}), "FENCING:1234");

    struct Case {
        const char* text;
        std::string name;
        int32_t count;
        uint8_t color;
        uint16_t maxDur, curDur;
        uint8_t upgrade, addAttrib;
        int32_t price;
    };
    // Out of range parts are treated by field. Durabilities are held to the nearest limit, so
    // 70000 gives 65535 and -5 gives 0. Upgrade and attribute keep their low byte, so 256 gives 0
    // and 257 gives 1. A count may be negative, a part that is no number reads 0, and a name of 26
    // letters keeps 19.
    const Case cases[] = {
        {"MOKGEOM:5:3:900:450:2:7:1200", "MOKGEOM", 3, 5, 900, 450, 2, 7, 1200},
        {"GOLD:0:10000", "GOLD", 10000, 0, 0, 0, 0, 0, 0},            // missing parts read 0
        {"A:x:-4:70000:1:256:257:9", "A", -4, 0, 65535, 1, 0, 1, 9},  // numbers cut to their field
        // A durability keeps to 0..65535: worn out stays worn out, a large one the most it can.
        {"B:1:1:100:-5", "B", 1, 1, 100, 0, 0, 0, 0},
        {"C:1:1:-1:65536", "C", 1, 1, 0, 65535, 0, 0, 0},
        {"D:1:1:65535:65535", "D", 1, 1, 65535, 65535, 0, 0, 0},
        {"", "", 0, 0, 0, 0, 0, 0, 0},
        {"::::::::", "", 0, 0, 0, 0, 0, 0, 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ:1:1", "ABCDEFGHIJKLMNOPQRS", 1, 1, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TDBMarketItemData m = ParseMarketItemTextForm(c.text);
        EXPECT_EQ(m.Item.Name, c.name);
        EXPECT_EQ(m.Item.Count, c.count);
        EXPECT_EQ(m.Item.Color, c.color);
        EXPECT_EQ(m.Item.MaxDurability, c.maxDur);
        EXPECT_EQ(m.Item.CurDurability, c.curDur);
        EXPECT_EQ(m.Item.Upgrade, c.upgrade);
        EXPECT_EQ(m.Item.AddAttrib, c.addAttrib);
        EXPECT_EQ(m.Price, c.price);
        // The item parser must take the same texts, including those with a price, and find the
        // same count; the eighth part does not disturb it.
        EXPECT_EQ(ParseItemTextForm(c.text).Count, c.count);
    }
    // A negative experience is kept as it is, and a part behind it is ignored.
    const TDBMagicData m = ParseMagicTextForm("BOWING:-5:junk");
    EXPECT_EQ(m.Name, "BOWING");
    EXPECT_EQ(m.SkillExp, -5);
    // The text form of what was parsed parses to the same entry.
    EXPECT_EQ(ItemTextForm(ParseItemTextForm(ItemTextForm(item))), ItemTextForm(item));
}
