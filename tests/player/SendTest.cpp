// The server message writer: golden bodies of each builder, the chat style table, the map
// sequence and the 4096-byte body limit, read back from a gate in memory.
#include "common/PlayerFixture.h"

#include "frame/SVMain.h"
#include "frame/uColor.h"
#include "platform/Cp949.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

struct SendFixture : ::testing::Test, PlayerWorld {
    TConnector connector{*connectors, 0, 42};
    TSendClass send;
    TBasicData data;
    SendFixture() {
        send.SetConnector(&connector);
        data.Id = 0x01020304;
        data.Dir = 3;
        data.X = 0x0506;
        data.Y = 0x0708;
        SetFixedText(data.ViewName, "Hanul");
    }
    std::vector<ServerMessage> Sent() { return Messages(42); }
};

TEST_F(SendFixture, GoldenBodies) {
    struct Case {
        const char* what;
        std::function<void(TSendClass&, const TBasicData&)> send;
        Bytes body;
    };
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.send(send, data);
        auto sent = Sent();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Body, c.body);
    }
    // The weather record goes out as the weather timer filled it, code byte included.
    const auto rain = TWeatherData::Rain().ToBytes();
    send.SendWeather(rain.data(), rain.size());
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Body, Bytes(rain.begin(), rain.end()));
    EXPECT_EQ(sent[0].U32(1), 10u);
}

TEST_F(SendFixture, ChatStylesZeroToFifteen) {
    struct Rgb {
        uint32_t r, g, b;
    };
    const std::pair<Rgb, Rgb> table[16] = {
        {{22, 22, 22}, {0, 0, 0}},   {{22, 22, 22}, {0, 0, 24}},   {{22, 22, 0}, {0, 0, 0}},
        {{31, 31, 31}, {16, 16, 16}}, {{22, 22, 22}, {0, 0, 0}},  {{22, 22, 22}, {0, 0, 0}},
        {{22, 22, 22}, {0, 0, 0}},   {{22, 22, 22}, {0, 0, 0}},    {{22, 22, 22}, {0, 0, 0}},
        {{22, 22, 22}, {0, 0, 0}},   {{18, 16, 14}, {2, 4, 5}},    {{26, 23, 21}, {2, 4, 5}},
        {{31, 29, 27}, {2, 4, 5}},   {{22, 18, 8}, {1, 4, 11}},    {{23, 13, 4}, {1, 4, 11}},
        {{31, 29, 21}, {1, 4, 11}},
    };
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
    map->boDark = 1;
    map->boRain = 0;
    for (const std::string sound : {"", "1"}) {
        SCOPED_TRACE(sound);
        map->SoundBase = sound;
        send.SendMap(data, *map);
        auto sent = Sent();
        ASSERT_EQ(sent.size(), sound.empty() ? 2u : 3u);
        EXPECT_EQ(sent[0].Body, (Bytes{39, 100, 0, 0, 0}));
        const ServerMessage& m = sent[1];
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
            EXPECT_EQ(sent[2].Body, (Bytes{39, 100, 0, 5, 0, '1', '.', 'w', 'a', 'v'}));
        }
    }
}

TEST_F(SendFixture, LongTextsStayWithinTheBody) {
    send.SendChatMessage(std::string(4093, 'a'), 0);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Body.size(), kMaxServerBody);
    EXPECT_EQ(sent[0].U16(5), 4096 - 7);

    // A double-byte text is cut between characters, never inside one.
    std::string korean;
    while (korean.size() < 4093) korean += Cp949FromUtf8("가");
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
    EXPECT_TRUE(AllGatePackets().empty());
}

TEST(ChatMessage, TheGateNoticeUsesTheSameLayout) {
    const Bytes framed = BuildChatMessage("ab", 7, 9);
    EXPECT_EQ(framed, (Bytes{9, 0, 4, 7, 0, 9, 0, 2, 0, 'a', 'b'}));
}

}  // namespace
