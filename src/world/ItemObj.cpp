/*
 * Runs the life of items lying on a map, from the drop to their removal. The lists create an
 * object, bind it to their map, append it and start it, which registers it and plays its drop
 * sound. Afterwards Update ages it and FieldProc answers pickups, dyes, transformers or blows.
 * Nothing here destroys an object directly: boAllowDelete marks it as finished, and ground items
 * refuse further dealings once it is set.
 */
#include "world/ItemObj.h"

#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "world/MapUnit.h"
#include "world/ObjectIds.h"
#include "world/uManager.h"

namespace {

std::string CountedName(std::string_view name, int32_t count) {
    // A stack shows its size in its name: "Arrow" with count 5 becomes "Arrow:5", with count 1 it
    // stays "Arrow".
    return count > 1 ? std::string(name) + ":" + std::to_string(count) : std::string(name);
}

void SendDropSound(TBasicObject& o, const TItemData& item) {
    // Sound number 0 means no sound; 7 would send "7.wav".
    if (item.SoundDrop.SoundNumber == 0) return;
    TSubData sub;
    sub.SetText(std::to_string(item.SoundDrop.SoundNumber) + ".wav");
    o.SendLocalMessage(0, FM_SOUND, sub, o.BasicData);
}

// The basic data both item kinds take from their item.
void SetItemLook(TBasicData& d, const TItemData& item, int32_t id, uint8_t race, uint8_t classKind, uint16_t x,
                 uint16_t y) {
    d.Id = id;
    d.Race = race;
    d.ClassKind = classKind;
    d.Shape = uint16_t(item.Shape);
    d.Colour = item.Color;
    d.X = x;
    d.Y = y;
}

}  // namespace

// --- ground items ----------------------------------------------------------------------------

void TItemObject::Initial(const TItemData& item, int32_t dropperId, int32_t ownerId, uint16_t x, uint16_t y) {
    TBasicObject::Initial(CountedName(item.Name.View(), item.Count), CountedName(item.ViewName.View(), item.Count));
    item_ = item;
    dropperId_ = dropperId;
    ownerId_ = ownerId;
    SetItemLook(BasicData, item, AllocItemId(), RACE_ITEM, CLASS_ITEM, x, y);
}

void TItemObject::StartProcess() {
    TBasicObject::StartProcess();
    RegisterOnMap();
    SendDropSound(*this, item_);
}

void TItemObject::EndProcess() {
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

void TItemObject::Update(uint32_t curTick) {
    TBasicObject::Update(curTick);
    // An owner of 0 means anyone may pick the item up. The guard ends at tick 500 exactly, while
    // the life below ends only after tick 18000 has passed. As 18000 ticks are three minutes, the
    // guard lasts five seconds.
    if (TickElapsed(curTick, CreateTick) >= kOwnerGuardTicks) ownerId_ = 0;
    if (TickElapsed(curTick, CreateTick) > kLifeTicks) boAllowDelete = 1;
}

int32_t TItemObject::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    int32_t result;
    if (!BaseFieldProc(receiver, msg, s, subData, result)) return result;
    switch (msg) {
    case FM_PICKUP: {
        // An item already given away can still be here until it is removed; the boAllowDelete test
        // keeps it from being handed out twice.
        if (receiver != BasicData.Id || boAllowDelete || !Phone) return result;
        if (ownerId_ != 0 && s.Id != ownerId_) {
            TSubData refusal;
            refusal.SetText(TranslateText(K("아이템을 집을 수 없습니다")));
            Phone->SendMessage(s.Id, FM_SYSMSG, refusal, BasicData);
            return result;
        }
        TSubData give;
        give.ItemData = item_;
        give.ServerId = ServerId;
        give.TargetId = 0;
        // The item goes only if the receiver answers 0; on any other answer it stays for another
        // try.
        if (Phone->SendMessage(s.Id, FM_ADDITEM, give, BasicData) == 0) boAllowDelete = 1;
        return result;
    }
    case FM_ADDITEM:
        if (receiver != BasicData.Id) return result;
        return AddToItem(s, subData);
    default: return result;
    }
}

// Applies an offered item to this one. 0 means it was used, -1 that it was refused and this item
// is unchanged.
int32_t TItemObject::AddToItem(TBasicData&, TSubData& subData) {
    const TItemData& offered = subData.ItemData;
    // Dyes (kind 1) and transformers (kind 22) cannot be targets themselves, and a stack must be
    // offered one piece at a time.
    if (offered.Count != 1 || item_.Kind == 1 || item_.Kind == 22 || boAllowDelete) return -1;
    if (offered.Kind == 1) {  // a dye
        if (!item_.boColoring) return -1;
        // The drug named in the settings adds its colour to the present one, wrapping at 256: 250
        // plus 10 gives 4. Other dyes replace the colour.
        if (offered.Name == GameIni().WHITEDRUG) item_.Color = uint8_t(item_.Color + offered.Color);
        else item_.Color = offered.Color;
        // The basic data goes out with the message below, so it must have the new colour first.
        BasicData.Colour = item_.Color;
        TSubData sub;
        if (Phone) Phone->SendMessage(0, FM_CHANGEFEATURE, sub, BasicData);
        return 0;
    }
    if (offered.Kind == 22) {  // a transformer
        // NameParam1 names the item the transformer works on, NameParam2 what it turns into.
        if (!(item_.Name == offered.NameParam1.View())) return -1;
        // The target is looked up first: a transformer naming an unknown item leaves this one.
        TSubData drop;
        if (!ItemClass->GetItemData(offered.NameParam2.View(), drop.ItemData) || !Phone) return -1;
        BasicData.NextX = BasicData.X;
        BasicData.NextY = BasicData.Y;
        drop.ServerId = ServerId;
        drop.TargetId = 0;
        // This item goes only once its successor lies here (a full map refuses the drop).
        if (Phone->SendMessage(1, FM_ADDITEM, drop, BasicData) != 0) return -1;
        boAllowDelete = 1;
        return 0;
    }
    return -1;
}

bool TItemList::AddItemObject(const TSubData& subData, int32_t dropperId, int32_t ownerId, uint16_t x, uint16_t y) {
    // Tested before adding: at 3000 items one more is let in, at 3001 none.
    if (Count() > kFullAbove) return false;
    auto item = std::make_unique<TItemObject>();
    item->SetManagerClass(manager_);
    item->Initial(subData.ItemData, dropperId, ownerId, x, y);
    // Set before StartProcess, because that registers the item on the map.
    item->SetCreateEffect(subData.EffectNumber, subData.EffectKind);
    TItemObject* placed = static_cast<TItemObject*>(Append(std::move(item)));
    placed->StartProcess();
    return true;
}

void TItemList::RegenItem(std::string_view name, int32_t x, int32_t y, int32_t range, int32_t max) {
    int32_t count = 0;
    // Names are compared as built by CountedName, so a stack such as "Arrow:5" does not count as
    // "Arrow".
    for (const auto& m : members_)
        if (GetFixedText(m->BasicData.Name) == name) ++count;
    TSubData sub;
    if (!ItemClass->GetItemData(name, sub.ItemData)) return;
    if (max < count) return;
    for (int32_t i = count; i <= max; ++i) {
        // The draw covers x - range to x + range - 1: with x 100 and range 5, cells 95 to 104.
        // Owner 0 below leaves the item free to all at once.
        int32_t px = x - range + RandomInt(2 * range), py = y - range + RandomInt(2 * range);
        AddItemObject(sub, 0, 0, uint16_t(px), uint16_t(py));
    }
}

// --- static items ----------------------------------------------------------------------------

void TStaticItem::Initial(const TItemData& item, int32_t dropperId, uint16_t x, uint16_t y) {
    std::string name = CountedName(item.Name.View(), item.Count);
    TBasicObject::Initial(name, name);
    item_ = item;
    dropperId_ = dropperId;
    life_ = kLifeTicks;
    SetItemLook(BasicData, item, AllocStaticItemId(), RACE_STATICITEM, CLASS_STATICITEM, x, y);
}

void TStaticItem::StartProcess() {
    TBasicObject::StartProcess();
    RegisterOnMap(false);
    SendDropSound(*this, item_);
}

void TStaticItem::EndProcess() {
    if (!boReg) return;
    UnregisterFromMap();
    TBasicObject::EndProcess();
}

void TStaticItem::Update(uint32_t curTick) {
    TBasicObject::Update(curTick);
    // Blows and age use up the same life. After 20 hits 50000 of 60000 ticks remain as the limit,
    // and 120 hits end it at once. The test for 0 or less must come first, since a negative life
    // cast to unsigned would be a huge limit.
    if (life_ <= 0 || TickElapsed(curTick, CreateTick) > uint32_t(life_)) boAllowDelete = 1;
}

int32_t TStaticItem::FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& subData) {
    int32_t result;
    if (!BaseFieldProc(receiver, msg, s, subData, result)) return result;
    if (msg == FM_HIT) {
        int32_t rate = 0;
        // Each blow that reaches the item costs the same 500 ticks; the rate is not used.
        if (IsHitted(s.Dir, s.X, s.Y, subData.HitData.AttackKind, rate)) life_ -= kHitCost;
    }
    return result;
}

// Returns 0 when placed and -1 when refused, unlike AddItemObject with its bool. Only a single
// item on a walkable cell is accepted.
int32_t TStaticItemList::AddStaticItem(const TItemData& item, int32_t dropperId, uint16_t x, uint16_t y) {
    if (Count() > kFullAbove || item.Count != 1) return -1;
    if (!manager_ || !manager_->GetMaper()->IsMoveable(x, y)) return -1;
    auto o = std::make_unique<TStaticItem>();
    o->SetManagerClass(manager_);
    o->Initial(item, dropperId, x, y);
    TBasicObject* placed = Append(std::move(o));
    placed->StartProcess();
    return 0;
}

void SetItemDropInfo(TItemData& item, int32_t serverId, const TBasicData& dropper, std::string_view text) {
    if (item.Name.View().empty()) return;
    item.DropRace = dropper.Race;
    item.DropServerId = serverId;
    std::string name = GetFixedText(dropper.Name);
    // "@" marks a dropper that is not a player, as in "@Wolf". It is added before the cut, so it
    // counts toward the field's length.
    item.DropName.Set(CutCp949(dropper.Race == RACE_USER ? name : "@" + name, decltype(item.DropName)::kMaxLength));
    item.DropText.Set(CutCp949(text, decltype(item.DropText)::kMaxLength));
    item.DropX = dropper.X;
    item.DropY = dropper.Y;
}
