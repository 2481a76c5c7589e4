// The server message readers: every code at its exact size, one byte short and one byte over;
// hand-made bodies with distinct values for the fields' places; both forms of code 50; and
// bodies no client should accept.
#include "harness/ClientMessages.h"
#include "harness/ServerMessages.h"

#include <gtest/gtest.h>

namespace {

using harness::Body;
using harness::RawBody;
namespace sm = harness::sm;

// A body of the row's layout, all zero but the code (and the confirm kind that picks a form),
// ending in a word string of `textLength` bytes when the layout has one.
Body LayoutBody(const harness::ServerCodeInfo& row, size_t textLength = 0) {
    // FixedSize leaves out the length word, unlike MinSize in the client's kind table. With a text
    // of 3 bytes the body is therefore FixedSize + 2 + 3 bytes long.
    Body b(row.FixedSize, 0);
    b[0] = row.Code;
    // Code 50 has two rows, and the second byte decides which form the reader picks. Left at zero,
    // the row without a word string would be read as the other form.
    if (row.Code == sm::ShowWindow && !row.EndsInWordString) b[1] = sm::kGuildMagicConfirmKind;
    if (row.EndsInWordString) {
        b.push_back(uint8_t(textLength));
        b.push_back(uint8_t(textLength >> 8));
        b.insert(b.end(), textLength, 'x');
    }
    return b;
}

// Walks the whole table, so a new row is covered without a new test as long as its sizes are
// right; only the count below needs changing.
TEST(ServerMessages, EveryCodeExactShortAndOverlong) {
    ASSERT_EQ(harness::ServerCodes().size(), 60u);  // 59 codes, code 50 twice
    for (const auto& row : harness::ServerCodes()) {
        SCOPED_TRACE(row.Name);
        // Three bytes of text mean that the short body below loses a text byte and keeps its
        // length word whole.
        Body exact = LayoutBody(row, row.EndsInWordString ? 3 : 0);
        auto r = harness::ReadServerMessage(exact);
        EXPECT_FALSE(harness::Failed(r));
        EXPECT_EQ(harness::CodeOf(r), row.Code);
        EXPECT_EQ(harness::As<harness::SmUnknown>(r), nullptr);

        Body shortBody(exact.begin(), exact.end() - 1);
        EXPECT_TRUE(harness::Failed(harness::ReadServerMessage(shortBody)));
        // A failed read still reports its code. This needs every row to be at least two bytes
        // long, since a one-byte body cut short would have no code left.
        EXPECT_EQ(harness::CodeOf(harness::ReadServerMessage(shortBody)), row.Code);
        Body overlong = exact;
        overlong.push_back(0);
        // One trailing zero is enough to fail, so the reader has to account for every byte and not
        // just find its fields.
        EXPECT_TRUE(harness::Failed(harness::ReadServerMessage(overlong)));
        // A word string whose length says more than the body holds.
        if (row.EndsInWordString) {
            Body lying = LayoutBody(row, 3);
            // The length word sits right after the fixed part. Both bytes at 0xFF declare 65535
            // bytes of text where 3 follow.
            lying[row.FixedSize] = 0xFF;
            lying[row.FixedSize + 1] = 0xFF;
            EXPECT_TRUE(harness::Failed(harness::ReadServerMessage(lying)));
        }
    }
}

// Each body is built field by field in wire order. The read result stays in a named variable
// because As returns a pointer into it.
TEST(ServerMessages, HandMadeBodies) {
    Body feature(51);
    // Byte i holds i + 3, so the first is 3, which Race() must return, and the last, at index 50,
    // is 53.
    for (size_t i = 0; i < feature.size(); ++i) feature[i] = uint8_t(i + 3);
    RawBody show(sm::Show);
    // The name takes 17 bytes of a 60-byte field, so 43 zeros fill the rest. A wrong fill would
    // shift the direction, the position and all that follows.
    show.U32(10007).Bytes("Hanul,Cheongryong").Fill(60 - 17).U16(4).U16(501).U16(502);
    show.Bytes(std::string(feature.begin(), feature.end())).WordString(4, "shop");
    const auto s = harness::ReadServerMessage(show.Take());
    const auto* rs = harness::As<harness::SmShow>(s);
    ASSERT_NE(rs, nullptr);
    EXPECT_FALSE(rs->Failed);
    EXPECT_EQ(rs->Id, 10007u);
    EXPECT_EQ(rs->Name, "Hanul,Cheongryong");
    EXPECT_EQ(rs->Dir, 4);
    EXPECT_EQ(rs->X, 501);
    EXPECT_EQ(rs->Y, 502);
    EXPECT_EQ(rs->Race(), 3);
    EXPECT_EQ(rs->Feature[50], 53);
    EXPECT_EQ(rs->ShopTitle, "shop");

    RawBody map(sm::NewMap);
    // Each name here has a 19-byte field: "town" is 4 + 15, "Doyun" 5 + 14, "obj" 3 + 16.
    map.Bytes("town").Fill(15).Bytes("Doyun").Fill(14).U32(0x01020304).U16(420).U16(579);
    map.Bytes("obj").Fill(16).Bytes("til").Fill(16).Bytes("rof").Fill(16).U8(1).U8(0);
    const auto m = harness::ReadServerMessage(map.Take());
    const auto* rm = harness::As<harness::SmNewMap>(m);
    ASSERT_NE(rm, nullptr);
    EXPECT_FALSE(rm->Failed);
    EXPECT_EQ(rm->MapName, "town");
    EXPECT_EQ(rm->ViewName, "Doyun");
    EXPECT_EQ(rm->Id, 0x01020304u);
    EXPECT_EQ(rm->X, 420);
    EXPECT_EQ(rm->Y, 579);
    EXPECT_EQ(rm->RofName, "rof");
    EXPECT_EQ(rm->Dark, 1);

    const auto say = harness::ReadServerMessage(RawBody(sm::Say).U32(10007).U8(0).WordString(6, "Hanul:").Take());
    ASSERT_NE(harness::As<harness::SmSay>(say), nullptr);
    EXPECT_FALSE(harness::Failed(say));
    EXPECT_EQ(harness::As<harness::SmSay>(say)->Id, 10007u);
    EXPECT_EQ(harness::As<harness::SmSay>(say)->Text, "Hanul:");

    const auto ka = harness::ReadServerMessage(RawBody(sm::KeepAlive).U32(3).U32(0x00A0B0C0).Take());
    ASSERT_NE(harness::As<harness::SmKeepAlive>(ka), nullptr);
    EXPECT_EQ(harness::As<harness::SmKeepAlive>(ka)->Sequence, 3u);
    EXPECT_EQ(harness::As<harness::SmKeepAlive>(ka)->ServerTick, 0x00A0B0C0u);

    RawBody dyn(sm::ShowDynamicObject);
    dyn.U32(10005).Bytes("door").Fill(15).U16(7).U16(8).U16(900).U8(2).U16(1).U16(6);
    // Dx and Dy are runs of 20 bytes each, three values and 17 zeros. The 0xFF is expected back as
    // the raw byte, not as -1.
    dyn.U8(1).U8(2).U8(3).Fill(17).U8(0xFF).U8(0).U8(1).Fill(17);
    const auto d = harness::ReadServerMessage(dyn.Take());
    const auto* rd = harness::As<harness::SmShowDynamicObject>(d);
    ASSERT_NE(rd, nullptr);
    EXPECT_FALSE(rd->Failed);
    EXPECT_EQ(rd->Shape, 900);
    EXPECT_EQ(rd->Frame, 2);
    EXPECT_EQ(rd->NextY, 6);
    EXPECT_EQ(rd->Dx[2], 3);
    EXPECT_EQ(rd->Dy[0], 0xFF);
    EXPECT_EQ(rd->Dy[2], 1);

    RawBody ex(sm::ExchangeWindow);
    // Shapes count up from 100 and colours from 1, so the last shape is 107 and the first colour
    // 1; a reader off by one element would show a neighbour's value.
    for (uint16_t i = 0; i < 8; ++i) ex.U16(uint16_t(100 + i));
    for (uint8_t i = 0; i < 8; ++i) ex.U8(uint8_t(i + 1));
    ex.U8(1).U8(0).WordString(4, "a,b,");
    const auto e = harness::ReadServerMessage(ex.Take());
    const auto* re = harness::As<harness::SmExchangeWindow>(e);
    ASSERT_NE(re, nullptr);
    EXPECT_FALSE(re->Failed);
    EXPECT_EQ(re->Shapes[7], 107);
    EXPECT_EQ(re->Colors[0], 1);
    EXPECT_EQ(re->OwnOk, 1);
    EXPECT_EQ(re->Text, "a,b,");

    RawBody shoot(sm::Shoot);
    // Zero bytes stand around the 9, 8 and 7, so a reader that is one byte off gets 0 for the
    // image, speed or type.
    shoot.U32(10007).U32(10011).U16(5).U16(6).U8(0).U8(0).U8(9).U8(0).U8(8).U8(0).U8(0).U8(7);
    shoot.U16(0).U8(0).U16(1234).U8(1);
    const auto sh = harness::ReadServerMessage(shoot.Take());
    const auto* rsh = harness::As<harness::SmShoot>(sh);
    ASSERT_NE(rsh, nullptr);
    EXPECT_FALSE(rsh->Failed);
    EXPECT_EQ(rsh->TargetId, 10011u);
    EXPECT_EQ(rsh->BowImage, 9);
    EXPECT_EQ(rsh->BowSpeed, 8);
    EXPECT_EQ(rsh->BowType, 7);
    EXPECT_EQ(rsh->Effect, 1234);
    EXPECT_EQ(rsh->EffectKind, 1);

    RawBody trade(sm::TradeWindow);
    // Both texts again fill 19 bytes, 4 + 15 and 3 + 16, before the 32-bit image number.
    trade.U8(3).Bytes("Shop").Fill(15).Bytes("z27").Fill(16).U32(40).WordString(3, "cap");
    const auto t = harness::ReadServerMessage(trade.Take());
    const auto* rt = harness::As<harness::SmTradeWindow>(t);
    ASSERT_NE(rt, nullptr);
    EXPECT_FALSE(rt->Failed);
    EXPECT_EQ(rt->ListKind, 3);
    EXPECT_EQ(rt->ShapeText, "z27");
    EXPECT_EQ(rt->Image, 40u);
    EXPECT_EQ(rt->Caption, "cap");
}

// The confirm kind in the second byte selects between a window with caption and text and a guild
// window with a list of limits.
TEST(ServerMessages, TwoFormsOfCodeFifty) {
    const auto window = harness::ReadServerMessage(
        RawBody(sm::ShowWindow).U8(8).U8(3).Bytes("Agree").Fill(14).WordString(2, "ok").Take());
    const auto* w = harness::As<harness::SmShowWindow>(window);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Failed);
    EXPECT_EQ(w->ConfirmKind, 8);
    EXPECT_EQ(w->SubKind, 3);
    EXPECT_EQ(w->Caption, "Agree");
    EXPECT_EQ(w->Text, "ok");

    RawBody guild(sm::ShowWindow);
    guild.U8(sm::kGuildMagicConfirmKind);
    // Fifteen limits of two bytes after the code and confirm kind make 2 + 30 = 32 bytes. The 48
    // occurs once, at index 7, so reading it there proves the position.
    for (uint16_t limit : {50, 50, 50, 50, 20, 20, 20, 48, 40, 40, 40, 20, 20, 20, 20}) guild.U16(limit);
    const Body guildBody = guild.Take();
    ASSERT_EQ(guildBody.size(), 32u);
    const auto g = harness::ReadServerMessage(guildBody);
    const auto* rg = harness::As<harness::SmGuildMagicWindow>(g);
    ASSERT_NE(rg, nullptr);
    EXPECT_FALSE(rg->Failed);
    EXPECT_EQ(rg->Code, sm::ShowWindow);
    EXPECT_EQ(rg->Limits[7], 48);
    EXPECT_EQ(rg->Limits[14], 20);
    // Confirm kind 14 with a word string behind it is a guild form of the wrong size.
    const auto mixed = harness::ReadServerMessage(
        RawBody(sm::ShowWindow).U8(sm::kGuildMagicConfirmKind).U8(0).Fill(19).WordString(0, "").Take());
    // The type follows from the confirm kind alone, before the size is judged. This body has 24
    // bytes instead of 32, so it comes back as a guild window that failed.
    EXPECT_NE(harness::As<harness::SmGuildMagicWindow>(mixed), nullptr);
    EXPECT_TRUE(harness::Failed(mixed));
}

TEST(ServerMessages, BodiesNoClientAccepts) {
    struct Case {
        const char* what;
        Body body;
    };
    // A fixed text field must contain a zero, so one filled to its last byte with letters fails.
    // In the last row the fixed part and length word of Say take 8 bytes, and 8 + 4089 = 4097 is
    // one too many; the 4088 used further down makes exactly 4096.
    const Case cases[] = {
        {"empty", {}},
        {"unknown code 14", {14, 0, 0}},
        {"market code 77", {77}},
        {"code 0", {0, 1, 2}},
        {"a text field without its zero", RawBody(sm::PowerGrade).Fill(19, 'a').U16(1).Take()},
        {"a name field without its zero", RawBody(sm::Show).U32(1).Fill(60, 'a').Fill(57).U16(0).Take()},
        {"a body past 4096 bytes", RawBody(sm::Say).U32(1).U8(0).WordString(4089, std::string(4089, 'x')).Take()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(harness::Failed(harness::ReadServerMessage(c.body)));
    }
    // An unknown code gives an SmUnknown that counts as failed but still carries the code, so a
    // caller can report what arrived.
    EXPECT_NE(harness::As<harness::SmUnknown>(harness::ReadServerMessage(Body{14})), nullptr);
    EXPECT_EQ(harness::CodeOf(harness::ReadServerMessage(Body{77})), 77);
    // The largest body there may be still reads.
    EXPECT_FALSE(harness::Failed(
        harness::ReadServerMessage(RawBody(sm::Say).U32(1).U8(0).WordString(4088, std::string(4088, 'x')).Take())));
}

// The first two bytes are a size, low byte first, that counts what follows it: 3 for the code and
// two more bytes. A size one too high or one too low fails, and so does a payload too short to
// hold the size word.
TEST(ServerMessages, FramedPayloadChecksItsSizeWord) {
    EXPECT_FALSE(harness::Failed(harness::ReadFramedServerMessage({3, 0, sm::AutoAttack, 1, 0})));
    EXPECT_TRUE(harness::Failed(harness::ReadFramedServerMessage({4, 0, sm::AutoAttack, 1, 0})));
    EXPECT_TRUE(harness::Failed(harness::ReadFramedServerMessage({2, 0, sm::AutoAttack, 1, 0})));
    EXPECT_TRUE(harness::Failed(harness::ReadFramedServerMessage({1})));
}

}  // namespace
