/*
 * Runs whole scripts and compares the text that each call returns. RunBody wraps a list of
 * statements into a unit with one function and calls it, which serves the large result table. The
 * other tests load units of their own, because they also look at what a call leaves in the unit:
 * output lines, the argument stack and variables shared between calls. The line budget, the call
 * depth and the random source lie outside the unit, so tests that change them hold a scoped object
 * while they run.
 */
#include "ScriptTestUtil.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"
#include "platform/Cp949.h"
#include "platform/Random.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

namespace {
using namespace scripttest;
using V = std::vector<std::string>;

// These names are declared for each body in the result table, so a row can use them at once. The
// parameter s isn't among them; it comes with the function that UnitWithBody puts around the body.
const char* kLocals = "a, b, c, i, j: integer; u, v, w, sep: string; f, g: boolean;";

// Loads a new unit for each call, so no variable or printed line of one row can reach the next.
// The function that UnitWithBody creates is called t, and arg becomes its one argument.
std::string RunBody(const std::string& body, const std::string& arg = "") {
    auto unit = LoadUnit(UnitWithBody(kLocals, body));
    return unit->CallFunction("t", {arg});
}

// In the gettoken rows the part before the first separator goes into the second argument and the
// rest is the result: 'a,b,c' gives v = 'a' and w = 'b,c', joined as "a|b,c". Without a separator
// in the text, v gets all of it and the result is empty. The joined texts show the size limit: 40
// + 40 characters are cut to 64.
TEST(ScriptRun, ResultsTable) {
    ScopedLogCapture log;
    // Two Korean characters make four bytes in CP949, which is the length the table expects. Their
    // first byte lies above 'z' only when bytes are compared as unsigned values.
    const std::string k = K("가나");
    // Integers wrap at 32 bits: 100000 * 100000 = 10000000000, and taking off 2 * 4294967296
    // leaves 1410065408. Division cuts toward zero, so -7 div 2 is -3, and mod takes the sign of
    // the left operand, so -7 mod 2 is -1. The rows that divide the smallest integer by -1 matter
    // because that quotient doesn't fit into 32 bits, and plain C++ division has no defined result
    // for it.
    const struct {
        // A for loop runs its body before it compares with the limit, and it leaves the variable
        // one step further. From 1 to 3 it ends with i = 4. From 5 to 1 the body still runs once,
        // so a = 1 and i = 6, which the row joins to "16". An assignment between types converts
        // nothing: an integer moved to a string leaves it empty, and only inttostr and strtoint
        // carry the value across.
        std::string body, result;
    } cases[] = {
        // arithmetic and 32-bit wrapping
        {"a := 7; b := 2; c := a + b; result := c;", "9"},
        {"a := 2147483647; b := 1; c := a + b; result := c;", "-2147483648"},
        {"a := 0; b := 2147483647; a := a - b; b := 2; a := a - b; result := a;", "2147483647"},
        {"a := 65536; c := a * a; result := c;", "0"},
        {"a := 100000; c := a * a; result := c;", "1410065408"},
        {"a := 0 - 7; b := 2; c := a div b; result := c;", "-3"},
        {"a := 0 - 7; b := 2; c := a mod b; result := c;", "-1"},
        {"a := 7; b := 0 - 2; c := a mod b; result := c;", "1"},
        {"a := 0 - 2147483647; dec(a); b := 0 - 1; c := a div b; result := c;", "-2147483648"},
        {"a := 0 - 2147483647; dec(a); b := 0 - 1; c := a mod b; result := c;", "0"},
        {"a := 0 - 2147483647; dec(a); dec(a); result := a;", "2147483647"},
        {"a := 2147483647; inc(a); result := a;", "-2147483648"},
        // comparisons by the left operand's type
        {"a := 0 - 1; b := 1; f := a < b; result := f;", "true"},
        {"a := 3; b := 3; f := a >= b; result := f;", "true"},
        {"a := 3; b := 4; f := a <= b; result := f;", "true"},
        {"a := 3; b := 4; f := a <> b; result := f;", "true"},
        {"u := 'abc'; v := 'abd'; f := u < v; result := f;", "true"},
        {"u := 'abc'; v := 'ab'; f := u > v; result := f;", "true"},
        {"u := 'ab'; v := 'abc'; f := u = v; result := f;", "false"},
        {"u := 'abc'; v := 'ABC'; f := u <> v; result := f;", "true"},
        {"u := '" + k + "'; v := 'z'; f := u > v; result := f;", "true"},  // bytes compare unsigned
        {"f := true; g := false; f := f > g; result := f;", "true"},
        // moves copy the field of the target's type
        {"a := 5; u := a; result := u;", ""},
        {"u := '5'; a := u; result := a;", "0"},
        // string joins and the 64-byte cut
        {"u := 'abc'; v := 'def'; u := u + v; result := u;", "abcdef"},
        {"u := '0123456789012345678901234567890123456789'; u := u + u; a := length(u); result := a;", "64"},
        {"u := '0123456789012345678901234567890123456789'; u := u + u; result := u;",
         "0123456789012345678901234567890123456789012345678901234567890123"},
        {"u := 'Hello World'; result := u;", "Hello World"},
        // token built-ins
        {"u := 'a,b,c'; sep := ','; w := gettoken(u, v, sep); u := v + '|'; u := u + w; result := u;", "a|b,c"},
        {"u := 'abc'; sep := ','; w := gettoken(u, v, sep); u := v + '|'; u := u + w; result := u;", "abc|"},
        {"u := 'p,q'; sep := ','; u := gettoken(u, v, sep); result := u;", "q"},
        {"u := 'ab'; sep := ''; w := gettoken(u, v, sep); result := v;", "ab"},
        {"u := 'A'; v := 'a'; f := comparestr(u, v); result := f;", "false"},
        {"u := 'a'; v := 'a'; f := comparestr(u, v); result := f;", "true"},
        {"a := 0 - 42; u := inttostr(a); result := u;", "-42"},
        {"u := '123'; a := strtoint(u); result := a;", "123"},
        {"u := '-8'; a := strtoint(u); result := a;", "-8"},
        {"u := ' 5'; a := strtoint(u); result := a;", "0"},
        {"u := '12a'; a := strtoint(u); result := a;", "0"},
        {"u := '" + k + "'; a := length(u); result := a;", "4"},
        {"a := 1; b := random(a); result := b;", "0"},
        {"a := 0; b := random(a); result := b;", "0"},
        {"a := 0 - 5; b := random(a); result := b;", "0"},
        // if and for forms
        {"a := 1; b := 2; if a < b then begin a := 10; b := 20; end; c := a + b; result := c;", "30"},
        {"a := 1; b := 2; if a > b then begin a := 10; b := 20; end; c := a + b; result := c;", "3"},
        {"a := 1; f := true; if f then a := 2; result := a;", "2"},
        {"a := 1; b := 1; if a + b + c then a := 2; result := a;", "1"},
        {"a := 0; for i := 1 to 10 do a := a + i; result := a;", "55"},
        {"a := 0; for i := 1 to 3 do inc(a); result := i;", "4"},
        {"a := 0; for i := 5 to 1 do inc(a); u := inttostr(a); v := inttostr(i); u := u + v; result := u;", "16"},
        {"c := 0; for i := 1 to 3 do for j := 1 to 4 do inc(c); result := c;", "12"},
        // results: type of the last variable given to result, none at all, exit
        {"a := 1; result := a; exit; a := 2; result := a;", "1"},
        {"a := 1;", ""},
        {"u := 'x'; result := u; a := 3; result := a;", "3"},
        // the event argument
        {"result := s;", "Hello_World"},
    };
    // Every row gets the same argument, but only the last one reads it, where the blank comes back
    // as an underscore.
    for (const auto& c : cases) EXPECT_EQ(RunBody(c.body, "Hello World"), c.result) << c.body;
}

TEST(ScriptRun, EventArgumentsOnlyTurnBlanksIntoUnderscores) {
    auto unit = LoadUnit(UnitWithBody("", "result := s;"));
    EXPECT_EQ(unit->CallFunction("t", {"hi\nattack\t12345 x"}), "hi\nattack\t12345_x");
    // 70 characters are cut to 64, the same limit that string variables have.
    EXPECT_EQ(unit->CallFunction("t", {std::string(70, 'q')}), std::string(64, 'q'));
    // The function is found whatever the case of the name given by the caller.
    EXPECT_EQ(unit->CallFunction("T", {"a"}), "a");
    // No argument or two for a function with one parameter, like an unknown function name, give an
    // empty result and no exception.
    EXPECT_EQ(unit->CallFunction("t", {}), "");
    EXPECT_EQ(unit->CallFunction("t", {"a", "b"}), "");
    EXPECT_EQ(unit->CallFunction("nosuch", {"a"}), "");
}

TEST(ScriptRun, IntegerAndBooleanParameters) {
    ScopedLogCapture log;
    auto unit = LoadUnit(
        "unit t; interface implementation\n"
        "function n(k: integer): string; begin result := k; end;\n"
        "function b(k: boolean): string; begin result := k; end;\n"
        "end.");
    const struct {
        std::string arg, result;
    } good[] = {{"5", "5"}, {"-5", "-5"}, {"+7", "7"}, {"2147483647", "2147483647"}, {"-2147483648", "-2147483648"}};
    for (const auto& c : good) EXPECT_EQ(unit->CallFunction("n", {c.arg}), c.result) << c.arg;
    // Here a text that isn't a whole 32-bit number is an error, while strtoint inside a script
    // answers 0 for it. 2147483648 is one more than the largest value, and blanks on either side
    // aren't trimmed.
    for (const char* bad : {"", "12a", " 5", "5 ", "2147483648", "-", "9_5_7"}) {
        EXPECT_THROW(unit->CallFunction("n", {bad}), EScriptRunError) << bad;
        // The failure happens while an argument is being converted, so this checks that no part of
        // the argument list stays behind for the next call.
        EXPECT_TRUE(unit->ArgumentStack.empty());
    }
    EXPECT_TRUE(log.Contains("Script run-time error t.n: '12a' is not a valid integer value"));
    // The same error again and again is logged ten times, then once in a thousand.
    log.Clear();
    // The seven bad values above were errors 1 to 7, and clearing the captured log doesn't reset
    // that counter. These calls are therefore errors 8 to 2007. Adding a value to the list above
    // changes the 3 in the sum below.
    for (int i = 0; i < 2000; ++i) EXPECT_THROW(unit->CallFunction("n", {"x"}), EScriptRunError);
    EXPECT_EQ(log.Count("Script run-time error t.n:"), 3u + 2u);  // errors 8 to 10, 1000 and 2000
    EXPECT_TRUE(log.Contains("(1000 times)"));
    // A boolean parameter keeps its previous value whatever the text.
    EXPECT_EQ(unit->CallFunction("b", {"true"}), "false");
}

TEST(ScriptRun, PrintAndQueries) {
    struct Answers : TScriptQueryHandler {
        V asked;
        // Stores each line as a string of its own, since the view may not outlive the call. The
        // line "long" gets 80 characters, more than a script string can hold.
        std::string GetQueryValue(std::string_view line) override {
            asked.emplace_back(line);
            if (line == "long") return std::string(80, 'L');
            return "answer to " + std::string(line);
        }
    } answers;
    auto unit = LoadUnit(UnitWithBody("u, v: string;",
                                      "print('say Hello 0'); u := callfunc('getname'); print(u); "
                                      "v := 'long'; u := callfunc(v); result := u;"));
    EXPECT_EQ(unit->CallFunction("t", {""}), "");  // no handler: every answer is empty
    // The call without a handler has printed too, so its lines are dropped here and the reads
    // below see only those of the second call.
    unit->Output.clear();
    // The unit is given the address of the handler. answers is declared before the unit and is
    // therefore destroyed after it, so the address stays valid for as long as the unit exists.
    unit->SetQueryHandler(&answers);
    EXPECT_EQ(unit->CallFunction("t", {""}), std::string(64, 'L'));
    EXPECT_EQ(answers.asked, (V{"getname", "long"}));
    // Printed lines come back oldest first, each read takes one away, and an empty text means that
    // none is left.
    EXPECT_EQ(unit->GetPrintLine(), "say Hello 0");
    EXPECT_EQ(unit->GetPrintLine(), "answer to getname");
    EXPECT_EQ(unit->GetPrintLine(), "");
}

TEST(ScriptRun, RandomDrawsThroughTheProcessGenerator) {
    struct Fixed : RandomSource {
        // Each draw gives 7, so the results can be worked out as remainders: 7 mod 10 = 7 and 7
        // mod 5 = 2.
        uint32_t NextU32() override { return 7; }
    };
    ScopedRandomSource src(std::make_unique<Fixed>());
    EXPECT_EQ(RunBody("a := 10; b := random(a); result := b;"), "7");
    EXPECT_EQ(RunBody("a := 5; b := random(a); result := b;"), "2");
}

// Calls: arguments are copied into the parameters (which take their type), results come
// back by the callee's declared type, and every run of a recursion shares the variables.
const char* kCallUnit =
    "unit c;\n"
    "interface\n"
    "  procedure inc(i: integer);\n"
    "  procedure countdown(k: integer);\n"
    "  procedure two(a, b: integer);\n"
    "  function asstring(k: integer): string;\n"
    "  function deep(s: string): string;\n"
    "  procedure cmp(k: integer);\n"
    "var calls, last, x, y: integer; t: string; flag: boolean; odd: word;\n"
    "implementation\n"
    "procedure countdown(k: integer);\n"
    "var one: integer;\n"
    "begin\n"
    "  inc(calls); one := 1;\n"
    "  if k > 0 then begin k := k - one; countdown(k); end;\n"
    "  last := k;\n"
    "end;\n"
    "procedure two(a, b: integer); begin inc(calls); last := a + b; end;\n"
    "function asstring(k: integer): string; begin result := k; end;\n"
    "function deep(s: string): string; var x: string; begin x := deep(s); end;\n"
    "function shared(s: string): string; begin calls := 0; countdown(3); result := last; end;\n"
    "function typed(s: string): string; begin x := 5; t := asstring(x); result := t; end;\n"
    "function typedtext(s: string): string; begin t := 'abc'; t := asstring(t); result := t; end;\n"
    "function missing(s: string): string; begin calls := 0; x := 1; two(x); two(x, nosuch); result := calls; end;\n"
    "function good(s: string): string; begin calls := 0; x := 1; y := 2; two(x, y); result := last; end;\n"
    "procedure cmp(k: integer); begin flag := k = k; end;\n"
    "function typeless(s: string): string; begin flag := false; cmp(odd); result := flag; end;\n"
    "end.";

TEST(ScriptRun, CallsAndRecursion) {
    ScopedLogCapture log;
    auto unit = LoadUnit(kCallUnit);
    // countdown calls itself with k going from 3 to 0, and each run sets last to k after the inner
    // call has returned. As k is one shared variable, it is 0 by then for the outer runs too. A k
    // of its own would leave the outermost run with 3 - 1 = 2.
    EXPECT_EQ(unit->CallFunction("shared", {""}), "0");  // with own frames it would be 2
    // One count for each of the runs with k = 3, 2, 1 and 0.
    EXPECT_EQ(unit->FindVariable("calls")->Integer, 4);
    // A call inside a script reads the string field of the result, as the callee is declared to
    // return a string, but k has filled only the integer field. The direct call of asstring below
    // does return "5".
    EXPECT_EQ(unit->CallFunction("typed", {""}), "");         // an integer given to a string result
    EXPECT_EQ(unit->CallFunction("typedtext", {""}), "abc");  // the parameter took the text type
    EXPECT_EQ(unit->CallFunction("asstring", {"5"}), "5");    // by the variable's own type
    // two(x) gives one argument of two, and two(x, nosuch) names a variable that doesn't exist.
    // Neither reaches the inc(calls) in the body, so the counter stays 0.
    EXPECT_EQ(unit->CallFunction("missing", {""}), "0");      // calls lacking an argument do nothing
    EXPECT_TRUE(unit->ArgumentStack.empty());
    // The same procedure with both arguments present runs and adds 1 + 2, so it was the missing
    // argument that stopped the calls before.
    EXPECT_EQ(unit->CallFunction("good", {""}), "3");
    // a parameter that took an unknown type compares nothing
    EXPECT_EQ(unit->CallFunction("typeless", {""}), "false");
    // whatever a failed call left on the stack is gone at the next top-level call
    TVariableData junk;
    // The entry has the name of the parameter of cmp and the integer type. If it were still on the
    // stack during the call, cmp could pick it up, and k = k would then turn flag to true.
    junk.Name = "k";
    junk.Type = 1;
    junk.Integer = 99;
    unit->ArgumentStack.push_back(junk);
    EXPECT_EQ(unit->CallFunction("typeless", {""}), "false");
    EXPECT_TRUE(unit->ArgumentStack.empty());
    EXPECT_TRUE(unit->ArgumentStack.empty());
}

TEST(ScriptRun, GuardsEndTheCallAsRunTimeErrors) {
    // The first number is the line budget and the second the call depth. Small values end the
    // endless scripts below quickly and keep the expected counts short.
    ScopedScriptLimits limits({1000, 16});
    const struct {
        std::string function, reason;
    } cases[] = {
        {"spin", "line budget of 1000 exceeded"}, {"counterback", "line budget of 1000 exceeded"},
        {"deep", "call depth of 16 exceeded"},    {"mutual", "call depth of 16 exceeded"},
        {"divzero", "division by zero"},          {"modzero", "division by zero"},
    };
    // spin and counterback take one off the loop variable on each pass, which undoes the step of
    // the loop, so i never gets past 3 and only the line budget ends them. The recursive functions
    // have no end condition either: deep calls itself, while mutual enters ping and pong, which
    // call each other, so the depth has to be counted across different functions.
    auto unit = LoadUnit(
        "unit g; interface\n"
        "  procedure dec(i: integer);\n  function deep(s: string): string;\n"
        "  function ping(s: string): string;\n  function pong(s: string): string;\n"
        "  procedure print(s: string);\n"
        "implementation\n"
        "function spin(s: string): string; var i: integer; begin for i := 1 to 3 do dec(i); end;\n"
        "function counterback(s: string): string; var i, one: integer; begin\n"
        "  one := 1; i := 0; for i := 1 to 3 do i := i - one; end;\n"
        "function deep(s: string): string; var x: string; begin print(s); x := deep(s); end;\n"
        "function ping(s: string): string; var x: string; begin x := pong(s); end;\n"
        "function pong(s: string): string; var x: string; begin x := ping(s); end;\n"
        "function mutual(s: string): string; var x: string; begin x := ping(s); end;\n"
        "function divzero(s: string): string; var a, b, c: integer; begin a := 1; b := 0; c := a div b; end;\n"
        "function modzero(s: string): string; var a, b, c: integer; begin a := 1; b := 0; c := a mod b; end;\n"
        "function fine(s: string): string; var a: integer; begin a := 2; result := a; end;\n"
        "end.");
    for (const auto& c : cases) {
        ScopedLogCapture log;
        try {
            unit->CallFunction(c.function, {"x"});
            ADD_FAILURE() << c.function << " ended without an error";
        } catch (const EScriptRunError& e) {
            // The exception carries only the reason; the names of the unit and function are added
            // in the log line.
            EXPECT_EQ(std::string(e.what()), c.reason) << c.function;
        }
        // The line that would go over the budget isn't counted, so the number stays within the
        // limit for the scripts that use it up as well.
        EXPECT_LE(unit->LinesRun(), 1000) << c.function;
        EXPECT_TRUE(unit->ArgumentStack.empty()) << c.function;
        // The log names the function that was called from outside: for mutual it is g.mutual,
        // although the limit is reached deeper, in the calls between ping and pong.
        EXPECT_TRUE(log.Contains("Script run-time error g." + c.function + ": " + c.reason)) << c.function;
        // The unit is usable again at once.
        EXPECT_EQ(unit->CallFunction("fine", {"x"}), "2");
    }
    // the depth guard stopped the recursion after 16 runs
    EXPECT_EQ(unit->Output.size(), 16u);
}

TEST(ScriptRun, LimitsFromTheSettingsFile) {
    testsupport::TempDir dir(true);
    // Passing the current limits changes nothing yet. The object matters at the end of the test,
    // since LoadScriptSettings overwrites limits that other tests use too.
    ScopedScriptLimits keep(ScriptLimits());
    ScopedLogCapture log;
    // A missing key, a zero budget, a text that is no number, a negative depth and a depth of
    // 100000 all give the default, so a value out of range isn't moved to the nearest allowed one.
    // The row with 5000 and 8 has to come first: the next row then proves that missing keys bring
    // the defaults back instead of keeping the limits loaded before.
    const struct {
        std::string ini;
        int32_t budget, depth;
    } cases[] = {
        {"[SERVER]\r\nSCRIPTLINEBUDGET=5000\r\nSCRIPTCALLDEPTH=8\r\n", 5000, 8},
        {"[SERVER]\r\n", 100000, 64},
        {"[SERVER]\r\nSCRIPTLINEBUDGET=0\r\nSCRIPTCALLDEPTH=100000\r\n", 100000, 64},
        {"[SERVER]\r\nSCRIPTLINEBUDGET=x\r\nSCRIPTCALLDEPTH=-1\r\n", 100000, 64},
    };
    for (const auto& c : cases) {
        dir.Write("svZelk.Ini", c.ini);
        LoadScriptSettings(SettingsFile("svZelk.Ini"));
        EXPECT_EQ(ScriptLimits().LineBudget, c.budget) << c.ini;
        EXPECT_EQ(ScriptLimits().CallDepth, c.depth) << c.ini;
    }
    // The settings file in the demo directory has to lead to the default limits as well.
    LoadScriptSettings(SettingsFile(testsupport::DemoDir() + "/svZelk.Ini"));
    EXPECT_EQ(ScriptLimits().LineBudget, 100000);
    EXPECT_EQ(ScriptLimits().CallDepth, 64);
}

TEST(ScriptRun, TextHelpers) {
    // Each blank is replaced by itself, so two blanks in a row give two underscores.
    EXPECT_EQ(ReplaceString("a b  c", " ", "_"), "a_b__c");
    EXPECT_EQ(ReplaceString("a_b", "_", " "), "a b");
    // Replacing a text by itself has to come to an end; a search that started over after each
    // replacement would find the same "b" forever.
    EXPECT_EQ(ReplaceString("abc", "b", "b"), "abc");
    // An empty search text would match at every position, so the input has to come back unchanged.
    EXPECT_EQ(ReplaceString("abc", "", "x"), "abc");
    // Only the first separator splits the text; later ones stay in the second part.
    auto [h, r] = SplitAtString("a,b,c", ",");
    EXPECT_EQ(h, "a");
    EXPECT_EQ(r, "b,c");
    // Without a separator the whole text is the first part and the second is empty, as in the
    // gettoken rows of the result table.
    auto [h2, r2] = SplitAtString("abc", ",");
    EXPECT_EQ(h2, "abc");
    EXPECT_EQ(r2, "");
}

}  // namespace
