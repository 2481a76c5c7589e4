#include "creatures/uGuildNpc.h"

#include "creatures/uGuild.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svNpc.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>

namespace {

uint16_t Cell(int32_t v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); }

// The guard takes a moveable cell near (x, y) on the map, or the cell itself when there is none.
void TakeCellNear(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y) {
    TManager* map = ManagerList ? ManagerList->GetManagerByServerId(mapId) : nullptr;
    uint16_t cx = Cell(x), cy = Cell(y);
    if (map && map->GetMaper() && !map->GetMaper()->GetMoveableXy(cx, cy)) {
        cx = Cell(x);
        cy = Cell(y);
    }
    guard.PostX = guard.RestX = guard.WanderX = cx;
    guard.PostY = guard.RestY = guard.WanderY = cy;
    guard.BasicData.X = guard.BasicData.NextX = cx;
    guard.BasicData.Y = guard.BasicData.NextY = cy;
    guard.SetManagerClass(map);
}

}  // namespace

std::string GuildNpcRowName(uint8_t kind) {
    const TGameIni& ini = GameIni();
    switch (kind) {
    case 2:
        return ini.GUILD_NPCWOMAN_NAME;
    case 3:
        return ini.GUILD_NPCWHITE_NAME;
    case 4:
        return ini.GUILD_NPCBLACK_NAME;
    default:
        return ini.GUILD_NPCMAN_NAME;
    }
}

TGuildNpc::TGuildNpc() = default;
TGuildNpc::~TGuildNpc() { data_ = nullptr; }

void TGuildNpc::Initial(TGuildObject* stone, std::string_view name, uint8_t kind, int32_t x, int32_t y) {
    TLifeObject::Initial(name, name);
    guardName_ = std::string(name);
    kind_ = kind;
    boTeacher = 0;
    GuildMagic = TMagicData{};
    stone_ = stone;
    data_ = nullptr;
    if (NpcClass) NpcClass->GetNpcData(GuildNpcRowName(kind), data_);
    BasicData.Id = AllocMonsterId();
    BasicData.X = BasicData.NextX = Cell(x);
    BasicData.Y = BasicData.NextY = Cell(y);
    BasicData.Dir = 4;
    BasicData.ClassKind = CLASS_GUILDNPC;
    BasicData.Race = RACE_NPC;
    SetAttribute();
    target_ = 0;
    LastWanderTick = 0;
    PostX = RestX = WanderX = x;
    PostY = RestY = WanderY = y;
    boHit = 1;
}

void TGuildNpc::SetAttribute() {
    if (!data_) return;
    BasicData.CreatureByte = uint8_t(data_->Animate);
    BasicData.Shape = uint16_t(data_->Shape);
    MaxLife = data_->Life;
    ActionWidth = int16_t(std::clamp(data_->ActionWidth, -32768, 32767));
}

void TGuildNpc::SetTarget(int32_t id) {
    if (id == BasicData.Id) return;
    target_ = id;
    LifeState = id != 0 ? LS_ATTACK : LS_NONE;
}

bool TGuildNpc::IsOfficer(std::string_view name) const {
    return stone_ && (stone_->IsGuildSysop(name) || stone_->IsGuildSubSysop(name));
}

void TGuildNpc::StartProcess() {
    TLifeObject::StartProcess();
    Life = MaxLife;
    BasicData.MotionKind = 31;
    RegisterOnMap(false);
}

void TGuildNpc::EndProcess() {
    if (!boReg) return;
    UnregisterFromMap();
    TLifeObject::EndProcess();
}

void TGuildNpc::Update(uint32_t curTick) {
    TLifeObject::Update(curTick);
    if (BasicData.State == 3 && TickElapsed(curTick, DieTick) > kRecycleTicks) boAllowDelete = 1;
}

int32_t TGuildNpc::FieldProc(int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    if (!IsMessageForMe(receiver, msg, senderInfo)) return -1;
    int32_t result = TLifeObject::FieldProc(receiver, msg, senderInfo, subData);
    if (result == 0) return result;
    if (msg == FM_SAY) HearSay(senderInfo, subData);
    return result;
}

int32_t TGuildNpc::HearSay(TBasicData&, TSubData&) { return -1; }

void MoveGuildNpc(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y) {
    guard.EndProcess();
    TakeCellNear(guard, mapId, x, y);
    guard.StartProcess();
}

void SetGuildNpcPosition(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y) { TakeCellNear(guard, mapId, x, y); }
