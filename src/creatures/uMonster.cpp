/*
 * Turns rows of the monster table into creatures, runs their decisions and keeps the list that
 * creates, finds and commands them. Initial only fills a monster in; its first think, from
 * LS_INIT, looks for a cell and starts it there. After that LifeState selects what each think
 * does, and message handlers steer the monster by changing that state or the AI's target. Messages
 * go through FieldProc to the base class, then Notice, then React. Death leads to CorpseRules,
 * which deletes the monster, changes its form or sends it to LS_END, where it waits to be placed
 * again. Called monsters and clones are started at once instead of by their first think.
 */
#include "creatures/uMonster.h"

#include "creatures/uAttackSkill.h"
#include "creatures/uNpc.h"
#include "creatures/uNpcSkills.h"
#include "frame/SVLog.h"
#include "frame/FrameGlobals.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svMonster.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "world/EventClass.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kPlacedMotion = 31;

// A monster answers to the name it was created with or last changed to; any other object in the
// list answers to the name in its basic data.
std::string KindNameOf(const TBasicObject& o) {
    if (const auto* m = dynamic_cast<const TMonster*>(&o)) return m->KindName();
    return GetFixedText(o.BasicData.Name);
}

// With centre 100 and width 4, a draw of 6 gives 102 and a draw of 1 gives 97.
int32_t Scatter(int32_t centre, int32_t width) { return centre + RandomInt(2 * width) - width; }

}  // namespace

// The AI returned is never null, but a newly made one has only its point set; the row's flags come
// from SetAttackSkillData.
TAttackSkill* TMonster::EnsureAttackSkill() {
    AddAttackSkillAt(BasicData.X, BasicData.Y);
    return GetAttackSkill();
}

// Fills the monster from its row without placing it; an unknown name returns false before anything
// is changed. The order counts: the base Initial resets the values SetBattleValues adds to, and
// the AI must exist by then because SetBattleValues also writes the row's AI settings.
bool TMonster::Initial(std::string_view name, int32_t x, int32_t y, int32_t width) {
    const TMonsterData* data = MonsterClass->GetMonsterData(name);
    if (!data) return false;
    data_ = data;
    TLifeObject::Initial(name, data->ViewName.Str());
    AddAttackSkillAt(x, y);
    ItemTable().Clear();
    SetBattleValues();
    kindName_ = std::string(name);
    BasicData.Id = AllocMonsterId();
    // The scattered cell becomes the home, since SetSpawn below gets the changed x and y. The AI's
    // point, set earlier, stays at the cell that was asked for.
    if (data->boRandom) {
        x = Scatter(x, width);
        y = Scatter(y, width);
    }
    BasicData.X = uint16_t(std::clamp(x, 0, 0xFFFF));
    BasicData.Y = uint16_t(std::clamp(y, 0, 0xFFFF));
    BasicData.ClassKind = CLASS_MONSTER;
    BasicData.Race = RACE_MONSTER;
    if (data->MonType != 0) ApplyPlayerLook();
    // Comes after the base Initial, which had set Virtue to 0.
    SetSpawn(x, y, width, *data);
    boNotBowHit = data->boNotBowHit;
    ShortExp = data->ShortExp;
    RiseShortExp = data->RiseShortExp;
    LongExp = data->LongExp;
    RiseLongExp = data->RiseLongExp;
    HandExp = data->HandExp;
    LimitSkill = data->LimitSkill;
    ArmorWHPercent = data->ArmorWHPercent;
    boIce = data->boIce;
    return true;
}

// Works through the byte layout: the basic data is written out, the look's bytes replace the
// feature block, and the whole is read back. Both callers come here only for a MonType other than
// 0, which then also serves as the ShowAsPlayer value.
void TMonster::ApplyPlayerLook() {
    uint8_t bytes[BasicDataLayout::kSize];
    WriteBasicData(BasicData, bytes, sizeof bytes);
    const TMonsterLook& look = data_->MonsterLook;
    std::memcpy(bytes + BasicDataLayout::kFeatureBlock, look.Feature, BasicDataLayout::kFeatureSize);
    // Owner is a live pointer, so it is kept aside and put back whatever the read leaves in its
    // place.
    TBasicObject* owner = BasicData.Owner;
    ReadBasicData(bytes, sizeof bytes, BasicData);
    BasicData.Owner = owner;
    BasicData.EffectNumber = look.Word56;
    BasicData.EffectKind = uint8_t(look.Word58);
    SetFixedText(BasicData.GuildName, data_->GuildName.Str());
    BasicData.ShowAsPlayer = uint32_t(data_->MonType);
}

// Adds the row to the defaults already in LifeData, so they must be fresh: the default DamageBody
// of 55 and a row Damage of 20 give 75. Both callers reset them first.
void TMonster::SetBattleValues() {
    if (!data_) return;
    const TMonsterData& d = *data_;
    TLifeData& l = LifeData;
    l.DamageBody += d.Damage;
    l.DamageHead += d.DamageHead;
    l.DamageArm += d.DamageArm;
    l.DamageLeg += d.DamageLeg;
    l.AttackSpeed += d.AttackSpeed;
    l.Avoid += d.Avoid;
    l.Recovery += d.Recovery;
    l.Accuracy += d.Accuracy;
    // Copied after the addition: a row Recovery of 30 on the default 70 makes both values 100.
    l.KeepRecovery = l.Recovery;
    // The row has one armor value, which counts in full for each of the four body parts.
    l.ArmorBody += d.Armor;
    l.ArmorHead += d.Armor;
    l.ArmorArm += d.Armor;
    l.ArmorLeg += d.Armor;
    l.HitArmor = d.HitArmor;
    // The two exp values copy the finished body sums and so must follow the additions above.
    l.DamageExp = l.DamageBody;
    l.ArmorExp = l.ArmorBody;
    // Added as int and clamped, because the sum could otherwise wrap round in the byte.
    l.Percent = uint8_t(std::clamp(int32_t(l.Percent) + d.SpellResistRate, 0, 255));
    BasicData.CreatureByte = uint8_t(d.Animate);
    BasicData.Shape = uint16_t(d.Shape);
    TMopHaveItemClass& items = ItemTable();
    // Only adds. Initial and ChangeMonster empty these lists beforehand, so the items of an
    // earlier form do not stay.
    for (const TCheckItem& have : d.HaveItem)
        if (!have.Name.View().empty()) items.AddHaveItem(have.Name.View(), have.Count);
    for (const TFallItem& fall : d.FallItem)
        if (!fall.Name.View().empty()) items.AddSpecialItem(fall.Name.View(), fall.Count, fall.Chance);
    items.SetSpecialDivisor(d.FallItemRandomCount);
    MaxLife = d.Life;
    // A changed monster begins its new form at full life too.
    Life = MaxLife;
    SetAttackSkillData();
    WalkSpeed = d.WalkSpeed;
    SetSoundsAndEffects(d);
}

// Also runs from StartProcess, since the AI made there after a regeneration knows nothing of the
// row yet.
void TMonster::SetAttackSkillData() {
    TAttackSkill* ai = GetAttackSkill();
    if (!data_ || !ai) return;
    const TMonsterData& d = *data_;
    ai->boViewHuman = d.boViewHuman;
    ai->boAutoAttack = d.boAutoAttack;
    ai->boGoodHeart = d.boGoodHeart;
    ai->boAttack = d.boAttack;
    ai->EscapeLife = d.EscapeLife;
    ai->ViewWidth = d.ViewWidth;
    ai->boChangeTarget = d.boChangeTarget;
    ai->boBoss = d.boBoss;
    ai->boVassal = d.boVassal;
    ai->VassalCount = d.VassalCount;
    ai->AttackType = uint8_t(d.AttackType);
    ai->SetAttackMagic(d.AttackMagic);
}

// Swaps the row under a monster that keeps its id, cell and home. An unknown name returns false
// before anything is touched, which lets CorpseRules treat the corpse as an ordinary one.
bool TMonster::ChangeMonster(std::string_view name) {
    const TMonsterData* data = MonsterClass->GetMonsterData(name);
    if (!data) return false;
    data_ = data;
    SetFixedText(BasicData.Name, data->Name.Str());
    SetFixedText(BasicData.ViewName, data->ViewName.Str());
    // Brings back the defaults before SetBattleValues adds the new row, and clears the dead state
    // of a transforming corpse.
    ResetBattleAttribs();
    EnsureAttackSkill();
    // What it picked up stays with it.
    ItemTable().ClearHaveItems();
    ItemTable().ClearSpecialItems();
    MagicTable().SetMagics(data->HaveMagic.View());
    SetBattleValues();
    if (data->MonType != 0) ApplyPlayerLook();
    kindName_ = std::string(name);
    // The changed form gives no kill reward.
    Virtue = 0;
    return true;
}

// Makes up to kPlaceTries attempts. With currentFirst the first one is the cell the monster
// already has; all others are scattered round its home. False leaves the monster unstarted.
bool TMonster::Place(bool currentFirst) {
    for (int i = 0; i < kPlaceTries; ++i) {
        int32_t x = 0, y = 0;
        if (TrySpawnCell(i == 0 && currentFirst, x, y)) {
            if (!data_ || data_->MonType == 0) BasicData.MotionKind = kPlacedMotion;
            // Life is refilled before StartProcess, because HideWhenDue in there judges by the
            // life percent.
            Life = MaxLife;
            BasicData.LifePercent = 100;
            StartProcess();
            return true;
        }
        // A spot of width 0 is the monster's own: whatever blocks it dies.
        if (!currentFirst && SpawnWidth == 0) KillObjectAt(x, y);
    }
    return false;
}

bool TMonster::Start() { return Place(true); }

bool TMonster::Regen() { return Place(false); }

// The cell yields only an id, so users, monsters and NPCs are asked for it in turn. An empty cell
// and the monster's own id are left alone.
void TMonster::KillObjectAt(int32_t x, int32_t y) {
    TMaper* maper = Manager ? Manager->GetMaper() : nullptr;
    if (!maper) return;
    const int32_t id = maper->GetUser(x, y);
    if (id == 0 || id == BasicData.Id) return;
    if (TUser* user = UserList->GetUserById(id)) {
        user->CommandChangeCharState(3);
        return;
    }
    if (TMonsterList* list = Manager->MonsterList())
        if (TMonster* m = list->GetMonsterById(id)) {
            m->CommandChangeCharState(3, BasicData);
            return;
        }
    if (TNpcList* npcs = Manager->NpcList())
        if (TNpc* npc = npcs->GetNpcById(id)) npc->CommandChangeCharState(3, BasicData);
}

TMonster::TMonster() = default;

TMonster::~TMonster() = default;

// The base start runs first because it resets LifeState and the ticks; what the kind needs is set
// on top of that.
void TMonster::StartProcess() {
    TLifeObject::StartProcess();
    if (data_ && data_->FirstDir != 0) BasicData.Dir = data_->FirstDir;
    // EndProcess drops the AI, so a monster that comes back gets a new one here, with its point at
    // the new cell.
    if (!GetAttackSkill()) {
        EnsureAttackSkill();
        SetAttackSkillData();
    }
    if (data_) MagicTable().SetMagics(data_->HaveMagic.View());
    // Only a selling monster's lists are ever consulted, so only it reads its file.
    if (data_ && data_->boSeller) {
        if (!buySellSkill_) buySellSkill_ = std::make_unique<TBuySellSkill>(this);
        buySellSkill_->LoadFromFile(NpcSettingPath(GetFixedText(BasicData.Name) + ".txt"));
    }
    RegisterOnMap();
    if (boClone) ShowEffect(1, 0);
    HideWhenDue();
    // Must follow the base start, which has just set LS_NONE.
    if (data_ && data_->boControl) LifeState = LS_LINEMOVE;
    ShowArrival();
}

void TMonster::EndProcess() {
    // Makes a call for a monster that never got onto the map do nothing, as happens when
    // CallMonster or AddClone fails.
    if (!boReg) return;
    // Sent while the monster is still registered, before UnregisterFromMap takes it away.
    if (EffectEnd != 0) ShowEffect(uint16_t(EffectEnd), 1);
    AttackedMagics().Clear();
    UnregisterFromMap();
    // The AI goes with its group links.
    SetAttackSkill(nullptr);
    boClone = 0;
    EndTick = CurTick();
    TLifeObject::EndProcess();
}

int32_t TMonster::GetMoveSpeed() const { return data_ ? data_->WalkSpeed : WalkSpeed; }

// Works and delayed hits run on every call through the base class; only thinking waits for
// kThinkInterval. The deletion mark is tested after the base update because that may have set it.
void TMonster::Update(uint32_t curTick) {
    TLifeObject::Update(curTick);
    if (boAllowDelete || TickElapsed(curTick, LastThinkTick) < kThinkInterval) return;
    LastThinkTick = curTick;
    try {
        Think(curTick);
    } catch (...) {
        ThinkFailed("TMonster.Update", kindName_);
    }
}

void TMonster::Think(uint32_t curTick) {
    if (LifeState != LS_INIT && LifeState != LS_END) {
        // State 3 overrules whatever behaviour is still set, so a dead monster always ends in the
        // corpse case below.
        if (BasicData.State == 3) LifeState = LS_DIE;
        TAreaAttack area;
        if (LifeState != LS_DIE && HasSpecialKind(SPECIAL_AREAATTACK) && MagicTable().GetAreaAttack(area)) {
            // An effect number is sent one higher than stored, so 4 goes out as 5; 0 shows
            // nothing.
            if (area.Effect != 0) ShowEffect(uint16_t(area.Effect + 1), 1);
            TSubData sub;
            sub.AreaKind = area.Kind;
            sub.AreaAmount = uint16_t(std::clamp(area.Amount, 0, 0xFFFF));
            sub.AreaRange = area.Range;
            SendLocalMessage(0, FM_AREADAMAGE, sub, BasicData);
        }
    }
    // Ice stops behaviour but not placement, regeneration or the corpse, so an iced monster can
    // still appear, vanish and return. The area attack above is not held back either.
    if (boIce && LifeState != LS_INIT && LifeState != LS_END && LifeState != LS_DIE) return;
    TAttackSkill* ai = GetAttackSkill();
    switch (LifeState) {
    case LS_INIT:
        // A first placement that finds no cell is not repeated: the monster is logged and marked
        // for deletion.
        if (!Start()) {
            WriteLogInfo("TMonster.Start (" + kindName_ + "," + std::to_string(Manager ? Manager->ServerId : 0) + "," +
                         std::to_string(BasicData.X) + "," + std::to_string(BasicData.Y) + ") failed los_init");
            boAllowDelete = 1;
        }
        break;
    case LS_END: {
        const int32_t interval = data_ ? data_->RegenInterval : 0;
        // With a negative interval the monster does not come back by itself; RegenMonster can
        // still bring it. With 0 it returns on the next think, with 3000 once 3000 ticks have
        // passed since EndTick.
        if (interval < 0) break;
        if (interval == 0) {
            // A failed Regen leaves LS_END standing, so the next think tries again.
            Regen();
            break;
        }
        if (TickElapsed(curTick, EndTick) >= uint32_t(interval)) {
            // A walking monster returns somewhere round its home; one that never walks tries the
            // cell it last stood on first.
            if (ActionWidth != 0) Regen();
            else Start();
        }
        break;
    }
    case LS_NONE:
        // Only with an empty work box, or each think would queue one more hunt behind the first.
        if (data_ && data_->boPK && WorkBox.Count() == 0) HuntRandomUser();
        // The idle handler's faults have a line of their own.
        try {
            if (ai && ai->AttackProcessNone(curTick) == WALK_ARRIVED && EventScript(EV_ONARRIVAL))
                RunEvent(EV_ONARRIVAL, this, "");
        } catch (...) {
            ThinkFailed("TMonster.Update3", kindName_);
        }
        break;
    case LS_DIE: CorpseRules(curTick); break;
    case LS_ESCAPE:
        if (ai) ai->ProcessEscape(curTick);
        break;
    case LS_ATTACK:
        // When ProcessAttack returns false the clones are dismissed. They are only marked here, so
        // the member list does not change while it is being walked.
        if (ai && !ai->ProcessAttack(curTick) && Members())
            for (TLifeObject* clone : *Members()) clone->boAllowDelete = 1;
        break;
    case LS_MOVEATTACK:
        if (ai) ai->ProcessMoveAttack(curTick);
        break;
    case LS_FOLLOW:
        if (ai) ai->ProcessFollow(curTick);
        break;
    case LS_MOVEPOINT:
        if (ai) ai->ProcessMovePoint(curTick);
        break;
    case LS_MOVETO:
        // Without an AI nothing could finish the walk, so the monster goes back to idling.
        if (!ai) LifeState = LS_NONE;
        else if (ai->ProcessMoveTo(curTick)) LifeState = LS_NONE;
        break;
    case LS_PICKUP:
    case LS_LOOT: {
        if (!ai) {
            LifeState = LS_NONE;
            break;
        }
        // The monster stands at the point for kPointActTicks after arriving before it reaches for
        // the object.
        if (TickElapsed(curTick, ai->ArrivalTick) < kPointActTicks) break;
        // The object may have gone or changed during the walk, so its race, and for looting also
        // its death, are tested again before a message is sent.
        TBasicObject* point = GetViewObjectById(ai->PointObject);
        TSubData sub;
        if (LifeState == LS_PICKUP && point && point->BasicData.Race == RACE_ITEM) {
            SendLocalMessage(point->BasicData.Id, FM_PICKUP, sub, BasicData);
        } else if (LifeState == LS_LOOT && point && point->BasicData.Race == RACE_USER && point->BasicData.State == 3) {
            CommandTurn(GetViewDirection(BasicData.X, BasicData.Y, point->BasicData.X, point->BasicData.Y));
            SendLocalMessage(point->BasicData.Id, FM_LOOTITEM, sub, BasicData);
        }
        // Taken whether or not the object was still there: back to the fight if a target is held,
        // else to idling.
        LifeState = ai->Target ? LS_ATTACK : LS_NONE;
        break;
    }
    case LS_LINEMOVE:
        if (ai && data_ && ai->ProcessLineMove(curTick, data_->XControl, data_->YControl))
            CommandChangeCharState(3, BasicData);
        break;
    default: break;
    }
}

// Runs on each think of a corpse and takes the first rule that fits: transformation, kinds that
// vanish at once, maps with an interval of their own, then the ordinary corpse time. A corpse
// leaves either by deletion or by EndProcess, after which LS_END counts the time to its return.
void TMonster::CorpseRules(uint32_t curTick) {
    const uint32_t since = TickElapsed(curTick, DieTick);
    // ChangeMonster replaces data_, so the RegenInterval read after it belongs to the new kind. If
    // that is above 0, the monster leaves the map and returns in its new form.
    if (since > kChangeCorpseTicks && HasSpecialKind(SPECIAL_TRANSFORM)) {
        std::string newName;
        bool drop = false;
        if (!MagicTable().CheckTransform(BasicData.LifePercent, newName, drop)) return;
        // A kind the monster table lacks is no change: the corpse goes as any other.
        if (ChangeMonster(newName)) {
            // A kind that does not come back shows on the corpse at once.
            if (data_->RegenInterval <= 0) SendChangeFeature();
            else EndProcess();
            return;
        }
    }
    const bool regenerates = boRegen != 0;
    // These kinds do not wait out the corpse time; they go as soon as the think reaches this rule.
    if ((data_ && data_->boControl) || (data_ && data_->boRightRemove)) {
        if (!regenerates) boAllowDelete = 1;
        else EndProcess();
        return;
    }
    // On a map with its own RegenInterval a corpse never returns singly: it lies for
    // kMapResetCorpseTicks and is then deleted, whatever boRegen says.
    if (Manager && Manager->RegenInterval > 0) {
        if (since > kMapResetCorpseTicks) boAllowDelete = 1;
        return;
    }
    if (since <= kCorpseTicks) return;
    const TAttackSkill* ai = GetAttackSkill();
    // A monster whose AI holds a dynamic object is deleted even if boRegen would let it return.
    if ((ai && ai->GetDynamicObject()) || !regenerates) boAllowDelete = 1;
    else EndProcess();
}

// The base class sees each message first, and its 0 ends the handling. Otherwise Notice may finish
// the message, and an answer from React other than -1 replaces the base result. -1 is also the
// answer to a message not meant for this monster.
int32_t TMonster::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) {
    if (!IsMessageForMe(receiver, msg, s)) return -1;
    int32_t result = TLifeObject::FieldProc(receiver, msg, s, sub);
    if (result == 0) return 0;
    // Read after the base call, which may have changed the state.
    const bool dead = LifeState == LS_DIE || BasicData.State == 3;
    if (dead && (msg == FM_KILL || msg == FM_BOW || msg == FM_MAGICATTACK)) return 0;
    if (boAllowDelete || dead) return result;
    try {
        if (Notice(msg, s)) return result;
        // A controlled monster gets the base handling and Notice, but none of the reactions.
        if (data_ && data_->boControl) return result;
        const int32_t reaction = React(msg, s, sub);
        if (reaction != -1) result = reaction;
    } catch (...) {
        // Unlike a failed think, a failed reaction is only logged; the monster lives on and the
        // base result stands.
        WriteLogInfo("TMonster.FieldProc (" + kindName_ + ") failed except msg=" + std::to_string(msg));
    }
    return result;
}

// Keeps the AI's two candidates, PendingAttacker and PendingSighted, in step with what happens in
// view. True means the message is finished and React does not get it.
bool TMonster::Notice(uint16_t msg, const TBasicData& s) {
    TAttackSkill* ai = GetAttackSkill();
    if (IsFromSelf(s)) return false;
    if (msg == FM_HIDE) {
        if (ai) {
            // Whoever sends FM_HIDE stops being a candidate, or the AI would hold an id that is no
            // longer there.
            if (ai->PendingAttacker == s.Id) ai->PendingAttacker = 0;
            if (ai->PendingSighted == s.Id) ai->PendingSighted = 0;
        }
        return true;
    }
    if (msg == FM_CLICK && EventScript(EV_ONLEFTCLICK)) {
        RunEvent(EV_ONLEFTCLICK, s.Owner, "");
        return true;
    }
    if (msg != FM_SHOW && msg != FM_MOVE && msg != FM_HIT && msg != FM_STRUCTED && msg != FM_CHANGEFEATURE &&
        msg != FM_FINDITEM)
        return false;
    if (!ai) {
        WriteLogInfo("TMonster.FieldProc (" + kindName_ + ") failed AttackSkill=nil Msg=" + std::to_string(msg));
        return true;
    }
    // Monsters of such a kind fight others of a different name. A new one becomes the target only
    // when there is none yet or the present target is a user, so a third monster passing by does
    // not break up a fight between two.
    if (data_ && data_->boPK && s.Race == RACE_MONSTER && GetFixedText(s.Name) != GetFixedText(BasicData.Name)) {
        const TBasicObject* target = ai->Target ? GetViewObjectById(ai->Target, ai->TargetSlot) : nullptr;
        if (ai->Target == 0 || (target && target->BasicData.Race == RACE_USER)) ai->SetTarget(s.Id);
        return true;
    }
    if (s.Race != RACE_USER) return false;
    // Returns true so that React does not act on an unseen user either; State 6 is treated like
    // Hidden.
    if ((s.Hidden || s.State == 6) && !HasSpecialKind(SPECIAL_SEEHIDDEN)) return true;
    // A dead user is no longer a candidate, but the message goes on: React may start looting on
    // the FM_CHANGEFEATURE of that death.
    if (s.State == 3) {
        if (ai->PendingAttacker == s.Id) ai->PendingAttacker = 0;
        if (ai->PendingSighted == s.Id) ai->PendingSighted = 0;
        return false;
    }
    if (!ai->boViewHuman) return false;
    const int32_t distance = GetDistance(BasicData.X, BasicData.Y, s.X, s.Y);
    if (distance > ai->ViewWidth) return false;
    // The nearer user is kept, and on equal distance the earlier one: a candidate 4 cells away
    // stays when another appears at 4 and gives way to one at 3. A candidate no longer in view is
    // replaced at once.
    if (ai->PendingSighted != 0 && ai->PendingSighted != s.Id) {
        const TBasicObject* current = GetViewObjectById(ai->PendingSighted, ai->PendingSightedSlot);
        if (current && GetDistance(BasicData.X, BasicData.Y, current->BasicData.X, current->BasicData.Y) <= distance)
            return false;
    }
    ai->PendingSighted = s.Id;
    return false;
}

// -1 leaves the base result as it is; the only other answer is 0, for an item taken in.
int32_t TMonster::React(uint16_t msg, TBasicData& s, TSubData& sub) {
    const bool fromOther = !IsFromSelf(s);
    if (fromOther && (msg == FM_MOVE || msg == FM_HIT)) HealAlly(s);
    switch (msg) {
    case FM_HIT: {
        int32_t percent = 0;
        if (fromOther && IsHitted(s.Dir, s.X, s.Y, sub.HitData.AttackKind, percent)) CallHelpers();
        break;
    }
    case FM_BOW:
    case FM_MAGICATTACK:
        if (sub.TargetId == BasicData.Id) CallHelpers();
        break;
    case FM_SAY:
        if (fromOther && s.Race == RACE_USER && s.State != 3 && buySellSkill_ && data_ && data_->boSeller)
            buySellSkill_->ProcessMessage(sub.Text, s.Owner);
        break;
    case FM_STRUCTED:
        // The monster acts on its own FM_STRUCTED, the message about its own wound; those of
        // others are ignored here.
        if (!fromOther) Struck(sub.AttackerId);
        break;
    case FM_KILL:
        if (!fromOther) break;
        Life = 0;
        BasicData.LifePercent = 0;
        if (TAttackSkill* ai = GetAttackSkill()) ai->SetTarget(0);
        // Owner 0 names nobody for the drop, unlike a death in Struck. A monster that can
        // transform drops nothing here.
        DieWithDrop(0, !HasSpecialKind(SPECIAL_TRANSFORM));
        CommandChangeCharState(3, s);
        break;
    case FM_HEAL:
        ShowEffect(6, 1);
        HealBy(sub.HitData.HitBase);
        break;
    case FM_CHANGEFEATURE:
        if (!fromOther) break;
        // The script learns only whether the sender is dead; every state other than 3 is reported
        // as "normal".
        if (EventScript(EV_ONCHANGESTATE)) RunEvent(EV_ONCHANGESTATE, s.Owner, s.State == 3 ? "die" : "normal");
        if (s.Race == RACE_USER && s.State == 3 && HasSpecialKind(SPECIAL_LOOT))
            if (TAttackSkill* ai = GetAttackSkill()) {
                // LS_LOOT is handed over as the state to take up at the point; until then the
                // monster walks in LS_MOVEPOINT. FM_FINDITEM below does the same with LS_PICKUP.
                ai->SetMovePoint(s.Id, s.X, s.Y, LS_LOOT);
                LifeState = LS_MOVEPOINT;
            }
        break;
    case FM_ADDITEM:
        if (s.Race == RACE_ITEM &&
            ItemTable().AddPickedItem(sub.ItemData.Name.View(), sub.ItemData.Count, sub.ItemData.Color)) {
            PlaySound(sub.ItemData.SoundEvent.SoundNumber);
            // 0 reports the item as taken; when the table has no room for it, the base result
            // stands.
            return 0;
        }
        break;
    case FM_HELP:
        if (fromOther && data_ && data_->boVassal && LifeState == LS_NONE && sub.Count > 0) {
            // The sub data comes by reference, so the count carries over to the next receiver: of
            // a call with Count 2, the first two idle vassals reached take the target and the rest
            // find 0.
            --sub.Count;
            if (TAttackSkill* ai = GetAttackSkill()) ai->SetTarget(sub.TargetId);
        }
        break;
    case FM_FINDITEM:
        // Picking up may interrupt idling or a fight, but not flight or an errand already begun,
        // and it needs a free slot for the item.
        if (fromOther && s.Race == RACE_ITEM && (LifeState == LS_NONE || LifeState == LS_ATTACK) &&
            HasSpecialKind(SPECIAL_PICKUP) && ItemTable().FreePickSlotCount() > 0 &&
            MagicTable().CheckPickUp(BasicData.LifePercent, GetFixedText(s.Name)))
            if (TAttackSkill* ai = GetAttackSkill()) {
                ai->SetMovePoint(s.Id, s.X, s.Y, LS_PICKUP);
                LifeState = LS_MOVEPOINT;
            }
        break;
    default: break;
    }
    return -1;
}

void TMonster::HealBy(int32_t amount) {
    // Summed in 64 bits and kept within 0 and MaxLife: life 80 of 100 healed by 50 gives 100.
    Life = int32_t(std::max<int64_t>(std::min<int64_t>(int64_t(Life) + amount, MaxLife), 0));
    SendLifePercent(FM_LIFEPERCENT);
}

void TMonster::HideWhenDue() {
    // The test on Hidden keeps a monster that is already hidden from announcing it again with
    // every wound.
    if (HasSpecialKind(SPECIAL_HIDE) && !BasicData.Hidden && MagicTable().CheckHide(LifePercentOf(Life, MaxLife)))
        SetHideState(1);
}

// Deals with what a wound brings on. Hiding and splitting come first, then a carried item may
// raise Life again, and only after that is it decided whether the monster fights on or dies.
void TMonster::Struck(int32_t attackerId) {
    // Brings negative life up to 0 so that a healing item counts in full: from -30 a heal of 20
    // would still end at 0, from 0 it gives 20.
    if (Life < 1) Life = 0;
    const int32_t percent = LifePercentOf(Life, MaxLife);
    HideWhenDue();
    int32_t clones = 0;
    // Clones do not split again, which keeps one monster from multiplying without end. The split
    // also needs a running attack, whose target the clones take over.
    if (HasSpecialKind(SPECIAL_SPLIT) && !boClone && LifeState == LS_ATTACK && MagicTable().CheckSplit(percent, clones))
        MakeClones(clones);
    int32_t heal = 0;
    if (HasSpecialKind(SPECIAL_USEITEM) && MagicTable().UseCarriedItem(percent, ItemTable(), heal)) HealBy(heal);
    if (Life > 0) {
        TAttackSkill* ai = GetAttackSkill();
        if (!ai || !ai->boAttack || attackerId == 0) return;
        // A target within one cell is kept, and so is one that is out of view. With the target 3
        // cells away, a blow from somebody else draws the monster to that attacker.
        if (ai->boChangeTarget && ai->Target != attackerId) {
            const TBasicObject* target = ai->Target ? GetViewObjectById(ai->Target, ai->TargetSlot) : nullptr;
            if (target && GetDistance(BasicData.X, BasicData.Y, target->BasicData.X, target->BasicData.Y) > 1)
                ai->SetTarget(attackerId);
        }
        const TBasicObject* attacker = GetViewObjectById(attackerId);
        if (attacker && attacker->BasicData.Race == RACE_USER) ai->PendingAttacker = attackerId;
        return;
    }
    if (TAttackSkill* ai = GetAttackSkill()) ai->SetTarget(0);
    bool drop = true;
    // CheckTransform is asked here only for its word on the drop; the new name is ignored, since
    // the form changes later in CorpseRules.
    if (HasSpecialKind(SPECIAL_TRANSFORM)) {
        std::string newName;
        MagicTable().CheckTransform(BasicData.LifePercent, newName, drop);
    }
    // The drop goes to whoever did the most damage in all, not to the one who struck last.
    DieWithDrop(GetMaxDamager(), drop);
}

// Queues a walk to the cell where the user stands now and then an attack by id, so the user is
// still the target after moving away.
void TMonster::HuntRandomUser() {
    try {
        TUser* user = UserList->GetRandomUserOnMap(Manager);
        if (!user) return;
        auto walk = std::make_unique<TWorkSet>();
        walk->Kind = WK_GOTOXY;
        walk->AddInteger(user->BasicData.X);
        walk->AddInteger(user->BasicData.Y);
        WorkBox.AddWork(std::move(walk));
        auto attack = std::make_unique<TWorkSet>();
        attack->Kind = WK_MOVEATTACK;
        attack->AddInteger(user->BasicData.Id);
        WorkBox.AddWork(std::move(attack));
    } catch (...) {
        ThinkFailed("TMonster.Update2", kindName_);
    }
}

void TMonster::CallHelpers() {
    std::vector<TCallMonsterPair> pairs;
    int32_t width = 0;
    TMonsterList* list = Manager ? Manager->MonsterList() : nullptr;
    if (!list || !HasSpecialKind(SPECIAL_CALLMONSTER) || !MagicTable().GetCallMonsters(pairs, width)) return;
    for (const TCallMonsterPair& pair : pairs) {
        // Count is how many should be in view, not how many each call adds: with Count 3 and 2 in
        // view one is called, and with 4 in view none. Called monsters get boRegen 0, so their
        // corpses are deleted instead of coming back.
        const int32_t missing = std::max(0, pair.Count - GetViewObjectCountByName(pair.Name));
        for (int32_t i = 0; i < missing; ++i)
            if (TMonster* called = list->CallMonster(pair.Name, BasicData.X, BasicData.Y, width, ""))
                called->boRegen = 0;
    }
}

// React calls this when somebody else moves or hits, so healing depends on activity nearby rather
// than on the monster's own think.
void TMonster::HealAlly(TBasicData& s) {
    int32_t amount = 0;
    if (!HasSpecialKind(SPECIAL_HEALOTHER) || !MagicTable().CheckHealOther(GetFixedText(s.Name), s.LifePercent, amount))
        return;
    CommandTurn(GetViewDirection(BasicData.X, BasicData.Y, s.X, s.Y));
    TSubData motion;
    motion.MotionNumber = BasicData.MotionKind;
    SendLocalMessage(0, FM_MOTION, motion, BasicData);
    ShowEffect(6, 1);
    TSubData heal;
    // The amount travels in HitBase, where the receiver's FM_HEAL case reads it.
    heal.HitData.HitBase = amount;
    SendLocalMessage(s.Id, FM_HEAL, heal, BasicData);
}

void TMonster::MakeClones(int32_t count) {
    TMonsterList* list = Manager ? Manager->MonsterList() : nullptr;
    if (!list) return;
    if (const auto* members = Members()) {
        // Earlier clones are unlinked and not deleted: they live on without a leader and no longer
        // die with this one. RemoveMember erases from the list, hence the copy.
        const std::vector<TLifeObject*> old = *members;
        for (TLifeObject* m : old) RemoveMember(m);
    }
    const TAttackSkill* ai = GetAttackSkill();
    for (int32_t i = 0; i < count; ++i) {
        TMonster* clone = list->AddClone(*this);
        if (!clone) continue;
        // Each clone thinks for itself, beginning on its leader's target.
        if (ai) {
            TAttackSkill* own = clone->EnsureAttackSkill();
            own->Target = ai->Target;
            own->TargetTick = ai->TargetTick;
        }
        // The clone was started as idle, so it needs the leader's state along with the target to
        // join the fight at once.
        clone->SetLifeState(LifeState);
        clone->boRegen = 0;
        AddMember(clone);
    }
}

// An event tied to the monster's name runs on every such death, whether or not items drop.
void TMonster::DieWithDrop(int32_t ownerId, bool drop) {
    if (drop) ItemTable().DropItems(ownerId);
    if (const uint8_t code = EventClass->FindMonsterEvent(GetFixedText(BasicData.Name)))
        EventClass->RunMonsterEvent(code);
}

TMonsterList::TMonsterList(TManager* manager)
    : TCreatureList("TMonsterList", "MDMT", DiagnosticMaxima.MonsterList, manager) {}

// The list takes ownership; the pointer returned is for use only. The cast holds because the
// object handed in is a TMonster.
TMonster* TMonsterList::Append(std::unique_ptr<TMonster> monster) {
    return static_cast<TMonster*>(AppendIndexed(std::move(monster)));
}

std::string TMonsterList::KindNameAt(size_t i) const { return KindNameOf(*members_[i]); }

std::string TMonsterList::MemberName(const TBasicObject& member) const { return KindNameOf(member); }

void TMonsterList::LoadFromFile() {
    // Cleared before reading, so a file that cannot be loaded leaves the list empty and not with
    // its old monsters.
    Clear();
    std::vector<TCreateMonsterData> rows;
    const int32_t serverId = Manager() ? Manager()->ServerId : 0;
    if (!LoadCreateMonster(".\\Setting\\CreateMonster" + std::to_string(serverId) + ".SDB", rows)) return;
    LoadFromRows(rows);
}

// A row whose monster cannot be made gives up its remaining count, but the rows after it are still
// loaded.
void TMonsterList::LoadFromRows(const std::vector<TCreateMonsterData>& rows) {
    for (const TCreateMonsterData& r : rows)
        for (int32_t i = 0; i < r.Count; ++i)
            if (!AddMonster(r.MonsterName.View(), r.X, r.Y, r.Width, r.Script, r.Member.View())) break;
}

// The new monster stays in LS_INIT and is placed by its first think. Null means the list is full
// or the name is unknown.
TMonster* TMonsterList::NewMonster(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script) {
    if (members_.size() >= kMaxMonsters) return nullptr;
    auto m = std::make_unique<TMonster>();
    m->SetManagerClass(Manager());
    m->SetScript(script);
    if (!m->Initial(name, x, y, width)) return nullptr;
    return Append(std::move(m));
}

// The members text lists names and counts in turn, parted by colons: "Wolf:3:Bear:1" gives the
// leader three followers of the first kind and one of the second. They share its cell, width and
// script. The leader is returned even when followers could not be made.
TMonster* TMonsterList::AddMonster(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                                   std::string_view members) {
    TMonster* leader = NewMonster(name, x, y, width, script);
    if (!leader || members.empty()) return leader;
    TAttackSkill* leaderSkill = leader->EnsureAttackSkill();
    leaderSkill->CreateGroup();
    std::string_view rest = members;
    while (!rest.empty()) {
        const auto [member, afterName] = SplitAtChar(rest, ':');
        const auto [countText, afterCount] = SplitAtChar(afterName, ':');
        rest = afterCount;
        // A name without a count, or an empty name, ends the reading; pairs before it have already
        // been made.
        if (member.empty() || countText.empty()) break;
        const int32_t count = StrToIntTrim(countText);
        for (int32_t i = 0; i < count; ++i) {
            TMonster* follower = NewMonster(member, x, y, width, script);
            // An unknown name or a full list ends only this pair; the next one is still tried.
            if (!follower) break;
            leaderSkill->AddGroupMember(follower);
            follower->EnsureAttackSkill()->SetBoss(leader);
        }
    }
    return leader;
}

// With regen 0 the monster is deleted once its corpse time is over, instead of waiting in LS_END.
TMonster* TMonsterList::AddMonsterEx(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                                     uint8_t regen) {
    TMonster* m = NewMonster(name, x, y, width, script);
    if (m) m->boRegen = regen;
    return m;
}

// Starts the monster before it joins the list, so the caller gets one that already stands on the
// map, or null.
TMonster* TMonsterList::CallMonster(std::string_view name, int32_t x, int32_t y, int32_t width,
                                    std::string_view followName) {
    auto m = std::make_unique<TMonster>();
    m->SetManagerClass(Manager());
    if (!m->Initial(name, x, y, width) || !m->Start()) {
        m->EndProcess();
        return nullptr;
    }
    if (!followName.empty()) m->EnsureAttackSkill()->SetFollowName(followName);
    return Append(std::move(m));
}

TMonster* TMonsterList::AddClone(TMonster& source) {
    auto m = std::make_unique<TMonster>();
    m->SetManagerClass(Manager());
    // Set before Start, since StartProcess shows the clone effect only when it is already there.
    m->boClone = 1;
    // Width 4 keeps the clone close by: after its starting cell, further tries scatter up to four
    // cells from its home.
    if (!m->Initial(GetFixedText(source.BasicData.Name), source.BasicData.X, source.BasicData.Y, 4) || !m->Start()) {
        m->EndProcess();
        return nullptr;
    }
    return Append(std::move(m));
}

// Returns the first match in list order. Without withDead only State 0 counts, so corpses and
// creatures in any other state are passed over.
TBasicObject* TMonsterList::GetMonsterByName(std::string_view kindName, bool withDead) const {
    for (size_t i = 0; i < members_.size(); ++i)
        if (KindNameAt(i) == kindName && (withDead || members_[i]->BasicData.State == 0)) return members_[i].get();
    return nullptr;
}

// Brings back those of this name that are off the map, however much of their interval is left. It
// compares the name in the basic data, not the kind name used by the lookups around it.
void TMonsterList::RegenMonster(std::string_view name) {
    for (size_t i = 0; i < members_.size(); ++i) {
        TBasicObject* o = members_[i].get();
        if (o->boReg || GetFixedText(o->BasicData.Name) != name) continue;
        if (TMonster* m = MonsterAt(i)) m->Regen();
        else o->StartProcess();
    }
}

// Only sets the mark, so the list keeps its length and order during the loop. True when at least
// one matched.
bool TMonsterList::DeleteMonster(std::string_view kindName) {
    bool any = false;
    for (size_t i = 0; i < members_.size(); ++i)
        if (KindNameAt(i) == kindName) {
            members_[i]->boAllowDelete = 1;
            any = true;
        }
    return any;
}

// With boIce set a monster neither walks nor follows its behaviour, as CheckWalkBlocked and Think
// both test it.
void TMonsterList::SetIceByName(std::string_view kindName, uint8_t value) {
    for (size_t i = 0; i < members_.size(); ++i)
        if (TMonster* m = MonsterAt(i); m && m->KindName() == kindName) m->boIce = value;
}

void TMonsterList::SetHitByName(std::string_view kindName, uint8_t value) {
    for (size_t i = 0; i < members_.size(); ++i)
        if (TMonster* m = MonsterAt(i); m && m->KindName() == kindName) m->boHit = value;
}

void TMonsterList::SendMonsterTo(std::string_view name, int32_t x, int32_t y) {
    for (size_t i = 0; i < members_.size(); ++i) {
        TMonster* m = MonsterAt(i);
        // A monster waiting in LS_END has lost its AI in EndProcess and is passed over here.
        if (!m || m->boAllowDelete || !m->GetAttackSkill() || GetFixedText(m->BasicData.Name) != name) continue;
        m->GetAttackSkill()->SetMovePoint(0, x, y, LS_NONE);
        // A corpse does not walk off: State 3 puts it back to LS_DIE at its next think.
        m->SetLifeState(LS_MOVETO);
    }
}
