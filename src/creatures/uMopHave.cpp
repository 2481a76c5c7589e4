/*
 * Keeps what a life object carries and the special abilities its magics switch on, and turns both
 * into actions. An empty name marks an item slot as free; DropItems has the item table build each
 * held item and DropOne sends it to the map. On the magic side, ReadMagics fills the parameter and
 * magic slots and notes which slot enables a kind. The checks find their row through that index,
 * test their conditions and stamp the use. SetMagics has to run before a check can fire, and it
 * also resets the cooldowns.
 */
#include "creatures/uMopHave.h"

#include "creatures/uLifeObj.h"
#include "frame/uUdpReport.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "gamedata/uLevelExp.h"
#include "platform/Random.h"
#include "world/ItemObj.h"
#include "world/uManager.h"

#include <algorithm>

namespace {

// Arts of creatures are loaded at the top level, 99.99: the experience where level 100 would
// begin.
constexpr int32_t kCreatureMagicLevel = 9999;
// Magics of this type switch on the special kind named by their Function value.
constexpr int32_t kSpecialMagicType = 12;
// A special drop cannot make more items than a map holds.
constexpr int32_t kMaxDropTimes = TItemList::kFullAbove + 1;

void ReportObject(std::string_view text) {
    if (UdpReporter) UdpReporter->Report(TUdpTarget::Object, text);
}

}  // namespace

// --- item table ------------------------------------------------------------------------------

void TMopHaveItemClass::Clear() {
    ClearHaveItems();
    ClearPickedItems();
    ClearSpecialItems();
}

void TMopHaveItemClass::ClearHaveItems() {
    for (auto& s : have_) s = HaveItem{};
}

void TMopHaveItemClass::ClearPickedItems() {
    for (auto& s : picked_) s = PickedItem{};
}

void TMopHaveItemClass::ClearSpecialItems() {
    for (auto& s : special_) s = SpecialItem{};
    // Divisor 0 means that no special item falls, so SetSpecialDivisor has to be called again
    // after a clear.
    specialDivisor_ = 0;
}

bool TMopHaveItemClass::AddHaveItem(std::string_view name, int32_t count) {
    if (IsBlankName(name)) return false;
    for (auto& s : have_)
        if (s.Name.Empty()) {
            s.Name.Set(name);
            s.Count = count;
            return true;
        }
    return false;
}

// A second pickup of the same name takes its own slot with its own count and colour; counts are
// not merged.
bool TMopHaveItemClass::AddPickedItem(std::string_view name, int32_t count, int32_t color) {
    if (IsBlankName(name)) return false;
    for (auto& s : picked_)
        if (s.Name.Empty()) {
            s.Name.Set(name);
            s.Count = count;
            s.Color = color;
            return true;
        }
    return false;
}

bool TMopHaveItemClass::AddSpecialItem(std::string_view name, int32_t count, int32_t times) {
    if (IsBlankName(name)) return false;
    for (auto& s : special_)
        if (s.Name.Empty()) {
            s.Name.Set(name);
            s.Count = count;
            s.Times = times;
            return true;
        }
    return false;
}

int32_t TMopHaveItemClass::PickedItemCount() const {
    int32_t n = 0;
    for (const auto& s : picked_) n += !s.Name.Empty();
    return n;
}

int32_t TMopHaveItemClass::CountPickedItems(std::string_view name) const {
    int32_t n = 0;
    for (const auto& s : picked_) n += !s.Name.Empty() && s.Name == name;
    return n;
}

bool TMopHaveItemClass::DeletePickedItem(std::string_view name, int32_t color, int32_t n) {
    for (auto& s : picked_) {
        if (s.Name.Empty() || !(s.Name == name) || s.Count <= 0) continue;
        if (color != -1 && s.Color != color) continue;
        // The whole n comes off this one slot and a shortage is not carried to the next: a count
        // of 3 with n = 5 gives -2, the slot is freed and the answer is still true.
        s.Count -= n;
        if (s.Count <= 0) s = PickedItem{};
        return true;
    }
    return false;
}

// Writes the drop info into the caller's item, sends it as FM_ADDITEM and takes the answer 0 as
// accepted. An owner without a Phone drops nothing.
bool TMopHaveItemClass::DropOne(TItemData& item, int32_t ownerId, int16_t effect) {
    TBasicData& self = owner_.BasicData;
    if (!owner_.Phone) return false;
    SetItemDropInfo(item, owner_.ServerId, self, owner_.Manager ? owner_.Manager->MapTitle : std::string());
    TSubData sub;
    sub.ItemData = item;
    sub.TargetId = ownerId;
    sub.ServerId = owner_.ServerId;
    sub.EffectNumber = effect;
    sub.EffectKind = 0;
    return owner_.Phone->SendMessage(1, FM_ADDITEM, sub, self) == 0;
}

bool TMopHaveItemClass::DropItems(int32_t ownerId) {
    TBasicData& self = owner_.BasicData;
    const std::string name = GetFixedText(self.Name);
    // self goes out with each message, so its next cell is first set to the one it stands on. The
    // special drops move it around, and it is put back at the end.
    self.NextX = self.X;
    self.NextY = self.Y;
    ReportObject("Monster:" + name + ",1,");
    bool any = false;
    TItemData item;

    for (const auto& s : have_) {
        if (s.Name.Empty()) continue;
        TCheckItem slot;
        slot.Name.Set(s.Name.View());
        slot.Count = s.Count;
        if (!ItemClass->GetCheckItemData(name, slot, item)) continue;
        if (!DropOne(item, ownerId, 0)) continue;
        any = true;
        ReportObject("Item:" + item.Name.Str() + "," + std::to_string(s.Count) + ",");
    }

    for (const auto& s : picked_) {
        // RandomInt(2) gives 0 or 1, an even chance for each slot. An item that loses the roll is
        // gone too, because the picked slots are cleared at the end.
        if (s.Name.Empty() || RandomInt(2) != 1) continue;
        TCheckItem slot;
        slot.Name.Set(s.Name.View());
        slot.Count = s.Count;
        if (!ItemClass->GetCheckItemData(name, slot, item)) continue;
        item.Color = uint8_t(s.Color);
        any |= DropOne(item, ownerId, 0);
    }

    // One roll decides for all special slots together. A divisor of 1 needs its own test because
    // RandomInt(1) can only give 0; with 5, one of the results 0..4 is a hit.
    const bool fall = specialDivisor_ == 1 || (specialDivisor_ > 1 && RandomInt(specialDivisor_) == 1);
    for (const auto& s : special_) {
        if (!fall || s.Name.Empty() || !ItemClass->GetItemData(s.Name.View(), item)) continue;
        item.Count = s.Count;
        const int32_t times = std::min(s.Times, kMaxDropTimes);
        for (int32_t t = 0; t < times; ++t) {
            // The offset runs from -4 to 3. The sum is made in 32 bits and clamped: at X = 2 an
            // offset of -4 gives -2, which becomes 0 instead of wrapping to 65534.
            const int32_t x = int32_t(self.X) + RandomInt(8) - 4;
            const int32_t y = int32_t(self.Y) + RandomInt(8) - 4;
            self.NextX = uint16_t(std::clamp(x, 0, 0xFFFF));
            self.NextY = uint16_t(std::clamp(y, 0, 0xFFFF));
            TItemData copy = item;
            // A map that refuses one (it is full) refuses the rest.
            if (!DropOne(copy, ownerId, 1)) break;
            any = true;
            ReportObject("Item:" + item.Name.Str() + "," + std::to_string(s.Count) + ",");
        }
    }
    self.NextX = self.X;
    self.NextY = self.Y;
    ClearPickedItems();
    return any;
}

// --- magic table -----------------------------------------------------------------------------

void TMopHaveMagicClass::Clear() {
    for (auto& t : useTick_) t = 0;
    for (auto& u : used_) u = false;
    for (auto& k : kindSlot_) k = 0;
    for (auto& p : params_) p = TMagicParamData{};
    for (auto& m : magics_) m = TMagicData{};
}

// Slot i belongs to the i-th name of the text: a name that cannot be loaded leaves its place
// without a kind, and later names do not move up. It works on the arrays it is given, so SetMagics
// can fill the members and TransformTarget its locals.
void TMopHaveMagicClass::ReadMagics(std::string_view owner, std::string_view text,
                                    TMagicParamData (&params)[kMagicSlots], TMagicData (&magics)[kMagicSlots],
                                    uint8_t (&kindSlot)[kSpecialKinds]) {
    std::string_view rest = text;
    for (int i = 0; i < kMagicSlots; ++i) {
        auto [name, tail] = SplitAtChar(rest, ':');
        rest = tail;
        if (name.empty()) break;
        if (!MagicParamClass->GetMagicParam(owner, name, params[i])) continue;
        const int32_t exp = GetNextLevelStartExp(kCreatureMagicLevel);
        if (!MagicClass->GetMagicData(params[i].MagicName.View(), magics[i], exp)) continue;
        const TMagicData& m = magics[i];
        // Stored plus one so that 0 can mean off: a third name with Function 7 sets kindSlot[7] to
        // 3, and ParamOf(7) then reads params_[2]. If two magics enable the same kind, the later
        // one wins.
        if (m.MagicType == kSpecialMagicType && m.Function < kSpecialKinds) kindSlot[m.Function] = uint8_t(i + 1);
    }
}

void TMopHaveMagicClass::SetMagics(std::string_view text) {
    // ReadMagics writes only the slots it finds, so without this a shorter list would keep magics
    // and kinds of the list before it.
    Clear();
    ReadMagics(GetFixedText(owner_.BasicData.Name), text, params_, magics_, kindSlot_);
}

std::string TMopHaveMagicClass::TransformTarget(std::string_view owner, std::string_view text) {
    TMagicParamData params[kMagicSlots];
    TMagicData magics[kMagicSlots];
    uint8_t kindSlot[kSpecialKinds] = {};
    ReadMagics(owner, text, params, magics, kindSlot);
    const uint8_t slot = kindSlot[SPECIAL_TRANSFORM];
    return slot ? params[slot - 1].NameParam[0].Str() : std::string();
}

bool TMopHaveMagicClass::HasSpecial(int32_t kind) const { return KindSlot(kind) != 0; }

int32_t TMopHaveMagicClass::KindSlot(int32_t kind) const {
    return kind >= 0 && kind < kSpecialKinds ? kindSlot_[kind] : 0;
}

// Points into the table itself. Clear and SetMagics overwrite the row in place, so the pointer
// should not be kept across them.
const TMagicParamData* TMopHaveMagicClass::ParamOf(int32_t kind) const {
    const int32_t s = KindSlot(kind);
    return s ? &params_[s - 1] : nullptr;
}

const TMagicData* TMopHaveMagicClass::MagicOf(int32_t kind) const {
    const int32_t s = KindSlot(kind);
    return s ? &magics_[s - 1] : nullptr;
}

int TMopHaveMagicClass::UseIndex(int32_t kind) {
    if (kind < 0 || kind >= kSpecialKinds || kind == SPECIAL_LOOT) return -1;
    // Kind 5 has no tick slot, so the kinds after it move down by one: 4 stays 4, 6 becomes 5 and
    // 10 becomes 9, the last of the ten.
    return kind < SPECIAL_LOOT ? kind : kind - 1;
}

bool TMopHaveMagicClass::Used(int32_t kind) const {
    const int i = UseIndex(kind);
    return i >= 0 && used_[i];
}

bool TMopHaveMagicClass::CooldownPassed(int32_t kind, int32_t ticks) const {
    const int i = UseIndex(kind);
    // A negative ticks value has to be caught before the cast below, where -1 would become
    // 4294967295.
    if (i < 0 || !used_[i] || ticks <= 0) return true;
    return TickElapsed(CurTick(), useTick_[i]) >= uint32_t(ticks);
}

void TMopHaveMagicClass::Stamp(int32_t kind) {
    const int i = UseIndex(kind);
    if (i < 0) return;
    useTick_[i] = CurTick();
    used_[i] = true;
}

bool TMopHaveMagicClass::NamedInParams(int32_t kind, std::string_view name) const {
    const TMagicParamData* p = ParamOf(kind);
    if (!p || name.empty()) return false;
    for (const auto& n : p->NameParam)
        if (n == name) return true;
    return false;
}

bool TMopHaveMagicClass::CheckHide(int32_t lifePercent) {
    const TMagicParamData* p = ParamOf(SPECIAL_HIDE);
    if (!p) return false;
    const int32_t* P = p->NumberParam;
    // Parameters 0 and 1 bound the life percent, both included, and 2 is the cooldown. With 10, 50
    // and 3000 it fires at 50 percent but not at 51, and then not again for 3000 ticks.
    if (lifePercent < P[0] || lifePercent > P[1]) return false;
    if (!CooldownPassed(SPECIAL_HIDE, P[2])) return false;
    Stamp(SPECIAL_HIDE);
    return true;
}

bool TMopHaveMagicClass::CheckSplit(int32_t lifePercent, int32_t& cloneCount) {
    const TMagicParamData* p = ParamOf(SPECIAL_SPLIT);
    // The used mark is the lock here: after one split, nothing but Clear makes it possible again.
    if (!p || Used(SPECIAL_SPLIT) || lifePercent > p->NumberParam[0]) return false;
    cloneCount = p->NumberParam[1];
    Stamp(SPECIAL_SPLIT);
    return true;
}

bool TMopHaveMagicClass::CheckHealOther(std::string_view name, int32_t lifePercent, int32_t& amount) {
    const TMagicParamData* p = ParamOf(SPECIAL_HEALOTHER);
    if (!p || !CooldownPassed(SPECIAL_HEALOTHER, p->NumberParam[2])) return false;
    // A refusal here comes before the stamp, so an unlisted name or too much life does not use up
    // the cooldown.
    if (!NamedInParams(SPECIAL_HEALOTHER, name) || lifePercent > p->NumberParam[0]) return false;
    amount = p->NumberParam[1];
    Stamp(SPECIAL_HEALOTHER);
    return true;
}

// No cooldown is tested, so it answers true on each call while life is at or below parameter 0.
bool TMopHaveMagicClass::CheckTransform(int32_t lifePercent, std::string& newName, bool& dropItems) {
    const TMagicParamData* p = ParamOf(SPECIAL_TRANSFORM);
    if (!p || lifePercent > p->NumberParam[0]) return false;
    newName = p->NameParam[0].Str();
    dropItems = p->NumberParam[1] == 1;
    Stamp(SPECIAL_TRANSFORM);
    return true;
}

bool TMopHaveMagicClass::UseCarriedItem(int32_t lifePercent, TMopHaveItemClass& items, int32_t& healAmount) {
    const TMagicParamData* p = ParamOf(SPECIAL_USEITEM);
    if (!p || !CooldownPassed(SPECIAL_USEITEM, p->NumberParam[2]) || lifePercent > p->NumberParam[0]) return false;
    // Taking the item is the last test because it changes the table: done earlier, an item could
    // be lost without any healing. The -1 accepts any colour.
    if (p->NameParam[0].Empty() || !items.DeletePickedItem(p->NameParam[0].View(), -1, 1)) return false;
    healAmount = p->NumberParam[1];
    Stamp(SPECIAL_USEITEM);
    return true;
}

bool TMopHaveMagicClass::CheckPickUp(int32_t lifePercent, std::string_view itemName) {
    const TMagicParamData* p = ParamOf(SPECIAL_PICKUP);
    if (!p || lifePercent > p->NumberParam[0]) return false;
    // An empty first name parameter lets any item through; otherwise the item has to be one of the
    // named ones.
    if (!p->NameParam[0].Empty() && !NamedInParams(SPECIAL_PICKUP, itemName)) return false;
    Stamp(SPECIAL_PICKUP);
    return true;
}

bool TMopHaveMagicClass::GetAreaAttack(TAreaAttack& out) {
    const TMagicParamData* p = ParamOf(SPECIAL_AREAATTACK);
    if (!p) return false;
    const int32_t* P = p->NumberParam;
    // The interval is the only condition, life plays no part. At 0 or less the attack is ready on
    // each call.
    if (P[0] > 0 && !CooldownPassed(SPECIAL_AREAATTACK, P[0])) return false;
    out.Kind = 1;
    out.Amount = P[1];
    out.Range = P[2];
    out.Motion = P[3];
    out.Effect = P[4];
    Stamp(SPECIAL_AREAATTACK);
    return true;
}

bool TMopHaveMagicClass::GetCallMonsters(std::vector<TCallMonsterPair>& pairs, int32_t& width) {
    pairs.clear();
    const TMagicParamData* p = ParamOf(SPECIAL_CALLMONSTER);
    // Parameter 1 at 0 allows one call until the next Clear; any other value allows it each time,
    // as no cooldown is tested.
    if (!p || (p->NumberParam[1] == 0 && Used(SPECIAL_CALLMONSTER))) return false;
    for (const auto& n : p->NameParam) {
        if (n.Empty()) break;
        auto [name, count] = SplitAtChar(n.View(), ':');
        const int32_t c = StrToIntTrim(count);
        if (IsBlankName(name) || c < 1) continue;
        pairs.push_back({std::string(name), c});
    }
    width = p->NumberParam[0];
    // Stamped even if no pair was usable, so the caller can get true with an empty list and a
    // one-time call is spent all the same.
    Stamp(SPECIAL_CALLMONSTER);
    return true;
}

bool TMopHaveMagicClass::GetHitEffect(uint8_t& attackKind, int32_t& areaFactor) const {
    const TMagicParamData* p = ParamOf(SPECIAL_HITEFFECT);
    if (!p) return false;
    // Only the low byte is kept: 258 gives 2. Nothing is stamped, so the effect holds for each hit
    // that asks.
    attackKind = uint8_t(p->NumberParam[0] & 0xFF);
    areaFactor = p->NumberParam[1];
    return true;
}

bool TMopHaveMagicClass::UseSeeHidden() {
    if (!CanSeeHidden()) return false;
    Stamp(SPECIAL_SEEHIDDEN);
    return true;
}
