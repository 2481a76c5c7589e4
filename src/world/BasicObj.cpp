/*
 * Gives a field object its life on the map: registration, the list of objects in view, message
 * handling, script events and queued work. RegisterOnMap sends FM_CREATE through the Phone, and
 * FieldProc answers it and later moves with FM_SHOW and FM_HIDE, which fill and empty the view
 * list. SendLocalMessage then reaches just the objects in that list. Every view entry is mirrored
 * in the listed object's listedBy_, so both sides must change together. The nesting counters, the
 * snapshots and the graveyard are shared by all objects of the process.
 */
#include "world/BasicObj.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "platform/DateTime.h"
#include "player/ServerSwitches.h"
#include "world/DepthGuards.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <exception>

namespace {

// The view list in its order (see ViewObjects), from its two segments, into `out`.
void CollectView(const TViewSegment& players, const TViewSegment& others, std::vector<TBasicObject*>& out) {
    // Players are read from the back, so the latest one comes first, while the others keep the
    // order they came in. Null entries are holes left by ViewRemove.
    for (size_t i = players.size(); i-- > 0;)
        if (players[i]) out.push_back(players[i]);
    for (TBasicObject* o : others)
        if (o) out.push_back(o);
}

// The snapshots the local broadcasts under way walk, one a nesting level (a receiver may
// broadcast in turn, on any map), kept for the next ones: a broadcast allocates nothing once
// warm. Process-wide with the nesting guards; ResetEventAndBroadcastDepth empties them.
std::deque<std::vector<TBasicObject*>> gLocalSnapshots;
// Index of the snapshot the next broadcast will use: 0 when none is under way, 1 inside the first,
// and so on.
size_t gLocalDepth = 0;

// Indexed by event number, so the order must match the EV_ constants. The same strings are handed
// to the script seam as function names.
const char* const kEventNames[EV_COUNT] = {
    "OnCreate",   "OnDestroy",     "OnDanger",    "OnHit",     "OnBow",       "OnStructed",      "OnShow",
    "OnHide",     "OnDie",         "OnDieBefore", "OnHear",    "OnLeftClick", "OnRightClick",    "OnDblClick",
    "OnDropItem", "OnChangeState", "OnMove",      "OnTimer",   "OnApproach",  "OnAway",          "OnUserStart",
    "OnUserEnd",  "OnArrival",     "OnTurnOn",    "OnTurnOff", "OnRegen",     "OnGetChangeStep", "OnGetResult"};

// The order in which SetScript asks for the names.
const TObjectEvent kLookupOrder[EV_COUNT] = {
    EV_ONHEAR,       EV_ONSHOW,     EV_ONCREATE,    EV_ONDESTROY,      EV_ONDANGER,    EV_ONHIT,
    EV_ONBOW,        EV_ONSTRUCTED, EV_ONHIDE,      EV_ONDIE,          EV_ONDIEBEFORE, EV_ONLEFTCLICK,
    EV_ONRIGHTCLICK, EV_ONDBLCLICK, EV_ONDROPITEM,  EV_ONCHANGESTATE,  EV_ONMOVE,      EV_ONTIMER,
    EV_ONAPPROACH,   EV_ONAWAY,     EV_ONUSERSTART, EV_ONUSEREND,      EV_ONARRIVAL,   EV_ONGETRESULT,
    EV_ONTURNON,     EV_ONTURNOFF,  EV_ONREGEN,     EV_ONGETCHANGESTEP};

size_t gLargestViewList = 0;
int32_t gEventDepth = 0;

// Allocated once and never freed, so it can still be used by code that runs while static objects
// are being destroyed.
std::vector<std::unique_ptr<TBasicObject>>& Graveyard() {
    static auto* graveyard = new std::vector<std::unique_ptr<TBasicObject>>;
    return *graveyard;
}

}  // namespace

std::string_view ObjectEventName(int32_t event) {
    return (event >= 0 && event < EV_COUNT) ? kEventNames[event] : std::string_view();
}

TWorldScriptSeam& WorldScriptSeam() {
    static auto* seam = new TWorldScriptSeam;
    return *seam;
}

// Only reports, and changes nothing. Script 0 means none; valid numbers run from 1 up to and
// including the unit count, so with 10 units 10 passes and 11 is reported. An empty event name
// checks the number alone.
void CheckScriptBinding(std::string_view owner, int32_t script, std::string_view event) {
    const TWorldScriptSeam& seam = WorldScriptSeam();
    if (script == 0 || !seam.unitCount) return;
    const int32_t count = seam.unitCount();
    if (script < 0 || script > count) {
        ReportDataFault(std::string(owner) + ": script " + std::to_string(script) + " is past the unit list (" +
                        std::to_string(count) + " units)");
    } else if (!event.empty() && (!seam.checkFunction || seam.checkFunction(script, event) == 0)) {
        ReportDataFault(std::string(owner) + ": script " + std::to_string(script) + " has no " + std::string(event));
    }
}

// Takes ownership but doesn't delete yet: the object stays allocated until EmptyGraveyard runs, so
// calls still under way may go on reading their pointers to it.
void RetireObject(std::unique_ptr<TBasicObject> object) {
    if (!object) return;
    if (object->boReg) object->EndProcess();
    Graveyard().push_back(std::move(object));
}

void EmptyGraveyard() {
    // Destructors may retire further objects; keep going until nothing is left.
    while (!Graveyard().empty()) {
        std::vector<std::unique_ptr<TBasicObject>> batch;
        // The batch is swapped out before it is destroyed, so a destructor that retires another
        // object pushes into the now empty graveyard and not into the vector being cleared.
        batch.swap(Graveyard());
        batch.clear();
    }
}

size_t GraveyardCount() { return Graveyard().size(); }
size_t LargestViewListSeen() { return gLargestViewList; }

// Must not run while a broadcast or an event is under way: the snapshot being walked would be
// freed, and the guards would then count down from 0.
void ResetEventAndBroadcastDepth() {
    gEventDepth = 0;
    gLocalDepth = 0;
    gLocalSnapshots.clear();
}

void ForgetLargestViewList() { gLargestViewList = 0; }

TBasicObject::TBasicObject() { BasicData.Owner = this; }

TBasicObject::~TBasicObject() {
    // Owners end objects before retiring them; this only guards against one that was not.
    if (boReg && Phone) Phone->UnRegisterUser(BasicData.Id, BasicData.X, BasicData.Y);
    // The two calls undo both directions of the link: the first takes this object out of listedBy_
    // of those it lists, the second takes it out of the lists that hold it. Without them pointers
    // to a destroyed object would remain.
    ViewClear();
    DropFromEveryHolder();
    ReleaseObjectId(BasicData.Id);
}

void TBasicObject::Initial(std::string_view name, std::string_view viewName) {
    // The old id is released before the record is wiped, because afterwards nothing here remembers
    // it.
    ReleaseObjectId(BasicData.Id);
    BasicData = TBasicData{};
    // The reset above nulls Owner, which IsSelf and the FM_SHOW branch of FieldProc depend on.
    BasicData.Owner = this;
    SetFixedText(BasicData.Name, name);
    SetFixedText(BasicData.ViewName, viewName);
    BasicData.LifePercent = 100;
    boAllowDelete = 0;
    boReg = 0;
    StartX = StartY = 0;
}

void TBasicObject::SetManagerClass(TManager* manager) {
    Manager = manager;
    ServerId = manager ? manager->ServerId : 0;
    Maper = manager ? manager->GetMaper() : nullptr;
    Phone = manager ? manager->GetPhone() : nullptr;
}

void TBasicObject::SetCreateEffect(int16_t effect, uint8_t kind) {
    CreateEffect = effect;
    CreateEffectKind = kind;
}

// The position must already be set, as it is copied here as the start position. TimerTick starts
// at the current tick, so the first timer event comes at least 100 ticks later.
void TBasicObject::StartProcess() {
    boReg = 1;
    boAllowDelete = 0;
    BasicData.Dir = DR_4;
    BasicData.State = 0;
    StartX = BasicData.X;
    StartY = BasicData.Y;
    CreateTick = TimerTick = CurTick();
    ViewClear();
}

void TBasicObject::EndProcess() {
    ViewClear();
    // Whoever still lists this object (a handler threw during FM_DESTROY, or a list kept it
    // by mistake) drops it now.
    DropFromEveryHolder();
    WorkBox.Clear();
    // From here on FieldProc and SendLocalMessage refuse with -1, and Update does nothing.
    boReg = 0;
}

void TBasicObject::RegisterOnMap(bool withCreateEffect) {
    if (!Phone) return;
    TSubData sub;
    if (withCreateEffect) {
        sub.EffectNumber = CreateEffect;
        sub.EffectKind = CreateEffectKind;
    }
    // Registered before FM_CREATE goes out, so the Phone already knows the object when others
    // answer the message. The object's own FM_CREATE is what enters it on the map.
    Phone->RegisterUser(BasicData.Id, BasicData.X, BasicData.Y, this);
    Phone->SendMessage(0, FM_CREATE, sub, BasicData);
}

void TBasicObject::UnregisterFromMap() {
    if (!Phone) return;
    TSubData sub;
    sub.EffectNumber = DestroyEffect;
    sub.EffectKind = DestroyEffectKind;
    // The reverse order of RegisterOnMap: FM_DESTROY goes out while the object is still
    // registered, and its own copy clears the map entry.
    Phone->SendMessage(0, FM_DESTROY, sub, BasicData);
    Phone->UnRegisterUser(BasicData.Id, BasicData.X, BasicData.Y);
}

void TBasicObject::Update(uint32_t curTick) {
    if (!boReg || events_[EV_ONTIMER] == 0 || TickElapsed(curTick, TimerTick) < 100) return;
    LocalDateTime now = LocalNow();
    // Set before the event runs, so a handler that throws still waits the full interval before its
    // next call. The argument is hour, minute and second without padding, such as "14 5 9".
    TimerTick = curTick;
    RunEvent(EV_ONTIMER, nullptr,
             std::to_string(now.hour) + " " + std::to_string(now.minute) + " " + std::to_string(now.second));
}

bool TBasicObject::IsInView(int32_t x, int32_t y) const {
    return std::abs(x - int32_t(BasicData.X)) <= kViewRangeX && std::abs(y - int32_t(BasicData.Y)) <= kViewRangeY;
}

bool TBasicObject::IsNear(int32_t x, int32_t y) const {
    // A square of 5 by 5 cells around the object. FM_MOVE compares the old and the new cell with
    // it to tell an approach from a departure.
    return std::abs(x - int32_t(BasicData.X)) <= 2 && std::abs(y - int32_t(BasicData.Y)) <= 2;
}

// A message for another id is refused, a notice passes everywhere, and a broadcast passes if its
// sender stands in view. For the two moving messages the destination counts as well; otherwise an
// object near the new cell would never learn of a mover coming from outside its view.
bool TBasicObject::IsMessageForMe(int32_t receiver, uint16_t msg, const TBasicData& s) const {
    if (receiver == BasicData.Id) return true;
    if (msg == FM_NOTICE) return true;
    if (receiver != 0) return false;
    if (IsInView(s.X, s.Y)) return true;
    return (msg == FM_MOVE || msg == FM_REPOSITION) && IsInView(s.NextX, s.NextY);
}

// Messages may carry a copy of the record, so a matching Owner counts as well as the same address.
bool TBasicObject::IsSelf(const TBasicData& s) const { return s.Owner == this || &s == &BasicData; }

// --- view list -------------------------------------------------------------------------------

void TBasicObject::ViewInsert(TBasicObject* object) {
    bool player = object->BasicData.Race == RACE_USER;
    auto& seg = player ? viewPlayers_ : viewOthers_;
    // Stores where the entry sits: its index in the segment, with kPlayerBit telling which
    // segment. The object must not be listed yet, as a second insert would overwrite this code and
    // leave the first entry out of reach of ViewRemove.
    object->listedBy_.Set(this, uint32_t(seg.size()) | (player ? kPlayerBit : 0));
    seg.push_back(object);
    ++viewLive_;
}

bool TBasicObject::ViewRemove(TBasicObject* object) {
    const uint32_t* code = object->listedBy_.Find(this);
    if (!code) return false;
    bool player = (*code & kPlayerBit) != 0;
    auto& seg = player ? viewPlayers_ : viewOthers_;
    // The slot is emptied rather than erased, so the positions recorded for all later entries stay
    // right and a removal needs no search.
    seg[*code & ~kPlayerBit] = nullptr;
    object->listedBy_.Erase(this);
    --viewLive_;
    ++viewHoles_;
    // Tells a broadcast under way that its snapshot may hold entries that have left.
    ++viewRemovals_;
    // Compacts once there are more than 32 holes and they fill over half the slots: 33 holes in 60
    // slots qualify (66 > 60), in 70 slots they don't yet.
    if (viewHoles_ > 32 && viewHoles_ * 2 > viewPlayers_.size() + viewOthers_.size()) {
        ViewCompact(true);
        ViewCompact(false);
        viewHoles_ = 0;
    }
    return true;
}

void TBasicObject::ViewCompact(bool players) {
    auto& seg = players ? viewPlayers_ : viewOthers_;
    size_t j = 0;
    for (size_t i = 0; i < seg.size(); ++i) {
        if (!seg[i]) continue;
        seg[j] = seg[i];
        // Entries slide down in unchanged order, and each one's recorded position is rewritten
        // with it. Hints kept by callers of GetViewObjectById may go stale here, which that method
        // checks for.
        seg[j]->listedBy_.Set(this, uint32_t(j) | (players ? kPlayerBit : 0));
        ++j;
    }
    seg.resize(j);
}

void TBasicObject::ViewClear() {
    for (auto* seg : {&viewPlayers_, &viewOthers_})
        for (TBasicObject* o : *seg)
            if (o) o->listedBy_.Erase(this);
    viewPlayers_.clear();
    viewOthers_.clear();
    viewLive_ = viewHoles_ = 0;
    ++viewRemovals_;
}

void TBasicObject::DropFromEveryHolder() {
    // Each ViewRemove erases its holder from listedBy_, the table the keys come from, so the loop
    // needs a key list that such an erase leaves alone.
    for (TBasicObject* holder : listedBy_.Keys()) holder->ViewRemove(this);
}

std::vector<TBasicObject*> TBasicObject::ViewObjects() const {
    std::vector<TBasicObject*> out;
    out.reserve(viewLive_);
    CollectView(viewPlayers_, viewOthers_, out);
    return out;
}

bool TBasicObject::IsInViewList(const TBasicObject* object) const {
    // Asks the object's own listedBy_ instead of searching this view list.
    return object && object->listedBy_.Find(this) != nullptr;
}

TBasicObject* TBasicObject::GetViewObjectById(int32_t id) const {
    // Nothing is called on the way, so the lists are read in place (in ViewObjects' order)
    // rather than copied: creatures ask this for every message of a crowded view.
    for (size_t i = viewPlayers_.size(); i-- > 0;)
        if (viewPlayers_[i] && viewPlayers_[i]->BasicData.Id == id) return viewPlayers_[i];
    for (TBasicObject* o : viewOthers_)
        if (o && o->BasicData.Id == id) return o;
    return nullptr;
}

// The hint is a position code from an earlier call. It is used only if that slot still holds the
// wanted id; otherwise the full search runs and refreshes it. When nothing is found the hint stays
// as it was.
TBasicObject* TBasicObject::GetViewObjectById(int32_t id, uint32_t& hint) const {
    const auto& seg = (hint & kPlayerBit) ? viewPlayers_ : viewOthers_;
    const size_t at = hint & ~kPlayerBit;
    if (at < seg.size() && seg[at] && seg[at]->BasicData.Id == id) return seg[at];
    TBasicObject* found = GetViewObjectById(id);
    if (found) hint = *found->listedBy_.Find(this);
    return found;
}

int32_t TBasicObject::GetViewObjectCountByName(std::string_view name) const {
    int32_t n = 0;
    for (TBasicObject* o : ViewObjects())
        if (GetFixedText(o->BasicData.Name) == name) ++n;
    return n;
}

TBasicObject* TBasicObject::GetViewObjectByName(std::string_view name, uint8_t race) const {
    // Takes the first match in view order, so among players of the same name the latest to come
    // into view wins.
    for (TBasicObject* o : ViewObjects())
        if (o->BasicData.Race == race && GetFixedText(o->BasicData.Name) == name) return o;
    return nullptr;
}

// --- messages --------------------------------------------------------------------------------

int32_t TBasicObject::SendLocalMessage(int32_t receiver, uint16_t msg, TSubData& subData, TBasicData& senderInfo) {
    if (!boReg) return -1;
    // A high mark over all objects of the process, so a line is logged only when some view list
    // beats every earlier one.
    if (viewLive_ > gLargestViewList) {
        gLargestViewList = viewLive_;
        WriteLog("MVC:" + GetFixedText(BasicData.Name) + "(" + (Phone ? Phone->MapTitle() : std::string()) + "." +
                 std::to_string(BasicData.X) + "." + std::to_string(BasicData.Y) + ") " + std::to_string(viewLive_));
    }
    // A receiver that throws is dropped from the view list, so it gets no further local messages
    // from this object until it is shown again. The others still get theirs.
    auto call = [&](TBasicObject* o, int32_t& result) {
        try {
            result = o->FieldProc(receiver, msg, senderInfo, subData);
            return true;
        } catch (...) {
            ViewRemove(o);
            return false;
        }
    };
    if (receiver == 0) {
        // The object handles its own broadcast first, and this is the result returned; those of
        // the other receivers are ignored. It runs outside the catch above, so an exception here
        // goes to the caller.
        int32_t result = FieldProc(0, msg, senderInfo, subData);
        // Walk a snapshot; an entry that left the list meanwhile gets nothing. Only a removal
        // makes an entry stale, so while there was none no entry needs looking up.
        const uint64_t removalsBefore = viewRemovals_;
        // A nested broadcast may add a level while an outer one holds a reference to its own.
        // Growing a deque at the end leaves such references valid, which a vector would not.
        if (gLocalSnapshots.size() <= gLocalDepth) gLocalSnapshots.emplace_back();
        std::vector<TBasicObject*>& snapshot = gLocalSnapshots[gLocalDepth];
        snapshot.clear();
        CollectView(viewPlayers_, viewOthers_, snapshot);
        // Counts down in its destructor, so the level is given back on the early break and on an
        // exception too.
        struct Level {
            Level() { ++gLocalDepth; }
            ~Level() { --gLocalDepth; }
        } level;
        for (TBasicObject* o : snapshot) {
            // The list normally holds the object itself, which has already been served above. The
            // lookup reads the entry through its pointer, so an object that left during the walk
            // must stay allocated until the walk ends, as retired ones do until the graveyard is
            // emptied.
            if (o == this || (viewRemovals_ != removalsBefore && !IsInViewList(o))) continue;
            int32_t ignored;
            if (!call(o, ignored))
                WriteLogInfo("TBasicObject.SendLocalMessage (" + GetFixedText(BasicData.Name) + "," +
                             std::to_string(BasicData.X) + "," + std::to_string(BasicData.Y) + "," +
                             std::to_string(ServerId) + ") failed, msg: " + std::to_string(msg));
            // A receiver may have ended this object; the rest then get nothing.
            if (!boReg) break;
        }
        return result;
    }
    // Only an object in the view list can be addressed. An unknown id and a receiver that threw
    // both give -1.
    TBasicObject* target = GetViewObjectById(receiver);
    if (!target) return -1;
    int32_t result = -1;
    if (!call(target, result)) {
        WriteLogInfo("TBasicObject.SendLocalMessage (" + GetFixedText(BasicData.Name) +
                     ") failed, msg: " + std::to_string(msg));
        return -1;
    }
    return result;
}

void TBasicObject::Exchange(uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    if (!Phone) return;
    // The mover gets this object's record with an empty payload, while this object gets the
    // mover's record with the original one.
    TSubData fresh;
    Phone->SendToObject(senderInfo.Owner, senderInfo.Id, msg, fresh, BasicData);
    Phone->SendToObject(this, BasicData.Id, msg, subData, senderInfo);
}

void TBasicObject::ViewTest(TBasicData& s, TSubData& subData) {
    // A mover that jumps farther than its window would otherwise hide itself from itself.
    if (IsSelf(s)) return;
    bool oldView = IsInView(s.X, s.Y), newView = IsInView(s.NextX, s.NextY);
    if (oldView && !newView) Exchange(FM_HIDE, s, subData);
    else if (!oldView && newView) Exchange(FM_SHOW, s, subData);
}

int32_t TBasicObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    // Messages that arrive after EndProcess or before StartProcess are logged and refused here.
    if (!boReg) {
        WriteLogInfo("UnRegisted BasicObject.FieldProc was called,SenderName: " + GetFixedText(s.Name) +
                     " ,Msg: " + std::to_string(msg) + ", Receiver:" + GetFixedText(BasicData.Name));
        return -1;
    }
    switch (msg) {
    case FM_CREATE: {
        if (!Phone) return -1;
        // Comes before the self check because the newcomer has to be shown to itself too: that
        // FM_SHOW clears its old view list and starts the new one.
        Phone->SendToObject(this, BasicData.Id, FM_SHOW, subData, s);
        if (IsSelf(s)) {
            // The message may carry a copy whose values differ from the member; they are taken
            // over, with Owner pointing here whatever the copy held.
            if (&s != &BasicData) {
                TBasicData copy = s;
                copy.Owner = this;
                BasicData = copy;
            }
            // A player in state 3 is not entered on the map.
            if (!(BasicData.Race == RACE_USER && BasicData.State == 3) && Maper)
                Maper->MapProc(BasicData.Id, TMaper::MP_SET, BasicData.X, BasicData.Y, BasicData.X, BasicData.Y,
                               BasicData);
            return -1;
        }
        TSubData fresh;
        // The answer to the newcomer: with the FM_SHOW above, each of the two now lists the other.
        // The fresh payload keeps the newcomer's create effect from being sent back to it.
        Phone->SendToObject(s.Owner, s.Id, FM_SHOW, fresh, BasicData);
        return 0;
    }
    case FM_DESTROY:
        if (IsSelf(s) && Maper)
            Maper->MapProc(BasicData.Id, TMaper::MP_CLEAR, BasicData.X, BasicData.Y, BasicData.X, BasicData.Y,
                           BasicData);
        if (Phone) Phone->SendToObject(this, BasicData.Id, FM_HIDE, subData, s);
        return -1;
    case FM_SHOW: {
        // An object's own show starts its list anew, so entries from an earlier place don't
        // survive.
        if (IsSelf(s)) ViewClear();
        TBasicObject* o = s.Owner;
        // A record without an Owner, such as one filled by ReadBasicData, has no object to list.
        if (!o) return -1;
        // Overlapping windows can announce the same object twice; ViewInsert requires that it is
        // not listed yet.
        if (IsInViewList(o)) {
            WriteLogInfo("ViewObjectList Duplicate");
            return -1;
        }
        ViewInsert(o);
        return -1;
    }
    case FM_HIDE:
        if (s.Owner) ViewRemove(s.Owner);
        return -1;
    case FM_MOVE: {
        if (events_[EV_ONMOVE]) RunEvent(EV_ONMOVE, s.Owner, "");
        // With this object at x 10 and a mover in the same row going from 13 to 12, the distance
        // drops from 3 to 2 and FM_APPROACH goes to both; the way back gives FM_AWAY.
        bool oldNear = IsNear(s.X, s.Y), newNear = IsNear(s.NextX, s.NextY);
        if (oldNear && !newNear) Exchange(FM_AWAY, s, subData);
        else if (!oldNear && newNear) Exchange(FM_APPROACH, s, subData);
        // A step never changes nearness and view at once; a longer move can, and must do both.
        ViewTest(s, subData);
        return -1;
    }
    case FM_GIVEMEADDR:
        if (receiver != BasicData.Id) return -1;
        subData.AddrObject = this;
        return 0;
    case FM_CLICK:
        if (receiver == BasicData.Id) subData.SetText(GetFixedText(BasicData.ViewName));
        return -1;
    case FM_SAYTEXT:
        if (receiver == BasicData.Id) Say(subData.Text);
        return -1;
    case FM_APPROACH: RunEvent(EV_ONAPPROACH, s.Owner, ""); return -1;
    case FM_AWAY: RunEvent(EV_ONAWAY, s.Owner, ""); return -1;
    case FM_ONCREATE: RunEvent(EV_ONCREATE, s.Owner, ""); return -1;
    case FM_ONDESTROY: RunEvent(EV_ONDESTROY, s.Owner, ""); return -1;
    case FM_REPOSITION: ViewTest(s, subData); return -1;
    default: return -1;
    }
}

// True means that the message is meant for this object and FieldProc has not settled it with 0, as
// it does for FM_GIVEMEADDR. On false, result tells the cases apart: -1 for a message not meant
// for it, 0 for a settled one.
bool TBasicObject::BaseFieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData, int32_t& result) {
    result = -1;
    if (!IsMessageForMe(receiver, msg, s)) return false;
    result = TBasicObject::FieldProc(receiver, msg, s, subData);
    return result != 0;
}

void TBasicObject::Say(std::string_view text) {
    TSubData sub;
    sub.SetText(GetFixedText(BasicData.ViewName) + ": " + std::string(text));
    SendLocalMessage(0, FM_SAY, sub, BasicData);
}

void TBasicObject::SayDebug(std::string_view text, int32_t level) {
    if (!boShowDamage) return;
    TSubData sub;
    sub.SetText(GetFixedText(BasicData.ViewName) + ": " + std::string(text));
    sub.SysopLevel = level;
    SendLocalMessage(0, FM_SAYDEBUG, sub, BasicData);
}

void TBasicObject::SendEffectOnce(uint16_t effectNumber, uint8_t effectKind) {
    BasicData.EffectNumber = effectNumber;
    BasicData.EffectKind = effectKind;
    SendChangeFeature();
    // The effect sits in the record only during the broadcast; left there, the next appearance
    // change would show it again.
    BasicData.EffectNumber = 0;
    BasicData.EffectKind = 0;
}

void TBasicObject::SendChangeFeature() {
    TSubData sub;
    SendLocalMessage(0, FM_CHANGEFEATURE, sub, BasicData);
}

void TBasicObject::SendChangeProperty() {
    TSubData sub;
    SendLocalMessage(0, FM_CHANGEPROPERTY, sub, BasicData);
}

// --- hits and ranges -------------------------------------------------------------------------

bool TBasicObject::IsHitted(int32_t dir, int32_t x, int32_t y, uint8_t hitKind, int32_t& hitRate) const {
    hitRate = 0;
    // A plain strike reaches one cell: the attacker's position is moved one step in its direction
    // and must land exactly on this object, which gives the full rate of 100.
    if (hitKind == 0) {
        uint16_t ax = uint16_t(x), ay = uint16_t(y);
        GetNextPosition(dir, ax, ay);
        if (ax == BasicData.X && ay == BasicData.Y) hitRate = 100;
        return hitRate != 0;
    }
    return IsAreaHitted(dir, x, y, hitKind, hitRate);
}

bool TBasicObject::IsAreaHitted(int32_t dir, int32_t x, int32_t y, uint8_t hitKind, int32_t& hitRate) const {
    hitRate = 0;
    if (hitKind != 2 && hitKind != 3) return false;
    // Only lengths 0 and 1 go on to the rate tables, so an area strike reaches no farther than the
    // neighbouring cells.
    if (GetLargeLength(x, y, BasicData.X, BasicData.Y) >= 2) return false;
    hitRate = hitKind == 2 ? GetAroundHitRate(dir, x, y, BasicData.X, BasicData.Y)
                           : GetFrontHitRate(dir, x, y, BasicData.X, BasicData.Y);
    return hitRate != 0;
}

bool TBasicObject::IsInRange(int32_t x, int32_t y, int32_t range) const {
    return GetLargeLength(x, y, BasicData.X, BasicData.Y) <= range;
}

bool TBasicObject::GetShootDelay(int32_t x, int32_t y, int32_t minRange, int32_t maxRange, int32_t& delay) const {
    int32_t d = GetDistance(x, y, BasicData.X, BasicData.Y);
    if (d < minRange || d > maxRange) return false;
    int32_t dx = std::abs(x - int32_t(BasicData.X)), dy = std::abs(y - int32_t(BasicData.Y));
    // The longer axis picks the formula, and equal distances take the second. For dx 5 and dy 2 it
    // is (240 + 24) / 10 + 49 = 75; for dx 3 and dy 3 it is (48 + 108) / 10 + 49 = 64, as the
    // division drops the fraction. Out of range, delay is left unchanged.
    delay = dx > dy ? (48 * dx + 12 * dy) / 10 + 49 : (16 * dx + 36 * dy) / 10 + 49;
    return true;
}

// --- scripts and work ------------------------------------------------------------------------

void TBasicObject::SetScript(int32_t scriptNumber) {
    const TWorldScriptSeam& seam = WorldScriptSeam();
    for (TObjectEvent e : kLookupOrder)
        events_[e] = seam.checkFunction ? seam.checkFunction(scriptNumber, kEventNames[e]) : 0;
}

std::string TBasicObject::RunEvent(int32_t event, TBasicObject* sender, std::string_view argument) {
    if (event < 0 || event >= EV_COUNT || events_[event] == 0) return {};
    const TWorldScriptSeam& seam = WorldScriptSeam();
    if (!seam.callEvent) return {};
    // A script may cause messages that raise further events, on this object or another, so the
    // depth is counted for the whole process and a chain past the limit ends here with an empty
    // result.
    if (gEventDepth >= kMaxEventDepth) {
        WriteLogInfo("Script events nested too deep: " + GetFixedText(BasicData.Name) + " " + kEventNames[event]);
        return {};
    }
    struct Depth {
        Depth() { ++gEventDepth; }
        ~Depth() { --gEventDepth; }
    } depth;
    return seam.callEvent(events_[event], this, sender, argument, kEventNames[event]);
}

void TBasicObject::AddWorkSet(uint8_t kind, const std::vector<std::string>& args, int32_t delay) {
    // Indexed by work kind. Kind 0 is refused below, so its entry is never read.
    static const uint8_t kPriority[14] = {0, 3, 0, 4, 4, 0, 0, 3, 0, 4, 4, 0, 4, 4};
    if (kind < 1 || kind > 13) return;
    auto work = std::make_unique<TWorkSet>();
    work->Kind = kind;
    work->Priority = kPriority[kind];
    work->Delay = delay;
    // A missing argument reads as empty text, so a short list never reads past its end.
    auto arg = [&](size_t i) -> std::string_view { return i < args.size() ? std::string_view(args[i]) : ""; };
    // Both ends are included: ints(2, 4) adds three numbers. The order of these calls fixes the
    // order in which the work set holds its values.
    auto ints = [&](size_t from, size_t to) {
        for (size_t i = from; i <= to; ++i) work->AddInteger(CheckedStrToInt(arg(i)));
    };
    auto texts = [&](size_t from, size_t to) {
        for (size_t i = from; i <= to; ++i) work->AddString(arg(i));
    };
    switch (kind) {
    case WK_ATTACK:
    case WK_CHANGESTATE:
    case WK_MAPREGEN:
    case WK_MOVEATTACK: ints(0, 0); break;
    case WK_GOTOXY: ints(0, 1); break;
    case WK_SAY:
    case WK_SOUND:
    case WK_ALLOWHIT: texts(0, 0); break;
    case WK_SELFKILL: work->AddString(""); break;
    case WK_SENDCENTERMSG:
    case WK_CHANGESTEP: texts(0, 1); break;
    case WK_MOVESPACE:
        texts(0, 1);
        ints(2, 4);
        break;
    // The first argument is skipped: text 1, numbers 2 to 5 and text 6 are kept.
    case WK_REGEN:
        texts(1, 1);
        ints(2, 5);
        texts(6, 6);
        break;
    }
    // A full box drops the work. Only the first refusal is logged while the flag stays set, so a
    // script that keeps adding doesn't flood the log.
    if (WorkBox.AddWork(std::move(work)) || WorkBox.RefusalReported) return;
    WorkBox.RefusalReported = true;
    WriteLogInfo("TBasicObject.AddWorkSet (" + GetFixedText(BasicData.Name) + ") work box full, kind " +
                 std::to_string(kind) + " dropped");
}

bool TBasicObject::IsWorkMoving() const {
    return WorkBox.State == TWorkBox::WS_RUN && WorkBox.Current() && WorkBox.Current()->Kind == WK_GOTOXY;
}

void TBasicObject::PutResult(TBasicObject* sender, std::string_view text) {
    if (events_[EV_ONGETRESULT] == 0) return;
    // An exception from the handler stops here and doesn't reach the caller. The log gets the text
    // and both written records, this object's first and then the sender's, if there is one.
    try {
        RunEvent(EV_ONGETRESULT, sender, text);
    } catch (...) {
        WriteLogInfo("basicobject putresult - " + std::string(text) +
                     " (ongetresult:" + std::to_string(events_[EV_ONGETRESULT]) + ")");
        // Exactly the record size, the least WriteBasicData accepts; it clears the buffer on each
        // call, so one serves for both records.
        uint8_t dump[BasicDataLayout::kSize];
        WriteBasicData(BasicData, dump, sizeof dump);
        WriteDumpInfo("PutResult", dump, sizeof dump);
        if (sender) {
            WriteBasicData(sender->BasicData, dump, sizeof dump);
            WriteDumpInfo("PutResult", dump, sizeof dump);
        }
    }
}
