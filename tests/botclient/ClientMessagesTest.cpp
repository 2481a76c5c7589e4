// The client message writers: golden bodies of every kind, the cuts that keep a body within
// 4096 bytes, and the kind table the hostile tests and the fuzz corpus read.
#include "harness/ClientMessages.h"

#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using harness::Body;
namespace cm = harness::cm;

// Compares each client writer's output with bytes laid out by hand, so a field that moves, changes
// width or flips its byte order fails under its row's name. Numbers go out low byte first: 0x0102
// must arrive as 2, 1.
TEST(ClientMessages, GoldenBodies) {
    const harness::ClickData click{3, 5, 0x11223344, 0x0102, 0x0304, 0x0506};
    const Body clickTail = {3, 5, 0x44, 0x33, 0x22, 0x11, 2, 1, 4, 3, 6, 5};
    // The tail is taken by value, so the three click-shaped rows can share clickTail and differ
    // only in the leading kind byte.
    auto with = [](uint8_t kind, Body tail) {
        tail.insert(tail.begin(), kind);
        return tail;
    };
    harness::GuildMagicData art{"Fist", 7, {}};
    for (size_t i = 0; i < art.Figures.size(); ++i) art.Figures[i] = uint16_t(0x0100 + i);
    // The name has a 20-byte field at offsets 3 to 22, with its length, 4, just before it. Padding
    // to 23 puts the 7 at offset 23, and 17 two-byte figures bring the body to 24 + 34 = 58 bytes.
    Body guild = {cm::GuildMagic, 0, 4, 'F', 'i', 's', 't'};
    guild.resize(23, 0);
    guild.push_back(7);
    for (size_t i = 0; i < 17; ++i) guild.insert(guild.end(), {uint8_t(i), 1});
    Body mouse = {cm::MouseEvent};
    // Ten four-byte numbers follow the kind. The tenth starts at 1 + 9 * 4 = 37, hence the offsets
    // overwritten next.
    for (int i = 1; i <= 10; ++i) mouse.insert(mouse.end(), {uint8_t(i), 0, 0, 0});
    mouse[37] = 0xFF, mouse[38] = 0xFF, mouse[39] = 0xFF, mouse[40] = 0xFF;  // the last counter is -1
    // The kind and 23 zero bytes come first, so the text's length word lands at offset 24 and the
    // text itself at 26.
    Body input(24, 0);
    input[0] = cm::InputString;
    input.insert(input.end(), {2, 0, 'H', 'a'});

    struct Case {
        const char* what;
        Body written, golden;
    };
    // Drag carries four zero bytes between its second 32-bit value and the four 16-bit ones.
    // Password has a nine-byte field, so 8 characters and a closing zero fit before the last byte.
    // Negative numbers go out in two's complement: -2 becomes 0xFE, 0xFF, 0xFF, 0xFF.
    const Case cases[] = {
        {"turn", harness::WriteTurn(0x0102), {cm::Turn, 2, 1}},
        {"move", harness::WriteMove(3, 0x01F4, 0x0201), {cm::Move, 3, 0, 0xF4, 1, 1, 2}},
        {"say", harness::WriteSay("hi"), {cm::Say, 2, 0, 'h', 'i'}},
        {"say empty", harness::WriteSay(""), {cm::Say, 0, 0}},
        {"hit", harness::WriteHit(7, 0x0A0B0C0D, 1, 2), {cm::Hit, 7, 0, 0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 2, 0}},
        {"key down", harness::WriteKeyDown(113), {cm::KeyDown, 113, 0}},
        {"click", harness::WriteClick(click), with(cm::Click, clickTail)},
        {"double-click", harness::WriteDblClick(click), with(cm::DblClick, clickTail)},
        {"info box", harness::WriteInfoBox(click), with(cm::InfoBox, clickTail)},
        {"drag",
         harness::WriteDragDrop({1, 2, 0x01020304, 0x05060708, 0x0A09, 0x0C0B, 0x0E0D, 0x100F}),
         {cm::DragDrop, 1, 2, 4, 3, 2, 1, 8, 7, 6, 5, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"input string", harness::WriteInputString("Ha"), input},
        {"select count",
         harness::WriteSelectCount({1, 0x0201, 0x0403, 0x08070605, -2}),
         {cm::SelectCount, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"cancel exchange", harness::WriteCancelExchange(), {cm::CancelExchange}},
        {"mouse event", harness::WriteMouseEvent({1, 2, 3, 4, 5, 6, 7, 8, 9, -1}), mouse},
        {"window confirm", harness::WriteWindowConfirm(8, 3, 1), {cm::WindowConfirm, 8, 3, 1}},
        {"guild magic", harness::WriteGuildMagic(art), guild},
        {"keep-alive",
         harness::WriteKeepAlive(0x01020304, 0x05060708, -1),
         {cm::KeepAlive, 4, 3, 2, 1, 8, 7, 6, 5, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"mini-map text", harness::WriteMiniMapText(), {cm::MiniMapText}},
        {"quick key", harness::WriteSetQuickKey(7, 150), {cm::SetQuickKey, 7, 150}},
        {"password", harness::WritePassword("1234", 3), {cm::Password, '1', '2', '3', '4', 0, 0, 0, 0, 0, 3}},
        {"password cut to 8",
         harness::WritePassword("123456789", 4),
         {cm::Password, '1', '2', '3', '4', '5', '6', '7', '8', 0, 4}},
        {"select help", harness::WriteSelectHelpWindow("open"), {cm::SelectHelpWindow, 4, 0, 'o', 'p', 'e', 'n'}},
        {"close help", harness::WriteCloseHelpWindow("x"), {cm::CloseHelpWindow, 1, 0, 'x'}},
        {"job info", harness::WriteJobInfo(), {cm::JobInfo}},
        {"make item", harness::WriteMakeItem(), {cm::MakeItem}},
        {"process item", harness::WriteProcessItem(), {cm::ProcessItem}},
        {"market", harness::WriteMarket(), {cm::Market}},
        {"my market item", harness::WriteMyMarketItem(), {cm::MyMarketItem}},
        {"server time", harness::WriteServerTime(), {cm::ServerTime}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.written, c.golden);
    }
}

// Texts are cut to the room the fixed part leaves, never inside a double-byte character.
TEST(ClientMessages, TextsCutToTheBodyLimit) {
    const std::string longText(5000, 'a');
    const std::string hangul = Cp949FromUtf8("가");  // two bytes
    // Say leaves 4096 - 3 = 4093 bytes for text. Here 4092 letters and a two-byte character make
    // 4094, and a plain byte cut would keep half the character. The writer has to drop both its
    // bytes, which gives 3 + 4092 = 4095.
    std::string oddEnd(4092, 'a');
    oddEnd += hangul;  // would end one byte past the room
    struct Case {
        const char* what;
        Body body;
        size_t size;
    };
    const Case cases[] = {
        {"say", harness::WriteSay(longText), 4096},
        {"say keeps the double-byte character whole", harness::WriteSay(oddEnd), 4095},
        {"input string", harness::WriteInputString(longText), 4096},
        {"select help", harness::WriteSelectHelpWindow(longText), 4096},
        {"close help", harness::WriteCloseHelpWindow(longText), 4096},
        {"guild art name cut to 20", harness::WriteGuildMagic({std::string(30, 'n'), 1, {}}), 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.body.size(), c.size);
    }
    // The length word must give the cut length, not the 5000 bytes asked for, or it would promise
    // more text than the body holds.
    const Body say = harness::WriteSay(longText);
    EXPECT_EQ(say[1] | (say[2] << 8), 4093);
    // The fixed part and length word take 26 bytes here, so 4096 - 26 = 4070 remain for text.
    const Body input = harness::WriteInputString(longText);
    EXPECT_EQ(input[24] | (input[25] << 8), 4070);
    const Body guild = harness::WriteGuildMagic({std::string(30, 'n'), 1, {}});
    EXPECT_EQ(guild[2], 20);
    // The byte after the name field still holds its own value, so the 30-letter name did not run
    // over it.
    EXPECT_EQ(guild[23], 1);
}

// The table the hostile tests walk: 27 kinds, each sample body of its fixed size (plus its
// word string), kind first.
TEST(ClientMessages, KindTableMatchesTheSampleBodies) {
    // A kind added to the table needs this count raised and a sample body to go with it.
    ASSERT_EQ(harness::ClientKinds().size(), 27u);
    for (const auto& k : harness::ClientKinds()) {
        SCOPED_TRACE(k.Name);
        const Body b = harness::SampleBody(k.Kind);
        ASSERT_FALSE(b.empty());
        EXPECT_EQ(b[0], k.Kind);
        if (k.EndsInWordString) {
            // MinSize includes the length word, which is why the length is read from the last two
            // bytes before MinSize. The assertion comes first because those reads would otherwise
            // run past a short body.
            ASSERT_GE(b.size(), k.MinSize);
            EXPECT_EQ(b.size(), k.MinSize + size_t(b[k.MinSize - 2] | (b[k.MinSize - 1] << 8)));
        } else {
            EXPECT_EQ(b.size(), k.MinSize);
        }
    }
    EXPECT_EQ(harness::FindClientKind(14), nullptr);
    EXPECT_TRUE(harness::SampleBody(47).empty());
}

// Unlike the writers above, RawBody neither corrects a length nor cuts a text: it declares 65535
// bytes here and appends two.
TEST(ClientMessages, RawBodyWritesWhatItIsTold) {
    const Body b = harness::RawBody(cm::Say).WordString(65535, "ab").Take();
    EXPECT_EQ(b, (Body{cm::Say, 0xFF, 0xFF, 'a', 'b'}));
    // 1 + 23 + 2 + 4071 = 4097, one byte more than the writers let through.
    const Body big = harness::RawBody(cm::InputString).Fill(23).WordString(4071, std::string(4071, 'x')).Take();
    EXPECT_EQ(big.size(), 4097u);
    EXPECT_EQ(harness::RawBody(cm::Move).U16(8).U32(0x01020304).U8(9).Take(), (Body{cm::Move, 8, 0, 4, 3, 2, 1, 9}));
}

}  // namespace
