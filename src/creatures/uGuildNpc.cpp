/*
 * Runs a guild stone's guard as a small state machine: field messages and spoken lines set
 * LifeState and target_, and the timed Think reads them to wander, chase, strike, follow or stand
 * still. Initial has to come first, as it looks up the table row the attributes are taken from;
 * StartProcess then fills the life and registers the guard on its map. The rest point is the
 * centre of wandering, the wander point the current goal, and the post a separate place set by an
 * officer's order. The free helpers decide who spoke a line and which sentence it matches.
 */
#include "creatures/uGuildNpc.h"

#include "creatures/uGuild.h"
#include "frame/SVLog.h"
#include "frame/uNameCheck.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svNpc.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "world/Geometry.h"
#include "world/HitRoll.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t kStateDead = 3;
// The basic-data state byte of a wandering guard, which an order to follow or rest clears.
constexpr uint8_t kStateWandering = 2;
constexpr uint8_t kStartDir = 4;
constexpr uint8_t kPlacedMotion = 31;
constexpr int32_t kGameMasterLevel = 100;
// Both limits are inclusive and count bytes, not characters: a Hangul syllable takes two bytes in
// CP949, so five syllables make 10 and still fit.
constexpr size_t kMinGuardName = 2, kMaxGuardName = 10;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// Cells are stored in 16 bits, so out-of-range values go to the nearest end instead of wrapping:
// -5 becomes 0 and 70000 becomes 65535.
uint16_t ClampCell(int32_t v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); }

// The cell the guard takes on a map near (x, y): a moveable one, else the given cell.
void NearMoveableCell(int32_t mapId, int32_t& x, int32_t& y) {
    TManager* map = ManagerList->GetManagerByServerId(mapId);
    uint16_t cx = ClampCell(x), cy = ClampCell(y);
    // x and y are written only on success; without a map, a Maper or a moveable cell the caller's
    // values stay as given, not even clamped.
    if (map && map->GetMaper() && map->GetMaper()->GetMoveableXy(cx, cy)) {
        x = cx;
        y = cy;
    }
}

// The cell is settled first so that post, rest, wander and current position agree on it. Map
// registration is not touched, and if no manager is found for mapId the guard keeps the one it
// had.
void PlaceAt(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y) {
    NearMoveableCell(mapId, x, y);
    guard.PostX = guard.RestX = guard.WanderX = x;
    guard.PostY = guard.RestY = guard.WanderY = y;
    guard.BasicData.X = guard.BasicData.NextX = ClampCell(x);
    guard.BasicData.Y = guard.BasicData.NextY = ClampCell(y);
    if (TManager* map = ManagerList->GetManagerByServerId(mapId)) guard.SetManagerClass(map);
}

}  // namespace

// Callers try one pattern after another with the same three strings, so the fields are to be read
// only after a match.
bool MatchesGuildLine(std::string_view line, std::string_view pattern, int count, std::string& f1, std::string& f2,
                      std::string& f3) {
    return ScanPatternFields(line, TranslateText(pattern), count, f1, f2, f3);
}

std::string GuildNpcRowName(uint8_t kind) {
    const TGameIni& ini = GameIni();
    switch (kind) {
    case 2: return ini.GUILD_NPCWOMAN_NAME;
    case 3: return ini.GUILD_NPCWHITE_NAME;
    case 4: return ini.GUILD_NPCBLACK_NAME;
    default: return ini.GUILD_NPCMAN_NAME;
    }
}

std::string GuildLineSpeaker(const TBasicData& sender, std::string_view firstField) {
    if (sender.Race != RACE_USER) return {};
    std::string name = GetFixedText(sender.Name);
    if (name.empty() || name != firstField) return {};
    return name;
}

int32_t GuildLineSysopLevel(const TBasicData& sender) {
    if (sender.Race != RACE_USER) return 0;
    // The cast yields null for a missing owner or one that is no TUser, which then counts as level
    // 0.
    const auto* user = dynamic_cast<const TUser*>(sender.Owner);
    return user ? user->SysopLevel : 0;
}

TBasicObject* GuildViewObjectByName(const TBasicObject& self, std::string_view name) {
    for (TBasicObject* o : self.ViewObjects())
        if (GetFixedText(o->BasicData.Name) == name) return o;
    return nullptr;
}

TGuildNpc::TGuildNpc() = default;

TGuildNpc::~TGuildNpc() { data_ = nullptr; }

// Clears the teacher flag and the guild art, so whoever restores those has to do it after this
// call. The guard is not yet on a map when it returns.
void TGuildNpc::Initial(TGuildObject* stone, std::string_view name, uint8_t kind, int32_t x, int32_t y) {
    TLifeObject::Initial(name, name);
    guardName_ = std::string(name);
    kind_ = kind;
    boTeacher = 0;
    GuildMagic = TMagicData{};
    stone_ = stone;
    // Has to precede SetAttribute, which does nothing while data_ is null.
    data_ = NpcClass->GetNpcData(GuildNpcRowName(kind));
    BasicData.Id = AllocMonsterId();
    BasicData.X = BasicData.NextX = ClampCell(x);
    BasicData.Y = BasicData.NextY = ClampCell(y);
    BasicData.Dir = kStartDir;
    BasicData.ClassKind = CLASS_GUILDNPC;
    BasicData.Race = RACE_NPC;
    SetGuardName(name);
    SetAttribute();
    target_ = 0;
    LastWanderTick = 0;
    WanderX = PostX = RestX = x;
    WanderY = PostY = RestY = y;
    boHit = 1;
}

// Orders are matched against guardName_ while BasicData carries the name others see, so the copies
// are changed together here.
void TGuildNpc::SetGuardName(std::string_view name) {
    guardName_ = std::string(name);
    SetFixedText(BasicData.Name, name);
    SetFixedText(BasicData.ViewName, name);
}

void TGuildNpc::SetAttribute() {
    if (!data_) return;
    const TNpcData& d = *data_;
    TLifeData& l = LifeData;
    // The row is added to what LifeData already holds, so a second call without a reset in between
    // would count it twice. The one armor value of the row goes to all four body parts.
    l.DamageBody += d.Damage;
    l.AttackSpeed += d.AttackSpeed;
    l.Avoid += d.Avoid;
    l.Recovery += d.Recovery;
    l.ArmorBody += d.Armor;
    l.ArmorHead += d.Armor;
    l.ArmorArm += d.Armor;
    l.ArmorLeg += d.Armor;
    // Taken after the additions above, so both include the row's damage and armor.
    l.DamageExp = l.DamageBody;
    l.ArmorExp = l.ArmorBody;
    BasicData.CreatureByte = uint8_t(d.Animate);
    BasicData.Shape = uint16_t(d.Shape);
    MaxLife = d.Life;
    // Clamped before narrowing, since a wider table value would otherwise change in the 16-bit
    // field.
    ActionWidth = int16_t(std::clamp(d.ActionWidth, -32768, 32767));
    SoundNormal = d.SoundNormal.SoundNumber;
    SoundAttack = d.SoundAttack.SoundNumber;
    SoundDie = d.SoundDie.SoundNumber;
    SoundStructed = d.SoundStructed.SoundNumber;
}

// A non-zero id replaces whatever the guard was doing, be it following, resting or standing, with
// an attack; 0 drops it back to LS_NONE. Its own id is ignored, so it can't be set on itself.
void TGuildNpc::SetTarget(int32_t id) {
    if (id == BasicData.Id) return;
    target_ = id;
    LifeState = id != 0 ? LS_ATTACK : LS_NONE;
}

bool TGuildNpc::IsOfficer(std::string_view name) const { return stone_ && stone_->IsGuildOfficer(name); }

std::string TGuildNpc::GuildNameOfStone() const { return stone_ ? stone_->GuildName() : std::string(); }

bool TGuildNpc::IsOwnGuildGuard(const TBasicObject* object) const {
    const auto* other = dynamic_cast<const TGuildNpc*>(object);
    // Guards of two different stones still count as one side when the stones carry the same guild
    // name. A guard without a stone matches nobody.
    return other && other->stone_ && stone_ &&
           (other->stone_ == stone_ || other->GuildNameOfStone() == GuildNameOfStone());
}

void TGuildNpc::StartProcess() {
    TLifeObject::StartProcess();
    // Starting always gives full life; MoveGuildNpc therefore registers the guard directly instead
    // of coming through here.
    Life = MaxLife;
    BasicData.MotionKind = kPlacedMotion;
    RegisterOnMap(false);
}

void TGuildNpc::EndProcess() {
    if (!boReg) return;
    UnregisterFromMap();
    TLifeObject::EndProcess();
}

// Only the place changes: the guard leaves the old place and shows at the new one with its life,
// its state (a fight, a death) and its time of death as they were.
void MoveGuildNpc(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y) {
    if (!guard.boReg) {
        PlaceAt(guard, mapId, x, y);
        return;
    }
    // The guard has to leave the map while BasicData still holds the old cell and manager; PlaceAt
    // overwrites both.
    guard.UnregisterFromMap();
    PlaceAt(guard, mapId, x, y);
    guard.RegisterOnMap(false);
}

// Does not take a registered guard off its old place; for one that is on a map use MoveGuildNpc.
void SetGuildNpcPosition(TGuildNpc& guard, int32_t mapId, int32_t x, int32_t y) { PlaceAt(guard, mapId, x, y); }

// ---- field messages

int32_t TGuildNpc::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) {
    if (!IsMessageForMe(receiver, msg, s)) return -1;
    int32_t result = TLifeObject::FieldProc(receiver, msg, s, sub);
    // A 0 from the life object ends the handling here, so the cases below run only for other
    // results.
    if (result == 0) return 0;
    switch (msg) {
    case FM_SAY: HearSay(s, sub.Text); break;
    case FM_STRUCTED:
        // The sender of this message is the one who was struck, and only blows to the guard itself
        // matter.
        if (s.Id != BasicData.Id) break;
        if (Life <= 0) {
            SetTarget(0);
        } else if (data_ && data_->boProtecter) {
            TBasicObject* attacker = GetViewObjectById(sub.AttackerId);
            // Striking back spares only guards of the same guild; the exemption for officers in
            // GuardAttack does not apply to a blow received.
            if (attacker && !IsOwnGuildGuard(attacker)) SetTarget(sub.AttackerId);
        }
        break;
    case FM_CHANGEFEATURE:
        // The target's death is learned from its change of feature. This also ends following, as
        // the followed player's id is kept in target_ too.
        if (s.Id == target_ && s.State == kStateDead) SetTarget(0);
        break;
    case FM_ADDATTACKEXP:
        if (boTeacher) TrainGuildMagic(sub.ExpData.Exp);
        break;
    case FM_GUARDATTACK:
        // A dead guard takes no order and leaves the life object's answer as it is.
        if (Life > 0) result = GuardAttack(sub, result);
        break;
    case FM_KILL:
        Life = 0;
        CommandChangeCharState(kStateDead, s);
        break;
    default:
        // Area damage was taken once by the life object's own handling, dead guards included.
        break;
    }
    return result;
}

// Answers 0 when the order is settled here, -1 when the target is out of view, and otherwise
// passes the given result through.
int32_t TGuildNpc::GuardAttack(TSubData& sub, int32_t result) {
    if (sub.TargetId == 0) {
        SetTarget(0);
        return result;
    }
    // A guard already fighting keeps its present target.
    if (LifeState == LS_ATTACK) return result;
    TBasicObject* target = GetViewObjectById(sub.TargetId);
    if (!target) return -1;
    // The master and his officers are never attacked, yet the answer stops the stone's call
    // for further guards.
    const bool officer = target->BasicData.Race == RACE_USER && IsOfficer(GetFixedText(target->BasicData.Name));
    if (!officer && !IsOwnGuildGuard(target)) SetTarget(sub.TargetId);
    return 0;
}

void TGuildNpc::TrainGuildMagic(int32_t exp) {
    const int32_t oldLevel = GuildMagic.SkillLevel;
    // One gain counts for at most three times the level's maximum: if that is 1000, an exp of 5000
    // adds 3000. The sums are done in 64 bits and saturated, so the total can't wrap.
    const int64_t cap = 3 * int64_t(GetLevelMaxExpGain(oldLevel));
    const int64_t gain = std::min<int64_t>(exp, cap);
    GuildMagic.SkillExp = SaturateI32(int64_t(GuildMagic.SkillExp) + gain);
    GuildMagic.SkillLevel = GetLevel(GuildMagic.SkillExp);
    // Spoken only when the new level is a multiple of ten: 1199 to 1200 is announced, 1200 to 1201
    // is not.
    if (GuildMagic.SkillLevel != oldLevel && GuildMagic.SkillLevel % 10 == 0)
        Say(GetLevelString(GuildMagic.SkillLevel));
}

// ---- behaviour

void TGuildNpc::Update(uint32_t curTick) {
    TLifeObject::Update(curTick);
    // The base update runs on every call, the thinking at most once per 20 ticks. Step times are
    // checked only then: after a step at tick 0, the 35-tick chase delay is seen as over at tick
    // 40, not 36.
    if (TickElapsed(curTick, LastThinkTick) < kThinkInterval) return;
    LastThinkTick = curTick;
    Think(curTick);
}

void TGuildNpc::Think(uint32_t curTick) {
    if (BasicData.State == kStateDead) {
        // Once boAllowDelete is set, HearSay ignores orders as well.
        if (TickElapsed(curTick, DieTick) > kRecycleTicks) boAllowDelete = 1;
        return;
    }
    switch (LifeState) {
    case LS_NONE:
    case LS_GUARD_REST: Wander(curTick); break;
    case LS_ATTACK: Chase(curTick, kChaseStepTicks, 1); break;
    case LS_GUARD_FOLLOW: Chase(curTick, kFollowStepTicks, 3); break;
    // LS_GUARD_STOP lands here: the guard stands still until an order or a blow changes its state.
    default: break;
    }
}

void TGuildNpc::Wander(uint32_t curTick) {
    if (TickElapsed(curTick, LastWanderTick) > kNewWanderPointTicks) {
        LastWanderTick = curTick;
        const int32_t width = ActionWidth;
        // Subtracting half the width centres the draw on the rest point: with width 10, a draw of
        // 0 gives RestX - 5 and a draw of 9 gives RestX + 4.
        WanderX = RestX + RandomInt(width) - width / 2;
        WanderY = RestY + RandomInt(width) - width / 2;
        return;
    }
    if (TickElapsed(curTick, LastStepTick) > kWanderStepTicks) {
        GotoXyStep(WanderX, WanderY);
        LastStepTick = curTick;
    }
}

// Attack (a target next to it is struck) and follow (it stays `nearest` cells off).
void TGuildNpc::Chase(uint32_t curTick, uint32_t stepTicks, int32_t nearest) {
    TBasicObject* target = GetViewObjectById(target_);
    // A target out of view ends both the attack and the following, and the guard goes back to
    // wandering round its rest point.
    if (!target) {
        LifeState = LS_NONE;
        return;
    }
    const int32_t dx = int32_t(target->BasicData.X) - BasicData.X, dy = int32_t(target->BasicData.Y) - BasicData.Y;
    // The larger of the two offsets, so a diagonal neighbour (dx 1, dy -1) is at distance 1 and
    // can be struck.
    const int32_t distance = std::max(std::abs(dx), std::abs(dy));
    if (LifeState == LS_ATTACK && distance == 1) {
        const int32_t dir = GetViewDirection(BasicData.X, BasicData.Y, target->BasicData.X, target->BasicData.Y);
        if (BasicData.Dir != dir) CommandTurn(dir);
        CommandHit(curTick);
        return;
    }
    // With nearest 3, a follower stands at distance 2 and steps again at 3. An attacker sharing
    // the target's cell does not step.
    if (distance < nearest || (LifeState == LS_ATTACK && distance <= 1)) return;
    if (TickElapsed(curTick, LastStepTick) > stepTicks) {
        GotoXyStep(target->BasicData.X, target->BasicData.Y);
        LastStepTick = curTick;
    }
}

// ---- spoken commands

void TGuildNpc::HearSay(TBasicData& s, std::string_view line) {
    if (boAllowDelete || IsFromSelf(s) || LifeState == LS_ESCAPE) return;
    // A fighting guard is deaf to orders unless what it attacks is its own stone.
    if (LifeState == LS_ATTACK && !(stone_ && target_ == stone_->BasicData.Id)) return;
    std::string f1, f2, f3;
    if (!MatchesGuildLine(line, K("%s: "), 1, f1, f2, f3)) return;
    const std::string speaker = GuildLineSpeaker(s, f1);
    if (speaker.empty()) return;
    if (!IsOfficer(speaker) && GuildLineSysopLevel(s) < kGameMasterLevel) return;

    if (MatchesGuildLine(line, K("%s: 문파무공을 %s님에게 전수한다"), 2, f1, f2, f3)) {
        // This sentence names no guard, so the teacher flag picks who answers; the other orders
        // are taken only by the guard whose name is in the second field.
        if (boTeacher) Teach(f2);
        return;
    }
    if (MatchesGuildLine(line, K("%s: %s의 이름은 %s이다"), 3, f1, f2, f3)) {
        if (f2 == guardName_) Rename(f3);
        return;
    }
    if (MatchesGuildLine(line, K("%s: %s의 위치는 여기다"), 2, f1, f2, f3)) {
        if (f2 != guardName_) return;
        if (Maper && Maper->IsNearBlockBit(BasicData.X, BasicData.Y)) {
            Say(T(K("이곳에 위치를 지정할 수 없습니다")));
            return;
        }
        // Only the post moves; the guard goes on wandering round its old rest point.
        PostX = BasicData.X;
        PostY = BasicData.Y;
        Say(T(K("저는 여기에서 시작됩니다.")));
        return;
    }
    // The two spellings of each order differ in the particle the guard's name takes.
    const auto ordered = [&](std::string_view withEun, std::string_view withNeun) {
        // The second spelling is tried only if the first fails, so f2 comes from the one that
        // matched.
        return (MatchesGuildLine(line, withEun, 2, f1, f2, f3) || MatchesGuildLine(line, withNeun, 2, f1, f2, f3));
    };
    const auto leaveWandering = [&] {
        if (BasicData.State == kStateWandering) {
            BasicData.State = 0;
            SendChangeFeature();
        }
    };
    if (ordered(K("%s: %s은 따라온다"), K("%s: %s는 따라온다"))) {
        if (f2 != guardName_) return;
        leaveWandering();
        // Set directly, because SetTarget would turn the order into an attack on the speaker.
        target_ = s.Id;
        LifeState = LS_GUARD_FOLLOW;
        return;
    }
    if (ordered(K("%s: %s은 정지한다"), K("%s: %s는 정지한다"))) {
        if (f2 == guardName_) LifeState = LS_GUARD_STOP;
        return;
    }
    if (ordered(K("%s: %s은 휴식한다"), K("%s: %s는 휴식한다"))) {
        if (f2 != guardName_) return;
        leaveWandering();
        // Later wander points are drawn round this cell.
        RestX = BasicData.X;
        RestY = BasicData.Y;
        LifeState = LS_GUARD_REST;
        Say(T(K("저는 여기에서 휴식합니다.")));
    }
}

// Each refusal is spoken and leaves the guard's training untouched; only a successful lesson uses
// it up.
void TGuildNpc::Teach(std::string_view userName) {
    TBasicObject* object = GuildViewObjectByName(*this, userName);
    if (!object) {
        Say(TranslateFormat(K("%s님은 없습니다."), {userName}));
        return;
    }
    auto* user = dynamic_cast<TUser*>(object);
    if (!user) {
        Say(TranslateFormat(K("%s님은 사용자가 아닙니다."), {userName}));
        return;
    }
    // Checked before the comparison, so that a player without a guild can't match a stone whose
    // name is empty.
    if (user->GuildName.empty()) {
        Say(T(K("문원이 아닙니다.")));
        return;
    }
    if (user->GuildName != GuildNameOfStone()) {
        Say(TranslateFormat(K("%s님은 다른문파 입니다."), {userName}));
        return;
    }
    if (GuildMagic.Name.Str().empty()) {
        Say(T(K("문파무공이 없습니다.")));
        return;
    }
    if (GuildMagic.SkillLevel < kTeachLevel) {
        Say(T(K("저의 수련도가 부족합니다.")));
        return;
    }
    TMagicData magic;
    // The pupil gets the art as looked up by name, not the guard's own trained copy.
    if (!MagicClass->GetMagicData(GuildMagic.Name.Str(), magic, 0) || !user->AddMagic(magic)) {
        Say(T(K("문파무공을 전수를 실패했습니다.")));
        return;
    }
    Say(T(K("문파무공을 전수 했습니다.")));
    // The level is derived from the cleared experience so that the two agree; the guard has to
    // train up to kTeachLevel again before the next lesson.
    GuildMagic.SkillExp = 0;
    GuildMagic.SkillLevel = GetLevel(0);
}

void TGuildNpc::Rename(std::string_view newName) {
    if (stone_ && stone_->IsGuildNpcName(newName)) {
        Say(T(K("이미 같은 이름이 있습니다.")));
        return;
    }
    if (!IsValidNameChars(newName) || newName.size() < kMinGuardName || newName.size() > kMaxGuardName) {
        Say(T(K("이름이 잘못되었습니다.")));
        return;
    }
    // The stone finds its entry by the old name, so this has to run before guardName_ is
    // overwritten.
    if (stone_) stone_->ChangeGuildNpcName(guardName_, newName);
    SetGuardName(newName);
    SendChangeProperty();
    Say(TranslateFormat(K("저의 이름은 %s가 되었습니다."), {newName}));
}
