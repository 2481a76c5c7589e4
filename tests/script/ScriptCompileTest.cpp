/*
 * Checks how script text is turned into instruction lines, temporaries, declarations and error
 * reports. Most tests build a small unit as text, load it and read the resulting function objects.
 * A failed function is seen in two places: the data fault list, which is shared by all tests and
 * so is cleared around each use, and an "Error-" file holding the code produced before the
 * failure. Tests that may cause such files first set up a temporary directory to receive them.
 */
#include "ScriptTestUtil.h"

#include "common/TestSupport.h"
#include "frame/SVLog.h"

#include <gtest/gtest.h>

namespace {
using namespace scripttest;
using V = std::vector<std::string>;

// Names the golden statements may use. An undeclared name would end the compile with an error, so
// a new case that needs another variable must add it here.
const char* kGlobals = "var\n  a, b, c, x, y, z, i: integer;\n  s2, u, w: string;\n  flag: boolean;\n";
const char* kCallees =
    "  procedure p(a, b: integer);\n"
    "  procedure q;\n"
    "  function f(a, b: integer): integer;\n";
// Bodies for the three callees declared above. They can be empty because only the code of "t" is
// compared; nothing here is run.
const char* kCalleeBodies =
    "procedure p(a, b: integer);\nbegin\nend;\n"
    "procedure q;\nbegin\nend;\n"
    "function f(a, b: integer): integer;\nbegin\nend;\n";

// The instruction lines of a fresh function "t" whose body is the statement(s) given.
V CodeOf(const std::string& body) {
    // The globals go in just before the first "implementation", which places them at the end of
    // the interface section, after the callee headers.
    std::string text = UnitWithBody("", body, kCallees, kCalleeBodies);
    text.insert(text.find("implementation"), kGlobals);
    auto unit = LoadUnit(text);
    TFunctionClass* fn = unit->FindFunction("t");
    // A marker instead of an empty list: several cases expect no code at all and would otherwise
    // pass when "t" was not found.
    if (!fn) return {"<no function>"};
    return fn->Code;
}

// Constants, comparison results and labels draw their #nn names from one counter. Within a
// statement the constants come first: in "if a = b then c := 1;" the 1 takes #nn1, the comparison
// #nn2 and the label #nn3. A for loop copies its limit once, then tests after the body and before
// the increment. With 1 to 3 the body runs for 1, 2 and 3 and i ends as 4, and a start above the
// limit still runs the body once.
TEST(ScriptCompile, GoldenLinesOfEveryStatementForm) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    const struct {
        std::string body;
        V code;
    } cases[] = {
        {"x := 5;", {"#mov x #nn1"}},
        {"x := y;", {"#mov x y"}},
        {"x := y + z;", {"#add x y z"}},
        {"x := y - z;", {"#sub x y z"}},
        {"x := y * z;", {"#mul x y z"}},
        {"x := y / z;", {"#div x y z"}},
        {"x := y div z;", {"#div x y z"}},
        {"x := y mod z;", {"#mod x y z"}},
        {"flag := y <> z;", {"#notequal flag y z"}},
        {"flag := y = z;", {"#equal flag y z"}},
        {"flag := y > z;", {"#large flag y z"}},
        {"flag := y < z;", {"#small flag y z"}},
        {"flag := y >= z;", {"#largeequal flag y z"}},
        {"flag := y <= z;", {"#smallequal flag y z"}},
        {"flag := true;", {"#mov flag #nn1"}},
        {"result := y;", {"#result y"}},
        {"u := 'abc';", {"#mov u #nn1"}},
        {"if a = b then c := 1;", {"#equal #nn2 a b", "#notifgoto #nn2 #nn3", "#mov c #nn1", "#label #nn3"}},
        {"if flag then x := y;", {"#mov #nn1 flag", "#notifgoto #nn1 #nn2", "#mov x y", "#label #nn2"}},
        {"if a < b then begin x := 1; y := 2; end;",
         {"#small #nn3 a b", "#notifgoto #nn3 #nn4", "#mov x #nn1", "#mov y #nn2", "#label #nn4"}},
        {"if a + b + c then x := y;", {"#notifgoto #nn1 #nn2", "#mov x y", "#label #nn2"}},
        {"if a > b then if b > c then x := y;",
         {"#large #nn1 a b", "#notifgoto #nn1 #nn2", "#large #nn3 b c", "#notifgoto #nn3 #nn4", "#mov x y",
          "#label #nn4", "#label #nn2"}},
        {"for i := 1 to 3 do print(u);",
         {"#mov i #nn1", "#mov #nn3 #nn2", "#label #nn4", "#print u", "#largeequal #nn5 i #nn3", "#inc i",
          "#notifgoto #nn5 #nn4"}},
        {"for i := a to b do begin inc(x); dec(y); end;",
         {"#mov i a", "#mov #nn1 b", "#label #nn2", "#inc x", "#dec y", "#largeequal #nn3 i #nn1", "#inc i",
          "#notifgoto #nn3 #nn2"}},
        {"print(u);", {"#print u"}},
        {"print('say Hello 0');", {"#print #nn1"}},
        {"inc(x);", {"#inc x"}},
        {"dec(x);", {"#dec x"}},
        {"exit;", {"#exit"}},
        {"u := callfunc(w);", {"#callfunc u w"}},
        {"u := gettoken(w, s2, u);", {"#gettoken u w s2 u"}},
        {"flag := comparestr(u, w);", {"#comparestr flag u w"}},
        {"u := inttostr(x);", {"#inttostr u x"}},
        {"x := strtoint(u);", {"#strtoint x u"}},
        {"x := random(y);", {"#random x y"}},
        {"x := length(u);", {"#length x u"}},
        {"p(a, b);", {"#pcall #noreturn p a b"}},
        {"q;", {"#pcall #noreturn q"}},
        {"x := f(a, 2);", {"#fcall x f a #nn1"}},
        // statements of no form compile to nothing
        {"x := a + b + c;", {}},
        {"x := -5;", {}},
        {"x := (a);", {}},
        {"result := a + b;", {}},
        {"x := 1", {}},
        {"", {}},
    };
    // The body is printed with a mismatch, since the cases carry no names of their own.
    for (const auto& c : cases) EXPECT_EQ(CodeOf(c.body), c.code) << c.body;
    // A failed compile can also leave empty code, just what the last cases expect. This check
    // tells a statement that compiles to nothing from one that raised an error.
    EXPECT_FALSE(log.Contains("compile error")) << "a golden case failed to compile";
}

// The number in a temporary's name is its place in the list plus one, in order of appearance. Type
// is 1 for integer, 2 for string and 3 for boolean, and tells which of the value fields to read.
TEST(ScriptCompile, TemporariesHoldTheConstants) {
    auto unit = LoadUnit(UnitWithBody("x: integer; u: string; f: boolean;", "x := 5; u := 'Hi There'; f := true;"));
    TFunctionClass* fn = unit->FindFunction("T");  // function names are found without case
    ASSERT_NE(fn, nullptr);
    ASSERT_EQ(fn->Temporaries.size(), 3u);
    EXPECT_EQ(fn->Temporaries[0].Name, "#nn1");
    EXPECT_EQ(fn->Temporaries[0].Type, 1);
    EXPECT_EQ(fn->Temporaries[0].Integer, 5);
    EXPECT_EQ(fn->Temporaries[1].Type, 2);
    // The quotes are gone, but capitals and the blank inside them are kept.
    EXPECT_EQ(fn->Temporaries[1].Text, "Hi There");
    EXPECT_EQ(fn->Temporaries[2].Type, 3);
    EXPECT_EQ(fn->Temporaries[2].Boolean, 1);
}

// One text covers every section. Names come out in small letters, functions are listed in text
// order, and nothing after "end." is read. The print header in the interface adds no entry to
// Functions, so the count is four.
TEST(ScriptCompile, UnitStructureAndHeaders) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    ClearDataFaults();
    auto unit = LoadUnit(
        "unit Npc12;\ninterface\n  procedure print(s: string);\n"
        "extern\n  hidden: integer;\n"
        "implementation\n"
        "procedure a; begin x := 1; end;\n"
        "function b(s: string): string; begin result := s; end;\n"
        "function f(a: integer; b: string): string; begin end;\n"
        "procedure c(a, b: string); var l1, l2: integer; begin hidden := 1; end;\n"
        "end.\n"
        "function ignored; begin end;\n");
    EXPECT_EQ(unit->UnitName, "npc12");
    // Has to be an ASSERT: the lines below index the list and would read past its end if a
    // function were lost.
    ASSERT_EQ(unit->Functions.size(), 4u);
    EXPECT_EQ(unit->Functions[0]->Name, "a");
    // 0 stands for no result, as for any procedure; a function whose type word is not known also
    // has to be told apart from the types 1 to 3.
    EXPECT_EQ(unit->Functions[0]->ResultType, 0);
    TFunctionClass* b = unit->Functions[1].get();
    EXPECT_EQ(b->Name, "b");
    ASSERT_EQ(b->Parameters.size(), 1u);
    EXPECT_EQ(b->Parameters[0].Type, 2);
    EXPECT_EQ(b->ResultType, 2);
    EXPECT_EQ(b->Code, V{"#result s"});
    // A ";" inside the parentheses ends the header: the result type is the word before it.
    TFunctionClass* f = unit->Functions[2].get();
    // The header of f stops after "a: integer", so the result type is integer (1) although the
    // text says string, and b is never a parameter. The words left over before "begin" raise no
    // fault.
    EXPECT_EQ(f->ResultType, 1);
    ASSERT_EQ(f->Parameters.size(), 1u);
    EXPECT_EQ(f->Parameters[0].Name, "a");
    TFunctionClass* c = unit->Functions[3].get();
    EXPECT_EQ(c->Parameters.size(), 2u);
    EXPECT_EQ(c->Locals.size(), 2u);
    ASSERT_EQ(unit->Externs.size(), 1u);
    // The only statement of c names the extern, which is an error, so no instruction was produced
    // before it stopped.
    EXPECT_TRUE(c->Code.empty());
    // x is declared nowhere and externs are not visible to statements
    EXPECT_EQ(DataFaults(), (V{"Script compile error npc12.a: Undeclared identifier: x",
                               "Script compile error npc12.c: Undeclared identifier: hidden"}));
    EXPECT_EQ(unit->FindFunction("ignored"), nullptr);
    ClearDataFaults();
}

// Feeds tokens straight to the declaration parser. Eight variables come out: "p, q : string" gives
// two of the same type, while "= 5" without a name and "nocolon" without a type are skipped
// without stopping the parse. An unknown type word such as "word" still gives a variable, with
// type 0.
TEST(ScriptCompile, Declarations) {
    std::vector<TVariableData> vars;
    const V tokens = {"bo", ":", "boolean", "=", "true",  ";",      "n",       ":", "integer", "=", "7",       ";",
                      "s",  ":", "string",  "=", "'abc'", ";",      "m",       ":", "integer", "=", "-",       "5",
                      ";",  "p", ",",       "q", ":",     "string", ";",       "=", "5",       ";", "nocolon", ";",
                      "k",  ":", "word",    ";", "bad",   ":",      "integer", "=", "12x"};
    ParseDeclarations(tokens, vars);
    ASSERT_EQ(vars.size(), 8u);
    EXPECT_EQ(vars[0].Type, 3);
    EXPECT_EQ(vars[0].Boolean, 1);
    EXPECT_EQ(vars[1].Integer, 7);
    EXPECT_EQ(vars[2].Text, "abc");
    EXPECT_EQ(vars[3].Name, "m");
    EXPECT_EQ(vars[3].Type, 0);  // "- 5" is two tokens
    EXPECT_EQ(vars[4].Name, "p");
    EXPECT_EQ(vars[5].Name, "q");
    EXPECT_EQ(vars[5].Type, 2);
    EXPECT_EQ(vars[6].Name, "k");
    EXPECT_EQ(vars[6].Type, 0);
    // the last statement needs no ";"; a value that is no number gives 0
    EXPECT_EQ(vars[7].Name, "bad");
    EXPECT_EQ(vars[7].Type, 1);
    EXPECT_EQ(vars[7].Integer, 0);

    vars.clear();
    // A name of 40 letters is cut to 32, so two longer names that differ only after that point
    // would end up the same.
    ParseDeclarations({std::string(40, 'v'), ":", "integer"}, vars);
    EXPECT_EQ(vars[0].Name.size(), 32u);
}

// The implementation stands before the faulty interface here, so procedure a comes first in the
// text. The empty function list shows that a failed load keeps nothing, not even the good part.
TEST(ScriptCompile, BadInterfaceResultTypeIsALoadError) {
    TScriptClass unit;
    EXPECT_FALSE(
        unit.LoadFromStream("unit u; implementation procedure a; begin end; "
                            "interface function f(s: string): word; end."));
    EXPECT_EQ(unit.LoadError(), "Interface: VariableType Expected buf word found");
    EXPECT_TRUE(unit.Functions.empty());
    EXPECT_FALSE(unit.LoadFromFile("./no/such/unit.txt"));
    EXPECT_TRUE(unit.Functions.empty());
}

// Compile errors: the function keeps its partial code in an "Error-" log and the rest of
// the unit is unaffected.
TEST(ScriptCompile, ErrorsWriteTheLogAndKeepTheRest) {
    testsupport::TempDir dir(true);
    ClearDataFaults();
    ScopedLogCapture log;
    // Compiling stops at the first error, so logged holds just the statements before it: with "x
    // := 1; y := 2; x := 3;" the last assignment is missing. 99999999999 fails because it does not
    // fit in 32 bits, and a bare begin is read as the name of a variable.
    const struct {
        std::string body;
        std::string fault;
        std::string logged;  // lines in the Error- file
    } cases[] = {
        {"x := 1; y := 2; x := 3;", "Undeclared identifier: y", "#mov x #nn1\r\n"},
        {"x := 12ab;", "bad integer constant: 12ab", ""},
        {"x := 1; x := 99999999999;", "bad integer constant: 99999999999", "#mov x #nn1\r\n"},
        {"if x = 1 x := 2;", "then expected", ""},
        {"for x := 1 do x := 2;", "for v := a to b do expected", ""},
        {"for x := 1 to 2 x := 2;", "for v := a to b do expected", ""},
        {"for zz := 1 to 3 do x := 2;", "Undeclared identifier: zz", ""},
        {"if zz then x := 2;", "Undeclared identifier: zz", ""},
        {"x := 1; begin x := 2; end;", "Undeclared identifier: begin", "#mov x #nn1\r\n"},
    };
    for (const auto& c : cases) {
        ClearDataFaults();
        // The good function comes first and must compile as if its neighbour were sound; the bad
        // one stays in the list as well, which is why two functions are expected.
        std::string text =
            "unit t; interface procedure print(s: string); implementation\n"
            "procedure good; var x: integer; begin x := 7; end;\n"
            "procedure bad; var x: integer; begin " +
            c.body + " end;\nend.";
        auto unit = LoadUnit(text);
        ASSERT_EQ(unit->Functions.size(), 2u) << c.body;
        EXPECT_EQ(unit->Functions[0]->Code, V{"#mov x #nn1"});
        ASSERT_EQ(DataFaults().size(), 1u) << c.body;
        EXPECT_EQ(DataFaults()[0], "Script compile error t.bad: " + c.fault);
        EXPECT_TRUE(dir.Exists("Error-t-bad.log")) << c.body;
        // All cases write to this one name, so the comparison also shows that a new error replaces
        // the old file. The second case expects it empty right after the first left a line in it.
        EXPECT_EQ(dir.Read("Error-t-bad.log"), c.logged) << c.body;
        EXPECT_FALSE(dir.Exists("Error-t-good.log"));
    }
    ClearDataFaults();
}

// Each piece breaks off one step later than the one before, from the bare keyword to a last "end"
// without its ";". Wherever the text ends, the function is still listed and exactly one fault is
// reported.
TEST(ScriptCompile, TruncatedFunctionsAreCompileErrors) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    const char* pieces[] = {
        "procedure",
        "procedure a",
        "procedure a;",
        "procedure a; var x: integer;",
        "procedure a; begin",
        "procedure a; begin x := 1;",
        "function f(s: string",
        "function f(s: string): string; begin result := s; end",
    };
    for (const char* p : pieces) {
        ClearDataFaults();
        auto unit = LoadUnit(std::string("unit t; interface implementation ") + p);
        ASSERT_EQ(unit->Functions.size(), 1u) << p;
        EXPECT_EQ(DataFaults().size(), 1u) << p;
    }
    ClearDataFaults();
}

TEST(ScriptCompile, DeepNestingIsACompileError) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    // Puts the given number of "if f then" in front of one assignment, so each if lies inside the
    // one before it.
    auto nested = [](int levels) {
        std::string body;
        for (int i = 0; i < levels; ++i) body += "if f then ";
        return UnitWithBody("f: boolean; x: integer;", body + "x := 1;");
    };
    ClearDataFaults();
    // Each level adds three lines (#mov, #notifgoto, #label) and the assignment one: 3 * 100 + 1 =
    // 301.
    EXPECT_EQ(LoadUnit(nested(100))->FindFunction("t")->Code.size(), 301u);
    EXPECT_TRUE(DataFaults().empty());
    // The limit lies somewhere from 100 up to 149 levels that still compile; only the fault
    // matters here, not the code.
    LoadUnit(nested(150));
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_EQ(DataFaults()[0], "Script compile error t.t: statements nested too deeply");
    ClearDataFaults();
}

// Unit and function names come from script text and become part of a file name. Separators,
// colons, wildcards and control characters turn into "_" while dots stay, so "..\..\etc" becomes
// ".._.._etc", which is one plain name and no path.
TEST(ScriptCompile, ErrorLogNamesStayInTheWorkingDirectory) {
    const struct {
        std::string unit, fn, name;
    } cases[] = {
        {"t", "bad", "Error-t-bad.log"},
        {"..\\..\\etc", "x", "Error-.._.._etc-x.log"},
        {"a:b", "c*d?", "Error-a_b-c_d_.log"},
        {"tab\there", "nl\rx", "Error-tab_here-nl_x.log"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScriptErrorLogName(c.unit, c.fn), c.name);

    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    ClearDataFaults();
    // The same rule through a real compile error: the unit name holds a backslash, and the file
    // must still land directly in the temporary directory.
    LoadUnit("unit ..\\evil; interface implementation procedure a; begin y := 1; end; end.");
    EXPECT_TRUE(dir.Exists("Error-.._evil-a.log"));
    ClearDataFaults();
}

// The switch stops only the file; the fault is recorded all the same.
TEST(ScriptCompile, NoErrorFileWhileLogFilesAreOff) {
    testsupport::TempDir dir(true);
    ScopedLogCapture log;
    ClearDataFaults();
    SetLogFilesEnabled(false);
    LoadUnit("unit t; interface implementation procedure a; begin y := 1; end; end.");
    // The switch is global, so it is set back before the checks; left off, it would make later
    // tests miss their error files.
    SetLogFilesEnabled(true);
    EXPECT_FALSE(dir.Exists("Error-t-a.log"));
    EXPECT_EQ(DataFaults().size(), 1u);
    ClearDataFaults();
}

}  // namespace
