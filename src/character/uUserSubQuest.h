#pragma once
// The player's four quest values, held between login and save; only scripts change them.
#include "platform/HugePageArena.h"

#include <cstdint>
#include <string>
#include <string_view>

class TDBRecordAccess;

class TUserQuestClass : public TWorldArenaObject {
public:
    // The record keeps the text in a char[20] field.
    static constexpr size_t kQuestStrMax = 19;

    void LoadFromRecord(const TDBRecordAccess& record);
    void SaveToRecord(TDBRecordAccess& record) const;

    int32_t GetCompleteQuest() const { return completeQuest_; }
    int32_t GetCurrentQuest() const { return currentQuest_; }
    const std::string& GetQuestStr() const { return questStr_; }
    int32_t GetFirstQuest() const { return firstQuest_; }
    void SetCompleteQuest(int32_t quest) { completeQuest_ = quest; }
    void SetCurrentQuest(int32_t quest) { currentQuest_ = quest; }
    // Cut to what the record holds, at a character boundary.
    void SetQuestStr(std::string_view text);
    void SetFirstQuest(int32_t quest) { firstQuest_ = quest; }

private:
    int32_t completeQuest_ = 0;
    int32_t currentQuest_ = 0;
    std::string questStr_;
    int32_t firstQuest_ = 0;
};
