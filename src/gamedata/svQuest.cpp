/*
 * Tests gate conditions against a map or a player, and prepares the texts of the client's quest
 * window. Reload turns each table row into a record, cuts its cells to their byte limits, and only
 * then lets BuildSummaryText join them with the notice file named after the quest number. The
 * finished texts stay in memory, so GetQuestText reads no file and an edit on disk shows only
 * after the next Reload.
 */
#include "gamedata/svQuest.h"

#include "creatures/uCreatureServices.h"
#include "frame/uStartupFiles.h"
#include "frame/uVyrString.h"
#include "gamedata/svLists.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "platform/Paths.h"
#include "world/BasicObj.h"
#include "world/uManager.h"

namespace {
const char* const kSummaryFile = ".\\Init\\QuestSummary.SDB";
const char* const kNoticeFolder = ".\\questnotice";
}  // namespace

bool TQuestClass::CheckQuest(int32_t kind, int32_t mapId, std::string& text, const TBasicObject* player) const {
    switch (kind) {
    case 1: {
        TManager* map = ManagerList->GetManagerByServerId(mapId);
        // A map without a manager counts as not cleared, and `text` keeps what the caller had in
        // it.
        if (!map) return false;
        const int32_t monsters = GetLiveMonsterCount(*map);
        const int32_t npcs = GetLiveNpcCount(*map);
        if (monsters == 0 && npcs == 0) return true;
        std::string left;
        // Three monsters and one NPC give "MONSTER(3), NPC(1)" before the translated ending; a
        // kind with none left is not named.
        if (monsters > 0) left += "MONSTER(" + std::to_string(monsters) + ")";
        if (monsters > 0 && npcs > 0) left += ", ";
        if (npcs > 0) left += "NPC(" + std::to_string(npcs) + ")";
        text = left + TranslateText(K(" 생존"));
        return false;
    }
    case 2:
        // Asked as a script would ask it, so that the player's own answer counts.
        return player && player->GetUseMagicSkillLevel(7) > kSkillAbove;
    // Both player tests are strict and fail without a player: an age of 1999 passes and 2000 does
    // not, a skill level of 8001 passes and 8000 does not.
    case 3: return player && player->GetAge() < kAgeBelow;
    default: return false;
    }
}

const std::vector<std::string_view>& TQuestSummaryClass::Columns() {
    static const std::vector<std::string_view> columns = {"QuestNum", "QuestMainTitle", "QuestSubTitle", "Request"};
    return columns;
}

TQuestSummaryClass::TQuestSummaryClass() { Reload(); }

void TQuestSummaryClass::Reload() {
    // Emptied before the table is opened, so a table that cannot be opened leaves no records
    // rather than the old ones.
    records_.clear();
    TTableReader table;
    if (!table.Open(kSummaryFile, Columns())) return;
    table.ForEachRow([&](const std::string& row) {
        TQuestSummaryData r;
        r.QuestNum = table.Int(row, "QuestNum");
        auto cut = [&](std::string_view column, size_t width) {
            const std::string full = table.Str(row, column);
            // A result shorter than the cell is the sign that something was cut, which is then
            // reported. The copy is returned because `full` ends with this call.
            const std::string_view kept = CutCp949(full, width);
            if (kept.size() < full.size()) table.ReportCut(row, column, width);
            return std::string(kept);
        };
        r.QuestMainTitle = cut("QuestMainTitle", kTitleBytes);
        r.QuestSubTitle = cut("QuestSubTitle", kTitleBytes);
        r.Request = cut("Request", kRequestBytes);
        TStringList notice;
        const std::string file = std::string(kNoticeFolder) + "\\" + std::to_string(r.QuestNum) + ".txt";
        // Without the folder one warning says it for every row; a row's own file that is
        // missing is a fault.
        const bool haveFolder = ProbeFile(kNoticeFolder) != TFileState::Missing;
        if (!haveFolder) ReportMissingStartupFile(kNoticeFolder);
        // The order matters: without the folder the row's own file is not checked. Whatever fails
        // here, the record is still kept, with an empty text.
        if (haveFolder && CheckStartupFile(file) && notice.LoadFromFile(ResolvePath(file))) {
            std::string joined;
            for (const std::string& line : notice.Strings) joined += line + "\r\n";
            r.SummaryText = BuildSummaryText(r, joined);
        }
        records_.push_back(std::move(r));
    });
}

std::string TQuestSummaryClass::BuildSummaryText(const TQuestSummaryData& r, std::string_view noticeText) {
    const std::string number = std::to_string(r.QuestNum);
    const std::string lines[] = {
        "<" + number + ">",
        "<head>",
        "<title>" + r.QuestMainTitle + "</title>",
        "<text>",
        r.QuestSubTitle,
        "</text>",
        "</head>",
        "<command send='close'>",
        TranslateText(K("닫기")),
        "</command>",
        "<body>",
        TranslateFormat(K(" 목적 : %s "), {r.Request}) + "\r",
        TranslateText(K(" 세부 내용 : ")),
        std::string(noticeText),
        "</body>",
        "</" + number + ">",
    };
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    // The window text travels as a word string; a cut never splits a character.
    return std::string(CutCp949(out, kSummaryBytes));
}

std::string TQuestSummaryClass::GetQuestText(int32_t questNum) const {
    // The first match ends the search even when its text is empty, so a later row with the same
    // number is never reached.
    for (const TQuestSummaryData& r : records_)
        if (r.QuestNum == questNum) return r.SummaryText;
    return {};
}
