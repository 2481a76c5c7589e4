#pragma once
// Invisible clickable rectangles of a map: wells, streams and springs that players use by
// clicking the ground. Never shown to clients; each answers a click on one of its cells by
// filling the clicker's canteen, letting him drink, or both.
#include "gamedata/svTypes.h"
#include "world/BasicObj.h"
#include "world/ObjectList.h"

#include <cstdint>
#include <string_view>
#include <vector>

class TManager;
class TTableReader;

struct TCreateVirtualObjectData {
    FixedText<19> Name;
    int32_t X = 0, Y = 0;
    // A cell belongs to the rectangle when it lies less than Width columns and Height rows
    // from the centre.
    int32_t Width = 0, Height = 0;
    int32_t Kind = 0;  // 1 water source, 2 spring, 3 both
    int32_t Life = 0;  // what a drink gives
};

class TVirtualObject : public TBasicObject {
public:
    enum : int32_t { kWaterSource = 1, kSpring = 2, kBoth = 3 };

    explicit TVirtualObject(const TCreateVirtualObjectData& data) : data_(data) {}
    void Initial();
    void StartProcess() override;
    void EndProcess() override;
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) override;
    bool ContainsPoint(const TSubData& subData) const;
    const TCreateVirtualObjectData& Data() const { return data_; }

private:
    TCreateVirtualObjectData data_;
};

class TVirtualObjectList : public TObjectList {
public:
    explicit TVirtualObjectList(TManager* manager) : TObjectList("TVirtualObjectList"), manager_(manager) {}

    // Reads ".\Setting\CreateVirtualObject<server id>.sdb"; a missing file leaves the list empty.
    void LoadFromFile();
    // The rows of a placement table given as bytes (tests, benchmarks).
    void LoadFromBytes(std::string_view bytes);
    void Update(uint32_t curTick);
    // Offers a click on a cell (TargetX, TargetY of the sub data) to every rectangle holding
    // it, in list order, with the clicking player as sender.
    void ClickAt(TBasicData& senderInfo, TSubData& subData);
    TVirtualObject* ObjectAt(int32_t i) const { return static_cast<TVirtualObject*>(At(i)); }

private:
    void LoadRows(TTableReader& table);

    TManager* manager_;
};

// The columns of a virtual-object placement table besides the row name.
const std::vector<std::string_view>& VirtualObjectColumns();
