/*
 * Feeds script command words through whole events and compares the outcome with a table. A row's
 * text becomes print statements in a one-function unit bound to self; RunEvent runs that function,
 * and the printed lines are then carried out as commands. The outcome is read from the slot calls
 * the probes record, from self's work box and, for some rows, from a check on the world. The other
 * tests cover an event fired inside another event of the same unit, and the limit on lines per
 * call.
 */
#include "ScriptWorld.h"

#include "frame/uUtil.h"
#include "world/Geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {
using namespace scripttest;
using W = std::vector<std::string>;
using World = ScriptWorld<RecordingProbe>;

// Who a word acts on: self, sender, both, or nothing an object event has.
enum Target { S, D, B, M };

// calls and works give the outcome for an event in which the word acts. Where it does not act the
// test expects both to be empty, so rows never spell that out.
struct CommandCase {
    const char* line;  // printed lines, cut at ";"
    Target target;
    W calls;  // slots reached, in order
    // For example "say Hello_there 5" is queued as 3/4/5 'Hello there': the underscore becomes a
    // blank and the last number becomes the delay.
    W works;  // self's work box afterwards
    // For words whose result shows in neither a slot call nor self's work box. It has to return
    // false when the word did not act, since the test compares its answer with that in both
    // directions.
    std::function<bool(World&)> effect = nullptr;
};

// Some numbers are narrowed on the way to a slot: tradewindow is given 300 and passes 44 (300 -
// 256), showeffect turns 258 into 2, while commandice keeps 300. Text that is no number gives 0,
// as x6 does. A row's text must hold no single quote, because the test places it inside a quoted
// print argument.
const CommandCase kCases[] = {
    // Works: kind / priority / delay and the arguments as queued.
    {"say Hello_there 5", S, {}, {"3/4/5 'Hello there'"}},
    {"attack 12345", S, {}, {"1/3/0 12345"}},
    {"selfkill", S, {}, {"5/0/0 ''"}},
    {"gotoxy 7 8", S, {}, {"2/0/0 7 8"}},
    {"changestate 3", S, {}, {"6/0/0 3"}},
    {"sendcentermsg Bob_X Hi_you", S, {}, {"7/3/0 'Bob_X' 'Hi you'"}},
    {"changesenderdynobjstate Door TRUE", S, {}, {"8/0/0 'Door' 'TRUE'"}},
    {"movespace Bob USER 2 30 40 50", S, {}, {"9/4/50 'Bob' 'USER' 2 30 40"}},
    {"setallowhitbytick TRUE 25", S, {}, {"12/4/25 'TRUE'"}},
    {"mapaddobjbytick 99 Wolf 10 11 2 3 true 60", S, {}, {"13/4/60 'Wolf' 10 11 2 3 'true'"}},
    // Slots and script commands of self.
    {"saybyname Bob USER Hi_there 7", S, {"SELF:SayByName(Bob,USER,Hi there,7)"}, {}},
    {"startwindow help_1 3", S, {"SELF:ShowWindow(SELF,help_1,3)"}, {}},
    {"tradewindow Bob 300", S, {"SELF:TradeWindow(Bob,44)"}, {}},
    {"setautomode", S, {"SELF:SetAutoMode()"}, {}},
    {"changecompletequest 5", S, {"SELF:ChangeCompleteQuest(5)"}, {}},
    {"changecurrentquest x6", S, {"SELF:ChangeCurrentQuest(0)"}, {}},
    {"changefirstquest -7", S, {"SELF:ChangeFirstQuest(-7)"}, {}},
    {"changedynobjstate Door true", S, {"SELF:ChangeDynObjState(Door,1)"}, {}},
    {"changedynobjstate Door yes", S, {"SELF:ChangeDynObjState(Door,0)"}, {}},
    {"selfchangedynobjstate TRUE", S, {"SELF:SelfChangeDynObjState(1)"}, {}},
    {"sendzoneeffectmsg Fire_ring", S, {"SELF:SendZoneEffectMsg(Fire_ring)"}, {}},
    {"directmovespace Bob USER 2 30 40", S, {"SELF:MoveSpace(Bob,USER,2,30,40)"}, {}},
    {"movespacebyname Bob USER 2 30 40 Carl NPC 9",
     S,
     {"SELF:MoveSpaceByName(Bob|USER|2|30|40|Carl|NPC|9||,Carl,NPC,9)"},
     {}},
    {"setallowhitbyname Wolf MONSTER TRUE", S, {"SELF:SetAllowHitByName(Wolf,MONSTER,TRUE)"}, {}},
    {"setallowhit false", S, {"SELF:SetAllowHit(false)"}, {}},
    {"setallowdelete MONSTER Wolf", S, {"SELF:SetAllowDelete(MONSTER,Wolf)"}, {}},
    {"showeffect 7 258", S, {"SELF:ShowEffect(7,2)"}, {}},
    {"commandice 300", S, {"SELF:CommandIce(300)"}, {}},
    {"commandicebyname Wolf MONSTER 300", S, {"SELF:CommandIceByName(Wolf,MONSTER,300)"}, {}},
    {"questcomplete Bob Q_1", S, {"SELF:QuestComplete(Bob,Q_1)"}, {}},
    {"say a 0;clearworkbox;attack 3", S, {}, {"1/3/0 3"}},
    {"mapregen 1", S, {}, {}, [](World& w) { return w.map->RegenPending(); }},
    {"bopickbymapname Map1 true", S, {}, {}, [](World& w) { return w.map->boPick == 1; }},
    // These reach lists this world leaves empty (players, monsters, NPCs): nothing to see.
    {"sendnoticemsgformapuser 1 Welcome_A 0", S, {}, {}},
    {"regen Wolf MONSTER", S, {}, {}},
    {"mapregenbyname 1 USER Bob", S, {}, {}},
    {"mapdelobjbyname MONSTER Wolf", S, {}, {}},
    {"mapaddobjbyname MONSTER Wolf 10 11 2 3 true", S, {}, {}},
    {"sendsound 7.wav 1", S, {}, {}},
    {"boiceallbyname Wolf MONSTER true", S, {}, {}},
    {"bohitallbyname Wolf MONSTER true", S, {}, {}},
    // Sender words.
    {"sendsendertopmsg Hello_all", D, {}, {}},
    {"showwindow help 2", D, {"SENDER:ShowWindow(SELF,help,2)"}, {}},
    {"logitemwindow", D, {"SENDER:LogItemWindow(SELF)"}, {}},
    {"putsendermagicitem Potion:3 Elder 4", D, {"SENDER:PutMagicItem(Potion:3,Elder,4)"}, {}},
    {"getsenderitem Potion:2", D, {"SENDER:GetItem(Potion:2)"}, {}},
    {"getsenderallitem Potion", D, {"SENDER:GetAllItem(Potion)"}, {}},
    {"deletequestitem", D, {"SENDER:DeleteQuestItem()"}, {}},
    {"changesendercompletequest 1", D, {"SENDER:ChangeCompleteQuest(1)"}, {}},
    {"changesendercurrentquest 2", D, {"SENDER:ChangeCurrentQuest(2)"}, {}},
    {"changesenderqueststr a_b", D, {"SENDER:ChangeQuestStr(a_b)"}, {}},
    {"changesenderfirstquest 3", D, {"SENDER:ChangeFirstQuest(3)"}, {}},
    {"sendsenderchatmessage Quest_done 15", D, {"SENDER:SendChatMessage(Quest done,15)"}, {}},
    {"senditemmoveinfo x_y", D, {"SENDER:SendItemMoveInfo(x_y)"}, {}},
    {"setsenderjobkind 2", D, {"SENDER:SetJobKind(2)"}, {}},
    {"setsendervirtueman", D, {"SENDER:SetVirtueMan()"}, {}},
    {"sendersmeltitem a_1", D, {"SENDER:SmeltItem(a_1)"}, {}},
    {"sendersmeltitem2 b", D, {"SENDER:SmeltItem2(b)"}, {}},
    {"changesendercurdurabyname Sword 50", D, {"SENDER:ChangeCurDuraByName(Sword,50)"}, {}},
    {"boMapEnter 1 true", D, {"SENDER:BoMapEnter(1,true)"}, {}},
    {"decreasePrisonTime 5", D, {"SENDER:DecreasePrisonTime(5)"}, {}},
    {"senderrefill", D, {}, {}, [](World& w) { return w.self->CountOf(FM_REFILL) == 1; }},
    // Both.
    {"returndamage 50 20", B, {"SENDER:GetMaxLife()"}, {}},
    {"reposition",
     B,
     {},
     {},
     [](World& w) {
         // x and y receive the spot where the sender should now stand. In the run without a sender
         // this check has to come out false, so x != 125 rejects an expected spot in the same
         // column as the first point passed in.
         uint16_t x = 0, y = 0;
         GetApproachPoint2(125, 45, 120, 45, x, y);
         return w.sender->GetPosX() == x && w.sender->GetPosY() == y && x != 125;
     }},
    // The map's word does nothing in an object's event.
    {"checkitemregen SANSAM 90 170 4 3", M, {}, {}},
    // Exact case only, and nothing but the blank separates.
    {"Say x 0", M, {}, {}},
    {"bomapenter 1 true", M, {}, {}},
    {"BoMapEnter 1 true", M, {}, {}},
    {"decreaseprisontime 5", M, {}, {}},
    {"setautomode\tx", M, {}, {}},
};

// Splits a row at each ";". The piece is stored before the rest is tested, so a text without ";"
// gives one line and a trailing ";" adds no empty one.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> v;
    for (;;) {
        auto [line, rest] = SplitAtChar(text, ';');
        v.emplace_back(line);
        if (rest.empty()) return v;
        text = rest;
    }
}

// Runs each row twice, with and without a sender, in a new world each time, so no queued work or
// recorded call carries over from one run to the next.
TEST(ScriptCommands, EveryWordOnItsObjectWithItsArguments) {
    for (const auto& c : kCases) {
        for (bool withSender : {true, false}) {
            World w;
            std::string body;
            // One print per command: "say a 0;clearworkbox;attack 3" gives three prints in one
            // call. Only the attack is left in the box, which shows that the commands run in
            // printed order.
            for (const auto& l : Lines(c.line)) body += "print('" + l + "');";
            w.Bind(w.self, UnitOf({Fn("onhear", "", body)}));
            w.self->RunEvent(EV_ONHEAR, withSender ? w.sender : nullptr, "");
            // S words act in both runs. D and B words both need a sender, so B counts as not
            // acting at all when there is none, even for its part on self. M words act in neither
            // run.
            const bool acts = c.target == S || (withSender && c.target != M);
            const std::string where = std::string(c.line) + (withSender ? "" : " (no sender)");
            EXPECT_EQ(w.calls, acts ? c.calls : W{}) << where;
            EXPECT_EQ(Works(*w.self), acts ? c.works : W{}) << where;
            // Holds for sender words too: what they do reaches the sender through slots, never as
            // queued work.
            EXPECT_EQ(w.sender->WorkBox.Count(), 0u) << where;
            if (c.effect) {
                EXPECT_EQ(c.effect(w), acts) << where;
            }
        }
    }
}

// Counts the distinct words used in the table above, so it guards the coverage of the rows. A new
// command needs a row of its own and a higher count here.
TEST(ScriptCommands, TheTableHoldsSixtyThreeWordsAndTheMapWord) {
    std::vector<std::string> words;
    for (const auto& c : kCases) {
        for (const auto& l : Lines(c.line)) {
            std::string word(SplitScriptLine(l, false).Word);
            // M rows mostly hold misspelt words that must not count; checkitemregen is the one
            // real command among them. Words with two rows, such as say and changedynobjstate, are
            // added once.
            if (c.target != M || word == "checkitemregen")
                if (std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
        }
    }
    EXPECT_EQ(words.size(), 64u);
}

// A self whose ice slot fires an event of the same unit in another object, synchronously.
class Nester : public RecordingProbe {
public:
    using RecordingProbe::RecordingProbe;
    // The call is recorded before the inner event starts, so it stays first in the list of calls.
    // With other unset this is a plain probe, which also stops the third object from nesting
    // further.
    void CommandIce(int32_t ticks) override {
        RecordingProbe::CommandIce(ticks);
        if (other) other->RunEvent(EV_ONLEFTCLICK, this, "");
    }
    TBasicObject* other = nullptr;
};

// Both functions belong to one unit and so share its output. The inner event starts while the
// first of three outer lines is being carried out, with two still waiting: "say inner 0" must go
// to the third object, "say outer 0" to self, and the window must still go to the outer sender.
TEST(ScriptCommands, AnInnerEventOfTheSameUnitTakesNoneOfTheOuterLines) {
    ScriptWorld<Nester> w;
    Nester* third = w.Add(5003, 118, 45, "THIRD");
    const int32_t n = w.Bind(w.self, UnitOf({Fn("onhear", "",
                                                "print('commandice 5'); print('say outer 0'); "
                                                "print('showwindow help 1');"),
                                             Fn("onleftclick", "", "print('say inner 0');")}));
    // Same unit number as self; with a unit of its own the third object would not touch the shared
    // output.
    third->SetScript(n);
    w.self->other = third;
    w.self->RunEvent(EV_ONHEAR, w.sender, "");
    EXPECT_EQ(Works(*w.self), W{"3/4/0 'outer'"});
    EXPECT_EQ(Works(*third), W{"3/4/0 'inner'"});
    EXPECT_EQ(w.calls, (W{"SELF:CommandIce(5)", "SENDER:ShowWindow(SELF,help,1)"}))
        << "the window still names this call's self after the inner event ended";
    EXPECT_TRUE(w.ContextIsClear());
}

// setautomode is printed because it leaves one recorded call per line carried out, so the number
// of calls is the number of lines that got through: 1000 of 1500.
TEST(ScriptCommands, APrintFloodIsCutAtAThousandLines) {
    World w;
    w.Bind(w.self, UnitOf({Fn("onhear", "i, n: integer;", "n := 1500; for i := 1 to n do print('setautomode');")}));
    w.self->RunEvent(EV_ONHEAR, nullptr, "");
    EXPECT_EQ(w.calls.size(), TScriptManager::kMaxLinesPerCall);
    // The 500 surplus lines must be gone, not kept for the unit's next event.
    EXPECT_TRUE(w.manager.Unit(1)->Output.empty());
    EXPECT_TRUE(w.log.Contains("printed 1500 lines; those past 1000 are dropped"));
}

}  // namespace
