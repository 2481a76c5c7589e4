#pragma once
// Gathering spots of a map (ore veins, herbs and the like). A map lists its possible spots;
// the placement groups of the mine definitions decide which of them are active and which mine
// kind each active one holds. A player takes units out of an active spot until its deposit
// runs out; the spot then loses its look, may release monsters, and after its regrowth time
// hands its activity to a random spot of its group.
#include "gamedata/svTypes.h"
#include "world/BasicObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <string>
#include <string_view>

class TManager;
class TTableReader;

class TMineObject : public TBasicObject {
public:
    // An inactive spot looks at its group's positions this often.
    static constexpr uint32_t kCheckInterval = 500;

    void Initial(std::string_view spotName, std::string_view groupName, int16_t shape, int16_t y, int16_t x);
    // Takes a drawn kind and deposit when the group has this spot in use; true when it did.
    bool Activate();
    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

    const std::string& SpotName() const { return spotName_; }
    const std::string& GroupName() const { return groupName_; }
    const std::string& CurMineName() const { return curMineName_; }
    bool IsMineActive() const { return boMineActive_ != 0; }
    int32_t Deposit() const { return deposit_; }
    int32_t PickConst() const { return pickConst_; }
    int32_t RegenDelay() const { return regenDelay_; }

private:
    bool IsExhausted() const { return boMineActive_ && deposit_ <= 0; }
    // True when the sender is a player in view whose stroke reaches one of the spot's cells.
    bool StrokeReaches(const TBasicData& senderInfo) const;
    void OnGather(TBasicData& senderInfo);
    void OnGatherItem(TSubData& subData);
    // The last unit went: the look goes, the monsters come out, the regrowth time runs.
    void Exhaust();
    void StartRegrowth();

    std::string spotName_;
    std::string groupName_;
    std::string curMineName_;
    int16_t shape_ = 0;
    uint8_t boMineActive_ = 0;
    int32_t pickConst_ = 0;
    int32_t deposit_ = 0;
    std::string itemNames_[10];
    int32_t regenIntervals_[3] = {};
    TCheckItem dropMop_[5];
    int32_t regenDelay_ = 0;
    uint32_t exhaustTick_ = 0;
    uint32_t checkTick_ = 0;
};

class TMineObjectList : public TObjectList {
public:
    explicit TMineObjectList(TManager* manager) : TObjectList("TMineObjectList"), manager_(manager) {}

    // Reads ".\Setting\CreateMineObject<server id>.sdb" and starts its spots.
    void LoadFromFile();
    // The rows of a placement table given as bytes (tests, the data check).
    void LoadFromBytes(std::string_view bytes);
    void Update(uint32_t curTick);
    // "[MineObjectList]" and the active spots, for the game-master's look at a map.
    std::string GetInfoText() const;

    TMineObject* SpotAt(int32_t i) const { return static_cast<TMineObject*>(At(i)); }
    int32_t ActiveCount() const;

private:
    void BeginLoad();
    void LoadRows(TTableReader& table);

    TManager* manager_;
};

// The longest single spot update over every map, in milliseconds ("MDMOT"; the console's
// click resets it).
uint32_t& MineUpdateLongestMs();
