#pragma once
// The client side of the server messages: every code read into a typed record. A body that is
// shorter or longer than its code's layout, a fixed text field without its zero, a body past
// 4096 bytes or an unknown code gives a record with Failed set; nothing reads past the body.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace harness {

// Server message codes (named apart from the server's own constants on purpose).
namespace sm {
constexpr uint8_t ChatMessage = 4, AttribValues = 5, HaveItem = 6, HaveMagic = 7, WearItem = 8, NewMap = 9, Show = 10,
                  Hide = 11, Say = 12, Move = 13, Turn = 15, SetPosition = 16, ChangeFeature = 18, Motion = 22,
                  AttribBase = 23, AttribName = 26, LifePercent = 27, ShowItem = 28, HideItem = 30, UsingMagic = 32,
                  Shoot = 33, BasicMagic = 34, SayUseMagic = 36, AutoAttack = 37, Rainning = 38, SoundBase = 39,
                  SoundEffect = 41, QuestionWindow = 42, CloseWindow = 43, ExchangeWindow = 44, CountWindow = 45,
                  ChangeProperty = 46, ShowDynamicObject = 47, HideDynamicObject = 48, StepAnimation = 49,
                  ShowWindow = 50, WindowItem = 51, AllMessage = 54, KeepAlive = 56, MiniMapText = 57,
                  Congratulation = 58, QuickKeys = 59, PasswordInput = 60, RiseMagic = 61, PowerGrade = 62,
                  HelpWindow = 63, HelpWindow2 = 65, TradeWindow = 66, TradeList = 67, JobInfo = 68, JobResult = 69,
                  JobItem = 70, InfoBox = 73, Reposition = 74, PalmMagic = 76, MarketItem = 78, ServerTime = 82,
                  Note = 83, EventText = 84;
// The confirm kind that marks the 32-byte guild martial-art form of ShowWindow.
constexpr uint8_t kGuildMagicConfirmKind = 14;
}  // namespace sm

// One row per code: its name, the fixed part of its body (code byte included, a word string
// that ends it not counted) and whether a word string ends it. Code 50 has two rows; the guild martial-art form comes second.
struct ServerCodeInfo {
    uint8_t Code;
    const char* Name;
    size_t FixedSize;
    bool EndsInWordString;
};
const std::vector<ServerCodeInfo>& ServerCodes();
// The first row of the code; nullptr for an unknown code.
const ServerCodeInfo* FindServerCode(uint8_t code);

struct SmHeader {
    uint8_t Code = 0;
    bool Failed = false;
};

// Texts below are the bytes up to the field's zero (CP949, as sent).
struct SmUnknown : SmHeader {};
struct SmChatMessage : SmHeader {
    uint16_t Fore = 0, Back = 0;
    std::string Text;
};
struct SmAttribValues : SmHeader {
    uint16_t Age = 0;
    uint32_t Energy = 0, MaxEnergy = 0;
    uint16_t InPower = 0, MaxInPower = 0, OutPower = 0, MaxOutPower = 0, Magic = 0, MaxMagic = 0, Life = 0, MaxLife = 0;
};
struct SmHaveItem : SmHeader {
    uint8_t Slot = 0;
    std::string ViewName;
    uint32_t Count = 0;
    uint8_t Color = 0;
    uint16_t Shape = 0;
    uint32_t NameColor = 0;
};
// HaveMagic, BasicMagic, RiseMagic, PalmMagic.
struct SmMagicSlot : SmHeader {
    uint8_t Slot = 0;
    uint16_t Shape = 0;
    std::string Name;
    uint16_t SkillLevel = 0;
};
struct SmWearItem : SmHeader {
    uint8_t Slot = 0;
    std::string ViewName;
    uint8_t Color = 0;
    uint16_t Shape = 0;
};
struct SmNewMap : SmHeader {
    std::string MapName, ViewName;
    uint32_t Id = 0;
    uint16_t X = 0, Y = 0;
    std::string ObjName, TilName, RofName;
    uint8_t Dark = 0, Rain = 0;
};
struct SmShow : SmHeader {
    uint32_t Id = 0;
    std::string Name;  // "ViewName" or "ViewName,GuildName"
    uint16_t Dir = 0, X = 0, Y = 0;
    std::array<uint8_t, 51> Feature{};  // from the race byte on
    std::string ShopTitle;
    uint8_t Race() const { return Feature[0]; }
};
// Hide, HideItem, HideDynamicObject.
struct SmHide : SmHeader {
    uint32_t Id = 0;
};
// Say, SayUseMagic.
struct SmSay : SmHeader {
    uint32_t Id = 0;
    std::string Text;
};
// Move, Turn, SetPosition; Reposition (whose cell is the object's next cell).
struct SmPosition : SmHeader {
    uint32_t Id = 0;
    uint16_t Dir = 0, X = 0, Y = 0;
};
struct SmChangeFeature : SmHeader {
    uint32_t Id = 0;
    std::array<uint8_t, 51> Feature{};
    std::string ShopTitle;
};
struct SmMotion : SmHeader {
    uint32_t Id = 0;
    uint16_t Motion = 0;
    uint8_t Param1 = 0, Param2 = 0, Param3 = 0;  // as sent: the first two carry + 1
};
struct SmAttribBase : SmHeader {
    std::array<uint16_t, 11> Levels{};
    std::array<uint16_t, 6> Ratios{};
};
// AttribName, UsingMagic, MiniMapText, ServerTime, EventText: one word string.
struct SmText : SmHeader {
    std::string Text;
};
struct SmLifePercent : SmHeader {
    uint32_t Id = 0;
    uint8_t Kind = 0, Percent = 0;
};
struct SmShowItem : SmHeader {
    uint32_t Id = 0;
    std::string ViewName;
    uint16_t X = 0, Y = 0, Shape = 0;
    uint8_t Color = 0, Race = 0;
    uint16_t Effect = 0;
    uint8_t EffectKind = 0;
};
struct SmShoot : SmHeader {
    uint32_t ShooterId = 0, TargetId = 0;
    uint16_t X = 0, Y = 0;
    uint8_t BowImage = 0, BowSpeed = 0, BowType = 0;
    uint16_t Effect = 0;
    uint8_t EffectKind = 0;
};
struct SmAutoAttack : SmHeader {
    uint16_t Value = 0;
};
struct SmWeather : SmHeader {
    std::array<uint32_t, 4> Values{};  // 10 or 1, 200, 50 or 20, 600
    uint8_t Snow = 0;
};
struct SmSoundBase : SmHeader {
    uint16_t Volume = 0;
    std::string FileName;
};
struct SmSoundEffect : SmHeader {
    uint8_t NameLength = 0;
    std::string Name;
    uint16_t X = 0, Y = 0;
};
struct SmQuestionWindow : SmHeader {
    uint32_t Kind = 0;
    std::string Text;
};
struct SmCloseWindow : SmHeader {
    uint16_t Value = 0;
};
struct SmExchangeWindow : SmHeader {
    std::array<uint16_t, 8> Shapes{};
    std::array<uint8_t, 8> Colors{};
    uint8_t OwnOk = 0, PartnerOk = 0;
    std::string Text;
};
struct SmCountWindow : SmHeader {
    uint32_t RequestKind = 0;
    uint16_t Slot = 0, Parameter = 0;
    uint32_t Zero = 0, MaxCount = 0;
    std::string Name;
};
struct SmChangeProperty : SmHeader {
    uint32_t Id = 0;
    std::string Name;
};
struct SmShowDynamicObject : SmHeader {
    uint32_t Id = 0;
    std::string ViewName;
    uint16_t X = 0, Y = 0, Shape = 0;
    uint8_t Frame = 0;
    uint16_t NextX = 0, NextY = 0;
    std::array<uint8_t, 20> Dx{}, Dy{};
};
struct SmStepAnimation : SmHeader {
    uint32_t Id = 0;
    uint8_t Frame = 0;
    uint16_t NextX = 0, NextY = 0;
};
struct SmShowWindow : SmHeader {
    uint8_t ConfirmKind = 0, SubKind = 0;
    std::string Caption, Text;
};
// The guild martial-art form of code 50 (confirm kind 14).
struct SmGuildMagicWindow : SmHeader {
    std::array<uint16_t, 15> Limits{};
};
struct SmWindowItem : SmHeader {
    uint8_t Index = 0;
    std::string ViewName;
    uint16_t Count = 0;
    uint8_t Color = 0;
    uint16_t Shape = 0;
};
// AllMessage, Congratulation: a word (always 2) and a text.
struct SmKindText : SmHeader {
    uint16_t Kind = 0;
    std::string Text;
};
struct SmKeepAlive : SmHeader {
    uint32_t Sequence = 0, ServerTick = 0;
};
struct SmQuickKeys : SmHeader {
    std::array<uint8_t, 8> Keys{};
};
struct SmPasswordInput : SmHeader {
    uint8_t Kind = 0;
};
struct SmPowerGrade : SmHeader {
    std::string Name;
    uint16_t Grade = 0;
};
// HelpWindow, HelpWindow2.
struct SmHelpWindow : SmHeader {
    std::string FileName, Text;
};
struct SmTradeWindow : SmHeader {
    uint8_t ListKind = 0;
    std::string Title, ShapeText;
    uint32_t Image = 0;
    std::string Caption;
};
struct SmTradeList : SmHeader {
    uint32_t Total = 0;
    std::string Lines;
};
struct SmJobInfo : SmHeader {
    uint8_t Index = 0;
    std::string Job, Grade, Tool;
};
struct SmJobResult : SmHeader {
    uint8_t Success = 0;
    std::string Sound, ResultCode, Text;
};
struct SmJobItem : SmHeader {
    uint8_t Slot = 0;
    std::string ViewName;
    uint32_t Count = 0;
    uint8_t Color = 0;
    uint16_t Shape = 0;
};
struct SmInfoBox : SmHeader {
    std::string Name;
    uint8_t Grade = 0;
    uint16_t Shape = 0;
    uint8_t Color = 0;
    uint32_t Price = 0;
    std::string Text;
};
struct SmMarketItem : SmHeader {
    uint8_t Slot = 0;
    std::string ViewName;
    uint32_t Count = 0;
    uint8_t Color = 0;
    uint16_t Shape = 0;
    uint32_t Price = 0;
};
struct SmNote : SmHeader {
    std::string Stamp, Text;
};

using ServerRecord =
    std::variant<SmUnknown, SmChatMessage, SmAttribValues, SmHaveItem, SmMagicSlot, SmWearItem, SmNewMap, SmShow,
                 SmHide, SmSay, SmPosition, SmChangeFeature, SmMotion, SmAttribBase, SmText, SmLifePercent, SmShowItem,
                 SmShoot, SmAutoAttack, SmWeather, SmSoundBase, SmSoundEffect, SmQuestionWindow, SmCloseWindow,
                 SmExchangeWindow, SmCountWindow, SmChangeProperty, SmShowDynamicObject, SmStepAnimation, SmShowWindow,
                 SmGuildMagicWindow, SmWindowItem, SmKindText, SmKeepAlive, SmQuickKeys, SmPasswordInput, SmPowerGrade,
                 SmHelpWindow, SmTradeWindow, SmTradeList, SmJobInfo, SmJobResult, SmJobItem, SmInfoBox, SmMarketItem,
                 SmNote>;

// One body, code first. An empty body reads as a failed record of code 0.
ServerRecord ReadServerMessage(const uint8_t* body, size_t size);
ServerRecord ReadServerMessage(const std::vector<uint8_t>& body);
// The payload of a gate data packet: [u16 size][body]; a size word that does not match the
// payload fails the record.
ServerRecord ReadFramedServerMessage(const std::vector<uint8_t>& payload);

const SmHeader& Header(const ServerRecord& record);
inline bool Failed(const ServerRecord& record) { return Header(record).Failed; }
inline uint8_t CodeOf(const ServerRecord& record) { return Header(record).Code; }
// The record as T, or nullptr when it is of another shape.
template <class T>
const T* As(const ServerRecord& record) {
    return std::get_if<T>(&record);
}

}  // namespace harness
