#include "world/GateObj.h"

#include "frame/SVLog.h"
#include "frame/uStartupFiles.h"
#include "frame/uListRotation.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svQuest.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/Random.h"
#include "player/UserListServices.h"
#include "player/uUserServices.h"
#include "world/GateObjEx.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>
#include <cmath>

TGateList* GateList = nullptr;

namespace {
constexpr uint32_t kCountdownDelay = 100;
}  // namespace

// --- shared by both kinds ------------------------------------------------------------------

TGateCommon::TGateCommon() { OpenTick = CurTick(); }

void TGateCommon::StartProcess() {
    TBasicObject::StartProcess();
    RegisterOnMap(false);
}

void TGateCommon::EndProcess() {
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

void TGateCommon::InitialLook(std::string_view name, std::string_view viewName, int32_t x, int32_t y, int32_t nextX,
                              int32_t nextY, int32_t shape, bool open) {
    TBasicObject::Initial(name, viewName);
    BasicData.Id = AllocItemId();
    BasicData.X = uint16_t(x);
    BasicData.Y = uint16_t(y);
    BasicData.NextX = uint16_t(nextX);
    BasicData.NextY = uint16_t(nextY);
    BasicData.Race = RACE_ITEM;
    BasicData.ClassKind = CLASS_GATE;
    BasicData.Shape = uint16_t(shape);
    BasicData.Colour = 0;
    boGateOpen = open;
    OpenTick = CurTick();
}

TBasicObject* TGateCommon::PlayerInSquare(const TBasicData& s, int32_t width, int32_t x, int32_t y) {
    if (!IsInSquare(x, y, BasicData.X, BasicData.Y, width)) return nullptr;
    if (s.Race != RACE_USER) return nullptr;
    moverX_ = x;
    moverY_ = y;
    return s.Owner && IsUser(*s.Owner) ? s.Owner : nullptr;
}

void TGateCommon::PushBack(TBasicObject& user, int32_t ex, int32_t ey) const {
    if (ex == moverX_ && ey == moverY_) return;
    if (InOtherGateSquare(ex, ey)) return;
    SetUserMoveTarget(user, ex, ey);
}

bool TGateCommon::InOtherGateSquare(int32_t x, int32_t y) const {
    for (const TGateTableList* list :
         {static_cast<const TGateTableList*>(GateList), static_cast<const TGateTableList*>(GateListEx)}) {
        for (int32_t i = 0; i < list->Count(); ++i) {
            const TGateCommon* gate = list->CommonAt(i);
            if (gate != this && gate->boReg && gate->Manager == Manager &&
                IsInSquare(x, y, gate->BasicData.X, gate->BasicData.Y, gate->Square().Width))
                return true;
        }
    }
    return false;
}

void TGateCommon::SendLine(TBasicObject& user, std::string_view text) {
    if (!text.empty()) user.SendChatMessage(text, 2);
}

std::string TGateCommon::ClosedLine(uint8_t kind) const {
    if (kind == kWarp)
        return TranslateFormat(K("지금은 들어갈 수 없습니다. %d분%d초후에 열립니다"),
                               {int32_t(RemainHour) * 60 + RemainMin, int32_t(RemainSec)});
    if (kind == kBattle) return TranslateText(K("지금은 들어갈 수 없습니다."));
    return {};
}

bool TGateCommon::AgeAdmits(TBasicObject& user, int32_t needAge, int32_t ageNeedItem, const TCheckItem (&needItem)[5],
                            bool atLeastOne, std::vector<TItemData>& take) {
    take.clear();
    const int32_t age = user.GetAge();
    if (needAge <= 0 || age >= needAge) return true;
    if (ageNeedItem <= 0 || age < ageNeedItem) return false;
    for (const TCheckItem& slot : needItem) {
        if (slot.Name.Empty()) break;
        const TItemData* known = ItemClass->FindItem(slot.Name.View());
        if (!known) continue;
        TItemData wanted = *known;
        wanted.Count = atLeastOne ? std::max(slot.Count, 1) : slot.Count;
        // A count of 0 asks for none of the item.
        if (wanted.Count <= 0) continue;
        if (!UserHasItem(user, wanted)) return false;
        if (slot.Count > 0) take.push_back(wanted);
    }
    return true;
}

bool TGateCommon::QuestAdmits(TBasicObject& user, int32_t quest, std::string_view questNotice, int32_t ex,
                              int32_t ey) const {
    if (quest == 0) return true;
    std::string text;
    if (QuestClass->CheckQuest(quest, ServerId, text, &user)) return true;
    PushBack(user, ex, ey);
    SendLine(user, questNotice);
    SendLine(user, text);
    return false;
}

void TGateCommon::AgeRefused(TBasicObject& user, int32_t ex, int32_t ey, std::string_view ejectNotice) const {
    if (ex > 0 && ey > 0) PushBack(user, ex, ey);
    SendLine(user, ejectNotice.empty() ? TranslateText(K("들어갈 수 없습니다. 출입이 제한된 곳입니다"))
                                       : std::string(ejectNotice));
}

void TGateCommon::SendMoveSpace(TBasicObject& user, int32_t serverId) {
    if (!Phone) return;
    TSubData sub;
    sub.ServerId = serverId;
    Phone->SendMessage(user.BasicData.Id, FM_MOVESPACE, sub, BasicData);
}

void TGateCommon::TakeItems(TBasicObject& user, const std::vector<TItemData>& take) {
    std::vector<std::pair<std::string, int32_t>> paid;
    for (const TItemData& item : take)
        if (DeleteUserItem(user, item)) paid.emplace_back(item.Name.Str(), item.Count);
    // A hand-over to the battle server that never goes out gives them back.
    if (!paid.empty()) KeepUserBattleToll(user, std::move(paid));
}

bool TGateCommon::StepTiming(uint32_t curTick, int32_t regenInterval, int32_t activeInterval, bool fixed,
                             bool opensByTime) {
    const uint32_t since = TickElapsed(curTick, OpenTick);
    if (regenInterval > 0 && since >= kCountdownDelay) {
        const int64_t left = std::max<int64_t>(int64_t(regenInterval) - int64_t(since), 0);
        TManager::SplitTime(int32_t(left), RemainHour, RemainMin, RemainSec);
    }
    if (!opensByTime) return false;
    if (regenInterval > 0 && since >= uint32_t(regenInterval)) {
        OpenTick = curTick;
        boGateOpen = 1;
        return false;
    }
    if (fixed) {
        if (boGateOpen && regenInterval > 0 && since >= uint32_t(std::max(activeInterval, 0))) boGateOpen = 0;
        return false;
    }
    // A roaming gate without a stay would be rebuilt on every visit: it stays where it is.
    if (activeInterval <= 0 || since < uint32_t(activeInterval)) return false;
    EndProcess();
    Initial();
    StartProcess();
    return true;
}

void ReadGateItemList(TTableReader& t, std::string_view row, std::string_view column, TCheckItem (&slots)[5],
                      bool positiveCounts) {
    const std::string cell = t.Str(row, column);
    std::string_view rest = cell;
    for (TCheckItem& slot : slots) {
        auto [name, afterName] = SplitAtChar(rest, ':');
        auto [count, afterCount] = SplitAtChar(afterName, ':');
        rest = afterCount;
        if (name.empty()) break;
        const TItemData* known = ItemClass->FindItem(name);
        if (!known) {
            ReportDataFault(t.Name() + " : " + std::string(row) + " : " + std::string(column) + " : unknown item " +
                            std::string(name));
            continue;
        }
        slot.Name.Set(known->Name.View());
        slot.Count = CheckedStrToInt(count);
        // A needed item whose count is no number above 0 may ask for nothing: the author is told.
        int32_t read = 0;
        if (positiveCounts && (!TryCheckedStrToInt(count, read) || read <= 0))
            ReportDataFault(t.Name() + " : " + std::string(row) + " : " + std::string(column) + " : count " +
                            std::string(count) + " of " + std::string(name) + " is no number above 0");
    }
}

// --- the gate -------------------------------------------------------------------------------

TGateObject::TGateObject() { ClockCheckTick = CurTick(); }

TGateCommon::TSquare TGateObject::Square() const {
    TSquare square{data_.GateName.View(), data_.Width, data_.EX, data_.EY, {}};
    if (!Roaming()) square.Sites.emplace_back(data_.X, data_.Y);
    for (uint8_t i = 0; Roaming() && i < data_.RandomPosCount; ++i)
        square.Sites.emplace_back(data_.RandomX[i], data_.RandomY[i]);
    if (square.Sites.empty()) square.Sites.emplace_back(0, 0);
    return square;
}

void TGateObject::Initial() {
    int32_t x = data_.X, y = data_.Y;
    if (Roaming()) {
        const int32_t r = data_.RandomPosCount > 0 ? RandomInt(data_.RandomPosCount) : 0;
        x = data_.RandomX[r];
        y = data_.RandomY[r];
    }
    InitialLook(data_.GateName.View(), data_.ViewName.View(), x, y, data_.TX, data_.TY, data_.Shape,
                data_.Kind != kClock);
}

void TGateObject::Update(uint32_t curTick) {
    if (!boReg) return;
    TBasicObject::Update(curTick);
    if (StepTiming(curTick, data_.RegenInterval, data_.ActiveInterval, !Roaming(), data_.Kind < kClock)) return;
    if (data_.Kind == kClock && TickElapsed(curTick, ClockCheckTick) >= kClockCheckInterval) {
        ClockCheckTick = curTick;
        CheckClock();
    }
}

void TGateObject::CheckClock() {
    const double now = ToOleDate(LocalNow());
    bool open = false;
    for (double entry : data_.OpenClock) {
        if (entry == 0) break;
        const long m = std::lround((entry - now) * 24 * 60);
        if (m >= 1 && m <= 10 && data_.boAlarmRemainTime)
            userlist::SendNoticeMessage("<Event>: " + FormatText(data_.AlarmNotice, {int32_t(m)}), 3);
        if (m >= -10 && m <= 0) open = true;
    }
    boGateOpen = open;
}

std::string TGateObject::GetOpenClockText() const {
    const double now = ToOleDate(LocalNow());
    std::string text = TranslateText(K("오픈시각은")) + "\r";
    long seconds = 0;
    for (double entry : data_.OpenClock) {
        if (entry == 0) break;
        text += DateTimeText(FromOleDate(entry)) + "\r";
        const long left = std::lround((entry - now) * 86400);
        if (seconds == 0 && left > 0) seconds = left;
    }
    // Hours and minutes are whole parts of the seconds left, so no part reads negative.
    const long hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
    const std::string left = TranslateText(K(" 남았습니다"));
    if (hours > 0) return text + TranslateFormat(K("%d시 %d분"), {hours, minutes}) + left + "\r";
    if (minutes > 0) return text + TranslateFormat(K("%d분"), {minutes}) + left + "\r";
    return text + TranslateFormat(K("%d초"), {rest}) + left + "\r";
}

int32_t TGateObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    int32_t result;
    if (!BaseFieldProc(receiver, msg, s, subData, result)) return result;
    if (msg != FM_SHOW && msg != FM_MOVE) return result;
    if (data_.Kind == kWarp && BasicData.NextX == 0 && BasicData.NextY == 0) return result;
    const bool show = msg == FM_SHOW;
    TBasicObject* user = PlayerInSquare(s, data_.Width, show ? s.X : s.NextX, show ? s.Y : s.NextY);
    if (!user) return result;
    if (show) {
        if (data_.EX > 0 && data_.EY > 0) PushBack(*user, data_.EX, data_.EY);
        return result;
    }
    if (!IsUserMovePending(*user)) OnMove(*user);
    return result;
}

bool TGateObject::MagicAndEnergyAdmit(TBasicObject& user, const TManager* target) {
    auto refuse = [&](std::string_view line) {
        PushBack(user, data_.EX, data_.EY);
        SendLine(user, TranslateText(line));
        return false;
    };
    if (target) {
        const TUserSelectedMagics selected = GetUserSelectedMagics(user);
        const TMagicData* attack = selected.Attack;
        const TMagicData* protecting = selected.Protecting;
        const TMagicData* assist = selected.Assist;
        if (!target->boUseRiseMagic &&
            ((attack && attack->MagicClass == 1) || (protecting && protecting->MagicClass == 1)))
            return refuse(K("상승무공을 선택하고 들어갈 수 없습니다"));
        if (!target->boUseWindMagic && attack && attack->MagicClass == 2)
            return refuse(K("장법을 선택하고 들어갈 수 없습니다"));
        if (!target->boUseEtcMagic && assist && assist->MagicType == 10)
            return refuse(K("보조무공을 선택하고 들어갈 수 없습니다"));
    }
    const int32_t energy = user.GetPower();
    if (data_.BelowEnergy != 0 && energy >= data_.BelowEnergy) return refuse(K("원기가 높아서 들어갈 수 없습니다"));
    if (data_.OverEnergy != 0 && energy < data_.OverEnergy) return refuse(K("원기가 낮아서 들어갈 수 없습니다"));
    return true;
}

void TGateObject::OnMove(TBasicObject& user) {
    TManager* target = ManagerList->GetManagerByServerId(data_.ServerId);
    // Admitting to a map that is not there would save the player on it: such a gate stays shut.
    if (!target && (data_.Kind == kWarp || data_.Kind == kClock)) {
        PushBack(user, data_.EX, data_.EY);
        return;
    }
    if (!MagicAndEnergyAdmit(user, target)) return;
    if (!boGateOpen) {
        PushBack(user, data_.EX, data_.EY);
        SendLine(user, data_.Kind == kClock ? GetOpenClockText() : ClosedLine(data_.Kind));
        return;
    }
    std::vector<TItemData> take;
    if (!AgeAdmits(user, data_.NeedAge, data_.AgeNeedItem, data_.NeedItem, true, take)) {
        AgeRefused(user, data_.EX, data_.EY, data_.EjectNotice.View());
        return;
    }
    if (data_.boRemainItem) take.clear();
    if (data_.LimitAge != 0 && user.GetAge() > data_.LimitAge) {
        PushBack(user, data_.EX, data_.EY);
        SendLine(user, TranslateText(K("들어갈 수 없습니다")));
        return;
    }
    if (data_.NeedAge == 0) {
        for (const TCheckItem& slot : data_.NeedItem) {
            if (slot.Name.Empty() || !ItemClass->FindItem(slot.Name.View())) break;
            if (UserItemExists(user, slot.Name.View())) continue;
            PushBack(user, data_.EX, data_.EY);
            SendLine(user, TranslateFormat(K("%s 이 필요합니다"), {slot.Name.View()}));
            return;
        }
    }
    if (!QuestAdmits(user, data_.Quest, data_.QuestNotice.View(), data_.EX, data_.EY)) return;
    // Admitted: the hand-over items go only once nothing can refuse any more.
    switch (data_.Kind) {
    case kWarp: SendMoveSpace(user, data_.ServerId); break;
    case kBattle:
        if (!MoveUserToBattleServer(user, data_.EX, data_.EY)) return;
        break;
    case kClock:
        // Only a map without players is reset: the count holds everyone on the map.
        if (target && target->UserCount == 0) target->Regen();
        SendMoveSpace(user, data_.ServerId);
        break;
    default: break;
    }
    TakeItems(user, take);
    for (const TCheckItem& slot : data_.DelItem) {
        if (slot.Name.Empty()) break;
        const TItemData* known = ItemClass->FindItem(slot.Name.View());
        if (!known) continue;
        if (slot.Count == 0) {
            DeleteUserItemEverywhere(user, slot.Name.View());
        } else if (slot.Count > 0) {
            TItemData item = *known;
            item.Count = slot.Count;
            DeleteUserItem(user, item);
        }
    }
}

// --- the list -------------------------------------------------------------------------------

const std::vector<std::string_view>& TGateList::Columns() {
    static const std::vector<std::string_view> columns{"ViewName",
                                                       "boShow",
                                                       "MapID",
                                                       "X",
                                                       "Y",
                                                       "TX",
                                                       "TY",
                                                       "EX",
                                                       "EY",
                                                       "ServerId",
                                                       "Kind",
                                                       "Shape",
                                                       "Width",
                                                       "LimitAge",
                                                       "NeedAge",
                                                       "BelowEnergy",
                                                       "OverEnergy",
                                                       "AgeNeedItem",
                                                       "NeedItem",
                                                       "DelItem",
                                                       "boRemainItem",
                                                       "Quest",
                                                       "QuestNotice",
                                                       "RegenInterval",
                                                       "ActiveInterval",
                                                       "EjectNotice",
                                                       "RandomPos",
                                                       "OpenClock",
                                                       "boAlarmRemainTime",
                                                       "AlarmNotice"};
    return columns;
}

void TGateTableList::LoadFromFile() {
    Clear();
    if (AbsentUnlisted(file_)) return;
    TTableReader t;
    if (!t.Open(file_, columns_)) return;
    tableName_ = t.Name();
    LoadRows(t);
    ReportEjectCells();
}

void TGateTableList::LoadFromBytes(std::string_view bytes) {
    Clear();
    TTableReader t;
    t.OpenBytes(bytes, file_.substr(file_.rfind('\\') + 1), columns_);
    tableName_ = t.Name();
    LoadRows(t);
    ReportEjectCells();
}

void TGateTableList::ReportEjectCells() const {
    struct Gate {
        const TGateCommon* gate;
        TGateCommon::TSquare square;
        const std::string* table;
    };
    std::vector<Gate> gates;
    const TGateTableList* other = OtherList();
    for (const TGateTableList* list : {this, other == this ? nullptr : other})
        for (int32_t i = 0; list && i < list->Count(); ++i)
            gates.push_back({list->CommonAt(i), list->CommonAt(i)->Square(), &list->tableName_});
    const size_t own = size_t(Count());
    for (size_t a = 0; a < gates.size(); ++a) {
        const Gate& g = gates[a];
        const int32_t ex = g.square.EX, ey = g.square.EY;
        if (ex == 0 && ey == 0) continue;
        const std::string where = *g.table + " : " + std::string(g.square.Row) + " : the eject cell " +
                                  std::to_string(ex) + "," + std::to_string(ey);
        const TMaper* grid = g.gate->Manager ? g.gate->Manager->GetMaper() : nullptr;
        if (a < own && grid && !grid->IsInside(ex, ey))
            ReportDataFault(where + " lies off the map's grid of " + std::to_string(grid->Width()) + " x " +
                            std::to_string(grid->Height()));
        for (size_t b = 0; b < gates.size(); ++b) {
            // Pairs of the other list alone were told when it was read.
            if ((a >= own && b >= own) || gates[b].gate->Manager != g.gate->Manager) continue;
            const TGateCommon::TSquare& square = gates[b].square;
            const bool inside = std::any_of(square.Sites.begin(), square.Sites.end(), [&](const auto& site) {
                return IsInSquare(ex, ey, site.first, site.second, square.Width);
            });
            if (!inside) continue;
            ReportDataFault(where + (a == b ? std::string(" lies inside the gate's square")
                                            : " lies inside the square of the gate " + std::string(square.Row)));
        }
    }
}

void TGateTableList::Place(std::unique_ptr<TGateCommon> gate, int32_t mapId) {
    TManager* map = ManagerList->GetManagerByServerId(mapId);
    if (!map) return;
    gate->SetManagerClass(map);
    gate->Initial();
    gate->StartProcess();
    Append(std::move(gate));
}

namespace {

void ReadRandomPos(TCreateGateData& d, std::string_view cell) {
    std::string_view rest = cell;
    while (d.RandomPosCount < 10 && !rest.empty()) {
        auto [x, afterX] = SplitAtChar(rest, ':');
        auto [y, afterY] = SplitAtChar(afterX, ':');
        rest = afterY;
        const int32_t vx = CheckedStrToInt(x), vy = CheckedStrToInt(y);
        if (vx == 0 || vy == 0) break;
        d.RandomX[d.RandomPosCount] = int16_t(std::clamp(vx, 0, 32767));
        d.RandomY[d.RandomPosCount] = int16_t(std::clamp(vy, 0, 32767));
        ++d.RandomPosCount;
    }
}

void ReadOpenClock(TTableReader& t, std::string_view row, TCreateGateData& d) {
    const std::string cell = t.Str(row, "OpenClock");
    std::string_view rest = cell;
    size_t n = 0;
    while (n < 5 && !rest.empty()) {
        auto [entry, after] = SplitAtChar(rest, '/');
        rest = after;
        if (entry.empty()) break;
        LocalDateTime at;
        if (!ParseDateTimeText(entry, at)) {
            ReportDataFault(t.Name() + " : " + std::string(row) +
                            " : OpenClock : not a date and time: " + std::string(entry));
            continue;
        }
        d.OpenClock[n++] = ToOleDate(at);
    }
}

}  // namespace

void TGateList::LoadRows(TTableReader& t) {
    t.ForEachRow([&](const std::string& row) {
        auto gate = std::make_unique<TGateObject>();
        TCreateGateData& d = gate->GetCreateData();
        t.SetText(d.GateName, row, "GateName", row);
        t.SetText(d.ViewName, row, "ViewName");
        d.boShow = t.Bool(row, "boShow");
        d.MapID = t.Int(row, "MapID");
        d.X = t.Int(row, "X");
        d.Y = t.Int(row, "Y");
        d.TX = t.Int(row, "TX");
        d.TY = t.Int(row, "TY");
        d.EX = t.Int(row, "EX");
        d.EY = t.Int(row, "EY");
        d.ServerId = t.Int(row, "ServerId");
        d.Kind = uint8_t(t.Int(row, "Kind"));
        d.Shape = t.Int(row, "Shape");
        d.Width = t.Int(row, "Width");
        d.LimitAge = t.Int(row, "LimitAge");
        d.NeedAge = t.Int(row, "NeedAge");
        d.BelowEnergy = t.Int(row, "BelowEnergy");
        d.OverEnergy = t.Int(row, "OverEnergy");
        d.AgeNeedItem = t.Int(row, "AgeNeedItem");
        ReadGateItemList(t, row, "NeedItem", d.NeedItem, true);
        ReadGateItemList(t, row, "DelItem", d.DelItem, false);
        d.boRemainItem = t.Bool(row, "boRemainItem");
        d.Quest = t.Int(row, "Quest");
        t.SetText(d.QuestNotice, row, "QuestNotice");
        d.RegenInterval = t.Int(row, "RegenInterval");
        d.ActiveInterval = t.Int(row, "ActiveInterval");
        t.SetText(d.EjectNotice, row, "EjectNotice");
        if (d.X == 0 && d.Y == 0) ReadRandomPos(d, t.Str(row, "RandomPos"));
        ReadOpenClock(t, row, d);
        d.boAlarmRemainTime = t.Bool(row, "boAlarmRemainTime");
        d.AlarmNotice = t.Str(row, "AlarmNotice");

        if (!ManagerList->GetManagerByServerId(d.MapID)) return;
        const bool targetMissing = !ManagerList->GetManagerByServerId(d.ServerId);
        if (targetMissing && (d.Kind == TGateCommon::kWarp || d.Kind == TGateCommon::kClock))
            ReportDataFault(t.Name() + " : " + row + " : ServerId " + std::to_string(d.ServerId) +
                            " names no map; the gate stays shut");
        if (d.X == 0 && d.Y == 0 && d.ActiveInterval <= 0 && d.Kind < TGateCommon::kClock)
            ReportDataFault(t.Name() + " : " + row + " : a roaming gate with ActiveInterval " +
                            std::to_string(d.ActiveInterval) + " never moves");
        Place(std::move(gate), d.MapID);
    });
}

const TGateTableList* TGateList::OtherList() const { return GateListEx; }

void TGateList::Update(uint32_t curTick) {
    const uint64_t epoch = epoch_;
    TMemberTimer timer;
    auto visit = [&](size_t i) {
        TBasicObject* gate = members_[i].get();
        if (gate->boAllowDelete) {
            RemoveAt(i);
            timer.Restart();
            return;
        }
        bool kept = true;
        const int64_t took = timer.Run(longestUpdateMs_, [&] { kept = UpdateMember(gate, curTick); });
        if (took >= 0 && kept) {
            WriteLog("MDGT:" + GetFixedText(gate->BasicData.Name) + "(" +
                     (gate->Manager ? gate->Manager->MapTitle : std::string()) + "," +
                     std::to_string(gate->BasicData.X) + "," + std::to_string(gate->BasicData.Y) + ") " +
                     std::to_string(took));
        }
        if (took >= 0 || !kept) timer.Restart();
    };
    const int32_t budget = ProcessListBudget();
    if (Count() > budget) {
        // The index moves on after a removal too: the gate that took the place waits a pass.
        for (int32_t v = 0; v < budget && !members_.empty() && epoch == epoch_; ++v) {
            if (position_ >= members_.size()) position_ = 0;
            visit(position_);
            ++position_;
        }
        return;
    }
    for (size_t i = members_.size(); i-- > 0 && epoch == epoch_;) {
        if (i >= members_.size()) continue;
        visit(i);
    }
}

void TGateList::SetBattleGateOpen(uint8_t open) {
    for (int32_t i = 0; i < Count(); ++i)
        if (GateAt(i)->CreateData().Kind == TGateCommon::kBattle) GateAt(i)->boGateOpen = open;
}

std::string TGateList::GetGateListText(const TManager* manager) const {
    std::string text;
    for (int32_t i = 0; i < Count(); ++i) {
        const TGateObject* g = GateAt(i);
        if (g->Manager != manager || !g->CreateData().boShow) continue;
        if (!text.empty()) text += ',';
        text += g->CreateData().ViewName.Str() + ":" + std::to_string(g->BasicData.X) + ":" +
                std::to_string(g->BasicData.Y);
    }
    return text;
}
