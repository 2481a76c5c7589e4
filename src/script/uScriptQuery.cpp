// The query words a running function asks through callfunc, answered from the running
// event's self object and sender.
#include "script/uScriptManager.h"

#include "creatures/uGuildServices.h"
#include "frame/uUtil.h"
#include "player/UserListServices.h"
#include "world/BasicObj.h"
#include "world/Geometry.h"
#include "world/uManager.h"

#include <string>
#include <unordered_map>

namespace {

using std::to_string;

// What a handler of kQueryWords works on, built for a single call in GetQueryValue. Self is set
// there, but Sender is null when the event had none, so only rows marked Sender or Both may follow
// it. Line is a reference, and its words are views into the caller's text, so nothing here may be
// kept past the call.
struct TQuery {
    const TBasicObject* Self;
    const TBasicObject* Sender;
    const TPrintedLine& Line;
    // Arg gives an empty view past ArgCount, so a missing argument reaches the conversion as empty
    // text.
    int32_t Num(size_t i) const { return CheckedStrToInt(Line.Arg(i)); }
};

// Joins both coordinates into one word, so x 12 and y 7 give "12_7". GetPosition also fills a
// server id, which is not part of the answer.
std::string PositionText(const TBasicObject& o) {
    int32_t serverId = 0;
    int16_t x = 0, y = 0;
    o.GetPosition(serverId, x, y);
    return to_string(x) + "_" + to_string(y);
}

// Spelled out because to_string on a bool would give "1" or "0".
std::string TrueFalse(bool b) { return b ? "true" : "false"; }

// Words that ask self, and with "sender" after "get" ask the sender, the same operation.
struct TPairWord {
    // Must start with "get", since FindQueryWord cuts the first three characters to form the
    // sender's word, and must be lower case to match its neighbours, as the lookup compares
    // exactly.
    const char* Word;
    std::string (*Ask)(const TBasicObject& o);
};

// Each row answers two query words, so "getlife" here also makes "getsenderlife" work without a
// row of its own. A handler sees just the one object and no arguments; a word that needs arguments
// or both objects belongs in kQueryWords.
const TPairWord kPairWords[] = {
    {"getname", [](const TBasicObject& o) { return o.GetName(); }},
    {"getage", [](const TBasicObject& o) { return to_string(o.GetAge()); }},
    {"getsex", [](const TBasicObject& o) { return to_string(o.GetSex()); }},
    {"getid", [](const TBasicObject& o) { return to_string(o.GetId()); }},
    {"getserverid", [](const TBasicObject& o) { return to_string(o.GetServerID()); }},
    {"getmapname", [](const TBasicObject& o) { return o.GetMapName(); }},
    {"getrace", [](const TBasicObject& o) { return to_string(o.GetRace()); }},
    {"getmaxlife", [](const TBasicObject& o) { return to_string(o.GetMaxLife()); }},
    {"getmaxinpower", [](const TBasicObject& o) { return to_string(o.GetMaxInPower()); }},
    {"getmaxoutpower", [](const TBasicObject& o) { return to_string(o.GetMaxOutPower()); }},
    {"getmaxmagic", [](const TBasicObject& o) { return to_string(o.GetMaxMagic()); }},
    {"getlife", [](const TBasicObject& o) { return to_string(o.GetLife()); }},
    {"getheadlife", [](const TBasicObject& o) { return to_string(o.GetHeadLife()); }},
    {"getarmlife", [](const TBasicObject& o) { return to_string(o.GetArmLife()); }},
    {"getleglife", [](const TBasicObject& o) { return to_string(o.GetLegLife()); }},
    {"getpower", [](const TBasicObject& o) { return to_string(o.GetPower()); }},
    {"getinpower", [](const TBasicObject& o) { return to_string(o.GetInPower()); }},
    {"getoutpower", [](const TBasicObject& o) { return to_string(o.GetOutPower()); }},
    {"getmagic", [](const TBasicObject& o) { return to_string(o.GetMagic()); }},
    {"getvirtue", [](const TBasicObject& o) { return to_string(o.GetVirtue()); }},
    {"getmovespeed", [](const TBasicObject& o) { return to_string(o.GetMoveSpeed()); }},
    {"getuseattackmagic", [](const TBasicObject& o) { return o.GetUseAttackMagic(); }},
    {"getuseattackskilllevel", [](const TBasicObject& o) { return to_string(o.GetUseAttackSkillLevel()); }},
    {"getuseprotectmagic", [](const TBasicObject& o) { return o.GetUseProtectMagic(); }},
    {"getcompletequest", [](const TBasicObject& o) { return to_string(o.GetCompleteQuest()); }},
    {"getcurrentquest", [](const TBasicObject& o) { return to_string(o.GetCurrentQuest()); }},
    {"getfirstquest", [](const TBasicObject& o) { return to_string(o.GetFirstQuest()); }},
};

// Which objects a word needs. Self is required for every query anyway, so GetQueryValue only has
// to tell Self from the other two, both of which need a sender. For a pair word the value also
// picks the object to ask.
enum class TAsks : uint8_t { Self, Sender, Both };

struct TQueryWord {
    const char* Word;
    TAsks Asks;
    std::string (*Ask)(const TQuery& q);
};

// Words with arguments, or without a matching twin for the other object. The mark in each row has
// to cover what its handler dereferences: a row marked Self that read q.Sender would follow a null
// pointer in an event without a sender.
const TQueryWord kQueryWords[] = {
    {"getposition", TAsks::Self, [](const TQuery& q) { return PositionText(*q.Self); }},
    {"getsenderposition", TAsks::Sender, [](const TQuery& q) { return PositionText(*q.Sender); }},
    {"getnearxy", TAsks::Self, [](const TQuery& q) { return q.Self->GetNearXY(q.Num(0), q.Num(1)); }},
    {"getmoveablexy", TAsks::Self, [](const TQuery& q) { return q.Self->GetMoveableXY(q.Num(0), q.Num(1)); }},
    {"findobjectbyname", TAsks::Self,
     [](const TQuery& q) { return to_string(q.Self->FindObjectByName(q.Line.Arg(0))); }},
    {"getdistance", TAsks::Both,
     [](const TQuery& q) {
         // Measured from the sender to self, so the row is marked Both and the query yields empty
         // text when there is no sender.
         return to_string(
             GetLargeLength(q.Sender->GetPosX(), q.Sender->GetPosY(), q.Self->GetPosX(), q.Self->GetPosY()));
     }},
    {"checkalivemopcount", TAsks::Self,
     [](const TQuery& q) { return to_string(q.Self->CheckAliveMopCount(q.Num(0), q.Line.Arg(1), q.Line.Arg(2))); }},
    {"getusercount", TAsks::Self, [](const TQuery& q) { return to_string(q.Self->GetUserCount(q.Num(0))); }},
    // Asks the map list, not an object (the call still needs a self, as every query does).
    {"checkobjectalive", TAsks::Self,
     [](const TQuery& q) {
         return TrueFalse(ManagerList->CheckObjectAlive(q.Line.Arg(0), q.Line.Arg(1), q.Line.Arg(2)));
     }},
    {"getsysteminfo", TAsks::Self, [](const TQuery& q) { return q.Self->ScriptGetSystemInfo(q.Line.Arg(0)); }},
    {"getsendertalent", TAsks::Sender, [](const TQuery& q) { return to_string(q.Sender->GetTalent()); }},
    {"getsendermagicskilllevel", TAsks::Sender,
     [](const TQuery& q) { return to_string(q.Sender->GetMagicSkillLevel(q.Line.Arg(0))); }},
    {"getsenderqueststr", TAsks::Sender, [](const TQuery& q) { return q.Sender->GetQuestStr(); }},
    {"getsenderitemexistence", TAsks::Sender,
     [](const TQuery& q) { return q.Sender->GetItemExistence(q.Line.Arg(0)); }},
    {"checkenoughspace", TAsks::Sender,
     [](const TQuery& q) { return q.Sender->CheckEnoughSpace(q.Line.ArgCount > 0 ? q.Num(0) : 1); }},
    {"getsenderjobkind", TAsks::Sender, [](const TQuery& q) { return to_string(q.Sender->GetJobKind()); }},
    {"getsenderjobgrade", TAsks::Sender, [](const TQuery& q) { return to_string(q.Sender->GetJobGrade()); }},
    {"getsenderitemcurdurability", TAsks::Sender,
     [](const TQuery& q) { return to_string(q.Sender->GetItemCurDurability(q.Num(0))); }},
    {"getsenderitemmaxdurability", TAsks::Sender,
     [](const TQuery& q) { return to_string(q.Sender->GetItemMaxDurability(q.Num(0))); }},
    {"getsenderwearitemname", TAsks::Sender, [](const TQuery& q) { return q.Sender->GetWearItemName(q.Num(0)); }},
    {"getsendermagiccountbyskill", TAsks::Sender,
     [](const TQuery& q) { return q.Sender->GetMagicCountBySkill(q.Num(0), q.Num(1)); }},
    {"getsenderrepairitem", TAsks::Sender,
     [](const TQuery& q) { return to_string(q.Sender->GetRepairItem(q.Num(0), q.Num(1))); }},
    {"getsenderitemcountbyname", TAsks::Sender,
     [](const TQuery& q) { return q.Sender->GetItemCountByName(q.Line.Arg(0)); }},
    {"checksenderpowerwearitem", TAsks::Sender,
     [](const TQuery& q) { return to_string(q.Sender->CheckPowerWearItem()); }},
    {"checksendercurusemagic", TAsks::Sender, [](const TQuery& q) { return q.Sender->CheckCurUseMagic(q.Num(0)); }},
    {"getsendercurpowerlevel", TAsks::Sender, [](const TQuery& q) { return q.Sender->GetCurPowerLevel(); }},
    {"getsendercurdurawatercase", TAsks::Sender,
     [](const TQuery& q) { return to_string(q.Sender->GetCurDuraWaterCase()); }},
    {"getremainmaptime", TAsks::Sender, [](const TQuery& q) { return q.Sender->GetRemainMapTime(q.Num(0), q.Num(1)); }},
    {"checkentermap", TAsks::Sender, [](const TQuery& q) { return q.Sender->CheckEnterMap(q.Num(0)); }},
};

// Exactly one of Pair and Word is set, and GetQueryValue tests Pair to choose how to call the
// handler. Both point into the constant tables above, so an entry owns nothing.
struct TQueryEntry {
    TAsks Asks;
    const TPairWord* Pair;  // one of these two
    const TQueryWord* Word;
};

// Finds a word through an index built on the first call and never changed or freed afterwards, so
// a returned pointer stays valid for the rest of the run. Letter case counts, and an unknown word
// gives null.
const TQueryEntry* FindQueryWord(std::string_view word) {
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string, TQueryEntry>;
        for (const auto& p : kPairWords) {
            const std::string plain = p.Word;
            m->emplace(plain, TQueryEntry{TAsks::Self, &p, nullptr});
            // For example "getname" loses "get" and becomes "getsendername".
            m->emplace("getsender" + plain.substr(3), TQueryEntry{TAsks::Sender, &p, nullptr});
        }
        // emplace keeps an entry that is already there, so a word listed here that a pair row also
        // produces would be ignored without notice.
        for (const auto& w : kQueryWords) m->emplace(w.Word, TQueryEntry{w.Asks, nullptr, &w});
        return m;
    }();
    auto it = index->find(std::string(word));
    return it == index->end() ? nullptr : &it->second;
}

}  // namespace

// Answers one query line for the running function: split it, look the word up, check that the
// needed objects exist, then call the handler. An unknown word or a missing sender gives the same
// empty text as a missing self, so a script cannot tell these cases apart.
std::string TScriptManager::GetQueryValue(std::string_view text) {
    // Outside an event, and in a map's timer, there is nobody to ask about.
    if (!currentSelf_) return {};
    // With true, the arguments end at the first empty word: "getnearxy 10 20" has two, while a
    // second blank after the 10 would leave only that one.
    const TPrintedLine line = SplitScriptLine(text, true);
    const TQueryEntry* entry = FindQueryWord(line.Word);
    if (!entry || (entry->Asks != TAsks::Self && !currentSender_)) return {};
    // Pair entries are registered as Self or Sender, never Both, so this choice is complete, and
    // the check above has already ruled out a null sender.
    if (entry->Pair) return entry->Pair->Ask(entry->Asks == TAsks::Self ? *currentSelf_ : *currentSender_);
    return entry->Word->Ask(TQuery{currentSelf_, currentSender_, line});
}
