/*
 * Builds altars from table rows and runs their collecting of items. LoadRows fills an altar's
 * data, binds it to its map and starts it; from then on it acts only on messages. FieldProc
 * filters FM_ADDITEM, PutIn takes the item from the player and records the name, and
 * MoveThePutters sends off the recorded players still in view once enough items are in. putCount_
 * and PutNames belong together: the first putCount_ slots are filled, and both are reset after a
 * move. The map list and the item table must exist before loading, because rows are looked up in
 * them.
 */
#include "world/GroupMoveObj.h"

#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "world/Geometry.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <string>

TGroupMoveList* GroupMoveList = nullptr;

namespace {
constexpr int32_t kChatStyle = 2;
}  // namespace

const std::vector<std::string_view>& GroupMoveColumns() {
    static const std::vector<std::string_view> columns = {"ViewName", "X",       "Y",           "TargetX", "TargetY",
                                                          "AddWidth", "MapID",   "TargetMapID", "Shape",   "SStep",
                                                          "EStep",    "AddItem", "MoveNum"};
    return columns;
}

void TGroupMoveObject::Initial() {
    TBasicObject::Initial(data_.GateName.View(), data_.ViewName.View());
    BasicData.Id = AllocDynamicObjectId();
    BasicData.X = uint16_t(data_.X);
    BasicData.Y = uint16_t(data_.Y);
    BasicData.Race = RACE_DYNAMICOBJECT;
    BasicData.ClassKind = CLASS_DYNAMICOBJECT;
    BasicData.Shape = data_.Shape;
    // NextX and NextY carry SStep and EStep here, not a cell. MoveThePutters borrows both fields
    // for a moment and has to put these values back.
    BasicData.NextX = data_.SStep;
    BasicData.NextY = data_.EStep;
    BasicData.MotionKind = data_.SStep != data_.EStep ? 1 : 0;
}

void TGroupMoveObject::StartProcess() {
    BasicData.X = uint16_t(data_.X);
    BasicData.Y = uint16_t(data_.Y);
    TBasicObject::StartProcess();
    RegisterOnMap(false);
}

void TGroupMoveObject::EndProcess() {
    // An altar that is not registered has nothing to undo, so a repeated call does nothing.
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

int32_t TGroupMoveObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    int32_t result;
    // False from the base means the message is already settled and its result final.
    if (!BaseFieldProc(receiver, msg, s, subData, result)) return result;
    // The result stays the base one: the dropper must not take a piece itself, the altar
    // takes it below.
    if (msg != FM_ADDITEM) return result;
    TBasicObject* putter = GetViewObjectById(s.Id);
    if (!putter || putter->BasicData.Race != RACE_USER) return result;
    // The larger of dx and dy counts, and the limit itself is still allowed: with AddWidth 3, a
    // sender 3 cells east and 2 south passes, one 4 cells east is refused.
    if (GetLargeLength(BasicData.X, BasicData.Y, s.X, s.Y) > data_.AddWidth) {
        putter->SendChatMessage(TranslateText(K("거리가 너무 멉니다")), kChatStyle);
        return result;
    }
    const TItemData& item = subData.ItemData;
    // An empty AddItem name is how LoadRows marks an altar that takes nothing. Only single items
    // pass, so each accepted drop stands for exactly one put.
    if (data_.AddItem.Name.View().empty() || item.Count != 1 || item.Name.View() != data_.AddItem.Name.View())
        return result;
    PutIn(*putter, item);
    return result;
}

void TGroupMoveObject::PutIn(TBasicObject& putter, const TItemData& item) {
    if (putCount_ >= TCreateGroupMoveData::kMaxPutNames) return;  // the load keeps MoveNum within the names
    const int32_t putterId = putter.BasicData.Id;
    const std::string name = GetFixedText(putter.BasicData.Name);
    TSubData take;
    take.ItemData = item;
    // The player must lose the item before the put is recorded. Any answer but 0 means it was not
    // taken, and then neither the name nor the count changes.
    if (SendLocalMessage(putterId, FM_DELITEM, take, BasicData) != 0) return;
    data_.PutNames[putCount_].Set(name);
    ++putCount_;
    // The count left is told against the names' capacity, whatever the altar needs.
    TSubData line;
    line.SetText(TranslateFormat(K("%s님이 %s를 넣었습니다. 총 %d개 남았습니다"),
                                 {name, data_.AddItem.Name.Str(), TCreateGroupMoveData::kMaxPutNames - putCount_}));
    SendLocalMessage(0, FM_SYSMSG, line, BasicData);
    // With MoveNum 3 the third put starts the move; a MoveNum of 0 or less starts it on the first.
    if (putCount_ >= data_.MoveNum) MoveThePutters();
}

// Matches the players in view against the recorded names. The target map travels in ServerId of
// the message and the target cell in NextX and NextY of the altar's own basic data, which is
// passed as the sender.
void TGroupMoveObject::MoveThePutters() {
    const uint16_t nextX = BasicData.NextX, nextY = BasicData.NextY;
    for (TBasicObject* o : ViewObjects()) {
        if (o->BasicData.Race != RACE_USER) continue;
        const std::string name = GetFixedText(o->BasicData.Name);
        const int32_t id = o->BasicData.Id;
        for (const auto& put : data_.PutNames) {
            // All eight slots are walked whatever putCount_ is, so the unused ones have to be
            // skipped as empty.
            if (put.View().empty() || put.View() != name) continue;
            TSubData move;
            move.ServerId = data_.TargetMapID;
            BasicData.NextX = data_.TargetX;
            BasicData.NextY = data_.TargetY;
            SendLocalMessage(id, FM_MOVESPACE, move, BasicData);
            // Restored right after the send, so that later messages carry SStep and EStep again.
            BasicData.NextX = nextX;
            BasicData.NextY = nextY;
        }
    }
    // The round ends for everybody: a putter who was out of sight is forgotten too and has to put
    // in a new item.
    putCount_ = 0;
    for (auto& put : data_.PutNames) put = {};
}

// --- the list --------------------------------------------------------------------------------

TGroupMoveList::TGroupMoveList() : TObjectList("TGroupMoveList") { LoadFromFile(".\\Setting\\CreateGroupMove.SDB"); }

void TGroupMoveList::LoadFromFile(std::string_view fileName) {
    // Cleared before the file is looked for, so a missing or unreadable table leaves an empty
    // list, not the old altars.
    Clear();
    if (AbsentUnlisted(fileName)) return;
    TTableReader t;
    if (!t.Open(fileName, GroupMoveColumns())) return;
    LoadRows(t);
}

void TGroupMoveList::LoadFromBytes(std::string_view bytes) {
    Clear();
    TTableReader t;
    t.OpenBytes(bytes, "CreateGroupMove.SDB", GroupMoveColumns());
    LoadRows(t);
}

void TGroupMoveList::LoadRows(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        auto altar = std::make_unique<TGroupMoveObject>();
        TCreateGroupMoveData& d = altar->GetCreateData();
        const std::string where = t.Name() + " row " + row;
        t.SetText(d.GateName, row, "GateName", row);
        t.SetText(d.ViewName, row, "ViewName");
        d.X = t.Int(row, "X");
        d.Y = t.Int(row, "Y");
        d.TargetX = uint16_t(t.Int(row, "TargetX"));
        d.TargetY = uint16_t(t.Int(row, "TargetY"));
        d.AddWidth = t.Int(row, "AddWidth");
        d.MapID = t.Int(row, "MapID");
        d.TargetMapID = t.Int(row, "TargetMapID");
        d.Shape = uint16_t(t.Int(row, "Shape"));
        d.SStep = uint8_t(t.Int(row, "SStep"));
        d.EStep = uint8_t(t.Int(row, "EStep"));
        d.MoveNum = t.Int(row, "MoveNum");
        const std::string addItem = t.Str(row, "AddItem");
        // AddItem is written as name:count. Only the name part is looked up, and the name stored
        // is the one the item table returns, which FieldProc later compares with the dropped item.
        auto [itemName, count] = SplitAtChar(addItem, ':');
        TItemData item;
        if (!itemName.empty() && ItemClass->GetItemData(itemName, item)) {
            d.AddItem.Name = item.Name;
            d.AddItem.Count = CheckedStrToInt(count);
        } else {
            // An empty AddItem cell ends here as well. The row is still loaded, so the altar
            // stands on the map without accepting anything.
            ReportDataFault(where + ": AddItem " + std::string(itemName) + " is no item; the altar takes nothing");
        }
        // Only eight putters are remembered: an altar asking for more moves at eight.
        if (d.MoveNum > TCreateGroupMoveData::kMaxPutNames) {
            ReportDataFault(where + ": MoveNum " + std::to_string(d.MoveNum) + " is above 8; 8 is used");
            d.MoveNum = TCreateGroupMoveData::kMaxPutNames;
        }
        TManager* map = ManagerList->GetManagerByServerId(d.MapID);
        if (!map) {
            ReportDataFault(where + ": MapID " + std::to_string(d.MapID) + " names no map; the altar is left out");
            // Leaves only this row; the altar was not started yet and is freed with its
            // unique_ptr.
            return;
        }
        // Its putters could go nowhere: the altar takes nothing.
        if (!ManagerList->GetManagerByServerId(d.TargetMapID)) {
            ReportDataFault(where + ": TargetMapID " + std::to_string(d.TargetMapID) +
                            " names no map; the altar takes nothing");
            d.AddItem = {};
        }
        // The order matters: the map must be bound and the id and cell set by Initial before
        // StartProcess registers the altar.
        altar->SetManagerClass(map);
        altar->Initial();
        altar->StartProcess();
        Append(std::move(altar));
    });
}
