/*
 * Copies four quest values from the record at load and back at save; a setter's change reaches the
 * record only through SaveToRecord.
 */
#include "character/uUserSubQuest.h"

#include "platform/Cp949.h"
#include "player/uDBRecord.h"

void TUserQuestClass::LoadFromRecord(const TDBRecordAccess& record) {
    completeQuest_ = record.CompleteQuest();
    currentQuest_ = record.CurrentQuest();
    questStr_ = record.QuestStr();
    firstQuest_ = record.FirstQuest();
}

void TUserQuestClass::SaveToRecord(TDBRecordAccess& record) const {
    record.SetCompleteQuest(completeQuest_);
    record.SetCurrentQuest(currentQuest_);
    record.SetQuestStr(questStr_);
    record.SetFirstQuest(firstQuest_);
}

// Only this setter cuts; LoadFromRecord takes the record's text as it comes.
void TUserQuestClass::SetQuestStr(std::string_view text) { questStr_ = std::string(CutCp949(text, kQuestStrMax)); }
