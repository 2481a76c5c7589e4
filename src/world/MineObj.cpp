/*
 * Runs the gathering spots of a map. The list reads the placement rows, registers the positions of
 * each group with MineObjectClass, and only then starts the spots, because a starting spot asks
 * that class whether its position is in use. An active spot holds a drawn mine kind and deposit,
 * answers FM_GATHER and loses one unit per FM_GATHERITEM. The last unit starts a regrowth time,
 * after which Update gives the position back to the group. Inactive spots find out by polling
 * whether their turn has come.
 */
#include "world/MineObj.h"

#include "creatures/uCreatureServices.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uListRotation.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMineObject.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "world/Geometry.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>
#include <vector>

// --- one spot --------------------------------------------------------------------------------

void TMineObject::Initial(std::string_view spotName, std::string_view groupName, int16_t shape, int16_t y, int16_t x) {
    spotName_ = spotName;
    groupName_ = groupName;
    shape_ = shape;
    curMineName_.clear();
    regenDelay_ = 0;
    exhaustTick_ = checkTick_ = 0;

    TBasicObject::Initial("", "");
    BasicData.Id = AllocDynamicObjectId();
    // The parameters arrive as y, then x, both int16_t, so a swapped call would compile without a
    // warning.
    BasicData.X = uint16_t(x);
    BasicData.Y = uint16_t(y);
    BasicData.Race = RACE_DYNAMICOBJECT;
    BasicData.ClassKind = CLASS_MINE;
    BasicData.Shape = uint16_t(shape);
    const TMineShapeData* look = MineObjectClass->GetShapeData(shape);
    if (!look) {
        BasicData.MotionKind = 1;
        return;
    }
    // These two fields carry the shape's SStep and EStep here, not a position. MotionKind is 1
    // when they differ, and also for a shape without data.
    BasicData.NextX = look->SStep;
    BasicData.NextY = look->EStep;
    BasicData.MotionKind = look->SStep != look->EStep ? 1 : 0;
    // The first (0, 0) pair ends the list, the same end mark the map grid uses when it writes a
    // footprint.
    for (size_t i = 0; i < 10 && (look->GuardX[i] != 0 || look->GuardY[i] != 0); ++i) {
        BasicData.FootDx[i] = look->GuardX[i];
        BasicData.FootDy[i] = look->GuardY[i];
    }
}

bool TMineObject::Activate() {
    // Everything of the previous kind is wiped before the first test, so a false return leaves an
    // inactive spot with no deposit, items or monsters.
    curMineName_.clear();
    boMineActive_ = 0;
    pickConst_ = deposit_ = 0;
    for (std::string& name : itemNames_) name.clear();
    std::fill(std::begin(regenIntervals_), std::end(regenIntervals_), 0);
    std::fill(std::begin(dropMop_), std::end(dropMop_), TCheckItem{});
    regenDelay_ = 0;
    exhaustTick_ = checkTick_ = 0;

    if (!MineObjectClass->IsPositionUsed(groupName_, spotName_)) return false;
    // Without any mine kind (the start named the missing table) every spot stays inactive,
    // without a lookup line per spot and check.
    if (MineObjectClass->Count(TMineObjectClass::kMineObject) == 0) return false;
    // The kind is drawn afresh on each activation, so the same spot can hold another mine next
    // time.
    const std::string kind = MineObjectClass->GetRandomMineName(groupName_);
    const TMineObjectData* mine = kind.empty() ? nullptr : MineObjectClass->GetMineObjectData(kind);
    if (!mine) return false;

    boMineActive_ = 1;
    curMineName_ = kind;
    pickConst_ = mine->PickConst;
    for (size_t i = 0; i < 10; ++i) itemNames_[i] = mine->Items[i].Name.Str();
    // The spot keeps its own copy of the intervals and monsters, so StartRegrowth and Exhaust need
    // no further lookup by kind.
    std::copy(std::begin(mine->RegenIntervals), std::end(mine->RegenIntervals), regenIntervals_);
    std::copy(std::begin(mine->DropMop), std::end(mine->DropMop), dropMop_);
    deposit_ = mine->Deposits[RandomInt(5)];
    if (deposit_ <= 0) {
        // Nothing to take: exhausted from the start, so that it hands over in its time
        // instead of holding its group's place until the map resets.
        deposit_ = 0;
        // boMineActive_ is already 1 and the deposit 0, which is the state IsExhausted tests for,
        // so Update will count the time down. No name is set, because there is nothing to show.
        StartRegrowth();
        return true;
    }
    SetFixedText(BasicData.Name, curMineName_);
    SetFixedText(BasicData.ViewName, mine->ViewName.View());
    SendChangeProperty();
    return true;
}

void TMineObject::StartProcess() {
    // Runs before registration so that the drawn name is in place when the spot enters the map.
    // The result is not needed: an inactive spot is registered too and waits for its turn.
    Activate();
    TBasicObject::StartProcess();
    RegisterOnMap(false);
}

void TMineObject::EndProcess() {
    // Nothing to undo for a spot that is not registered. Otherwise the steps run in the reverse
    // order of StartProcess.
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

void TMineObject::StartRegrowth() {
    // A negative interval becomes 0. Update compares the delay as unsigned, so -1 would turn into
    // 4294967295 ticks and the spot would practically never come back.
    regenDelay_ = std::max(regenIntervals_[RandomInt(3)], 0);
    exhaustTick_ = CurTick();
}

void TMineObject::Update(uint32_t curTick) {
    if (!boReg) return;
    TBasicObject::Update(curTick);
    if (IsExhausted()) {
        // A regrowth time of 0 is due at once.
        if (TickElapsed(curTick, exhaustTick_) < uint32_t(regenDelay_)) return;
        // Going inactive ends the exhausted state, so MovePosition is called once per regrowth.
        // Setting checkTick_ makes this spot wait a full check interval before it asks for a
        // position again, even if the group picked it anew.
        boMineActive_ = 0;
        checkTick_ = curTick;
        MineObjectClass->MovePosition(groupName_, spotName_);
        return;
    }
    if (!boMineActive_ && TickElapsed(curTick, checkTick_) >= kCheckInterval) {
        Activate();
        // Must follow Activate, which sets checkTick_ to 0. It is stored whether or not the spot
        // became active, which limits the polling to one try per 500 ticks.
        checkTick_ = curTick;
    }
}

bool TMineObject::StrokeReaches(const TBasicData& s) const {
    // The manager's boPick switches gathering for the whole map, so without it both gather
    // messages are ignored silently.
    if (!boMineActive_ || !Manager || !Manager->boPick) return false;
    if (s.Race != RACE_USER || !s.Owner || !IsInViewList(s.Owner)) return false;
    return GetNearFootprintCell(BasicData, s.X, s.Y, s.Dir).hit;
}

void TMineObject::OnGather(TBasicData& s) {
    TSubData answer;
    // Asking takes nothing from the deposit. The refusal below reaches players who strike a spot
    // that is used up but still active while its regrowth time runs.
    if (deposit_ > 0) {
        answer.HitData.GatherRate = pickConst_;
        SendLocalMessage(s.Id, FM_GATHEROK, answer, BasicData);
        return;
    }
    answer.SetText(TranslateText(K("채취할 수 없습니다")));
    SendLocalMessage(s.Id, FM_SYSMSG, answer, BasicData);
}

void TMineObject::OnGatherItem(TSubData& subData) {
    if (deposit_ <= 0) return;
    // The tool is looked up by the mine's name joined with the text of the message. The item goes
    // back to the sender through subData; a slot outside 0 to 9 leaves its ItemData as it came.
    const int32_t slot = MineObjectClass->GetToolRate(curMineName_ + subData.Text);
    if (slot >= 0 && slot < 10) {
        TItemData item;
        if (ItemClass->GetItemData(itemNames_[slot], item)) subData.ItemData = item;
    }
    // With a deposit of 3, the first two units return here and the third goes on to Exhaust.
    if (--deposit_ > 0) return;
    deposit_ = 0;
    Exhaust();
}

void TMineObject::Exhaust() {
    // Both names are emptied before the change is sent, since that message is what shows players
    // the new look. boMineActive_ stays 1 so that Update can time the regrowth.
    BasicData.Name[0] = 0;
    BasicData.ViewName[0] = 0;
    SendChangeProperty();
    // Started before the early return below, so a spot without a manager or monster list regrows
    // as well.
    StartRegrowth();
    if (!Manager || !Manager->MonsterList()) return;
    for (const TCheckItem& mop : dropMop_) {
        if (mop.Name.Empty()) break;
        for (int32_t i = 0; i < mop.Count; ++i) {
            // One draw serves both axes, so monsters appear on a diagonal: from (10, 10) a draw of
            // 2 gives (12, 12). A failed creation ends this entry, and the next entry is still
            // tried.
            const int32_t r = RandomInt(3);
            if (!AddMonsterEx(*Manager, mop.Name.View(), BasicData.X + r, BasicData.Y + r, 4, 0, 0)) break;
        }
    }
}

int32_t TMineObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    int32_t result;
    // The base handling comes first and can end the message. Gathering never alters the result;
    // its outcome travels in messages and in subData.
    if (!BaseFieldProc(receiver, msg, s, subData, result)) return result;
    if (msg != FM_GATHER && msg != FM_GATHERITEM) return result;
    if (!StrokeReaches(s)) return result;
    if (msg == FM_GATHER) OnGather(s);
    else OnGatherItem(subData);
    return result;
}

// --- the map's spots -------------------------------------------------------------------------

namespace {

struct TMineSpotRow {
    FixedText<19> SpotName;
    FixedText<19> GroupName;
    int16_t X = 0, Y = 0, Shape = 0;
};

const std::vector<std::string_view>& MineSpotColumns() {
    static const std::vector<std::string_view> columns{"GroupName", "X", "Y", "Shape"};
    return columns;
}

}  // namespace

uint32_t& MineUpdateLongestMs() { return DiagnosticMaxima.MineList; }

void TMineObjectList::LoadFromFile() {
    const int32_t serverId = manager_ ? manager_->ServerId : 0;
    BeginLoad();
    // A map without spots has a table without rows: a missing one is a warning.
    const std::string name = ".\\Setting\\CreateMineObject" + std::to_string(serverId) + ".sdb";
    TTableReader t;
    // BeginLoad has already run, so a table that can't be opened leaves the map with no spots
    // rather than the old ones.
    if (!t.Open(name, MineSpotColumns())) return;
    LoadRows(t);
}

void TMineObjectList::LoadFromBytes(std::string_view bytes) {
    const int32_t serverId = manager_ ? manager_->ServerId : 0;
    BeginLoad();
    TTableReader t;
    t.OpenBytes(bytes, "CreateMineObject" + std::to_string(serverId) + ".sdb", MineSpotColumns());
    LoadRows(t);
}

void TMineObjectList::BeginLoad() {
    // The old spots go before the class is told to clear this map's groups, and both happen before
    // LoadRows adds positions again.
    Clear();
    if (manager_) MineObjectClass->ClearMapGroups(manager_->ServerId);
}

void TMineObjectList::LoadRows(TTableReader& t) {
    std::vector<TMineSpotRow> rows;
    t.ForEachRow([&](const std::string& row) {
        TMineSpotRow r;
        t.SetText(r.SpotName, row, "Name", row);
        t.SetText(r.GroupName, row, "GroupName");
        r.X = int16_t(t.Int(row, "X"));
        r.Y = int16_t(t.Int(row, "Y"));
        r.Shape = int16_t(t.Int(row, "Shape"));
        // A spot off the grid could never be seen or reached.
        if (manager_ && !manager_->GetMaper()->IsInside(r.X, r.Y)) {
            ReportDataFault(t.Name() + " row " + row + ": cell (" + std::to_string(r.X) + "," + std::to_string(r.Y) +
                            ") is off the map");
            return;
        }
        rows.push_back(r);
    });
    // A group takes its active spots once its rows are all in: the rows of one group stand
    // together in the table.
    for (size_t i = 0; i < rows.size(); ++i) {
        MineObjectClass->AddFreePosition(rows[i].GroupName.View(), rows[i].SpotName.View());
        // The group is closed when the next row names another one. For rows A, A, B the draw for A
        // runs after the second row and the one for B after the third.
        if (i + 1 == rows.size() || !(rows[i + 1].GroupName == rows[i].GroupName))
            MineObjectClass->AssignRandomPositions(rows[i].GroupName.View());
    }
    for (const TMineSpotRow& r : rows) {
        auto spot = std::make_unique<TMineObject>();
        spot->SetManagerClass(manager_);
        spot->Initial(r.SpotName.View(), r.GroupName.View(), r.Shape, r.Y, r.X);
        spot->StartProcess();
        Append(std::move(spot));
    }
}

void TMineObjectList::Update(uint32_t curTick) {
    const uint64_t epoch = epoch_;
    TMemberTimer timer;
    // Going from the end keeps the indexes still to come valid when RemoveAt takes a member out. A
    // spot's update may itself change the list, so the epoch and the size are checked again on
    // each turn.
    for (size_t i = members_.size(); i-- > 0 && epoch == epoch_;) {
        if (i >= members_.size()) continue;  // members removed meanwhile
        TBasicObject* spot = members_[i].get();
        if (spot->boAllowDelete) {
            RemoveAt(i);
            timer.Restart();
            continue;
        }
        bool kept = true;
        const int64_t took = timer.Run(DiagnosticMaxima.MineList, [&] { kept = UpdateMember(spot, curTick); });
        // The spot is read for the log line only when kept says that it is still in the list.
        if (took >= 0 && kept) {
            WriteLog("MDMOT:" + GetFixedText(spot->BasicData.Name) + "(" + (manager_ ? manager_->MapTitle : "") + "," +
                     std::to_string(spot->BasicData.X) + "," + std::to_string(spot->BasicData.Y) + ") " +
                     std::to_string(took));
        }
        if (took >= 0 || !kept) timer.Restart();
    }
}

std::string TMineObjectList::GetInfoText() const {
    // No spots give an empty text, whereas a list with only inactive spots still gives the
    // heading.
    if (members_.empty()) return {};
    std::string text = "[MineObjectList]\r";
    for (size_t i = members_.size(); i-- > 0;) {
        const TMineObject* spot = SpotAt(int32_t(i));
        if (!spot->IsMineActive()) continue;
        text += spot->CurMineName() + " (" + std::to_string(spot->GetPosX()) + "," + std::to_string(spot->GetPosY()) +
                ") Deposit(" + std::to_string(spot->Deposit()) + ")";
        text += i % 2 == 1 ? "\r" : " ";
    }
    return text;
}

int32_t TMineObjectList::ActiveCount() const {
    int32_t n = 0;
    // Counts used-up spots too, because they stay active until their regrowth time is over.
    for (int32_t i = 0; i < Count(); ++i) n += SpotAt(i)->IsMineActive();
    return n;
}
