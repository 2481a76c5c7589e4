#pragma once
// The records that travel with every field message: the basic data of the sender (210 bytes
// when written out), the sub data payload and the hit data inside it, and the message numbers.
#include "gamedata/svItem.h"
#include "platform/Cp949.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TBasicObject;

enum : uint8_t {
    RACE_USER = 1,
    RACE_ITEM = 2,
    RACE_MONSTER = 3,
    RACE_NPC = 4,
    RACE_DYNAMICOBJECT = 5,
    RACE_STATICITEM = 6,
};

enum : uint8_t {
    CLASS_PLAYER = 0,
    CLASS_MONSTER = 2,
    CLASS_NPC = 3,
    CLASS_ITEM = 4,
    CLASS_DYNAMICOBJECT = 5,
    CLASS_GUILDSTONE = 6,
    CLASS_GUILDNPC = 7,
    CLASS_GATE = 8,
    CLASS_STATICITEM = 9,
    CLASS_HIDDEN = 11,
    CLASS_MINE = 12,
};

// Field message numbers.
enum : uint16_t {
    FM_CREATE = 1,
    FM_DESTROY = 2,
    FM_SHOW = 3,
    FM_HIDE = 4,
    FM_MOVE = 5,
    FM_HIT = 8,
    FM_SAY = 9,
    FM_PICKUP = 11,
    FM_TURN = 12,
    FM_STRUCTED = 15,
    FM_CHANGEFEATURE = 16,
    FM_GIVEMEADDR = 20,
    FM_ADDATTACKEXP = 23,
    FM_ADDPALMEXP = 24,
    FM_ADDITEM = 27,
    FM_DELSLOTITEM = 28,
    FM_MOTION = 74,
    FM_DELITEM = 75,
    FM_HELP = 76,
    FM_NOTICE = 100,
    FM_ADDPROTECTEXP = 102,
    FM_SAYDEBUG = 103,
    FM_BOW = 104,
    FM_CURRENTUSER = 105,
    FM_SOUND = 106,
    FM_CLICK = 107,
    FM_SAYUSEMAGIC = 108,
    FM_GUARDATTACK = 109,
    FM_MOVESPACE = 110,
    FM_CANADDITEM = 111,
    FM_SETGUILDNAME = 112,
    FM_CHECKGUILDNAME = 113,
    FM_CLOSEWINDOW = 114,
    FM_SHOWEXCHANGE = 115,
    FM_REFILL = 116,
    FM_DBLCLICK = 117,
    FM_CHANGEPROPERTY = 118,
    FM_DELGUILDUSER = 119,
    FM_ISGUILDUSER = 120,
    FM_KILL = 121,
    FM_HEAL = 122,
    FM_LOOTITEM = 123,
    FM_LIFEPERCENT = 124,
    FM_FINDITEM = 125,
    FM_ADDALLY = 126,
    FM_DELALLY = 127,
    FM_ALLYREQUEST = 128,
    FM_SAYTEXT = 129,
    FM_AREADAMAGE = 130,
    FM_ADDVIRTUEEXP = 131,
    FM_APPROACH = 132,
    FM_AWAY = 133,
    FM_ZONEEFFECT = 134,
    FM_STEPMOTION = 135,
    FM_CHANGESTEP = 136,
    FM_ONCREATE = 137,
    FM_ONDESTROY = 138,
    FM_GATHER = 139,
    FM_GATHEROK = 141,
    FM_GATHERITEM = 142,
    FM_SETTARGETXY = 143,
    FM_REPOSITION = 144,
    FM_SYSMSG = 145,
    FM_FILLWATER = 146,
    FM_MAGICATTACK = 147,
    FM_MAGICEFFECT = 148,
    FM_SETPOSITION = 149,
    FM_DRINKWATER = 150,
};

constexpr size_t kFootprintMax = 20;
constexpr size_t kNameField = 19;  // char[19]: at most 18 bytes of text

struct TBasicData {
    TBasicObject* Owner = nullptr;  // memory only; written out as 0
    int32_t Id = 0;
    uint8_t Race = 0;
    uint8_t CreatureByte = 0;  // set by the creature kinds
    uint8_t State = 0;
    uint8_t Sex = 0;
    uint8_t MotionKind = 0;
    uint8_t Appearance[32] = {};  // (shape, colour) of the ten worn slots
    uint16_t Shape = 0;
    uint8_t Colour = 0;
    uint16_t GroupKey = 0;    // the group key word
    uint16_t ColourWord = 0;  // a player's name colour
    uint8_t Hidden = 0;       // 1: hidden (a working hiding item)
    uint8_t Frozen = 0;       // the ice flag: a frozen player ignores its own appearance changes
    // The block's last word: a player's posture (breath level, running) shown to the clients.
    uint16_t Posture = 0;
    // Behind the block: an effect shown once with an appearance change, then set back to 0.
    uint16_t EffectNumber = 0;
    uint8_t EffectKind = 0;
    uint16_t Dir = 0;
    uint16_t X = 0;
    uint16_t Y = 0;
    uint16_t NextX = 0;
    uint16_t NextY = 0;
    char Name[kNameField] = {};
    char ViewName[kNameField] = {};
    char GuildName[38] = {};
    char ShopTitle[kNameField] = {};
    uint8_t ClassKind = 0;
    uint8_t LifePercent = 0;
    int8_t FootDx[kFootprintMax] = {};
    int8_t FootDy[kFootprintMax] = {};
    uint32_t ShowAsPlayer = 0;
};

// Byte layout of the written record.
namespace BasicDataLayout {
constexpr size_t kSize = 210;
constexpr size_t kId = 4, kRace = 8, kState = 10, kAppearance = 13, kShape = 45, kColour = 47, kGroupKey = 48,
                 kColourWord = 50, kHidden = 52, kFrozen = 53, kPosture = 54, kEffectNumber = 56, kEffectKind = 58,
                 kDir = 59, kX = 61, kY = 63, kNextX = 65, kNextY = 67, kName = 69, kViewName = 88, kGuildName = 107,
                 kShopTitle = 145, kClassKind = 164, kLifePercent = 165, kFootDx = 166, kFootDy = 186,
                 kShowAsPlayer = 206;
constexpr size_t kFeatureBlock = 8, kFeatureSize = 48;  // copied into the client's show messages
static_assert(kFootDy + kFootprintMax == kShowAsPlayer && kShowAsPlayer + 4 == kSize);
static_assert(kName + kNameField == kViewName && kViewName + kNameField == kGuildName);
static_assert(kGuildName + 38 == kShopTitle && kShopTitle + kNameField == kClassKind);
static_assert(kFeatureBlock + kFeatureSize == kEffectNumber && kEffectKind + 1 == kDir);
// What an appearance change copies: the block and the effect behind it.
constexpr size_t kShownFeatureSize = kFeatureSize + 3;
}  // namespace BasicDataLayout

// Writes the record into `out` (at least 210 bytes); the Owner bytes are written as 0.
void WriteBasicData(const TBasicData& data, uint8_t* out, size_t capacity);
// Reads 210 bytes; false (record zeroed) when fewer are there. Owner stays null.
bool ReadBasicData(const uint8_t* in, size_t available, TBasicData& data);

// The footprint pairs before the first (0, 0) pair, at most 20.
size_t FootprintCount(const TBasicData& data);

// Copies a text into a fixed char[width] field cut at a character boundary, zero behind it.
void SetFixedText(char* field, size_t width, std::string_view text);
template <size_t N>
void SetFixedText(char (&field)[N], std::string_view text) {
    SetFixedText(field, N, text);
}
template <size_t N>
std::string GetFixedText(const char (&field)[N]) {
    size_t n = 0;
    while (n < N && field[n] != 0) ++n;
    return std::string(field, n);
}

// The hit record of an attack, carried in the sub data.
struct THitData {
    int32_t DamageBody = 0, DamageHead = 0, DamageArm = 0, DamageLeg = 0;
    int32_t HitBase = 0;
    int32_t Ranged = 0;  // a shot or a released palm, not a swing
    int32_t Power = 0;
    // Written back by the objects that were hit.
    uint8_t HitFlag = 0;
    int32_t HitCount = 0;
    uint8_t AttackKind = 0;   // 0 the cell ahead, 2 around, 3 an arc
    int32_t AreaFactor = 0;   // ten-thousandths
    int32_t StrikeValue = 0;  // a dynamic object's strike around sends 9999
    int32_t ExpValue = 0;
    int32_t Accuracy = 0;
    int32_t DamageExp = 0;  // the damage that counts for experience
    int32_t PowerGrade = 0;
    int32_t OnHitValue = 0;
    uint8_t AttackerRace = 0;
    uint16_t GroupKey = 0;  // the attacker's
    uint8_t ArtClass = 0;   // the art class, or the weapon kind of a plain swing
    int32_t RelationNumber = 0, PalmBonus = 0;
    int32_t SkillCap = 0;
    int32_t GatherRate = 0;  // a gathering spot's answer
};

struct TExpData {
    int32_t Exp = 0;
    int32_t Extra = 0;
};

// The payload of a field message; each message reads only the fields it defines.
struct TSubData {
    int32_t TargetId = 0;
    int32_t Count = 0;
    int32_t ServerId = 0;
    int32_t TargetX = 0, TargetY = 0;
    TItemData ItemData;
    THitData HitData;
    TExpData ExpData;
    int32_t MotionNumber = 0;
    uint8_t MotionParams[3] = {};
    uint8_t LifePercent = 0;
    uint8_t ShopFlag = 0;  // a clicked player's shop is open
    int32_t SysopLevel = 0;
    int32_t AttackerId = 0;
    int16_t MissileShape = 0;
    int16_t MissileEffect = 0;
    uint8_t MissileKind = 0;
    char UserName[kNameField] = {};
    char GuildName[kNameField] = {};
    std::string Text;  // a word string's text: at most 4093 bytes (SetText cuts)
    int32_t AreaRange = 0;
    uint8_t AreaKind = 0;
    uint16_t AreaAmount = 0;
    int16_t EffectNumber = 0;
    uint8_t EffectKind = 0;
    int32_t MinRange = 0, MaxRange = 0;
    int32_t Delay = 0;
    // FM_GIVEMEADDR: the addressed object hands itself back here.
    TBasicObject* AddrObject = nullptr;

    void SetText(std::string_view text);
};
