// The player's per-tick update: its own object, the client messages the gate delivered, the
// keep-alive, pending moves, the save into the record and the timed effects.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/svPrison.h"
#include "platform/Cp949.h"
#include "platform/Prefetch.h"
#include "player/UUser.h"
#include "world/DragDropEvent.h"
#include "world/HitRoll.h"
#include "world/MapUnit.h"
#include "world/uManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

namespace {
constexpr uint32_t kKeepAliveInterval = 500;
// A keep-alive round later than this starts the sequence anew (the client was away).
constexpr uint32_t kKeepAliveLate = 550;
// Messages this long after a keep-alive while its answers stopped this long before it: the
// client is alive but drops keep-alives.
constexpr uint32_t kBusyAfterKeepAlive = 250;
constexpr uint32_t kSilentAnswer = 500;
constexpr uint32_t kSaveInterval = 60000;
constexpr uint32_t kPrisonStep = 6000;  // one served minute
// Prison items are taken when their holder is freed.
constexpr uint8_t kPrisonItemKind = 46;
constexpr uint16_t kMoveSearch = 10;
constexpr int16_t kUnprotectedGroupKey = 109;
constexpr int32_t kSightOfHidden = 23;
constexpr int32_t kHidingAction = 19;
// Map life effects by the map's Attribute, and what protects from them.
constexpr int32_t kDrainingMap = 1, kThirstMap = 2, kSpringMap = 3;
constexpr int32_t kDrainProtection = 1, kThirstProtection = 3;

}  // namespace

void TUser::GiveBackBattleToll() {
    if (!Connector || Connector->BattleState() != 0 || !Connector->HasBattleToll()) return;
    for (const auto& [name, count] : Connector->TakeBattleToll()) {
        TItemData item;
        if (!ItemClass->GetItemData(name, item)) continue;
        item.Count = count;
        if (!HaveItem->AddItem(item)) DropItemAtCell(*this, item, BasicData.X, BasicData.Y);
    }
}

void TUser::PrefetchSelf() const {
    PrefetchHead();
    // The player object's tests and the pointers to its parts.
    PrefetchBetween(&Connector, &LifeData);
    PrefetchBetween(&Attrib, &Name);
    // The player's own timers.
    PrefetchBetween(&DelayedAction, &LastArrivalTicks);
}

void TUser::PrefetchParts() const {
    if (Connector) Connector->PrefetchHot();
    if (HaveMagic) HaveMagic->PrefetchUpdate();
}

void TUser::Update(uint32_t curTick) {
    if (boUpdateFailed) return;
    GiveBackBattleToll();
    // A system alert, or any window with an agreement text, holds the player still until answered.
    if (!boWindowHolds) TUserObject::Update(curTick);
    ReceiveMessages();
    LogMoveBurstDrops(MoveBurstDrops.TakeEnded(curTick));
    KeepAlive(curTick);
    CarryOutMove();
    if (ServePrisonMinute(curTick)) return;
    if (TickElapsed(curTick, SaveTick) >= kSaveInterval) {
        SaveTick = curTick;
        SaveUserData(Name);
        // The jobs and market save after these once they exist.
        SaveToRecord();
    }
    ShowRemainingTime();
    EndDelayedAction(curTick);
    MapLifeEffect(curTick);
    EndIceEffect(curTick);
}

bool TUser::ServePrisonMinute(uint32_t curTick) {
    if (!Manager || !Manager->boPrison || TickElapsed(curTick, PrisonCheckTick) < kPrisonStep) return false;
    PrisonCheckTick = curTick;
    // Nobody stays on a prison map without a term: a name not held is freed too.
    if (PrisonClass->AddElapsedTime(Name, 1) > 0) return false;
    ServerId = Manager->TargetServerID;
    MoveTargetX = Manager->TargetX;
    MoveTargetY = Manager->TargetY;
    boMoveMap = 1;
    SendClass.SendChatMessage(TranslateText(K("유배지에서 풀려났습니다")), 0);
    SendClass.SendChatMessage(TranslateText(K("다시 유배지에 오지 않도록 매너게임 부탁합니다")), 0);
    DeleteItemByKind(kPrisonItemKind);
    return true;
}

void TUser::ReceiveMessages() {
    if (!Connector) return;
    const int32_t queued = Connector->ReceiveCount();
    if (queued > 0 && uint32_t(queued) > DiagnosticMaxima.ReceiveQueue) {
        DiagnosticMaxima.ReceiveQueue = uint32_t(queued);
        WriteLog(fmt::format("MPC:{}({},{},{}) {}", Name, Manager ? Manager->MapName : "", BasicData.X, BasicData.Y,
                             queued));
    }
    std::vector<uint8_t> entry;
    // A relayed player's messages belong to the battle server.
    while (Connector->BattleState() != 2 && Connector->GetReceiveData(entry)) {
        if (entry.size() < 2) continue;
        MessageProcess(entry.data() + 2, entry.size() - 2);
    }
}

void TUser::KeepAlive(uint32_t curTick) {
    // Every stamp lies in the past, so ages (unsigned, from now) order them across the wrap;
    // a stamp never set reads as the oldest.
    const uint32_t sinceKeepAlive = TickElapsed(curTick, LastKeepAliveTick);
    if (sinceKeepAlive < kKeepAliveInterval) return;
    if (sinceKeepAlive > kKeepAliveLate) {
        KeepAliveSequence = 0;
        KeepAliveAnswer.fill(0);
    } else if (uint32_t leftTick = 0; Connector && Connector->KeepAliveLeft(leftTick)) {
        // The client is timed from when its keep-alive left for the gate: one still waiting
        // behind the server's backlog, or one its gate never took, cannot have been answered.
        const uint32_t sinceLeft = std::min(TickElapsed(curTick, leftTick), sinceKeepAlive);
        const uint32_t sinceMessage = TickElapsed(curTick, LastMessageTick);
        const uint32_t sinceAnswer = TickElapsed(curTick, KeepAliveAnswerTick);
        const bool busy = sinceMessage + kBusyAfterKeepAlive <= sinceLeft;
        const bool silent = uint64_t(sinceAnswer) >= uint64_t(sinceLeft) + kSilentAnswer;
        if (busy && silent) {
            WriteTrace(fmt::format("NETSTATE:{} NST:{} NSRT:{} LPT:{}", Name, LastKeepAliveTick, KeepAliveAnswerTick,
                                   LastMessageTick));
            if (boSpeedWatch) CloseAsMacro(mcSpeedHack);
        }
    }
    SendClass.SendKeepAlive(uint32_t(KeepAliveSequence), curTick);
    ++KeepAliveSequence;
    LastKeepAliveTick = curTick;
}

void TUser::CarryOutMove() {
    if (MoveTargetX == -1 || MoveTargetY == -1) {
        boMoveMap = 0;
        return;
    }
    const bool toMap = boMoveMap != 0;
    boMoveMap = 0;
    // A storage, trade or shop window belongs to the place it was opened at.
    ShowWindowClass->CancelWorkWindow();
    // The battle server takes the player to the target itself.
    if (!toMap && Connector && Connector->BattleState() == 1) return;
    if (!Manager) {
        MoveTargetX = MoveTargetY = -1;
        return;
    }
    UnregisterFromMap();
    TManager* map = Manager;
    if (toMap && ServerId != Manager->ServerId) {
        map = ManagerList->GetManagerByServerId(ServerId);
        if (!map) {
            WriteLogInfo(fmt::format("Manager = nil ({}, {}, {}, {})", Name, ServerId, MoveTargetX, MoveTargetY));
            // The saved record and the per-map counts must name the map the player is on.
            ServerId = Manager->ServerId;
            map = Manager;
        }
    }
    // Off the grid is brought inside; with no free cell near the target the map centre is
    // tried, and with none there either the player stays where he was.
    TMaper* grid = map->GetMaper();
    const int32_t w = grid ? grid->Width() : 0, h = grid ? grid->Height() : 0;
    uint16_t x = uint16_t(std::clamp<int32_t>(MoveTargetX, 0, std::max(w - 1, 0)));
    uint16_t y = uint16_t(std::clamp<int32_t>(MoveTargetY, 0, std::max(h - 1, 0)));
    bool found = grid && grid->GetNearXy(x, y, kMoveSearch);
    if (!found && grid) {
        x = uint16_t(w / 2);
        y = uint16_t(h / 2);
        found = grid->GetNearXy(x, y, kMoveSearch);
    }
    if (!found) {
        WriteLogInfo(fmt::format("No free cell for {} near ({}, {}) on map {}; stays at ({}, {}) on map {}", Name,
                                 MoveTargetX, MoveTargetY, map->ServerId, BasicData.X, BasicData.Y, Manager->ServerId));
        ServerId = Manager->ServerId;
        map = Manager;
        x = BasicData.X;
        y = BasicData.Y;
    }
    if (map != Manager) EnterMap(map);
    PlaceAt(x, y);
}

void TUser::EnterMap(TManager* map) {
    TManager* old = Manager;
    // A player kept in the list of a map he left would take part in its fights.
    old->RemoveUser(this);
    --old->UserCount;
    SetManagerClass(map);
    Attrib->SetExpSwitch(map->boGetExp != 0);
    HaveMagic->SetActive(map->boGetExp != 0);
    ++map->UserCount;
    if (map->boPK) map->AddUser(this);
    bool changed = false;
    if (map->boSetGroupKey) {
        RemainShown = 0;
        if (GroupKey != int16_t(map->GroupKey)) {
            GroupKey = int16_t(map->GroupKey);
            changed = true;
        }
        if (boPKOff) {
            boPKOff = 0;
            SendClass.SendChatMessage(TranslateText(K("단체해제가 자동으로 풀렸습니다")), 2);
        }
    } else if (boPKOff && !map->boNotAllowPK) {
        boPKOff = 0;
        GroupKey = kUnprotectedGroupKey;
        changed = true;
        SendClass.SendChatMessage(TranslateText(K("보호 받을수없는 구역이라 단체해제가 자동으로 풀렸습니다")), 2);
    }
    if (changed) {
        WearItem->SetFeatureWord(uint16_t(GroupKey));
        SendChangeFeature();
    }
}

void TUser::PlaceAt(uint16_t x, uint16_t y) {
    BasicData.X = BasicData.NextX = x;
    BasicData.Y = BasicData.NextY = y;
    MoveTargetX = MoveTargetY = -1;
    SendClass.SendMap(BasicData, *Manager);
    RegisterOnMap();
    // A body holds no cell.
    if (BasicData.State == 3 && Maper) Maper->MapProc(BasicData.Id, TMaper::MP_CLEAR, x, y, x, y, BasicData);
}

void TUser::ShowRemainingTime() {
    if (!Manager || Manager->RegenInterval <= 0 || ActionState == AS_DEAD) return;
    if (Manager->RemainHour != 0 || Manager->RemainMin != 0) {
        if (Manager->RemainMin == RemainShown) return;
        RemainShown = Manager->RemainMin;
        SendClass.SendChatMessage(TranslateFormat(K("남은시간 %d분"), {int32_t(RemainShown)}), 2);
    } else if (Manager->RemainSec != RemainShown) {
        RemainShown = Manager->RemainSec;
        SendClass.SendChatMessage(TranslateFormat(K("남은시간 %d초"), {int32_t(RemainShown)}), 2);
    }
}

void TUser::EndDelayedAction(uint32_t curTick) {
    if (DelayedAction == -1 || TickElapsed(curTick, DelayedActionTick) < uint32_t(std::max(DelayedActionDelay, 0)))
        return;
    const int32_t action = DelayedAction;
    DelayedAction = -1;
    DelayedActionTick = 0;
    DelayedActionDelay = 0;
    if (action == kHidingAction) {
        WearItem->SetFeatureFlagA(0);
        SendChangeFeature();
        return;
    }
    if (action != kSightOfHidden) return;
    SetTargetId(0);
    // The client shows each hidden object it was allowed to see as hidden again.
    for (TBasicObject* o : ViewObjects()) {
        if (!o->BasicData.Hidden) continue;
        TBasicData sender = o->BasicData;
        TSubData sub;
        FieldProc(BasicData.Id, FM_CHANGEFEATURE, sender, sub);
    }
}

void TUser::MapLifeEffect(uint32_t curTick) {
    if (!Manager || !Manager->boChangeLife) return;
    const bool dead = BasicData.State == 3;
    const bool due = TickElapsed(curTick, MapEffectTick) >= uint32_t(std::max(Manager->ChangeDelay, 0));
    switch (Manager->Attribute) {
    case kDrainingMap: {
        if (WearItem->GetProtectCode() == kDrainProtection || dead || !due) return;
        const int64_t loss = int64_t(Attrib->GetMaxLife() / 100) * Manager->ChangePercentage;
        LoseLifeToMap(curTick, loss);
        return;
    }
    case kThirstMap:
        if (HaveItem->WaterFlag() || WearItem->GetProtectCode() == kThirstProtection) return;
        if (dead) {
            MapEffectTick = curTick;
            return;
        }
        if (due) LoseLifeToMap(curTick, Manager->ChangeSize);
        return;
    case kSpringMap: {
        if (dead) {
            MapEffectTick = curTick;
            return;
        }
        if (!due || !HaveItem->RegainFlag()) return;
        const int32_t add = Manager->ChangeSize;
        Attrib->SetLife(SaturateI32(int64_t(Attrib->GetLife()) + add));
        Attrib->SetInPower(SaturateI32(int64_t(Attrib->GetInPower()) + add));
        Attrib->SetOutPower(SaturateI32(int64_t(Attrib->GetOutPower()) + add));
        Attrib->SetMagicPower(SaturateI32(int64_t(Attrib->GetMagicPower()) + add));
        SendClass.SendEventText(TranslateText(K("오색약수 한모금을 마셔 활력을 조금 회복합니다")));
        MapEffectTick = curTick;
        return;
    }
    default: return;
    }
}

void TUser::LoseLifeToMap(uint32_t curTick, int64_t loss) {
    Attrib->SetLife(SaturateI32(int64_t(Attrib->GetLife()) - std::max<int64_t>(loss, 0)));
    MapEffectTick = curTick;
    SendClass.SendEventText(TranslateText(K("활력이 감소되었습니다")));
    if (Attrib->GetLife() == 0) {
        CommandChangeCharState(3);
        MapEffectTick = curTick;
    }
}

void TUser::EndIceEffect(uint32_t curTick) {
    if (IceStartTick == 0 || TickElapsed(curTick, IceStartTick) < uint32_t(std::max(IceDuration, 0))) return;
    if (BasicData.Frozen) {
        WearItem->SetFeatureFlagB(0);
        SendChangeFeature();
    }
    IceStartTick = 0;
    IceDuration = 0;
}
