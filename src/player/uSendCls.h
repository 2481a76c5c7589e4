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
enum class TGateTraffic : uint8_t;
struct TBasicData;
struct TItemData;
struct LocalDateTime;

// Server message codes written by this writer.
enum : uint8_t {
    SM_CHATMESSAGE = 4,
    SM_ATTRIBVALUES = 5,
    SM_HAVEITEM = 6,
    SM_HAVEMAGIC = 7,
    SM_WEARITEM = 8,
    SM_NEWMAP = 9,
    SM_SHOW = 10,
    SM_HIDE = 11,
    SM_SAY = 12,
    SM_MOVE = 13,
    SM_TURN = 15,
    SM_SETPOSITION = 16,
    SM_CHANGEFEATURE = 18,
    SM_MOTION = 22,
    SM_ATTRIBBASE = 23,
    SM_ATTRIBNAME = 26,
    SM_LIFEPERCENT = 27,
    SM_SHOWITEM = 28,
    SM_HIDEITEM = 30,
    SM_USINGMAGIC = 32,
    SM_SHOOT = 33,
    SM_BASICMAGIC = 34,
    SM_SAYUSEMAGIC = 36,
    SM_AUTOATTACK = 37,
    SM_RAINNING = 38,
    SM_SOUNDBASE = 39,
    SM_SOUNDEFFECT = 41,
    SM_QUESTIONWINDOW = 42,
    SM_CLOSEWINDOW = 43,
    SM_EXCHANGEWINDOW = 44,
    SM_COUNTWINDOW = 45,
    SM_CHANGEPROPERTY = 46,
    SM_SHOWDYNAMICOBJECT = 47,
    SM_HIDEDYNAMICOBJECT = 48,
    SM_STEPANIMATION = 49,
    SM_SHOWWINDOW = 50,
    SM_WINDOWITEM = 51,
    SM_ALLMESSAGE = 54,
    SM_KEEPALIVE = 56,
    SM_MINIMAPTEXT = 57,
    SM_CONGRATULATION = 58,
    SM_QUICKKEYS = 59,
    SM_PASSWORDINPUT = 60,
    SM_RISEMAGIC = 61,
    SM_POWERGRADE = 62,
    SM_HELPWINDOW = 63,
    SM_HELPWINDOW2 = 65,
    SM_TRADEWINDOW = 66,
    SM_TRADELIST = 67,
    SM_JOBINFO = 68,
    SM_JOBRESULT = 69,
    SM_JOBITEM = 70,
    SM_INFOBOX = 73,
    SM_REPOSITION = 74,
    SM_PALMMAGIC = 76,
    SM_MARKETITEM = 78,
    SM_SERVERTIME = 82,
    SM_NOTE = 83,
    SM_EVENTTEXT = 84,
};

// The confirm kind of the guild martial-art form of SM_SHOWWINDOW.
constexpr uint8_t kGuildMagicWindowKind = 14;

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
    // A fixed text field of a record copied as it is (its last byte sent as 0).
    void Raw(const char* field, size_t width);
    void WordString(std::string_view text);
    size_t BodySize() const { return pos_; }
    // [u16 size][body]: the bytes the connector sends.
    const uint8_t* Framed();
    size_t FramedSize() const { return pos_ + 2; }

private:
    // Left unset: every byte up to the end of the body is written before it is sent, and a
    // message is made for each send (a 4 KB clearing each time was a large share of the cost).
    std::array<uint8_t, 2 + kMaxServerBody + 1> buf_;  // one byte more for the word string's zero
    size_t pos_ = 0;
};

// The attribute values the client shows in its status window.
struct TAttribValues {
    int32_t Age = 0;
    int32_t Energy = 0, MaxEnergy = 0;
    int32_t InPower = 0, MaxInPower = 0;
    int32_t OutPower = 0, MaxOutPower = 0;
    int32_t MagicPower = 0, MaxMagicPower = 0;
    int32_t Life = 0, MaxLife = 0;
};

// The attribute levels and the six bars the client draws as current / maximum.
struct TAttribBase {
    struct Bar {
        int32_t Current = 0, Max = 0;
    };
    int32_t Light = 0, Dark = 0, MaxMagicPower = 0, Talent = 0, TrainedA = 0, TrainedB = 0;
    int32_t Fixed = 5000;
    int32_t Resist = 0, Regen = 0, TrainedC = 0, Virtue = 0;
    Bar PartValue1, PartValue2, PartValue3, HeadLife, ArmLife, LegLife;
};

// A bar as the client reads it: ten-thousandths of the maximum, 0 for an empty maximum.
uint16_t BarRatio(const TAttribBase::Bar& bar);

// One line of an exchange window; an empty view name is an empty line.
struct TExchangeLine {
    std::string ViewName;
    int32_t Count = 0;
    uint16_t Shape = 0;
    uint8_t Color = 0;
};
struct TExchangeSide {
    std::array<TExchangeLine, 4> Lines;
    uint8_t Ok = 0;
};

// One named place of the mini-map.
struct TMiniMapEntry {
    std::string Name;
    int32_t X = 0, Y = 0;
};

// The chat message as the client reads it, framed; shared with the gate-wide notice.
std::vector<uint8_t> BuildChatMessage(std::string_view text, uint16_t fore, uint16_t back);

class TSendClass {
public:
    TSendClass() = default;

    void SetConnector(TConnector* connector);
    void SetName(std::string name) { name_ = std::move(name); }
    TConnector* Connector() const { return connector_; }
    const std::string& Name() const { return name_; }

    // A message built elsewhere, [u16 size][body], sent unchanged; one whose size word does not
    // match, or whose body is empty or past 4096 bytes, is dropped with a log line. Nothing is
    // sent while there is no connector.
    void SendPacket(const uint8_t* framed, size_t size);

    // One chat line in the colours of its style (0 plain, 1 notices, 2 refusals and answers).
    void SendChatMessage(std::string_view text, uint8_t style);
    // A copy of a line said to the whole map or world: a full gate drops these first.
    void SendChatCopy(std::string_view text, uint8_t style);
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
    void SendAllMessageCopy(std::string_view text);
    void SendCongratulation(std::string_view text);
    void SendQuickKeys(const std::array<uint8_t, 8>& keys);

    // What the player sees appear and go: by race SM_SHOW (1, 3, 4), SM_SHOWITEM (2, 6) or
    // SM_SHOWDYNAMICOBJECT (5), by id kind the matching hide; nothing for hidden objects
    // (class kind 11) or other races. The effect values go only into SM_SHOWITEM; the prefix
    // is put before the view name in SM_SHOW's name field alone, never into the basic data.
    void SendShow(const TBasicData& data, uint16_t effectNumber = 0, uint8_t effectKind = 0,
                  std::string_view namePrefix = {});
    void SendHide(const TBasicData& data);
    void SendSay(int32_t speakerId, std::string_view text);
    void SendSayUseMagic(int32_t id, std::string_view artName);
    void SendChangeFeature(const TBasicData& data);
    void SendChangeProperty(const TBasicData& data);
    void SendKeepAlive(uint32_t sequence, uint32_t serverTick);
    // The server's short date, a blank and its long time.
    void SendServerTime(const LocalDateTime& now);
    // A sound at an object's cell.
    void SendSoundEffect(std::string_view name, const TBasicData& at);
    void SendEventText(std::string_view text);
    // 1 set and 2 clear the storage password, 3 set and 4 clear the lock password.
    void SendPasswordInput(uint8_t kind);
    void SendShoot(int32_t shooterId, int32_t targetId, uint16_t targetX, uint16_t targetY, uint8_t bowImage,
                   uint8_t bowSpeed, uint8_t bowType, uint16_t effectNumber, uint8_t effectKind);
    // A struck object flinches (dynamic objects do not), then shows its life.
    void SendStructed(const TBasicData& data, uint8_t lifePercent);
    void SendLifePercent(const TBasicData& data, uint8_t lifePercent);

    void SendAttribValues(const TAttribValues& values);
    void SendAttribBase(const TAttribBase& base);
    // The attribute or martial art whose level changed.
    void SendAttribName(std::string_view name);
    void SendHaveItem(uint8_t slot, const TItemData& item);
    // Wear slot 1 is shown twice: the client draws it also as slot 5.
    void SendWearItem(uint8_t slot, const TItemData& item);
    // The storage window entry: page x 10 + entry.
    void SendWindowItem(uint8_t index, const TItemData& item);
    void SendJobItem(uint8_t slot, const TItemData& item);
    void SendMarketItem(uint8_t slot, const TItemData& item);
    // A martial art in one of the four lists of the client: learned, basic, rise, palm.
    void SendHaveMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel);
    void SendBasicMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel);
    void SendRiseMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel);
    void SendPalmMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel);
    // The selected martial arts, each name followed by ",".
    void SendUsingMagicNames(const std::vector<std::string>& names);

    // Kind 2 is the person search; the answer comes back as the client's input string.
    void SendQuestionWindow(uint32_t kind, std::string_view question, std::string_view caption);
    void SendCloseWindow();
    // Both sides of an exchange: the own lines first, each side's names as the player sees them.
    void SendExchangeWindow(std::string_view ownName, std::string_view partnerName, const TExchangeSide& own,
                            const TExchangeSide& partner);
    // The client answers with the count chosen and the slot and parameter given here.
    void SendCountWindow(uint32_t kind, uint16_t slot, uint16_t parameter, uint32_t maxCount, std::string_view name);
    void SendShowWindow(uint8_t kind, uint8_t subKind, std::string_view caption, std::string_view text);
    // The guild martial-art form: the limits of its fifteen fields.
    void SendGuildMagicWindow();
    void SendStepAnimation(const TBasicData& data);
    void SendReposition(const TBasicData& data);
    void SendMiniMapText(const std::vector<TMiniMapEntry>& entries);
    // The text as the map's lists joined it ("name:x:y" entries joined by ",").
    void SendMiniMapText(std::string_view text);
    void SendPowerGradeName(std::string_view name, uint16_t grade);
    void SendHelpWindow(std::string_view fileName, std::string_view text);
    void SendHelpWindow2(std::string_view fileName, std::string_view text);
    // Job kind 0: no job.
    void SendJobInfo(uint8_t jobKind, uint8_t grade, std::string_view jobName, std::string_view gradeName,
                     std::string_view toolName);
    void SendJobResult(bool success, int32_t toolSound, std::string_view text);
    void SendInfoBox(std::string_view name, uint8_t grade, uint16_t shape, uint8_t colour, int32_t price,
                     std::string_view text);
    // A note with the local time it was written.
    void SendNote(const LocalDateTime& stamp, std::string_view text);

    // Not a client message: an item movement for the item report collector, closed by the
    // second text or, when that is empty, the player's address.
    void SendItemMoveLog(std::string_view text, std::string_view second);

private:
    void Send(TServerMessage& msg);
    void Send(TServerMessage& msg, TGateTraffic traffic);
    void SendChat(std::string_view text, uint8_t style, TGateTraffic traffic);
    void ToGate(const uint8_t* framed, size_t size, TGateTraffic traffic) const;
    void SendPosition(uint8_t code, const TBasicData& data);
    void SendHelp(uint8_t code, std::string_view fileName, std::string_view text);
    void SendMagic(uint8_t code, uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel);

    TConnector* connector_ = nullptr;
    std::string name_;
};
