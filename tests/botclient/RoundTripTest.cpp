// The server's own builders read back by the bot client's readers: each side checks the other.
#include "common/PlayerFixture.h"

#include "frame/SVMain.h"
#include "harness/ServerMessages.h"
#include "player/uSendCls.h"

#include <gtest/gtest.h>

namespace {

namespace sm = harness::sm;

// Gives each test a connector numbered 42, a sender bound to it and one set of position data.
// Bases are constructed before members, so PlayerWorld is ready by the time the connector is
// built.
struct RoundTrip : ::testing::Test, PlayerWorld {
    TConnector connector{*connectors, 0, 42};
    TSendClass send;
    TBasicData data;
    RoundTrip() {
        send.SetConnector(&connector);
        data.Id = 10007;
        data.Dir = 5;
        data.X = 420;
        data.Y = 579;
        SetFixedText(data.ViewName, "Hanul");
    }
    // The one record the last send produced.
    harness::ServerRecord One() {
        // The tests read after each single send and expect exactly one record, so a second send
        // before the read would fail this count.
        auto records = Records(42);
        EXPECT_EQ(records.size(), 1u);
        // A failed count does not stop the test, so an empty list yields a default record instead
        // of a call to front() on nothing.
        return records.empty() ? harness::ServerRecord{} : records.front();
    }
    // Checks the code, the clean read and the message type, then returns a copy. The copy matters
    // because t points into r, which ends with this function; on a wrong type the caller gets a
    // default T and its own checks fail too.
    template <class T>
    T Expect(uint8_t code) {
        auto r = One();
        EXPECT_EQ(harness::CodeOf(r), code);
        EXPECT_FALSE(harness::Failed(r));
        const T* t = harness::As<T>(r);
        EXPECT_NE(t, nullptr);
        return t ? *t : T{};
    }
};

TEST_F(RoundTrip, BuildersReadBack) {
    send.SendChatMessage("hello", 2);
    auto chat = Expect<harness::SmChatMessage>(sm::ChatMessage);
    uint16_t fore = 0, back = 0;
    // The expected colours come from the server's own style lookup, so this checks how they travel
    // and not which colours style 2 has.
    ChatStyleColors(2, fore, back);
    EXPECT_EQ(chat.Fore, fore);
    EXPECT_EQ(chat.Back, back);
    EXPECT_EQ(chat.Text, "hello");

    // These three builders take the same data and share one body layout; only the code tells them
    // apart.
    const std::pair<void (TSendClass::*)(const TBasicData&), uint8_t> positions[] = {
        {&TSendClass::SendMove, sm::Move},
        {&TSendClass::SendTurn, sm::Turn},
        {&TSendClass::SendSetPosition, sm::SetPosition}};
    for (const auto& [builder, code] : positions) {
        (send.*builder)(data);
        auto p = Expect<harness::SmPosition>(code);
        EXPECT_EQ(p.Id, 10007u);
        EXPECT_EQ(p.Dir, 5);
        EXPECT_EQ(p.X, 420);
        EXPECT_EQ(p.Y, 579);
    }

    send.SendMotion(10007, 5, 0, 1, 2);
    auto motion = Expect<harness::SmMotion>(sm::Motion);
    EXPECT_EQ(motion.Motion, 5);
    EXPECT_EQ(motion.Param1, 1);
    EXPECT_EQ(motion.Param2, 2);
    // The call passes 2 once, yet it is expected in both Param2 and Param3.
    EXPECT_EQ(motion.Param3, 2);

    send.SendAutoAttack(0);
    // The argument 0 reads back as 1, so the value sent is not simply the argument.
    EXPECT_EQ(Expect<harness::SmAutoAttack>(sm::AutoAttack).Value, 1);

    const auto snow = TWeatherData::SnowFall().ToBytes();
    send.SendWeather(snow.data(), snow.size());
    auto weather = Expect<harness::SmWeather>(sm::Rainning);
    // Four 32-bit values come first and the snow flag after them.
    EXPECT_EQ(weather.Values, (std::array<uint32_t, 4>{1, 200, 20, 600}));
    EXPECT_EQ(weather.Snow, 1);

    send.SendSoundEffect("9367.wav", 3, 4);
    auto effect = Expect<harness::SmSoundEffect>(sm::SoundEffect);
    EXPECT_EQ(effect.NameLength, 8);
    EXPECT_EQ(effect.Name, "9367.wav");
    EXPECT_EQ(effect.Y, 4);

    send.SendAllMessage("all");
    EXPECT_EQ(Expect<harness::SmKindText>(sm::AllMessage).Text, "all");
    send.SendCongratulation("well done");
    auto congratulation = Expect<harness::SmKindText>(sm::Congratulation);
    EXPECT_EQ(congratulation.Kind, 2);
    EXPECT_EQ(congratulation.Text, "well done");

    send.SendQuickKeys({1, 2, 3, 4, 5, 6, 7, 150});
    // The last of the eight keys is checked because a reader that slips or stops early would miss
    // it.
    EXPECT_EQ(Expect<harness::SmQuickKeys>(sm::QuickKeys).Keys[7], 150);

    // The longest text a builder takes still makes a body the reader accepts.
    send.SendChatMessage(std::string(5000, 'a'), 0);
    auto longChat = Expect<harness::SmChatMessage>(sm::ChatMessage);
    // The code, two 16-bit colours and the length word take 1 + 4 + 2 = 7 bytes, and 4096 - 7 =
    // 4089.
    EXPECT_EQ(longChat.Text.size(), 4089u);
}

TEST_F(RoundTrip, MapSequenceReadsBack) {
    TManager* map = AddMap(1);
    map->ObjName = "obj1";
    map->TilName = "til1";
    map->RofName = "rof1";
    map->SoundBase = "town";
    send.SendMap(data, *map);
    // One SendMap call produces three records, so One() cannot be used here. Their order is part
    // of the check: an empty sound name, the new map, then the map's own sound.
    auto records = Records(42);
    ASSERT_EQ(records.size(), 3u);
    for (const auto& r : records) EXPECT_FALSE(harness::Failed(r));
    const auto* stop = harness::As<harness::SmSoundBase>(records[0]);
    const auto* newMap = harness::As<harness::SmNewMap>(records[1]);
    const auto* sound = harness::As<harness::SmSoundBase>(records[2]);
    ASSERT_TRUE(stop && newMap && sound);
    EXPECT_EQ(stop->FileName, "");
    EXPECT_EQ(newMap->MapName, "map1");
    EXPECT_EQ(newMap->ViewName, "Hanul");
    EXPECT_EQ(newMap->Id, 10007u);
    EXPECT_EQ(newMap->X, 420);
    EXPECT_EQ(newMap->Y, 579);
    EXPECT_EQ(newMap->TilName, "til1");
    // The map holds "town"; the ".wav" is added on the way out.
    EXPECT_EQ(sound->FileName, "town.wav");
}

// Whatever a whole login sends, the client reads without a malformed message.
TEST_F(RoundTrip, LoginMessagesAllRead) {
    AddMap(1);
    auto c = harness::DemoCharacter("Hanul");
    // These differ from the fixture's 420 and 579, so the position checked at the end can only
    // come from the login record.
    c.Login.X = 501;
    c.Login.Y = 502;
    ASSERT_NE(Login(7, harness::BuildFullRecord(c)), nullptr);
    auto records = Records(7);
    ASSERT_FALSE(records.empty());
    const harness::SmNewMap* newMap = nullptr;
    // The loop takes records by reference because newMap keeps pointing into the vector after the
    // loop. Only the first new-map message is kept.
    for (const auto& r : records) {
        EXPECT_FALSE(harness::Failed(r)) << "code " << int(harness::CodeOf(r));
        if (!newMap) newMap = harness::As<harness::SmNewMap>(r);
    }
    ASSERT_NE(newMap, nullptr);
    EXPECT_EQ(newMap->ViewName, "Hanul");
    EXPECT_EQ(newMap->X, 501);
    EXPECT_EQ(newMap->Y, 502);
}

}  // namespace
