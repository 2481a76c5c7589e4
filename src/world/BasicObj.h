#pragma once
// The base of every object that stands on a map: its basic data, the objects it sees, its
// script event bindings, its work box and its bindings to one map.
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
    EV_ONCREATE, EV_ONDESTROY, EV_ONDANGER, EV_ONHIT, EV_ONBOW, EV_ONSTRUCTED, EV_ONSHOW, EV_ONHIDE,
    EV_ONDIE, EV_ONDIEBEFORE, EV_ONHEAR, EV_ONLEFTCLICK, EV_ONRIGHTCLICK, EV_ONDBLCLICK, EV_ONDROPITEM,
    EV_ONCHANGESTATE, EV_ONMOVE, EV_ONTIMER, EV_ONAPPROACH, EV_ONAWAY, EV_ONUSERSTART, EV_ONUSEREND,
    EV_ONARRIVAL, EV_ONTURNON, EV_ONTURNOFF, EV_ONREGEN, EV_ONGETCHANGESTEP, EV_ONGETRESULT,
    EV_COUNT
};
std::string_view ObjectEventName(int32_t event);

// Where the world meets the script manager: it installs these when it exists. Until then no
// event is bound and none runs.
struct TWorldScriptSeam {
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
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    std::string HandlerName() const override { return GetFixedText(BasicData.Name); }

    bool IsMessageForMe(int32_t receiver, uint16_t msg, const TBasicData& senderInfo) const;
    int32_t SendLocalMessage(int32_t receiver, uint16_t msg, TSubData& subData, TBasicData& senderInfo);
    bool IsInView(int32_t x, int32_t y) const;
    bool IsNear(int32_t x, int32_t y) const;

    void Say(std::string_view text);
    // A damage-display line, only while the display is on; players see it above their level.
    void SayDebug(std::string_view text, int32_t level);
    void SendChangeFeature();
    void SendChangeProperty();

    // View list.
    bool IsInViewList(const TBasicObject* object) const;
    TBasicObject* GetViewObjectById(int32_t id) const;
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

    uint32_t CreateTick = 0;
    uint32_t StartX = 0, StartY = 0;
    uint32_t TimerTick = 0;
    uint8_t boReg = 0;
    uint8_t boAllowDelete = 0;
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
    std::vector<TBasicObject*> viewPlayers_, viewOthers_;
    size_t viewLive_ = 0, viewHoles_ = 0;
    // Holders of this object: holder -> its slot for this object.
    PtrIndexMap<TBasicObject> listedBy_;
};

// Objects leave their lists at once but are freed only after the main loop's pass, so that no
// handler still on the stack can touch a freed object.
void RetireObject(std::unique_ptr<TBasicObject> object);
void EmptyGraveyard();
size_t GraveyardCount();

// The largest view list seen so far (the "MVC" high-water mark).
size_t LargestViewListSeen();
