/*
 * Runs the NPCs of a map, from their table row to their corpse. TNpcList creates them from rows or
 * on call; Initial copies the row into the object, and the first think in LS_INIT places it
 * through Start. After that Update thinks at a fixed interval and dispatches on LifeState, while
 * FieldProc receives messages and React turns them into targets, script events or death. Both
 * sides steer the same attack skill object, which EndProcess destroys and StartProcess makes
 * again, so it has to be fetched anew after anything that may end the NPC.
 */
#include "creatures/uNpc.h"

#include "creatures/uAttackSkill.h"
#include "creatures/uNpcSkills.h"
#include "frame/FrameGlobals.h"
#include "frame/SVLog.h"
#include "frame/uDropCount.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "gamedata/svNpc.h"
#include "gamedata/uLevelExp.h"
#include "platform/Random.h"
#include "player/UUser.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint8_t kPlacedMotion = 31;
constexpr uint8_t kRegenDir = 4;
// A battle NPC picks among its magics only while its head holds more life than this.
constexpr int32_t kFreshHeadLife = 10;
// A protector leaves monsters of this Virtue or more alone.
constexpr int32_t kProtectedVirtue = 10000;
// Basic-data state bytes: a corpse, and an object hidden from sight.
constexpr uint8_t kStateDead = 3;
constexpr uint8_t kStateHidden = 6;

// Cells are 16 bits wide: -3 becomes 0 and 70000 becomes 65535 instead of wrapping to some other
// place.
uint16_t ClampCell(int32_t v) { return uint16_t(std::clamp(v, 0, 0xFFFF)); }

// Products of table figures and levels are taken wide and cut to 32 bits; a zero divisor (a
// hand-edited game.ini) gives 0.
int32_t MulDiv(int64_t a, int64_t b, int64_t d) { return d == 0 ? 0 : int32_t(a * b / d); }

// An NPC answers with the name it was initialised with; any other object falls back on the name in
// its basic data.
std::string NpcNameOf(const TBasicObject& o) {
    if (const auto* n = dynamic_cast<const TNpc*>(&o)) return n->NpcName();
    return GetFixedText(o.BasicData.Name);
}

// The words of a said line "view name: words": after the first colon, then after the first
// blank; a line without a colon gives nothing.
std::string HeardWords(std::string_view said) {
    const size_t colon = said.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view rest = said.substr(colon + 1);
    const size_t blank = rest.find(' ');
    // Without a blank after the colon there are no words either. "Bob: hello there" gives "hello
    // there", but "Bob:hello there" gives only "there", since the first blank after the colon is
    // what counts.
    if (blank == std::string_view::npos) return {};
    return std::string(rest.substr(blank + 1));
}

}  // namespace

TNpc::TNpc() = default;

TNpc::~TNpc() = default;

// Fetches the skill after trying to add one, so callers get the one in place whether or not it was
// added just now. The observer flag is copied only when AddAttackSkillAt reports success.
TAttackSkill* TNpc::EnsureAttackSkill() {
    if (AddAttackSkillAt(BasicData.X, BasicData.Y) && data_) GetAttackSkill()->boKeepAfterFollow = data_->boObserver;
    return GetAttackSkill();
}

void TNpc::TakeFirstAttackMagic() {
    CurAttackMagic = AttackMagics[0];
    if (TAttackSkill* ai = GetAttackSkill()) ai->SetAttackMagic(CurAttackMagic);
}

// Fails before changing anything when the table has no such name. The order matters: data_ is
// needed by LoadAttackMagics and SetAttribute, and the first magic has to be current before
// SetAttribute reads its figures. The NPC is not placed here, and Life stays unset until Place or
// StartProcess takes it from MaxLife.
bool TNpc::Initial(std::string_view name, int32_t x, int32_t y, int32_t width, std::string_view bookName) {
    const TNpcData* data = NpcClass->GetNpcData(name);
    if (!data) return false;
    data_ = data;
    TLifeObject::Initial(name, data->ViewName.Str());
    if (AddAttackSkillAt(x, y)) GetAttackSkill()->boKeepAfterFollow = data->boObserver;
    if (data->boBattle) {
        LoadAttackMagics(data->AttackMagic.View());
        TakeFirstAttackMagic();
    }
    SetAttribute();
    npcName_ = std::string(name);
    const std::string settingFile = NpcSettingPath(data->NpcText.View());
    if (data->boSeller) {
        if (!buySell_) buySell_ = std::make_unique<TBuySellSkill>(this);
        // Without a setting file the skill still exists, just with nothing loaded, so TradeWindow
        // will find it.
        if (!settingFile.empty()) buySell_->LoadFromFile(settingFile);
    }
    if (data->boSale) {
        if (!sale_) sale_ = std::make_unique<TSaleSkill>(this);
        if (!settingFile.empty()) sale_->LoadFromFile(settingFile);
    }
    BasicData.Id = AllocMonsterId();
    BasicData.X = BasicData.NextX = ClampCell(x);
    BasicData.Y = BasicData.NextY = ClampCell(y);
    BasicData.ClassKind = CLASS_NPC;
    BasicData.Race = RACE_NPC;
    BasicData.CreatureByte = uint8_t(data->Animate);
    BasicData.Shape = uint16_t(data->Shape);
    SetSpawn(x, y, width, *data);
    boBattle = data->boBattle;
    MaxLife = data->Life;
    // One book file feeds both the speech and the dealer skill. Without a book name neither is
    // created.
    if (!bookName.empty()) {
        const std::string book = NpcSettingPath(bookName);
        if (!speech_) speech_ = std::make_unique<TSpeechSkill>(this);
        if (!dealler_) dealler_ = std::make_unique<TDeallerSkill>(this);
        if (!book.empty()) {
            speech_->LoadFromFile(book);
            dealler_->LoadFromFile(book);
        }
    }
    return true;
}

// Rebuilds LifeData from the row and, for a battle NPC, from the current magic. It has to run
// again whenever CurAttackMagic changes.
void TNpc::SetAttribute() {
    if (!data_) return;
    const TNpcData& d = *data_;
    TLifeData& l = LifeData;
    TAttackSkill* ai = GetAttackSkill();
    if (d.boBattle) {
        // PickBattleMagic comes through here on each pick, so the figures start from fresh
        // defaults; otherwise each pick would add to the last.
        l = TLifeData{};
        l.DamageBody = l.DamageHead = l.DamageArm = l.DamageLeg = 41;
        l.AttackSpeed = 70;
        l.Avoid = 25;
        l.Recovery = 50;
        const int64_t level = CurAttackMagic.SkillLevel;
        const TLifeData& f = CurAttackMagic.BaseLifeData;
        const TMagicValues& v = GameIni().MagicValues;
        auto grow = [&](int32_t& damage, int32_t figure) {
            // The magic's figure counts once in full and once more scaled by level. With a base of
            // 41, a figure of 100, level 5000 and a divisor of 5000 the result is 41 + 100 + 100 =
            // 241.
            damage = int32_t(int64_t(damage) + MulDiv(figure, level, v.SKILL_DIV_DAMAGE) + figure);
        };
        grow(l.DamageBody, f.DamageBody);
        grow(l.DamageHead, f.DamageHead);
        grow(l.DamageArm, f.DamageArm);
        grow(l.DamageLeg, f.DamageLeg);
        // Here the level part is subtracted, so a higher skill level lowers the AttackSpeed value
        // that the magic adds.
        l.AttackSpeed =
            int32_t(int64_t(l.AttackSpeed) + f.AttackSpeed - MulDiv(f.AttackSpeed, level, v.SKILL_DIV_ATTACKSPEED));
        l.Avoid += f.Avoid;
        l.Recovery += f.Recovery;
        l.Accuracy += f.Accuracy;
        l.KeepRecovery += f.KeepRecovery;
        l.ArmorBody += d.Armor;
        l.ArmorHead += d.ArmorHead;
        l.ArmorArm += d.ArmorArm;
        l.ArmorLeg += d.ArmorLeg;
        if (ai) ai->SetAttackMagic(CurAttackMagic);
        const int32_t add = MagicClass->GetAddDamageBody(int32_t(level));
        // A percentage on top of the finished body damage, so it has to follow grow: 241 with an
        // add of 20 gains 48 and becomes 289. Head, arm and leg damage get no such bonus.
        l.DamageBody = int32_t(int64_t(l.DamageBody) + MulDiv(add, l.DamageBody, 100));
    } else {
        // The life object's defaults, so that a second call does not add twice.
        l = TLifeData{};
        l.DamageBody = 55 + d.Damage;
        l.AttackSpeed = 150 + d.AttackSpeed;
        l.Avoid = 25 + d.Avoid;
        l.Accuracy = 25;
        l.Recovery = 70 + d.Recovery;
        l.KeepRecovery = 70;
        l.ArmorBody = d.Armor;
        // A head armour of 0 stands for "not given separately": body armour then covers head, arms
        // and legs, even if the row has arm or leg figures of its own.
        if (d.ArmorHead == 0) {
            l.ArmorHead = l.ArmorArm = l.ArmorLeg = d.Armor;
        } else {
            l.ArmorHead = d.ArmorHead;
            l.ArmorArm = d.ArmorArm;
            l.ArmorLeg = d.ArmorLeg;
        }
    }
    // Copied last, so that both hold the final body figures with all additions.
    l.DamageExp = l.DamageBody;
    l.ArmorExp = l.ArmorBody;
    if (ai) ai->boAutoAttack = d.boAutoAttack;
    SetSoundsAndEffects(d);
}

// Loads the names joined by ':' into the slots in order, at the experience where the row's
// AttackSkill level starts. "a:b" fills slots 0 and 1. A name the table does not know blanks its
// slot; slots after the end of the text are not touched.
void TNpc::LoadAttackMagics(std::string_view text) {
    const int32_t exp = GetLevelStartExp(data_ ? data_->AttackSkill : 0);
    std::string_view rest = text;
    for (int i = 0; i < kAttackMagicSlots && !rest.empty(); ++i) {
        const size_t colon = rest.find(':');
        const std::string_view name = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!MagicClass->GetMagicData(name, AttackMagics[i], exp)) AttackMagics[i] = TMagicData{};
    }
}

void TNpc::PickAttackMagic(TMagicData& out) const {
    out = HeadLife > kFreshHeadLife ? AttackMagics[RandomInt(kAttackMagicSlots)] : CurAttackMagic;
}

// The choice goes through a local because PickAttackMagic may hand back CurAttackMagic itself.
// SetAttribute follows at once, so that damage and speed match the magic whose view name is
// returned.
bool TNpc::PickBattleMagic(std::string& viewName) {
    TMagicData picked;
    PickAttackMagic(picked);
    CurAttackMagic = picked;
    SetAttribute();
    viewName = CurAttackMagic.ViewName.Str();
    return true;
}

void TNpc::FillPartLives() {
    // Only battle NPCs have separate lives for head, arms and legs. For the others they are 0,
    // which also keeps PickAttackMagic on the current magic.
    const int32_t part = boBattle ? MaxLife : 0;
    HeadLife = ArmLife = LegLife = part;
}

// Tries up to kPlaceTries cells and starts the NPC on the first one that works. With currentFirst,
// the first try asks for the present cell and the facing is kept; a regeneration sets the facing
// to kRegenDir. False means that it was not started.
bool TNpc::Place(bool currentFirst) {
    for (int i = 0; i < kPlaceTries; ++i) {
        int32_t x = 0, y = 0;
        if (!TrySpawnCell(i == 0 && currentFirst, x, y)) continue;
        BasicData.MotionKind = kPlacedMotion;
        if (!currentFirst) BasicData.Dir = kRegenDir;
        Life = MaxLife;
        FillPartLives();
        StartProcess();
        return true;
    }
    return false;
}

bool TNpc::Start() { return Place(true); }

bool TNpc::Regen() { return Place(false); }

void TNpc::StartProcess() {
    TLifeObject::StartProcess();
    Life = MaxLife;
    FillPartLives();
    // EndProcess drops the attack skill, so an NPC that comes back needs a new one with its first
    // magic and auto-attack flag set again. On a first start the one from Initial is normally
    // still there.
    if (!GetAttackSkill()) {
        EnsureAttackSkill();
        if (boBattle) TakeFirstAttackMagic();
        if (data_) GetAttackSkill()->boAutoAttack = data_->boAutoAttack;
    }
    // Loading the magics also clears their cooldowns and once-only marks, so each life begins with
    // all abilities unused.
    if (data_) MagicTable().SetMagics(data_->HaveMagic.View());
    RegisterOnMap(false);
    ShowArrival();
}

void TNpc::EndProcess() {
    // An NPC that is not registered has nothing to end, so a second call does no harm to the state
    // left by the first.
    if (!boReg) return;
    // Shown before leaving the map, while the NPC is still registered there.
    if (EffectEnd != 0) ShowEffect(uint16_t(EffectEnd), 1);
    UnregisterFromMap();
    // The AI goes with its target.
    SetAttackSkill(nullptr);
    boClone = 0;
    TLifeObject::EndProcess();
}

bool TNpc::HearsOnlyItsView() const { return !(data_ && data_->boObserver); }

void TNpc::Update(uint32_t curTick) {
    TLifeObject::Update(curTick);
    // The base update above runs on each call; only the thinking below is held to the interval.
    if (TickElapsed(curTick, LastThinkTick) < kThinkInterval) return;
    LastThinkTick = curTick;
    if (LifeState == LS_NPCWAIT) return;
    // The corpse state in the basic data overrides whatever the NPC was doing. LS_INIT and LS_END
    // are left out, because there a new placement is due and an old corpse state must not send it
    // back to LS_DIE.
    if (LifeState != LS_INIT && LifeState != LS_END && BasicData.State == kStateDead) LifeState = LS_DIE;
    // Ice stops thinking, but a frozen NPC can still be placed, come back or have its corpse
    // cleared away.
    if (boIce && LifeState != LS_INIT && LifeState != LS_END && LifeState != LS_DIE) return;
    try {
        Think(curTick);
    } catch (...) {
        ThinkFailed("TNpc.Update", npcName_);
    }
}

void TNpc::Think(uint32_t curTick) {
    TAttackSkill* ai = GetAttackSkill();
    const auto placeLine = [&](const char* what, const char* state) {
        WriteLogInfo(std::string("TNpc.") + what + " (" + npcName_ + "," +
                     std::to_string(Manager ? Manager->ServerId : 0) + "," + std::to_string(BasicData.X) + "," +
                     std::to_string(BasicData.Y) + ") failed " + state);
    };
    switch (LifeState) {
    case LS_INIT:
        if (!Start()) {
            placeLine("Start", "los_init");
            boAllowDelete = 1;
        } else if (TAttackSkill* own = GetAttackSkill(); own && !own->FollowName.empty()) {
            own->SetFollowName(std::string(own->FollowName));
        }
        break;
    case LS_END:
        // The row's interval only says whether the NPC comes back; it comes back at once.
        if (data_ && data_->RegenInterval < 0) break;
        // A failed return is only logged, whereas a failed first start above marks the NPC for
        // deletion.
        if (!Regen()) placeLine("Regen", "los_exit");
        break;
    case LS_NONE:
        if (speech_) speech_->Update(curTick);
        if (ai && ai->AttackProcessNone(curTick) == WALK_ARRIVED) RunBoundEvent(EV_ONARRIVAL, nullptr, "");
        break;
    case LS_DIE: CorpseRules(curTick); break;
    case LS_ATTACK:
        if (ai) ai->ProcessAttack(curTick);
        break;
    case LS_MOVEATTACK:
        if (ai) ai->ProcessMoveAttack(curTick);
        break;
    case LS_FOLLOW:
        if (ai) ai->ProcessFollow(curTick);
        break;
    case LS_HOLD:
        WorkBox.State = TWorkBox::WS_IDLE;
        EndProcess();
        // Set after EndProcess so that waiting is the state that remains. Update then does nothing
        // more until something else changes LifeState.
        LifeState = LS_NPCWAIT;
        break;
    default: break;
    }
}

// Decides between deleting the corpse and taking it off the map so that it can return. The rules
// go by rank: a row with boRightRemove acts at once; then a positive map interval deletes after
// kMapResetCorpseTicks, whether the NPC regenerates or not; with an interval of 0 the corpse lies
// for kCorpseTicks.
void TNpc::CorpseRules(uint32_t curTick) {
    WorkBox.State = TWorkBox::WS_IDLE;
    const bool regenerates = boRegen != 0;
    if (data_ && data_->boRightRemove) {
        if (!regenerates) boAllowDelete = 1;
        else EndProcess();
        return;
    }
    const int32_t mapInterval = Manager ? Manager->RegenInterval : 0;
    const uint32_t since = TickElapsed(curTick, DieTick);
    if (mapInterval > 0) {
        if (since > kMapResetCorpseTicks) boAllowDelete = 1;
        return;
    }
    // A map with a negative interval keeps its dead NPCs lying where they fell.
    if (mapInterval < 0 || since <= kCorpseTicks) return;
    const TAttackSkill* ai = GetAttackSkill();
    // An NPC tied to a dynamic object is deleted even if it regenerates.
    if ((ai && ai->GetDynamicObject()) || !regenerates) boAllowDelete = 1;
    else EndProcess();
}

// A corpse still counts as visible: React relies on that to give up a target that has died.
bool TNpc::IsVisibleSender(const TBasicData& s) const {
    return s.Id != BasicData.Id && s.Hidden != 1 && s.State != kStateHidden;
}

void TNpc::RunBoundEvent(int32_t event, TBasicObject* sender, std::string_view argument) {
    if (EventScript(event)) RunEvent(event, sender, argument);
}

// Answers whether the attack skill is there and logs when it is not. The list limits these lines:
// Due says whether one may be written now and puts into ended how many were held back. Without a
// list each case is logged.
bool TNpc::NeedsAttackSkill(uint16_t msg) {
    if (GetAttackSkill()) return true;
    uint32_t ended = 0;
    TNpcList* list = Manager ? Manager->NpcList() : nullptr;
    const bool due = !list || list->MissingSkillLines().Due(CurTick(), ended);
    if (ended > 0)
        WriteLogInfo("TNpc.FieldProc: " + std::to_string(ended) +
                     " more messages without AttackSkill in the last minute");
    if (due) WriteLogInfo("TNpc.FieldProc (" + npcName_ + ") failed AttackSkill=nil Msg=" + std::to_string(msg));
    return false;
}

int32_t TNpc::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) {
    int32_t result = -1;
    // An observer NPC takes notice when one user hits another even if the message would not count
    // as meant for it, so this case skips both IsMessageForMe and the life object's handling.
    const bool observed =
        msg == FM_STRUCTED && s.Race == RACE_USER && data_ && data_->boObserver && IsUserId(sub.AttackerId);
    if (!observed) {
        if (!IsMessageForMe(receiver, msg, s)) return -1;
        result = TLifeObject::FieldProc(receiver, msg, s, sub);
        if (result == 0) return 0;
    }
    if (boAllowDelete || LifeState == LS_DIE) return result;
    try {
        const int32_t reaction = React(msg, s, sub);
        // -1 from React means "nothing to say" and keeps the life object's result; any other value
        // replaces it.
        if (reaction != -1) result = reaction;
    } catch (...) {
        WriteLogInfo("TNpc.FieldProc (" + npcName_ + ") failed except msg=" + std::to_string(msg));
    }
    return result;
}

int32_t TNpc::React(uint16_t msg, TBasicData& s, TSubData& sub) {
    const bool fromSelf = IsFromSelf(s);
    switch (msg) {
    case FM_SHOW: {
        if (!NeedsAttackSkill(msg) || !IsVisibleSender(s)) break;
        TAttackSkill* ai = GetAttackSkill();
        // Checked before the script event: the target has come into view as a corpse, so it is let
        // go and no event runs.
        if (s.State == kStateDead && ai->Target == s.Id) {
            ai->SetTarget(0);
            break;
        }
        RunBoundEvent(EV_ONSHOW, s.Owner, "");
        // The script may have ended the NPC or changed its target, so the skill is read again
        // before use.
        ai = GetAttackSkill();
        if (!ai || ai->Target != 0 || !data_) break;
        if (data_->boProtecter) {
            if (s.Race != RACE_MONSTER) break;
            const auto* monster = dynamic_cast<const TLifeObject*>(GetViewObjectById(s.Id));
            const TAttackSkill* its = monster ? monster->GetAttackSkill() : nullptr;
            // A protector turns on monsters that have an attack skill, are not good-hearted and
            // stay below the Virtue limit. Being a protector comes before boAutoAttack, so it does
            // not pick users here.
            if (its && !its->boGoodHeart && monster->Virtue < kProtectedVirtue) ai->SetTarget(s.Id);
        } else if (data_->boAutoAttack && s.Race == RACE_USER) {
            ai->SetTarget(s.Id);
        }
        break;
    }
    case FM_SAY:
        if (!NeedsAttackSkill(msg)) break;
        if (s.State == kStateDead || fromSelf || s.Race != RACE_USER) break;
        if (EventScript(EV_ONHEAR)) RunEvent(EV_ONHEAR, s.Owner, HeardWords(sub.Text));
        break;
    case FM_STRUCTED: {
        if (!NeedsAttackSkill(msg)) break;
        TAttackSkill* ai = GetAttackSkill();
        if (fromSelf) {
            // The hit was on this NPC itself, and a protector strikes back. The death check comes
            // after, so that a fatal blow leaves no target set.
            if (data_ && data_->boProtecter) ai->SetTarget(sub.AttackerId);
            if (Life <= 0) {
                // DropItems sends BasicData, so the next cell is first brought back to the one
                // where the NPC fell.
                BasicData.NextX = BasicData.X;
                BasicData.NextY = BasicData.Y;
                ai->SetTarget(0);
                DropItems();
            }
            break;
        }
        if (!data_ || !data_->boObserver || s.Race != RACE_USER || !IsUserId(sub.AttackerId)) break;
        const TBasicObject* attacker = GetViewObjectById(sub.AttackerId);
        // The hit may have happened out of view, so the user list is asked when the view does not
        // know the attacker.
        if (!attacker) attacker = UserList->GetUserById(sub.AttackerId);
        if (attacker && attacker->BasicData.Race == RACE_USER)
            ai->SetFollowName(GetFixedText(attacker->BasicData.Name));
        break;
    }
    case FM_CHANGEFEATURE: {
        if (!NeedsAttackSkill(msg) || !IsVisibleSender(s)) break;
        RunBoundEvent(EV_ONCHANGESTATE, s.Owner, s.State == kStateDead ? "die" : "normal");
        TAttackSkill* ai = GetAttackSkill();
        if (!ai) break;
        if (ai->Target == s.Id && s.State == kStateDead) ai->SetTarget(0);
        else if (ai->Target == 0 && data_ && data_->boAutoAttack && s.Race == RACE_USER) ai->SetTarget(s.Id);
        break;
    }
    case FM_CLICK: RunBoundEvent(EV_ONLEFTCLICK, s.Owner, ""); break;
    case FM_KILL: {
        if (!NeedsAttackSkill(msg) || fromSelf) break;
        // A corpse cannot be killed again; without this a second FM_KILL would drop the items
        // twice.
        if (BasicData.State == kStateDead) return 0;
        Life = 0;
        GetAttackSkill()->SetTarget(0);
        BasicData.NextX = BasicData.X;
        BasicData.NextY = BasicData.Y;
        DropItems();
        CommandChangeCharState(3, s);
        break;
    }
    case FM_CHANGESTEP:
        if (!IsVisibleSender(s)) break;
        RunBoundEvent(EV_ONGETCHANGESTEP, s.Owner, std::to_string(sub.MotionNumber));
        break;
    default: break;
    }
    return -1;
}

// Sends the row's items to the map, one message each. No TargetId is set, and the answer is not
// looked at, so an item the map refuses is simply not dropped. Items the table cannot give are
// passed over.
void TNpc::DropItems() {
    if (!data_ || !Phone) return;
    for (const TCheckItem& have : data_->HaveItem) {
        if (have.Name.View().empty()) continue;
        TItemData item;
        if (!ItemClass->GetCheckItemData(npcName_, have, item)) continue;
        TSubData sub;
        sub.ItemData = item;
        sub.ServerId = ServerId;
        Phone->SendMessage(1, FM_ADDITEM, sub, BasicData);
    }
}

// Kinds 0 and 1 open the sell and buy lists of the buy-sell skill, 3 and 4 the stock and sale
// lists of the sale skill. An unknown user, another kind or an NPC without the needed skill opens
// nothing.
void TNpc::TradeWindow(std::string_view userName, uint8_t kind) {
    TUser* user = UserList->GetUserByName(userName);
    if (!user) return;
    const int32_t shape = BasicData.Shape;
    switch (kind) {
    case 0:
        if (buySell_)
            user->ShowTradeWindow(buySell_->SellTitle(), buySell_->SellCaption(), shape, buySell_->SellImage(),
                                  buySell_->GetSellItemNames(), kind);
        break;
    case 1:
        if (buySell_)
            user->ShowTradeWindow(buySell_->BuyTitle(), buySell_->BuyCaption(), shape, buySell_->BuyImage(),
                                  buySell_->GetBuyItemNames(), kind);
        break;
    case 3:
        if (sale_)
            user->ShowShopWindow(this, sale_->SaleTitle(), sale_->SaleCaption(), shape, sale_->SaleImage(),
                                 sale_->GetStockList(), kind);
        break;
    case 4:
        if (sale_)
            user->ShowShopWindow(this, sale_->SaleTitle(), sale_->SaleCaption(), shape, sale_->SaleImage(),
                                 sale_->GetSaleItemNames(), kind);
        break;
    default: break;
    }
}

// ---- TNpcList ---------------------------------------------------------------------------------

TNpcList::TNpcList(TManager* manager) : TCreatureList("TNpcList", "MDNT", DiagnosticMaxima.NpcList, manager) {}

TNpc* TNpcList::Append(std::unique_ptr<TNpc> npc) { return static_cast<TNpc*>(AppendIndexed(std::move(npc))); }

std::string TNpcList::NpcNameAt(size_t i) const { return NpcNameOf(*members_[i]); }

std::string TNpcList::MemberName(const TBasicObject& member) const { return NpcNameOf(member); }

void TNpcList::LoadFromFile() {
    // Cleared before reading, so a file that cannot be loaded leaves an empty list, not the old
    // one.
    Clear();
    std::vector<TCreateNpcData> rows;
    const int32_t serverId = Manager() ? Manager()->ServerId : 0;
    if (!LoadCreateNpc(".\\Setting\\CreateNpc" + std::to_string(serverId) + ".SDB", rows)) return;
    LoadFromRows(rows);
}

void TNpcList::LoadFromRows(const std::vector<TCreateNpcData>& rows) {
    for (const TCreateNpcData& r : rows)
        for (int32_t i = 0; i < r.Count; ++i)
            if (!AddNpc(r.NpcName.View(), r.X, r.Y, r.Width, r.Notice, r.BookName.View())) break;
}

// Manager and script are set before Initial. If Initial fails, the unique pointer discards the
// NPC, so the list holds only initialised ones. Placement is left to the caller or to the first
// update.
TNpc* TNpcList::NewNpc(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                       std::string_view bookName) {
    if (members_.size() >= kMaxNpcs) return nullptr;
    auto npc = std::make_unique<TNpc>();
    npc->SetManagerClass(Manager());
    if (script > 0) npc->SetScript(script);
    if (!npc->Initial(name, x, y, width, bookName)) return nullptr;
    return Append(std::move(npc));
}

TNpc* TNpcList::AddNpc(std::string_view name, int32_t x, int32_t y, int32_t width, int32_t script,
                       std::string_view bookName) {
    return NewNpc(name, x, y, width, script, bookName);
}

TNpc* TNpcList::CallNpc(std::string_view name, int32_t x, int32_t y, int32_t width, std::string_view userName) {
    TNpc* npc = NewNpc(name, x, y, width, 0, "");
    if (!npc) return nullptr;
    // Fetched before the start and used after it: StartProcess adds an attack skill only when
    // there is none, so this one stays in place.
    TAttackSkill* ai = npc->EnsureAttackSkill();
    // A failed start leaves it waiting for its updates to place it; it follows from then on.
    if (npc->Start()) ai->SetFollowName(userName);
    else ai->FollowName = std::string(userName);
    return npc;
}

TBasicObject* TNpcList::GetNpcByName(std::string_view name, bool withDead) const {
    // The first match in list order wins. With withDead off, a corpse (state 3) is passed over and
    // a living NPC of the same name further on can be found.
    for (size_t i = 0; i < members_.size(); ++i)
        if (NpcNameAt(i) == name && (withDead || members_[i]->BasicData.State != 3)) return members_[i].get();
    return nullptr;
}

std::string TNpcList::GetMinimapNpcList() const {
    std::string text;
    for (size_t i = 0; i < members_.size(); ++i) {
        const TNpc* npc = NpcAt(i);
        // Members that are not NPCs or whose row hides them are skipped. The result reads like
        // "Smith:12:30,Guard:5:8", and the comma depends on the text so far, so skipped members
        // leave no gaps.
        if (!npc || !npc->Data() || !npc->Data()->boMinimapShow) continue;
        if (!text.empty()) text += ",";
        text += GetFixedText(npc->BasicData.ViewName) + ":" + std::to_string(npc->BasicData.X) + ":" +
                std::to_string(npc->BasicData.Y);
    }
    return text;
}

void TNpcList::ReloadNpcSetting(std::string_view name) {
    // The files are named after the NPC: a name that could reach another folder reads none.
    if (name.find_first_of("\\/:") != std::string_view::npos || name.find("..") != std::string_view::npos) return;
    for (size_t i = 0; i < members_.size(); ++i) {
        TNpc* npc = NpcAt(i);
        if (!npc || npc->NpcName() != name) continue;
        // The files are named after the NPC that matched, never after the asker's text.
        const std::string& own = npc->NpcName();
        if (npc->BuySellSkill()) {
            const std::string path = NpcSettingPath(own + ".txt");
            if (!path.empty()) npc->BuySellSkill()->LoadFromFile(path);
        }
        if (npc->SpeechSkill()) {
            const std::string path = NpcSettingPath(own + ".sdb");
            if (!path.empty()) npc->SpeechSkill()->LoadFromFile(path);
        }
        // Stops after the first NPC of that name; others that share it keep what they have loaded.
        return;
    }
}

void TNpcList::RegenNpc(std::string_view name) {
    for (size_t i = 0; i < members_.size(); ++i) {
        TBasicObject* o = members_[i].get();
        // Only members that are off the map are brought back; starting one that is registered
        // would place it a second time. The comparison uses the name in the basic data, which
        // members other than NPCs have too.
        if (o->boReg || GetFixedText(o->BasicData.Name) != name) continue;
        if (TNpc* npc = NpcAt(i)) npc->Regen();
        else o->StartProcess();
    }
}
