// The script interface of every world object: the base answers of the query slots, the base
// effects of the command slots, and the script commands that act on maps and named objects.
#include "world/BasicObj.h"

#include "creatures/uCreatureServices.h"
#include "creatures/uGuildServices.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "platform/Cp949.h"
#include "player/UserListServices.h"
#include "player/uUserServices.h"
#include "gamedata/svClass.h"
#include "gamedata/svDynamicObject.h"
#include "world/DynamicObj.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "world/uManager.h"

#include <algorithm>

namespace {

const char* YesNo(bool yes) { return yes ? "true" : "false"; }

// Scripts may pass any number here, so callers test the result for null before they use the map.
TManager* MapById(int32_t serverId) { return ManagerList->GetManagerByServerId(serverId); }

// Script coordinates are read as plain numbers; only those a cell can have reach the grid.
bool IsCellNumber(int32_t v) { return v >= 0 && v <= TMaper::kMaxSide; }

}  // namespace

// --- queries ---------------------------------------------------------------------------------

std::string TBasicObject::GetName() const { return GetFixedText(BasicData.Name); }
int32_t TBasicObject::GetAge() const { return 0; }
// The stored value is folded to two answers: nonzero gives 1, zero gives 2. Scripts therefore
// never get 0 from this base version.
int32_t TBasicObject::GetSex() const { return BasicData.Sex != 0 ? 1 : 2; }
int32_t TBasicObject::GetId() const { return BasicData.Id; }

// The server number comes from GetServerID, so it is the map's number while the object has a map.
// The cells are stored unsigned but handed out as signed 16-bit values, so one above 32767 would
// come out negative.
void TBasicObject::GetPosition(int32_t& serverId, int16_t& x, int16_t& y) const {
    serverId = GetServerID();
    x = int16_t(BasicData.X);
    y = int16_t(BasicData.Y);
}

std::string TBasicObject::GetMapName() const { return Manager ? Manager->MapTitle : std::string(); }

// An object without a map answers "false", the same as for a blocked cell.
std::string TBasicObject::GetMoveableXY(int32_t x, int32_t y) const { return YesNo(Maper && Maper->IsMoveable(x, y)); }

// Answers the cell as "x_y". The numbers given come back unchanged when there is no map, when one
// is out of cell range or when the search finds nothing: -1 and 5 give "-1_5". A script therefore
// can't tell from the text alone that the search failed.
std::string TBasicObject::GetNearXY(int32_t x, int32_t y) const {
    if (Maper && IsCellNumber(x) && IsCellNumber(y)) {
        // The search works on 16-bit copies, and x and y take its result only on success. The
        // range test above must come first, since narrowing would turn 65536 into cell 0.
        uint16_t nx = uint16_t(x), ny = uint16_t(y);
        if (Maper->GetMoveableXy(nx, ny)) {
            x = nx;
            y = ny;
        }
    }
    return std::to_string(x) + "_" + std::to_string(y);
}

uint8_t TBasicObject::GetRace() const { return BasicData.Race; }
uint8_t TBasicObject::GetState() const { return BasicData.State; }
// Zero is also a signal: ScriptReturnDamage takes a maximum life below 1 to mean there is nothing
// to hurt.
int32_t TBasicObject::GetMaxLife() const { return 0; }
int32_t TBasicObject::GetMaxInPower() const { return 0; }
int32_t TBasicObject::GetMaxOutPower() const { return 0; }
int32_t TBasicObject::GetMaxMagic() const { return 0; }
int32_t TBasicObject::GetLife() const { return 0; }
int32_t TBasicObject::GetHeadLife() const { return 0; }
int32_t TBasicObject::GetArmLife() const { return 0; }
int32_t TBasicObject::GetLegLife() const { return 0; }
int32_t TBasicObject::GetPower() const { return 0; }
int32_t TBasicObject::GetInPower() const { return 0; }
int32_t TBasicObject::GetOutPower() const { return 0; }
int32_t TBasicObject::GetMagic() const { return 0; }
int32_t TBasicObject::GetVirtue() const { return 0; }
int32_t TBasicObject::GetTalent() const { return 0; }
int32_t TBasicObject::GetMoveSpeed() const { return 0; }
std::string TBasicObject::GetUseAttackMagic() const { return {}; }
int32_t TBasicObject::GetUseAttackSkillLevel() const { return 0; }
int32_t TBasicObject::GetUseMagicSkillLevel(int32_t) const { return 0; }
int32_t TBasicObject::GetMagicSkillLevel(std::string_view) const { return 0; }
std::string TBasicObject::GetUseProtectMagic() const { return {}; }

// Searches only what this object sees, not the whole map. The name must match exactly, case
// included. When several share it, the view list's order decides, so the newest player wins over
// older ones and any player wins over the rest. 0 means none was found.
int32_t TBasicObject::FindObjectByName(std::string_view name) const {
    for (TBasicObject* o : ViewObjects())
        if (GetFixedText(o->BasicData.Name) == name) return o->BasicData.Id;
    return 0;
}

int32_t TBasicObject::GetCompleteQuest() const { return 0; }
int32_t TBasicObject::GetCurrentQuest() const { return 0; }
std::string TBasicObject::GetQuestStr() const { return {}; }
int32_t TBasicObject::GetFirstQuest() const { return 0; }
std::string TBasicObject::GetItemExistence(std::string_view) const { return "false"; }
std::string TBasicObject::CheckEnoughSpace(int32_t) const { return "false"; }

// An unknown map, an unknown kind word and a map with none alive all give 0, so the answer can't
// tell these cases apart.
int32_t TBasicObject::CheckAliveMopCount(int32_t serverId, std::string_view kindWord, std::string_view name) const {
    TManager* map = MapById(serverId);
    if (!map) return 0;
    if (SameTextNoCase(kindWord, "MONSTER")) return GetLiveMonsterCountByName(*map, name);
    // Every living NPC counts: the name plays no part.
    if (SameTextNoCase(kindWord, "NPC")) return GetLiveNpcCount(*map);
    return 0;
}

int32_t TBasicObject::GetUserCount(int32_t serverId) const { return userlist::CountOnServer(serverId); }
uint8_t TBasicObject::GetJobKind() const { return 0; }
uint8_t TBasicObject::GetJobGrade() const { return 0; }
int32_t TBasicObject::GetTalentLevel() const { return 0; }
int32_t TBasicObject::GetItemCurDurability(int32_t) const { return 0; }
int32_t TBasicObject::GetItemMaxDurability(int32_t) const { return 0; }
std::string TBasicObject::GetWearItemName(int32_t) const { return {}; }
// This slot returns text, and its base answer is the word "false", not "0" or an empty string.
std::string TBasicObject::GetMagicCountBySkill(int32_t, int32_t) const { return "false"; }
int32_t TBasicObject::GetRepairItem(int32_t, int32_t) const { return 0; }
std::string TBasicObject::GetItemCountByName(std::string_view) const { return {}; }
int32_t TBasicObject::CheckPowerWearItem() const { return 0; }
std::string TBasicObject::CheckCurUseMagic(int32_t) const { return "false"; }
std::string TBasicObject::GetCurPowerLevel() const { return {}; }
int32_t TBasicObject::GetCurDuraWaterCase() const { return 0; }

// Asks whether the time left before the map's reset is within the script's limit. While whole
// minutes remain only the minutes argument is weighed; in the last minute only the seconds
// argument is. A limit of 0 or less always passes.
std::string TBasicObject::GetRemainMapTime(int32_t minutes, int32_t seconds) const {
    if (!Manager) return "false";
    // A map without a reset interval passes any limit. Leaving here also keeps the interval
    // positive for the unsigned cast below.
    if (Manager->RegenInterval <= 0) return "true";
    // Counted afresh from the reset clock: the map's own display copy lags up to a second.
    uint32_t passed = TickElapsed(CurTick(), Manager->RegenTick);
    // Compared before subtracting, so a reset that is overdue leaves 0 and not a negative time:
    // with an interval of 1000, 300 ticks passed leave 700 and 1200 passed leave 0.
    int32_t left = passed >= uint32_t(Manager->RegenInterval) ? 0 : Manager->RegenInterval - int32_t(passed);
    uint16_t h = 0, m = 0, s = 0;
    TManager::SplitTime(left, h, m, s);
    // With 2 minutes 30 seconds left, a minutes limit of 2 or 3 gives "true" and 1 gives "false",
    // whatever the seconds argument says. With only 30 seconds left the next line decides: 30
    // passes, 29 does not.
    if (h != 0 || m != 0) return YesNo(minutes <= 0 || minutes >= m);
    return YesNo(seconds <= 0 || seconds >= s);
}

// Reports the flag that BoMapEnter sets. A number that names no map answers "false", like a closed
// map.
std::string TBasicObject::CheckEnterMap(int32_t serverId) const {
    TManager* map = MapById(serverId);
    return YesNo(map && map->boEnter);
}

// --- commands --------------------------------------------------------------------------------
// A plain object ignores the commands that only creatures, players or dynamic objects carry
// out; those kinds override them.

void TBasicObject::CommandSay(std::string_view) {}
void TBasicObject::CommandGotoXY(int32_t, int32_t) {}
void TBasicObject::CommandAttack(int32_t) {}
// Only the field changes; this base version tells no other object about it.
void TBasicObject::CommandChangeState(uint8_t state) { BasicData.State = state; }
void TBasicObject::CommandSelfKill() {}
void TBasicObject::ShowWindow(TBasicObject*, std::string_view, int32_t) {}
void TBasicObject::ShowWindow2(TBasicObject*, std::string_view, int32_t) {}
void TBasicObject::TradeWindow(std::string_view, uint8_t) {}
void TBasicObject::LogItemWindow(TBasicObject*) {}
void TBasicObject::SetAutoMode() {}
void TBasicObject::PutMagicItem(std::string_view, std::string_view, int32_t) {}
void TBasicObject::GetItem(std::string_view) {}
void TBasicObject::GetAllItem(std::string_view) {}
void TBasicObject::DeleteQuestItem() {}
void TBasicObject::ChangeCompleteQuest(int32_t) {}
void TBasicObject::ChangeCurrentQuest(int32_t) {}
void TBasicObject::ChangeQuestStr(std::string_view) {}
void TBasicObject::ChangeFirstQuest(int32_t) {}
// Only a dynamic object turns itself.
void TBasicObject::SelfChangeDynObjState(uint8_t) {}

void TBasicObject::ChangeDynObjState(std::string_view name, uint8_t on) {
    if (Manager) Manager->DynamicObjectList()->ChangeStateByName(name, on);
}
void TBasicObject::SendZoneEffectMsg(std::string_view) {}
void TBasicObject::SendChatMessage(std::string_view, int32_t) {}

// Creatures are moved directly, while a player is moved by a message addressed to it that carries
// the destination. Any other kind word does nothing.
void TBasicObject::MoveSpace(std::string_view name, std::string_view kindWord, int32_t serverId, int32_t x, int32_t y) {
    // A creature moves on its own map, whatever map the script names.
    if (SameTextNoCase(kindWord, "MONSTER") || SameTextNoCase(kindWord, "NPC")) {
        // The name is looked up on this object's own map, so the grid tested next is the one the
        // creature stands on. A cell outside that grid leaves the creature where it is.
        TBasicObject* creature = FindNamedObject(name, kindWord);
        if (creature && Maper && Maper->IsInside(x, y)) MoveMonsterTo(*creature, x, y);
        return;
    }
    if (!SameTextNoCase(kindWord, "USER")) return;
    TBasicObject* user = userlist::FindUser(name);
    // The range test has to precede the 16-bit casts, or 65537 would send the player to cell 1. It
    // covers only what a cell number can be; the target map's real size is not looked at here.
    if (!user || !Phone || !IsCellNumber(x) || !IsCellNumber(y)) return;
    user->BasicData.NextX = uint16_t(x);
    user->BasicData.NextY = uint16_t(y);
    TSubData sub;
    // The target map travels in the sub data and the target cell in the player's own basic data,
    // which is passed as the sender. Both must be filled before the message goes out.
    sub.ServerId = serverId;
    Phone->SendMessage(user->BasicData.Id, FM_MOVESPACE, sub, user->BasicData);
}

void TBasicObject::SetAllowHit(std::string_view) {}

// The kinds are treated differently: a monster or NPC is only marked through its boAllowDelete,
// while for dynamic objects the list is told to delete by name right here. The creature searches
// pass false where FindNamedObject, which finds dead ones too, passes true.
void TBasicObject::SetAllowDelete(std::string_view kindWord, std::string_view name) {
    if (!Manager) return;
    TBasicObject* target = nullptr;
    if (SameTextNoCase(kindWord, "MONSTER")) target = GetMonsterByName(*Manager, name, false);
    else if (SameTextNoCase(kindWord, "NPC")) target = GetNpcByName(*Manager, name, false);
    else if (SameTextNoCase(kindWord, "DYNAMICOBJECT")) Manager->DynamicObjectList()->DeleteByName(name);
    // Still null for a dynamic object, an unknown kind word or a name that was not found.
    if (target) target->boAllowDelete = 1;
}

void TBasicObject::ShowEffect(uint16_t, uint8_t) {}
void TBasicObject::CommandIce(int32_t) {}

// Monsters and NPCs need this object to have a map; a player is looked up among those online,
// whatever map either is on. "DYNAMICOBJECT" gives null, so the by-name commands built on this
// pass over dynamic objects silently.
TBasicObject* TBasicObject::FindNamedObject(std::string_view name, std::string_view kindWord) const {
    if (SameTextNoCase(kindWord, "MONSTER")) return Manager ? GetMonsterByName(*Manager, name, true) : nullptr;
    if (SameTextNoCase(kindWord, "NPC")) return Manager ? GetNpcByName(*Manager, name, true) : nullptr;
    if (SameTextNoCase(kindWord, "USER")) return userlist::FindUser(name);
    return nullptr;
}

// The call goes through the target's own slot, so a kind that does not override CommandIce ignores
// it.
void TBasicObject::CommandIceByName(std::string_view name, std::string_view kindWord, int32_t ticks) {
    if (TBasicObject* target = FindNamedObject(name, kindWord)) target->CommandIce(ticks);
}

void TBasicObject::SetAllowHitByName(std::string_view name, std::string_view kindWord, std::string_view text) {
    if (TBasicObject* target = FindNamedObject(name, kindWord)) target->SetAllowHit(text);
}

// The target does not speak now: the line goes into its work box as a WK_SAY with the delay. The
// text is copied into a string of its own, since the view may not outlive this call.
void TBasicObject::SayByName(std::string_view name, std::string_view kindWord, std::string_view text, int32_t delay) {
    if (TBasicObject* target = FindNamedObject(name, kindWord)) target->AddWorkSet(WK_SAY, {std::string(text)}, delay);
}

// Name and kind word only pick who moves. The arguments go unread into the target's work box, so
// nothing about the destination is checked at this point.
void TBasicObject::MoveSpaceByName(const std::vector<std::string>& args, std::string_view name,
                                   std::string_view kindWord, int32_t delay) {
    if (TBasicObject* target = FindNamedObject(name, kindWord)) target->AddWorkSet(WK_MOVESPACE, args, delay);
}

void TBasicObject::SetJobKind(int32_t) {}
void TBasicObject::SetVirtueMan() {}
void TBasicObject::SmeltItem(std::string_view) {}
void TBasicObject::SmeltItem2(std::string_view) {}

// The first phrase begins with a Korean honorific suffix, which is why the name joins it without a
// space while the quest gets one on both sides.
void TBasicObject::QuestComplete(std::string_view name, std::string_view quest) {
    userlist::SendAllCongratulation(std::string(name) + TranslateText(K("님 축하합니다,")) + " " + std::string(quest) +
                                    " " + TranslateText(K("Quest를 종료하셨습니다")));
}

void TBasicObject::SendItemMoveInfo(std::string_view) {}
void TBasicObject::ChangeCurDuraByName(std::string_view, int32_t) {}

// Sets the flag CheckEnterMap reads, on any map the number names and not just this object's. An
// unknown number changes nothing.
void TBasicObject::BoMapEnter(int32_t serverId, std::string_view text) {
    // Only the exact word opens the map: "TRUE" closes it like any other text.
    if (TManager* map = MapById(serverId)) map->boEnter = text == "true" ? 1 : 0;
}

void TBasicObject::DecreasePrisonTime(int32_t) {}

// --- script commands outside the slots -------------------------------------------------------

void TBasicObject::ScriptClearWorkBox() { WorkBox.Clear(); }

// Acts on this object's map only, and by name. ScriptMapRegenByName differs: it queues work for a
// named object.
void TBasicObject::ScriptRegen(std::string_view name, std::string_view kindWord) {
    if (!Manager) return;
    if (SameTextNoCase(kindWord, "MONSTER")) RegenMonster(*Manager, name);
    else if (SameTextNoCase(kindWord, "NPC")) RegenNpc(*Manager, name);
    else if (SameTextNoCase(kindWord, "DYNAMICOBJECT")) Manager->DynamicObjectList()->RegenByName(name);
}

void TBasicObject::ScriptMapRegen(int32_t serverId) { ManagerList->RegenMap(serverId); }

// The kind word and name choose the object that carries out the work, not what is regenerated. The
// work is queued with no delay and runs from that object's work box, not inside this call.
void TBasicObject::ScriptMapRegenByName(const std::vector<std::string>& args, std::string_view kindWord,
                                        std::string_view name) {
    if (TBasicObject* target = FindNamedObject(name, kindWord)) target->AddWorkSet(WK_MAPREGEN, args, 0);
}

// Only monsters and dynamic objects are handled; "NPC" and any other kind word delete nothing.
void TBasicObject::ScriptMapDelObjByName(std::string_view kindWord, std::string_view name) {
    if (!Manager) return;
    if (SameTextNoCase(kindWord, "MONSTER")) DeleteMonster(*Manager, name);
    else if (SameTextNoCase(kindWord, "DYNAMICOBJECT")) Manager->DynamicObjectList()->DeleteByName(name);
}

// Arguments 1 to 6: the name, x, y, width, script number and the regeneration flag of a
// monster; a dynamic object takes its definition's name, x, y and a script number above 0.
// NPCs are added once their list can build them.
void TBasicObject::ScriptMapAddObjByName(std::string_view kindWord, const std::vector<std::string>& args) {
    // A script may give fewer arguments than the kind takes; those left out read as empty text
    // instead of reaching past the end of the list. The views point into args and hold only as
    // long as it does.
    auto arg = [&](size_t i) -> std::string_view { return i < args.size() ? std::string_view(args[i]) : ""; };
    if (SameTextNoCase(kindWord, "DYNAMICOBJECT")) {
        // Braces initialise the whole row, so the script number and the positions not filled below
        // keep defined defaults.
        TCreateDynamicObjectData row{};
        // The lookup also fills the row's definition, so a name without one adds nothing, and the
        // lines below may rely on ObjectData.
        if (!Manager || !DynamicObjectClass->GetDynamicObjectData(arg(1), row.ObjectData)) return;
        // The row can hold several positions; only the first is set, for one object at one place.
        row.X[0] = CheckedStrToInt(arg(2));
        row.Y[0] = CheckedStrToInt(arg(3));
        if (const int32_t script = CheckedStrToInt(arg(4)); script > 0) row.Script = script;
        // The row keeps its own event type beside the definition, so it has to be copied, and only
        // after the lookup has filled it.
        row.EventType = row.ObjectData.EventType;
        Manager->DynamicObjectList()->AddObject(row);
        return;
    }
    if (!SameTextNoCase(kindWord, "MONSTER")) return;
    // For example {"monster", "wolf", "10", "20", "3", "0", "true"} asks for a wolf at 10,20 with
    // width 3, script 0 and regeneration on. The map and the flag are checked in ScriptAddMonster.
    ScriptAddMonster(arg(1), CheckedStrToInt(arg(2)), CheckedStrToInt(arg(3)), CheckedStrToInt(arg(4)),
                     CheckedStrToInt(arg(5)), arg(6));
}

void TBasicObject::ScriptAddMonster(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                                    std::string_view regenFlag) {
    // Unlike the kind words, the flag is compared with its case: "True" adds nothing.
    if (!Manager || (regenFlag != "true" && regenFlag != "false")) return;
    AddMonsterEx(*Manager, name, x, y, width, script, regenFlag == "true" ? 1 : 0);
}

void TBasicObject::ScriptSendSound(std::string_view fileName, int32_t serverId) {
    userlist::SendSoundEffect(fileName, serverId);
}

namespace {
// The monsters of a kind on the map get 1 for "true" and 0 for "false"; any other word, or
// another kind word, changes nothing.
void SetMonsterFlagByName(TManager* map, std::string_view name, std::string_view kindWord, std::string_view flag,
                          void (*set)(TManager&, std::string_view, uint8_t)) {
    // The map is tested here because the setter takes it by reference. The kind word matches in
    // any case, the flag only in lower case.
    if (!map || !SameTextNoCase(kindWord, "MONSTER") || (flag != "true" && flag != "false")) return;
    set(*map, name, flag == "true" ? 1 : 0);
}
}  // namespace

void TBasicObject::ScriptBoIceAllByName(std::string_view name, std::string_view kindWord, std::string_view flag) {
    SetMonsterFlagByName(Manager, name, kindWord, flag, SetMonsterIceByName);
}

void TBasicObject::ScriptBoHitAllByName(std::string_view name, std::string_view kindWord, std::string_view flag) {
    SetMonsterFlagByName(Manager, name, kindWord, flag, SetMonsterHitByName);
}

// The map is found by title, so it may be another than this object's. Here every word but "true"
// clears the flag, whereas the monster flags above ignore unknown words.
void TBasicObject::ScriptBoPickByMapName(std::string_view mapTitle, std::string_view flag) {
    TManager* map = ManagerList->GetManagerByTitle(mapTitle);
    if (map) map->boPick = flag == "true" ? 1 : 0;
}

// Works on the sender's own data through a reference. If the computed cell can't be stood on, the
// player stays put and nothing is sent.
void TBasicObject::ScriptReposition(TBasicObject* sender) {
    if (!sender || sender->BasicData.Race != RACE_USER || !Phone || !sender->Maper) return;
    TBasicData& s = sender->BasicData;
    uint16_t x = 0, y = 0;
    GetApproachPoint2(s.X, s.Y, BasicData.X, BasicData.Y, x, y);
    if (!sender->Maper->IsMoveable(x, y)) return;
    s.NextX = x;
    s.NextY = y;
    TSubData sub;
    // The order matters: the message goes out and the grid is updated while X and Y still hold the
    // old cell and NextX and NextY the new one. Setting X and Y earlier would give MapProc the new
    // cell as the one being left.
    Phone->SendMessage(0, FM_REPOSITION, sub, s);
    sender->Maper->MapProc(s.Id, TMaper::MP_MOVE, s.X, s.Y, x, y, s);
    s.X = x;
    s.Y = y;
}

// The player loses the share (A x B div 100) of its maximum life, as a percent; a sender
// without a maximum life has nothing to lose a share of (and would divide by zero).
void TBasicObject::ScriptReturnDamage(TBasicObject* sender, int32_t a, int32_t b) {
    if (!sender || sender->BasicData.Race != RACE_USER) return;
    const int32_t maxLife = sender->GetMaxLife();
    if (maxLife < 1) return;
    // With a = 300, b = 50 and a maximum life of 1000: 300 x 50 / 100 = 150 points, 150 x 100 /
    // 1000 = 15 percent. Each division drops its remainder, so 1 point out of 200 becomes 0
    // percent. The product is formed in 64 bits because two large script numbers would overflow
    // 32, and the result is clamped before it is narrowed.
    const int64_t percent = int64_t(a) * b / 100 * 100 / maxLife;
    DecUserLifeByPercent(*sender, int32_t(std::clamp<int64_t>(percent, INT32_MIN, INT32_MAX)));
}

void TBasicObject::ScriptSendTopMsg(std::string_view text) { userlist::SendAllCongratulation(text); }

// The style is clamped before it is narrowed to a byte, so 256 becomes 255 and -1 becomes 0
// instead of wrapping round.
void TBasicObject::ScriptSendNoticeMsgForMapUser(int32_t serverId, std::string_view text, int32_t style) {
    userlist::SendMapMessage(serverId, text, uint8_t(std::clamp(style, 0, 255)));
}

// Nothing is refilled here. FM_REFILL goes out as a local message with this object as its sender,
// and the effect is up to the handlers that receive it.
void TBasicObject::ScriptSenderRefill() {
    TSubData sub;
    SendLocalMessage(0, FM_REFILL, sub, BasicData);
}

// One word is known, matched in any case; every other word answers empty text.
std::string TBasicObject::ScriptGetSystemInfo(std::string_view word) const {
    if (SameTextNoCase(word, "getbestguild")) return guildlist::GetRandomGuildName();
    return {};
}

// The map's number takes precedence; the object's own field answers only while it has no map.
int32_t TBasicObject::GetServerID() const { return Manager ? Manager->ServerId : ServerId; }
