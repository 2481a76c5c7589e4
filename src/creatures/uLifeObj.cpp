/*
 * Runs what a non-player creature does apart from fighting: placement, its damage table, freeze,
 * leader links, single walking steps and scripted works. StartProcess and EndProcess bracket each
 * stay on the map; the first resets ticks, freeze and damage, the second cuts the links to leader
 * and members before the base class finishes. Update drives the rest, starting at most one due
 * work through ExecuteWork and then running the delayed magic hits. The walking steps decide one
 * turn or one cell per call and keep the previous cell between calls, so a route only takes shape
 * over many of them.
 */
#include "creatures/uLifeObj.h"

#include "creatures/uAttackSkill.h"
#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "world/SearchPath.h"
#include "world/uManager.h"

#include <algorithm>
#include <limits>
#include <string>

namespace {

// The trace line of a work: the creature's name, the kind's word and what follows it.
void TraceWork(const TLifeObject& o, uint8_t kind, std::string_view tail = {}) {
    WriteTrace(GetFixedText(o.BasicData.Name) + " " + std::string(WorkKindWord(kind)) + std::string(tail));
}

// A null map counts as blocked, so the walking code can ask about a cell before it has tested
// Maper.
bool Walkable(const TMaper* maper, int32_t x, int32_t y) { return maper && maper->IsMoveable(x, y); }

}  // namespace

// The clamp runs to 255, the limit of the byte, and not to 100: life 30 of 40 gives 3000 / 40 =
// 75, life 300 of 100 gives 255, and a negative life gives 0.
uint8_t LifePercentOf(int32_t life, int32_t maxLife) {
    if (maxLife <= 0) return 0;
    int64_t p = int64_t(life) * 100 / maxLife;
    return uint8_t(std::clamp<int64_t>(p, 0, 255));
}

// The lambda captures this, so the object must stay at its address for as long as attackedMagic_
// may call back. No AI is made here; GetAttackSkill returns null until AddAttackSkillAt or
// SetAttackSkill supplies one.
TLifeObject::TLifeObject()
    : attackedMagic_(std::make_unique<TAttackedMagicClass>(
          this, [this](const TAttackedMagicSlot& entry) { CommandAttackedMagic(entry); })),
      itemTable_(std::make_unique<TMopHaveItemClass>(*this)),
      magicTable_(std::make_unique<TMopHaveMagicClass>(*this)) {}

// Only unlinks: members lose their leader but live on, whereas EndProcess also marks them for
// deletion through ReleaseMember.
TLifeObject::~TLifeObject() {
    // The AI goes first, while its owner is still whole: it unhooks its group links.
    attackSkill_.reset();
    // Links both ways are plain pointers: whichever side goes first unhooks the other.
    if (memberList_)
        for (TLifeObject* m : *memberList_) m->leader_ = nullptr;
    memberList_.reset();
    // RemoveMember clears leader_ itself when it finds this creature in the list; the assignment
    // after it covers a leader that no longer lists it.
    if (leader_) leader_->RemoveMember(this);
    leader_ = nullptr;
    ClearDamageTable();
}

// The base to which a kind adds its own values. TMonster::SetBattleValues uses +=, so this has to
// run before it each time, or the previous kind's values would stay in the sums.
void TLifeObject::SetBattleDefaults() {
    LifeData.DamageBody = 55;
    LifeData.DamageHead = LifeData.DamageArm = LifeData.DamageLeg = 0;
    LifeData.ArmorBody = LifeData.ArmorHead = LifeData.ArmorArm = LifeData.ArmorLeg = 0;
    LifeData.AttackSpeed = 150;
    LifeData.Accuracy = 25;
    LifeData.Avoid = 25;
    LifeData.KeepRecovery = 70;
    LifeData.Recovery = 70;
    // SetSpawn fills Virtue from the kind's row and therefore has to come after this reset.
    Virtue = 0;
    FreezeStartTick = 0;
    FreezeLength = 0;
}

void TLifeObject::Initial(std::string_view name, std::string_view viewName) {
    TBasicObject::Initial(name, viewName);
    SetBattleDefaults();
    // From LS_INIT the first think of a monster tries to place it on the map.
    LifeState = LS_INIT;
}

// For a change of form in place. Unlike Initial it leaves the names to the caller, and it goes to
// LS_NONE with State 0, so a corpse counts as alive again without a new placement.
void TLifeObject::ResetBattleAttribs() {
    SetBattleDefaults();
    LifeState = LS_NONE;
    BasicData.State = 0;
}

bool TLifeObject::AddAttackSkillAt(int32_t x, int32_t y) {
    if (attackSkill_) return false;
    attackSkill_ = std::make_unique<TAttackSkill>(this);
    attackSkill_->PointX = x;
    attackSkill_->PointY = y;
    return true;
}

// The cell goes into BasicData only when the map accepts it, but x and y report the cell tried in
// either case; TMonster::Place needs them to clear a blocked spot.
bool TLifeObject::TrySpawnCell(bool current, int32_t& x, int32_t& y) {
    x = BasicData.X;
    y = BasicData.Y;
    if (!current) {
        // Subtracting the width turns a draw counted from 0 into an offset to either side of home:
        // with width 5 a draw of 3 gives -2 and a draw of 8 gives +3.
        x = BaseX + RandomInt(2 * SpawnWidth) - SpawnWidth;
        y = BaseY + RandomInt(2 * SpawnWidth) - SpawnWidth;
    }
    // The map comes from Manager, not from the Maper member the walking steps use; without a
    // manager no placement succeeds.
    TMaper* maper = Manager ? Manager->GetMaper() : nullptr;
    if (!maper || !maper->IsMoveable(x, y)) return false;
    BasicData.X = BasicData.NextX = uint16_t(x);
    BasicData.Y = BasicData.NextY = uint16_t(y);
    return true;
}

void TLifeObject::ShowArrival() {
    if (EffectStart != 0) ShowEffect(uint16_t(EffectStart), 1);
    PlaySound(SoundStart);
}

// The cell changes only between the two calls, so the creature ends on the old cell and starts on
// the new one. Both calls are virtual: a TMonster on the map also loses its AI here and gets a new
// one whose point is the new cell.
void TLifeObject::MoveTo(int32_t x, int32_t y) {
    EndProcess();
    BasicData.X = BasicData.NextX = uint16_t(std::clamp(x, 0, 0xFFFF));
    BasicData.Y = BasicData.NextY = uint16_t(std::clamp(y, 0, 0xFFFF));
    StartProcess();
}

void TLifeObject::ThinkFailed(std::string_view where, std::string_view name) {
    // Marked before the log text is built, so the creature goes even if logging throws.
    boAllowDelete = 1;
    WriteLogInfo(std::string(where) + " failed. Name=" + std::string(name) + " los=" + std::to_string(LifeState) +
                 " boReg=" + std::to_string(boReg));
    uint8_t dump[BasicDataLayout::kSize];
    WriteBasicData(BasicData, dump, sizeof dump);
    WriteDumpInfo(where, dump, sizeof dump);
}

void TLifeObject::StartProcess() {
    TBasicObject::StartProcess();
    const uint32_t now = CurTick();
    // StunEndTick at now lets the creature act at once, while LastThinkTick at now makes a monster
    // wait one full think interval before its first decision.
    StunEndTick = DieTick = EndTick = LastAttackTick = LastStepTick = LastThinkTick = now;
    FreezeStartTick = 0;
    FreezeLength = 0;
    LifeState = LS_NONE;
    ClearDamageTable();
    killRewardPaid_ = false;
}

void TLifeObject::EndProcess() {
    LifeState = LS_END;
    // TMonster::Think counts the regeneration interval from this tick.
    EndTick = CurTick();
    if (leader_) {
        leader_->RemoveMember(this);
        leader_ = nullptr;
    }
    if (memberList_) {
        // ReleaseMember erases from memberList_, so the loop walks a copy. Members do not outlast
        // the leader's stay: each is unlinked and marked for deletion.
        std::vector<TLifeObject*> members = *memberList_;
        for (TLifeObject* m : members) ReleaseMember(m);
        memberList_.reset();
    }
    TBasicObject::EndProcess();
}

void TLifeObject::Update(uint32_t curTick) {
    TBasicObject::Update(curTick);
    // While the box stands at WS_RUN no further work is started, however many are due.
    if (WorkBox.State != TWorkBox::WS_RUN && WorkBox.Current() && WorkBox.Current()->IsDue(curTick)) {
        // Marked before ExecuteWork, because a work that finishes at once calls WorkDone from
        // inside it.
        WorkBox.State = TWorkBox::WS_RUN;
        // The work may finish itself, which frees the box's entry.
        const TWorkSet work = *WorkBox.Current();
        ExecuteWork(work);
    }
    // Nearly every creature holds no hit: its hit table is not even read.
    if (!boHitsHeld) return;
    try {
        // A hit that throws costs only this creature: it is marked for deletion and the exception
        // goes no further.
        attackedMagic_->Update(curTick);
    } catch (...) {
        boAllowDelete = 1;
        WriteLogInfo("AttackedMagicClass Update Failed (" + GetFixedText(BasicData.Name) + ")");
    }
    // Lowers the flag once nothing is pending, so later updates return early. A hit added while
    // the flag is 0 waits until something raises it.
    boHitsHeld = attackedMagic_->PendingCount() > 0;
}

// A stun with StunEndTick 1000 lets the creature act from tick 1000 on. State 3, death, forbids it
// at any tick.
bool TLifeObject::CanAct(uint32_t tick) const { return TickReached(tick, StunEndTick) && BasicData.State != 3; }

// Measures the time since the start instead of comparing with an end tick. A freeze of 300 begun
// at tick 1000 still holds at 1299 and is over at 1300; a negative length never freezes.
bool TLifeObject::IsFrozen(uint32_t tick) const {
    return FreezeLength > 0 && TickElapsed(tick, FreezeStartTick) < uint32_t(FreezeLength);
}

void TLifeObject::AddDamage(int32_t attackerId, int32_t amount) {
    // Id 0 marks an empty slot, so damage without an attacker cannot be recorded.
    if (attackerId == 0) return;
    TDamageEntry* free = nullptr;
    for (TDamageEntry& e : DamageTable) {
        if (e.AttackerId == attackerId) {
            // Summed in 64 bits and held at the int32 limits, so a very large total cannot wrap
            // round to a negative one.
            e.Damage = int32_t(std::clamp<int64_t>(int64_t(e.Damage) + amount, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
            return;
        }
        if (!free && e.AttackerId == 0) free = &e;
    }
    // A full table drops the eleventh attacker's share; the hit itself still hurts.
    if (free) *free = {attackerId, amount};
}

// On equal totals the earlier slot wins: 40, 90, 90 gives the second attacker. An empty table
// gives 0.
int32_t TLifeObject::GetMaxDamager() const {
    const TDamageEntry* best = nullptr;
    for (const TDamageEntry& e : DamageTable)
        if (e.AttackerId != 0 && (!best || e.Damage > best->Damage)) best = &e;
    return best ? best->AttackerId : 0;
}

void TLifeObject::ClearDamageTable() {
    for (TDamageEntry& e : DamageTable) e = {};
}

// A stunned or dead creature keeps its direction and sends nothing, and the caller gets no sign of
// it.
void TLifeObject::CommandTurn(int32_t dir) {
    if (!CanAct(CurTick())) return;
    BasicData.Dir = uint16_t(dir);
    TSubData sub;
    SendLocalMessage(0, FM_TURN, sub, BasicData);
}

void TLifeObject::PlaySound(int32_t number) {
    if (number == 0) return;
    TSubData sub;
    sub.SetText(std::to_string(number) + ".wav");
    SendLocalMessage(0, FM_SOUND, sub, BasicData);
}

void TLifeObject::CommandChangeCharState(uint8_t state, TBasicData& sender) {
    if (state == 3) {
        LifeState = LS_DIE;
        // Stored before anything else happens, so the members, the feature message and the script
        // below already meet a dead creature.
        BasicData.State = 3;
        if (BasicData.Hidden) {
            // A creature that died hidden becomes visible as a corpse.
            BasicData.Hidden = 0;
            SendChangeFeature();
        }
        if (boClone) ShowEffect(1, 0);
        if (memberList_) {
            // A dying member may end and leave the list meanwhile.
            std::vector<TLifeObject*> members = *memberList_;
            // Each pointer of the copy is looked up again in the live list before use; the lookup
            // compares addresses only, so a member that has gone meanwhile is never touched.
            for (TLifeObject* m : members)
                if (memberList_ && std::find(memberList_->begin(), memberList_->end(), m) != memberList_->end())
                    m->CommandChangeCharState(3, sender);
        }
        // CorpseRules measures the corpse time from here.
        DieTick = CurTick();
        PlaySound(SoundDie);
        if (EventScript(EV_ONDIE) && sender.Owner && sender.Owner != this) RunEvent(EV_ONDIE, sender.Owner, "");
    }
    BasicData.State = state;
    // Sent after the state is stored, so whoever reads BasicData on receiving it sees the new one.
    SendChangeFeature();
}

void TLifeObject::ShowEffect(uint16_t effectNumber, uint8_t effectKind) { SendEffectOnce(effectNumber, effectKind); }

void TLifeObject::SetHideState(uint8_t value) {
    BasicData.Hidden = value;
    SendChangeFeature();
}

void TLifeObject::SayText(std::string_view text) { Say(text); }

void TLifeObject::SayUseMagic(std::string_view text) {
    TSubData sub;
    sub.SetText(text);
    SendLocalMessage(0, FM_SAYUSEMAGIC, sub, BasicData);
}

// 0 lifts a freeze at once. Another value neither extends nor replaces a running freeze: a call
// with 500 while 200 ticks remain changes nothing.
void TLifeObject::SetFreeze(int32_t ticks) {
    const uint32_t now = CurTick();
    if (ticks == 0) {
        FreezeStartTick = 0;
        FreezeLength = 0;
        return;
    }
    if (IsFrozen(now)) return;
    FreezeStartTick = now;
    FreezeLength = ticks;
}

// --- walking ---------------------------------------------------------------------------------

bool TLifeObject::CheckWalkBlocked() {
    const uint32_t now = CurTick();
    // An expired freeze is wiped when a walk is next tried. Left standing, its old start tick
    // would look recent again once the tick counter had gone round.
    if (FreezeLength != 0 && !IsFrozen(now)) {
        FreezeStartTick = 0;
        FreezeLength = 0;
    }
    return ActionWidth == 0 || boIce || IsFrozen(now);
}

// The message and the map call go out while X and Y still hold the old cell and NextX and NextY
// the new one, so both ends of the step can be read; X and Y follow last. Nothing here tests the
// cell, so callers must have found it walkable.
void TLifeObject::StepOnto(uint16_t x, uint16_t y) {
    PrevX = BasicData.X;
    PrevY = BasicData.Y;
    BasicData.NextX = x;
    BasicData.NextY = y;
    if (Phone) {
        TSubData sub;
        Phone->SendMessage(0, FM_MOVE, sub, BasicData);
    }
    if (Maper) Maper->MapProc(BasicData.Id, TMaper::MP_MOVE, BasicData.X, BasicData.Y, x, y, BasicData);
    BasicData.X = x;
    BasicData.Y = y;
}

// A greedy step: each walkable neighbour is rated by its squared distance to the goal and the
// lowest wins. From (10,10) to (13,11), cell (11,11) rates 4 + 0 = 4 and (11,10) rates 4 + 1 = 5,
// so the diagonal is taken. Turning and stepping need separate calls.
int32_t TLifeObject::GotoXyStep(int32_t x, int32_t y) {
    // Tested before arrival, so a frozen creature standing on its goal does not report
    // WALK_ARRIVED and its walk stays unfinished.
    if (CheckWalkBlocked()) return WALK_DONE;
    if (BasicData.X == x && BasicData.Y == y) {
        // Ends the WK_GOTOXY work that ExecuteWork left running.
        WorkDone();
        return WALK_ARRIVED;
    }
    const int32_t d = GetViewDirection(BasicData.X, BasicData.Y, x, y);
    uint16_t nx = BasicData.X, ny = BasicData.Y;
    GetNextPosition(d, nx, ny);
    // The goal is the very next cell but is occupied or blocked: the creature turns to face it and
    // stays, instead of circling round it.
    if (nx == x && ny == y && !Walkable(Maper, x, y)) {
        if (BasicData.Dir != d) CommandTurn(d);
        return WALK_TURNED;
    }
    int32_t winner = -1;
    int64_t best = 0;
    for (int32_t dir = DR_0; dir <= DR_7; ++dir) {
        uint16_t cx = BasicData.X, cy = BasicData.Y;
        GetNextPosition(dir, cx, cy);
        // The cell just left is no candidate, which keeps the creature from swinging between two
        // cells in front of an obstacle.
        if (!Walkable(Maper, cx, cy) || (cx == PrevX && cy == PrevY)) continue;
        const int64_t dx = int64_t(cx) - x, dy = int64_t(cy) - y;
        const int64_t rating = dx * dx + dy * dy;
        if (winner < 0 || rating < best) {
            winner = dir;
            best = rating;
        }
    }
    if (winner < 0) winner = d;
    if (winner == BasicData.Dir) {
        uint16_t cx = BasicData.X, cy = BasicData.Y;
        GetNextPosition(winner, cx, cy);
        if (Walkable(Maper, cx, cy)) {
            StepOnto(cx, cy);
        } else {
            // Reached only when no neighbour qualified. Forgetting the previous cell lets a later
            // call go back the way it came, as out of a dead end.
            PrevX = 0;
            PrevY = 0;
        }
    } else {
        CommandTurn(winner);
    }
    // Covers a step, a turn and a stuck creature alike; callers learn only that the goal is not
    // reached.
    return WALK_DONE;
}

// Takes only the next cell from the path search and asks anew on each call, so the route follows
// changes on the map.
int32_t TLifeObject::GotoXyPathStep(int32_t x, int32_t y) {
    if (CheckWalkBlocked()) return WALK_DONE;
    if (BasicData.X == x && BasicData.Y == y) return WALK_ARRIVED;
    if (!Maper) return WALK_DONE;
    // The searcher is shared, so it is given this creature's map before each question.
    SearchPathClass->SetMaper(Maper);
    int32_t nx = 0, ny = 0;
    // A next cell with a coordinate of 0 counts as no route, so a path walk never enters row or
    // column 0.
    if (!SearchPathClass->GetNextPos(BasicData.X, BasicData.Y, x, y, nx, ny) || nx == 0 || ny == 0) return WALK_DONE;
    const int32_t d = GetViewDirection(BasicData.X, BasicData.Y, nx, ny);
    if (BasicData.Dir != d) {
        CommandTurn(d);
        return WALK_TURNED;
    }
    if (Walkable(Maper, nx, ny)) StepOnto(uint16_t(nx), uint16_t(ny));
    return WALK_DONE;
}

int32_t TLifeObject::StepToward(int32_t x, int32_t y) {
    return Virtue >= kPathWalkVirtue ? GotoXyPathStep(x, y) : GotoXyStep(x, y);
}

// --- members ---------------------------------------------------------------------------------

void TLifeObject::AddMember(TLifeObject* member) {
    if (!member) return;
    // A leader cannot become a member below itself: a death would run round the circle.
    for (const TLifeObject* up = this; up; up = up->leader_)
        if (up == member) return;
    if (!memberList_) memberList_ = std::make_unique<std::vector<TLifeObject*>>();
    if (std::find(memberList_->begin(), memberList_->end(), member) != memberList_->end()) return;
    // A creature has one leader at most, so it leaves the old list before it joins this one.
    if (member->leader_) member->leader_->RemoveMember(member);
    memberList_->push_back(member);
    member->leader_ = this;
}

// Unlinks without marking for deletion; TMonster::MakeClones relies on this to let earlier clones
// live on alone.
void TLifeObject::RemoveMember(TLifeObject* member) {
    if (!memberList_) return;
    auto it = std::find(memberList_->begin(), memberList_->end(), member);
    if (it == memberList_->end()) return;
    memberList_->erase(it);
    if (member->leader_ == this) member->leader_ = nullptr;
}

void TLifeObject::ReleaseMember(TLifeObject* member) {
    if (!member) return;
    RemoveMember(member);
    member->leader_ = nullptr;
    member->boAllowDelete = 1;
}

// --- script slots ----------------------------------------------------------------------------

void TLifeObject::CommandSay(std::string_view text) { Say(text); }

// Leaves the goal with the AI and takes the first step at once; one call does not complete the
// walk.
void TLifeObject::CommandGotoXY(int32_t x, int32_t y) {
    TAttackSkill* ai = GetAttackSkill();
    if (!ai) return;
    ai->PointX = x;
    ai->PointY = y;
    GotoXyStep(x, y);
}

void TLifeObject::CommandAttack(int32_t targetId) {
    if (TAttackSkill* ai = GetAttackSkill()) ai->SetTarget(targetId);
}

void TLifeObject::CommandSelfKill() { LifeState = LS_DIE; }

void TLifeObject::SetAutoMode() {
    const TAttackSkill* ai = GetAttackSkill();
    // While the AI holds a target the mode stays as it was; without an AI or a target it switches
    // on.
    if (WorkBox.AutoMode == 1 || !ai || ai->Target == 0) WorkBox.AutoMode = 1;
}

// TRUE matches in any letter case; every other text switches hits off.
void TLifeObject::SetAllowHit(std::string_view text) { boHit = SameTextNoCase(text, "TRUE") ? 1 : 0; }

void TLifeObject::CommandIce(int32_t ticks) { SetFreeze(ticks); }

// --- work kinds ------------------------------------------------------------------------------

void TLifeObject::ExecuteWork(const TWorkSet& work) {
    // Arguments are read by position and type: for WK_MOVESPACE 0 and 1 are texts and 2 to 4
    // numbers.
    auto num = [&](size_t i) { return work.GetArg(i).Integer; };
    auto text = [&](size_t i) -> const std::string& { return work.GetArg(i).Text; };
    // Every kind that breaks out of the switch ends in WorkDone, an unknown one too, so it cannot
    // hold up the box.
    switch (work.Kind) {
    case WK_ATTACK:
    case WK_MOVEATTACK:
        TraceWork(*this, work.Kind, " ID:" + std::to_string(num(0)));
        CommandAttack(num(0));
        break;
    case WK_GOTOXY:
        TraceWork(*this, work.Kind, " (" + std::to_string(num(0)) + "," + std::to_string(num(1)) + ")");
        // Finished by the step that arrives, not here. Without an AI nothing walks there, and
        // a walk left running would block the box for good.
        if (!GetAttackSkill()) break;
        CommandGotoXY(num(0), num(1));
        return;
    case WK_SAY:
        TraceWork(*this, work.Kind);
        CommandSay(text(0));
        break;
    case WK_SOUND: TraceWork(*this, work.Kind); break;
    case WK_SELFKILL:
        TraceWork(*this, work.Kind);
        CommandSelfKill();
        break;
    case WK_CHANGESTATE:
        TraceWork(*this, work.Kind);
        CommandChangeState(uint8_t(num(0)));
        break;
    case WK_SENDCENTERMSG: {
        TraceWork(*this, work.Kind);
        // When no user of that name is found nothing is sent, and the work still finishes.
        if (TUser* user = UserList->GetUserByName(text(0))) user->SendClass.SendAllMessage(text(1));
        break;
    }
    case WK_CHANGESTEP:
        TraceWork(*this, work.Kind);
        ChangeDynObjState(text(0), SameTextNoCase(text(1), "TRUE") ? 1 : 0);
        break;
    case WK_MOVESPACE:
        TraceWork(*this, work.Kind);
        MoveSpace(text(0), text(1), num(2), num(3), num(4));
        break;
    case WK_MAPREGEN:
        TraceWork(*this, work.Kind);
        ScriptMapRegen(num(0));
        break;
    case WK_ALLOWHIT:
        TraceWork(*this, work.Kind);
        SetAllowHit(text(0));
        break;
    case WK_REGEN:
        TraceWork(*this, work.Kind);
        ScriptAddMonster(text(0), num(1), num(2), num(3), num(4), text(5));
        break;
    default: break;
    }
    WorkDone();
}
