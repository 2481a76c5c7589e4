#pragma once
// Group-move altars: players drop a named item on the altar one at a time; once enough were put
// in, every player who put one in and still stands in sight of the altar is sent to the target
// cell of the target map. The altars have no timers.
#include "gamedata/svTypes.h"
#include "world/BasicObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TTableReader;

struct TCreateGroupMoveData {
    static constexpr int32_t kMaxPutNames = 8;

    FixedText<65> GateName;
    FixedText<21> ViewName;
    int32_t X = 0, Y = 0;
    uint16_t TargetX = 0, TargetY = 0;
    int32_t AddWidth = 0;  // the farthest a putter may stand (the larger of dx and dy)
    int32_t MapID = 0, TargetMapID = 0;
    uint16_t Shape = 0;
    uint8_t SStep = 0, EStep = 0;
    TCheckItem AddItem;  // empty when the table named no item: the altar takes nothing
    int32_t MoveNum = 0;
    FixedText<19> PutNames[kMaxPutNames];
};

class TGroupMoveObject : public TBasicObject {
public:
    TCreateGroupMoveData& GetCreateData() { return data_; }
    const TCreateGroupMoveData& Data() const { return data_; }
    int32_t PutCount() const { return putCount_; }
    void Initial();
    void StartProcess() override;
    void EndProcess() override;
    void Update(uint32_t curTick) override { (void)curTick; }
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;

private:
    void PutIn(TBasicObject& putter, const TItemData& item);
    void MoveThePutters();

    TCreateGroupMoveData data_;
    int32_t putCount_ = 0;
};

class TGroupMoveList : public TObjectList {
public:
    // Loads ".\Setting\CreateGroupMove.SDB" onto the maps of the map list.
    TGroupMoveList();
    // An empty list (tests, tools).
    struct Empty {};
    explicit TGroupMoveList(Empty) : TObjectList("TGroupMoveList") {}

    void LoadFromFile(std::string_view fileName);
    // The rows of an altar table given as bytes (tests, fuzzing, the data check).
    void LoadFromBytes(std::string_view bytes);
    TGroupMoveObject* AltarAt(int32_t i) const { return static_cast<TGroupMoveObject*>(At(i)); }

private:
    void LoadRows(TTableReader& table);
};

// The columns of the altar table besides the row name.
const std::vector<std::string_view>& GroupMoveColumns();

// The altar list of the running server (created by the start-up after the maps).
extern TGroupMoveList* GroupMoveList;
