// The server message writer: golden bodies of each builder, the chat style table, the map
// sequence and the 4096-byte body limit, read back from a gate in memory.
#include "common/PlayerFixture.h"

#include "frame/SVMain.h"
#include "frame/uColor.h"
#include "frame/uUdpReport.h"
#include "gamedata/svItem.h"
#include "platform/DateTime.h"
#include "platform/Cp949.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>

namespace {

using Bytes = std::vector<uint8_t>;

// Expected bodies written out field by field, little-endian, as the client reads them.
struct B {
    Bytes b;
    B& b8(uint32_t v) {
        // The cast keeps the low eight bits, so the wider writers can pass a shifted value without
        // masking it first.
        b.push_back(uint8_t(v));
        return *this;
    }
    // Low byte first: w(0x0203) appends 3, 2. The double word below builds on this, so
    // d(0x01020304) appends 4, 3, 2, 1.
    B& w(uint32_t v) { return b8(v).b8(v >> 8); }
    B& d(uint32_t v) { return w(v).w(v >> 16); }
    // Fixed field of exactly width bytes: a longer text is cut, a shorter one is padded with
    // zeros. "Sword" in 19 gives 5 letters and 14 zeros. No room is kept for a closing zero, so a
    // text as long as the field fills it completely.
    B& text(std::string_view t, size_t width) {
        for (size_t i = 0; i < width; ++i) b8(i < t.size() ? uint8_t(t[i]) : 0);
        return *this;
    }
    // A count word and then the bytes, with no zero at the end: ws("hi") gives 2, 0, 'h', 'i'. The
    // count is in bytes, not characters.
    B& ws(std::string_view t) { return w(uint32_t(t.size())).text(t, t.size()); }
    B& zeros(size_t n) { return text("", n); }
    // Lets a finished chain stand wherever Bytes is expected. It returns a copy, so the result
    // outlives the temporary or local B it came from.
    operator Bytes() const { return b; }
};

// Body sizes of the message table: the fixed bytes, and whether a word string ends the body.
struct TableSize {
    // First byte of the body, by which ExpectedSize finds the row.
    uint8_t code;
    // Counts the code byte but not the count word of a closing string, so it is also the offset of
    // that word.
    size_t fixed;
    bool ws;
};
// Worked row: {12, 6, true} is one code byte, a four-byte id and one more byte, then a count word
// at offset 6. With the nine bytes of "Hanul: hi" the body is 6 + 2 + 9 = 17 bytes.
constexpr TableSize kTableSizes[] = {
    {4, 5, true},    {5, 27, false},  {6, 32, false},  {7, 26, false},  {8, 24, false},  {9, 106, false},
    {10, 122, true}, {11, 5, false},  {12, 6, true},   {13, 11, false}, {15, 11, false}, {16, 11, false},
    {18, 56, true},  {22, 10, false}, {23, 35, false}, {26, 1, true},   {27, 7, false},  {28, 35, false},
    {30, 5, false},  {32, 1, true},   {33, 27, false}, {34, 26, false}, {36, 6, true},   {37, 3, false},
    {38, 18, false}, {39, 3, true},   {41, 20, false}, {42, 5, true},   {43, 3, false},  {44, 27, true},
    {45, 17, true},  {46, 24, false}, {47, 75, false}, {48, 5, false},  {49, 10, false}, {50, 22, true},
    {51, 26, false}, {54, 3, true},   {56, 9, false},  {57, 1, true},   {58, 3, true},   {59, 9, false},
    {60, 2, false},  {61, 26, false}, {62, 22, false}, {63, 20, true},  {65, 20, true},  {68, 59, false},
    {69, 40, true},  {70, 28, false}, {73, 28, true},  {74, 11, false}, {76, 26, false}, {78, 32, false},
    {82, 1, true},   {83, 20, true},  {84, 1, true},
};

// The size the table gives a body of this code (the guild martial-art window is its own form).
size_t ExpectedSize(const ServerMessage& m) {
    // This form shares its code with the ordinary show window, so the second byte has to tell them
    // apart before the table is searched. Its 32 bytes are the code, the kind and fifteen words.
    // The length test keeps Body[1] from being read in a body of one byte.
    if (m.Code() == SM_SHOWWINDOW && m.Body.size() > 1 && m.Body[1] == kGuildMagicWindowKind) return 32;
    for (const TableSize& t : kTableSizes)
        if (t.code == m.Code()) return t.fixed + (t.ws ? 2 + m.U16(t.fixed) : 0);
    // A code without a row gives 0, which no real body matches, so a builder tested without a
    // table entry fails the size check.
    return 0;
}

// An NPC with every shown field set, to see each byte land where the client reads it.
TBasicData Npc() {
    // Nearly every field gets its own value, and wide ones get different bytes in each half, so a
    // swapped field or a wrong byte order changes the expected body. In decimal the id ends in 1,
    // which matters to SendHide; the cases that hide other kinds replace it through WithId.
    TBasicData d;
    d.Id = 0x0A0B0C0D;
    d.Race = RACE_NPC;
    d.CreatureByte = 0x11;
    d.State = 0x12;
    d.Sex = 0x13;
    d.MotionKind = 0x14;
    for (uint8_t i = 0; i < 32; ++i) d.Appearance[i] = uint8_t(0x40 + i);
    d.Shape = 0x1516;
    d.Colour = 0x17;
    d.GroupKey = 0x1819;
    d.ColourWord = 0x1A1B;
    // This flag is only a byte in the body. A creature with it set is still sent; what holds a
    // show back is ClassKind being CLASS_HIDDEN, tested further down.
    d.Hidden = 1;
    d.Frozen = 0x1C;
    d.Posture = 0x1D1E;
    d.EffectNumber = 0x1F20;
    d.EffectKind = 0x21;
    d.Dir = 6;
    d.X = 0x0102;
    d.Y = 0x0304;
    d.NextX = 0x0506;
    d.NextY = 0x0708;
    SetFixedText(d.ViewName, "Guard");
    SetFixedText(d.GuildName, "Dawn");
    SetFixedText(d.ShopTitle, "shop");
    return d;
}

// The 51 shown bytes of Npc(), with the race byte the client is to see.
B& NpcFeature(B& b, uint8_t race) {
    // The race is a parameter because the byte sent can differ from the one stored: an NPC goes
    // out as RACE_MONSTER, and any creature with a nonzero ShowAsPlayer as RACE_USER.
    b.b8(race).b8(0x11).b8(0x12).b8(0x13).b8(0x14);
    for (uint8_t i = 0; i < 32; ++i) b.b8(0x40 + i);
    return b.w(0x1516).b8(0x17).w(0x1819).w(0x1A1B).b8(1).b8(0x1C).w(0x1D1E).w(0x1F20).b8(0x21);
}

Bytes NpcShow(std::string_view name, uint8_t race) {
    B b;
    // Code 1, id 4, name 60, direction 2 and position 4 make 71 bytes; the 51 of the feature block
    // bring it to the 122 that the table lists.
    b.b8(10).d(0x0A0B0C0D).text(name, 60).w(6).w(0x0102).w(0x0304);
    return NpcFeature(b, race).ws("shop");
}

Bytes NpcChangeFeature(uint8_t race) {
    B b;
    // Only code and id come before the shared feature block: 5 + 51 = 56 fixed bytes, then the
    // shop title. Name and position are not part of this message.
    b.b8(18).d(0x0A0B0C0D);
    return NpcFeature(b, race).ws("shop");
}

TItemData Sword(uint8_t addAttrib = 0) {
    TItemData item;
    item.ViewName.Set("Sword");
    // Four different bytes show which item messages carry the whole count and which only its low
    // word: the window item sends 0x0304, the others that have a count send all of 0x01020304.
    item.Count = 0x01020304;
    item.Color = 7;
    item.Shape = 0x0809;
    item.Price = 0x11223344;
    // Changes the last double word of the have-item message: 16777215 when it is 0 and 65535 in
    // the case that sets it to 2.
    item.AddAttrib = addAttrib;
    return item;
}

// Takes the data by value, so the change stays in the copy and the caller's creature is untouched.
// WithRace below works the same way.
TBasicData WithId(TBasicData d, int32_t id) {
    d.Id = id;
    return d;
}

TBasicData WithRace(TBasicData d, uint8_t race, uint32_t look = 0) {
    d.Race = race;
    d.ShowAsPlayer = look;
    return d;
}

struct SendFixture : ::testing::Test, PlayerWorld {
    // Base classes are built before members, so the world is ready when the connector takes
    // *connectors. The 42 is the connection number that Sent() reads back from the gate.
    TConnector connector{*connectors, 0, 42};
    TSendClass send;
    TBasicData data;
    SendFixture() {
        // Needed before any send: a TSendClass without a connector writes nothing, as
        // LongTextsStayWithinTheBody checks.
        send.SetConnector(&connector);
        // Shows up in the bodies as 4, 3, 2, 1. In decimal it is 16909060, and the last digit 0
        // makes SendHide choose the plain hide message.
        data.Id = 0x01020304;
        data.Dir = 3;
        data.X = 0x0506;
        data.Y = 0x0708;
        SetFixedText(data.ViewName, "Hanul");
    }
    // Taking the messages also removes them. The loops below rely on this: each round expects just
    // the messages of its own call, so a round that skipped Sent() would leave its messages to the
    // next one.
    std::vector<ServerMessage> Sent() { return Messages(42); }
};

TEST_F(SendFixture, GoldenBodies) {
    struct Case {
        const char* what;
        // Each case receives the sender and the fixture's small creature. Cases that need every
        // field filled ignore the second argument and build Npc() themselves.
        std::function<void(TSendClass&, const TBasicData&)> send;
        Bytes body;
    };
    // In the first case the text colour is (22, 22, 0) at five bits a part: 22 * 1024 + 22 * 32 +
    // 0 = 0x5AC0, sent as C0, 5A. Note the auto attack cases too: the byte sent is the reverse of
    // the argument, 0 going out as 1.
    const Case cases[] = {
        {"chat style 2", [](TSendClass& s, const TBasicData&) { s.SendChatMessage("hi", 2); },
         {4, 0xC0, 0x5A, 0, 0, 2, 0, 'h', 'i'}},
        {"move", [](TSendClass& s, const TBasicData& d) { s.SendMove(d); }, {13, 4, 3, 2, 1, 3, 0, 6, 5, 8, 7}},
        {"turn", [](TSendClass& s, const TBasicData& d) { s.SendTurn(d); }, {15, 4, 3, 2, 1, 3, 0, 6, 5, 8, 7}},
        {"set position", [](TSendClass& s, const TBasicData& d) { s.SendSetPosition(d); },
         {16, 4, 3, 2, 1, 3, 0, 6, 5, 8, 7}},
        {"motion", [](TSendClass& s, const TBasicData&) { s.SendMotion(0x11223344, 0x0203, 2, 0, 1); },
         {22, 0x44, 0x33, 0x22, 0x11, 3, 2, 3, 1, 1}},
        {"auto attack swings", [](TSendClass& s, const TBasicData&) { s.SendAutoAttack(0); }, {37, 1, 0}},
        {"auto attack stopped", [](TSendClass& s, const TBasicData&) { s.SendAutoAttack(1); }, {37, 0, 0}},
        {"sound base", [](TSendClass& s, const TBasicData&) { s.SendSoundBase(100, "1.wav"); },
         {39, 100, 0, 5, 0, '1', '.', 'w', 'a', 'v'}},
        {"sound effect", [](TSendClass& s, const TBasicData&) { s.SendSoundEffect("9367.wav", 0x0102, 0x0304); },
         {41, 8, 0, '9', '3', '6', '7', '.', 'w', 'a', 'v', 0, 0, 0, 0, 0, 2, 1, 4, 3}},
        {"sound effect cut to 12", [](TSendClass& s, const TBasicData&) { s.SendSoundEffect("abcdefghijklmnop", 1, 2); },
         {41, 12, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 0, 1, 0, 2, 0}},
        {"all message", [](TSendClass& s, const TBasicData&) { s.SendAllMessage("x"); }, {54, 2, 0, 1, 0, 'x'}},
        {"congratulation", [](TSendClass& s, const TBasicData&) { s.SendCongratulation("yz"); },
         {58, 2, 0, 2, 0, 'y', 'z'}},
        {"quick keys", [](TSendClass& s, const TBasicData&) { s.SendQuickKeys({1, 2, 3, 4, 5, 6, 7, 8}); },
         {59, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"show npc as monster, guild member's name", [](TSendClass& s, const TBasicData&) { s.SendShow(Npc(), 9, 9); },
         NpcShow("Guard,Dawn", RACE_MONSTER)},
        {"show creature with the look of a player",
         [](TSendClass& s, const TBasicData&) { s.SendShow(WithRace(Npc(), RACE_MONSTER, 7)); },
         NpcShow("Guard,Dawn", RACE_USER)},
        {"show with a name prefix", [](TSendClass& s, const TBasicData&) { s.SendShow(Npc(), 0, 0, "* "); },
         NpcShow("* Guard,Dawn", RACE_MONSTER)},
        {"show item with the effect values",
         [](TSendClass& s, const TBasicData&) { s.SendShow(WithRace(Npc(), RACE_ITEM), 0x3132, 0x33); },
         B().b8(28).d(0x0A0B0C0D).text("Guard", 19).w(0x0102).w(0x0304).w(0x1516).b8(0x17).b8(RACE_ITEM).w(0x3132).b8(
             0x33)},
        {"show dynamic object: footprints up to the first (0, 0) pair",
         [](TSendClass& s, const TBasicData&) {
             TBasicData d = WithRace(Npc(), RACE_DYNAMICOBJECT);
             // The first pair is (1, 0): one zero alone does not end the list, both must be zero.
             // The fourth pair is (0, 0), so the (5, 5) behind it must not appear. Each row then
             // has three values and seventeen zeros, and -1 is sent as 0xFF.
             const int8_t dx[] = {1, -1, 2, 0, 5}, dy[] = {0, 3, -2, 0, 5};
             for (size_t i = 0; i < 5; ++i) d.FootDx[i] = dx[i], d.FootDy[i] = dy[i];
             // The two nines are effect values, which only the item form of the show message
             // carries. Passing them here checks that they do not leak into this body.
             s.SendShow(d, 9, 9);
         },
         B().b8(47).d(0x0A0B0C0D).text("Guard", 19).w(0x0102).w(0x0304).w(0x1516).b8(0x14).w(0x0506).w(0x0708)
             .b8(1).b8(0xFF).b8(2).zeros(17).b8(0).b8(3).b8(0xFE).zeros(17)},
        {"hide player", [](TSendClass& s, const TBasicData& d) { s.SendHide(d); }, {11, 4, 3, 2, 1}},
        {"hide item", [](TSendClass& s, const TBasicData&) { s.SendHide(WithId(Npc(), 10012)); },
         B().b8(30).d(10012)},
        {"hide dynamic object", [](TSendClass& s, const TBasicData&) { s.SendHide(WithId(Npc(), 10015)); },
         B().b8(48).d(10015)},
        {"show: the longest name, guild and prefix fill the name field", [](TSendClass& s, const TBasicData&) {
             // The longest case adds up to 3 for the prefix, 18 for the name, 1 for the comma and
             // 37 for the guild: 59 bytes, which leaves one closing zero in the field of 60.
             TBasicData d = Npc();
             SetFixedText(d.ViewName, std::string(18, 'n'));
             SetFixedText(d.GuildName, std::string(37, 'g'));
             s.SendShow(d, 0, 0, "p; ");
         },
         NpcShow("p; " + std::string(18, 'n') + "," + std::string(37, 'g'), RACE_MONSTER)},
        {"say", [](TSendClass& s, const TBasicData&) { s.SendSay(0x01020304, "Hanul: hi"); },
         B().b8(12).d(0x01020304).b8(0).ws("Hanul: hi")},
        {"say use magic", [](TSendClass& s, const TBasicData&) { s.SendSayUseMagic(0x01020304, "art"); },
         B().b8(36).d(0x01020304).b8(0).ws("art")},
        {"change feature npc", [](TSendClass& s, const TBasicData&) { s.SendChangeFeature(Npc()); },
         NpcChangeFeature(RACE_MONSTER)},
        {"change feature look of a player",
         [](TSendClass& s, const TBasicData&) { s.SendChangeFeature(WithRace(Npc(), RACE_NPC, 1)); },
         NpcChangeFeature(RACE_USER)},
        {"change property guild member", [](TSendClass& s, const TBasicData&) { s.SendChangeProperty(Npc()); },
         B().b8(46).d(0x0A0B0C0D).text("Guard,Dawn", 19)},
        {"change property cut to 18", [](TSendClass& s, const TBasicData&) {
             // Fourteen letters, the comma and "Dawn" make 19, one more than the field of 19 can
             // hold with its closing zero. The last letter is dropped and "abcdefghijklmn,Daw"
             // remains.
             TBasicData d = Npc();
             SetFixedText(d.ViewName, "abcdefghijklmn");
             s.SendChangeProperty(d);
         },
         B().b8(46).d(0x0A0B0C0D).text("abcdefghijklmn,Daw", 19)},
        {"keep alive", [](TSendClass& s, const TBasicData&) { s.SendKeepAlive(0x01020304, 0x05060708); },
         B().b8(56).d(0x01020304).d(0x05060708)},
        {"server time", [](TSendClass& s, const TBasicData&) { s.SendServerTime({2026, 3, 4, 15, 6, 7}); },
         B().b8(82).ws(ShortDateText({2026, 3, 4, 15, 6, 7}) + " " + LongTimeText({2026, 3, 4, 15, 6, 7}))},
        {"sound effect at a cell", [](TSendClass& s, const TBasicData&) { s.SendSoundEffect("1.wav", Npc()); },
         B().b8(41).b8(5).b8(0).text("1.wav", 13).w(0x0102).w(0x0304)},
        {"event text", [](TSendClass& s, const TBasicData&) { s.SendEventText("got 2"); }, B().b8(84).ws("got 2")},
        {"password input", [](TSendClass& s, const TBasicData&) { s.SendPasswordInput(4); }, {60, 4}},
        {"shoot", [](TSendClass& s, const TBasicData&) {
             // Every argument has its own value, so the expected body shows where each one lands.
             // The bytes between them belong to the layout and must be sent as zeros.
             s.SendShoot(0x01020304, 0x05060708, 0x090A, 0x0B0C, 0x21, 0x22, 0x23, 0x2425, 0x26);
         },
         B().b8(33).d(0x01020304).d(0x05060708).w(0x090A).w(0x0B0C).b8(0).b8(0).b8(0x21).b8(0).b8(0x22).b8(0).b8(0).b8(
             0x23).w(0).b8(0).w(0x2425).b8(0x26)},
        {"life percent", [](TSendClass& s, const TBasicData& d) { s.SendLifePercent(d, 55); }, {27, 4, 3, 2, 1, 1, 55}},
        {"attrib values", [](TSendClass& s, const TBasicData&) {
             // Only the second and third values are double words; the other nine are words. With
             // the code byte that is 1 + 8 + 18 = 27 bytes.
             s.SendAttribValues({0x0102, 0x03040506, 0x0708090A, 11, 12, 13, 14, 15, 16, 0x1718, 0x191A});
         },
         B().b8(5).w(0x0102).d(0x03040506).d(0x0708090A).w(11).w(12).w(13).w(14).w(15).w(16).w(0x1718).w(0x191A)},
        {"attrib base", [](TSendClass& s, const TBasicData&) {
             // The six pairs are a current value and its maximum, sent as a share of 10000: 1 of 2
             // gives 5000 and 3 of 4 gives 7500. A maximum of 0 or -1 counts as none. For the last
             // pair 1000000 * 10000 is ten billion, more than 32 bits hold, so the product needs a
             // wider type.
             TAttribBase b{1,      2,      3,      4,      5,       6, 5000, 8, 9, 10, 11,
                           {1, 2}, {3, 4}, {0, 0}, {7, 0}, {5, -1}, {1000000, 1000000}};
             s.SendAttribBase(b);
         },
         // A bar with no maximum reads 0; a large one does not overflow.
         B().b8(23).w(1).w(2).w(3).w(4).w(5).w(6).w(5000).w(8).w(9).w(10).w(11).w(5000).w(7500).w(0).w(0).w(0).w(
             10000)},
        {"attrib name", [](TSendClass& s, const TBasicData&) { s.SendAttribName("light"); }, B().b8(26).ws("light")},
        {"have item", [](TSendClass& s, const TBasicData&) { s.SendHaveItem(3, Sword()); },
         B().b8(6).b8(3).text("Sword", 19).d(0x01020304).b8(7).w(0x0809).d(16777215)},
        {"have item with an added attribute", [](TSendClass& s, const TBasicData&) { s.SendHaveItem(3, Sword(2)); },
         B().b8(6).b8(3).text("Sword", 19).d(0x01020304).b8(7).w(0x0809).d(65535)},
        {"wear item", [](TSendClass& s, const TBasicData&) { s.SendWearItem(2, Sword()); },
         B().b8(8).b8(2).text("Sword", 19).b8(7).w(0x0809)},
        {"window item", [](TSendClass& s, const TBasicData&) { s.SendWindowItem(23, Sword()); },
         B().b8(51).b8(23).text("Sword", 19).w(0x0304).b8(7).w(0x0809)},
        {"job item", [](TSendClass& s, const TBasicData&) { s.SendJobItem(4, Sword()); },
         B().b8(70).b8(4).text("Sword", 19).d(0x01020304).b8(7).w(0x0809)},
        {"market item", [](TSendClass& s, const TBasicData&) { s.SendMarketItem(9, Sword()); },
         B().b8(78).b8(9).text("Sword", 19).d(0x01020304).b8(7).w(0x0809).d(0x11223344)},
        {"have magic", [](TSendClass& s, const TBasicData&) { s.SendHaveMagic(1, 0x0203, "Fist", 0x0405); },
         B().b8(7).b8(1).w(0x0203).text("Fist", 19).w(0x0405).b8(0)},
        {"basic magic", [](TSendClass& s, const TBasicData&) { s.SendBasicMagic(2, 0x0203, "Fist", 0x0405); },
         B().b8(34).b8(2).w(0x0203).text("Fist", 19).w(0x0405).b8(0)},
        {"rise magic", [](TSendClass& s, const TBasicData&) { s.SendRiseMagic(3, 0x0203, "Fist", 0x0405); },
         B().b8(61).b8(3).w(0x0203).text("Fist", 19).w(0x0405).b8(0)},
        {"palm magic", [](TSendClass& s, const TBasicData&) { s.SendPalmMagic(4, 0x0203, "Fist", 0x0405); },
         B().b8(76).b8(4).w(0x0203).text("Fist", 19).w(0x0405).b8(0)},
        {"using magic names", [](TSendClass& s, const TBasicData&) { s.SendUsingMagicNames({"Fist", "Step"}); },
         B().b8(32).ws("Fist,Step,")},
        {"using no magic", [](TSendClass& s, const TBasicData&) { s.SendUsingMagicNames({}); }, B().b8(32).ws("")},
        {"question window", [](TSendClass& s, const TBasicData&) { s.SendQuestionWindow(2, "Who?", "Search"); },
         B().b8(42).d(2).ws("Who?,Search")},
        {"close window", [](TSendClass& s, const TBasicData&) { s.SendCloseWindow(); }, {43, 0, 0}},
        {"exchange window", [](TSendClass& s, const TBasicData&) {
             TExchangeSide own, partner;
             // Each side fills different lines, so a mix-up of sides or positions shows. The body
             // has eight words, own lines first, then eight bytes in the same order. In the text
             // every line ends in a comma, empty ones included, which keeps the line positions
             // readable.
             own.Lines[0] = {"Sword", 2, 0x0102, 3};
             own.Lines[2] = {"Gold", 500, 0x0405, 6};
             own.Lines[3] = {"", 9, 0x0708, 9};  // no name: an empty line whatever else it holds
             partner.Lines[1] = {"Herb", 7, 0x090A, 11};
             // Only the partner agrees, so the last two fixed bytes are 0 and 1. Setting both
             // would hide a swap of the two flags.
             partner.Ok = 1;
             s.SendExchangeWindow("Hanul", "Doyun", own, partner);
         },
         B().b8(44).w(0x0102).w(0).w(0x0405).w(0).w(0).w(0x090A).w(0).w(0).b8(3).b8(0).b8(6).b8(0).b8(0).b8(11).b8(0).b8(
             0).b8(0).b8(1).ws("Hanul,Doyun,Sword:2,,Gold:500,,,Herb:7,,,")},
        {"count window",
         [](TSendClass& s, const TBasicData&) { s.SendCountWindow(0x01020304, 5, 6, 0x0708090A, "Herb"); },
         B().b8(45).d(0x01020304).w(5).w(6).d(0).d(0x0708090A).ws("Herb")},
        {"show window", [](TSendClass& s, const TBasicData&) { s.SendShowWindow(9, 1, "Ally", "Agree?"); },
         B().b8(50).b8(9).b8(1).text("Ally", 19).ws("Agree?")},
        {"guild martial-art window", [](TSendClass& s, const TBasicData&) { s.SendGuildMagicWindow(); },
         {50, 14, 50, 0, 50, 0, 50, 0, 50, 0, 20, 0, 20, 0, 20, 0, 48, 0, 40, 0, 40, 0, 40, 0, 20, 0, 20, 0, 20, 0, 20, 0}},
        {"step animation", [](TSendClass& s, const TBasicData&) { s.SendStepAnimation(Npc()); },
         B().b8(49).d(0x0A0B0C0D).b8(0x14).w(0x0506).w(0x0708)},
        {"reposition", [](TSendClass& s, const TBasicData&) { s.SendReposition(Npc()); },
         B().b8(74).d(0x0A0B0C0D).w(6).w(0x0506).w(0x0708)},
        {"mini-map text",
         [](TSendClass& s, const TBasicData&) { s.SendMiniMapText({{"Gate", 10, 20}, {"Inn", -1, 300}}); },
         B().b8(57).ws("Gate:10:20,Inn:-1:300")},
        {"power grade", [](TSendClass& s, const TBasicData&) { s.SendPowerGradeName("Master", 0x0102); },
         B().b8(62).text("Master", 19).w(0x0102)},
        {"help window", [](TSendClass& s, const TBasicData&) { s.SendHelpWindow("help1.txt", "read"); },
         B().b8(63).text("help1.txt", 19).ws("read")},
        {"help window 2", [](TSendClass& s, const TBasicData&) { s.SendHelpWindow2("help2.txt", "more"); },
         B().b8(65).text("help2.txt", 19).ws("more")},
        {"job info", [](TSendClass& s, const TBasicData&) { s.SendJobInfo(2, 3, "Smith", "Novice", "Hammer"); },
         B().b8(68).b8(2 * 6 + 3 - 7).text("Smith", 19).text("Novice", 19).text("Hammer", 19)},
        {"job info without a job", [](TSendClass& s, const TBasicData&) { s.SendJobInfo(0, 3, "", "", ""); },
         B().b8(68).b8(0).zeros(57)},
        {"job result success", [](TSendClass& s, const TBasicData&) { s.SendJobResult(true, 9310, "made"); },
         B().b8(69).b8(1).text("9310", 19).text("9210", 19).ws("made")},
        {"job result failure", [](TSendClass& s, const TBasicData&) { s.SendJobResult(false, 9311, "broke"); },
         B().b8(69).b8(0).text("9311", 19).text("9211", 19).ws("broke")},
        {"info box", [](TSendClass& s, const TBasicData&) {
             s.SendInfoBox("Sword", 3, 0x0102, 4, 0x05060708, "sharp<br>old");
         },
         B().b8(73).text("Sword", 19).b8(3).w(0x0102).b8(4).d(0x05060708).ws("sharp<br>old")},
        {"note", [](TSendClass& s, const TBasicData&) { s.SendNote({2026, 3, 4, 5, 6, 7}, "Doyun> hi"); },
         B().b8(83).text("26/03/04 05:06:07", 19).ws("Doyun> hi")},
        {"life percent dynamic object",
         [](TSendClass& s, const TBasicData&) { s.SendLifePercent(WithRace(Npc(), RACE_DYNAMICOBJECT), 9); },
         {27, 0x0D, 0x0C, 0x0B, 0x0A, 5, 9}},
    };
    for (const auto& c : cases) {
        // Puts the case's name into any failure message, since all cases fail on the same lines.
        SCOPED_TRACE(c.what);
        c.send(send, data);
        auto sent = Sent();
        // Must be an ASSERT: the next lines read sent[0], which does not exist if nothing was
        // sent. It ends the whole test, so later cases do not run after such a failure.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Body, c.body);
        // Checks the hand-written body against the size table as well, so the two descriptions of
        // a message cannot drift apart.
        EXPECT_EQ(sent[0].Body.size(), ExpectedSize(sent[0]));
    }
    // The weather record goes out as the weather timer filled it, code byte included.
    const auto rain = TWeatherData::Rain().ToBytes();
    // Unlike the builders above, this call is handed a finished body. The sender must add the
    // frame around it and leave its bytes as they are.
    send.SendWeather(rain.data(), rain.size());
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Body, Bytes(rain.begin(), rain.end()));
    EXPECT_EQ(sent[0].U32(1), 10u);
}

TEST_F(SendFixture, ShowAndHideByRaceIdKindAndHiddenClass) {
    struct Case {
        uint8_t race;
        int32_t id;  // its last digit is the id kind
        uint8_t classKind;
        int show, hide;  // the codes sent, 0 for nothing
    };
    // Show is chosen by race and hide by the last digit of the id. Race 7 with id 10012 therefore
    // shows nothing but still sends the item hide. CLASS_HIDDEN stops both, whatever the race or
    // id.
    const Case cases[] = {
        {RACE_USER, 10010, CLASS_PLAYER, SM_SHOW, SM_HIDE},
        {RACE_MONSTER, 10011, CLASS_MONSTER, SM_SHOW, SM_HIDE},
        {RACE_NPC, 10011, CLASS_NPC, SM_SHOW, SM_HIDE},
        {RACE_MONSTER, 10013, CLASS_MONSTER, SM_SHOW, SM_HIDE},
        {RACE_ITEM, 10012, CLASS_ITEM, SM_SHOWITEM, SM_HIDEITEM},
        {RACE_STATICITEM, 10014, CLASS_STATICITEM, SM_SHOWITEM, SM_HIDEITEM},
        {RACE_DYNAMICOBJECT, 10015, CLASS_DYNAMICOBJECT, SM_SHOWDYNAMICOBJECT, SM_HIDEDYNAMICOBJECT},
        // The hide goes by the id, not by the race.
        {RACE_NPC, 10015, CLASS_NPC, SM_SHOW, SM_HIDEDYNAMICOBJECT},
        {0, 10010, CLASS_PLAYER, 0, SM_HIDE},
        {7, 10012, CLASS_ITEM, 0, SM_HIDEITEM},
        {RACE_USER, 10010, CLASS_HIDDEN, 0, 0},
        {RACE_ITEM, 10012, CLASS_HIDDEN, 0, 0},
        {RACE_DYNAMICOBJECT, 10015, CLASS_HIDDEN, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "race " << int(c.race) << " id " << c.id << " class " << int(c.classKind));
        TBasicData d = Npc();
        d.Race = c.race;
        d.Id = c.id;
        d.ClassKind = c.classKind;
        send.SendShow(d);
        send.SendHide(d);
        std::vector<int> expected;
        // A 0 stands for no message and is left out. The order matters, since the show is sent
        // before the hide; for a hidden class the list stays empty.
        for (int code : {c.show, c.hide})
            if (code) expected.push_back(code);
        auto sent = Sent();
        EXPECT_EQ(Codes(sent), expected);
        for (const auto& m : sent) {
            // The id sits right behind the code byte in all of these forms, so one check serves
            // both shows and hides.
            EXPECT_EQ(m.U32(1), uint32_t(c.id));
            EXPECT_EQ(m.Body.size(), ExpectedSize(m));
        }
    }
}

TEST_F(SendFixture, StructedFlinchesExceptDynamicObjects) {
    // The first two races take the same path, a motion followed by the life message; the third
    // must send the life message alone.
    for (uint8_t race : {RACE_USER, RACE_MONSTER, RACE_DYNAMICOBJECT}) {
        SCOPED_TRACE(int(race));
        send.SendStructed(WithRace(Npc(), race), 40);
        auto sent = Sent();
        // The byte after the id tells the receiver what kind of thing was hit: 5 for a dynamic
        // object, 1 for the others. The last byte is the percentage passed in.
        Bytes life = B().b8(27).d(0x0A0B0C0D).b8(race == RACE_DYNAMICOBJECT ? 5 : 1).b8(40);
        if (race == RACE_DYNAMICOBJECT) {
            ASSERT_EQ(sent.size(), 1u);
        } else {
            ASSERT_EQ(sent.size(), 2u);
            // The flinch comes first and is motion 2. The life message has to follow it, which is
            // why the check below can take the last message in either case.
            EXPECT_EQ(sent[0].Body, (Bytes{22, 0x0D, 0x0C, 0x0B, 0x0A, 2, 0, 1, 1, 0}));
        }
        EXPECT_EQ(sent.back().Body, life);
    }
}

TEST_F(SendFixture, WearSlotOneIsShownAlsoAsSlotFive) {
    // Slot 1 is the special one: the same item is sent twice, differing only in the slot byte. The
    // wear-item case in GoldenBodies uses slot 2 and gets a single message.
    send.SendWearItem(1, Sword());
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Body, Bytes(B().b8(8).b8(1).text("Sword", 19).b8(7).w(0x0809)));
    EXPECT_EQ(sent[1].Body, Bytes(B().b8(8).b8(5).text("Sword", 19).b8(7).w(0x0809)));
}

TEST_F(SendFixture, PacketsBuiltElsewhereMustFrameThemselves) {
    // The leading word counts the bytes behind it and not itself: 3 for 66, 1, 2. What arrives is
    // the body without that word.
    const Bytes good = {3, 0, 66, 1, 2};
    send.SendPacket(good.data(), good.size());
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Body, (Bytes{66, 1, 2}));

    Bytes tooBig(2 + kMaxServerBody + 1, 0);
    // The length word is filled in correctly, 4097 as 01, 10 in hex, so the packet agrees with
    // itself and can only be refused for passing the body limit.
    tooBig[0] = uint8_t(kMaxServerBody + 1);
    tooBig[1] = uint8_t((kMaxServerBody + 1) >> 8);
    // In turn: no bytes at all, a length of zero, a length of 5 with two bytes behind it, a length
    // of 1 with two bytes behind it, and a body one byte too long. A length that is too small is
    // refused like one that is too large.
    const Bytes bad[] = {{}, {0, 0}, {5, 0, 66, 1}, {1, 0, 66, 1}, tooBig};
    for (const Bytes& b : bad) send.SendPacket(b.data(), b.size());
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(log.Contains("TSendClass.SendPacket dropped a malformed message"));
}

TEST_F(SendFixture, ChatStylesZeroToFifteen) {
    struct Rgb {
        uint32_t r, g, b;
    };
    // Text colour and background by style number, each part in the five-bit range 0 to 31. Several
    // styles share the colours of style 0.
    const std::pair<Rgb, Rgb> table[16] = {
        {{22, 22, 22}, {0, 0, 0}}, {{22, 22, 22}, {0, 0, 24}}, {{22, 22, 0}, {0, 0, 0}},  {{31, 31, 31}, {16, 16, 16}},
        {{22, 22, 22}, {0, 0, 0}}, {{22, 22, 22}, {0, 0, 0}},  {{22, 22, 22}, {0, 0, 0}}, {{22, 22, 22}, {0, 0, 0}},
        {{22, 22, 22}, {0, 0, 0}}, {{22, 22, 22}, {0, 0, 0}},  {{18, 16, 14}, {2, 4, 5}}, {{26, 23, 21}, {2, 4, 5}},
        {{31, 29, 27}, {2, 4, 5}}, {{22, 18, 8}, {1, 4, 11}},  {{23, 13, 4}, {1, 4, 11}}, {{31, 29, 21}, {1, 4, 11}},
    };
    // Runs past the table on purpose: styles 16 to 19 must fall back to the colours of style 0.
    for (uint8_t style = 0; style < 20; ++style) {
        SCOPED_TRACE(int(style));
        const auto& [fore, back] = table[style < 16 ? style : 0];
        send.SendChatMessage("t", style);
        auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].U16(1), WinRGB(fore.r, fore.g, fore.b));
        EXPECT_EQ(sent[0].U16(3), WinRGB(back.r, back.g, back.b));
        EXPECT_EQ(sent[0].WordString(5), "t");
    }
}

TEST_F(SendFixture, MapWithAndWithoutItsSound) {
    TManager* map = AddMap(1, 10, 10);
    map->MapName = "hanbit";
    map->ObjName = "obj";
    map->TilName = "til";
    map->RofName = "rof";
    // Dark is on and rain is off, so the two flag bytes at the end of the body cannot be swapped
    // unnoticed.
    map->boDark = 1;
    map->boRain = 0;
    for (const std::string sound : {"", "1"}) {
        SCOPED_TRACE(sound);
        map->SoundBase = sound;
        send.SendMap(data, *map);
        auto sent = Sent();
        // An empty sound base message always goes out first and the map second. The third message,
        // with the real sound, appears only if the map has one, so the map is at index 1 in both
        // rounds.
        ASSERT_EQ(sent.size(), sound.empty() ? 2u : 3u);
        EXPECT_EQ(sent[0].Body, (Bytes{39, 100, 0, 0, 0}));
        const ServerMessage& m = sent[1];
        // Guards the fixed offsets read below, the last of which is byte 105.
        ASSERT_EQ(m.Body.size(), 106u);
        EXPECT_EQ(m.Code(), SM_NEWMAP);
        EXPECT_EQ(m.Text(1, 19), "hanbit");
        EXPECT_EQ(m.Text(20, 19), "Hanul");
        EXPECT_EQ(m.U32(39), 0x01020304u);
        EXPECT_EQ(m.U16(43), 0x0506);
        EXPECT_EQ(m.U16(45), 0x0708);
        EXPECT_EQ(m.Text(47, 19), "obj");
        EXPECT_EQ(m.Text(66, 19), "til");
        EXPECT_EQ(m.Text(85, 19), "rof");
        EXPECT_EQ(m.Body[104], 1);
        EXPECT_EQ(m.Body[105], 0);
        // Zero-filled: nothing of the texts' neighbours shows between the fields.
        for (size_t i = 1 + 6; i < 20; ++i) EXPECT_EQ(m.Body[i], 0) << i;
        if (!sound.empty()) {
            // The map stores only the name "1"; the sender adds ".wav", which makes the count 5.
            EXPECT_EQ(sent[2].Body, (Bytes{39, 100, 0, 5, 0, '1', '.', 'w', 'a', 'v'}));
        }
    }
}

TEST_F(SendFixture, LongTextsStayWithinTheBody) {
    // The chat message has 7 bytes before its text: the code, two colour words and the count. That
    // leaves 4089 of these 4093 letters, and the count must give the shortened length.
    send.SendChatMessage(std::string(4093, 'a'), 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Body.size(), kMaxServerBody);
    EXPECT_EQ(sent[0].U16(5), 4096 - 7);

    // A double-byte text is cut between characters, never inside one.
    std::string korean;
    while (korean.size() < 4093) korean += Cp949FromUtf8("가");
    // Each character takes two bytes, so the text is 4094 bytes long. Behind the 5 bytes of this
    // message there is room for 4091, an odd number; the cut has to fall back to 4090, and the
    // body ends at 4095. Hence the test below is for at most the limit, not for equality.
    send.SendAllMessage(korean);
    sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LE(sent[0].Body.size(), kMaxServerBody);
    EXPECT_EQ(sent[0].U16(3) % 2, 0);
    EXPECT_EQ(sent[0].Body.size(), 5u + sent[0].U16(3));

    // Without a connector nothing goes anywhere.
    TSendClass loose;
    loose.SendChatMessage("x", 0);
    loose.SendQuickKeys({});
    // Sent() has already taken the earlier messages, so anything found here would have come from
    // the sender without a connector.
    EXPECT_TRUE(AllGatePackets().empty());
}

// Whatever the texts, no builder's body passes 4096 bytes and each keeps its table size.
TEST_F(SendFixture, EveryWordStringIsCutToTheRoomLeft) {
    // Longer than a whole body, so each builder that takes it has to cut, whatever its fixed part
    // measures.
    const std::string big(5000, 'a');
    TExchangeSide side;
    for (auto& line : side.Lines) line = {std::string(18, 'x'), 1, 1, 1};
    const std::function<void(TSendClass&, const std::string&)> builders[] = {
        [](TSendClass& s, const std::string& t) { s.SendChatMessage(t, 0); },
        [](TSendClass& s, const std::string& t) { s.SendSay(1, t); },
        [](TSendClass& s, const std::string& t) { s.SendSayUseMagic(1, t); },
        [](TSendClass& s, const std::string& t) { s.SendSoundBase(1, t); },
        [](TSendClass& s, const std::string& t) { s.SendAttribName(t); },
        [](TSendClass& s, const std::string& t) {
            s.SendUsingMagicNames({t, t});
        },
        [](TSendClass& s, const std::string& t) { s.SendQuestionWindow(2, t, t); },
        [&](TSendClass& s, const std::string& t) { s.SendExchangeWindow(t, t, side, side); },
        [](TSendClass& s, const std::string& t) { s.SendCountWindow(1, 1, 1, 1, t); },
        [](TSendClass& s, const std::string& t) { s.SendShowWindow(1, 1, t, t); },
        [](TSendClass& s, const std::string& t) { s.SendAllMessage(t); },
        [](TSendClass& s, const std::string& t) {
            // No single entry is too long here; the list is. An entry is 18 letters and
            // ":999:999", 26 bytes, and 400 of them with commas between come to 10799.
            s.SendMiniMapText(std::vector<TMiniMapEntry>(400, {t.substr(0, 18), 999, 999}));
        },
        [](TSendClass& s, const std::string& t) { s.SendCongratulation(t); },
        [](TSendClass& s, const std::string& t) { s.SendHelpWindow(t, t); },
        [](TSendClass& s, const std::string& t) { s.SendHelpWindow2(t, t); },
        [](TSendClass& s, const std::string& t) { s.SendJobResult(true, 1, t); },
        [](TSendClass& s, const std::string& t) { s.SendInfoBox(t, 1, 1, 1, 1, t); },
        [](TSendClass& s, const std::string& t) { s.SendNote({}, t); },
        [](TSendClass& s, const std::string& t) { s.SendEventText(t); },
    };
    for (size_t i = 0; i < std::size(builders); ++i) {
        SCOPED_TRACE(i);
        builders[i](send, big);
        auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        // Equality holds because every character is one byte: the cut can use the room to the last
        // byte. A body below the limit would mean that text was dropped needlessly.
        EXPECT_EQ(sent[0].Body.size(), kMaxServerBody);
        EXPECT_EQ(sent[0].Body.size(), ExpectedSize(sent[0]));
    }
}

// The item report goes to its own collector, closed by the second text or the address.
TEST(ItemMoveLog, ReachesTheItemCollectorWithTheAddressAsFallback) {
    PlayerWorld world;
    std::vector<std::pair<uint16_t, Bytes>> datagrams;
    // Stands in for the socket. The bytes are copied because the pointer is only lent for the
    // call, and the port is kept because it tells the two collectors apart.
    TUdpReporter reporter([&](const std::string&, uint16_t port, const uint8_t* b, size_t n) {
        datagrams.emplace_back(port, Bytes(b, b + n));
    });
    reporter.SetTarget(TUdpTarget::Item, "127.0.0.1", 6101);
    reporter.SetTarget(TUdpTarget::Moniter, "127.0.0.1", 6102);
    TUser* user = nullptr;
    {
        // The reporter is installed only for this block. The user is declared outside it, so that
        // a log call can be made after the reporter is gone.
        ScopedGlobal<TUdpReporter> installed{UdpReporter, reporter};
        world.AddMap(1);
        harness::CharacterSpec spec;
        spec.Name = "Hanul";
        spec.Ip = "10.1.2.3";
        user = world.Login(7, harness::BuildCharacterRecord(spec));
        ASSERT_NE(user, nullptr);
        // Drops whatever the login itself reported, so that the count at the end covers only the
        // calls below.
        datagrams.clear();

        // With an empty second text the report is closed with the connection's address, here
        // 10.1.2.3. The next call passes a name, and that is used instead.
        user->SendClass.SendItemMoveLog("drop,Hanul,Sword,1,", "");
        user->SendClass.SendItemMoveLog("give,Hanul,Herb,2,", "Doyun");
        TSendClass loose;  // no connector: no address either
        loose.SendItemMoveLog("x,", "");
    }
    user->SendClass.SendItemMoveLog("lost,", "");  // no reporter: nothing

    const char* texts[] = {"drop,Hanul,Sword,1,10.1.2.3,", "give,Hanul,Herb,2,Doyun,", "x,,"};
    // Three calls, three datagrams: this also proves that the call made without a reporter sent
    // nothing.
    ASSERT_EQ(datagrams.size(), std::size(texts));
    for (size_t i = 0; i < std::size(texts); ++i) {
        const Bytes data = MakeReportData(texts[i]);
        EXPECT_EQ(data.size(), std::string_view(texts[i]).size() + 3);
        EXPECT_EQ(datagrams[i].first, 6101);
        // The expected datagram is built with the same helpers, so this checks the text and its
        // closing part, while the layout itself is taken from MakeReportDatagram.
        EXPECT_EQ(datagrams[i].second, MakeReportDatagram(data.data(), int32_t(data.size()))) << texts[i];
    }
}

TEST(ChatMessage, TheGateNoticeUsesTheSameLayout) {
    const Bytes framed = BuildChatMessage("ab", 7, 9);
    // The result is already framed: the length word 9 covers the code, two colour words, the count
    // word and two letters, 1 + 2 + 2 + 2 + 2.
    EXPECT_EQ(framed, (Bytes{9, 0, 4, 7, 0, 9, 0, 2, 0, 'a', 'b'}));
}

// A message is built in storage that is not cleared first: every byte it sends must be one
// its writers put there, whatever the storage held before.
TEST(ServerMessage, SendsOnlyBytesItsWritersPut) {
    const auto build = [](uint8_t fill) {
        alignas(TServerMessage) unsigned char storage[sizeof(TServerMessage)];
        // Has to come before the object is constructed in this storage. Any byte that neither the
        // constructor nor a writer sets then still holds the fill value.
        std::memset(storage, fill, sizeof storage);
        auto* msg = new (storage) TServerMessage(SM_SAY);
        msg->U8(1);
        msg->U16(0x0203);
        msg->U32(0x04050607);
        msg->Bytes("xyz", 3);
        msg->Text("ab", 8);
        // All six places are used and there is no closing zero. Raw must put one in the last
        // place, so "qrstu" and a zero are expected, not the 'v'.
        char field[6] = {'q', 'r', 's', 't', 'u', 'v'};
        msg->Raw(field, sizeof field);
        msg->WordString("word");
        const uint8_t* p = msg->Framed();
        Bytes framed(p, p + msg->FramedSize());
        // The zero behind the word string is part of what the gate may read.
        framed.push_back(p[msg->FramedSize()]);
        // Placement new has no matching delete, so the destructor is called by hand, and only
        // after the bytes have been copied out of the storage.
        msg->~TServerMessage();
        return framed;
    };
    const Bytes clean = build(0x00);
    // Two different fills are needed: a forgotten byte would read 0 in the first build and could
    // pass for padding, but it would be 0xA5 in the second.
    EXPECT_EQ(build(0xA5), clean);
    // The length word is 31: code 1, numbers 1 + 2 + 4, raw bytes 3, text field 8, raw field 6,
    // and the word string 2 + 4. The extra zero at the end lies behind the frame and is not
    // counted.
    EXPECT_EQ(clean, (Bytes)B{}
                         .w(31)
                         .b8(SM_SAY)
                         .b8(1)
                         .w(0x0203)
                         .d(0x04050607)
                         .text("xyz", 3)
                         .text("ab", 8)
                         .text("qrstu", 6)
                         .ws("word")
                         .b8(0));
}

}  // namespace
