#pragma once
// Quest features: the condition tests that gates put on passing players, and the quest
// summaries shown in the client's quest window.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TBasicObject;

class TQuestClass {
public:
    // True when the player meets the condition of that kind. Kind 1 (a cleared map) replaces
    // `text` with what still lives there; the other kinds leave it alone.
    bool CheckQuest(int32_t kind, int32_t mapId, std::string& text, const TBasicObject* player) const;

    static constexpr int32_t kSkillAbove = 8000, kAgeBelow = 2000;
};

struct TQuestSummaryData {
    int32_t QuestNum = 0;
    std::string QuestMainTitle;  // at most 30 bytes
    std::string QuestSubTitle;   // at most 30 bytes
    std::string Request;         // at most 40 bytes
    std::string SummaryText;     // the window text; empty without its notice file
};

class TQuestSummaryClass {
public:
    static constexpr size_t kTitleBytes = 30, kRequestBytes = 40, kSummaryBytes = 4093;

    TQuestSummaryClass();  // loads ".\Init\QuestSummary.SDB"
    TQuestSummaryClass(const TQuestSummaryClass&) = delete;
    TQuestSummaryClass& operator=(const TQuestSummaryClass&) = delete;

    // Rebuilds every record and text from the files as they are now.
    void Reload();
    // The first record's text for that number; empty when none.
    std::string GetQuestText(int32_t questNum) const;
    int32_t Count() const { return int32_t(records_.size()); }

    // The window text of a record from the text of its notice file.
    static std::string BuildSummaryText(const TQuestSummaryData& record, std::string_view noticeText);
    static const std::vector<std::string_view>& Columns();

private:
    std::vector<TQuestSummaryData> records_;
};
