#pragma once
// Dynamic objects: the chests, doors, switches, statues and altars players act on. An object
// is struck open, turned through a row of steps, answers a spoken phrase or takes dropped
// items; it closes again, disappears and comes back, or is removed, by its timers. Each map
// keeps them in its dynamic object list.
#include "gamedata/svCreateRows.h"
#include "world/AttackedMagic.h"
#include "world/BasicObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TDragDropEvent;
class TManager;

// The frames of one step: part 0 the idle animation, part 1 the turn-on animation, part 2 a
// second turn-on animation used only when both its frames are set.
struct TDynamicStep {
    int16_t StartFrame[3] = {};
    int16_t EndFrame[3] = {};
};

class TDynamicObject : public TBasicObject {
public:
    // The open states: 0 takes hits, phrases, items, shots and heals; 2 is turned on; a
    // script may set any other value, which blocks the reactions without the timers of 2.
    static constexpr uint8_t kIdle = 0, kOn = 2;
    static constexpr int32_t kItemEventLife = 1000;

    TDynamicObject();
    ~TDynamicObject() override;

    void Initial(const TCreateDynamicObjectData& row);
    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    void TurnOn();
    void TurnOff();
    void Regen();
    // A due delayed magic hit.
    void CommandAttackedMagic(const TAttackedMagicSlot& hit);
    // A guardian creature has gone; one that was not dead gives the object its full life back.
    void RemoveGuardian(TBasicObject* creature);
    // The object leaves its list: its guardians stop guarding it.
    void ReleaseGuardians();
    int32_t GetArmor() const { return data_.ObjectData.Armor; }
    void SendEffect(int16_t number, uint8_t kind);

    // Script slots.
    int32_t GetLife() const override { return CurLife; }
    void CommandSay(std::string_view text) override { Say(text); }
    void CommandChangeState(uint8_t state) override { OpenState = state; }
    void ShowEffect(uint16_t effectNumber, uint8_t effectKind) override {
        SendEffect(int16_t(effectNumber), effectKind);
    }
    void SelfChangeDynObjState(uint8_t on) override;
    void SendZoneEffectMsg(std::string_view effectName) override;

    const TCreateDynamicObjectData& Data() const { return data_; }
    std::string ObjectName() const { return std::string(data_.ObjectData.Name.View()); }
    const std::vector<TDynamicStep>& Steps() const { return steps_; }
    const std::vector<TBasicObject*>& Guardians() const { return guardians_; }
    TDragDropEvent* DragDrop() const { return dragDrop_.get(); }
    // Tests: the rules read from elsewhere than the setting file.
    void SetDragDrop(std::unique_ptr<TDragDropEvent> event);

    int32_t CurLife = 0;
    int32_t DropCount = 0;
    uint16_t CurStep = 0;
    uint32_t StateTick = 0;
    uint16_t OpenerX = 0, OpenerY = 0;
    uint8_t OpenState = kIdle;

private:
    void ExecuteWork(const TWorkSet& work);
    void SetIdleFrames(uint8_t motionKind);
    // 1 when step 0 idles through several frames, else 0.
    uint8_t IdleMotionKind() const;
    void SetFrames(const TDynamicStep& step, int part, uint8_t motionKind);
    void SendStepMotion();
    void PlaySound(int32_t number);
    // The hit of a player in view with its body damage; `soundText` is the delayed hit's.
    void Hit(TBasicObject& hitter, int32_t damage, const std::string* soundText);
    void CallGuardians(TBasicObject& hitter);
    bool MeetsConditions(TBasicObject& hitter);
    void GiveGifts(TBasicObject& hitter);
    void HitAround();
    void ItemEvent(TBasicData& sender, TSubData& subData);
    void RemoveAfterOpening(uint32_t curTick);
    void Refuse(TBasicObject& hitter, const std::string& text);
    void SendLifeMessage(uint16_t msg);

    TCreateDynamicObjectData data_{};
    std::vector<TDynamicStep> steps_;
    std::vector<TBasicObject*> guardians_;  // not owned
    std::unique_ptr<TDragDropEvent> dragDrop_;
    TAttackedMagicClass attackedMagic_;
    bool listed_ = true;
};

// The frames of every step from the three start and three end cells ("a:b:..." each).
std::vector<TDynamicStep> BuildDynamicSteps(const TCreateDynamicObjectData& row);
// The life shown for a life against a full life: 0 .. 100.
uint8_t DynamicLifePercent(int32_t life, int32_t fullLife);

class TDynamicObjectList : public TObjectList {
public:
    explicit TDynamicObjectList(TManager* manager);
    ~TDynamicObjectList() override;

    // Clears, then creates the objects of the map's placement table.
    void LoadFromFile();
    // Creates the objects of rows read elsewhere (tests, benchmarks).
    void LoadFromRows(const std::vector<TCreateDynamicObjectData>& rows);
    TDynamicObject* AddObject(const TCreateDynamicObjectData& row);
    bool DeleteByName(std::string_view name);
    void ChangeStateByName(std::string_view name, uint8_t on);
    TDynamicObject* GetObjectByName(std::string_view name) const;
    void RegenByName(std::string_view name);
    std::string GetObjectListText() const;
    void Update(uint32_t curTick);

    TDynamicObject* ObjectAt(int32_t i) const { return static_cast<TDynamicObject*>(At(i)); }

protected:
    void Leaving(TBasicObject& member) override;

private:
    TDynamicObject* Create(const TCreateDynamicObjectData& row, bool start);

    TManager* manager_;
};

// The longest update of any dynamic object (milliseconds; the console's click resets it).
uint32_t& LongestDynamicObjectUpdate();
