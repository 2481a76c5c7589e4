// The player's job: record, names, the crafting slots and the changes of job, grade and tool.
#include "character/uUserSubJob.h"

#include "character/uUserSubAttrib.h"
#include "character/uUserSubItem.h"
#include "character/uUserSubWindow.h"
#include "frame/SVLog.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svJob.h"
#include "gamedata/uLevelExp.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "player/uDBRecord.h"
#include "player/uSendCls.h"

#include <fmt/format.h>

namespace {

// Turns a stored text constant into the wording shown to players. Text given to Say goes through
// here already, so callers of Say pass the untranslated constant.
std::string T(std::string_view cp949) { return TranslateText(cp949); }

// Crafting stacks join on name, colour, upgrade and added attribute.
bool SameStack(const THeldItem& held, const TItemData& item) {
    // All four fields must agree, since a joined stack keeps one set of them for all its pieces.
    // Whether the item may stack at all (boDouble) is not tested here; callers test it themselves.
    return held->Name.View() == item.Name.View() && held.Color == item.Color && held.Upgrade == item.Upgrade &&
           held.AddAttrib == item.AddAttrib;
}

}  // namespace

THaveJobClass::THaveJobClass(TUserObject& owner, THaveItemClass& inventory, TAttribClass& attrib, TSendClass& sender)
    : owner_(owner), inventory_(inventory), attrib_(attrib), sender_(sender) {}

THaveJobClass::~THaveJobClass() = default;

// ---- record

void THaveJobClass::LoadFromRecord(const TDBRecordAccess& record) {
    // Everything from an earlier load goes first, kept entries included, or a later save would
    // write an old entry into the new record.
    for (THeldItem& slot : slots_) slot.Clear();
    kept_.Clear();
    jobKind_ = 0;
    jobGrade_ = 0;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const TDBItemData entry = record.Item(TRecordItemArr::Job, i);
        TItemData loaded;
        if (entry.Name.empty()) continue;
        // A name the item table lacks shows an empty slot; the entry stays in the record as it came.
        if (!ItemClass->GetItemDataByString(ItemTextForm(entry), loaded)) {
            kept_.Keep(i, record, TDBRecordAccess::ItemEntry(TRecordItemArr::Job, i));
            continue;
        }
        // Such an entry is neither shown nor kept, so the next save writes an empty slot in its
        // place.
        if (loaded.Count < 1) continue;
        // More than a slot may hold is no count the window can show or move: the entry stays in
        // the record as it came, as the inventory keeps such a count.
        if (loaded.Count > kMaxStack) {
            WriteLogInfo(
                fmt::format("Crafting slot {} of {}: {} with count {} above the stack limit is kept as it came", i,
                            record.Name(), entry.Name, loaded.Count));
            kept_.Keep(i, record, TDBRecordAccess::ItemEntry(TRecordItemArr::Job, i));
            continue;
        }
        // Only entries that passed the checks above get their upgrade and added attribute values
        // worked out, before the item enters its slot.
        JobClass->ApplyUpgradeBonus(loaded);
        ItemClass->GetAddAttribData(loaded);
        slots_[size_t(i)].Set(loaded);
    }
    // The kind is taken as stored, even outside 1..4, and SaveToRecord writes it back unchanged.
    // HasJob is what keeps such a value from acting as a job.
    jobKind_ = record.JobKind();
    if (HasJob()) {
        // The grade is not read from the record but worked out from the talent level, so attrib_
        // must hold the player's talent before this load runs.
        RefreshGrade();
        for (int32_t i = 0; i < kSlotCount; ++i) SendSlot(i);
    }
    RefreshToolSound();
}

void THaveJobClass::SaveToRecord(TDBRecordAccess& record) const {
    // An entry set aside on load goes back as it came; the slot's own content is written just
    // where nothing was kept. An empty slot is written too, which clears a piece that has since
    // been used or moved.
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!kept_.WriteBack(i, record, TDBRecordAccess::ItemEntry(TRecordItemArr::Job, i)))
            record.SetItem(TRecordItemArr::Job, i,
                           ParseItemTextForm(TItemClass::ItemDataToString(slots_[size_t(i)].View())));
    record.SetJobKind(jobKind_);
}

// ---- names

std::string THaveJobClass::GetJobName() const {
    const TGameIni& ini = GameIni();
    switch (jobKind_) {
    case 1: return ini.DEF_ALCHEMIST;
    case 2: return ini.DEF_CHEMIST;
    case 3: return ini.DEF_DESIGNER;
    case 4: return ini.DEF_CRAFTSMAN;
    default: return {};
    }
}

std::string THaveJobClass::GetJobGradeName() const {
    if (!HasJob()) return {};
    const TGameIni& ini = GameIni();
    switch (jobGrade_) {
    case 1: return ini.DEF_NAMELESSWORKER;
    case 2: return ini.DEF_TECHNICIAN;
    case 3: return ini.DEF_SKILLEDWORKER;
    case 4: return ini.DEF_EXPERT;
    case 5: return ini.DEF_MASTER;
    case 6: return ini.DEF_VIRTUEMAN;
    default: return {};
    }
}

std::string THaveJobClass::GetJobToolName() const {
    if (!HasJob()) return {};
    return JobClass->GetToolName(jobKind_, jobGrade_);
}

// Numbers the pairs of kind and grade in one row, six grades to a kind: kind 1 grade 1 gives 6 + 1
// - 7 = 0, kind 2 grade 1 gives 12 + 1 - 7 = 6, kind 4 grade 6 gives 24 + 6 - 7 = 23. No job also
// answers 0, so a caller who must tell the two apart has to ask for the job first.
uint8_t THaveJobClass::GetJobIndex() const {
    if (!HasJob() || jobGrade_ < 1 || jobGrade_ > 6) return 0;
    return uint8_t(jobKind_ * 6 + jobGrade_ - 7);
}

void THaveJobClass::SendJobInfo() {
    if (jobKind_ == 0) {
        Say(K("직업을 먼저 선택해야 합니다"));
        return;
    }
    // A stored kind outside 1..4 shows as index 0 with empty names.
    if (HasJob()) sender_.SendJobInfo(jobKind_, jobGrade_, GetJobName(), GetJobGradeName(), GetJobToolName());
    else sender_.SendJobInfo(0, 0, "", "", "");
}

std::string THaveJobClass::GetClickText() const {
    if (!HasJob()) return {};
    return T(K("직종: ")) + GetJobName() + "  " + T(K("직급: ")) + GetJobGradeName() + "\r";
}

// ---- crafting slots

int32_t THaveJobClass::FindMaterialSlot(const TItemData& item) const {
    // Returns the first stack that looks alike, else the first free material slot, else -1. A
    // stack found here may already be full, so the answer alone does not promise room;
    // CanAddMaterial and CanPutToSlot check the sum.
    if (item.Count < 1 || item.Count > kMaxStack) return -1;
    if (item.boDouble) {
        // This search leaves the added attribute out; the stacking itself does not.
        for (int32_t i = 0; i < kMaterialSlots; ++i) {
            const THeldItem& s = slots_[size_t(i)];
            if (!s.Empty() && s->boDouble && s->Name.View() == item.Name.View() && s.Color == item.Color &&
                s.Upgrade == item.Upgrade)
                return i;
        }
    }
    for (int32_t i = 0; i < kMaterialSlots; ++i)
        if (Free(i)) return i;
    return -1;
}

// Unlike FindMaterialSlot this compares the added attribute and looks through every crafting slot.
// AddMaterial and PutToSlot join the stack it finds.
int32_t THaveJobClass::FindStack(const TItemData& item) const {
    if (!item.boDouble) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i) {
        const THeldItem& s = slots_[size_t(i)];
        if (!s.Empty() && s->boDouble && SameStack(s, item)) return i;
    }
    return -1;
}

bool THaveJobClass::CanAddMaterial(const TItemData& item) const {
    if (item.Name.Empty() || FindMaterialSlot(item) < 0) return false;
    const int32_t stack = FindStack(item);
    // A matching stack decides alone: if it is two short of kMaxStack, adding three is refused
    // even with free slots left. The sum is made in 64 bits so that it cannot overflow before the
    // comparison.
    if (stack >= 0) return int64_t(slots_[size_t(stack)].Count) + item.Count <= kMaxStack;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (Free(i)) return true;
    return false;
}

// CanAddMaterial has already proved there is room, so the stack can grow without another check.
// Both run the same FindStack, and nothing changes between the two calls.
bool THaveJobClass::AddMaterial(const TItemData& item) {
    if (!CanAddMaterial(item)) return false;
    const int32_t stack = FindStack(item);
    if (stack >= 0) {
        slots_[size_t(stack)].Count += item.Count;
        SendSlot(stack);
        return true;
    }
    for (int32_t i = 0; i < kSlotCount; ++i) {
        if (!Free(i)) continue;
        slots_[size_t(i)].Set(item);
        SendSlot(i);
        return true;
    }
    return false;
}

bool THaveJobClass::CanPutToSlot(int32_t slot, const TItemData& item) const {
    if (!ValidSlot(slot) || item.Name.Empty() || item.Count < 1 || item.Count > kMaxStack) return false;
    // The product slot takes only what can be upgraded; a material slot needs FindMaterialSlot to
    // find a place.
    if (slot == kProductSlot ? item.MaxUpgrade == 0 : FindMaterialSlot(item) < 0) return false;
    const int32_t stack = FindStack(item);
    // An existing stack overrides the slot asked for: with a like stack in slot 1, a piece dropped
    // on slot 3 is checked against slot 1 and lands there. PutToSlot repeats this choice and must
    // stay in step with it.
    const int32_t at = stack >= 0 ? stack : slot;
    // A slot with a kept entry looks empty in the window but is taken. A piece put there would be
    // lost on save, when the kept entry is written instead.
    if (kept_.Has(at)) return false;
    const THeldItem& target = slots_[size_t(at)];
    if (target.Empty()) return true;
    return item.boDouble && SameStack(target, item) && int64_t(target.Count) + item.Count <= kMaxStack;
}

bool THaveJobClass::PutToSlot(int32_t slot, const TItemData& item) {
    if (!CanPutToSlot(slot, item)) return false;
    const int32_t stack = FindStack(item);
    const int32_t at = stack >= 0 ? stack : slot;
    THeldItem& target = slots_[size_t(at)];
    if (target.Empty()) target.Set(item);
    else target.Count += item.Count;
    SendSlot(at);
    return true;
}

// Taking as many as the slot holds, or more, empties it: 5 less 3 leaves 2, while 5 less 5 or 5
// less 9 clears the slot. True means that the slot number was valid, not that the full count was
// there.
bool THaveJobClass::TakeFromSlot(int32_t slot, int32_t count) {
    if (!ValidSlot(slot)) return false;
    THeldItem& s = slots_[size_t(slot)];
    const int64_t left = int64_t(s.Count) - count;
    if (left < 1) s.Clear();
    else s.Count = int32_t(left);
    SendSlot(slot);
    return true;
}

bool THaveJobClass::ViewSlot(int32_t slot, TItemData& out) const {
    // Blanked first, so a caller who gets false never reads a piece left over from an earlier
    // call.
    out = TItemData{};
    if (!ValidSlot(slot) || slots_[size_t(slot)].Empty()) return false;
    slots_[size_t(slot)].View(out);
    return true;
}

bool THaveJobClass::IsProductSlotEmpty() const { return slots_[kProductSlot].Empty(); }

// Empty alone is not enough, because a slot with a kept entry holds nothing in slots_ yet still
// belongs to the record.
bool THaveJobClass::Free(int32_t slot) const { return slots_[size_t(slot)].Empty() && !kept_.Has(slot); }

// Kept entries are untouched here, so they still return to the record on the next save.
void THaveJobClass::ClearSlots() {
    for (int32_t i = 0; i < kSlotCount; ++i) {
        slots_[size_t(i)].Clear();
        SendSlot(i);
    }
}

bool THaveJobClass::DeleteSlot(int32_t slot) {
    if (!ValidSlot(slot)) return false;
    slots_[size_t(slot)].Clear();
    SendSlot(slot);
    return true;
}

// The first slot in order wins, and upgrade, colour and count play no part. Kept entries are not
// found, as their slots are empty here.
int32_t THaveJobClass::FindSlotByName(std::string_view name) const {
    if (name.empty()) return -1;
    for (int32_t i = 0; i < kSlotCount; ++i)
        if (!slots_[size_t(i)].Empty() && slots_[size_t(i)]->Name.View() == name) return i;
    return -1;
}

bool THaveJobClass::MoveToItemWindow(const TDragData& drag) {
    TItemData item;
    // ViewSlot stands last because the slot numbers must be checked before it runs; it also fills
    // the item used below.
    if (drag.SourceSlot >= kSlotCount || drag.TargetSlot >= THaveItemClass::kSlotCount ||
        !ViewSlot(drag.SourceSlot, item))
        return false;
    // Asked before anything is placed, so that a full inventory gets its message and both sides
    // stay unchanged.
    if (inventory_.FindRoomFor(item) < 0) {
        Say(K("가진 물건이 너무 많습니다"));
        return false;
    }
    // Placed first, so a refusal leaves the stack where it was.
    if (!inventory_.AddItemAt(drag.TargetSlot, item) && !inventory_.AddItem(item)) return false;
    // The whole stack was placed, so its full count leaves and the slot ends up empty.
    return TakeFromSlot(drag.SourceSlot, item.Count);
}

bool THaveJobClass::GetProductItem(TItemData& out) const { return ViewSlot(kProductSlot, out); }

// ---- job changes

void THaveJobClass::SetJobKind(int32_t kind) {
    if (kind < 1 || kind > 4) return;
    jobKind_ = uint8_t(kind);
    // A chosen job starts its talent from the beginning, the same kind again included.
    attrib_.SetTalentExp(0);
    // The order matters: the grade follows from the talent just set to 0, and the tool sound is
    // looked up by kind and grade together.
    RefreshGrade();
    RefreshToolSound();
}

void THaveJobClass::SetVirtueMan() {
    if (!HasJob()) return;
    // Past the last level talent training reaches; only this title gives it.
    attrib_.SetTalentExp(GetNextLevelStartExp(9999));
    RefreshGrade();
    UserList->SendAllCongratulation(TranslateFormat(K("%s님 축하합니다"), {owner_.Name}) + "," +
                                    T(K("대인이 되었습니다")));
}

// Only kind and grade go. The talent in attrib_ and the pieces in the crafting slots stay as they
// are.
void THaveJobClass::ResetJob() {
    jobKind_ = 0;
    jobGrade_ = 0;
}

void THaveJobClass::SetTalent(int32_t value) {
    if (!HasJob()) return;
    attrib_.SetTalentExp(value);
    RefreshGrade();
    RefreshToolSound();
}

// A weapon without the gathering hit type clears the name, and so does a blank item, so the last
// call alone decides which tool counts.
void THaveJobClass::SetJobTool(const TItemData& weapon) {
    toolName_ = !weapon.Name.Empty() && weapon.HitType == kGatherToolHitType ? weapon.Name.Str() : std::string();
}

// ---- helpers

void THaveJobClass::SendSlot(int32_t slot) { sender_.SendJobItem(uint8_t(slot), slots_[size_t(slot)].View()); }

// jobGrade_ is a stored copy of what the talent level gives, so each change of talent or kind here
// must be followed by this call.
void THaveJobClass::RefreshGrade() {
    jobGrade_ = HasJob() ? uint8_t(TJobClass::GetGradeBySkill(attrib_.GetTalentLevel())) : 0;
}

// Needs the current grade, so RefreshGrade runs before it. With no tool name, or a name the item
// table lacks, toolSound_ keeps its value.
void THaveJobClass::RefreshToolSound() {
    const std::string name = GetJobToolName();
    TItemData tool;
    if (!name.empty() && ItemClass->GetItemData(name, tool)) toolSound_ = tool.SoundEvent.SoundNumber;
}

void THaveJobClass::Say(std::string_view cp949) { sender_.SendChatMessage(T(cp949), 2); }

void THaveJobClass::SendResult(bool success, std::string_view text) {
    sender_.SendJobResult(success, toolSound_, text);
}

void THaveJobClass::Announce(std::string_view text) {
    TSubData sub;
    sub.SetText(text);
    owner_.SendLocalMessage(0, FM_SYSMSG, sub, owner_.BasicData);
}

// The fields stand in a fixed order parted by commas, with name, upgrade and added attribute
// joined by colons. Five pieces of Ore, upgrade 2 and attribute 0, end as "Ore:2:0,5,0,0,0,,".
void THaveJobClass::ReportItem(std::string_view tag, const TItemData& item) {
    sender_.SendItemMoveLog(fmt::format("{},{},{}:{}:{},{},0,0,0,,", owner_.Name, tag, item.Name.View(), item.Upgrade,
                                        item.AddAttrib, item.Count),
                            "");
}
