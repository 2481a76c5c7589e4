/*
 * Sends query lines through script events and checks both the text that comes back and the slots
 * that were called for it. Ask binds a one-line script to the self object and fires its hear
 * event; the script hands the line to callfunc, and the answer returns as the result of the event.
 * The probes log into w.calls, which Ask empties before each event, so the log holds the calls of
 * one query. The last two tests cover the edges of an event: no answers outside it, and nothing
 * left behind when a slot throws.
 */
#include "ScriptWorld.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {
using namespace scripttest;
using W = std::vector<std::string>;
using World = ScriptWorld<RecordingProbe>;

// Tells the table loop when a row may answer. S rows need self alone, while D and B rows must stay
// silent without a sender. B marks getdistance, which measures between the two objects: 125 - 120
// = 5.
enum Target { S, D, B };

// Asks one query line inside an event of self (with or without the sender).
std::string Ask(World& w, const std::string& query, bool withSender) {
    // The query is pasted between single quotes in the script source, so it must not contain a
    // quote itself, and it has to fit the 64 characters that the script reader takes into one
    // literal.
    w.Bind(w.self, UnitOf({Fn("onhear", "q: string;", "q := callfunc('" + query + "'); result := q;")}));
    // Cleared after the binding and right before the event, so that neither an earlier query nor
    // the binding can add lines to the comparison.
    w.calls.clear();
    return w.self->RunEvent(EV_ONHEAR, withSender ? w.sender : nullptr, "");
}

// Self (id 5001) answers slot x 1000 + 1, the sender (5002) slot x 1000 + 2.
TEST(ScriptQueries, EveryPairWordAsksSelfOrTheSender) {
    const struct {
        const char* word;
        const char* slot;
        int32_t number;  // slot number; -1 for a text slot
    } pairs[] = {
        {"getage", "GetAge", 1},
        {"getsex", "GetSex", 2},
        {"getmaxlife", "GetMaxLife", 10},
        {"getmaxinpower", "GetMaxInPower", 11},
        {"getmaxoutpower", "GetMaxOutPower", 12},
        {"getmaxmagic", "GetMaxMagic", 13},
        {"getlife", "GetLife", 14},
        {"getheadlife", "GetHeadLife", 15},
        {"getarmlife", "GetArmLife", 16},
        {"getleglife", "GetLegLife", 17},
        {"getpower", "GetPower", 18},
        {"getinpower", "GetInPower", 19},
        {"getoutpower", "GetOutPower", 20},
        {"getmagic", "GetMagic", 21},
        {"getvirtue", "GetVirtue", 22},
        {"getmovespeed", "GetMoveSpeed", 24},
        {"getuseattackmagic", "GetUseAttackMagic", -25},
        {"getuseattackskilllevel", "GetUseAttackSkillLevel", 26},
        {"getuseprotectmagic", "GetUseProtectMagic", -29},
        {"getcompletequest", "GetCompleteQuest", 31},
        {"getcurrentquest", "GetCurrentQuest", 32},
        {"getfirstquest", "GetFirstQuest", 34},
    };
    World w;
    for (const auto& p : pairs) {
        // Replaces the leading "get" with "getsender", so "getage" becomes "getsenderage". Each
        // word in the table has to start with these three letters.
        const std::string plain = p.word, sender = "getsender" + plain.substr(3);
        // A negative number marks a text slot, and its absolute value is the slot number: -25
        // expects "SELF.25", while 26 expects 26 * 1000 + 1 = 26001 from self.
        auto expect = [&](const char* who, int digit) {
            return p.number < 0 ? std::string(who) + "." + std::to_string(-p.number)
                                : std::to_string(p.number * 1000 + digit);
        };
        EXPECT_EQ(Ask(w, plain, true), expect("SELF", 1)) << plain;
        EXPECT_EQ(w.calls, W{std::string("SELF:") + p.slot + "()"}) << plain;
        EXPECT_EQ(Ask(w, sender, true), expect("SENDER", 2)) << sender;
        EXPECT_EQ(w.calls, W{std::string("SENDER:") + p.slot + "()"}) << sender;
        EXPECT_EQ(Ask(w, plain, false), expect("SELF", 1)) << plain << " without a sender";
        // Without a sender the word must give an empty answer and call no slot. If it fell back to
        // self, the log check on the next line would show it.
        EXPECT_EQ(Ask(w, sender, false), "") << sender << " without a sender";
        EXPECT_TRUE(w.calls.empty()) << sender;
    }
    // The pairs whose base answers are real.
    const struct {
        const char* word;
        std::string self, sender;
    } real[] = {
        {"getname", "SELF", "SENDER"},
        {"getid", "5001", "5002"},
        {"getserverid", "1", "1"},
        {"getmapname", "Map1", "Map1"},
        {"getrace", std::to_string(RACE_MONSTER), std::to_string(RACE_USER)},
    };
    // These slots aren't overridden by the probe and leave no log lines, so only the answers are
    // compared.
    for (const auto& r : real) {
        const std::string plain = r.word, sender = "getsender" + plain.substr(3);
        EXPECT_EQ(Ask(w, plain, true), r.self) << plain;
        EXPECT_EQ(Ask(w, sender, true), r.sender) << sender;
        EXPECT_EQ(Ask(w, sender, false), "") << sender;
    }
}

TEST(ScriptQueries, EverySingleWordWithItsArguments) {
    // The checkenoughspace rows pin how its amount is read: without one it is 1, a second blank
    // before the 3 also gives 1, and a text that is no number gives 0.
    const struct {
        const char* line;
        Target target;
        std::string answer;
        W calls;
    } cases[] = {
        {"getposition", S, "120_45", {}},
        {"getsenderposition", D, "125_45", {}},
        {"getnearxy 130 50", S, "130_50", {}},
        {"getmoveablexy 130 50", S, "true", {}},
        {"getmoveablexy 500 50", S, "false", {}},
        {"findobjectbyname SENDER", S, "5002", {}},
        {"findobjectbyname NOBODY", S, "0", {}},
        {"getdistance", B, "5", {}},
        {"checkalivemopcount 1 MONSTER Wolf", S, "0", {}},
        {"getusercount 1", S, "0", {}},
        {"checkobjectalive Map1 MONSTER Wolf", S, "false", {}},
        {"getsysteminfo getbestguild", S, "", {}},
        {"getsendertalent", D, "23002", {"SENDER:GetTalent()"}},
        {"getsendermagicskilllevel Fist_Art", D, "28002", {"SENDER:GetMagicSkillLevel(Fist_Art)"}},
        {"getsenderqueststr", D, "SENDER.33", {"SENDER:GetQuestStr()"}},
        {"getsenderitemexistence Potion:2", D, "SENDER.35", {"SENDER:GetItemExistence(Potion:2)"}},
        {"checkenoughspace", D, "SENDER.36", {"SENDER:CheckEnoughSpace(1)"}},
        {"checkenoughspace 3", D, "SENDER.36", {"SENDER:CheckEnoughSpace(3)"}},
        {"checkenoughspace  3", D, "SENDER.36", {"SENDER:CheckEnoughSpace(1)"}},
        {"checkenoughspace x", D, "SENDER.36", {"SENDER:CheckEnoughSpace(0)"}},
        {"getsenderjobkind", D, std::to_string(uint8_t(39002)), {"SENDER:GetJobKind()"}},
        {"getsenderjobgrade", D, std::to_string(uint8_t(40002)), {"SENDER:GetJobGrade()"}},
        {"getsenderitemcurdurability 3", D, "42002", {"SENDER:GetItemCurDurability(3)"}},
        {"getsenderitemmaxdurability 4", D, "43002", {"SENDER:GetItemMaxDurability(4)"}},
        {"getsenderwearitemname 5", D, "SENDER.44", {"SENDER:GetWearItemName(5)"}},
        {"getsendermagiccountbyskill 1 2", D, "SENDER.45", {"SENDER:GetMagicCountBySkill(1,2)"}},
        {"getsenderrepairitem 7 8", D, "46002", {"SENDER:GetRepairItem(7,8)"}},
        {"getsenderitemcountbyname Potion", D, "SENDER.47", {"SENDER:GetItemCountByName(Potion)"}},
        {"checksenderpowerwearitem", D, "48002", {"SENDER:CheckPowerWearItem()"}},
        {"checksendercurusemagic 2", D, "SENDER.49", {"SENDER:CheckCurUseMagic(2)"}},
        {"getsendercurpowerlevel", D, "SENDER.50", {"SENDER:GetCurPowerLevel()"}},
        {"getsendercurdurawatercase", D, "51002", {"SENDER:GetCurDuraWaterCase()"}},
        {"getremainmaptime 5 0", D, "true", {}},
        {"checkentermap 1", D, "true", {}},
        {"checkentermap 9", D, "false", {}},
        // Exact lower case, and only the blank separates.
        {"GetName", S, "", {}},
        {"getName", S, "", {}},
        {"getid\t", S, "", {}},
        {"getsendertalent\n", S, "", {}},
    };
    for (const auto& c : cases) {
        // A new world for each row keeps whatever one query changes from reaching the next row.
        World w;
        for (bool withSender : {true, false}) {
            const bool asks = c.target == S || withSender;
            const std::string where = std::string(c.line) + (withSender ? "" : " (no sender)");
            EXPECT_EQ(Ask(w, c.line, withSender), asks ? c.answer : "") << where;
            // The whole log is compared, so a query that answers correctly but also asks another
            // slot still fails.
            EXPECT_EQ(w.calls, asks ? c.calls : W{}) << where;
        }
    }
}

// Asks once before any event has run and once after one has ended, so the context has to be
// missing at the start and also be taken away again.
TEST(ScriptQueries, NothingAnswersOutsideAnEvent) {
    World w;
    EXPECT_EQ(w.manager.GetQueryValue("getposition"), "");
    Ask(w, "getname", true);
    EXPECT_EQ(w.manager.GetQueryValue("getname"), "") << "after the event";
}

// An object whose answer fails: the failure is the firing code's, and the call leaves
// neither its printed lines nor its context behind.
class Failing : public RecordingProbe {
public:
    using RecordingProbe::RecordingProbe;
    int32_t GetAge() const override { throw std::runtime_error("broken age"); }
};

TEST(ScriptQueries, AFailingSlotLeavesNoLinesAndNoContext) {
    ScriptWorld<Failing> w;
    // The print comes before the failing query, so a line is already waiting when the exception is
    // thrown. Without it, the check for empty output would pass even if nothing were cleaned up.
    w.Bind(w.self, UnitOf({Fn("onhear", "q: string;", "print('say early 0'); q := callfunc('getage');")}));
    EXPECT_THROW(w.self->RunEvent(EV_ONHEAR, w.sender, ""), std::runtime_error);
    EXPECT_TRUE(w.manager.Unit(1)->Output.empty());
    EXPECT_TRUE(w.ContextIsClear());
    // The line printed before the failure must not have reached the work box of self either.
    EXPECT_EQ(w.self->WorkBox.Count(), 0u);
}

}  // namespace
