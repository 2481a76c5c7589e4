/*
 * Decides what a creature does on each think, with one handler per behaviour state. The state
 * itself lives in the owner: the target setters and the handlers change it, and so choose which
 * handler runs next. Targets are held as ids and looked up in the owner's view when needed, so one
 * that has gone is simply not found. Ids waiting in the pending fields become an attack or an
 * escape when the idle handler runs. A group joins a boss's member list to each member's Boss
 * pointer, and targets are taken and dropped across that link. Several states share PointX and
 * PointY as their destination and LastStepTick as their pace.
 */
#include "creatures/uAttackSkill.h"

#include "creatures/uLifeObj.h"
#include "frame/SVLog.h"
#include "platform/Random.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "world/DynamicObj.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

// Intervals of the handlers, in ticks.
constexpr uint32_t kNpcWanderSpan = 3000;
constexpr uint32_t kMonsterWanderSpan = 2000;
constexpr uint32_t kNpcIdleStep = 200;
constexpr uint32_t kNpcAttackStep = 50;
constexpr uint32_t kRetargetSpan = 1000;
constexpr uint32_t kBattleMagicSpan = 500;
constexpr uint32_t kApproachSpan = 1000;
constexpr uint32_t kMovePointSpan = 1500;
constexpr int32_t kVolleyShots = 5;
// Above kVolleyShots on purpose of the range test in ShootOrClose: of these ten shots, the first
// five (10 down to 6 left) may be fired at any distance, the rest under the usual range rule.
constexpr int32_t kLongVolleyShots = 10;
constexpr int32_t kEscapeTries = 10;
// Basic-data state bytes: a corpse, and an object hidden from sight.
constexpr uint8_t kStateDead = 3;
constexpr uint8_t kStateHidden = 6;

bool IsUser(const TBasicObject* object) { return object->BasicData.Race == RACE_USER; }

// A user whose action state is dead, or a creature lying as a corpse.
bool IsDeadObject(const TBasicObject* object) {
    if (IsUser(object)) {
        auto user = dynamic_cast<const TUserObject*>(object);
        return user && user->GetActionState() == AS_DEAD;
    }
    // An object that is neither a user nor a creature fails the cast and counts as alive.
    auto life = dynamic_cast<const TLifeObject*>(object);
    return life && life->GetLifeState() == LS_DIE;
}

bool IsHiddenObject(const TBasicObject* object) {
    return object->BasicData.Hidden != 0 || object->BasicData.State == kStateHidden;
}

// The users stand at the head of a view list.
size_t LeadingUserCount(const std::vector<TBasicObject*>& view) {
    size_t n = 0;
    while (n < view.size() && IsUser(view[n])) ++n;
    return n;
}

int32_t DistanceTo(const TBasicObject* a, const TBasicObject* b) {
    return GetLargeLength(a->BasicData.X, a->BasicData.Y, b->BasicData.X, b->BasicData.Y);
}

bool IsFacing(const TBasicObject* self, int32_t x, int32_t y) {
    return self->BasicData.Dir == GetViewDirection(self->BasicData.X, self->BasicData.Y, x, y);
}

bool StepDue(const TLifeObject* owner, uint32_t now, uint32_t interval) {
    return TickElapsed(now, owner->LastStepTick) >= interval;
}

// A negative speed becomes 0, a step on every think; cast unclamped it would be a huge interval
// and the creature would hardly ever step.
uint32_t WalkInterval(const TLifeObject* owner) { return uint32_t(std::max(owner->WalkSpeed, 0)); }

// One point around a centre, within +-width/2 (a width of 0 or less gives the centre).
int32_t WanderCoordinate(int32_t centre, int32_t width) { return centre + RandomInt(width) - width / 2; }

}  // namespace

// ---- TGroupSkill ------------------------------------------------------------------------------

void TGroupSkill::AddMember(TLifeObject* member) {
    // Null, the boss itself and a member already listed are ignored, so one RemoveMember is enough
    // to undo any number of adds.
    if (!member || member == Boss) return;
    if (std::find(Members.begin(), Members.end(), member) == Members.end()) Members.push_back(member);
}

void TGroupSkill::RemoveMember(TLifeObject* member) {
    Members.erase(std::remove(Members.begin(), Members.end(), member), Members.end());
}

void TGroupSkill::ReleaseMembers() {
    std::vector<TLifeObject*> members;
    // The list is emptied first and each Boss pointer cleared directly, not through LeaveBoss,
    // which would come back to erase from this list. A member that already has another boss keeps
    // it.
    members.swap(Members);
    for (TLifeObject* member : members)
        if (TAttackSkill* skill = member->GetAttackSkill(); skill && skill->Boss == Boss) skill->Boss = nullptr;
}

void TGroupSkill::SetTarget(int32_t id) {
    // A member's help target may make it hand the target on; walk a copy.
    std::vector<TLifeObject*> members = Members;
    for (TLifeObject* member : members)
        if (TAttackSkill* skill = member->GetAttackSkill()) skill->SetHelpTarget(id);
}

void TGroupSkill::CancelTarget(int32_t id) {
    // Dropping a member's own target can start this same walk again through its boss. It ends
    // because each member clears Target before passing the cancel on, and so no longer matches.
    std::vector<TLifeObject*> members = Members;
    for (TLifeObject* member : members)
        if (TAttackSkill* skill = member->GetAttackSkill(); skill && skill->Target == id) skill->SetTarget(0);
}

// ---- TAttackSkill: links ----------------------------------------------------------------------

TAttackSkill::TAttackSkill(TLifeObject* owner) : Owner(owner) {}

TAttackSkill::~TAttackSkill() {
    LeaveBoss();
    // A guarded object is still listed (it lets its guardians go when it leaves its list).
    if (auto* object = dynamic_cast<TDynamicObject*>(DynamicObject)) object->RemoveGuardian(Owner);
    DynamicObject = nullptr;
    // Members hold a bare pointer to this owner, which must be cleared before the owner goes;
    // their own LeaveBoss would otherwise follow it later.
    if (Group) Group->ReleaseMembers();
    Group.reset();
}

// The two sides of a group link are made and undone together, so that neither side can keep
// a creature that has gone: a boss is only taken when its AI can list this member.
void TAttackSkill::SetBoss(TLifeObject* boss) {
    if (boss == Boss) return;
    // The old link goes before the new boss is checked, so null, the owner itself or a creature
    // without an attack skill all leave this one without a boss.
    LeaveBoss();
    TAttackSkill* bossSkill = boss && boss != Owner ? boss->GetAttackSkill() : nullptr;
    if (!bossSkill || !Owner) return;
    Boss = boss;
    bossSkill->CreateGroup();
    bossSkill->Group->AddMember(Owner);
}

void TAttackSkill::LeaveBoss() {
    if (!Boss) return;
    if (TAttackSkill* bossSkill = Boss->GetAttackSkill(); bossSkill && Owner) bossSkill->RemoveGroupMember(Owner);
    Boss = nullptr;
}

void TAttackSkill::CreateGroup() {
    if (!Group) Group = std::make_unique<TGroupSkill>(Owner);
}

void TAttackSkill::AddGroupMember(TLifeObject* member) {
    TAttackSkill* memberSkill = member && member != Owner ? member->GetAttackSkill() : nullptr;
    if (!memberSkill || !Owner) return;
    // Goes through the member's SetBoss, which leaves its former boss and then lists it in this
    // group, so both sides are set by one path.
    if (memberSkill->Boss != Owner) memberSkill->SetBoss(Owner);
}

void TAttackSkill::RemoveGroupMember(TLifeObject* member) {
    // Takes the member off the list only; its Boss pointer is cleared by LeaveBoss, which calls
    // this.
    if (Group) Group->RemoveMember(member);
}

// ---- TAttackSkill: targets --------------------------------------------------------------------

void TAttackSkill::SetTarget(int32_t id) {
    if (!Owner) return;
    uint8_t state = Owner->GetLifeState();
    if (state == LS_DIE || state == LS_INIT || state == LS_FOLLOW || Owner->BasicData.State == kStateDead) return;
    if (id == Owner->BasicData.Id) return;

    if (id == 0) {
        int32_t dropped = Target;
        // Cleared first: the group-wide cancel comes back to every member holding it.
        Target = 0;
        Owner->SetLifeState(LS_NONE);
        // Only a target the creature chose itself is cancelled for the whole group, and only under
        // a monster boss. One taken as help is dropped by this member alone.
        if (dropped != 0 && boOwnTarget && Boss && Boss->BasicData.Race == RACE_MONSTER)
            if (TAttackSkill* bossSkill = Boss->GetAttackSkill()) bossSkill->CancelGroupTarget(dropped);
        return;
    }

    Owner->ClearAutoMode();
    boOwnTarget = 1;
    TargetTick = TickClock::Ticks();
    Target = id;
    Owner->SetLifeState(LS_ATTACK);

    // The target is shared only while this creature can see it; otherwise it is kept without
    // telling the group.
    TBasicObject* target = Owner->GetViewObjectById(id);
    if (Group && target) Group->SetTarget(id);
    if (Boss) {
        TAttackSkill* bossSkill = Boss->GetAttackSkill();
        // The comparison with the boss's target stops the echo. The boss takes id as a help target
        // and passes it to its members, this one included, where SetHelpTarget returns because
        // Target is already id.
        if (bossSkill && bossSkill->Target != id && target && !IsDeadObject(target) && bossSkill->Group)
            bossSkill->SetGroupTarget(id);
    }
}

void TAttackSkill::SetHelpTarget(int32_t id) {
    if (!Owner) return;
    uint8_t state = Owner->GetLifeState();
    if (state == LS_DIE || state == LS_INIT || Owner->BasicData.State == kStateDead) return;
    if (id == 0 || id == Owner->BasicData.Id || id == Target) return;
    Target = id;
    // Marks the target as borrowed, so dropping it later does not cancel it for the group. The
    // state set next walks toward the stored point until the target comes into view.
    boOwnTarget = 0;
    Owner->SetLifeState(LS_MOVEATTACK);
}

void TAttackSkill::SetGroupTarget(int32_t id) {
    if (id == 0) return;
    if (id != Target) SetHelpTarget(id);
    if (Group) Group->SetTarget(id);
}

void TAttackSkill::CancelGroupTarget(int32_t id) {
    if (Group) Group->CancelTarget(id);
}

void TAttackSkill::SetEscapeTarget(int32_t id) {
    if (!Owner || id == Owner->BasicData.Id) return;
    Target = id;
    Owner->SetLifeState(LS_ESCAPE);
    TBasicObject* attacker = Owner->GetViewObjectById(id);
    // With the attacker out of view there is nothing to measure from, so the escape ends at once;
    // Target keeps the id.
    if (!attacker) {
        Owner->SetLifeState(LS_NONE);
        return;
    }
    const int32_t ownX = Owner->BasicData.X, ownY = Owner->BasicData.Y;
    int32_t bestX = ownX, bestY = ownY, best = 0;
    for (int32_t i = 0; i < kEscapeTries; ++i) {
        // Draws from 6 cells below to 5 above: at X 100, from 94 to 105. Of ten draws the walkable
        // cell farthest from the attacker wins.
        int32_t x = ownX - 6 + RandomInt(12);
        int32_t y = ownY - 6 + RandomInt(12);
        if (!Owner->Maper || !Owner->Maper->IsMoveable(x, y)) continue;
        int32_t d = GetLargeLength(x, y, attacker->BasicData.X, attacker->BasicData.Y);
        if (d > best) {
            best = d;
            bestX = x;
            bestY = y;
        }
    }
    // When no draw won, PointX and PointY keep their former values.
    if (bestX != ownX || bestY != ownY) {
        PointX = bestX;
        PointY = bestY;
    }
}

void TAttackSkill::SetFollowName(std::string_view name) {
    if (!Owner || Owner->GetLifeState() == LS_DIE) return;
    FollowName = std::string(name);
    // An empty name leaves the state alone; a creature already following then finds no user in
    // ProcessFollow and ends the follow there.
    if (!FollowName.empty()) Owner->SetLifeState(LS_FOLLOW);
}

void TAttackSkill::SetMovePoint(int32_t objectId, int32_t x, int32_t y, uint8_t state) {
    // ProcessMovePoint measures its time limit from this stamp. The saved state is restored only
    // on arrival, not when the time runs out.
    PointTick = TickClock::Ticks();
    PointObject = objectId;
    PointX = x;
    PointY = y;
    SavedState = state;
}

void TAttackSkill::SetAttackMagic(const TMagicData& magic) {
    AttackMagic = magic;
    // A fresh volley, but Ready and VolleyEndTick stay, so a pause already running goes on with
    // the new length.
    ShotsLeft = kVolleyShots;
    VolleyPause = magic.MagicType == 5 ? 500 : 300;
}

// ---- TAttackSkill: handlers -------------------------------------------------------------------

namespace {

// Runs one sub-step of the idle handler; a fault is logged with its number and the creature's
// basic data, and ends the think.
template <class Step>
bool GuardIdleStep(TLifeObject* owner, int number, Step&& step) {
    // Either kind of exception falls through to the log below. Whatever the step changed before it
    // threw stays changed.
    try {
        step();
        return true;
    } catch (const std::exception&) {
    } catch (...) {
    }
    WriteLogInfo("AttackProcessNone failed_" + std::to_string(number));
    uint8_t dump[BasicDataLayout::kSize];
    WriteBasicData(owner->BasicData, dump, sizeof dump);
    WriteDumpInfo("AttackProcessNone", dump, sizeof dump);
    return false;
}

}  // namespace

int32_t TAttackSkill::AttackProcessNone(uint32_t curTick) {
    if (!Owner) return -1;
    int32_t result = -1;

    if (Owner->BasicData.Race == RACE_NPC) {
        // For 3000 ticks the NPC walks toward its point, a step at most every 200; the first think
        // after that only draws a new point.
        if (TickElapsed(curTick, WanderTick) <= kNpcWanderSpan) {
            if (StepDue(Owner, curTick, kNpcIdleStep))
                GuardIdleStep(Owner, 6, [&] { result = Walk(curTick, PointX, PointY); });
        } else {
            GuardIdleStep(Owner, 6, [&] {
                WanderTick = curTick;
                // WanderTick is already stamped, so a busy NPC keeps its old point and is asked
                // again only after another full span.
                if (Owner->IsAutoMode() || Owner->IsWorkMoving()) return;
                // With StartX 100 and ActionWidth 10 the point lies from 95 to 104. The centre is
                // the start place, not the present one, so wandering does not drift away.
                PointX = WanderCoordinate(int32_t(Owner->StartX), Owner->ActionWidth);
                PointY = WanderCoordinate(int32_t(Owner->StartY), Owner->ActionWidth);
            });
        }
        return result;
    }

    if (!boAttack) PendingSighted = PendingAttacker = 0;
    // Life equal to EscapeLife already counts as weak. A sighted id goes before an attacker's; a
    // strong creature takes it only with boAutoAttack, while a weak one flees from it regardless.
    const bool strong = Owner->Life > EscapeLife;

    if (boAutoAttack && strong && PendingSighted) {
        GuardIdleStep(Owner, 1, [&] {
            // The pending id is cleared after the call, so if the call throws it is still there
            // for the next think.
            SetTarget(PendingSighted);
            PendingSighted = 0;
        });
    } else if (strong && PendingAttacker) {
        GuardIdleStep(Owner, 2, [&] {
            SetTarget(PendingAttacker);
            PendingAttacker = 0;
        });
    } else if (!strong && PendingSighted) {
        GuardIdleStep(Owner, 3, [&] {
            SetEscapeTarget(PendingSighted);
            PendingSighted = 0;
        });
    } else if (!strong && PendingAttacker) {
        GuardIdleStep(Owner, 4, [&] {
            SetEscapeTarget(PendingAttacker);
            PendingAttacker = 0;
        });
    } else if (TickElapsed(curTick, WanderTick) > kMonsterWanderSpan) {
        GuardIdleStep(Owner, 5, [&] {
            WanderTick = curTick;
            int32_t cx = int32_t(Owner->StartX), cy = int32_t(Owner->StartY);
            // Members wander around where their boss stands now, which keeps the group moving with
            // it.
            if (Boss) {
                cx = Boss->BasicData.X;
                cy = Boss->BasicData.Y;
            }
            PointX = WanderCoordinate(cx, Owner->ActionWidth);
            PointY = WanderCoordinate(cy, Owner->ActionWidth);
            Owner->PlaySound(Owner->SoundNormal);
        });
    } else if (StepDue(Owner, curTick, 2 * WalkInterval(Owner))) {
        const bool path = Owner->Virtue >= TLifeObject::kPathWalkVirtue;
        // The flag only chooses the number logged on a fault; the walk is the same call.
        GuardIdleStep(Owner, path ? 7 : 8, [&] { result = Walk(curTick, PointX, PointY); });
    }
    return result;
}

void TAttackSkill::ProcessEscape(uint32_t curTick) {
    if (!Owner || Owner->BasicData.Race == RACE_NPC) return;
    // The span counts from WanderTick, which the idle handler also stamps; taking an escape target
    // does not restart it.
    if (TickElapsed(curTick, WanderTick) > kMonsterWanderSpan) {
        WanderTick = curTick;
        Owner->SetLifeState(LS_NONE);
        return;
    }
    if (!StepDue(Owner, curTick, WalkInterval(Owner))) return;
    WalkGreedy(curTick, PointX, PointY);
    if (Owner->BasicData.X == PointX && Owner->BasicData.Y == PointY) Owner->SetLifeState(LS_NONE);
}

int32_t TAttackSkill::Walk(uint32_t curTick, int32_t x, int32_t y) {
    int32_t result = Owner->StepToward(x, y);
    // Stamped whatever the step returned, so a blocked creature waits a full interval before it
    // tries again.
    Owner->LastStepTick = curTick;
    return result;
}

int32_t TAttackSkill::WalkGreedy(uint32_t curTick, int32_t x, int32_t y) {
    int32_t result = Owner->GotoXyStep(x, y);
    Owner->LastStepTick = curTick;
    return result;
}

void TAttackSkill::TurnAndSwing(uint32_t curTick, TBasicObject* target) {
    int32_t dir = GetViewDirection(Owner->BasicData.X, Owner->BasicData.Y, target->BasicData.X, target->BasicData.Y);
    // Turns and hits in the same think, unlike the melee in ShootOrClose, where a turn uses up the
    // think.
    if (Owner->BasicData.Dir != dir) Owner->CommandTurn(dir);
    Owner->CommandHit(curTick);
}

void TAttackSkill::WalkToApproachPoint(uint32_t curTick, const TBasicObject* target) {
    uint16_t x = 0, y = 0;
    GetApproachPoint4(Owner->BasicData.X, Owner->BasicData.Y, target->BasicData.X, target->BasicData.Y, x, y);
    if (Owner->Maper && !Owner->Maper->IsMoveable(x, y)) Owner->Maper->GetMoveableXy(x, y);
    Walk(curTick, x, y);
}

// A shooter (type 5 or 11) alternates between volleys while Ready is set and a pause while it is
// not. In the pause type 5 fights hand to hand like a non-shooter, and type 11 holds its place.
void TAttackSkill::ShootOrClose(uint32_t curTick, TBasicObject* target, bool following) {
    const int32_t dist = DistanceTo(Owner, target);
    const int32_t type = AttackMagic.MagicType;
    const bool shooter = type == 5 || type == 11;
    const int32_t tx = target->BasicData.X, ty = target->BasicData.Y;

    if (!shooter || !Ready) {
        if (type != 11) {
            if (dist <= 1) {
                if (IsFacing(Owner, tx, ty)) Owner->CommandHit(curTick);
                else Owner->CommandTurn(GetViewDirection(Owner->BasicData.X, Owner->BasicData.Y, tx, ty));
            } else if (StepDue(Owner, curTick, WalkInterval(Owner))) {
                Walk(curTick, tx, ty);
            }
        }
        if (TickElapsed(curTick, VolleyEndTick) > uint32_t(std::max(VolleyPause, 0))) {
            Ready = 1;
            // Starts the time allowed for finding a shooting distance; a follower has no such
            // limit.
            if (!following) ApproachTick = curTick;
        }
        return;
    }

    const bool inRange = dist >= 3 && dist <= 5;
    // Shots normally need a distance of 3 to 5. A follower may fire its last two from anywhere,
    // and an attacker may while more than five are left, as after a long volley is granted.
    if ((following ? ShotsLeft < 3 : ShotsLeft > kVolleyShots) || inRange) {
        if (!IsFacing(Owner, tx, ty)) {
            Owner->CommandTurn(GetViewDirection(Owner->BasicData.X, Owner->BasicData.Y, tx, ty));
            return;
        }
        // A refused shot is not counted and is tried again on the next think.
        if (!Owner->CommandBow(AttackMagic, target)) return;
        if (--ShotsLeft <= 0) {
            Ready = 0;
            ShotsLeft = kVolleyShots;
            VolleyEndTick = curTick;
        }
        return;
    }

    // Too long without reaching a shooting distance: a long volley is granted, to start once Ready
    // returns. VolleyEndTick is not stamped, so the pause counts from the last volley and may
    // already be over.
    if (!following && TickElapsed(curTick, ApproachTick) > kApproachSpan) {
        Ready = 0;
        ShotsLeft = kLongVolleyShots;
        return;
    }
    // The range test has failed, so the distance is either above 5, and the shooter closes in, or
    // below 3, and it makes for an approach point.
    if (dist > 5) Walk(curTick, tx, ty);
    else WalkToApproachPoint(curTick, target);
}

bool TAttackSkill::ProcessAttack(uint32_t curTick) {
    if (!Owner) return true;

    if (AttackType == 1 && TickElapsed(curTick, TargetTick) >= kRetargetSpan) {
        std::vector<TBasicObject*> view = Owner->ViewObjects();
        size_t users = LeadingUserCount(view);
        // With three users in view k is 0 to 3, and 3 keeps the present target.
        size_t k = size_t(RandomInt(int32_t(users) + 1));
        // k == users names the first entry behind the users, or none at all.
        if (k < users && k < view.size()) {
            TBasicObject* pick = view[k];
            if (pick->BasicData.Id != Target && !IsDeadObject(pick)) SetTarget(pick->BasicData.Id);
        }
        // Stamped even when the draw changed nothing; otherwise a new draw would follow on every
        // think.
        TargetTick = curTick;
    }

    if (Owner->boBattle && TickElapsed(curTick, MagicPickTick) >= kBattleMagicSpan) {
        MagicPickTick = curTick;
        std::string viewName;
        if (Owner->PickBattleMagic(viewName)) Owner->SayUseMagic(viewName);
    }

    TBasicObject* target = Target ? Owner->GetViewObjectById(Target, TargetSlot) : nullptr;
    // A hidden target is lost too, unless the owner has special kind 10.
    const bool lost = !target || IsDeadObject(target) || (IsHiddenObject(target) && !Owner->HasSpecialKind(10));

    if (!lost) {
        if (Owner->BasicData.Race == RACE_NPC) {
            if (DistanceTo(Owner, target) <= 1) TurnAndSwing(curTick, target);
            else if (StepDue(Owner, curTick, kNpcAttackStep)) Walk(curTick, target->BasicData.X, target->BasicData.Y);
            return true;
        }
        // Checked on each think with a live target, before any blow, so a monster hurt down to the
        // limit breaks off the fight. The escape setter changes the state itself.
        if (Owner->Life <= EscapeLife) {
            SetEscapeTarget(Target);
            return true;
        }
        ShootOrClose(curTick, target, false);
        return true;
    }

    // A clone keeps its target and state even when the target is lost.
    if (Owner->boClone) return true;
    if (AttackType == 1) {
        std::vector<TBasicObject*> view = Owner->ViewObjects();
        size_t users = LeadingUserCount(view);
        for (size_t i = 0; i < users; ++i)
            if (!IsDeadObject(view[i])) {
                SetTarget(view[i]->BasicData.Id);
                return true;
            }
    }
    // Returns to idle and, if the target was the creature's own, cancels it for the group under a
    // monster boss.
    SetTarget(0);
    return false;
}

void TAttackSkill::ProcessMoveAttack(uint32_t curTick) {
    if (!Owner) return;
    // Once the target is in view the attack state takes over from the next think. Until then its
    // place is unknown, so the walk goes to the stored point.
    if (Target && Owner->GetViewObjectById(Target, TargetSlot)) {
        Owner->SetLifeState(LS_ATTACK);
        return;
    }
    uint32_t interval = Owner->BasicData.Race == RACE_NPC ? kNpcIdleStep : 2 * WalkInterval(Owner);
    if (StepDue(Owner, curTick, interval)) WalkGreedy(curTick, PointX, PointY);
}

void TAttackSkill::ProcessFollow(uint32_t curTick) {
    if (!Owner) return;
    TUser* user = !FollowName.empty() ? UserList->GetUserByName(FollowName) : nullptr;
    if (!user || user->GetActionState() == AS_DEAD || user->ServerId != Owner->ServerId) {
        FollowName.clear();
        if (boKeepAfterFollow) {
            // The state must change first: SetTarget refuses everything while the creature is
            // following.
            Owner->SetLifeState(LS_NONE);
            SetTarget(0);
        } else {
            Owner->boAllowDelete = 1;
        }
        return;
    }
    if (DistanceTo(Owner, user) <= 1) {
        TurnAndSwing(curTick, user);
        return;
    }
    ShootOrClose(curTick, user, true);
}

// Steps at the full walk interval, twice the pace of a wandering monster.
void TAttackSkill::WalkToPoint(uint32_t curTick) {
    uint32_t interval = Owner->BasicData.Race == RACE_NPC ? kNpcIdleStep : WalkInterval(Owner);
    if (StepDue(Owner, curTick, interval)) WalkGreedy(curTick, PointX, PointY);
}

void TAttackSkill::ProcessMovePoint(uint32_t curTick) {
    if (!Owner) return;
    // One cell away counts as arrival, so an occupied destination does not hold the creature until
    // the time limit.
    if (GetLargeLength(Owner->BasicData.X, Owner->BasicData.Y, PointX, PointY) <= 1) {
        ArrivalTick = curTick;
        Owner->SetLifeState(SavedState);
        return;
    }
    if (TickElapsed(curTick, PointTick) <= kMovePointSpan) {
        WalkToPoint(curTick);
        return;
    }
    ArrivalTick = curTick;
    // Out of time: the saved state is ignored, and having a target or not decides between attack
    // and idle.
    Owner->SetLifeState(Target ? LS_ATTACK : LS_NONE);
}

bool TAttackSkill::ProcessMoveTo(uint32_t curTick) {
    if (!Owner) return false;
    // Needs the exact cell, has no time limit and leaves the state to the caller.
    if (Owner->BasicData.X == PointX && Owner->BasicData.Y == PointY) {
        ArrivalTick = curTick;
        return true;
    }
    WalkToPoint(curTick);
    return false;
}

bool TAttackSkill::ProcessLineMove(uint32_t curTick, int32_t dx, int32_t dy) {
    if (!Owner) return false;
    const int32_t ownX = Owner->BasicData.X, ownY = Owner->BasicData.Y;
    // Standing on its point, the creature aims for the end of the walkable line. From (10,10) with
    // dx 1 and walkable cells up to 14, x runs to 15 and is put back to 14. If the very next cell
    // is blocked, x comes back to 10.
    if (ownX == PointX && ownY == PointY) {
        int32_t x = ownX + dx, y = ownY + dy;
        if (dx != 0 || dy != 0) {
            // Off the grid no terrain is walkable; the bound keeps a bad grid from holding the think.
            const int32_t limit = Owner->Maper ? std::max(Owner->Maper->Width(), Owner->Maper->Height()) + 1 : 0;
            for (int32_t i = 0; i < limit && Owner->Maper->IsTerrainMoveable(x, y); ++i) {
                x += dx;
                y += dy;
            }
            x -= dx;
            y -= dy;
        }
        PointX = x;
        PointY = y;
    }
    // The point can equal the own cell only when the line could not be extended, so true means the
    // end is reached.
    if (ownX == PointX && ownY == PointY) return true;
    if (Owner->BasicData.Race != RACE_MONSTER) return false;

    const int32_t dir = GetViewDirection(ownX, ownY, PointX, PointY);
    // A turn takes the whole think; the sweep and the step wait until the creature faces its way.
    if (Owner->BasicData.Dir != dir) {
        Owner->CommandTurn(dir);
        return false;
    }
    uint16_t ax = uint16_t(ownX), ay = uint16_t(ownY);
    GetNextPosition(dir, ax, ay);
    // The cell ahead and six of its neighbours; north and north-west are spared.
    static constexpr int32_t kSweep[7][2] = {{0, 0}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, -1}};
    // Runs on every think, whether or not a step is due. The sums are made in int32_t, so a
    // neighbour of column 0 is -1 and does not wrap to 65535.
    for (const auto& d : kSweep) Owner->KillObjectAt(int32_t(ax) + d[0], int32_t(ay) + d[1]);
    if (StepDue(Owner, curTick, WalkInterval(Owner))) WalkGreedy(curTick, PointX, PointY);
    return false;
}
