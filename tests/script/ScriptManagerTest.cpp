/*
 * Exercises the script manager from loading a list of units to carrying out what a called function
 * printed. An event names a unit by number and a function by name; the function runs to its end,
 * and only then are its printed lines carried out for the objects of that call. The tests check
 * which calls are refused, that a failed call leaves no lines behind in the unit's output, and
 * that a map's event accepts other commands than an object's.
 */
#include "ScriptWorld.h"

#include "common/TestSupport.h"
#include "gamedata/svItem.h"
#include "platform/Random.h"
#include "world/ItemObj.h"

#include <gtest/gtest.h>

namespace {
using namespace scripttest;
using W = std::vector<std::string>;

// The smallest unit with a visible effect: if its event runs, one queued say appears in the work
// box.
const std::string kOk = UnitOf({Fn("onhear", "", "print('say ok 0');")});

// Units are found by number, so it matters which rows use one up. A has no file and takes none,
// making B 1 and C 2; D has a file that fails to load and still takes 3, so E is 4. F is refused,
// and the row without a name is skipped without a fault.
TEST(ScriptManagerLoad, RowsKeepTheirNumbersAfterAFailedUnitButShiftAfterAMissingFile) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    ClearDataFaults();
    dir.Write("Script/b.txt", UnitOf({Fn("onb", "", "")}));
    dir.Write("Script/C.TXT", UnitOf({Fn("onc", "", "")}));
    dir.Write("Script/bad.txt", "unit bad;\ninterface\n  function f(s: string): real;\nimplementation\nend.\n");
    dir.Write("Script/e.txt", UnitOf({Fn("one", "", "")}));
    // This file exists, so the row "../x" is turned down for leaving the script directory and not
    // merely because nothing was found.
    dir.Write("x", UnitOf({Fn("onx", "", "")}));
    dir.Write("Script/Script.SDB",
              "Name,FileName,\r\nA,missing.txt,\r\nB,b.txt,\r\nC,c.txt,\r\nD,bad.txt,\r\nE,e.txt,\r\nF,../x,\r\n"
              ",e.txt,\r\n");
    TScriptManager m;
    m.LoadFromFile(".\\Script\\Script.SDB");
    ASSERT_EQ(m.Count(), 4);
    EXPECT_EQ(m.CheckFunction(1, "OnB"), 1) << "B is unit 1 (A is missing)";
    EXPECT_EQ(m.CheckFunction(2, "onc"), 2) << "C is unit 2, its file found in any letter case";
    EXPECT_TRUE(m.Unit(3)->Functions.empty()) << "the broken unit keeps its number, empty";
    EXPECT_EQ(m.CheckFunction(4, "one"), 4) << "and the unit after it keeps its own";
    // 0 is the answer for "no such function", also for unit numbers below the first or past the
    // last.
    EXPECT_EQ(m.CheckFunction(0, "one"), 0);
    EXPECT_EQ(m.CheckFunction(5, "one"), 0);
    EXPECT_EQ(m.CheckFunction(2, "onb"), 0);
    const auto& faults = DataFaults();
    // Looks for a part of a message, so the checks do not depend on the order of the faults; the
    // count below makes sure there are no others.
    auto has = [&](std::string_view part) {
        for (const auto& f : faults)
            if (f.find(part) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has(".\\Script\\missing.txt Not Found"));
    EXPECT_TRUE(has(".\\Script\\bad.txt load failed: Interface: VariableType Expected buf real found"));
    EXPECT_TRUE(has(".\\Script\\../x refused"));
    EXPECT_EQ(faults.size(), 3u);

    // A list that is not there keeps what is loaded.
    m.LoadFromFile(".\\Script\\Other.SDB");
    EXPECT_EQ(m.Count(), 4);
    ClearDataFaults();
}

// Covers the ways a call can come to nothing: unit number too high or 0, unknown function, wrong
// number of arguments, and any one of three global lists missing.
TEST(ScriptManagerCall, NothingRunsWithoutTheListsOrAUnit) {
    ScriptWorld<> w;
    int32_t n = w.Bind(w.self, kOk);
    EXPECT_EQ(w.manager.CallEvent(w.self, nullptr, {""}, "onhear", n + 1), "");
    EXPECT_EQ(w.manager.CallEvent(w.self, nullptr, {""}, "onhear", 0), "");
    EXPECT_EQ(w.manager.CallEvent(w.self, nullptr, {""}, "nosuch", n), "");
    EXPECT_EQ(w.manager.CallEvent(w.self, nullptr, {"", ""}, "onhear", n), "") << "wrong argument count";
    {
        // Takes away this list alone and puts it back at the closing brace, so each block tests
        // one missing list with the other two present.
        ScopedGlobal<TGuildList> noGuilds(GuildList, nullptr);
        w.self->RunEvent(EV_ONHEAR, nullptr, "");
    }
    {
        ScopedGlobal<TUserList> noUsers(UserList, nullptr);
        w.self->RunEvent(EV_ONHEAR, nullptr, "");
    }
    {
        ScopedGlobal<TManagerList> noMaps(ManagerList, nullptr);
        w.self->RunEvent(EV_ONHEAR, nullptr, "");
    }
    EXPECT_EQ(w.self->WorkBox.Count(), 0u);
    // The same event once more with all lists back. That it now queues work proves the silence
    // above came from the missing lists and not from a broken unit.
    w.self->RunEvent(EV_ONHEAR, nullptr, "");
    EXPECT_EQ(Works(*w.self), W{"3/4/0 'ok'"});
}

TEST(ScriptManagerCall, DrainingRunsEveryLineOfTheCallWithItsOwnObjects) {
    // Only a blank separates words, and each single blank counts: "say  5" has an empty text and
    // the delay 5, and a leading blank makes the command word itself empty. Printing an integer
    // variable gives an empty line, which is passed over, and the commands after it still run.
    const struct {
        const char* name;
        std::string body;
        W works;
    } cases[] = {
        {"two commands", "print('say Hello_there 0'); print('attack 12345');", {"3/4/0 'Hello there'", "1/3/0 12345"}},
        {"an empty line between is skipped",
         "print('say Hello_there 0'); u := ''; print(u); print('attack 12345');",
         {"3/4/0 'Hello there'", "1/3/0 12345"}},
        {"an integer prints an empty line", "a := 5; print(a); print('attack 7');", {"1/3/0 7"}},
        {"unknown and wrongly cased words",
         "print('Say x 0'); print('ATTACK 1'); print('nosuch 1'); print(' say x');",
         {}},
        {"two blanks give an empty argument", "print('say  5');", {"3/4/5 ''"}},
        {"tab is no separator", "print('attack\t5');", {}},
    };
    for (const auto& c : cases) {
        ScriptWorld<> w;
        w.Bind(w.self, UnitOf({Fn("onhear", "a: integer; u: string;", c.body)}));
        w.self->RunEvent(EV_ONHEAR, w.sender, "");
        EXPECT_EQ(Works(*w.self), c.works) << c.name;
        EXPECT_EQ(w.sender->WorkBox.Count(), 0u) << c.name;
        EXPECT_TRUE(w.ContextIsClear()) << c.name;
        EXPECT_TRUE(w.manager.Unit(1)->Output.empty()) << c.name;
    }
}

// The heard text reaches the function as s and is put behind "say ". A line break or tab inside it
// does not start a new command, because one print is one line whatever it holds. Blanks travel as
// underscores: "hi attack 12345" goes in as "hi_attack_12345", stays a single argument and leaves
// the delay at 0.
TEST(ScriptManagerCall, PlayerWordsCannotAddCommands) {
    ScriptWorld<> w;
    w.Bind(w.self, UnitOf({Fn("onhear", "line: string;", "line := 'say ' + s; print(line);")}));
    w.self->RunEvent(EV_ONHEAR, w.sender, "hi\nattack\t12345");
    EXPECT_EQ(Works(*w.self), W{"3/4/0 'hi\nattack\t12345'"});
    // Works lists the whole box, so the first say has to go before the second event.
    w.self->WorkBox.Clear();
    w.self->RunEvent(EV_ONHEAR, w.sender, "hi attack 12345");
    EXPECT_EQ(Works(*w.self), W{"3/4/0 'hi attack 12345'"}) << "blanks arrive as _ and are blanks again in text";
}

// Two commands are printed before the division by zero, yet neither runs, because lines are
// carried out only after the function ends without an error.
TEST(ScriptManagerCall, ARunTimeErrorRunsNothingAndLeavesNothing) {
    ScriptWorld<> w;
    const std::string unit = UnitOf({Fn("onhear", "a, b, c: integer;",
                                        "print('say first 0'); print('attack 1'); a := 1; b := 0; c := a div b; "
                                        "print('say never 0');"),
                                     Fn("onleftclick", "", "result := 'clicked';")});
    w.Bind(w.self, unit);
    // The sender uses the same unit as self, so lines left in its output by the failed call would
    // turn up in this object's event.
    w.sender->SetScript(1);
    EXPECT_EQ(w.self->RunEvent(EV_ONHEAR, w.sender, ""), "");
    EXPECT_EQ(w.self->WorkBox.Count(), 0u);
    EXPECT_TRUE(w.ContextIsClear());
    EXPECT_TRUE(w.manager.Unit(1)->Output.empty());
    EXPECT_TRUE(w.log.Contains("Script run-time error u.onhear"));
    EXPECT_EQ(w.sender->RunEvent(EV_ONLEFTCLICK, w.self, ""), "clicked");
    EXPECT_EQ(w.sender->WorkBox.Count(), 0u) << "the broken call's lines do not run at the next event";
}

TEST(ScriptManagerMapEvent, OnlyCheckItemRegenActsAndQueriesAnswerNothing) {
    // Items and random source are declared before the world, so they are destroyed after it.
    // checkitemregen needs the item known by name, and the fixed seed makes the run repeatable.
    ScopedGlobal<TItemClass> items(ItemClass, std::make_unique<TItemClass>());
    items->LoadItemsFromBytes("Name,ViewName,Kind,\r\nSANSAM,Sansam,0,\r\n");
    ScopedRandomSource random(std::make_unique<Mt19937Source>(5));
    ScriptWorld<> w;
    // The say and selfkill lines must have no effect here, since a map's event obeys only
    // checkitemregen. callfunc answers with an empty text, which the function returns as its
    // result so that the test can read it.
    int32_t n = w.manager.AddUnitFromText(
        UnitOf({Fn("ontimer", "q, line: string;",
                   "print('checkitemregen SANSAM 90 170 4 3'); print('say x 0'); print('selfkill'); "
                   "q := callfunc('getname'); line := 'say ' + q; line := line + '|'; print(line); result := q;")}));
    w.map->SetScript(n);
    ASSERT_EQ(w.map->MapTimerScript, n);
    // One tick before the timer is due nothing may lie on the map; the next update, at 7000, is
    // the first to fire.
    w.map->Update(1000 + 5999);
    EXPECT_EQ(w.map->ItemList()->Count(), 0);
    w.map->Update(1000 + 6000);
    EXPECT_EQ(w.map->ItemList()->Count(), 4) << "max 3 with none lying places 4";
    EXPECT_EQ(w.self->WorkBox.Count(), 0u);
    EXPECT_TRUE(w.ContextIsClear());
    // Calls the function directly to get its result, which the timer does not hand out. This runs
    // checkitemregen again, but with four items lying and a maximum of 3 it adds none.
    EXPECT_EQ(w.manager.CallMapEvent(w.map, nullptr, {""}, "ontimer", n, nullptr), "");

    // Max 9 would place more, but the word is the map's: an object's event places nothing.
    w.Bind(w.self, UnitOf({Fn("onhear", "", "print('checkitemregen SANSAM 90 170 4 9');")}));
    w.self->RunEvent(EV_ONHEAR, nullptr, "");
    EXPECT_EQ(w.map->ItemList()->Count(), 4) << "four lying: neither call placed more";
}

}  // namespace
