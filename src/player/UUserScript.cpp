// The player's answers to the script words and the orders scripts give it, and the small
// services other parts of the world call on a player.
#include "player/UUser.h"

#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/uConnect.h"
#include "frame/uUdpReport.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svHelpFiles.h"
#include "gamedata/svItem.h"
#include "gamedata/svMagic.h"
#include "gamedata/svPrison.h"
#include "platform/Cp949.h"
#include "world/Geometry.h"
#include "world/MapUnit.h"

#include <algorithm>
#include <limits>

namespace {

// The inventory kinds the quest-item removal clears, and the water canteen's.
constexpr uint8_t kWaterCaseKind = 35;
// The magic kinds GetUseMagicSkillLevel answers: the running art and the breath art.
constexpr int32_t kRunningMagicKind = 7;
// Any kind besides these two finds no magic in GetUseMagicSkillLevel and answers level 0.
constexpr int32_t kBreathMagicKind = 8;

// The yes/no queries return strings, so their answers are spelled out as words.
const char* TrueFalse(bool value) { return value ? "true" : "false"; }

// "name:count" as the give and take words carry it: anything after a second ":" is ignored.
std::pair<std::string_view, std::string_view> SplitItemText(std::string_view text) {
    // "Sword:3:x" is cut into "Sword" and "3:x"; the second cut then leaves "3". Both results are
    // views, so the text passed in must outlive them.
    auto [name, rest] = SplitAtChar(text, ':');
    return {name, SplitAtChar(rest, ':').first};
}

// The count of a give or take word: the trimmed reader, 0 as 1.
int32_t ItemTextCount(std::string_view countText) {
    const int32_t count = StrToIntTrim(countText);
    // "Sword:0" therefore gives or takes one piece, and any other number passes unchanged.
    return count == 0 ? 1 : count;
}

// With no magic in the slot the name is empty, which is how a script sees that none is in use.
std::string MagicName(const TMagicData* magic) { return magic ? std::string(magic->Name.View()) : std::string(); }

}  // namespace

// ---- services ---------------------------------------------------------------------------

bool TUser::IsNeighbourBlocked(int32_t direction, int32_t x, int32_t y) const {
    // Without a map no cell can be tested, so the answer is blocked.
    if (!Maper) return true;
    // The remainder keeps its sign in C++, hence the added 8: -1 becomes 7, and 10 becomes 2.
    int32_t dir = ((direction % 8) + 8) % 8;
    // Eight tests are made, turning right after each one; the first cell that cannot be entered
    // settles the answer.
    for (int32_t i = 0; i < 8; ++i, dir = TurnRight(dir)) {
        // The centre is copied afresh for each test because GetNextPosition moves the coordinates
        // it is given; shared ones would wander away from the player.
        uint16_t cx = uint16_t(x), cy = uint16_t(y);
        GetNextPosition(dir, cx, cy);
        if (!Maper->IsMoveable(cx, cy)) return true;
    }
    return false;
}

void TUser::SetWindowState(uint8_t kind, uint8_t subKind) { ShowWindowClass->SetWindowState(kind, subKind); }

// These three can be null when nothing is in use, so a caller must test the pointer before reading
// it.
const TMagicData* TUser::GetCurAttackMagic() const { return HaveMagic->AttackMagic(); }
const TMagicData* TUser::GetCurAssistMagic() const { return HaveMagic->AssistMagic(); }
const TMagicData* TUser::GetCurProtectingMagic() const { return HaveMagic->ProtectingMagic(); }

// ---- queries ----------------------------------------------------------------------------

int32_t TUser::GetMaxInPower() const { return Attrib->GetMaxInPower(); }
int32_t TUser::GetMaxOutPower() const { return Attrib->GetMaxOutPower(); }
int32_t TUser::GetMaxMagic() const { return Attrib->GetMaxMagicPower(); }
int32_t TUser::GetLife() const { return Attrib->GetLife(); }
int32_t TUser::GetHeadLife() const { return Attrib->GetHeadLife(); }
int32_t TUser::GetArmLife() const { return Attrib->GetArmLife(); }
int32_t TUser::GetLegLife() const { return Attrib->GetLegLife(); }
// This answers the maximum energy, while GetInPower, GetOutPower and GetMagic answer current
// figures.
int32_t TUser::GetPower() const { return Attrib->GetMaxEnergy(); }
int32_t TUser::GetInPower() const { return Attrib->GetInPower(); }
int32_t TUser::GetOutPower() const { return Attrib->GetOutPower(); }
int32_t TUser::GetMagic() const { return Attrib->GetMagicPower(); }
int32_t TUser::GetVirtue() const { return GetVirtueLevel(); }
int32_t TUser::GetTalent() const { return Attrib->GetTalentLevel(); }

std::string TUser::GetUseAttackMagic() const { return MagicName(HaveMagic->AttackMagic()); }

int32_t TUser::GetUseAttackSkillLevel() const {
    const TMagicData* magic = HaveMagic->AttackMagic();
    // Level 0 stands both for no attack magic and for one whose level is 0; GetUseAttackMagic
    // tells them apart by its empty name.
    return magic ? magic->SkillLevel : 0;
}

int32_t TUser::GetUseMagicSkillLevel(int32_t magicKind) const {
    const TMagicData* magic = magicKind == kRunningMagicKind  ? HaveMagic->RunningMagic()
                              : magicKind == kBreathMagicKind ? HaveMagic->BreathMagic()
                                                              : nullptr;
    return magic ? magic->SkillLevel : 0;
}

int32_t TUser::GetMagicSkillLevel(std::string_view magicName) const { return HaveMagic->GetMagicLevel(magicName); }

std::string TUser::GetUseProtectMagic() const { return MagicName(HaveMagic->ProtectingMagic()); }

int32_t TUser::GetCompleteQuest() const { return Quest->GetCompleteQuest(); }
int32_t TUser::GetCurrentQuest() const { return Quest->GetCurrentQuest(); }
std::string TUser::GetQuestStr() const { return Quest->GetQuestStr(); }
int32_t TUser::GetFirstQuest() const { return Quest->GetFirstQuest(); }

std::string TUser::GetItemExistence(std::string_view itemText) const {
    const auto [name, countText] = SplitItemText(itemText);
    TItemData item;
    if (!ItemClass->GetItemData(name, item)) return "false";
    // The count alone is read strictly: a count that is no number answers no.
    int32_t count = 0;
    if (!TryCheckedStrToInt(countText, count)) return "false";
    if (HaveItem->HasItemCount(item, count)) return "true";
    // Too few pieces in the inventory still answer yes when a magic slot is found under the same
    // name; the count plays no part there.
    return TrueFalse(HaveMagic->FindMagicSlot(name) >= 0);
}

// A locked inventory (an open trade or storage window) takes no gift, however many slots are free.
std::string TUser::CheckEnoughSpace(int32_t count) const {
    // With three free slots a count of 3 answers true and a count of 4 false.
    return TrueFalse(!HaveItem->IsLocked() && HaveItem->FreeSlotCount() >= count);
}

uint8_t TUser::GetJobKind() const { return HaveJob->GetJobKind(); }
uint8_t TUser::GetJobGrade() const { return HaveJob->GetJobGrade(); }

int32_t TUser::GetItemCurDurability(int32_t wornSlot) const {
    TItemData item;
    // Nothing to view in the slot gives 0, the same answer as an item worn down to 0.
    return WearItem->ViewItem(wornSlot, item) ? item.CurDurability : 0;
}

int32_t TUser::GetItemMaxDurability(int32_t wornSlot) const {
    TItemData item;
    return WearItem->ViewItem(wornSlot, item) ? item.Durability : 0;
}

std::string TUser::GetWearItemName(int32_t wornSlot) const { return WearItem->GetWearItemName(wornSlot); }

std::string TUser::GetMagicCountBySkill(int32_t magicType, int32_t level) const {
    return TrueFalse(HaveMagic->HasMagicTypeLevel(magicType, level));
}

int32_t TUser::GetRepairItem(int32_t wornSlot, int32_t repairerKind) const {
    // Const covers only the WearItem pointer and not the object behind it, so a const query can
    // still call Repair.
    return WearItem->Repair(wornSlot, repairerKind);
}

std::string TUser::GetItemCountByName(std::string_view itemName) const {
    return std::to_string(HaveItem->GetItemCount(itemName));
}

int32_t TUser::CheckPowerWearItem() const { return WearItem->CountFlaggedItems(); }

std::string TUser::CheckCurUseMagic(int32_t magicKind) const {
    const TMagicData* magic = nullptr;
    // The number picks a question here, not a magic kind as in GetUseMagicSkillLevel: 0, 1 and 3
    // all ask about the attack magic. An empty slot answers false.
    switch (magicKind) {
    case 0: magic = HaveMagic->AttackMagic(); return TrueFalse(magic && magic->boGuildMagic == 1);
    case 1: magic = HaveMagic->AttackMagic(); return TrueFalse(magic && magic->MagicClass == 2);
    case 2: magic = HaveMagic->AssistMagic(); return TrueFalse(magic && magic->MagicType == 10);
    case 3: magic = HaveMagic->AttackMagic(); return TrueFalse(magic && magic->MagicClass == 1);
    case 4: magic = HaveMagic->ProtectingMagic(); return TrueFalse(magic && magic->MagicClass == 1);
    // Numbers from 5 up name no test and answer true; negative ones answer false.
    default: return TrueFalse(magicKind >= 5);
    }
}

std::string TUser::GetCurPowerLevel() const { return HaveMagic->GetPowerGradeName(); }

int32_t TUser::GetCurDuraWaterCase() const {
    TItemData item;
    // A canteen that cannot be viewed counts as 0, just like one whose durability stands at 0.
    return HaveItem->ViewItem(HaveItem->FindKindSlot(kWaterCaseKind), item) ? item.CurDurability : 0;
}

// ---- commands ---------------------------------------------------------------------------

void TUser::ShowWindow(TBasicObject* asker, std::string_view fileName, int32_t value) {
    // Tested before the opener is set, so a refused call leaves the former opener in place.
    if (!ShowWindowClass->CheckWindow(WK_NONE)) return;
    ShowWindowClass->SetOpener(asker);
    const std::string text = HelpFiles->GetHelpText(fileName);
    if (text.empty()) return;
    // Only the low byte chooses the window: 1 and 257 open the second kind, 0 and 256 the first.
    if ((value & 0xFF) != 0) ShowWindowClass->ShowHelpWindow2("", text);
    else ShowWindowClass->ShowHelpWindow("", text);
}

void TUser::PutMagicItem(std::string_view itemText, std::string_view giverName, int32_t race) {
    const auto [name, countText] = SplitItemText(itemText);
    TItemData item;
    if (!ItemClass->GetItemData(name, item)) return;
    const int32_t count = ItemTextCount(countText);
    item.Count = count;
    item.DropRace = uint8_t(race);
    // The item is stamped with the player's own map and cell, and with the giver's name and race,
    // as the place and source it came from.
    item.DropServerId = ServerId;
    // The limit comes from the field's own type, so it follows if the field's size changes.
    item.DropName.Set(CutCp949(giverName, decltype(item.DropName)::kMaxLength));
    item.DropText.Set("");
    item.DropX = BasicData.X;
    item.DropY = BasicData.Y;
    // Reported before the inventory is asked, so the collector also hears of gifts that AddItem
    // then refuses. Three swords go out as "Item:Sword,3,".
    UdpReporter->Report(TUdpTarget::Object,
                        "Item:" + std::string(item.Name.View()) + "," + std::to_string(count) + ",");
    if (!HaveItem->AddItem(item)) return;
    // Sent only once the item is in. The player reads the view name, while the report carries the
    // plain one.
    SendClass.SendEventText(TranslateFormat(K("%s %d개 획득"), {std::string(item.ViewName.View()), count}));
}

// The name speaks from the script's side: the item is taken from the player. An unknown item name
// changes nothing.
void TUser::GetItem(std::string_view itemText) {
    const auto [name, countText] = SplitItemText(itemText);
    TItemData item;
    if (!ItemClass->GetItemData(name, item)) return;
    // The table entry serves as the description of what to delete, with its count replaced by the
    // number of pieces to take.
    item.Count = ItemTextCount(countText);
    HaveItem->DeleteItemByData(item);
}

void TUser::GetAllItem(std::string_view itemName) { DeleteItemEverywhere(itemName); }

void TUser::DeleteQuestItem() { HaveItem->DeleteKindItems(); }

void TUser::ChangeCompleteQuest(int32_t quest) { Quest->SetCompleteQuest(quest); }
void TUser::ChangeCurrentQuest(int32_t quest) { Quest->SetCurrentQuest(quest); }
void TUser::ChangeQuestStr(std::string_view text) { Quest->SetQuestStr(text); }
void TUser::ChangeFirstQuest(int32_t quest) { Quest->SetFirstQuest(quest); }

void TUser::SendChatMessage(std::string_view text, int32_t style) { SendClass.SendChatMessage(text, uint8_t(style)); }

void TUser::CommandIce(int32_t ticks) {
    // A nonzero value starts the freeze and 0 ends it at once; otherwise EndIceEffect ends it from
    // the player's update.
    if (ticks != 0) {
        // A running freeze is neither extended nor restarted, whatever length the new order asks
        // for.
        if (IceStartTick > 0) return;
        IceStartTick = CurTick();
        // With 300 here, EndIceEffect ends the freeze on its first run at least 300 ticks after
        // the start. It holds a negative length to 0, so such a freeze ends on its next run.
        IceDuration = ticks;
        WearItem->SetFeatureFlagB(1);
        SendChangeFeature();
        return;
    }
    // The look is changed and sent out only when the body really is frozen, which spares a
    // needless feature change.
    if (BasicData.Frozen) {
        WearItem->SetFeatureFlagB(0);
        SendChangeFeature();
    }
    // Cleared even if the body was not frozen: a start tick left standing would make the next
    // freeze order be refused.
    IceStartTick = 0;
    IceDuration = 0;
}

void TUser::SetJobKind(int32_t jobKind) {
    // Only kinds 1 to 4 are passed on; 0 or 5 leaves the present job as it is.
    if (jobKind >= 1 && jobKind <= 4) HaveJob->SetJobKind(jobKind);
}

void TUser::SetVirtueMan() {
    if (HaveJob->HasJob()) HaveJob->SetVirtueMan();
}
void TUser::SmeltItem(std::string_view text) { HaveJob->RequestSmelt(text, *ShowWindowClass); }
void TUser::SmeltItem2(std::string_view text) { HaveJob->RequestExchange(text, *ShowWindowClass); }

void TUser::SendItemMoveInfo(std::string_view text) { SendClass.SendItemMoveLog(text, ""); }

void TUser::ChangeCurDuraByName(std::string_view itemName, int32_t value) {
    HaveItem->SetDurabilityByName(itemName, value);
}

// ServePrisonMinute adds 1 for each served minute, so the argument really counts hours: 2 adds 120
// minutes. A value of 40000000 would make 2400000000 and is held at 2147483647.
void TUser::DecreasePrisonTime(int32_t minutes) {
    // Script numbers are not to be trusted: the hours are counted in 64 bits and held to the
    // range the prison entry keeps.
    const int64_t added = std::clamp<int64_t>(int64_t(minutes) * 60, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max());
    // The cast loses nothing after the clamp. The result is not used here: release is left to
    // ServePrisonMinute, which looks at the remaining term on its next step.
    PrisonClass->AddElapsedTime(Name, int32_t(added));
}
