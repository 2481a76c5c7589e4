/*
 * Builds gates from table rows and, as a player steps into a gate's square, runs him through the
 * open, age and quest checks before sending him on. A row's targets are flattened at load into a
 * fixed slot array, so choosing a target at run time is only choosing a slot number. Field
 * messages enter through FieldProc, which filters them down to a player's step and passes him to
 * OnMove. The items owed for entry are collected early and taken last, once every check and the
 * move have gone through. The list is updated once per tick, which also drives each gate's opening
 * and closing.
 */
#include "world/GateObjEx.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "gamedata/svItem.h"
#include "gamedata/svTableReader.h"
#include "platform/Random.h"
#include "player/uUserServices.h"
#include "world/uManager.h"

#include <algorithm>
#include <set>
#include <string>

TGateListEx* GateListEx = nullptr;

TGateCommon::TSquare TGateObjectEx::Square() const {
    return {data_.GateName.View(), data_.Width, data_.EX, data_.EY, {{data_.X, data_.Y}}};
}

void TGateObjectEx::Initial() {
    // The gate starts open and shows slot 0's cell as its next position. MoveToSlot overwrites
    // that position later with the slot actually chosen.
    InitialLook(data_.GateName.View(), data_.ViewName.View(), data_.X, data_.Y, data_.Targets[0].TargetX,
                data_.Targets[0].TargetY, data_.Shape, true);
}

void TGateObjectEx::Update(uint32_t curTick) {
    if (!boReg) return;
    TBasicObject::Update(curTick);
    // A row with either coordinate nonzero counts as fixed; only X and Y both 0 let the gate roam.
    // Time opens and closes these gates whatever their kind.
    StepTiming(curTick, data_.RegenInterval, data_.ActiveInterval, data_.X != 0 || data_.Y != 0, true);
}

int32_t TGateObjectEx::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    int32_t result;
    // When the base handler returns false the message is settled, and its result goes back
    // unchanged.
    if (!BaseFieldProc(receiver, msg, s, subData, result)) return result;
    // Only a step in: a player who shows up inside the square is not pushed out.
    if (msg != FM_MOVE) return result;
    // A warp gate whose next cell is 0, 0 has nowhere to send anyone, so it ignores the step
    // altogether: no check, no push back.
    if (data_.Kind == kWarp && BasicData.NextX == 0 && BasicData.NextY == 0) return result;
    TBasicObject* user = PlayerInSquare(s, data_.Width, s.NextX, s.NextY);
    // A player already waiting for a move is skipped, or further steps in the square would request
    // it again.
    if (user && !IsUserMovePending(*user)) OnMove(*user);
    return result;
}

namespace {
bool MapExists(int32_t serverId) { return ManagerList->GetManagerByServerId(serverId) != nullptr; }
// Clamping keeps a slot number inside the array: 12 or more reads slot 11, a negative one slot 0.
const TGateTarget& TargetOf(const TCreateGateExData& d, int32_t slot) {
    return d.Targets[std::clamp(slot, 0, TCreateGateExData::kTargetSlots - 1)];
}
}  // namespace

// SendMoveSpace takes only the server id and reads the cell from BasicData, so NextX and NextY
// must be set before the call.
void TGateObjectEx::MoveToSlot(TBasicObject& user, int32_t slot) {
    const TGateTarget& target = TargetOf(data_, slot);
    BasicData.NextX = uint16_t(target.TargetX);
    BasicData.NextY = uint16_t(target.TargetY);
    SendMoveSpace(user, target.TargetServerID);
}

// Each refusal returns before TakeItems, so a player who is turned away keeps his items.
void TGateObjectEx::OnMove(TBasicObject& user) {
    if (!boGateOpen) {
        PushBack(user, data_.EX, data_.EY);
        SendLine(user, ClosedLine(data_.Kind));
        return;
    }
    std::vector<TItemData> take;
    if (!AgeAdmits(user, data_.NeedAge, data_.AgeNeedItem, data_.NeedItem, false, take)) {
        AgeRefused(user, data_.EX, data_.EY, data_.EjectNotice.View());
        return;
    }
    if (!QuestAdmits(user, data_.Quest, data_.QuestNotice.View(), data_.EX, data_.EY)) return;
    if (data_.Kind == kWarp) {
        std::vector<int32_t> slots;
        if (data_.boRandom) slots.push_back(data_.RandomCount > 0 ? RandomInt(data_.RandomCount) : 0);
        // With ConditionAge 30, an age of 29 gives slot 0 and an age of 30 gives slot 1. A row
        // with both flags queues two slots, the random one first.
        if (data_.boCondition) slots.push_back(data_.ConditionAge > user.GetAge() ? 0 : 1);
        // A move to a map that is not there would save the player on it: such a target stays
        // shut and takes nothing.
        for (int32_t slot : slots)
            if (!MapExists(TargetOf(data_, slot).TargetServerID)) {
                PushBack(user, data_.EX, data_.EY);
                return;
            }
        // Runs only after every queued slot was found to have a map, so no move goes out ahead of
        // a refusal.
        for (int32_t slot : slots) MoveToSlot(user, slot);
    } else if (data_.Kind == kBattle) {
        // A false result means the player was not sent, so his items must stay with him.
        if (!MoveUserToBattleServer(user, data_.EX, data_.EY)) return;
    }
    TakeItems(user, take);
}

// --- the list -------------------------------------------------------------------------------

const std::vector<std::string_view>& TGateListEx::Columns() {
    // The base class keeps a reference to this vector, so it has to outlive the list; a local
    // static also exists by the first call. The numbered target columns are absent because
    // LoadRows looks them up row by row.
    static const std::vector<std::string_view> columns{"ViewName",
                                                       "Kind",
                                                       "Shape",
                                                       "X",
                                                       "Y",
                                                       "TX",
                                                       "TY",
                                                       "EX",
                                                       "EY",
                                                       "MapID",
                                                       "boRandom",
                                                       "RandomCount",
                                                       "RandomTotal",
                                                       "boCondition",
                                                       "Condition",
                                                       "Width",
                                                       "NeedAge",
                                                       "AgeNeedItem",
                                                       "NeedItem",
                                                       "Quest",
                                                       "QuestNotice",
                                                       "RegenInterval",
                                                       "ActiveInterval",
                                                       "EjectNotice"};
    return columns;
}

// With RandomTotal 4 and RandomCount 10, slot 0 reads set 0 and slots 1 to 9 read sets 1, 2, 3, 1,
// 2, 3 and so on: set 0 holds one slot of ten, each other set three. Below 2 the slot number is
// the set, which also avoids a modulo by zero at RandomTotal 1.
int32_t TGateListEx::TargetSetOfSlot(const TCreateGateExData& d, int32_t slot) {
    if (!d.boRandom || slot == 0) return slot;
    // Set 0 fills one slot; the other sets share the rest in turn.
    return d.RandomTotal >= 2 ? 1 + (slot - 1) % (d.RandomTotal - 1) : slot;
}

void TGateListEx::LoadRows(TTableReader& t) {
    // The target columns a row needs depend on the row: each one missing is told once.
    std::set<std::string> reported;
    // A missing column reads as 0 and is reported once per load, however many rows ask for it.
    auto target = [&](std::string_view row, const char* prefix, int32_t set) {
        const std::string column = prefix + std::to_string(set);
        if (t.Db().GetFieldIndex(column) >= 0) return t.Int(row, column);
        if (reported.insert(column).second) ReportDataFault(t.Name() + " : Field Not Found : " + column);
        return 0;
    };
    t.ForEachRow([&](const std::string& row) {
        auto gate = std::make_unique<TGateObjectEx>();
        TCreateGateExData& d = gate->GetCreateData();
        t.SetText(d.GateName, row, "GateName", row);
        t.SetText(d.ViewName, row, "ViewName");
        d.Kind = uint8_t(t.Int(row, "Kind"));
        d.Shape = t.Int(row, "Shape");
        d.X = t.Int(row, "X");
        d.Y = t.Int(row, "Y");
        d.TX = t.Int(row, "TX");
        d.TY = t.Int(row, "TY");
        d.EX = t.Int(row, "EX");
        d.EY = t.Int(row, "EY");
        d.MapID = t.Int(row, "MapID");
        d.boRandom = t.Bool(row, "boRandom");
        d.RandomCount = t.Int(row, "RandomCount");
        d.RandomTotal = t.Int(row, "RandomTotal");
        // The cut has to come before the slot loop, which writes Targets up to this count; 15
        // becomes 12.
        if (d.RandomCount > TCreateGateExData::kTargetSlots) {
            ReportDataFault(t.Name() + " : " + row + " : RandomCount " + std::to_string(d.RandomCount) + " above " +
                            std::to_string(TCreateGateExData::kTargetSlots) + ", cut");
            d.RandomCount = TCreateGateExData::kTargetSlots;
        }
        // A random row with a count of 0 or less still fills slot 0, because OnMove falls back to
        // that slot.
        const int32_t slots = d.boRandom ? std::max(d.RandomCount, 1) : 5;
        for (int32_t slot = 0; slot < slots; ++slot) {
            const int32_t set = TargetSetOfSlot(d, slot);
            d.Targets[slot] = {target(row, "TargetServerID", set), target(row, "TargetX", set),
                               target(row, "TargetY", set)};
        }
        d.boCondition = t.Bool(row, "boCondition");
        t.SetText(d.Condition, row, "Condition");
        // Only the part after the colon is used, so "x:30" gives 30. On failure the age limit is
        // 0, which sends any age from 0 up to slot 1.
        if (d.boCondition && !TryCheckedStrToInt(SplitAtChar(d.Condition.View(), ':').second, d.ConditionAge))
            ReportDataFault(t.Name() + " : " + row + " : Condition " + d.Condition.Str() +
                            " has no number after \":\"; 0 is used");
        d.Width = t.Int(row, "Width");
        d.NeedAge = t.Int(row, "NeedAge");
        d.AgeNeedItem = t.Int(row, "AgeNeedItem");
        ReadGateItemList(t, row, "NeedItem", d.NeedItem, true);
        d.Quest = t.Int(row, "Quest");
        t.SetText(d.QuestNotice, row, "QuestNotice");
        d.RegenInterval = t.Int(row, "RegenInterval");
        d.ActiveInterval = t.Int(row, "ActiveInterval");
        t.SetText(d.EjectNotice, row, "EjectNotice");

        // Only warp gates use the target table, and a gate whose own map is unknown is dropped by
        // Place, so neither case needs its targets checked. The maps must be loaded before this
        // table.
        if (d.Kind == TGateCommon::kWarp && MapExists(d.MapID)) {
            // A set, because several slots can share one target set and each missing id should be
            // reported once per row.
            std::set<int32_t> missing;
            if (d.boRandom)
                for (int32_t slot = 0; slot < std::max(d.RandomCount, 1); ++slot)
                    missing.insert(d.Targets[slot].TargetServerID);
            if (d.boCondition) missing.insert({d.Targets[0].TargetServerID, d.Targets[1].TargetServerID});
            for (int32_t id : missing)
                if (!MapExists(id))
                    ReportDataFault(t.Name() + " : " + row + " : TargetServerID " + std::to_string(id) +
                                    " names no map; that target stays shut");
        }
        // Ownership passes to Place. The reference d points into the gate itself, so it must not
        // be used after this call, which may drop the gate.
        Place(std::move(gate), d.MapID);
    });
}

const TGateTableList* TGateListEx::OtherList() const { return GateList; }

void TGateListEx::Update(uint32_t curTick) {
    // Runs from the end so that a removal shifts only entries already visited. A gate flagged
    // during the update below stays until the next call.
    for (size_t i = members_.size(); i-- > 0;)
        if (members_[i]->boAllowDelete) RemoveAt(i);
    // A member's update may change the list under this loop. The size and the epoch are therefore
    // read again before each member, and a changed epoch leaves the rest for the next call.
    const uint64_t epoch = epoch_;
    for (size_t i = 0; i < members_.size() && epoch == epoch_; ++i) UpdateMember(members_[i].get(), curTick);
}
