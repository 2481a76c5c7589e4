#pragma once
// The player's job: its kind and grade, the crafting window of four material slots and one
// product slot, the gathering progress and the recipe names an NPC script asked to smelt or
// exchange. The slot handling, names and job changes live in uUserSubJob.cpp; making,
// processing, smelting and gathering in uUserSubJobMake.cpp.
#include "character/uHeldItem.h"
#include "gamedata/svItem.h"
#include "platform/HugePageArena.h"
#include "player/uDBRecord.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TAttribClass;
class TDBRecordAccess;
class THaveItemClass;
class TSendClass;
class TShowWindowClass;
class TUserObject;
struct TDragData;
struct TSubData;

class THaveJobClass : public TWorldArenaObject {
public:
    static constexpr int32_t kSlotCount = 5;
    static constexpr int32_t kMaterialSlots = 4;
    static constexpr int32_t kProductSlot = 4;
    // No crafting stack grows past this, as in the inventory.
    static constexpr int32_t kMaxStack = 100'000'000;
    static constexpr int32_t kGatherRate = 5;
    // A gathering tool is a weapon of this hit type.
    static constexpr uint8_t kGatherToolHitType = 7;

    THaveJobClass(TUserObject& owner, THaveItemClass& inventory, TAttribClass& attrib, TSendClass& sender);
    ~THaveJobClass();
    THaveJobClass(const THaveJobClass&) = delete;
    THaveJobClass& operator=(const THaveJobClass&) = delete;

    // JobItemArr and JobKind. Loaded after the worn equipment (the talent is loaded by then);
    // the slots are sent only with a job. The stored kind byte is saved back as it came.
    void LoadFromRecord(const TDBRecordAccess& record);
    void SaveToRecord(TDBRecordAccess& record) const;
    // Entries of the record kept because the tables lack their names.
    int32_t KeptCount() const { return kept_.HeldCount(); }

    // ---- kind, grade and names
    uint8_t GetJobKind() const { return jobKind_; }
    uint8_t GetJobGrade() const { return jobGrade_; }
    // A kind 1..4; a stored kind outside that range is no job for everything but saving.
    bool HasJob() const { return jobKind_ >= 1 && jobKind_ <= 4; }
    std::string GetJobName() const;
    std::string GetJobGradeName() const;
    std::string GetJobToolName() const;
    // 0 without a job, else kind x 6 + grade - 7 (0..23).
    uint8_t GetJobIndex() const;
    // CM_JOBINFO: SM_JOBINFO with a job kind, else the player is told to choose one.
    void SendJobInfo();
    // The click information's job line ("직종: ...  직급: ..."), empty without a job.
    std::string GetClickText() const;
    int32_t GetToolSound() const { return toolSound_; }
    const std::string& GetToolName() const { return toolName_; }

    // ---- crafting slots. Each refuses by its result; what changes is sent as SM_JOBITEM.
    // The first material slot 0..3 an item may go to, or -1.
    int32_t FindMaterialSlot(const TItemData& item) const;
    // The tests AddMaterial and PutToSlot make, without changing anything.
    bool CanAddMaterial(const TItemData& item) const;
    bool CanPutToSlot(int32_t slot, const TItemData& item) const;
    bool AddMaterial(const TItemData& item);
    bool PutToSlot(int32_t slot, const TItemData& item);
    // The caller has made sure the slot holds the count.
    bool TakeFromSlot(int32_t slot, int32_t count);
    // A copy of the slot; false with an all-zero copy when empty or outside 0..4.
    bool ViewSlot(int32_t slot, TItemData& out) const;
    bool IsProductSlotEmpty() const;
    void ClearSlots();
    bool DeleteSlot(int32_t slot);
    int32_t FindSlotByName(std::string_view name) const;
    // The drag of a crafting slot onto the inventory: the whole stack, or the player is told
    // the inventory is full.
    bool MoveToItemWindow(const TDragData& drag);
    // A copy of the product slot (all zero when empty); false when empty.
    bool GetProductItem(TItemData& out) const;

    // ---- job changes
    // Script commands: a kind 1..4 starts that job's talent from the beginning; the virtue
    // title needs a job.
    void SetJobKind(int32_t kind);
    void SetVirtueMan();
    // Game-master commands.
    void ResetJob();
    void SetTalent(int32_t value);
    // The worn weapon, whenever the worn totals are recomputed: a gathering tool names the tool.
    void SetJobTool(const TItemData& weapon);

    // ---- making, processing, smelting and gathering (uUserSubJobMake.cpp)
    // CM_MAKEITEM and CM_PROCESSITEM.
    void MakeItem();
    void ProcessItem();
    // The script commands sendersmeltitem and sendersmeltitem2: the recipe is remembered and
    // the count window asked; the count answer makes the items.
    void RequestSmelt(std::string_view itemName, TShowWindowClass& window);
    void RequestExchange(std::string_view itemName, TShowWindowClass& window);
    const std::string& PendingSmeltName() const { return pendingSmeltName_; }
    const std::string& PendingExchangeName() const { return pendingExchangeName_; }
    // The count window closed: no later answer may smelt or exchange again.
    void ClearPendingNames();
    // FM_GATHEROK from the spot; true when a unit was gathered.
    bool Gather(int32_t spotId, TSubData& subData);
    int32_t GetGatherProgress() const { return gatherProgress_; }
    int32_t GetGatherTarget() const { return gatherTarget_; }

    // Steps of making and processing.
    bool TryMake(std::string_view productName);
    bool PutProduct(const TItemData& item);
    std::string GetMaterialKey() const;
    bool IsAttribAddSet() const;
    bool CheckAttribAdd(int32_t& value) const;
    void ApplyAttribAdd(int32_t value);
    bool IsQuestUpgradeSet() const;
    // False when no reagent is set; else the level 1..4 and the booster's rate (0 without).
    bool FindReagent(int32_t& level, int32_t& booster) const;
    bool TryUpgrade(TItemData& item, int32_t level, int32_t booster);

private:
    // Helpers of both files, defined in uUserSubJob.cpp.
    bool ValidSlot(int32_t slot) const { return slot >= 0 && slot < kSlotCount; }
    // Empty and keeping no entry the item table lacks.
    bool Free(int32_t slot) const;
    // The slot of 0..4 holding a stackable item that stacks with this one, or -1.
    int32_t FindStack(const TItemData& item) const;
    void SendSlot(int32_t slot);
    // The grade from the talent level, and the tool's sound for the kind and grade.
    void RefreshGrade();
    void RefreshToolSound();
    // A chat text in style 2, translated.
    void Say(std::string_view cp949);
    // SM_JOBRESULT with the tool's sound.
    void SendResult(bool success, std::string_view text);
    // FM_SYSMSG to every player around but the owner.
    void Announce(std::string_view text);
    // The item report: owner, tag, item name:upgrade:added attribute, count.
    void ReportItem(std::string_view tag, const TItemData& item);

    TUserObject& owner_;
    THaveItemClass& inventory_;
    TAttribClass& attrib_;
    TSendClass& sender_;

    uint8_t jobKind_ = 0;
    uint8_t jobGrade_ = 0;
    int32_t gatherProgress_ = 0;
    int32_t gatherTarget_ = 0;
    int32_t toolSound_ = 0;
    std::string toolName_;
    std::string pendingSmeltName_;
    std::string pendingExchangeName_;
    std::array<THeldItem, kSlotCount> slots_{};
    TKeptEntries kept_;  // crafting entries of the record whose names the item table lacks
};
