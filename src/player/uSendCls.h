#pragma once
// The server message writer of one player: every message the client is told is built here,
// framed as [u16 size][body] with the body within 4096 bytes, and handed to the connector.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TConnector;
class TManager;
struct TBasicData;

// Server message codes written by this writer.
enum : uint8_t {
    SM_CHATMESSAGE = 4,
    SM_NEWMAP = 9,
    SM_MOVE = 13,
    SM_TURN = 15,
    SM_SETPOSITION = 16,
    SM_MOTION = 22,
    SM_AUTOATTACK = 37,
    SM_RAINNING = 38,
    SM_SOUNDBASE = 39,
    SM_SOUNDEFFECT = 41,
    SM_ALLMESSAGE = 54,
    SM_CONGRATULATION = 58,
    SM_QUICKKEYS = 59,
};

constexpr size_t kMaxServerBody = 4096;

// The fore and back colour words of a chat style; unknown styles look like style 0.
void ChatStyleColors(uint8_t style, uint16_t& fore, uint16_t& back);

// One server message being built: the code first, the size word filled in by Bytes().
// Writes past the body's room are dropped by the cursor; a word string is cut (at a
// character boundary) to the room left, so no message outgrows the client's buffer.
class TServerMessage {
public:
    explicit TServerMessage(uint8_t code);
    void U8(uint8_t v);
    void U16(uint16_t v);
    void U32(uint32_t v);
    void Bytes(const void* src, size_t n);
    // A zero-terminated text in a field of `width` bytes, zeros behind it.
    void Text(std::string_view text, size_t width);
    void WordString(std::string_view text);
    size_t BodySize() const { return pos_; }
    // [u16 size][body]: the bytes the connector sends.
    const uint8_t* Framed();
    size_t FramedSize() const { return pos_ + 2; }

private:
    std::array<uint8_t, 2 + kMaxServerBody + 1> buf_{};  // one byte more for the word string's zero
    size_t pos_ = 0;
};

// The chat message as the client reads it, framed; shared with the gate-wide notice.
std::vector<uint8_t> BuildChatMessage(std::string_view text, uint16_t fore, uint16_t back);

class TSendClass {
public:
    TSendClass() = default;

    void SetConnector(TConnector* connector) { connector_ = connector; }
    void SetName(std::string name) { name_ = std::move(name); }
    TConnector* Connector() const { return connector_; }
    const std::string& Name() const { return name_; }

    // A message built elsewhere, [u16 size][body]; nothing is sent while there is no connector.
    void SendPacket(const uint8_t* framed, size_t size);

    // One chat line in the colours of its style (0 plain, 1 notices, 2 refusals and answers).
    void SendChatMessage(std::string_view text, uint8_t style);
    // SM_SOUNDBASE stop, SM_NEWMAP, then the map's sound when it has one.
    void SendMap(const TBasicData& player, const TManager& map);
    void SendSoundBase(uint16_t volume, std::string_view fileName);
    void SendMove(const TBasicData& data);
    void SendTurn(const TBasicData& data);
    void SendSetPosition(const TBasicData& data);
    void SendMotion(int32_t id, uint16_t motion, uint8_t param1, uint8_t param2, uint8_t param3);
    // Flag 0: the automatic attack swings; set: it stopped.
    void SendAutoAttack(uint8_t stopped);
    // The 18-byte weather record, code byte included, as the weather timer filled it.
    void SendWeather(const uint8_t* record, size_t size);
    // The name is cut to the 12 bytes its field holds.
    void SendSoundEffect(std::string_view name, uint16_t x, uint16_t y);
    void SendAllMessage(std::string_view text);
    void SendCongratulation(std::string_view text);
    void SendQuickKeys(const std::array<uint8_t, 8>& keys);

private:
    void Send(TServerMessage& msg);
    void SendPosition(uint8_t code, const TBasicData& data);

    TConnector* connector_ = nullptr;
    std::string name_;
};
