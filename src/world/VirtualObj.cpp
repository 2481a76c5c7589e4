/*
 * Turns the rows of a per-server table into invisible rectangles and answers clicks on them. Both
 * loaders clear the list and pass their table to LoadRows, which starts each object before
 * appending it. A click enters at ClickAt, which sends FM_CLICK to the rectangles that hold the
 * cell; FieldProc then sends the clicker a fill message, a drink message or both, depending on
 * Kind.
 */
#include "world/VirtualObj.h"

#include "gamedata/svTableReader.h"
#include "platform/Paths.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <cstdlib>
#include <string>

const std::vector<std::string_view>& VirtualObjectColumns() {
    static const std::vector<std::string_view> columns = {"X", "Y", "Width", "Height", "Kind", "Life"};
    return columns;
}

// Draws a new id from the item counter at each call, so it belongs once in an object's life,
// before StartProcess puts it on the map.
void TVirtualObject::Initial() {
    const std::string_view name = data_.Name.View();
    TBasicObject::Initial(name, name);
    BasicData.Id = AllocItemId();
    BasicData.X = uint16_t(data_.X);
    BasicData.Y = uint16_t(data_.Y);
    BasicData.Race = RACE_ITEM;
    BasicData.ClassKind = CLASS_HIDDEN;
    BasicData.Shape = 0;
    BasicData.Colour = 0;
}

void TVirtualObject::StartProcess() {
    TBasicObject::StartProcess();
    RegisterOnMap(false);
}

// Undoes StartProcess in reverse order: off the map first, then the base class. An object that is
// not registered is left alone.
void TVirtualObject::EndProcess() {
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

// Both comparisons are strict, so Width and Height reach out from the centre to either side. X 10
// with Width 3 covers columns 8 to 12; a Width of 1 covers the centre column only, and 0 covers
// nothing.
bool TVirtualObject::ContainsPoint(const TSubData& subData) const {
    return std::abs(int32_t(subData.TargetX) - data_.X) < data_.Width &&
           std::abs(int32_t(subData.TargetY) - data_.Y) < data_.Height;
}

int32_t TVirtualObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    int32_t result;
    // The base handler goes first; when it returns false, its result is final and the click is not
    // looked at.
    if (!BaseFieldProc(receiver, msg, s, subData, result)) return result;
    if (msg != FM_CLICK || s.Race != RACE_USER) return result;
    // The answers go through the view list: a clicker out of sight hears nothing.
    const int32_t clicker = s.Id;
    switch (data_.Kind) {
    case kWaterSource: SendLocalMessage(clicker, FM_FILLWATER, subData, BasicData); break;
    case kSpring:
        // The drink message carries Life in AreaRange; AreaKind is 0 for a plain spring and 3 when
        // a fill message went out before it. TargetX and TargetY must stay as they are, since
        // ClickAt tests them against the next rectangle.
        subData.AreaRange = data_.Life;
        subData.AreaKind = 0;
        SendLocalMessage(clicker, FM_DRINKWATER, subData, BasicData);
        break;
    case kBoth:
        SendLocalMessage(clicker, FM_FILLWATER, subData, BasicData);
        subData.AreaRange = data_.Life;
        subData.AreaKind = 3;
        SendLocalMessage(clicker, FM_DRINKWATER, subData, BasicData);
        break;
    default: break;
    }
    return result;
}

// --- the list --------------------------------------------------------------------------------

void TVirtualObjectList::LoadFromFile() {
    Clear();
    // Without a manager the table of server 0 is read.
    const int32_t serverId = manager_ ? manager_->ServerId : 0;
    // A map without springs has a table without rows: a missing one is a warning.
    const std::string name = ".\\Setting\\CreateVirtualObject" + std::to_string(serverId) + ".sdb";
    TTableReader t;
    if (!t.Open(name, VirtualObjectColumns())) return;
    LoadRows(t);
}

void TVirtualObjectList::LoadFromBytes(std::string_view bytes) {
    Clear();
    const int32_t serverId = manager_ ? manager_->ServerId : 0;
    TTableReader t;
    t.OpenBytes(bytes, "CreateVirtualObject" + std::to_string(serverId) + ".sdb", VirtualObjectColumns());
    LoadRows(t);
}

void TVirtualObjectList::LoadRows(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        TCreateVirtualObjectData d;
        t.SetText(d.Name, row, "Name", row);
        d.X = t.Int(row, "X");
        d.Y = t.Int(row, "Y");
        d.Width = t.Int(row, "Width");
        d.Height = t.Int(row, "Height");
        d.Kind = t.Int(row, "Kind");
        d.Life = t.Int(row, "Life");
        auto o = std::make_unique<TVirtualObject>(d);
        o->SetManagerClass(manager_);
        o->Initial();
        o->StartProcess();
        Append(std::move(o));
    });
}

// Goes through the whole list in order on each call, with no budget and no removal of marked
// members.
void TVirtualObjectList::Update(uint32_t curTick) {
    const uint64_t epoch = epoch_;
    for (size_t i = 0; i < members_.size() && epoch == epoch_; ++i) UpdateMember(members_[i].get(), curTick);
}

void TVirtualObjectList::ClickAt(TBasicData& senderInfo, TSubData& subData) {
    // By index: a clicker's handler may run a script that rebuilds this list.
    const uint64_t epoch = epoch_;
    for (size_t i = 0; i < members_.size() && epoch == epoch_; ++i) {
        TVirtualObject* o = static_cast<TVirtualObject*>(members_[i].get());
        // The rectangle is addressed by its own id while the clicker stays the sender, which is
        // how FieldProc knows whom to answer. Overlapping rectangles each get the click.
        if (o->ContainsPoint(subData)) o->SendLocalMessage(o->BasicData.Id, FM_CLICK, subData, senderInfo);
    }
}
