#pragma once
// The base of every object that stands on a map: its basic data, the objects it sees, its
// script event bindings, its work box and its bindings to one map.
#include "platform/Prefetch.h"
#include "world/BasicData.h"
#include "world/FieldPhone.h"
#include "world/PtrIndexMap.h"
#include "world/WorkBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TManager;
class TMaper;

// The 28 script events an object can bind, in field order.
enum TObjectEvent : int32_t {
    EV_ONCREATE,
    EV_ONDESTROY,
    EV_ONDANGER,
    EV_ONHIT,
    EV_ONBOW,
    EV_ONSTRUCTED,
    EV_ONSHOW,
    EV_ONHIDE,
    EV_ONDIE,
    EV_ONDIEBEFORE,
    EV_ONHEAR,
    EV_ONLEFTCLICK,
    EV_ONRIGHTCLICK,
    EV_ONDBLCLICK,
    EV_ONDROPITEM,
    EV_ONCHANGESTATE,
    EV_ONMOVE,
    EV_ONTIMER,
    EV_ONAPPROACH,
    EV_ONAWAY,
    EV_ONUSERSTART,
    EV_ONUSEREND,
    EV_ONARRIVAL,
    EV_ONTURNON,
    EV_ONTURNOFF,
    EV_ONREGEN,
    EV_ONGETCHANGESTEP,
    EV_ONGETRESULT,
    EV_COUNT
};
std::string_view ObjectEventName(int32_t event);
// A script number that names no unit, or a unit without `event` (when one is given), is a
// fault of the data that binds it (`owner`). Nothing is checked while no unit list is known.
void CheckScriptBinding(std::string_view owner, int32_t script, std::string_view event);

// Where the world meets the script manager: it installs these when it exists. Until then no
// event is bound and none runs.
struct TWorldScriptSeam {
    // The number of units in the script list.
    std::function<int32_t()> unitCount;
    // The script number when script `script` defines a function of that name, else 0.
    std::function<int32_t(int32_t script, std::string_view functionName)> checkFunction;
    // Runs an event function; may throw (a script failure counts as the object's failure).
    std::function<std::string(int32_t script, TBasicObject* self, TBasicObject* sender, std::string_view argument,
                              std::string_view functionName)>
        callEvent;
    // Runs a map's event (its timer); no self object, no sender.
    std::function<std::string(int32_t script, TManager* map, std::string_view argument, std::string_view functionName)>
        callMapEvent;
};
TWorldScriptSeam& WorldScriptSeam();

// One part of a view list; its storage comes from the world's arena.
using TViewSegment = std::vector<TBasicObject*, TWorldArenaAllocator<TBasicObject*>>;

class TBasicObject : public TFieldHandler {
public:
    TBasicObject();
    ~TBasicObject() override;
    TBasicObject(const TBasicObject&) = delete;
    TBasicObject& operator=(const TBasicObject&) = delete;

    void Initial(std::string_view name, std::string_view viewName);
    void SetManagerClass(TManager* manager);
    void SetCreateEffect(int16_t effect, uint8_t kind);

    virtual void StartProcess();
    virtual void EndProcess();
    virtual void Update(uint32_t curTick);
    // Ahead of a pass over many objects: what an update reads first of this layer (the
    // handler's table, the map, the basic data up to the cell, the timer event).
    void PrefetchHead() const {
        PrefetchBetween(this, &BasicData.Name);
        __builtin_prefetch(&events_[EV_ONTIMER]);
    }
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    std::string HandlerName() const override { return GetFixedText(BasicData.Name); }
    // Every kind's handler begins with IsMessageForMe.
    bool HearsOnlyItsView() const override { return true; }

    bool IsMessageForMe(int32_t receiver, uint16_t msg, const TBasicData& senderInfo) const;
    int32_t SendLocalMessage(int32_t receiver, uint16_t msg, TSubData& subData, TBasicData& senderInfo);
    bool IsInView(int32_t x, int32_t y) const;
    bool IsNear(int32_t x, int32_t y) const;

    void Say(std::string_view text);
    // A damage-display line, only while the display is on; players see it above their level.
    void SayDebug(std::string_view text, int32_t level);
    void SendChangeFeature();
    // Shows an effect with one appearance change, then forgets it (the kinds that show effects).
    void SendEffectOnce(uint16_t effectNumber, uint8_t effectKind);
    void SendChangeProperty();

    // View list.
    bool IsInViewList(const TBasicObject* object) const;
    TBasicObject* GetViewObjectById(int32_t id) const;
    // The same, trying first the entry `hint` names (from an earlier call; any value will do)
    // and naming there the entry found: one who asks for the same object pass after pass reads
    // one entry, not the whole list. The ids in a view list are distinct (objects are listed
    // only while registered, under ids the hub keeps distinct), so the entry is the same.
    TBasicObject* GetViewObjectById(int32_t id, uint32_t& hint) const;
    int32_t GetViewObjectCountByName(std::string_view name) const;
    TBasicObject* GetViewObjectByName(std::string_view name, uint8_t race) const;
    // The view list in its order: players (newest first), then the others as they came.
    std::vector<TBasicObject*> ViewObjects() const;
    size_t ViewCount() const { return viewLive_; }
    // How many view lists hold this object.
    size_t HolderCount() const { return listedBy_.Size(); }

    uint16_t GetPosX() const { return BasicData.X; }
    uint16_t GetPosY() const { return BasicData.Y; }
    uint8_t GetObjectState() const { return BasicData.State; }

    bool IsHitted(int32_t dir, int32_t x, int32_t y, uint8_t hitKind, int32_t& hitRate) const;
    bool IsAreaHitted(int32_t dir, int32_t x, int32_t y, uint8_t hitKind, int32_t& hitRate) const;
    bool IsInRange(int32_t x, int32_t y, int32_t range) const;
    bool GetShootDelay(int32_t x, int32_t y, int32_t minRange, int32_t maxRange, int32_t& delay) const;

    // Scripts and work.
    void SetScript(int32_t scriptNumber);
    int32_t EventScript(int32_t event) const { return events_[event]; }
    // Runs a bound event; returns its text, or empty when unbound or refused for depth.
    std::string RunEvent(int32_t event, TBasicObject* sender, std::string_view argument);
    void AddWorkSet(uint8_t kind, const std::vector<std::string>& args, int32_t delay);
    void PutResult(TBasicObject* sender, std::string_view text);
    void WorkDone() { WorkBox.FinishWork(); }
    void ClearAutoMode() { WorkBox.AutoMode = 0; }
    bool IsAutoMode() const { return WorkBox.AutoMode == 1; }
    bool IsWorkIdle() const { return WorkBox.State != TWorkBox::WS_RUN; }
    bool IsWorkMoving() const;

    // Script interface. The script words reach an object only through these slots, in this
    // order: queries 0 to 53 answer a number or a text ("true"/"false" for yes and no),
    // commands 54 to 93 change the world. Kinds override what means something for them.
    virtual std::string GetName() const;                                        // 0
    virtual int32_t GetAge() const;                                             // 1
    virtual int32_t GetSex() const;                                             // 2
    virtual int32_t GetId() const;                                              // 3
    virtual void GetPosition(int32_t& serverId, int16_t& x, int16_t& y) const;  // 4
    virtual std::string GetMapName() const;                                     // 5
    virtual std::string GetMoveableXY(int32_t x, int32_t y) const;              // 6
    virtual std::string GetNearXY(int32_t x, int32_t y) const;                  // 7
    virtual uint8_t GetRace() const;                                            // 8
    virtual uint8_t GetState() const;                                           // 9
    virtual int32_t GetMaxLife() const;                                         // 10
    virtual int32_t GetMaxInPower() const;                                      // 11
    virtual int32_t GetMaxOutPower() const;                                     // 12
    virtual int32_t GetMaxMagic() const;                                        // 13
    virtual int32_t GetLife() const;                                            // 14
    virtual int32_t GetHeadLife() const;                                        // 15
    virtual int32_t GetArmLife() const;                                         // 16
    virtual int32_t GetLegLife() const;                                         // 17
    virtual int32_t GetPower() const;                                           // 18
    virtual int32_t GetInPower() const;                                         // 19
    virtual int32_t GetOutPower() const;                                        // 20
    virtual int32_t GetMagic() const;                                           // 21
    virtual int32_t GetVirtue() const;                                          // 22
    virtual int32_t GetTalent() const;                                          // 23
    virtual int32_t GetMoveSpeed() const;                                       // 24
    virtual std::string GetUseAttackMagic() const;                              // 25
    virtual int32_t GetUseAttackSkillLevel() const;                             // 26
    virtual int32_t GetUseMagicSkillLevel(int32_t magicKind) const;             // 27
    virtual int32_t GetMagicSkillLevel(std::string_view magicName) const;       // 28
    virtual std::string GetUseProtectMagic() const;                             // 29
    virtual int32_t FindObjectByName(std::string_view name) const;              // 30
    virtual int32_t GetCompleteQuest() const;                                   // 31
    virtual int32_t GetCurrentQuest() const;                                    // 32
    virtual std::string GetQuestStr() const;                                    // 33
    virtual int32_t GetFirstQuest() const;                                      // 34
    virtual std::string GetItemExistence(std::string_view itemName) const;      // 35
    virtual std::string CheckEnoughSpace(int32_t count) const;                  // 36
    virtual int32_t CheckAliveMopCount(int32_t serverId, std::string_view kindWord,
                                       std::string_view name) const;                         // 37
    virtual int32_t GetUserCount(int32_t serverId) const;                                    // 38
    virtual uint8_t GetJobKind() const;                                                      // 39
    virtual uint8_t GetJobGrade() const;                                                     // 40
    virtual int32_t GetTalentLevel() const;                                                  // 41
    virtual int32_t GetItemCurDurability(int32_t wornSlot) const;                            // 42
    virtual int32_t GetItemMaxDurability(int32_t wornSlot) const;                            // 43
    virtual std::string GetWearItemName(int32_t wornSlot) const;                             // 44
    virtual std::string GetMagicCountBySkill(int32_t magicType, int32_t level) const;        // 45
    virtual int32_t GetRepairItem(int32_t first, int32_t second) const;                      // 46
    virtual std::string GetItemCountByName(std::string_view itemName) const;                 // 47
    virtual int32_t CheckPowerWearItem() const;                                              // 48
    virtual std::string CheckCurUseMagic(int32_t magicKind) const;                           // 49
    virtual std::string GetCurPowerLevel() const;                                            // 50
    virtual int32_t GetCurDuraWaterCase() const;                                             // 51
    virtual std::string GetRemainMapTime(int32_t minutes, int32_t seconds) const;            // 52
    virtual std::string CheckEnterMap(int32_t serverId) const;                               // 53
    virtual void CommandSay(std::string_view text);                                          // 54
    virtual void CommandGotoXY(int32_t x, int32_t y);                                        // 55
    virtual void CommandAttack(int32_t targetId);                                            // 56
    virtual void CommandChangeState(uint8_t state);                                          // 57
    virtual void CommandSelfKill();                                                          // 58
    virtual void ShowWindow(TBasicObject* asker, std::string_view fileName, int32_t value);  // 59
    virtual void ShowWindow2(TBasicObject* asker, std::string_view text, int32_t value);     // 60
    virtual void TradeWindow(std::string_view playerName, uint8_t value);                    // 61
    virtual void LogItemWindow(TBasicObject* asker);                                         // 62
    virtual void SetAutoMode();                                                              // 63
    virtual void PutMagicItem(std::string_view item, std::string_view text, int32_t value);  // 64
    virtual void GetItem(std::string_view itemText);                                         // 65
    virtual void GetAllItem(std::string_view itemName);                                      // 66
    virtual void DeleteQuestItem();                                                          // 67
    virtual void ChangeCompleteQuest(int32_t quest);                                         // 68
    virtual void ChangeCurrentQuest(int32_t quest);                                          // 69
    virtual void ChangeQuestStr(std::string_view text);                                      // 70
    virtual void ChangeFirstQuest(int32_t quest);                                            // 71
    virtual void SelfChangeDynObjState(uint8_t on);                                          // 72
    virtual void ChangeDynObjState(std::string_view name, uint8_t on);                       // 73
    virtual void SendZoneEffectMsg(std::string_view effectName);                             // 74
    virtual void SendChatMessage(std::string_view text, int32_t style);                      // 75
    virtual void MoveSpace(std::string_view name, std::string_view kindWord, int32_t serverId, int32_t x,
                           int32_t y);                                              // 76
    virtual void SetAllowHit(std::string_view text);                                // 77
    virtual void SetAllowDelete(std::string_view kindWord, std::string_view name);  // 78
    // A player's own shown effect is this slot's player form.
    virtual void ShowEffect(uint16_t effectNumber, uint8_t effectKind);                              // 79
    virtual void CommandIce(int32_t ticks);                                                          // 80
    virtual void CommandIceByName(std::string_view name, std::string_view kindWord, int32_t ticks);  // 81
    virtual void SetAllowHitByName(std::string_view name, std::string_view kindWord,
                                   std::string_view text);  // 82
    virtual void SayByName(std::string_view name, std::string_view kindWord, std::string_view text,
                           int32_t delay);  // 83
    virtual void MoveSpaceByName(const std::vector<std::string>& args, std::string_view name, std::string_view kindWord,
                                 int32_t delay);                                 // 84
    virtual void SetJobKind(int32_t jobKind);                                    // 85
    virtual void SetVirtueMan();                                                 // 86
    virtual void SmeltItem(std::string_view text);                               // 87
    virtual void SmeltItem2(std::string_view text);                              // 88
    virtual void QuestComplete(std::string_view name, std::string_view quest);   // 89
    virtual void SendItemMoveInfo(std::string_view text);                        // 90
    virtual void ChangeCurDuraByName(std::string_view itemName, int32_t value);  // 91
    virtual void BoMapEnter(int32_t serverId, std::string_view text);            // 92
    virtual void DecreasePrisonTime(int32_t value);                              // 93

    // Script commands outside the slots; the script manager calls them with the running
    // object as this. Kind words ("MONSTER", "NPC", "DYNAMICOBJECT", "USER") match in any case.
    void ScriptClearWorkBox();
    void ScriptRegen(std::string_view name, std::string_view kindWord);
    // Only marks the map: the reset happens at the start of the map's next update.
    void ScriptMapRegen(int32_t serverId);
    void ScriptMapRegenByName(const std::vector<std::string>& args, std::string_view kindWord, std::string_view name);
    void ScriptMapDelObjByName(std::string_view kindWord, std::string_view name);
    // args[0] is the kind word, args[1] to args[6] the object's arguments.
    void ScriptMapAddObjByName(std::string_view kindWord, const std::vector<std::string>& args);
    // One monster on this object's map, regenerating for the flag "true", not for "false";
    // any other flag adds nothing (mapaddobjbyname and the REGEN work).
    void ScriptAddMonster(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                          std::string_view regenFlag);
    void ScriptSendSound(std::string_view fileName, int32_t serverId);
    void ScriptBoIceAllByName(std::string_view name, std::string_view kindWord, std::string_view flag);
    void ScriptBoHitAllByName(std::string_view name, std::string_view kindWord, std::string_view flag);
    void ScriptBoPickByMapName(std::string_view mapTitle, std::string_view flag);
    // Steps a player sender back to two cells short of this object, without an OnMove.
    void ScriptReposition(TBasicObject* sender);
    void ScriptReturnDamage(TBasicObject* sender, int32_t a, int32_t b);
    void ScriptSendTopMsg(std::string_view text);
    void ScriptSendNoticeMsgForMapUser(int32_t serverId, std::string_view text, int32_t style);
    void ScriptSenderRefill();
    std::string ScriptGetSystemInfo(std::string_view word) const;
    int32_t GetServerID() const;
    // The object a by-name command acts on: a monster or NPC of this map (dead ones too) or an
    // online player; null when the kind word is none of those or nothing has the name.
    TBasicObject* FindNamedObject(std::string_view name, std::string_view kindWord) const;

    uint32_t CreateTick = 0;
    uint32_t StartX = 0, StartY = 0;
    uint32_t TimerTick = 0;
    uint8_t boReg = 0;
    uint8_t boAllowDelete = 0;
    // Set when a delayed hit was queued for this object; the player's update reads its delayed
    // hits only while it is set.
    uint8_t boHitsHeld = 0;
    int16_t CreateEffect = 0, DestroyEffect = 0;
    uint8_t CreateEffectKind = 0, DestroyEffectKind = 0;
    TWorkBox WorkBox;
    TManager* Manager = nullptr;
    TMaper* Maper = nullptr;
    TFieldPhone* Phone = nullptr;
    int32_t ServerId = 0;
    TBasicData BasicData;

    // Nested script events deeper than this are refused with a log line.
    static constexpr int32_t kMaxEventDepth = 16;

protected:
    // The start and end steps every kind takes after the base start and before the base end:
    // the create effect into a sub data, registration and FM_CREATE; FM_DESTROY and unregistration.
    void RegisterOnMap(bool withCreateEffect = true);
    void UnregisterFromMap();
    // The kind pattern's first two steps; true when the kind should go on with its own cases.
    bool BaseFieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData, int32_t& result);

private:
    static constexpr uint32_t kPlayerBit = 0x80000000u;
    void ViewInsert(TBasicObject* object);
    bool ViewRemove(TBasicObject* object);
    void ViewClear();
    void ViewCompact(bool players);
    void DropFromEveryHolder();
    void Exchange(uint16_t msg, TBasicData& senderInfo, TSubData& subData);
    void ViewTest(TBasicData& senderInfo, TSubData& subData);
    bool IsSelf(const TBasicData& senderInfo) const;

    int32_t events_[EV_COUNT] = {};
    // View list: players in arrival order (walked newest first), then everyone else.
    TViewSegment viewPlayers_, viewOthers_;
    size_t viewLive_ = 0, viewHoles_ = 0;
    uint64_t viewRemovals_ = 0;  // grows whenever an entry leaves the view list
    // Holders of this object: holder -> its slot for this object.
    PtrIndexMap<TBasicObject> listedBy_;
};

// Objects leave their lists at once but are freed only after the main loop's pass, so that no
// handler still on the stack can touch a freed object. The graveyard is one for the process:
// an object may be retired from any map or list, and may retire others as it goes.
void RetireObject(std::unique_ptr<TBasicObject> object);
void EmptyGraveyard();
size_t GraveyardCount();

// The largest view list seen so far on any map (the "MVC" high-water mark).
size_t LargestViewListSeen();
void ForgetLargestViewList();
