/*
 * Runs map objects that open step by step through hits, arrows, dropped items or scripts, and the
 * list that owns them. FieldProc receives messages and leads to Hit, ItemEvent or TurnOn where
 * they can open the object; magic waits in attackedMagic_ and lands later from Update. CurStep
 * counts the steps already opened, OpenState tells whether the object still reacts, and StateTick
 * starts the interval being timed. Initial must come before StartProcess, which puts the object on
 * the map. Update closes it, removes it or brings it back, and the list deletes marked objects in
 * its own Update.
 */
#include "world/DynamicObj.h"

#include "creatures/uCreatureServices.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uListRotation.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "player/uUserServices.h"
#include "world/DragDropEvent.h"
#include "world/EventClass.h"
#include "world/Geometry.h"
#include "world/ItemObj.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/ZoneEffectObj.h"
#include "world/uManager.h"

#include <algorithm>
#include <exception>

namespace {

// The first four are tested as bits of Kind, but kKindShowHide is compared as a whole value. As 9
// is 8 + 1, an object of that kind also passes the hit and bow tests.
constexpr uint8_t kKindHit = 1, kKindItem = 2, kKindPhrase = 4, kKindBow = 8, kKindShowHide = 9;
constexpr int32_t kGuardianWidth = 4;
constexpr uint16_t kGuardianSearch = 10;

bool Elapsed(uint32_t now, uint32_t since, int32_t interval) {
    // Without the lower limit a negative interval would turn into a huge unsigned one and hardly
    // ever elapse; as 0 it is due at once.
    return TickElapsed(now, since) >= uint32_t(std::max(interval, 0));
}

}  // namespace

uint8_t DynamicLifePercent(int32_t life, int32_t fullLife) {
    if (fullLife <= 0 || life <= 0) return 0;
    // Widened to 64 bits because life times 100 can pass the 32-bit range. 150 of 200 gives 75, 1
    // of 300 rounds down to 0 although the object still lives, and life above the full value shows
    // as 100.
    return uint8_t(std::min<int64_t>(int64_t(life) * 100 / fullLife, 100));
}

// Turns the column texts into one record per step. Each text holds one field per step, split by
// ':', for three parts: idle, opening and after opening. The start text of part 0 alone decides
// the number of steps: "0:10" with end text "4:14" gives two steps with idle frames 0 to 4 and 10
// to 14.
std::vector<TDynamicStep> BuildDynamicSteps(const TCreateDynamicObjectData& row) {
    std::string_view start[3], end[3];
    for (int p = 0; p < 3; ++p) {
        start[p] = row.ObjectData.SStep[p].View();
        end[p] = row.ObjectData.EStep[p].View();
    }
    std::vector<TDynamicStep> steps;
    while (!start[0].empty()) {
        TDynamicStep step;
        for (int p = 0; p < 3; ++p) {
            auto [s, sRest] = SplitAtChar(start[p], ':');
            auto [e, eRest] = SplitAtChar(end[p], ':');
            step.StartFrame[p] = int16_t(CheckedStrToInt(s));
            step.EndFrame[p] = int16_t(CheckedStrToInt(e));
            start[p] = sRest;
            end[p] = eRest;
        }
        steps.push_back(step);
    }
    return steps;
}

// --- the object ------------------------------------------------------------------------------

TDynamicObject::TDynamicObject()
    : attackedMagic_(
          this, [this](const TAttackedMagicSlot& hit) { CommandAttackedMagic(hit); },
          [this] { return int32_t(OpenState); }) {}

// Deleting dragDrop_ needs the complete TDragDropEvent type, which is included above.
TDynamicObject::~TDynamicObject() = default;

// An event set before Initial is kept, because Initial reads the setting file only when there is
// none yet.
void TDynamicObject::SetDragDrop(std::unique_ptr<TDragDropEvent> event) { dragDrop_ = std::move(event); }

// Fills the object from its table row but does not put it on the map; StartProcess does that. The
// steps must be built and CurStep set to 0 before the idle frames are chosen, since both are read
// there.
void TDynamicObject::Initial(const TCreateDynamicObjectData& row) {
    const TDynamicObjectData& d = row.ObjectData;
    TBasicObject::Initial(d.Name.View(), d.ViewName.View());
    data_ = row;
    steps_ = BuildDynamicSteps(row);
    BasicData.Id = AllocDynamicObjectId();
    BasicData.Race = RACE_DYNAMICOBJECT;
    BasicData.ClassKind = CLASS_DYNAMICOBJECT;
    BasicData.Shape = uint16_t(d.Shape);
    for (size_t i = 0; i < kFootprintMax; ++i) {
        BasicData.FootDx[i] = d.GuardX[i];
        BasicData.FootDy[i] = d.GuardY[i];
    }
    CurStep = 0;
    SetIdleFrames(IdleMotionKind());
    OpenState = kIdle;
    CurLife = d.Life;
    DropCount = 0;
    StateTick = CurTick();
    if (!dragDrop_) dragDrop_ = std::make_unique<TDragDropEvent>(this, d.Name.View());
}

void TDynamicObject::SetIdleFrames(uint8_t motionKind) {
    // An object without steps shows frames 0, 0.
    if (CurStep < steps_.size()) {
        SetFrames(steps_[CurStep], 0, motionKind);
    } else {
        BasicData.NextX = BasicData.NextY = 0;
        BasicData.MotionKind = motionKind;
    }
}

uint8_t TDynamicObject::IdleMotionKind() const {
    // Tells an animated first picture from a still one: idle frames 0 to 4 give 1, 3 to 3 give 0.
    // Later steps are not looked at, and TurnOn and TurnOff pass 1 for theirs.
    return !steps_.empty() && steps_[0].StartFrame[0] != steps_[0].EndFrame[0] ? 1 : 0;
}

void TDynamicObject::SetFrames(const TDynamicStep& step, int part, uint8_t motionKind) {
    // NextX and NextY carry the first and last frame here, not a cell. Code that borrows them for
    // something else, as DropItemAtCell does, has to put them back.
    BasicData.NextX = uint16_t(step.StartFrame[part]);
    BasicData.NextY = uint16_t(step.EndFrame[part]);
    BasicData.MotionKind = motionKind;
}

void TDynamicObject::StartProcess() {
    const int32_t width = data_.Width;
    int32_t x = data_.X[0], y = data_.Y[0];
    if (data_.ObjectData.boRandom) {
        // A width of 5 shifts each coordinate by -5 to +4 around the first cell.
        x += RandomInt(2 * width) - width;
        y += RandomInt(2 * width) - width;
    } else {
        // The cell list holds up to five entries and ends at the first one with both coordinates
        // 0; one of the entries before it is picked at random.
        int32_t count = 0;
        while (count < 5 && (data_.X[count] != 0 || data_.Y[count] != 0)) ++count;
        const int32_t pick = RandomInt(count);
        x = data_.X[pick];
        y = data_.Y[pick];
    }
    BasicData.X = uint16_t(x);
    BasicData.Y = uint16_t(y);
    // The cell must be set before the object starts and registers, and the sound and script come
    // after that because they reach others through the map. EV_ONREGEN therefore runs at the first
    // start too, not just when the object comes back.
    TBasicObject::StartProcess();
    RegisterOnMap(false);
    PlaySound(data_.ObjectData.SoundStart.SoundNumber);
    RunEvent(EV_ONREGEN, nullptr, "");
}

void TDynamicObject::EndProcess() {
    // A second call does nothing. The object stays in its list after leaving the map, and Update
    // goes on timing its return.
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

void TDynamicObject::PlaySound(int32_t number) {
    if (number <= 0) return;
    TSubData sub;
    sub.SetText(std::to_string(number) + ".wav");
    SendLocalMessage(0, FM_SOUND, sub, BasicData);
}

void TDynamicObject::SendLifeMessage(uint16_t msg) {
    TSubData sub;
    sub.LifePercent = DynamicLifePercent(CurLife, data_.ObjectData.Life);
    SendLocalMessage(0, msg, sub, BasicData);
}

void TDynamicObject::SendStepMotion() {
    TSubData sub;
    SendLocalMessage(0, FM_STEPMOTION, sub, BasicData);
}

void TDynamicObject::SendEffect(int16_t number, uint8_t kind) { SendEffectOnce(uint16_t(number), kind); }

void TDynamicObject::Refuse(TBasicObject& hitter, const std::string& text) {
    TSubData sub;
    sub.SetText(text);
    SendLocalMessage(hitter.BasicData.Id, FM_SYSMSG, sub, BasicData);
}

void TDynamicObject::SelfChangeDynObjState(uint8_t on) {
    if (on == 1) TurnOn();
    else TurnOff();
}

void TDynamicObject::SendZoneEffectMsg(std::string_view effectName) {
    if (ZoneEffectList) ZoneEffectList->SendZoneEffect(effectName);
}

// --- messages --------------------------------------------------------------------------------

int32_t TDynamicObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) {
    int32_t result;
    // The base class sees the message first; when it returns false its result is final and nothing
    // below runs.
    if (!BaseFieldProc(receiver, msg, s, sub, result)) return result;
    const TDynamicObjectData& d = data_.ObjectData;
    // The sender's data must say player, and the object found in view under that id must be one as
    // well. A sender who has left the view gives null.
    auto playerInView = [&]() -> TBasicObject* {
        if (s.Race != RACE_USER) return nullptr;
        TBasicObject* o = GetViewObjectById(s.Id);
        return o && o->BasicData.Race == RACE_USER ? o : nullptr;
    };
    switch (msg) {
    case FM_HIT: {
        if (OpenState != kIdle || !(d.Kind & kKindHit)) break;
        if (!CheckFootprintHit(BasicData, s.X, s.Y, s.Dir, sub.HitData.AttackKind).hit) break;
        TBasicObject* hitter = playerInView();
        if (!hitter) break;
        // The script runs before the damage is applied, and its result is not used.
        RunEvent(EV_ONHIT, hitter, "");
        Hit(*hitter, sub.HitData.DamageBody, nullptr);
        break;
    }
    case FM_SAY: {
        // Its own words (an answer, a line of its self speech) are not said to it.
        if (s.Id == BasicData.Id || s.Owner == this || OpenState != kIdle) break;
        // A phrase object compares the whole line with its own phrase, so "Speaker: open" matches
        // an EventSay of "open". It never reaches the EV_ONHEAR script below, whether or not the
        // phrase fits.
        if (d.Kind & kKindPhrase) {
            std::string speaker, f2, f3;
            if (d.EventSay.Empty() ||
                !ScanPatternFields(sub.Text, "%s: " + std::string(d.EventSay.View()), 1, speaker, f2, f3))
                break;
            PlaySound(d.SOUNDSPECIAL.SoundNumber);
            Say(d.EventAnswer.View());
        } else if (EventScript(EV_ONHEAR) != 0) {
            // Cuts the speaker off: from "Speaker: hello there" the first split leaves " hello
            // there" and the second, at the blank, leaves "hello there".
            std::string_view words = SplitAtChar(sub.Text, ':').second;
            words = SplitAtChar(words, ' ').second;
            RunEvent(EV_ONHEAR, s.Owner, words);
        }
        break;
    }
    case FM_ADDITEM:
        if (OpenState == kIdle && (d.Kind & kKindItem)) ItemEvent(s, sub);
        break;
    case FM_BOW: {
        if (OpenState != kIdle) break;
        int32_t rate = 0;
        // An arrow counts when it was aimed at this object or when its area covers it.
        if (sub.TargetId != BasicData.Id &&
            !IsAreaHitted(s.Dir, sub.TargetX, sub.TargetY, sub.HitData.AttackKind, rate))
            break;
        if (!(d.Kind & kKindBow)) break;
        // Either script can stop the arrow by returning "false"; when EV_ONDANGER does, EV_ONBOW
        // is not run at all.
        if (EventScript(EV_ONDANGER) != 0 && RunEvent(EV_ONDANGER, s.Owner, sub.Text) == "false") break;
        if (EventScript(EV_ONBOW) != 0 && RunEvent(EV_ONBOW, s.Owner, sub.Text) == "false") break;
        // The scripts above run for whatever sender, but a player in view is needed to open the
        // object. An arrow opens one step directly, without touching life or the conditions Hit
        // checks. The shooter's cell is kept for the items dropped in RemoveAfterOpening.
        if (playerInView()) {
            TurnOn();
            OpenerX = s.X;
            OpenerY = s.Y;
        }
        break;
    }
    case FM_CLICK:
        if (receiver == BasicData.Id) RunEvent(EV_ONLEFTCLICK, s.Owner, "");
        break;
    case FM_HEAL: {
        if (OpenState != kIdle) break;
        // Healing fills up to the full life; life above it (from an item event) stays.
        const int64_t healed = std::min<int64_t>(int64_t(CurLife) + sub.HitData.HitBase, d.Life);
        if (healed > CurLife) CurLife = int32_t(healed);
        if (CurLife > 0) SendLifeMessage(FM_LIFEPERCENT);
        break;
    }
    case FM_MAGICATTACK: {
        if (OpenState != kIdle) break;
        int32_t delay = 0;
        if (GetShootDelay(s.X, s.Y, sub.MinRange, sub.MaxRange, delay)) {
            // The script runs when the magic is cast. The damage waits in attackedMagic_ for the
            // delay worked out from the distance and lands through CommandAttackedMagic.
            RunEvent(EV_ONHIT, s.Owner, "");
            sub.Delay = delay;
            attackedMagic_.AddAttackedMagic(sub);
        } else if (s.Race == RACE_USER) {
            TSubData refusal;
            refusal.SetText(TranslateText(K("유효거리가 맞지 않아 빗나갔습니다")));
            SendLocalMessage(s.Id, FM_SYSMSG, refusal, BasicData);
        }
        break;
    }
    default: break;
    }
    return result;
}

void TDynamicObject::ItemEvent(TBasicData& s, TSubData& sub) {
    // Only a player standing in view gives anything, and a piece counts once it has left him.
    TBasicObject* giver = s.Race == RACE_USER ? GetViewObjectById(s.Id) : nullptr;
    if (!giver || giver->BasicData.Race != RACE_USER) return;
    const std::string name(sub.ItemData.Name.View());
    bool taken = false;
    // True ends the matter. After false the object's own event item is tried, and `taken` then
    // keeps the same drop from costing a second piece.
    if (dragDrop_ && dragDrop_->DropItem(name, s, taken)) return;
    const TDynamicObjectData& d = data_.ObjectData;
    if (name != d.EventItem.Name.View()) return;
    if (!taken) {
        TSubData take;
        take.ItemData = sub.ItemData;
        if (SendLocalMessage(s.Id, FM_DELITEM, take, BasicData) != 0) return;
    }
    // With a Count of 3, the first two drops just raise DropCount, and the third resets it and
    // triggers the event.
    if (++DropCount >= d.EventItem.Count) {
        DropCount = 0;
        // An event without an item to give opens the object. One with an item leaves it closed,
        // adds life that may pass the full value, and drops the item on the object's own cell.
        if (d.EventDropItem.Name.Empty()) {
            PlaySound(d.SOUNDEVENT.SoundNumber);
            TurnOn();
        } else {
            PlaySound(d.SOUNDSPECIAL.SoundNumber);
            TItemData item;
            if (ItemClass->GetCheckItemData(ObjectName(), d.EventDropItem, item)) {
                CurLife += kItemEventLife;
                item.Count = d.EventDropItem.Count;
                SetItemDropInfo(item, ServerId, BasicData, "");
                DropItemAtCell(*this, item, BasicData.X, BasicData.Y);
            }
        }
    }
    // Runs for every accepted drop, not just the one that completes the count.
    RunEvent(EV_ONDROPITEM, giver, ObjectName());
}

// --- the hit ---------------------------------------------------------------------------------

void TDynamicObject::CommandAttackedMagic(const TAttackedMagicSlot& hit) {
    // Checked again because time has passed since the cast: the object may have opened or the
    // attacker may have left the view, and then the magic is lost.
    if (OpenState != kIdle || !(data_.ObjectData.Kind & kKindHit)) return;
    TBasicObject* attacker = GetViewObjectById(hit.Attacker);
    if (!attacker || attacker->BasicData.Race != RACE_USER) return;
    const std::string sound = GetFixedText(hit.SoundName);
    Hit(*attacker, hit.DamageBody, &sound);
}

void TDynamicObject::CallGuardians(TBasicObject& hitter) {
    if (!Manager || !Maper) return;
    const std::string follow = GetFixedText(hitter.BasicData.Name);
    auto call = [&](const TCheckItem(&slots)[5], bool monsters) {
        for (const TCheckItem& slot : slots) {
            if (slot.Name.Empty()) break;
            for (int32_t k = 0; k < slot.Count; ++k) {
                uint16_t x = BasicData.X, y = BasicData.Y;
                // A fixed cell needs both coordinates other than 0; otherwise a cell near the
                // object is looked for again for each guardian.
                if (data_.DropX != 0 && data_.DropY != 0) {
                    x = uint16_t(data_.DropX);
                    y = uint16_t(data_.DropY);
                } else {
                    Maper->GetNearXy(x, y, kGuardianSearch);
                }
                // A blocked cell costs just this one guardian; the next one is still tried.
                if (!Maper->IsMoveable(x, y)) continue;
                TBasicObject* guardian =
                    monsters ? CallGuardianMonster(*Manager, slot.Name.View(), x, y, kGuardianWidth, follow, this)
                             : CallGuardianNpc(*Manager, slot.Name.View(), x, y, kGuardianWidth, follow, this);
                // These pointers do not own the guardians. RemoveGuardian has to take one out
                // before it is destroyed, or Hit would use a dead pointer.
                if (guardian) guardians_.push_back(guardian);
            }
        }
    };
    call(data_.DropMop, true);
    call(data_.CallNpc, false);
}

// Takes life off and, once none is left, tries to open the object for the hitter. Life is not
// refilled on opening, so while it stays at 0 further hits on an idle object can open the next
// steps.
void TDynamicObject::Hit(TBasicObject& hitter, int32_t damage, const std::string* soundText) {
    const TDynamicObjectData& d = data_.ObjectData;
    // Exactly full life marks the first hit of a fight and calls the guardians. Later hits turn
    // those already called to the newest hitter.
    if (CurLife == d.Life) {
        CallGuardians(hitter);
    } else {
        const std::string follow = GetFixedText(hitter.BasicData.Name);
        // Walks a copy, so that a change to guardians_ during a call cannot upset the loop.
        for (TBasicObject* g : std::vector<TBasicObject*>(guardians_)) SetGuardianFollowName(*g, follow);
    }
    // Taken before the damage, so that it tells the breaking hit from later ones on an object
    // already at 0.
    const bool wasWhole = CurLife > 0;
    // Damage 30 against armor 10 takes 20; damage 5 against armor 10 would be below zero and takes
    // 1 instead.
    int32_t taken = damage - d.Armor;
    if (taken < 0) taken = 1;
    CurLife -= taken;
    if (soundText && !soundText->empty()) {
        TSubData sound;
        sound.SetText(*soundText);
        SendLocalMessage(0, FM_SOUND, sound, BasicData);
    }
    if (CurLife < 0) {
        CurLife = 0;
        RunEvent(EV_ONDIEBEFORE, nullptr, "");
    }
    // CurLife is read afresh here and below, after the script had its turn.
    if (CurLife > 0) SendLifeMessage(FM_STRUCTED);
    PlaySound(d.SOUNDSPECIAL.SoundNumber);
    if (CurLife >= 1) return;
    // The map's event of a broken object runs once per break, not for every later refused hit.
    if (wasWhole) {
        if (const uint8_t code = EventClass->FindObjectEvent(ObjectName())) EventClass->RunObjectEvent(code);
    }
    // A refused hitter leaves the object closed at 0 life, so the conditions are checked again at
    // the next hit.
    if (!MeetsConditions(hitter)) return;
    TurnOn();
    OpenerX = hitter.BasicData.X;
    OpenerY = hitter.BasicData.Y;
    GiveGifts(hitter);
}

// Checks age, then skills, then items, and tells the hitter the first thing that is missing. An
// age of 0 sets no limit, and each list ends at its first empty name.
bool TDynamicObject::MeetsConditions(TBasicObject& hitter) {
    if (data_.NeedAge != 0 && hitter.GetAge() < data_.NeedAge) {
        Refuse(hitter, TranslateFormat(K("%d세 이상만 열 수 있습니다"), {data_.NeedAge}));
        return false;
    }
    for (const TCheckItem& skill : data_.NeedSkill) {
        if (skill.Name.Empty()) break;
        if (skill.Count > GetUserLearnedMagicLevel(hitter, skill.Name.View())) {
            Refuse(hitter, TranslateFormat(K("%s의 수련치가 %s 이상인 사람만 열 수 있습니다"),
                                           {skill.Name.View(), GetLevelString(skill.Count)}));
            return false;
        }
    }
    std::vector<TItemData> needs;
    for (const TCheckItem& need : data_.NeedItem) {
        if (need.Name.Empty()) break;
        TItemData item;
        // An item missing from the item table is not asked for, so it cannot lock the object for
        // good.
        if (!ItemClass->GetItemData(need.Name.View(), item)) continue;
        item.Count = need.Count;
        if (!UserHasItem(hitter, item)) {
            Refuse(hitter, TranslateFormat(K("%s 아이템 %d개가 필요합니다"), {item.Name.View(), need.Count}));
            return false;
        }
        needs.push_back(item);
    }
    // Items are taken after all of them were found, so a hitter who lacks the second one keeps the
    // first.
    for (const TItemData& item : needs) DeleteUserItem(hitter, item);
    return true;
}

void TDynamicObject::GiveGifts(TBasicObject& hitter) {
    if (!Phone) return;
    for (const TCheckItem& slot : data_.GiveItem) {
        if (slot.Name.Empty()) break;
        TItemData item;
        if (!ItemClass->GetChanceItemData(slot.Name.View(), ObjectName(), item)) continue;
        item.Count = slot.Count;
        SetItemDropInfo(item, ServerId, BasicData, "");
        TSubData ask;
        // The hitter is asked before the offer: -1 puts the gift straight on his cell. Otherwise
        // it is offered, and a refusal still ends in a drop there.
        if (Phone->SendMessage(hitter.BasicData.Id, FM_CANADDITEM, ask, BasicData) == -1)
            DropItemAtCell(*this, item, hitter.BasicData.X, hitter.BasicData.Y);
        else GiveOrDropAtPlayer(*this, hitter, item);
    }
}

void TDynamicObject::HitAround() {
    const TDynamicObjectData& d = data_.ObjectData;
    if (d.Damage == 0) return;
    TSubData sub;
    THitData& h = sub.HitData;
    h.DamageBody = d.Damage;
    h.HitBase = 75;
    h.Power = 7500;
    h.AttackKind = 2;
    h.OnHitValue = d.Damage;
    h.AttackerRace = RACE_MONSTER;
    h.StrikeValue = 9999;
    SendEffect(int16_t(d.EffectColor), 1);
    // Sent to everyone around. Other dynamic objects let it pass, because their FM_HIT branch
    // needs a player as sender.
    SendLocalMessage(0, FM_HIT, sub, BasicData);
}

// --- steps -----------------------------------------------------------------------------------

void TDynamicObject::TurnOn() {
    // Opens one step. With two steps, the first call brings CurStep from 0 to 1 and the object is
    // idle again, ready for the next opening; the second brings it to 2, leaves OpenState at kOn,
    // and hits around and runs EV_ONTURNON. At 2 a further call does nothing.
    if (!boReg || CurStep >= steps_.size()) return;
    OpenState = kOn;
    const TDynamicStep step = steps_[CurStep];
    SetFrames(step, 1, 0);
    SendStepMotion();
    // The frames after the opening are optional: 0 at either end leaves them out.
    if (step.StartFrame[2] != 0 && step.EndFrame[2] != 0) {
        SetFrames(step, 2, 1);
        SendStepMotion();
    }
    ++CurStep;
    if (CurStep < steps_.size()) {
        OpenState = kIdle;
        SetIdleFrames(1);
        SendStepMotion();
    } else {
        HitAround();
        if (data_.ObjectData.EffectColor > 0) SendEffect(int16_t(data_.ObjectData.EffectColor), 1);
        RunEvent(EV_ONTURNON, nullptr, "");
    }
    TSubData sub;
    // Read after the script, so the message tells the step the object is really at.
    sub.MotionNumber = CurStep;
    SendLocalMessage(0, FM_CHANGESTEP, sub, BasicData);
    StateTick = CurTick();
}

void TDynamicObject::TurnOff() {
    // Goes back one step per call. EV_ONTURNOFF runs just when a fully open object starts to
    // close, not for the steps after it.
    if (!boReg || CurStep == 0) return;
    if (CurStep == steps_.size()) RunEvent(EV_ONTURNOFF, nullptr, "");
    if (CurStep == 0) return;  // the script stepped it back already
    --CurStep;
    OpenState = kIdle;
    SetIdleFrames(1);
    SendStepMotion();
    TSubData sub;
    sub.MotionNumber = CurStep;
    SendLocalMessage(0, FM_CHANGESTEP, sub, BasicData);
    StateTick = CurTick();
}

void TDynamicObject::Regen() {
    // Works on an object that is off the map. StartProcess chooses its cell anew, so it may come
    // back somewhere else.
    if (boReg) return;
    CurStep = 0;
    CurLife = data_.ObjectData.Life;
    OpenState = kIdle;
    SetIdleFrames(IdleMotionKind());
    StartProcess();
}

// --- guardians -------------------------------------------------------------------------------

void TDynamicObject::RemoveGuardian(TBasicObject* creature) {
    // Once ReleaseGuardians has run, late calls are ignored.
    if (!listed_ || !creature) return;
    auto it = std::find(guardians_.begin(), guardians_.end(), creature);
    if (it == guardians_.end()) return;
    guardians_.erase(it);
    // Full life makes the next hit look like a first one, so Hit calls guardians again.
    if (creature->BasicData.State != 3) CurLife = data_.ObjectData.Life;
}

void TDynamicObject::ReleaseGuardians() {
    // The flag and the swap come before the calls: a RemoveGuardian coming back from
    // ReleaseGuardian then neither refills life nor changes the list being walked.
    listed_ = false;
    std::vector<TBasicObject*> guardians;
    guardians.swap(guardians_);
    for (TBasicObject* g : guardians) ReleaseGuardian(*g);
}

// --- the update ------------------------------------------------------------------------------

void TDynamicObject::ExecuteWork(const TWorkSet& work) {
    switch (work.Kind) {
    case WK_SAY: Say(work.GetArg(0).Text); break;
    case WK_SENDCENTERMSG: SendUserCenterMessage(work.GetArg(0).Text, work.GetArg(1).Text); break;
    default: break;
    }
    // Reached for unknown kinds as well, since Update starts no work while the box is in WS_RUN.
    WorkDone();
}

void TDynamicObject::RemoveAfterOpening(uint32_t curTick) {
    (void)curTick;
    const TDynamicObjectData& d = data_.ObjectData;
    for (const TCheckItem& slot : data_.DropItem) {
        if (slot.Name.Empty()) break;
        TItemData item;
        if (!ItemClass->GetCheckItemData(ObjectName(), slot, item)) continue;
        item.Count = slot.Count;
        SetItemDropInfo(item, ServerId, BasicData, "");
        // The drops land where the opener stood when he opened the object, even if he has moved on
        // since.
        DropItemAtCell(*this, item, OpenerX, OpenerY);
    }
    PlaySound(d.SoundDie.SoundNumber);
    // Without a regen interval the object is marked and the list deletes it. Otherwise it just
    // leaves the map with OpenState still kOn, which is what Update looks for to bring it back.
    if (d.RegenInterval == 0) boAllowDelete = 1;
    else EndProcess();
    // An exception leaving here would reach the list's Update, which marks the object for deletion
    // and so would end its regeneration.
    try {
        RunEvent(EV_ONDIE, nullptr, "");
    } catch (...) {
        WriteLogInfo("script callevent except error - ondie (" + ObjectName() + ")");
    }
}

void TDynamicObject::Update(uint32_t curTick) {
    TBasicObject::Update(curTick);
    if (boAllowDelete) return;
    if (WorkBox.State != TWorkBox::WS_RUN && WorkBox.Current() && WorkBox.Current()->IsDue(curTick)) {
        WorkBox.State = TWorkBox::WS_RUN;
        // Saying may run scripts that empty the box: the work is copied first.
        const TWorkSet work = *WorkBox.Current();
        ExecuteWork(work);
    }
    const TDynamicObjectData& d = data_.ObjectData;
    if (boReg) {
        try {
            attackedMagic_.Update(curTick);
        } catch (...) {
            WriteLogInfo("TDynamicObject.Update Failed in AttackedMagicClass.Update (" + ObjectName() + ")");
            boAllowDelete = 1;
            return;
        }
        if (OpenState == kOn) {
            // An object with boRemove leaves the map after its open time. Without it, an object of
            // one step closes by itself, while one of several steps waits for KeepInterval below.
            if (d.boRemove) {
                if (Elapsed(curTick, StateTick, d.OpennedInterval)) RemoveAfterOpening(curTick);
            } else if (steps_.size() <= 1 && Elapsed(curTick, StateTick, d.OpennedInterval)) {
                TurnOff();
            }
        } else if (dragDrop_) {
            dragDrop_->Update(curTick);
        }
        // The steps above may have taken the object off the map or marked it, and the timers below
        // must not act on it then.
        if (!boReg || boAllowDelete) return;
        // TurnOff restarts StateTick, so an object of several steps falls back one step per
        // KeepInterval.
        if (CurStep > 0 && d.KeepInterval > 0 && Elapsed(curTick, StateTick, d.KeepInterval)) TurnOff();
        if (d.Kind == kKindShowHide && d.ShowInterval > 0 && Elapsed(curTick, StateTick, d.ShowInterval)) {
            EndProcess();
            // The hidden time counts from here.
            StateTick = curTick;
        }
        return;
    }
    // An object that left the map while idle, such as a hidden one, is not brought back here but
    // by the branch below.
    if (OpenState != kIdle && d.RegenInterval > 0 && Elapsed(curTick, StateTick, d.RegenInterval)) {
        // Something standing on the cell holds the object back a full interval.
        if (d.boBlock && Maper && !Maper->IsMoveable(BasicData.X, BasicData.Y)) StateTick = curTick;
        else Regen();
    }
    // boReg is read again because Regen may just have put the object back on the map.
    if (!boReg && d.Kind == kKindShowHide && d.HideInterval > 0 && Elapsed(curTick, StateTick, d.HideInterval)) {
        StartProcess();
        StateTick = curTick;
    }
}

// --- the list --------------------------------------------------------------------------------

uint32_t& LongestDynamicObjectUpdate() { return DiagnosticMaxima.DynamicObjectList; }

TDynamicObjectList::TDynamicObjectList(TManager* manager) : TObjectList("TDynamicObjectList"), manager_(manager) {}

TDynamicObjectList::~TDynamicObjectList() { Clear(); }

// The casts here and in Update need every member to be a TDynamicObject, which is what Create
// appends.
void TDynamicObjectList::Leaving(TBasicObject& member) { static_cast<TDynamicObject&>(member).ReleaseGuardians(); }

void TDynamicObjectList::LoadFromFile() {
    // Emptied first, so a failed load leaves an empty list. Server 3 reads
    // ".\Setting\CreateDynamicObject3.SDB".
    Clear();
    if (!manager_) return;
    std::vector<TCreateDynamicObjectData> rows;
    if (!LoadCreateDynamicObject(".\\Setting\\CreateDynamicObject" + std::to_string(manager_->ServerId) + ".SDB", rows))
        return;
    LoadFromRows(rows);
}

void TDynamicObjectList::LoadFromRows(const std::vector<TCreateDynamicObjectData>& rows) {
    // A delayed row is created but kept off the map. As it is idle, Update's regeneration passes
    // it by; RegenByName can start it, and a show and hide object starts after its HideInterval.
    for (const TCreateDynamicObjectData& row : rows) Create(row, !row.boDelay);
}

// Manager and script are set before Initial, and the object joins the list before it starts, so
// the EV_ONREGEN script already finds it there. The list owns it; the returned pointer is good
// until the list removes it.
TDynamicObject* TDynamicObjectList::Create(const TCreateDynamicObjectData& row, bool start) {
    auto o = std::make_unique<TDynamicObject>();
    o->SetManagerClass(manager_);
    if (row.Script > 0) {
        CheckScriptBinding("Dynamic object " + std::string(row.ObjectData.Name.View()), row.Script, "");
        o->SetScript(row.Script);
    }
    o->Initial(row);
    TDynamicObject* raw = o.get();
    Append(std::move(o));
    if (start) raw->StartProcess();
    return raw;
}

TDynamicObject* TDynamicObjectList::AddObject(const TCreateDynamicObjectData& row) { return Create(row, true); }

bool TDynamicObjectList::DeleteByName(std::string_view name) {
    for (int32_t i = 0; i < Count(); ++i)
        if (ObjectAt(i)->Data().ObjectData.Name.View() == name) {
            // Just a mark, because the caller may be a script run by this very object; Update
            // removes it on a later pass. Of several objects with the name, the first is marked.
            ObjectAt(i)->boAllowDelete = 1;
            return true;
        }
    return false;
}

void TDynamicObjectList::ChangeStateByName(std::string_view name, uint8_t on) {
    // Index walk: a script run by a step may add objects to this list.
    for (int32_t i = 0; i < Count(); ++i) {
        TDynamicObject* o = ObjectAt(i);
        if (o->Data().ObjectData.Name.View() != name) continue;
        if (on == 1) o->TurnOn();
        else o->TurnOff();
    }
}

TDynamicObject* TDynamicObjectList::GetObjectByName(std::string_view name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (ObjectAt(i)->Data().ObjectData.Name.View() == name) return ObjectAt(i);
    return nullptr;
}

void TDynamicObjectList::RegenByName(std::string_view name) {
    // The shown name, at most 18 bytes: a longer definition name never matches here.
    for (int32_t i = 0; i < Count(); ++i) {
        TDynamicObject* o = ObjectAt(i);
        if (!o->boReg && GetFixedText(o->BasicData.Name) == name) o->Regen();
    }
}

std::string TDynamicObjectList::GetObjectListText() const {
    std::string text;
    for (int32_t i = 0; i < Count(); ++i) {
        const TDynamicObject* o = ObjectAt(i);
        if (!o->Data().ObjectData.boMinimapShow) continue;
        if (!text.empty()) text += ',';
        // Builds entries such as "Gate:10:20,Well:5:7", with no comma at the end.
        text += std::string(o->Data().ObjectData.ViewName.View()) + ":" + std::to_string(o->BasicData.X) + ":" +
                std::to_string(o->BasicData.Y);
    }
    return text;
}

void TDynamicObjectList::Update(uint32_t curTick) {
    const uint64_t epoch = epoch_;
    TMemberTimer timer;
    // Walking backwards, a removal shifts only members already visited, and members added
    // meanwhile wait for the next pass. A changed epoch_ ends the walk, and the size check covers
    // a list that shrank during a member's update.
    for (size_t i = members_.size(); i-- > 0 && epoch == epoch_;) {
        if (i >= members_.size()) continue;
        auto* o = static_cast<TDynamicObject*>(members_[i].get());
        if (o->boAllowDelete) {
            RemoveAt(i);
            timer.Restart();
            continue;
        }
        bool failed = false;
        const int64_t took = timer.Run(LongestDynamicObjectUpdate(), [&] {
            // Caught per member, so one failing object is marked for deletion while the others
            // still get their update.
            try {
                o->Update(curTick);
            } catch (...) {
                failed = true;
            }
        });
        if (failed) {
            o->boAllowDelete = 1;
            WriteLogInfo("TDynamicObjectList.Update Failed (" + o->ObjectName() + ")");
            timer.Restart();
            continue;
        }
        if (took >= 0) {
            WriteLog("MDDT:" + o->ObjectName() + "(" + (manager_ ? manager_->MapTitle : std::string()) + "," +
                     std::to_string(o->BasicData.X) + "," + std::to_string(o->BasicData.Y) + ") " +
                     std::to_string(took));
            timer.Restart();
        }
    }
}
