#pragma once
// The player object (TUserObject, the layer over the world object, and TUser, the player
// with its login, start and end) and the list of online players.
#include "frame/uDropCount.h"
#include "frame/uKeyClass.h"
#include "gamedata/svLifeData.h"
#include "platform/HugePageArena.h"
#include "player/uDBRecord.h"
#include "player/uMacroChecker.h"
#include "player/uPasswordGuesses.h"
#include "player/ServerSwitches.h"
#include "player/uLetter.h"
#include "player/UserListServices.h"
#include "player/uSendCls.h"
#include "world/AttackedMagic.h"
#include "world/BasicObj.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TAttribClass;
class TConnector;
class THaveItemClass;
class THaveJobClass;
class THaveMagicClass;
class THaveMarketClass;
class TShowWindowClass;
class TUserQuestClass;
class TWearItemClass;
class TManager;
struct TDragData;
struct TExchangeData;
struct TMagicData;
struct TWeatherData;
struct TClientMessage;

// The client's window ids in click and drag messages (not the server's window kinds).
enum : uint8_t {
    WINDOW_ITEMS = 1,
    WINDOW_WEARS = 2,
    WINDOW_SCREEN = 3,
    WINDOW_BASICMAGICS = 4,
    WINDOW_MAGICS = 5,
    WINDOW_EXCHANGE = 6,
    WINDOW_ITEMLOG = 7,
    WINDOW_RISEMAGICS = 15,
    WINDOW_POWERLEVEL = 16,
    WINDOW_TRADE = 18,
    WINDOW_JOB = 19,
    WINDOW_SHOP = 23,
    WINDOW_PALMMAGICS = 24,
    WINDOW_MYMARKET = 25,
    WINDOW_MARKET = 26,
};

// The automatic attack's own state.
enum : uint8_t { AS_NONE = 0, AS_IDLE = 2, AS_DEAD = 3, AS_ATTACK = 5, AS_GATHER = 16 };

// A dead player rises at the first update more than this many ticks after dying.
constexpr uint32_t kReviveTicks = 3000;
// One shout (or group line) per player in this many ticks.
constexpr uint32_t kShoutInterval = 300;
// The least ticks between two person searches that ran, between two password-clearing
// requests, and before a group change may be released.
constexpr uint32_t kSearchSpacing = 1000, kPasswordClearSpacing = 500, kGroupReleaseSpacing = 360000;
// The five attribute figures summed: half the age and 600, the three maximum powers, the age
// and 2100, as level values.
int64_t AttributeTotal(const TAttribClass& attrib);

// AddAttribTotals by column.
enum TAddAttribIndex : int {
    aaBowAttackSpeed,
    aaBowAccuracy,
    aaBowKeepRecovery,
    aaBowAvoid,
    aaBowBodyArmor,
    aaBowHeadArmor,
    aaBowArmArmor,
    aaBowLegArmor,
    aaHandSpeed,
    aaHandAccuracy,
    aaHandKeepRecovery,
    aaHandMinValue,
    aaHandMaxValue,
    aaHandBodyArmor,
    aaApproachSpeed,
    aaApproachAccuracy,
    aaApproachAvoid,
    aaApproachKeepRecovery,
    aaApproachBodyArmor,
    aaApproachHeadArmor,
    aaApproachLegArmor,
    aaApproachArmArmor,
    aaAddBodyDamage,
    aaAddHeadDamage,
    aaAddArmDamage,
    aaAddLegDamage,
    aaEnergyRegenDec,
    aaBasicValueDec
};

// The combat rules that depend only on their inputs.
namespace usercombat {
// Life as a percent of the maximum: 0 for a maximum of 0 or less.
int32_t LifePercent(int32_t life, int32_t maxLife);
// A head, arm or leg life as a percent of the maximum life: 100 (whole) for a maximum of 0 or less.
int32_t PartPercent(int32_t partLife, int32_t maxLife);
// A value weakened by a part below half: value - value x (50 - percent) / 50 from 50 down.
int32_t WeakenedByPart(int32_t value, int32_t partPercent);
// The swing interval grown by weak legs.
int32_t SwingInterval(int32_t interval, int32_t legPercent);
// The stun of a hit of `total` against the keep value; false for none. A palm attack art stuns
// fully from `keep` up and not below it.
bool StunLength(int32_t total, int32_t keep, int32_t recovery, bool palmArt, int32_t& length);
// The attack training value sent to the attacker for a ratio of maximum life to experience damage.
int32_t AttackTrainValue(int32_t ratio, int32_t attackerArtClass);
// The protect training value (0 to 10000); the player-attacker rule needs both of the victim's
// arts basic, any other attacker a basic protecting art or a hit heavy against the maximum life.
int32_t ProtectTrainValue(bool playerAttacker, bool attackArtBasic, bool protectArtBasic, int32_t attackValue,
                          int32_t expDamage, int32_t maxLife);
// The shots of one ranged burst.
int32_t BurstShots(int32_t skillLevel);
enum class TSoundRaise { Swing, Shot, Palm };
// A sound number raised by the skill level: swings +2 from 5000 and +4 from 9000, shots +1 and
// +2 at the same levels, palm sounds +1 above 5000 and +2 above 9000. 0 (no sound) stays 0.
int32_t RaisedSound(int32_t sound, int32_t skillLevel, TSoundRaise kind);
// The palm power: energy and palm bonus, held to the limit of a chosen grade below the earned one
// (a limit below 0 holds nothing).
int32_t PalmPower(int32_t energy, int32_t palmBonus, int32_t chosenGrade, int32_t earnedGrade, int32_t limit);
int32_t PalmBodyDamage(int32_t power, int32_t damageBody, int32_t addBodyDamage);
// The energy a protecting art takes from a palm hit of a relation of 60 (0 for any other).
int32_t AbsorbedPalmPower(int32_t relation, int32_t palmBonus, int32_t protectClass, int32_t protectSkill,
                          int32_t maxEnergy);
}  // namespace usercombat

// Aligned to a cache line so that the update's fields below share one.
class alignas(64) TUserObject : public TBasicObject {
public:
    TUserObject();
    ~TUserObject() override;

    // Fills the player from the connection's record.
    void LoadUserData(std::string_view name);
    // Writes the sub-objects back into the record, the market last.
    void SaveToRecord();
    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    void SetLifeData();
    void SetTargetId(int32_t id);
    void CommandTurn(uint16_t direction, bool sendOwn);
    void CommandChangeCharState(uint8_t state);
    // Shown once with an appearance change; not part of the lasting appearance.
    void ShowEffect(uint16_t effectNumber, uint8_t effectKind) override;
    bool CanActAt(uint32_t tick) const;

    // Combat (uUserCombat.cpp). The strikes the automatic attack fires at its target.
    bool HitAttack(uint32_t curTick, bool sendOwn);
    void BowAttack(uint32_t curTick, int32_t targetId, bool sendOwn, int32_t targetX, int32_t targetY);
    void PalmAttack(uint32_t curTick, int32_t targetId, int32_t targetX, int32_t targetY);
    // A melee or ranged hit of `percent` (100 direct) from the sub data's hit record; true when hit.
    // The sub data gets the life percent, the attacker id and the ranged flag.
    bool TakeHit(int32_t attackerId, TSubData& subData, int32_t percent);
    bool TakeBowHit(int32_t attackerId, TSubData& subData, int32_t percent);
    // A due delayed hit.
    void CommandAttackedMagic(const TAttackedMagicSlot& slot);
    int32_t TakeAreaDamage(TSubData& subData);
    void DecLifeByPercent(int32_t percent);
    int32_t GetKeepRecovery() const;

    bool IsFemale() const { return BasicData.Sex == 0; }
    // The selected attack art (none: null).
    const TMagicData* GetAttackMagic() const;
    // The shield pool: the martial arts' vital energy.
    int32_t GetShieldValue() const;
    void SetShieldValue(int32_t value);
    int32_t GetEarnedPowerGrade() const;
    // Game masters (level 101) take no hits, area damage or zone effects.
    virtual bool IsGameMaster() const { return false; }

    // One strike at the gathering spot in TargetId; true when it was made.
    bool GatherAttack(uint32_t curTick);
    // The guild dropped the player: its guild texts are cleared and the player told.
    void LeaveGuild();
    // The results are translated texts for the caller to send.
    std::string SetLockPassword(std::string_view text);
    std::string ClearLockPassword(std::string_view text);

    // Forwarders to the sub-objects for the parts that hold only the player.
    bool DeleteItemByData(const TItemData& item);
    bool AddMagic(const TMagicData& magic);
    bool HasItem(const TItemData& item) const;
    bool ItemExists(std::string_view name) const;
    const TItemData* FindCodeItem(int32_t code) const;
    int32_t GetWeaponCode() const;
    // The personal market never opens a stall.
    bool IsMarketOpen() const;
    // The first slot of the name is cleared in the inventory, the market and the crafting slots.
    void DeleteItemEverywhere(std::string_view name);
    int32_t GetEnergyRegenReduction() const { return AddAttribTotals[aaEnergyRegenDec]; }
    int32_t GetPowerConsumeReduction() const { return AddAttribTotals[aaBasicValueDec]; }
    // The appearance of the worn equipment into the basic data (nothing is sent).
    void TakeFeature();

    bool CanAct() const { return true; }
    // The kind of the open client window (0: none).
    uint8_t GetOpenWindow() const;
    uint8_t GetActionState() const { return ActionState; }
    // The age in hundredths of a year: the level of the two play-time experiences.
    int32_t GetAge() const override;
    int32_t GetMaxLife() const override;
    // The virtue level from the record's virtue experience, in hundredths like the age.
    int32_t GetVirtueLevel() const;

    // What the per-tick update tests before it reads a sub-object, side by side so that a pass
    // with nothing due touches one line of the player (with the connector, the line after the
    // world object's fields). The sub-objects write them where the state they stand for
    // changes; each may only err towards "due".
    TConnector* Connector = nullptr;
    uint8_t boUpdateFailed = 0;
    // An alert window, or any window with an agreement text, holds the player still.
    uint8_t boWindowHolds = 0;
    // A sub-object queued a sound for the update to play.
    uint8_t boSoundQueued = 0;
    // The inventory has a refresh pending for its next update.
    uint8_t boItemsPending = 0;
    // The attributes changed since their last step; otherwise their next step is due AttribWait
    // ticks after AttribStepTick.
    uint8_t boAttribPending = 1;
    uint8_t ActionState = AS_NONE;
    uint16_t AttribWait = 0;
    // The inventory's last timed step; the next is due THaveItemClass::kTimedInterval later.
    uint32_t ItemsStepTick = 0;
    uint32_t AttribStepTick = 0;
    uint8_t boAttackIdle = 1;
    int32_t TargetId = 0;
    int32_t PrevTargetId = 0;
    int32_t RopeCarrierId = 0;
    uint32_t RopeTick = 0;
    int16_t BodyPrevX = 0, BodyPrevY = 0;
    int32_t ShotCount = 0;
    uint8_t PalmPhase = 0;
    uint32_t CanActTick = 0;
    uint32_t DieTick = 0;
    uint32_t LastAttackTick = 0;
    uint32_t PalmReadyTick = 0;
    TLifeData LifeData{};
    std::array<int32_t, 28> AddAttribTotals{};
    std::array<uint8_t, 8> QuickKeys{};
    int32_t TrainResult = 0;
    uint16_t RemainShown = 0;
    TSendClass SendClass;
    // The character sub-objects, made in this order with the player and freed with it.
    std::unique_ptr<TUserQuestClass> Quest;
    std::unique_ptr<TAttribClass> Attrib;
    std::unique_ptr<THaveMagicClass> HaveMagic;
    std::unique_ptr<TAttackedMagicClass> AttackedMagic;
    std::unique_ptr<THaveItemClass> HaveItem;
    std::unique_ptr<THaveJobClass> HaveJob;
    std::unique_ptr<THaveMarketClass> HaveMarket;
    std::unique_ptr<TWearItemClass> WearItem;
    std::unique_ptr<TShowWindowClass> ShowWindowClass;
    std::string Name;
    std::string LockPassword;
    std::string SavedPassword;
    std::string IpText;
    std::string GuildName;
    std::string GuildGradeName;
    int16_t GroupKey = 0;
    uint8_t boPKOff = 0;
    uint32_t GroupReleaseTick = 0;
    uint32_t LastShoutTick = 0;
    uint32_t LastSearchTick = 0;
    uint32_t LastPasswordTick = 0;
    // The pending timed action (-1 none); 23 lets the player see hidden objects.
    int32_t DelayedAction = -1;

protected:
    // The risen player's pending move; the move itself is the player's per-tick update's.
    virtual void SetMoveTargetFromRevival(int32_t serverId, int32_t x, int32_t y) = 0;

private:
    void Revive(uint32_t curTick);
    // False when the carrier left the view: the rest of the update is skipped.
    bool PullBody();
    void AutoAttack(uint32_t curTick);
    void GatherTarget(uint32_t curTick);
    // The sounds the sub-objects queued (an item picked up, an item put on).
    void PlayQueuedSounds();
    // The automatic attack's strike at its target by the form of the attack art.
    void AttackTarget(uint32_t curTick);
    void IdleNotice();
    void SwingNotice();
    void LoseTarget();
    // The combat messages of FieldProc, after the base layer left them (uUserCombat.cpp).
    int32_t CombatFieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData, int32_t result);
    // What a hit taken does once the hit roll passed; the two hit kinds differ in their armours.
    bool ApplyHit(int32_t attackerId, TSubData& subData, int32_t percent, const int32_t armor[4]);
    // True when the player's boPKOff or the attacker's keeps them from fighting; both are told.
    bool GroupProtected(const TBasicData& sender, bool attackerIsPlayer);
    // The hit is over: the attacker reads the flag and the count when its broadcast returns.
    void AfterHit(const TBasicData& sender, TSubData& subData);
    // The stun of a taken hit; true when stunned.
    bool Stun(int32_t total, bool alwaysClearTarget);
    // FM_STRUCTED when stunned, else the life percent when the body lost life.
    void ShowStruck(bool stunned, bool shieldHit, bool bodyHit, bool attackerIsPlayer, bool showShield,
                    TSubData& subData);
    void SendSound(int32_t number);
    void SendMotion(uint16_t motion, const uint8_t params[3], bool sendOwn, bool ownFirst);
    void Die();
};

// The tick each client message kind held to a gap was last accepted at. The kinds without a
// gap share one entry, which nothing reads for a decision.
class TArrivalTicks {
public:
    static constexpr size_t kGapKinds = 17;
    uint32_t& operator[](uint8_t kind) { return ticks_[kEntryOf[kind]]; }
    uint32_t operator[](uint8_t kind) const { return ticks_[kEntryOf[kind]]; }
    void fill(uint32_t tick) { ticks_.fill(tick); }
    // Every kind's entry.
    operator std::array<uint32_t, 256>() const {
        std::array<uint32_t, 256> all{};
        for (size_t kind = 0; kind < all.size(); ++kind) all[kind] = ticks_[kEntryOf[kind]];
        return all;
    }
    friend bool operator==(const TArrivalTicks& a, const std::array<uint32_t, 256>& b) {
        return std::array<uint32_t, 256>(a) == b;
    }

private:
    // By kind: 0 for a kind without a gap, else its own entry (made from the dispatch table).
    static const std::array<uint8_t, 256> kEntryOf;
    std::array<uint32_t, kGapKinds + 1> ticks_{};
};

class TUser : public TUserObject, public TWorldArenaObject {
public:
    TUser();
    ~TUser() override;

    // Stamps the tick fields and loads the player; always true.
    bool InitialLayer(std::string_view name);
    void Initial(std::string_view name);
    void LoadUserData(std::string_view name);
    void SaveUserData(std::string_view name);
    // The player's state into the connection's record, and the record queued for saving now.
    void SaveRecordNow();
    void StartProcess() override;
    void EndProcess() override;
    void ClearObserver();

    // The per-tick update (UUserUpdate.cpp).
    void Update(uint32_t curTick) override;
    // In this world without his hand-over to the battle server having gone out: what he paid
    // for it is his again.
    void GiveBackBattleToll();
    // A start that does not stand gives the letters it took back to the store.
    void PutBackStartLetters();
    // A player's update mostly waits on memory; the user list asks for it ahead of his turn:
    // first the object itself, then, once that has come, the first lines of the parts it
    // points to that every update reads.
    void PrefetchSelf() const;
    void PrefetchParts() const;

    // One client message body, code first (UUserDispatch.cpp).
    void MessageProcess(const uint8_t* body, size_t size);
    // A line the player typed: cut, split into words and said or handed on by its first mark.
    void UserSay(std::string_view line);
    // Asks the client for a password of that kind; only the answer to the last question is taken.
    void SendPasswordInput(uint8_t kind);
    // The input report text to the input-statistics collector (UUserMacroCheck.cpp).
    void SendMouseInfo(std::string_view text);
    // The answer of the person-search input box (UUserCmdPlayer.cpp).
    void SearchUserAnswer(std::string_view text);
    // One drop from a client window onto another, or a pick-up built from a click (UUserDrag.cpp).
    void DragProcess(const TDragData& drag);
    // An NPC's trade or shop window, opened from its script; the window object does the rest.
    void ShowTradeWindow(std::string_view title, std::string_view caption, int32_t npcShape, int32_t image,
                         std::string_view itemList, uint8_t listKind);
    void ShowShopWindow(const TBasicObject* npc, std::string_view title, std::string_view caption, int32_t npcShape,
                        int32_t image, std::string_view listText, uint8_t listKind);
    // The storage window, opened by the object the player talks to, which is remembered.
    void LogItemWindow(TBasicObject* asker) override;

    // What the world tells the player: its client's view and the changes it makes (UUserField.cpp).
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    bool IsGameMaster() const override { return SysopLevel == 101; }
    // Called on an observing game master: the observed player's surroundings, into his client.
    int32_t MirrorFieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData);

    // The exchange as the script interface reaches it: straight to the window object.
    TExchangeData GetExchangeData() const;
    void SetExchangeData(const TExchangeData& data);
    bool CheckExchangeItems();
    bool HasRoomForExchange(const TExchangeData& partner) const;
    bool CanGiveExchangeItems(const TExchangeData& own) const;
    bool RemoveExchangeItems(const TExchangeData& own, const TBasicData& receiver, std::string_view receiverText);
    bool ReceiveExchangeItems(const TBasicData& giver, const TExchangeData& giverRecord, std::string_view giverText);

    // A pending move on the player's map (or, with boMoveMap, on the map of its server id).
    void SetMoveTarget(int32_t x, int32_t y);
    bool IsMovePending() const { return MoveTargetX != -1 || MoveTargetY != -1; }
    // Hands the player to the battle server, to come back at (x, y); refused (false, with a
    // line) while the link is down.
    bool MoveToBattleServer(int32_t x, int32_t y);
    // Removes the first inventory slot holding an item of the kind, if any.
    void DeleteItemByKind(uint8_t kind);
    // True at the first of the eight cells around (x, y), from `direction` on clockwise, that
    // the map does not let anyone onto; false when all eight are open.
    bool IsNeighbourBlocked(int32_t direction, int32_t x, int32_t y) const;
    void SetWindowState(uint8_t kind, uint8_t subKind);
    // The selected arts (null when none); the gates test them.
    const TMagicData* GetCurAttackMagic() const;
    const TMagicData* GetCurAssistMagic() const;
    const TMagicData* GetCurProtectingMagic() const;
    // The personal market's sale list is switched off: nothing is sent.
    void GetMarketSaleList() {}

    // The script slots the player answers (UUserScript.cpp), in slot order.
    int32_t GetMaxInPower() const override;
    int32_t GetMaxOutPower() const override;
    int32_t GetMaxMagic() const override;
    int32_t GetLife() const override;
    int32_t GetHeadLife() const override;
    int32_t GetArmLife() const override;
    int32_t GetLegLife() const override;
    int32_t GetPower() const override;
    int32_t GetInPower() const override;
    int32_t GetOutPower() const override;
    int32_t GetMagic() const override;
    int32_t GetVirtue() const override;
    int32_t GetTalent() const override;
    std::string GetUseAttackMagic() const override;
    int32_t GetUseAttackSkillLevel() const override;
    int32_t GetUseMagicSkillLevel(int32_t magicKind) const override;
    int32_t GetMagicSkillLevel(std::string_view magicName) const override;
    std::string GetUseProtectMagic() const override;
    int32_t GetCompleteQuest() const override;
    int32_t GetCurrentQuest() const override;
    std::string GetQuestStr() const override;
    int32_t GetFirstQuest() const override;
    std::string GetItemExistence(std::string_view itemText) const override;
    std::string CheckEnoughSpace(int32_t count) const override;
    uint8_t GetJobKind() const override;
    uint8_t GetJobGrade() const override;
    int32_t GetItemCurDurability(int32_t wornSlot) const override;
    int32_t GetItemMaxDurability(int32_t wornSlot) const override;
    std::string GetWearItemName(int32_t wornSlot) const override;
    std::string GetMagicCountBySkill(int32_t magicType, int32_t level) const override;
    // Carries the repair out: the query is how scripts order it.
    int32_t GetRepairItem(int32_t wornSlot, int32_t repairerKind) const override;
    std::string GetItemCountByName(std::string_view itemName) const override;
    int32_t CheckPowerWearItem() const override;
    std::string CheckCurUseMagic(int32_t magicKind) const override;
    std::string GetCurPowerLevel() const override;
    int32_t GetCurDuraWaterCase() const override;
    void ShowWindow(TBasicObject* asker, std::string_view fileName, int32_t value) override;
    void PutMagicItem(std::string_view itemText, std::string_view giverName, int32_t race) override;
    void GetItem(std::string_view itemText) override;
    void GetAllItem(std::string_view itemName) override;
    void DeleteQuestItem() override;
    void ChangeCompleteQuest(int32_t quest) override;
    void ChangeCurrentQuest(int32_t quest) override;
    void ChangeQuestStr(std::string_view text) override;
    void ChangeFirstQuest(int32_t quest) override;
    void SendChatMessage(std::string_view text, int32_t style) override;
    void CommandIce(int32_t ticks) override;
    void SetJobKind(int32_t jobKind) override;
    void SetVirtueMan() override;
    void SmeltItem(std::string_view text) override;
    void SmeltItem2(std::string_view text) override;
    void SendItemMoveInfo(std::string_view text) override;
    void ChangeCurDuraByName(std::string_view itemName, int32_t value) override;
    void DecreasePrisonTime(int32_t minutes) override;

    // What every update reads comes first, beside the delayed action that ends the player
    // object's fields: a pass with nothing due touches one or two lines here.
    uint8_t boMoveMap = 0;
    uint8_t boMirrorView = 0;
    uint8_t boMaySay = 1;
    uint32_t InputKind = 0;
    uint32_t PrisonCheckTick = 0;
    uint32_t SaveTick = 0;
    int32_t MoveTargetX = -1, MoveTargetY = -1;
    uint8_t boAcceptNote = 1, boAllowSearch = 1, boAllowAlly = 1, boAllowExchange = 1;
    int32_t KeepAliveSequence = 0;
    uint32_t LastKeepAliveTick = 0;
    uint32_t IceStartTick = 0;
    int32_t IceDuration = 0;
    // The moves dropped as a burst of moves too close together (a cable trick): their first
    // line, then a count a minute.
    TDropCount MoveBurstDrops;
    TArrivalTicks LastArrivalTicks;
    TUser* ObserverUser = nullptr;
    TUser* ObservedUser = nullptr;
    std::string ObservedName;
    uint32_t DelayedActionTick = 0;
    int32_t DelayedActionDelay = 0;
    uint32_t MapEffectTick = 0;
    uint32_t LastDrinkTick = 0;
    uint8_t ServerClass = 0;
    int32_t SysopLevel = 0;
    // The guilds of the alliance question shown last: the player's own and the proposing one.
    std::string AllyOwnGuild, AllyProposingGuild;
    // Notes and letters (UUserCmdNote.cpp). The letters taken at the start; the players who
    // refuse this player's notes and those who wrote to it lately, 5 names each.
    std::vector<TLetterData> LetterList;
    std::vector<std::string> LetterRefuseList, LetterSenderList;
    // A full refusal list tells this player it can send no more notes and adds nothing.
    void AddLetterRefuse(std::string_view name);
    void DelLetterRefuse(std::string_view name);
    // The newest name goes in front once the list is full; the oldest drops out.
    void AddLetterSender(std::string_view name);
    bool IsLetterSender(std::string_view name) const;

    // Client message dispatch state; the per-kind ticks are LastArrivalTicks.
    uint32_t LastMessageTick = 0;
    // The latest keep-alive answer: its tick and its first 13 body bytes, for the keep-alive rules.
    uint32_t KeepAliveAnswerTick = 0;
    std::array<uint8_t, 13> KeepAliveAnswer{};
    // Runs of one message kind: a burst of moves too close together is a cable trick.
    int32_t RepeatLastKind = 0;
    uint32_t RepeatLastTick = 0;
    uint32_t RepeatGapSum = 0;
    uint32_t RepeatCount = 0;
    // The password kind of the last question; 0 when no answer is awaited.
    uint8_t PasswordAskedKind = 0;
    // Wrong password answers of any kind since login; the last one allowed closes the player.
    int32_t WrongPasswords = 0;
    // The last input reports, and whether the player's report line was written: the messages
    // still queued behind the close it asked for ask again but add no further lines.
    TMacroChecker MacroChecker{kMacroReportSlots};
    uint8_t boMacroReported = 0;

protected:
    void SetMoveTargetFromRevival(int32_t serverId, int32_t x, int32_t y) override;

private:
    // Steps of the per-tick update (UUserUpdate.cpp).
    void ReceiveMessages();
    void KeepAlive(uint32_t curTick);
    void CarryOutMove();
    void EnterMap(TManager* map);
    void PlaceAt(uint16_t x, uint16_t y);
    void ShowRemainingTime();
    // A served minute on a prison map; true when it freed the player (the update stops there).
    bool ServePrisonMinute(uint32_t curTick);
    // The login step of a guild member; the name of a guild that no longer lists the player.
    std::string JoinGuildAtLogin();
    // The start's prison lines on a prison map.
    void ShowPrisonTerm();
    // The start's line for the entries of his record kept because the tables lack them.
    void ShowKeptEntries();
    // A record dated by an earlier login whose life is 0: he left lying dead. A new character's
    // record, which no login has dated yet, holds no life either and is no corpse.
    bool boSavedDead = false;
    // The start's letters, each shown as a note; the note lists start empty.
    void TakeLettersAtStart();
    void EndDelayedAction(uint32_t curTick);
    // The life the map takes or gives by its Attribute, every ChangeDelay ticks.
    void MapLifeEffect(uint32_t curTick);
    void LoseLifeToMap(uint32_t curTick, int64_t loss);
    void EndIceEffect(uint32_t curTick);
    // True when the kind's minimum gap has passed; then its tick is stored, and a kind whose
    // window rule comes after the gap passes only while no window is open.
    bool PassGap(uint8_t kind, uint32_t now);
    // The count line of the moves the repeated-move rule dropped in a minute (nothing for 0).
    void LogMoveBurstDrops(uint32_t count);
    void DispatchMessage(const uint8_t* body, size_t size, uint32_t now);
    void DispatchFailed(const uint8_t* body, size_t size);
    // The handlers of the client message kinds, named by the kinds' rows (UUserDispatch.cpp).
    friend struct TClientMessageRows;
    void OnTurn(TClientMessage& m);
    void OnMove(TClientMessage& m);
    void OnSay(TClientMessage& m);
    void OnHit(TClientMessage& m);
    void OnKeyDown(TClientMessage& m);
    void OnClick(TClientMessage& m);
    void OnDoubleClick(TClientMessage& m);
    void OnInfoBox(TClientMessage& m);
    void OnDragDrop(TClientMessage& m);
    void OnInputString(TClientMessage& m);
    void OnSelectCount(TClientMessage& m);
    void OnCancelExchange(TClientMessage& m);
    void OnMouseEvent(TClientMessage& m);
    void OnWindowConfirm(TClientMessage& m);
    void OnGuildMagic(TClientMessage& m);
    void OnKeepAlive(TClientMessage& m);
    void OnMiniMapText(TClientMessage& m);
    void OnSetQuickKey(TClientMessage& m);
    void OnPassword(TClientMessage& m);
    void OnSelectHelpWindow(TClientMessage& m);
    void OnCloseHelpWindow(TClientMessage& m);
    void OnJobInfo(TClientMessage& m);
    void OnMakeItem(TClientMessage& m);
    void OnProcessItem(TClientMessage& m);
    void OnMarket(TClientMessage& m);
    void OnServerTime(TClientMessage& m);
    // The anti-bot roads (UUserMacroCheck.cpp): an input report and a keep-alive answer.
    void MouseEvent(const TMacroCounters& counters, uint32_t now);
    void KeepAliveAnswered(const std::array<uint8_t, 13>& answer, uint32_t now);
    // Closes a player found out; the case's report line comes first unless one was written
    // (mcNone: the check wrote it).
    void CloseAsMacro(int32_t caseNo);
    void ClientMove(uint16_t dir, uint16_t x, uint16_t y, uint32_t now);
    void KeyDown(uint16_t key);
    void ScreenDoubleClick(int32_t target, uint8_t flags);
    // A click or double click on an item lying on the map view: a drag from it into the inventory.
    void PickUp(int32_t itemId);
    // CM_DBLCLICK on one of the four martial-art windows: the art in that slot is selected.
    void MagicDoubleClick(uint8_t windowId, uint16_t slot);
    // CM_CLICK on the inventory or one of the four martial-art windows: the description of the
    // item or art in that slot, in style 0.
    void DescriptionClick(uint8_t windowId, uint16_t slot);
    void SendDescription(const std::string& text);
    // CM_CLICK on the power-grade window: slot 0 raises the chosen grade, slot 1 lowers it.
    void PowerGradeClick(uint16_t slot);
    void PasswordAnswer(uint8_t kind, const std::string& text);
    void StoragePasswordAnswer(uint8_t kind, const std::string& text);
    void NoteWrongPassword();
    // With a lock password set the player is told so: true, and the caller does nothing.
    bool LockRefuses();
    // Field messages that change the player (UUserField.cpp).
    // FM_ADDITEM: true when everything the item brings was placed; nothing changes otherwise.
    bool ReceiveItem(const TBasicData& sender, const TItemData& item);
    void Refill();
    // FM_ADDATTACKEXP and FM_ADDPALMEXP: the attack or palm-hit art trains unless capped or the arm is weak.
    void AddStrikeExp(bool palm, const TBasicData& sender, const TSubData& sub);
    // FM_LOOTITEM on a dead player: one stack goes to the ground for the looter.
    void LoseItemToLooter(const TBasicData& looter);
    // FM_ALLYREQUEST: the question is shown unless a window is open; the sub data takes the answer.
    void AllyRequest(TSubData& subData);
    bool FillCanteen();
    void DrinkWater(int32_t amount, uint8_t kind);
};

class TUserList {
public:
    TUserList();
    ~TUserList();
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    int32_t Count() const { return int32_t(users_.size()); }
    TUser* GetUserByName(std::string_view name) const { return nameIndex_.Select(name); }
    TUser* GetUserById(int32_t id) const;
    TUser* GetUserByIndex(int32_t index) const;
    int32_t CountOnServer(int32_t serverId) const;
    TUser* GetRandomUserOnMap(const TManager* map) const;
    // The number of connections as the players are told it.
    void GetConnectionCountText(std::string& out) const;

    // False, with nothing created, when the name is online or no start map exists.
    bool InitialLayer(std::string_view name, TConnector* connector);
    void StartChar(std::string_view name);
    void FinalLayer(TConnector* connector);

    void MoveServerUsers(int32_t fromServerId, int32_t toServerId, int32_t x, int32_t y);
    int32_t FieldProcByName(std::string_view name, uint16_t msg, TSubData& subData, TBasicData& senderInfo);

    // Updates at most ProcessListCount players a call, each at most once, in rotation.
    void Update(uint32_t curTick);
    int32_t RotationIndex() const { return rotation_; }

    // True when the file was written; a failure is logged with who asked, rate-limited.
    bool ExportUserInfo(std::string_view fileName, std::string_view askedBy);

    void SendMapMessage(int32_t serverId, std::string_view text, uint8_t style);
    void SendGuildMessage(std::string_view guildName, std::string_view text);
    // The guild's members and then its allies' in the ally order; nobody without an ally.
    void SendAllyMessage(std::string_view guildName, std::string_view text);
    // Map id below 0: every player.
    void SendSoundEffect(std::string_view fileName, int32_t serverId);
    void SendWeather(const TWeatherData& weather);
    void SendAllMessage(std::string_view text);
    void SendAllCongratulation(std::string_view text);
    // One chat message through every gate to all of its clients.
    void SendNoticeMessage(std::string_view text, int32_t style);
    void SendColorNoticeMessage(std::string_view text, uint8_t foreR, uint8_t foreG, uint8_t foreB, uint8_t backR,
                                uint8_t backG, uint8_t backB);
    // The online members of the guild, for its members' query word.
    std::string GetGuildMemberText(std::string_view guildName) const;

    TPasswordGuesses& PasswordGuesses() { return passwordGuesses_; }
    // A dropped client body: a client that logs in again and again is a new player each time, so
    // the line is folded across players (one line, then a count a minute).
    void LogMalformedMessage(std::string_view line);

private:
    // The start map of a login; rewrites the record's map and cell. Null when there is none.
    TManager* ChooseStartMap(TUser& user, TDBRecordAccess& record);
    TManager* FirstPrisonMap() const;

    std::vector<std::unique_ptr<TUser>> users_;
    TStringKeyClass<TUser> nameIndex_{"UserName"};
    int32_t rotation_ = 0;
    TPasswordGuesses passwordGuesses_;
    TDropCount exportFailures_;
    TDropCount malformedMessages_;
};

// The chat line as it is interpreted: at most 88 bytes, ending before the first CR and the first LF.
std::string CutChatLine(std::string_view line);
// Up to 16 words split at blanks; two blanks in a row give an empty word. `count`, when
// given, gets the number of words the line had (empty ones included).
std::array<std::string, 16> SplitChatWords(std::string_view line, int* count = nullptr);

// A client message as its failure dump holds it: [u16 size][body], zeros behind, the text of
// a password message blanked.
std::array<uint8_t, 4098> ClientMessageDump(const uint8_t* body, size_t size);

// The guild martial-art form as the client sends it (58 body bytes).
struct TGuildMagicRequest {
    std::string Name;  // at most 20 bytes, whatever length byte came
    uint8_t MagicType = 0;
    std::array<uint16_t, 17> Figures{};
};
// False for a body shorter than the form.
bool ReadGuildMagicRequest(const uint8_t* body, size_t size, TGuildMagicRequest& out);
