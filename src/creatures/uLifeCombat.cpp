// The fighting half of the life object: swings and shots, hits taken, area damage, delayed
// magic hits and the rewards of the attackers.
#include "creatures/uLifeObj.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "world/Geometry.h"
#include "world/HitRoll.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

// Every creature attack adds this to the hit roll; a melee swing carries this power.
constexpr int32_t kCreatureHitBase = 75, kSwingPower = 7500;
constexpr int32_t kDebugLevel = 10;
constexpr uint8_t kSystemStyle = 2;

// A raw damage as it reaches a receiver struck at `percent`: a partial hit first takes the
// percent, then the area factor, in whole-number steps.
int64_t PartialDamage(int32_t raw, int32_t percent, int32_t areaFactor) {
    // A full hit ignores the area factor. Otherwise raw 500 at 50 percent with factor 4000 becomes
    // 250, then 100; a factor of 0 leaves nothing before armour.
    if (percent == 100) return raw;
    return int64_t(SaturateI32(int64_t(percent) * raw / 100)) * areaFactor / 10000;
}

// The part cut off is truncated: 9 cut by 15 percent loses 1 and stays 8. A value armour has
// pushed below zero stays at or below zero here and is raised later by AtLeastOne.
int64_t CutPercent(int64_t x, int32_t percent) { return x - x * percent / 100; }

// Armour stronger than the blow still costs the receiver one point, and CreatureAttackExp and
// CreaturePalmExp get a divisor above zero.
int32_t AtLeastOne(int64_t x) { return SaturateI32(std::max<int64_t>(x, 1)); }

void SendExp(TLifeObject& self, int32_t receiver, uint16_t msg, int32_t exp, uint8_t artClass) {
    TSubData sub;
    sub.ExpData.Exp = exp;
    sub.ExpData.Extra = 0;
    sub.HitData.ArtClass = artClass;
    sub.HitData.SkillCap = self.LimitSkill;
    self.SendLocalMessage(receiver, msg, sub, self.BasicData);
}

// Fills what swings and shots have in common; damages, power and accuracy are set by the caller.
// AttackerRace is what lets TakeHit spare the creature's own race.
void FillSwing(const TLifeObject& self, THitData& hit) {
    hit.HitBase = kCreatureHitBase;
    hit.HitFlag = 0;
    hit.AttackKind = 0;
    hit.AreaFactor = 0;
    hit.AttackerRace = self.BasicData.Race;
    hit.ArtClass = 0;
    // Special kind 9 gives the swing its shape and area factor.
    self.MagicTable().GetHitEffect(hit.AttackKind, hit.AreaFactor);
}

void SendMotion(TLifeObject& self) {
    TSubData sub;
    sub.MotionNumber = self.BasicData.MotionKind;
    self.SendLocalMessage(0, FM_MOTION, sub, self.BasicData);
}

// Steps 1 to 10 of a hit taken, shared by melee and shots, which differ only in their fixed
// training exp. True when the hit landed and the creature still counts.
bool TakeHit(TLifeObject& self, int32_t attackerId, const THitData& hit, int32_t percent, int32_t fixedBasicExp,
             int32_t fixedRiseExp) {
    // A frozen creature drops out before the roll, so no damage is recorded and no message is
    // sent.
    if (self.boIce) return false;
    // Area swings of creatures spare their own race.
    if (hit.AttackKind != 0 && hit.AttackerRace != RACE_USER && hit.AttackerRace == self.BasicData.Race) return false;

    const TLifeData& d = self.LifeData;
    if (!HitRollLands(d.Avoid, hit)) return false;

    // Armour comes off after the percent and the area factor, so a partial hit meets the full
    // armour: raw 500 at 50 percent, factor 4000 and armour 30 gives 70, a full hit 470.
    auto part = [&](int32_t raw, int32_t armour) { return PartialDamage(raw, percent, hit.AreaFactor) - armour; };
    int64_t body = part(hit.DamageBody, d.ArmorBody);
    int64_t expDamage = part(hit.DamageExp, d.ArmorExp);
    // This second cut covers the body and the training damage; head, arm and leg losses below are
    // reduced by their own armour alone.
    if (d.HitArmor > 0) {
        // A percent: more than the whole cannot be cut, and a larger value would overflow.
        const int32_t cut = std::min(d.HitArmor, 100);
        body = CutPercent(body, cut);
        expDamage = CutPercent(expDamage, cut);
    }
    const int32_t bodyDamage = AtLeastOne(body), expHit = AtLeastOne(expDamage);

    // Recorded before the life check, because KillReward picks the largest damager and this last
    // blow has to count.
    self.AddDamage(attackerId, bodyDamage);
    self.Life = SaturateI32(int64_t(self.Life) - bodyDamage);
    if (self.boBattle) {
        self.HeadLife = SaturateI32(int64_t(self.HeadLife) - AtLeastOne(part(hit.DamageHead, d.ArmorHead)));
        self.ArmLife = SaturateI32(int64_t(self.ArmLife) - AtLeastOne(part(hit.DamageArm, d.ArmorArm)));
        self.LegLife = SaturateI32(int64_t(self.LegLife) - AtLeastOne(part(hit.DamageLeg, d.ArmorLeg)));
    }
    // Only the life is settled here. The change to the dead state is left to FieldProc, which
    // tests Life after the hit returns.
    if (self.Life < 1) {
        self.KillReward(attackerId);
        self.Life = 0;
    }
    self.StunEndTick = CurTick() + uint32_t(d.Recovery);
    // Such a creature is marked for deletion, and the false return makes the callers skip the
    // sound, the effect, the dead state and the hit count, although the damage has been taken.
    if (self.MaxLife <= 0) {
        self.boAllowDelete = 1;
        return false;
    }
    self.SendLifePercent(FM_STRUCTED, attackerId, hit.Ranged);

    int32_t exp = 0;
    // Training exp goes to a player's full hit of art class 0 or 1. A fixed value above zero
    // replaces the formula, which works on the damage left after armour.
    if (percent == 100 && hit.AttackerRace == RACE_USER && (hit.ArtClass == 0 || hit.ArtClass == 1)) {
        const int32_t fixed = hit.ArtClass == 0 ? fixedBasicExp : fixedRiseExp;
        exp = fixed > 0 ? fixed : CreatureAttackExp(hit.ArtClass, self.MaxLife, expHit);
        if (exp > 0) SendExp(self, attackerId, FM_ADDATTACKEXP, exp, hit.ArtClass);
        else exp = 0;
    }
    self.SayDebug(std::to_string(bodyDamage) + " : " + std::to_string(exp), kDebugLevel);
    return true;
}

}  // namespace

// n is how many blows of this strength the whole life would take, rounded down. Class 0 rises with
// its square: n of 10 gives 4444, and 15 or more gives 10000. A blow larger than the whole life
// has n of 0 and earns nothing.
int32_t CreatureAttackExp(int32_t artClass, int32_t maxLife, int32_t expDamage) {
    if (expDamage <= 0 || (artClass != 0 && artClass != 1)) return 0;
    int32_t n = maxLife / expDamage;
    if (artClass == 0) return n >= 16 ? 10000 : int32_t(int64_t(n) * 10000 * n / 225);
    // Class 1 peaks at 15 blows with 9066 and falls off on both sides, to 1102 at 29. The clamp
    // keeps m at 1 for larger n; without it m would turn negative and its square would grow again.
    n = std::min(n, 29);
    const int64_t m = 15 - std::abs(15 - n);
    return int32_t((m * m + 30) * 8000 / 225);
}

// The same blow count with its peak at 8: n of 8 gives 8500, n of 15 gives 625, and n of 0 or from
// 16 up gives 500.
int32_t CreaturePalmExp(int32_t maxLife, int32_t expDamage) {
    if (expDamage <= 0) return 0;
    const int32_t n = maxLife / expDamage;
    if (n >= 16) return 500;
    const int64_t m = 8 - std::abs(8 - n);
    return int32_t((m * m * 8000 + 32000) / 64);
}

// A negative virtue or a gap up to 5 passes unchanged. Each further level takes a tenth: virtue
// 1000 at gap 10 gives 500, at 13 gives 200. Gaps of 14 to 99 give 100, and from 100 nothing.
int32_t CreatureVirtueExp(int32_t virtue, int32_t gap) {
    if (virtue < 0 || gap <= 5) return virtue;
    if (gap <= 13) return SaturateI32(int64_t(virtue) - int64_t(gap - 5) * virtue / 10);
    if (gap <= 99) return virtue / 10;
    return 0;
}

void TLifeObject::SendLifePercent(uint16_t msg, int32_t attackerId, int32_t ranged) {
    // Stored in BasicData first, as the same BasicData travels with the message and must agree
    // with the percent in sub.
    BasicData.LifePercent = LifePercentOf(Life, MaxLife);
    TSubData sub;
    sub.LifePercent = BasicData.LifePercent;
    sub.AttackerId = attackerId;
    sub.HitData.Ranged = ranged;
    SendLocalMessage(0, msg, sub, BasicData);
}

int32_t TLifeObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) {
    int32_t result;
    // The base handler goes first and may end the message with its own result; otherwise the cases
    // below add the fighting and mostly return the result it set.
    if (!BaseFieldProc(receiver, msg, s, sub, result)) return result;
    const bool dead = BasicData.State == 3;
    THitData& hit = sub.HitData;
    int32_t percent = 0;
    switch (msg) {
    case FM_HIT: {
        // IsHitted also fills in percent, which stays 0 until then, so it has to run before
        // CommandHitted.
        if (!boHit || dead || IsFromSelf(s) || !IsHitted(s.Dir, s.X, s.Y, hit.AttackKind, percent)) break;
        // The script can refuse the blow by answering "false", which is why it is asked before any
        // damage is done.
        if (RunEvent(EV_ONDANGER, s.Owner, "") == "false") break;
        if (!CommandHitted(s.Id, hit, percent)) break;
        if (Life <= 0) CommandChangeCharState(3, s);
        // sub is a reference, so the flag and the count go back to the sender, and the count adds
        // up over the receivers that share it.
        hit.HitFlag = 1;
        ++hit.HitCount;
        RunEvent(EV_ONHIT, s.Owner, std::to_string(hit.DamageExp));
        break;
    }
    case FM_BOW: {
        if (dead || !boHit || boNotBowHit || IsFromSelf(s)) break;
        // The named target takes the full hit without a position check; others are measured
        // against the target's point, not the shooter's.
        if (sub.TargetId == BasicData.Id) percent = 100;
        else if (!IsAreaHitted(s.Dir, sub.TargetX, sub.TargetY, hit.AttackKind, percent)) break;
        if (RunEvent(EV_ONDANGER, s.Owner, sub.Text) == "false") break;
        if (!CommandBowHitted(s.Id, hit, percent)) break;
        if (Life <= 0) CommandChangeCharState(3, s);
        hit.HitFlag = 1;
        ++hit.HitCount;
        RunEvent(EV_ONBOW, s.Owner, sub.Text);
        break;
    }
    case FM_AREADAMAGE: {
        if (IsFromSelf(s)) break;
        if (dead) return 0;
        if (!IsInRange(s.X, s.Y, sub.AreaRange)) break;
        TakeAreaDamage(s.Id, sub.AreaKind, sub.AreaAmount);
        // Without a max life the creature was marked for deletion in TakeAreaDamage, so it does
        // not pass through the dead state.
        if (Life <= 0 && MaxLife > 0) CommandChangeCharState(3, s);
        break;
    }
    case FM_MAGICATTACK: {
        if (dead || !boHit || boNotBowHit || sub.TargetId != BasicData.Id) break;
        int32_t delay = 0;
        // A wrong distance ends the attack before script and roll; a caster who is a player is
        // told so. The delay found here goes with the queued hit.
        if (!GetShootDelay(s.X, s.Y, sub.MinRange, sub.MaxRange, delay)) {
            if (TUser* user = UserList->GetUserById(s.Id))
                user->SendClass.SendChatMessage(TranslateText(K("유효거리가 맞지 않아 빗나갔습니다")), kSystemStyle);
            break;
        }
        if (RunEvent(EV_ONDANGER, s.Owner, "") == "false") break;
        if (!HitRollLands(LifeData.Avoid, hit)) break;
        sub.Delay = delay;
        // The queue remembers who cast it: the sender, whatever the sub data claims.
        TSubData queued = sub;
        queued.AttackerId = s.Id;
        // No life is lost yet: CommandAttackedMagic applies the damage later, while EV_ONHIT
        // already runs now.
        AttackedMagics().AddAttackedMagic(queued);
        RunEvent(EV_ONHIT, s.Owner, std::to_string(hit.DamageExp));
        break;
    }
    default: break;
    }
    return result;
}

void TLifeObject::CommandHit(uint32_t tick) {
    // The elapsed time must exceed AttackSpeed, not just reach it. The widening to 64 bits keeps
    // the comparison signed, so a negative speed is not read as a huge one.
    if (!CanAct(tick) || int64_t(TickElapsed(tick, LastAttackTick)) <= LifeData.AttackSpeed) return;
    LastAttackTick = tick;
    TSubData sub;
    THitData& hit = sub.HitData;
    hit.DamageBody = LifeData.DamageBody;
    hit.DamageHead = LifeData.DamageHead;
    hit.DamageArm = LifeData.DamageArm;
    hit.DamageLeg = LifeData.DamageLeg;
    hit.Ranged = 0;
    hit.Power = kSwingPower;
    hit.ExpValue = Virtue;
    hit.Accuracy = LifeData.Accuracy;
    hit.DamageExp = LifeData.DamageBody;
    FillSwing(*this, hit);
    // The damage is worked out by the receivers, in their own FM_HIT case; LastAttackTick is spent
    // even if the swing hits nobody.
    SendLocalMessage(0, FM_HIT, sub, BasicData);
    PlaySound(SoundAttack);
    SendMotion(*this);
}

bool TLifeObject::CommandBow(const TMagicData& magic, TBasicObject* target) {
    if (!target) return false;
    const uint32_t now = CurTick();
    if (!CanAct(now) || int64_t(TickElapsed(now, LastAttackTick)) <= LifeData.AttackSpeed) return false;
    // Shared with CommandHit, so a shot also holds back the next swing and the other way round.
    LastAttackTick = now;
    const TBasicData& t = target->BasicData;
    const int32_t dir = GetDirectionByAngle(BasicData.X, BasicData.Y, t.X, t.Y);
    // The turn comes before FM_BOW is sent, since receivers judge the area by the sender's Dir.
    if (dir != BasicData.Dir) CommandTurn(dir);
    SendMotion(*this);

    TSubData sub;
    THitData& hit = sub.HitData;
    hit.DamageBody = magic.LifeData.DamageBody;
    hit.DamageHead = magic.LifeData.DamageHead;
    hit.DamageArm = magic.LifeData.DamageArm;
    hit.DamageLeg = magic.LifeData.DamageLeg;
    hit.Ranged = 1;
    hit.Power = magic.SkillLevel;
    hit.ExpValue = 0;
    hit.Accuracy = 0;
    hit.DamageExp = magic.LifeData.DamageBody;
    FillSwing(*this, hit);
    sub.TargetId = t.Id;
    sub.TargetX = t.X;
    sub.TargetY = t.Y;
    sub.MissileShape = int16_t(magic.BowImage);
    sub.MissileEffect = int16_t(magic.BowSpeed);
    sub.MissileKind = magic.BowType;
    sub.EffectNumber = int16_t(magic.EEffectNumber);
    SendLocalMessage(0, FM_BOW, sub, BasicData);
    PlaySound(magic.SoundStrike.SoundNumber);
    return true;
}

bool TLifeObject::CommandHitted(int32_t attackerId, THitData& hit, int32_t percent) {
    // ShortExp serves art class 0 and RiseShortExp class 1; shots pass LongExp and RiseLongExp
    // instead.
    if (!TakeHit(*this, attackerId, hit, percent, ShortExp, RiseShortExp)) return false;
    PlaySound(SoundStructed);
    ShowEffect(uint16_t(EffectStructed), 1);
    return true;
}

bool TLifeObject::CommandBowHitted(int32_t attackerId, THitData& hit, int32_t percent) {
    if (!TakeHit(*this, attackerId, hit, percent, LongExp, RiseLongExp)) return false;
    PlaySound(SoundStructed);
    ShowEffect(uint16_t(EffectStructed), 1);
    return true;
}

void TLifeObject::CommandAttackedMagic(const TAttackedMagicSlot& entry) {
    // Checked again on landing, because the creature may have frozen or died since the hit was
    // queued.
    if (boIce || entry.AttackerRace != RACE_USER || BasicData.State == 3) return;
    // The roll was made when the magic was queued; only the creature's cut applies now.
    const int32_t damage = AtLeastOne(CutPercent(entry.DamageBody, ArmorWHPercent));
    const int32_t expDamage = AtLeastOne(CutPercent(entry.DamageExp, ArmorWHPercent));
    AddDamage(entry.Attacker, damage);
    Life = SaturateI32(int64_t(Life) - damage);
    if (Life < 1) {
        KillReward(entry.Attacker);
        Life = 0;
    }
    StunEndTick = CurTick() + uint32_t(LifeData.Recovery);
    if (MaxLife <= 0) {
        boAllowDelete = 1;
        return;
    }
    SendLifePercent(FM_STRUCTED, entry.Attacker, entry.Ranged);

    // A HandExp above zero replaces the formula; the exp is sent under art class 2.
    int32_t exp = HandExp > 0 ? HandExp : CreaturePalmExp(MaxLife, expDamage);
    if (exp > 0) SendExp(*this, entry.Attacker, FM_ADDPALMEXP, exp, 2);
    else exp = 0;
    SayDebug(std::to_string(damage) + " : " + std::to_string(exp), kDebugLevel);
    TSubData sound;
    sound.SetText(GetFixedText(entry.SoundName));
    SendLocalMessage(0, FM_SOUND, sound, BasicData);
    ShowEffect(uint16_t(entry.EffectNumber), 1);

    if (Life >= 1) return;
    // No FieldProc case follows a queued hit, so the death is carried out here, with the
    // creature's own data in place of a sender's.
    CommandChangeCharState(3, BasicData);
    // A failing script is logged and goes no further, so the caller carries on after the death.
    try {
        RunEvent(EV_ONDIE, nullptr, "");
    } catch (...) {
        WriteLogInfo("script callevent except error - ondie (" + GetFixedText(BasicData.Name) + ")");
    }
}

void TLifeObject::TakeAreaDamage(int32_t attackerId, uint8_t kind, int32_t amount) {
    if (kind != 0 && kind != 1) return;
    // Kind 1 is weakened by the creature's Percent, kind 0 is not: with Percent 30, an amount of
    // 200 costs 140. At 100 or more, kind 1 does nothing and sends nothing.
    const int32_t factor = 100 - (kind == 1 ? int32_t(LifeData.Percent) : 0);
    if (factor <= 0) return;
    // The floor of 0 keeps a negative amount from healing. This loss is not entered with AddDamage
    // and pays no KillReward.
    const int64_t loss = std::max<int64_t>(int64_t(factor) * amount / 100, 0);
    Life = SaturateI32(std::max<int64_t>(int64_t(Life) - loss, 0));
    // A creature without a max life has no percent to show; it goes, as a struck one does.
    if (MaxLife <= 0) boAllowDelete = 1;
    SendLifePercent(FM_LIFEPERCENT, attackerId);
}

void TLifeObject::KillReward(int32_t attackerId) {
    const int32_t damager = GetMaxDamager();
    if (damager <= 0 || killRewardPaid_) return;
    // The last attacker must be a player who can be found; otherwise nobody is paid, even if a
    // player did the most damage.
    const TUser* user = UserList->GetUserById(attackerId);
    if (!user) return;
    // The level gap is the last blow's; the reward is the largest damager's.
    const int32_t gap = user->GetVirtueLevel() / 100 - VirtueLevel / 100;
    if (Virtue >= 0 && gap >= 100) WriteLogInfo("LevelGap : else gap...");
    const int32_t exp = CreatureVirtueExp(Virtue, gap);
    if (exp == 0) return;
    // A negative virtue passes through CreatureVirtueExp unchanged, so a loss down to 199 is sent
    // and a larger one is dropped.
    if (exp <= -200) {
        WriteLogInfo("LevelGap : SubData.ExpData.Exp < -200");
        return;
    }
    TSubData sub;
    sub.ExpData.Exp = exp;
    // Set only once a reward is really due, and before it is sent, so that further blows cannot
    // pay it twice.
    killRewardPaid_ = true;
    SendLocalMessage(damager, FM_ADDVIRTUEEXP, sub, BasicData);
}
