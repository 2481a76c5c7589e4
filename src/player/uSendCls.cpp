/*
 * Turns game state into the framed messages of the client protocol and hands them to the player's
 * connector. A send method starts a TServerMessage with its code byte, appends the fields and
 * passes it to Send, which frames it and goes through ToGate with a traffic kind. Fields carry no
 * tags, so their order and widths are the protocol: one that is moved, dropped or widened shifts
 * what follows. Content too long for the body is cut and the rest still goes out. Without a
 * connector nothing reaches the client.
 */
#include "player/uSendCls.h"

#include "frame/SVLog.h"
#include "frame/uColor.h"
#include "frame/uConnect.h"
#include "frame/uUdpReport.h"
#include "gamedata/svItem.h"
#include "platform/DateTime.h"
#include "world/BasicData.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <cstdio>
#include <cstring>

namespace {

using namespace BasicDataLayout;

// The bytes of the basic data from the race byte on, as the client's show and feature
// messages carry them: a creature that looks like a player shows as one, an NPC as a monster.
std::array<uint8_t, kShownFeatureSize> ShownFeature(const TBasicData& data) {
    uint8_t record[kSize];
    // The data is written out as a full record and the block copied from it, so the byte layout
    // stays defined by WriteBasicData alone.
    WriteBasicData(data, record, sizeof record);
    std::array<uint8_t, kShownFeatureSize> shown{};
    std::memcpy(shown.data(), record + kFeatureBlock, shown.size());
    // The race is the first byte of the block. Just the copy is changed; the creature's own data
    // keeps its real race.
    if (data.ShowAsPlayer != 0) shown[0] = RACE_USER;
    else if (shown[0] == RACE_NPC) shown[0] = RACE_MONSTER;
    return shown;
}

// The feature byte the client reads as a dynamic object's animation kind.
uint8_t AnimationByte(const TBasicData& data) {
    uint8_t record[kSize];
    WriteBasicData(data, record, sizeof record);
    return record[kFeatureBlock + 4];
}

// Gives "Name,Guild", or the bare name without a comma when there is no guild.
std::string NameWithGuild(const TBasicData& data) {
    std::string name = GetFixedText(data.ViewName);
    const std::string guild = GetFixedText(data.GuildName);
    if (!guild.empty()) name += "," + guild;
    return name;
}

}  // namespace

void ChatStyleColors(uint8_t style, uint16_t& fore, uint16_t& back) {
    struct Style {
        uint8_t fr, fg, fb, br, bg, bb;
    };
    // The row number is the style and a row holds the text colour, then the background: style 3 is
    // 31, 31, 31 on 16, 16, 16.
    static constexpr Style kStyles[16] = {
        {22, 22, 22, 0, 0, 0}, {22, 22, 22, 0, 0, 24}, {22, 22, 0, 0, 0, 0},  {31, 31, 31, 16, 16, 16},
        {22, 22, 22, 0, 0, 0}, {22, 22, 22, 0, 0, 0},  {22, 22, 22, 0, 0, 0}, {22, 22, 22, 0, 0, 0},
        {22, 22, 22, 0, 0, 0}, {22, 22, 22, 0, 0, 0},  {18, 16, 14, 2, 4, 5}, {26, 23, 21, 2, 4, 5},
        {31, 29, 27, 2, 4, 5}, {22, 18, 8, 1, 4, 11},  {23, 13, 4, 1, 4, 11}, {31, 29, 21, 1, 4, 11},
    };
    // A style of 16 or more falls back to row 0, so the index stays inside the table.
    const Style& s = kStyles[style < 16 ? style : 0];
    fore = WinRGB(s.fr, s.fg, s.fb);
    back = WinRGB(s.br, s.bg, s.bb);
}

// The code is the first byte of the body and is counted in its size.
TServerMessage::TServerMessage(uint8_t code) { U8(code); }

// The first two bytes of the buffer are reserved for the size word, hence the offset of 2. A byte
// beyond the body limit is dropped without a sign to the caller.
void TServerMessage::U8(uint8_t v) {
    if (pos_ + 1 <= kMaxServerBody) buf_[2 + pos_++] = v;
}

// Low byte first: 0x1234 goes out as 34 12. U32 builds on this, so its low word comes first too.
void TServerMessage::U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}

void TServerMessage::U32(uint32_t v) {
    U16(uint16_t(v));
    U16(uint16_t(v >> 16));
}

void TServerMessage::Bytes(const void* src, size_t n) {
    // The subtraction cannot wrap, because no writer moves pos_ past kMaxServerBody; a new writer
    // has to keep to that.
    n = std::min(n, kMaxServerBody - pos_);
    if (n) std::memcpy(&buf_[2 + pos_], src, n);
    pos_ += n;
}

// Takes up the full width however short the text is, so the fields behind it keep their places.
// Near the body limit the width itself shrinks.
void TServerMessage::Text(std::string_view text, size_t width) {
    width = std::min(width, kMaxServerBody - pos_);
    if (width == 0) return;
    SetFixedText(reinterpret_cast<char*>(&buf_[2 + pos_]), width, text);
    pos_ += width;
}

void TServerMessage::Raw(const char* field, size_t width) {
    // Without this test, width - 1 would wrap to a huge count.
    if (width == 0) return;
    // Copies the field's bytes as they stand, including those behind its terminator, and leaves
    // the last place for the zero.
    Bytes(field, width - 1);
    U8(0);  // a field filled to its end still reaches the client terminated
}

void TServerMessage::WordString(std::string_view text) {
    // With no room for the size word the string is left out whole, not half written.
    if (pos_ + 2 > kMaxServerBody) return;
    // The text may use what the body has left after its two size bytes, and at most 4093 bytes.
    const size_t room = std::min(kMaxServerBody - pos_ - 2, size_t(4093));
    std::string_view cut = CutCp949(text, room);
    // The size is that of the cut text, so it matches the bytes that follow even when the text was
    // too long.
    U16(uint16_t(cut.size()));
    Bytes(cut.data(), cut.size());
    // pos_ does not move, so a field appended later overwrites this zero. When the text fills the
    // body it lands at index 2 + kMaxServerBody, so buf_ must be a byte longer than a full frame.
    buf_[2 + pos_] = 0;  // the zero behind a word string; the size does not count it
}

// The size word leaves out its own two bytes: a body of 300 is framed as 2C 01. The pointer leads
// into the message's own buffer and is good only as long as the message lives and is not written
// to.
const uint8_t* TServerMessage::Framed() {
    buf_[0] = uint8_t(pos_);
    buf_[1] = uint8_t(pos_ >> 8);
    return buf_.data();
}

// Returns a copy of the frame, because the message and its buffer end with this call. It needs no
// connector, so a chat line can be built apart from any player.
std::vector<uint8_t> BuildChatMessage(std::string_view text, uint16_t fore, uint16_t back) {
    TServerMessage msg(SM_CHATMESSAGE);
    msg.U16(fore);
    msg.U16(back);
    msg.WordString(text);
    const uint8_t* p = msg.Framed();
    return std::vector<uint8_t>(p, p + msg.FramedSize());
}

void TSendClass::SendPacket(const uint8_t* framed, size_t size) {
    if (!connector_) return;
    // A message built elsewhere still has to frame itself: its size word names the body that
    // follows, one code byte at least and no more than the client's buffer.
    const size_t body = size >= 2 ? size_t(framed[0] | (framed[1] << 8)) : 0;
    // A five-byte message passes only if its size word says 3. The smallest that passes is three
    // bytes: the size word 1 and the code.
    if (size < 3 || body + 2 != size || body > kMaxServerBody) {
        WriteLogInfo("TSendClass.SendPacket dropped a malformed message (" + std::to_string(size) + " bytes) for " +
                     name_);
        return;
    }
    ToGate(framed, size, TGateTraffic::Data);
}

// Null is allowed: SendPacket, Send and SendChat test the pointer and then do nothing.
void TSendClass::SetConnector(TConnector* connector) { connector_ = connector; }

// The connector knows whether its player is starting, which decides how the gate keeps it.
void TSendClass::ToGate(const uint8_t* framed, size_t size, TGateTraffic traffic) const {
    // Uses the connector untested, so whoever calls ToGate must have checked it, as its three
    // callers here do.
    connector_->AddSendData(framed, size, traffic);
}

void TSendClass::Send(TServerMessage& msg) { Send(msg, TGateTraffic::Data); }

// The frame is made at this point, so the size word covers all fields appended before the call.
void TSendClass::Send(TServerMessage& msg, TGateTraffic traffic) {
    if (connector_) ToGate(msg.Framed(), msg.FramedSize(), traffic);
}

void TSendClass::SendChatMessage(std::string_view text, uint8_t style) { SendChat(text, style, TGateTraffic::Data); }

// The same message as SendChatMessage; the two differ in the traffic kind given to the connector.
void TSendClass::SendChatCopy(std::string_view text, uint8_t style) { SendChat(text, style, TGateTraffic::Broadcast); }

void TSendClass::SendChat(std::string_view text, uint8_t style, TGateTraffic traffic) {
    // Leaves before the colours are worked out and the message is built, which would be wasted
    // without a connector.
    if (!connector_) return;
    uint16_t fore = 0, back = 0;
    ChatStyleColors(style, fore, back);
    const std::vector<uint8_t> framed = BuildChatMessage(text, fore, back);
    ToGate(framed.data(), framed.size(), traffic);
}

// The messages leave in a fixed order: an empty sound name, the map, then the map's own sound. A
// map without SoundBase sends just the first two.
void TSendClass::SendMap(const TBasicData& player, const TManager& map) {
    SendSoundBase(100, "");
    TServerMessage msg(SM_NEWMAP);
    msg.Text(map.MapName, 19);
    msg.Text(GetFixedText(player.ViewName), 19);
    msg.U32(uint32_t(player.Id));
    msg.U16(player.X);
    msg.U16(player.Y);
    msg.Text(map.ObjName, 19);
    msg.Text(map.TilName, 19);
    msg.Text(map.RofName, 19);
    msg.U8(map.boDark);
    msg.U8(map.boRain);
    Send(msg);
    if (!map.SoundBase.empty()) SendSoundBase(100, map.SoundBase + ".wav");
}

void TSendClass::SendSoundBase(uint16_t volume, std::string_view fileName) {
    TServerMessage msg(SM_SOUNDBASE);
    msg.U16(volume);
    msg.WordString(fileName);
    Send(msg);
}

// Move, turn and set-position share this eleven-byte body of code, id, direction and cell; the
// code alone tells them apart.
void TSendClass::SendPosition(uint8_t code, const TBasicData& data) {
    TServerMessage msg(code);
    msg.U32(uint32_t(data.Id));
    msg.U16(data.Dir);
    msg.U16(data.X);
    msg.U16(data.Y);
    Send(msg);
}

void TSendClass::SendMove(const TBasicData& data) { SendPosition(SM_MOVE, data); }
void TSendClass::SendTurn(const TBasicData& data) { SendPosition(SM_TURN, data); }
void TSendClass::SendSetPosition(const TBasicData& data) { SendPosition(SM_SETPOSITION, data); }

// The first two parameters go out one higher and the third as given: 0, 0, 0 is sent as 1, 1, 0. A
// parameter of 255 wraps to 0.
void TSendClass::SendMotion(int32_t id, uint16_t motion, uint8_t param1, uint8_t param2, uint8_t param3) {
    TServerMessage msg(SM_MOTION);
    msg.U32(uint32_t(id));
    msg.U16(motion);
    msg.U8(uint8_t(param1 + 1));
    msg.U8(uint8_t(param2 + 1));
    msg.U8(param3);
    Send(msg);
}

// The flag is turned round on the wire: stopped is sent as 0 and running as 1.
void TSendClass::SendAutoAttack(uint8_t stopped) {
    TServerMessage msg(SM_AUTOATTACK);
    msg.U16(stopped ? 0 : 1);
    Send(msg);
}

void TSendClass::SendWeather(const uint8_t* record, size_t size) {
    // The record carries its own code byte.
    if (size != 18 || record[0] != SM_RAINNING) return;
    TServerMessage msg(SM_RAINNING);
    // The constructor has already written the code, so the copy starts behind the record's own;
    // the body is again 18 bytes.
    msg.Bytes(record + 1, size - 1);
    Send(msg);
}

void TSendClass::SendSoundEffect(std::string_view name, uint16_t x, uint16_t y) {
    // Cut to 12 bytes so that the 13-byte field below has room for a terminator, and so that the
    // length byte tells the cut size: "9210.wav" gives 8.
    std::string_view cut = CutCp949(name, 12);
    TServerMessage msg(SM_SOUNDEFFECT);
    msg.U8(uint8_t(cut.size()));
    msg.U8(0);
    msg.Text(cut, 13);
    msg.U16(x);
    msg.U16(y);
    Send(msg);
}

void TSendClass::SendAllMessage(std::string_view text) {
    TServerMessage msg(SM_ALLMESSAGE);
    msg.U16(2);
    msg.WordString(text);
    Send(msg);
}

// Has the body of SendAllMessage, sent as broadcast traffic; a change to one layout belongs in the
// other.
void TSendClass::SendAllMessageCopy(std::string_view text) {
    TServerMessage msg(SM_ALLMESSAGE);
    msg.U16(2);
    msg.WordString(text);
    Send(msg, TGateTraffic::Broadcast);
}

void TSendClass::SendCongratulation(std::string_view text) {
    TServerMessage msg(SM_CONGRATULATION);
    msg.U16(2);
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendQuickKeys(const std::array<uint8_t, 8>& keys) {
    TServerMessage msg(SM_QUICKKEYS);
    msg.Bytes(keys.data(), keys.size());
    Send(msg);
}

// The race picks one of three layouts, and a race not listed sends nothing, as does a hidden
// creature. The prefix is used for creatures alone and the effect values for items alone.
void TSendClass::SendShow(const TBasicData& data, uint16_t effectNumber, uint8_t effectKind,
                          std::string_view namePrefix) {
    if (data.ClassKind == CLASS_HIDDEN) return;
    switch (data.Race) {
    case RACE_USER:
    case RACE_MONSTER:
    case RACE_NPC: {
        TServerMessage msg(SM_SHOW);
        msg.U32(uint32_t(data.Id));
        // Prefix, name and guild share one field of 60 bytes, so a long prefix takes room from the
        // guild.
        msg.Text(std::string(namePrefix) + NameWithGuild(data), 60);
        msg.U16(data.Dir);
        msg.U16(data.X);
        msg.U16(data.Y);
        const auto shown = ShownFeature(data);
        msg.Bytes(shown.data(), shown.size());
        msg.WordString(GetFixedText(data.ShopTitle));
        Send(msg);
        return;
    }
    case RACE_ITEM:
    case RACE_STATICITEM: {
        TServerMessage msg(SM_SHOWITEM);
        msg.U32(uint32_t(data.Id));
        msg.Raw(data.ViewName, sizeof data.ViewName);
        msg.U16(data.X);
        msg.U16(data.Y);
        msg.U16(data.Shape);
        msg.U8(data.Colour);
        msg.U8(data.Race);
        msg.U16(effectNumber);
        msg.U8(effectKind);
        Send(msg);
        return;
    }
    case RACE_DYNAMICOBJECT: {
        TServerMessage msg(SM_SHOWDYNAMICOBJECT);
        msg.U32(uint32_t(data.Id));
        msg.Raw(data.ViewName, sizeof data.ViewName);
        msg.U16(data.X);
        msg.U16(data.Y);
        msg.U16(data.Shape);
        msg.U8(AnimationByte(data));
        msg.U16(data.NextX);
        msg.U16(data.NextY);
        // The cells the object covers, up to the first (0, 0) pair; the rest stays 0.
        uint8_t dx[kFootprintMax] = {}, dy[kFootprintMax] = {};
        // The loop relies on this count not exceeding kFootprintMax, the length of both arrays.
        const size_t cells = FootprintCount(data);
        for (size_t i = 0; i < cells; ++i) {
            // Offsets go out as single bytes, a negative one in two's complement: -1 is sent as
            // 255.
            dx[i] = uint8_t(data.FootDx[i]);
            dy[i] = uint8_t(data.FootDy[i]);
        }
        // Both arrays are sent at full length, so the message has the same size for an object of
        // one cell as for a large one.
        msg.Bytes(dx, sizeof dx);
        msg.Bytes(dy, sizeof dy);
        Send(msg);
        return;
    }
    default: return;
    }
}

void TSendClass::SendHide(const TBasicData& data) {
    if (data.ClassKind == CLASS_HIDDEN) return;
    uint8_t code = SM_HIDE;
    // The code follows from the id's range, while SendShow goes by the race. The two must agree
    // for an object, or it would be hidden with the code of another kind.
    if (IsItemId(data.Id) || IsStaticItemId(data.Id)) code = SM_HIDEITEM;
    else if (IsDynamicObjectId(data.Id)) code = SM_HIDEDYNAMICOBJECT;
    TServerMessage msg(code);
    msg.U32(uint32_t(data.Id));
    Send(msg);
}

void TSendClass::SendSay(int32_t speakerId, std::string_view text) {
    TServerMessage msg(SM_SAY);
    msg.U32(uint32_t(speakerId));
    msg.U8(0);
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendSayUseMagic(int32_t id, std::string_view artName) {
    TServerMessage msg(SM_SAYUSEMAGIC);
    msg.U32(uint32_t(id));
    msg.U8(0);
    msg.WordString(artName);
    Send(msg);
}

void TSendClass::SendChangeFeature(const TBasicData& data) {
    TServerMessage msg(SM_CHANGEFEATURE);
    msg.U32(uint32_t(data.Id));
    // Goes through the same conversion as SendShow, so a creature first shown as a player or a
    // monster stays one when its looks change.
    const auto shown = ShownFeature(data);
    msg.Bytes(shown.data(), shown.size());
    msg.WordString(GetFixedText(data.ShopTitle));
    Send(msg);
}

void TSendClass::SendChangeProperty(const TBasicData& data) {
    TServerMessage msg(SM_CHANGEPROPERTY);
    msg.U32(uint32_t(data.Id));
    // SendShow gives the name and guild 60 bytes; this field is narrower, so the same pair can be
    // cut here and whole there.
    msg.Text(NameWithGuild(data), kNameField);  // a guild member's pair is cut to 18 bytes
    Send(msg);
}

// Marked as its own traffic kind, so that the connector can tell it from ordinary data.
void TSendClass::SendKeepAlive(uint32_t sequence, uint32_t serverTick) {
    TServerMessage msg(SM_KEEPALIVE);
    msg.U32(sequence);
    msg.U32(serverTick);
    Send(msg, TGateTraffic::KeepAlive);
}

void TSendClass::SendServerTime(const LocalDateTime& now) {
    TServerMessage msg(SM_SERVERTIME);
    msg.WordString(ShortDateText(now) + " " + LongTimeText(now));
    Send(msg);
}

void TSendClass::SendSoundEffect(std::string_view name, const TBasicData& at) { SendSoundEffect(name, at.X, at.Y); }

void TSendClass::SendEventText(std::string_view text) {
    TServerMessage msg(SM_EVENTTEXT);
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendPasswordInput(uint8_t kind) {
    TServerMessage msg(SM_PASSWORDINPUT);
    msg.U8(kind);
    Send(msg);
}

// The zeros between the values hold places in a fixed body of 27 bytes; removing one would shift
// the fields behind it.
void TSendClass::SendShoot(int32_t shooterId, int32_t targetId, uint16_t targetX, uint16_t targetY, uint8_t bowImage,
                           uint8_t bowSpeed, uint8_t bowType, uint16_t effectNumber, uint8_t effectKind) {
    TServerMessage msg(SM_SHOOT);
    msg.U32(uint32_t(shooterId));
    msg.U32(uint32_t(targetId));
    msg.U16(targetX);
    msg.U16(targetY);
    msg.U8(0);
    msg.U8(0);
    msg.U8(bowImage);
    msg.U8(0);
    msg.U8(bowSpeed);
    msg.U8(0);
    msg.U8(0);
    msg.U8(bowType);
    msg.U16(0);
    msg.U8(0);
    msg.U16(effectNumber);
    msg.U8(effectKind);
    Send(msg);
}

// A dynamic object gets no motion message, only its new life percentage; anything else gets both,
// the motion first.
void TSendClass::SendStructed(const TBasicData& data, uint8_t lifePercent) {
    if (data.Race != RACE_DYNAMICOBJECT) SendMotion(data.Id, 2, 0, 0, 0);
    SendLifePercent(data, lifePercent);
}

void TSendClass::SendLifePercent(const TBasicData& data, uint8_t lifePercent) {
    TServerMessage msg(SM_LIFEPERCENT);
    msg.U32(uint32_t(data.Id));
    msg.U8(data.Race == RACE_DYNAMICOBJECT ? 5 : 1);
    msg.U8(lifePercent);
    Send(msg);
}

// The slot, shown name, count, colour and shape of an item in one of the client's item lists.
static void PutItemRow(TServerMessage& msg, uint8_t slot, const TItemData& item) {
    // SendHaveItem and SendMarketItem append a field of their own behind this row, so a field
    // added here moves theirs and alters the job item message as well.
    msg.U8(slot);
    msg.Raw(item.ViewName.Data, sizeof item.ViewName.Data);
    msg.U32(uint32_t(item.Count));
    msg.U8(item.Color);
    msg.U16(uint16_t(item.Shape));
}

// Gives the bar in ten-thousandths: 50 of 200 is 2500. A maximum of zero or less gives 0, which
// also avoids the division. The product is taken in 64 bits, as a 32-bit one would overflow from a
// current value of 214749 on.
uint16_t BarRatio(const TAttribBase::Bar& bar) {
    if (bar.Max <= 0) return 0;
    return uint16_t(int64_t(bar.Current) * 10000 / bar.Max);
}

// Energy and its maximum take 32 bits, the other values 16. In the list a current value stands
// before its maximum, and that order is the order on the wire.
void TSendClass::SendAttribValues(const TAttribValues& v) {
    TServerMessage msg(SM_ATTRIBVALUES);
    msg.U16(uint16_t(v.Age));
    msg.U32(uint32_t(v.Energy));
    msg.U32(uint32_t(v.MaxEnergy));
    for (int32_t w :
         {v.InPower, v.MaxInPower, v.OutPower, v.MaxOutPower, v.MagicPower, v.MaxMagicPower, v.Life, v.MaxLife})
        msg.U16(uint16_t(w));
    Send(msg);
}

// Eleven levels go first as words, then six bars as BarRatio results, so for the bars the client
// gets a proportion and neither the current value nor the maximum.
void TSendClass::SendAttribBase(const TAttribBase& b) {
    TServerMessage msg(SM_ATTRIBBASE);
    for (int32_t level : {b.Light, b.Dark, b.MaxMagicPower, b.Talent, b.TrainedA, b.TrainedB, b.Fixed, b.Resist,
                          b.Regen, b.TrainedC, b.Virtue})
        msg.U16(uint16_t(level));
    for (const TAttribBase::Bar* bar :
         {&b.PartValue1, &b.PartValue2, &b.PartValue3, &b.HeadLife, &b.ArmLife, &b.LegLife})
        msg.U16(BarRatio(*bar));
    Send(msg);
}

void TSendClass::SendAttribName(std::string_view name) {
    TServerMessage msg(SM_ATTRIBNAME);
    msg.WordString(name);
    Send(msg);
}

void TSendClass::SendHaveItem(uint8_t slot, const TItemData& item) {
    TServerMessage msg(SM_HAVEITEM);
    PutItemRow(msg, slot, item);
    msg.U32(item.AddAttrib != 0 ? 65535 : 16777215);  // an item with an added attribute is named in another colour
    Send(msg);
}

void TSendClass::SendWearItem(uint8_t slot, const TItemData& item) {
    auto wear = [&](uint8_t shownSlot) {
        TServerMessage msg(SM_WEARITEM);
        msg.U8(shownSlot);
        msg.Raw(item.ViewName.Data, sizeof item.ViewName.Data);
        msg.U8(item.Color);
        msg.U16(uint16_t(item.Shape));
        Send(msg);
    };
    wear(slot);
    // Slot 1 is shown in two places, so a change to it is sent for both.
    if (slot == 1) wear(5);
}

void TSendClass::SendWindowItem(uint8_t index, const TItemData& item) {
    TServerMessage msg(SM_WINDOWITEM);
    msg.U8(index);
    msg.Raw(item.ViewName.Data, sizeof item.ViewName.Data);
    // The count is a 16-bit word here and 32 bits in PutItemRow, and no slot colour or price
    // follows, so this message cannot share that row.
    msg.U16(uint16_t(item.Count));
    msg.U8(item.Color);
    msg.U16(uint16_t(item.Shape));
    Send(msg);
}

void TSendClass::SendJobItem(uint8_t slot, const TItemData& item) {
    TServerMessage msg(SM_JOBITEM);
    PutItemRow(msg, slot, item);
    Send(msg);
}

void TSendClass::SendMarketItem(uint8_t slot, const TItemData& item) {
    TServerMessage msg(SM_MARKETITEM);
    PutItemRow(msg, slot, item);
    msg.U32(uint32_t(item.Price));
    Send(msg);
}

// The four magic messages below share this layout, and the code says which of the client's lists
// the slot belongs to.
void TSendClass::SendMagic(uint8_t code, uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel) {
    TServerMessage msg(code);
    msg.U8(slot);
    msg.U16(shape);
    msg.Text(name, kNameField);
    msg.U16(skillLevel);
    msg.U8(0);
    Send(msg);
}

void TSendClass::SendHaveMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel) {
    SendMagic(SM_HAVEMAGIC, slot, shape, name, skillLevel);
}
void TSendClass::SendBasicMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel) {
    SendMagic(SM_BASICMAGIC, slot, shape, name, skillLevel);
}
void TSendClass::SendRiseMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel) {
    SendMagic(SM_RISEMAGIC, slot, shape, name, skillLevel);
}
void TSendClass::SendPalmMagic(uint8_t slot, uint16_t shape, std::string_view name, uint16_t skillLevel) {
    SendMagic(SM_PALMMAGIC, slot, shape, name, skillLevel);
}

void TSendClass::SendUsingMagicNames(const std::vector<std::string>& names) {
    std::string text;
    // A comma follows the last name too: A and B give "A,B,". An empty list still sends a message,
    // with an empty text.
    for (const std::string& n : names) text += n + ",";
    TServerMessage msg(SM_USINGMAGIC);
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendQuestionWindow(uint32_t kind, std::string_view question, std::string_view caption) {
    TServerMessage msg(SM_QUESTIONWINDOW);
    msg.U32(kind);
    // Both texts travel in one string, so an overlong question pushes the caption out when the
    // string is cut.
    msg.WordString(std::string(question) + "," + std::string(caption));
    Send(msg);
}

void TSendClass::SendCloseWindow() {
    TServerMessage msg(SM_CLOSEWINDOW);
    msg.U16(0);
    Send(msg);
}

// The eight lines are put in one order, the own four and then the partner's four, and the shapes,
// colours and texts all follow it. An empty name marks an empty line, whose shape and colour are
// sent as 0.
void TSendClass::SendExchangeWindow(std::string_view ownName, std::string_view partnerName, const TExchangeSide& own,
                                    const TExchangeSide& partner) {
    const TExchangeLine* lines[8];
    for (size_t i = 0; i < 4; ++i) {
        lines[i] = &own.Lines[i];
        lines[4 + i] = &partner.Lines[i];
    }
    TServerMessage msg(SM_EXCHANGEWINDOW);
    for (const TExchangeLine* l : lines) msg.U16(l->ViewName.empty() ? 0 : l->Shape);
    for (const TExchangeLine* l : lines) msg.U8(l->ViewName.empty() ? 0 : l->Color);
    msg.U8(own.Ok);
    msg.U8(partner.Ok);
    std::string text = std::string(ownName) + "," + std::string(partnerName) + ",";
    for (const TExchangeLine* l : lines) {
        if (!l->ViewName.empty()) text += l->ViewName + ":" + std::to_string(l->Count);
        // The comma is written for an empty line too, so that a line is known by its place. With
        // just the first own line filled by 5 Gold, the text is "Me,You,Gold:5" and then eight
        // commas.
        text += ",";
    }
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendCountWindow(uint32_t kind, uint16_t slot, uint16_t parameter, uint32_t maxCount,
                                 std::string_view name) {
    TServerMessage msg(SM_COUNTWINDOW);
    msg.U32(kind);
    msg.U16(slot);
    msg.U16(parameter);
    // A constant that keeps its place in front of maxCount; without it the maximum would be read
    // from the wrong bytes.
    msg.U32(0);
    msg.U32(maxCount);
    msg.WordString(name);
    Send(msg);
}

void TSendClass::SendShowWindow(uint8_t kind, uint8_t subKind, std::string_view caption, std::string_view text) {
    TServerMessage msg(SM_SHOWWINDOW);
    msg.U8(kind);
    msg.U8(subKind);
    msg.Text(caption, kNameField);
    msg.WordString(text);
    Send(msg);
}

// Uses the code of SendShowWindow with another body: behind the kind come fifteen words in place
// of the sub-kind, caption and text. The client has to tell the two by the kind byte.
void TSendClass::SendGuildMagicWindow() {
    static constexpr uint16_t kFieldLimits[15] = {50, 50, 50, 50, 20, 20, 20, 48, 40, 40, 40, 20, 20, 20, 20};
    TServerMessage msg(SM_SHOWWINDOW);
    msg.U8(kGuildMagicWindowKind);
    for (uint16_t limit : kFieldLimits) msg.U16(limit);
    Send(msg);
}

// The animation byte and the next cell are the ones SendShow puts into the message for a dynamic
// object, so both give the client the same state.
void TSendClass::SendStepAnimation(const TBasicData& data) {
    TServerMessage msg(SM_STEPANIMATION);
    msg.U32(uint32_t(data.Id));
    msg.U8(AnimationByte(data));
    msg.U16(data.NextX);
    msg.U16(data.NextY);
    Send(msg);
}

// Has the field order of SendPosition but sends the next cell, not the present one.
void TSendClass::SendReposition(const TBasicData& data) {
    TServerMessage msg(SM_REPOSITION);
    msg.U32(uint32_t(data.Id));
    msg.U16(data.Dir);
    msg.U16(data.NextX);
    msg.U16(data.NextY);
    Send(msg);
}

void TSendClass::SendMiniMapText(const std::vector<TMiniMapEntry>& entries) {
    std::string text;
    for (const TMiniMapEntry& e : entries) {
        // Commas stand between entries and none at the end, unlike in the list of magic names:
        // "Gate:10:20,Inn:5:7".
        if (!text.empty()) text += ",";
        text += e.Name + ":" + std::to_string(e.X) + ":" + std::to_string(e.Y);
        if (text.size() > kMaxServerBody) break;  // the rest would be cut anyway
    }
    SendMiniMapText(std::string_view(text));
}

void TSendClass::SendMiniMapText(std::string_view text) {
    TServerMessage msg(SM_MINIMAPTEXT);
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendPowerGradeName(std::string_view name, uint16_t grade) {
    TServerMessage msg(SM_POWERGRADE);
    msg.Text(name, kNameField);
    msg.U16(grade);
    Send(msg);
}

// Shared by the two help windows, which differ only in the code.
void TSendClass::SendHelp(uint8_t code, std::string_view fileName, std::string_view text) {
    TServerMessage msg(code);
    msg.Text(fileName, kNameField);
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendHelpWindow(std::string_view fileName, std::string_view text) {
    SendHelp(SM_HELPWINDOW, fileName, text);
}
void TSendClass::SendHelpWindow2(std::string_view fileName, std::string_view text) {
    SendHelp(SM_HELPWINDOW2, fileName, text);
}

void TSendClass::SendJobInfo(uint8_t jobKind, uint8_t grade, std::string_view jobName, std::string_view gradeName,
                             std::string_view toolName) {
    TServerMessage msg(SM_JOBINFO);
    // Numbers the grades in runs of six per kind: kind 1 with grades 1 to 6 gives 0 to 5, and kind
    // 2 with grade 1 gives 12 + 1 - 7 = 6. Kind 0 is handled apart, as the formula would go below
    // zero for low grades.
    msg.U8(jobKind == 0 ? 0 : uint8_t(jobKind * 6 + grade - 7));
    msg.Text(jobName, kNameField);
    msg.Text(gradeName, kNameField);
    msg.Text(toolName, kNameField);
    Send(msg);
}

void TSendClass::SendJobResult(bool success, int32_t toolSound, std::string_view text) {
    TServerMessage msg(SM_JOBRESULT);
    msg.U8(success ? 1 : 0);
    // The number goes as decimal text in a fixed field, the same form as the success or failure
    // field behind it.
    msg.Text(std::to_string(toolSound), kNameField);
    msg.Text(success ? "9210" : "9211", kNameField);
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendInfoBox(std::string_view name, uint8_t grade, uint16_t shape, uint8_t colour, int32_t price,
                             std::string_view text) {
    TServerMessage msg(SM_INFOBOX);
    msg.Text(name, kNameField);
    msg.U8(grade);
    msg.U16(shape);
    msg.U8(colour);
    msg.U32(uint32_t(price));
    msg.WordString(text);
    Send(msg);
}

void TSendClass::SendNote(const LocalDateTime& t, std::string_view text) {
    char stamp[32];
    // The remainders keep the parts to two digits, so 5 March 2024, 07:08:09 becomes "24/03/05
    // 07:08:09", 17 characters.
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%02d %02d:%02d:%02d", t.year % 100, t.month % 100, t.day % 100,
                  t.hour % 100, t.minute % 100, t.second % 100);
    TServerMessage msg(SM_NOTE);
    msg.Text(stamp, kNameField);
    msg.WordString(text);
    Send(msg);
}

// Sends nothing to the client: the line goes to the UDP reporter, and so also without a connector.
// An empty second text is replaced by the connection's address text, or by nothing when there is
// no connector; the closing comma is written either way.
void TSendClass::SendItemMoveLog(std::string_view text, std::string_view second) {
    std::string report(text);
    if (!second.empty()) report += second;
    else if (connector_) report += connector_->IpText();
    report += ",";
    UdpReporter->Report(TUdpTarget::Item, report);
}
