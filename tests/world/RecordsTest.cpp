/*
 * Pins down the byte layout of the basic data record, the cutting of fixed-width text, the
 * numbering of object ids and the ordering of queued work. The record is written into a prefilled
 * buffer, checked at literal offsets, read back and written again to compare the bytes. Id tests
 * share global counters, so they reset them before and after. Work tests set the box's state by
 * hand to stand for work that is running.
 */
#include "platform/Cp949.h"
#include "world/BasicData.h"
#include "world/ObjectIds.h"
#include "world/WorkBox.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Low byte first: 0x34 followed by 0x12 reads as 0x1234.
uint16_t Le16(const uint8_t* b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(BasicData, WritesEveryFieldAtItsOffsetAndReadsItBack) {
    TBasicData d;
    // A made-up address that is not dereferenced here; it is nonzero so that the zero bytes
    // checked below prove the pointer was left out.
    d.Owner = reinterpret_cast<TBasicObject*>(uintptr_t(0x1234567890));
    d.Id = 10021;
    d.Race = RACE_MONSTER;
    d.State = 3;
    // The first and last elements pin both ends of an array: offsets 13 and 13 + 31 = 44. The
    // footprint values do the same for 166 to 205.
    d.Appearance[0] = 7;
    d.Appearance[31] = 9;
    d.Shape = 0x1234;
    d.Colour = 5;
    d.Dir = 6;
    d.X = 500;
    d.Y = 501;
    d.NextX = 502;
    d.NextY = 503;
    SetFixedText(d.Name, "RABBIT");
    SetFixedText(d.ViewName, "ViewRabbit");
    SetFixedText(d.GuildName, "Guild");
    SetFixedText(d.ShopTitle, "Shop");
    d.ClassKind = CLASS_MONSTER;
    d.LifePercent = 77;
    d.FootDx[0] = -1;
    d.FootDy[19] = 2;
    d.ShowAsPlayer = 0xA1B2C3D4;

    // Four spare bytes filled with 0xEE reveal a write past the record, and also any byte inside
    // it that the writer leaves untouched.
    uint8_t b[BasicDataLayout::kSize + 4];
    std::memset(b, 0xEE, sizeof b);
    WriteBasicData(d, b, sizeof b);
    EXPECT_EQ(b[210], 0xEE) << "nothing past 210 bytes";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], 0) << "no pointer bytes leave memory";
    EXPECT_EQ(Le16(b, 4), 10021);
    EXPECT_EQ(b[8], RACE_MONSTER);
    EXPECT_EQ(b[10], 3);
    EXPECT_EQ(b[13], 7);
    EXPECT_EQ(b[44], 9);
    EXPECT_EQ(Le16(b, 45), 0x1234);
    EXPECT_EQ(b[47], 5);
    EXPECT_EQ(Le16(b, 59), 6);
    EXPECT_EQ(Le16(b, 61), 500);
    EXPECT_EQ(Le16(b, 63), 501);
    EXPECT_EQ(Le16(b, 65), 502);
    EXPECT_EQ(Le16(b, 67), 503);
    // The text offsets follow from the field widths with their terminators: 69 + 19 = 88, 88 + 19
    // = 107, 107 + 38 = 145 and 145 + 19 = 164.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 69)), "RABBIT");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 88)), "ViewRabbit");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 107)), "Guild");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 145)), "Shop");
    EXPECT_EQ(b[164], CLASS_MONSTER);
    EXPECT_EQ(b[165], 77);
    EXPECT_EQ(b[166], 0xFF);
    EXPECT_EQ(b[205], 2);
    EXPECT_EQ(b[206], 0xD4);
    EXPECT_EQ(b[209], 0xA1);

    TBasicData r;
    ASSERT_TRUE(ReadBasicData(b, BasicDataLayout::kSize, r));
    uint8_t again[BasicDataLayout::kSize];
    WriteBasicData(r, again, sizeof again);
    // Compares all 210 bytes, gaps between fields included, so the writer has to fill those the
    // same way each time.
    EXPECT_EQ(0, std::memcmp(b, again, sizeof again));
    EXPECT_EQ(r.Owner, nullptr);
    EXPECT_FALSE(ReadBasicData(b, 209, r)) << "a short record is refused";
    // The refused read also clears the record, which held 10021 from the read before.
    EXPECT_EQ(r.Id, 0);
}

// With no zero byte anywhere, the last byte of each field is given up for the terminator: 19 bytes
// leave 18 characters and 38 leave 37.
TEST(BasicData, UnterminatedNameFieldsStayWithinTheirWidth) {
    uint8_t b[BasicDataLayout::kSize];
    std::memset(b, 'A', sizeof b);
    TBasicData r;
    ASSERT_TRUE(ReadBasicData(b, sizeof b, r));
    EXPECT_EQ(GetFixedText(r.Name), std::string(18, 'A'));
    EXPECT_EQ(GetFixedText(r.GuildName), std::string(37, 'A'));
}

TEST(BasicData, FootprintEndsAtTheFirstZeroPair) {
    TBasicData d;
    EXPECT_EQ(FootprintCount(d), 0u);
    // Pairs (1,0) and (0,1) each have one nonzero half and still count; (0,0) at index 2 ends the
    // list. When all pairs are filled there is no end mark and the count stops at the maximum.
    d.FootDx[0] = 1;
    d.FootDy[1] = 1;
    EXPECT_EQ(FootprintCount(d), 2u);
    for (size_t i = 0; i < kFootprintMax; ++i) d.FootDx[i] = 1;
    EXPECT_EQ(FootprintCount(d), kFootprintMax);
}

TEST(FixedText, CutsAtACharacterBoundary) {
    const std::string han = Cp949FromUtf8("가나다라마바사아자");  // 9 characters, 18 bytes
    char field[19];
    SetFixedText(field, han + "x");
    EXPECT_EQ(std::string(field), han);
    // 18 bytes fit beside the terminator, but a cut there would split the ninth character, so 1 +
    // 16 = 17 bytes are kept.
    const std::string odd = "a" + han;  // 19 bytes; the last character does not fit whole
    SetFixedText(field, odd);
    EXPECT_EQ(std::string(field), "a" + han.substr(0, 16));
    EXPECT_EQ(CutCp949("abc", 10), "abc");
    EXPECT_EQ(CutCp949(han, 1), "");
}

// The last digit gives the kind, and each kind counts up in tens on its own. Ids 1 and 9993 have
// fitting digits but lie below the first allocated ids, so they belong to no kind, while 0 and 10
// still pass as users.
TEST(ObjectIds, KindsAndFirstIds) {
    ResetObjectIdsForTest();
    EXPECT_EQ(AllocUserId(), 10000);
    EXPECT_EQ(AllocUserId(), 10010);
    EXPECT_EQ(AllocUserId(), 10020);
    EXPECT_EQ(AllocMonsterId(), 10001);
    EXPECT_EQ(AllocItemId(), 10002);
    EXPECT_EQ(AllocStaticItemId(), 10004);
    EXPECT_EQ(AllocDynamicObjectId(), 10005);
    struct Case {
        int32_t id;
        bool user, monster, item, call, stat, dyn;
    } cases[] = {
        {10001, false, true, false, false, false, false}, {10000, true, false, false, false, false, false},
        {0, true, false, false, false, false, false},     {10, true, false, false, false, false, false},
        {1, false, false, false, false, false, false},    {9993, false, false, false, false, false, false},
        {10013, false, false, false, true, false, false}, {10024, false, false, false, false, true, false},
        {10035, false, false, false, false, false, true}, {INT32_MIN, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsUserId(c.id), c.user) << c.id;
        EXPECT_EQ(IsMonsterId(c.id), c.monster) << c.id;
        EXPECT_EQ(IsItemId(c.id), c.item) << c.id;
        EXPECT_EQ(IsCallMonsterId(c.id), c.call) << c.id;
        EXPECT_EQ(IsStaticItemId(c.id), c.stat) << c.id;
        EXPECT_EQ(IsDynamicObjectId(c.id), c.dyn) << c.id;
    }
    ResetObjectIdsForTest();
}

TEST(ObjectIds, ARunOutCounterStartsOverAndSkipsIdsStillInUse) {
    ResetObjectIdsForTest();
    int32_t first = AllocItemId();  // 10002 stays in use
    int32_t second = AllocItemId();
    ReleaseObjectId(second);
    // INT32_MAX - 5 is 2147483642, which keeps the item digit 2 but leaves no room for another
    // step of ten, so the counter starts over at 10002.
    SetNextObjectIdForTest(ID_OBJECTITEM, INT32_MAX - 5);
    int32_t wrapped = AllocItemId();
    EXPECT_EQ(first, 10002);
    EXPECT_EQ(wrapped, 10012) << "10002 is live and skipped; 10012 was given back";
    EXPECT_TRUE(IsItemId(wrapped));
    ResetObjectIdsForTest();
}

TEST(WorkBox, PriorityOrderAndDisplacement) {
    TWorkBox box;
    auto work = [](uint8_t kind, uint8_t priority) {
        auto w = std::make_unique<TWorkSet>();
        w->Kind = kind;
        w->Priority = priority;
        return w;
    };
    box.AddWork(work(WK_GOTOXY, 0));
    box.State = TWorkBox::WS_RUN;
    // Work of higher priority displaces even the running entry, which stays queued behind it, and
    // the box goes back to waiting.
    box.AddWork(work(WK_SAY, 4));
    EXPECT_EQ(box.Current()->Kind, WK_SAY) << "a higher priority goes first";
    EXPECT_EQ(box.State, TWorkBox::WS_WAIT);
    box.AddWork(work(WK_SOUND, 4));
    EXPECT_EQ(box.At(1)->Kind, WK_SOUND) << "equal priority keeps the queuing order";
    EXPECT_EQ(box.At(2)->Kind, WK_GOTOXY);
    box.FinishWork();
    EXPECT_EQ(box.Count(), 3u) << "nothing finishes while no work runs";
    box.State = TWorkBox::WS_RUN;
    box.FinishWork();
    EXPECT_EQ(box.Current()->Kind, WK_SOUND);
    EXPECT_EQ(box.State, TWorkBox::WS_WAIT);
    box.AutoMode = 1;
    // Clearing drops the queued work but keeps the mode setting.
    box.Clear();
    EXPECT_EQ(box.Current(), nullptr);
    EXPECT_EQ(box.AutoMode, 1);
}

TEST(WorkBox, DueTimeCountsFromQueuing) {
    TWorkSet w;
    w.StartTick = 1000;
    w.Delay = 500;
    EXPECT_FALSE(w.IsDue(1499));
    EXPECT_TRUE(w.IsDue(1500));
    // From 0xFFFFFF00 it takes 256 ticks to wrap, so 500 are reached at 244 (0xF4): 0xF0 is too
    // early and 0x100 is due. Comparing absolute ticks would fail here.
    w.StartTick = 0xFFFFFF00u;  // across the tick wrap
    EXPECT_FALSE(w.IsDue(0xF0));
    EXPECT_TRUE(w.IsDue(0x100));
    w.AddString(std::string(100, 'a'));
    EXPECT_EQ(w.GetArg(0).Text.size(), TWorkSet::kMaxText);
    // An index past the stored arguments yields an empty one with a zero integer.
    EXPECT_EQ(w.GetArg(5).Integer, 0);
}

}  // namespace
