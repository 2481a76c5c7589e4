/*
 * Keeps the pieces a player wears: it loads and saves them, puts them on and takes them off, wears
 * them down, repairs and dyes them. The slots are the source for everything else; RebuildFeature
 * derives the appearance block from them and RecalcTotals the bonus sums. A change of clothes runs
 * in a fixed order: checks, the slot itself, the messages for the wear slots, ShowChange for the
 * appearance, then the totals. Record entries the item table does not know are held in kept_, so
 * that they can be saved back and their slots stay blocked.
 */
#include "character/uUserSubWear.h"

#include "character/uUserSubAttrib.h"
#include "character/uUserSubItem.h"
#include "character/uUserSubJob.h"
#include "character/uUserSubMagic.h"
#include "character/uUserSubWindow.h"
#include "frame/SVLog.h"
#include "frame/uColor.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svJob.h"
#include "gamedata/svMagic.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "player/uDBRecord.h"
#include "world/BasicData.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
// Item kinds that can be worn, and the two that cover other slots.
constexpr uint8_t kKindDye = 1, kKindWear = 6, kKindCoat = 24, kKindWearB = 27, kKindHood = 29;
// A coat of kKindCoat in slot 6 hides slots 2 and 4, and a hood of kKindHood in slot 8 hides slot
// 7; see IsCovered.
constexpr int32_t kCoatSlot = 6, kHoodSlot = 8;
// The weapon's Attribute that makes its bonus come from a carried code item.
constexpr int32_t kCodeWeapon = 199;
constexpr int32_t kPalmArtType = 13, kPalmArtClass = 2;
constexpr int32_t kChatStyle = 2;
// Below this many points the player is warned at each further loss.
constexpr int32_t kDurabilityWarning = 20;

// The block stores its words low byte first: the bytes 0x34 0x12 read as 0x1234.
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// A table row whose WearPos names no slot is reported once per row, not at every try.
void ReportBadWearPos(const TItemData& item) {
    // The item name is the key, so a bad row is logged once however many players try the item.
    if (ItemClass->FirstBadWearPosReport(item.Name.View()))
        WriteLogInfo(FormatText("Item \"%s\" has WearPos %d, which no wear slot takes",
                                {std::string(item.Name.View()), int32_t(item.WearPos)}));
}
}  // namespace

void TWearFeature::CopyTo(TBasicData& data) const {
    // Overwrites all these fields of the owner from the block. Whatever else changes one of them
    // has to write the block too, as SetFeatureWord does, or save and restore the field, as
    // ShowChange does.
    const uint8_t* b = Block.data();
    data.Race = b[kRace];
    data.CreatureByte = b[1];
    data.State = b[kState];
    data.Sex = b[kSex];
    data.MotionKind = b[kMotion];
    std::memcpy(data.Appearance, b + kPairs, sizeof data.Appearance);
    data.Shape = GetU16(b + 37);
    data.Colour = b[39];
    data.GroupKey = GetU16(b + kGroupKey);
    data.ColourWord = GetU16(b + kColourWord);
    data.Hidden = b[kFlagA];
    data.Frozen = b[kFlagB];
    data.Posture = GetU16(b + 46);
    // The two effect fields lie beside the block and not in it, so they are copied separately.
    data.EffectNumber = EffectNumber;
    data.EffectKind = EffectKind;
}
// The shape and colour pairs must end exactly where the shape word at byte 37 begins; a change to
// the size of Appearance stops the build here.
static_assert(TWearFeature::kPairs + sizeof(TBasicData::Appearance) == 37);

TWearItemClass::TWearItemClass(TUserObject& owner, THaveItemClass& items, TAttribClass& attrib, TSendClass& sender)
    : owner_(owner), items_(items), attrib_(attrib), sender_(sender) {}

TWearItemClass::~TWearItemClass() = default;

// --- record ----------------------------------------------------------------------------------

void TWearItemClass::LoadEntry(int32_t slot, const TDBItemData& entry) {
    // Cleared first, so an empty entry or one the table does not know leaves an empty slot and not
    // the former piece.
    THeldItem& item = slots_[size_t(slot)];
    item.Clear();
    if (entry.Name.empty()) return;
    TItemData loaded;
    if (!ItemClass->GetItemDataByString(ItemTextForm(entry), loaded)) return;
    ItemClass->GetAddAttribData(loaded);
    JobClass->ApplyUpgradeBonus(loaded);
    // A worn piece is one piece whatever the record says; taking it off must not make a stack.
    loaded.Count = 1;
    item.Set(loaded);
}

TDBItemData TWearItemClass::SaveEntry(int32_t slot) const {
    // Goes through the item's text form, the same way LoadEntry reads an entry, so both directions
    // share one format.
    return ParseItemTextForm(TItemClass::ItemDataToString(slots_[size_t(slot)].View()));
}

void TWearItemClass::LoadFromRecord(const TDBRecordAccess& record) {
    equipSound_ = 0;
    slots_.fill(THeldItem{});
    feature_ = TWearFeature{};
    // 1 stands for a man and 0 for anything else; MayWear compares an item's sex with this byte.
    feature_.Block[TWearFeature::kSex] = record.Sex() == GameIni().SEX_FIELD_MAN ? 1 : 0;
    kept_.Clear();
    for (size_t i = 0; i < kRecordOrder.size(); ++i) {
        // The record has its own order of wear entries, and kRecordOrder gives the slot for each
        // position. SaveToRecord walks the same table, so an entry returns to the position it came
        // from.
        const int32_t slot = kRecordOrder[i];
        const TDBItemData entry = record.Item(TRecordItemArr::Wear, int32_t(i));
        LoadEntry(slot, entry);
        // The table logs a name it lacks; the entry stays in the record as it came.
        if (!entry.Name.empty() && IsEmpty(slots_[size_t(slot)]))
            kept_.Keep(slot, record, TDBRecordAccess::ItemEntry(TRecordItemArr::Wear, int32_t(i)));
    }
    feature_.Block[TWearFeature::kRace] = RACE_USER;
    feature_.Block[TWearFeature::kState] = 0;
    PutU16(&feature_.Block[TWearFeature::kColourWord], WinRGB(25, 25, 25));
    PutU16(&feature_.Block[TWearFeature::kGroupKey], uint16_t(record.GroupKey()));
    FinishLoad();
}

void TWearItemClass::LoadFromRecord(const TDBRecord& record) {
    // The accessor only reads here.
    LoadFromRecord(TDBRecordAccess(const_cast<TDBRecord&>(record)));
}

void TWearItemClass::FinishLoad() {
    // The block is built once all slots are filled, because whether a piece shows depends on the
    // coat and hood in other slots.
    RebuildFeature();
    for (int32_t s = 1; s < kSlotCount; ++s)
        if (!IsEmpty(slots_[size_t(s)]) && s != kMirrorSlot) SendShown(s);
    ReloadCodeItemBonus();
    RecalcTotals();
}

void TWearItemClass::SaveToRecord(TDBRecordAccess& record) const {
    for (size_t i = 0; i < kRecordOrder.size(); ++i) {
        const TRecordEntry entry = TDBRecordAccess::ItemEntry(TRecordItemArr::Wear, int32_t(i));
        // An entry held back at loading is written back by kept_; only the other positions are
        // filled from the slots. Without this, an item missing from the table would be saved as an
        // empty slot and lost.
        if (!kept_.WriteBack(kRecordOrder[i], record, entry))
            record.SetItem(TRecordItemArr::Wear, int32_t(i), SaveEntry(kRecordOrder[i]));
    }
}

void TWearItemClass::SaveToRecord(TDBRecord& record) const {
    TDBRecordAccess access(record);
    SaveToRecord(access);
}

void TWearItemClass::QueueSound(int32_t sound) {
    // Only one sound is held, so a second piece put on before it is played replaces the first.
    equipSound_ = sound;
    owner_.boSoundQueued = 1;
}

// --- appearance ------------------------------------------------------------------------------

bool TWearItemClass::IsCovered(int32_t slot) const {
    const THeldItem& coat = slots_[kCoatSlot];
    const THeldItem& hood = slots_[kHoodSlot];
    // Only a coat or hood of the covering kind hides anything; another kind of piece worn in slot
    // 6 or 8 leaves the slots beneath visible.
    if ((slot == 2 || slot == 4) && !IsEmpty(coat) && coat->Kind == kKindCoat) return true;
    if (slot == 7 && !IsEmpty(hood) && hood->Kind == kKindHood) return true;
    return false;
}

void TWearItemClass::RebuildFeature() {
    uint8_t* b = feature_.Block.data();
    b[TWearFeature::kRace] = RACE_USER;
    for (int32_t s = 1; s < kSlotCount; ++s) {
        const THeldItem& item = slots_[size_t(s)];
        // A covered piece is still worn and still counts in RecalcTotals; only its shape and
        // colour are sent as 0.
        const bool shown = !IsEmpty(item) && !IsCovered(s);
        b[TWearFeature::kPairs + 2 * size_t(s)] = shown ? item->WearShape : 0;
        b[TWearFeature::kPairs + 2 * size_t(s) + 1] = shown ? item.Color : 0;
    }
    const size_t one = TWearFeature::kPairs + 2, five = TWearFeature::kPairs + 2 * size_t(kMirrorSlot);
    // The mirror slot repeats the look of slot 1. It holds no piece put on by itself: MayWear
    // refuses it, and dyeing or dragging it is turned into slot 1.
    if (b[one] != 0) {
        b[five] = b[one];
        b[five + 1] = b[one + 1];
    }
    const THeldItem& weapon = slots_[kWeaponSlot];
    const uint8_t motion = IsEmpty(weapon) ? 0 : weapon->HitMotion;
    const TMagicData* art = owner_.GetAttackMagic();
    uint8_t& kind = b[TWearFeature::kMotion];
    // Bare hands, or a weapon with motion 0, give 30, or 50 when the attack art is of the palm
    // type. Motions 1 to 6 give 31 to 36, so motion 3 becomes 33. A motion not listed here leaves
    // the byte as it was.
    if (motion == 0) kind = art && art->MagicType == kPalmArtType ? 50 : 30;
    else if (motion >= 1 && motion <= 6) kind = uint8_t(30 + motion);
    else if (motion == 10) kind = 50;
    else if (motion == 11) kind = 52;
}

void TWearItemClass::GetFeature(TWearFeature& out) {
    // Rebuilt at each request, since the motion byte also depends on the selected attack art,
    // which can change without any change of clothes.
    RebuildFeature();
    out = feature_;
}

void TWearItemClass::CopyFeatureToOwner() {
    RebuildFeature();
    feature_.CopyTo(owner_.BasicData);
}

void TWearItemClass::ShowChange() {
    // The posture word belongs to the selected arts, which set it with every state change; a
    // change of clothes must not make a breathing player stand up in the others' view.
    const uint16_t posture = owner_.BasicData.Posture;
    // CopyTo also writes the posture from the block, which is why the word is saved above and put
    // back below, before the change is sent.
    CopyFeatureToOwner();
    owner_.BasicData.Posture = posture;
    owner_.SendChangeFeature();
}

// Only the block changes here; the owner's State follows at the next CopyFeatureToOwner.
void TWearItemClass::SetFeatureState(uint8_t state) { feature_.Block[TWearFeature::kState] = state; }

void TWearItemClass::SetFeatureWord(uint16_t word) {
    // Written to the block and to the owner together. With the owner alone, the next change of
    // clothes would copy the old word back over it; the two flag setters below do the same for
    // their bytes.
    PutU16(&feature_.Block[TWearFeature::kGroupKey], word);
    owner_.BasicData.GroupKey = word;
}

void TWearItemClass::SetFeatureFlagA(uint8_t flag) {
    feature_.Block[TWearFeature::kFlagA] = flag;
    owner_.BasicData.Hidden = flag;
}

void TWearItemClass::SetFeatureFlagB(uint8_t flag) {
    feature_.Block[TWearFeature::kFlagB] = flag;
    owner_.BasicData.Frozen = flag;
}

// --- totals ----------------------------------------------------------------------------------

void TWearItemClass::RecalcTotals() {
    // The sums are built anew from the slots each time and not adjusted by one piece, so an item
    // put on and taken off leaves no remainder.
    wornTotals_ = TLifeData{};
    addAttribTotals_ = TAddAttribTotals{};
    // Without a weapon the job gets an empty item, which clears the former tool's place.
    if (owner_.HaveJob) owner_.HaveJob->SetJobTool(slots_[kWeaponSlot].View());
    protectCode_ = 0;
    const int32_t grade = owner_.GetEarnedPowerGrade();
    for (int32_t s = 1; s < kSlotCount; ++s) {
        const THeldItem& item = slots_[size_t(s)];
        if (IsEmpty(item)) continue;
        GatherLifeData(wornTotals_, item->LifeData);
        AddLifeDataByGrade(addAttribTotals_, item->AddAttribData, grade);
        // If several pieces carry 1 or 3, the one in the highest slot decides.
        if (item->Attribute == 1 || item->Attribute == 3) protectCode_ = item->Attribute;
    }
    wornTotals_.DamageExp = 0;
    wornTotals_.ArmorExp = 0;
    // Comes last, when the sums are complete, so the owner's values are refreshed from finished
    // totals.
    owner_.SetLifeData();
}

void TWearItemClass::ReloadCodeItemBonus() { attrib_.LoadCodeItemBonus(); }

// --- queries ---------------------------------------------------------------------------------

bool TWearItemClass::ViewItem(int32_t slot, TItemData& out) const {
    // The output is reset before the checks, so a caller that ignores a false result sees an empty
    // item and no leftovers.
    out = TItemData{};
    if (slot < 0 || slot >= kSlotCount || IsEmpty(slots_[size_t(slot)])) return false;
    slots_[size_t(slot)].View(out);
    return true;
}

std::string TWearItemClass::GetWearItemName(int32_t slot) const {
    if (slot < 0 || slot >= kSlotCount) return {};
    return std::string(slots_[size_t(slot)]->Name.View());
}

int32_t TWearItemClass::GetWeaponCode() const {
    const THeldItem& w = slots_[kWeaponSlot];
    return IsEmpty(w) ? 0 : w->Attribute;
}

int32_t TWearItemClass::GetWeaponKind() const {
    const THeldItem& w = slots_[kWeaponSlot];
    return IsEmpty(w) ? 0 : w->Kind;
}

int32_t TWearItemClass::GetWeaponHitType() const {
    const THeldItem& w = slots_[kWeaponSlot];
    if (!IsEmpty(w)) return w->HitType;
    // With no weapon in hand the hit type is that of the selected attack art, or 0 without one.
    const TMagicData* art = owner_.GetAttackMagic();
    return art ? art->MagicType : 0;
}

int32_t TWearItemClass::CountFlaggedItems() const {
    return int32_t(std::count_if(slots_.begin(), slots_.end(),
                                 [](const THeldItem& item) { return !IsEmpty(item) && item->boPower != 0; }));
}

// --- sending ---------------------------------------------------------------------------------

void TWearItemClass::SendShown(int32_t slot) {
    // Nothing is sent for a hidden slot: trousers or the like put on under a coat stay unseen
    // until SendUncovered shows them.
    if (IsCovered(slot)) return;
    sender_.SendWearItem(uint8_t(slot), slots_[size_t(slot)].View());
}

void TWearItemClass::SendAfterPut(int32_t slot) {
    const THeldItem& item = slots_[size_t(slot)];
    const TItemData none{};
    // Runs after the slot is filled. The client is told that the slots beneath are empty, though
    // the pieces remain worn here.
    if (slot == kCoatSlot && item->Kind == kKindCoat) {
        sender_.SendWearItem(2, none);
        sender_.SendWearItem(4, none);
    } else if (slot == kHoodSlot && item->Kind == kKindHood) {
        sender_.SendWearItem(7, none);
    }
    SendShown(slot);
}

void TWearItemClass::SendUncovered(int32_t slot, const TItemData& gone) {
    // Must run after the slot has been cleared or refilled, because SendShown asks IsCovered about
    // the present coat or hood. When one coat replaces another, slots 2 and 4 are still covered
    // and nothing is sent.
    if (IsEmpty(gone)) return;
    if (slot == kCoatSlot && gone.Kind == kKindCoat) {
        SendShown(2);
        SendShown(4);
    } else if (slot == kHoodSlot && gone.Kind == kKindHood) {
        SendShown(7);
    }
}

void TWearItemClass::Say(const std::string& text) { sender_.SendChatMessage(text, kChatStyle); }

// --- durability, repair, dye -----------------------------------------------------------------

void TWearItemClass::DecDurability(int32_t slot) {
    if (slot < 0 || slot >= kSlotCount) return;
    THeldItem& item = slots_[size_t(slot)];
    // A Durability of 0 marks a piece that does not wear down; Repair answers REPAIR_NEVER for it.
    if (IsEmpty(item) || item.Durability == 0) return;
    if (item.CurDurability > std::numeric_limits<int32_t>::min()) item.CurDurability -= 1;
    if (item.CurDurability < kDurabilityWarning) Say(TranslateText(K("곡괭이의 내구성이 얼마 남지 않았습니다")));
    // A piece going from 20 to 19 brings the first warning. At 0 the player is told that it can no
    // longer be used and it is removed without going to the inventory. The name is read before
    // TakeOff, which empties the slot that item refers to.
    if (item.CurDurability <= 0) {
        Say(TranslateFormat(K("%s 아이템을 더 이상 쓸수없게 되었습니다"), {std::string(item->ViewName.View())}));
        // Taken off without the weapon check, so the arts cannot refuse and leave a broken weapon
        // in hand.
        TakeOff(slot, false);
    }
}

bool TWearItemClass::ApplyRepairLoss(int32_t slot) {
    if (slot < 0 || slot >= kSlotCount) return false;
    THeldItem& item = slots_[size_t(slot)];
    if (IsEmpty(item)) return false;
    // Each repair lowers the maximum by the item's Abrasion and fills the piece up to it: 100 with
    // an Abrasion of 5 becomes 95 of 95. The difference is formed in 64 bits so that it cannot
    // overflow.
    const int64_t left = int64_t(item.Durability) - item->Abrasion;
    if (left < 0) return false;
    item.Durability = item.CurDurability = int32_t(std::min<int64_t>(left, std::numeric_limits<int32_t>::max()));
    return true;
}

int32_t TWearItemClass::Repair(int32_t slot, int32_t repairerKind) {
    if (slot < 0 || slot >= kSlotCount) return REPAIR_NOITEM;
    const THeldItem& item = slots_[size_t(slot)];
    if (IsEmpty(item)) return REPAIR_NOITEM;
    if (item.Durability == 0) return REPAIR_NEVER;
    if (item.CurDurability == item.Durability) return REPAIR_WHOLE;
    const int32_t price = item->RepairPrice;
    // A repairer takes only pieces of his own kind, and a negative price marks one that is not
    // repaired for money at all.
    if (item->Kind != repairerKind || price < 0) return REPAIR_REFUSED;
    const auto tooPoor = [&] {
        Say(TranslateFormat(K("수리비용은 %d전입니다. 가진 돈이 적습니다"), {price}));
        return REPAIR_REFUSED;
    };
    if (items_.GetMoney() < price) return tooPoor();
    // The same test ApplyRepairLoss makes, done before payment, so the player does not pay for a
    // repair that would then be refused.
    if (int64_t(item.Durability) - item->Abrasion < 0) return REPAIR_WORNOUT;
    // The money goes first: a refused payment must leave the item as it was.
    if (price > 0 && !items_.PayMoney(price)) return tooPoor();
    ApplyRepairLoss(slot);
    Say(TranslateFormat(K("%s을(를) 수리했습니다"), {std::string(item->Name.View())}));
    return REPAIR_DONE;
}

bool TWearItemClass::DyeItem(int32_t slot, const TItemData& dye) {
    if (IsEmpty(dye) || dye.Kind != kKindDye) return false;
    // The mirror slot shows slot 1, so dye dropped on it colours the piece in slot 1.
    if (slot == kMirrorSlot) slot = 1;
    if (slot < 1 || slot > 7) return false;
    THeldItem& item = slots_[size_t(slot)];
    if (IsEmpty(item) || item->boColoring == 0) return false;
    // The white dye is added to the present colour and wraps at 256: 200 plus 100 gives 44. Any
    // other dye replaces the colour.
    if (dye.Name.View() == GameIni().WHITEDRUG) item.Color = uint8_t(item.Color + dye.Color);
    else item.Color = dye.Color;
    SendShown(slot);
    ShowChange();
    return true;
}

// --- putting on and taking off ---------------------------------------------------------------

bool TWearItemClass::WeaponArtsFollow(uint8_t hitType) const {
    // The basic art switches to the new weapon's; a refusal keeps the weapon where it is.
    return owner_.HaveMagic->SelectWeaponMagic(hitType, false);
}

bool TWearItemClass::MayWear(const TItemData& item, bool weaponCheck) const {
    if (IsEmpty(item)) return false;
    // Slot 0 and the mirror slot are no places to wear something; an item naming them, or a number
    // outside the range, is logged and refused.
    if (item.WearPos < 1 || item.WearPos >= kSlotCount || item.WearPos == kMirrorSlot) {
        ReportBadWearPos(item);
        return false;
    }
    if (item.Kind != kKindWear && item.Kind != kKindCoat && item.Kind != kKindWearB && item.Kind != kKindHood)
        return false;
    // A slot keeping a piece the table lacks takes nothing over it.
    if (kept_.Has(item.WearPos)) return false;
    const uint8_t sex = feature_.Block[TWearFeature::kSex];
    // An item with Sex 1 is for men and one with Sex 2 for women; other values fit both.
    if ((item.Sex == 1 && sex != 1) || (item.Sex == 2 && sex != 0)) return false;
    // This step can switch the selected arts although the method is const, so it comes after every
    // plain check. The arts are asked when the hit type changes, or when an art of the palm class
    // is selected, which has to give way even to a weapon of the same hit type.
    if (weaponCheck && item.WearPos == kWeaponSlot) {
        const THeldItem& worn = slots_[kWeaponSlot];
        const uint8_t wornType = IsEmpty(worn) ? 0 : worn->HitType;
        const TMagicData* art = owner_.GetAttackMagic();
        const bool palmArt = art && art->MagicClass == kPalmArtClass;
        if ((item.HitType != wornType || palmArt) && !WeaponArtsFollow(item.HitType)) return false;
    }
    return true;
}

bool TWearItemClass::PutOn(const TItemData& item, bool weaponCheck) {
    // Every refusal of the item and its slot comes before the arts follow a weapon: a refused
    // put-on must change nothing.
    if (!MayWear(item, false)) return false;
    const int32_t slot = item.WearPos;
    if (!IsEmpty(slots_[size_t(slot)])) return false;
    if (weaponCheck && !MayWear(item, true)) return false;
    slots_[size_t(slot)].Set(item);
    // The caller may hand in a whole stack, but just one piece is worn; removing that piece from
    // the inventory is left to the caller.
    slots_[size_t(slot)].Count = 1;
    if (slot == kWeaponSlot && item.Attribute == kCodeWeapon) ReloadCodeItemBonus();
    SendAfterPut(slot);
    ShowChange();
    QueueSound(item.SoundEvent.SoundNumber);
    RecalcTotals();
    return true;
}

bool TWearItemClass::PutOnSwap(const TItemData& item, TItemData& takenOff, bool weaponCheck) {
    const TItemData fresh = item;  // the caller may hand in the very record it gets back
    // One pass is enough here, since an occupied slot is no reason to refuse and nothing after
    // this can fail.
    if (!MayWear(fresh, weaponCheck)) return false;
    const int32_t slot = fresh.WearPos;
    TItemData old = slots_[size_t(slot)].View();
    if (!IsEmpty(old)) old.Count = 1;
    slots_[size_t(slot)].Set(fresh);
    slots_[size_t(slot)].Count = 1;
    // The old weapon matters as well: when a code weapon leaves the hand, its bonus has to be
    // worked out anew.
    if (slot == kWeaponSlot && (fresh.Attribute == kCodeWeapon || old.Attribute == kCodeWeapon)) ReloadCodeItemBonus();
    // A coat swapped for something that covers nothing shows what it covered again.
    SendUncovered(slot, old);
    SendAfterPut(slot);
    ShowChange();
    QueueSound(fresh.SoundEvent.SoundNumber);
    RecalcTotals();
    // Written last, as this may be the same record as item; it is empty if the slot was free.
    takenOff = old;
    return true;
}

bool TWearItemClass::TakeOff(int32_t slot, bool weaponCheck) {
    if (slot < 0 || slot >= kSlotCount) return false;
    if (IsEmpty(slots_[size_t(slot)])) return false;
    const TItemData gone = slots_[size_t(slot)].View();
    // A weapon with a hit type leaves the hand only if the arts can change to bare hands, hit type
    // 0. This is asked before the slot is cleared, so a refusal changes nothing.
    if (weaponCheck && slot == kWeaponSlot && gone.HitType != 0 && !WeaponArtsFollow(0)) return false;
    // Cleared before SendUncovered, which would otherwise still find the coat in place and show
    // nothing beneath it.
    slots_[size_t(slot)].Clear();
    SendUncovered(slot, gone);
    if (slot == kWeaponSlot) ReloadCodeItemBonus();
    sender_.SendWearItem(uint8_t(slot), TItemData{});
    ShowChange();
    RecalcTotals();
    return true;
}

bool TWearItemClass::DragWearToItem(int32_t sourceSlot, int32_t targetSlot, TShowWindowClass& window) {
    // Refused while any work window is open, and below while the inventory is locked, because a
    // piece added then could be overwritten by the window's copy.
    if (!window.CheckWindow(WK_NONE)) return false;
    if (sourceSlot == kMirrorSlot) sourceSlot = 1;
    if (sourceSlot < 1 || sourceSlot >= kSlotCount) return false;
    const TItemData item = slots_[size_t(sourceSlot)].View();
    if (IsEmpty(item) || items_.IsLocked()) return false;
    // The destination is settled before anything leaves the slot.
    TItemData there;
    int32_t destination = targetSlot;
    // If the target is out of range or already holds something, the piece goes wherever the
    // inventory finds room; with no room it stays on.
    if (targetSlot < 0 || targetSlot >= THaveItemClass::kSlotCount || items_.ViewItem(targetSlot, there))
        destination = items_.FindRoomFor(item);
    if (destination < 0) return false;
    if (!TakeOff(sourceSlot, true)) return false;
    if (items_.AddItemAt(destination, item)) return true;
    // The inventory refused after all: the piece goes back where it was.
    slots_[size_t(sourceSlot)].Set(item);
    if (sourceSlot == kWeaponSlot) ReloadCodeItemBonus();
    SendAfterPut(sourceSlot);
    ShowChange();
    RecalcTotals();
    return false;
}
