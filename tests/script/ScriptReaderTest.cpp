/*
 * Checks the steps that turn script source into classified statements. The parser cuts text into
 * tokens, a section collects tokens up to a stop word, and a line object holds the tokens of one
 * statement with their kinds. Tokens and SectionOf are the shortcuts that feed a string into the
 * first two steps. The tests at the end cover the declaration list, the variable stack and the
 * classification functions, which work without a parser.
 */
#include "script/ScriptParser.h"

#include "platform/Cp949.h"

#include <gtest/gtest.h>

namespace {

// An empty token is the parser's sign for the end of the source, so the loop stops there, and an
// empty source gives an empty list.
std::vector<std::string> Tokens(std::string_view src) {
    TScriptParser p;
    p.LoadFromStream(src);
    std::vector<std::string> out;
    for (std::string t = p.GetToken(); !t.empty(); t = p.GetToken()) out.push_back(t);
    return out;
}

using V = std::vector<std::string>;

TEST(ScriptReader, TokenTable) {
    // Six characters more than a literal takes. The opening quote and 64 letters form the first
    // token, the other six letters come out as a plain word, and the closing quote then opens a
    // new literal that has no end.
    const std::string quote70 = "'" + std::string(70, 'a') + "'";
    const struct {
        std::string src;
        V tokens;
    } cases[] = {
        {"a:=b+1;", {"a", ":=", "b", "+", "1", ";"}},
        {"x := 'Hello World';", {"x", ":=", "'Hello World'", ";"}},
        {"X := Y", {"x", ":=", "y"}},
        {"-5", {"-", "5"}},
        {"a<=b", {"a", "<=", "b"}},
        {"a< =b", {"a", "<", "=", "b"}},
        {"a<>b>=c", {"a", "<>", "b", ">=", "c"}},
        {"end.", {"end."}},
        {"a//c d\nb", {"a", "b"}},
        {"x := 1; // last line has no line end", {"x", ":=", "1", ";"}},
        {"p(a,b)*c/d", {"p", "(", "a", ",", "b", ")", "*", "c", "/", "d"}},
        {"ab'cd'ef", {"ab", "'cd'", "ef"}},
        {"a\tb\r\nc\rd\ne", {"a", "b", "c", "d", "e"}},
        {"My_Name.X#1", {"my_name.x#1"}},
        {"'Keep CASE' KEEP", {"'Keep CASE'", "keep"}},
        // 64 characters after the opening quote, then ordinary tokens
        {quote70, {"'" + std::string(64, 'a'), "aaaaaa", "'\r"}},
        // an unterminated quote stops at the end of the source
        {"'abc", {"'abc\r"}},
        {"", {}},
        {"// only a comment", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Tokens(c.src), c.tokens) << c.src;
}

TEST(ScriptReader, LowerCasingTouchesOnlyAsciiLettersOutsideQuotes) {
    // The trail byte of this CP949 character is 'A' (0x41); outside quotes it changes.
    const std::string korean = K("갂");
    // The two asserts secure the premise: with other bytes, the comparisons below would say
    // nothing about a trail byte that looks like a letter.
    ASSERT_EQ(korean.size(), 2u);
    ASSERT_EQ(korean[1], 'A');
    std::string lowered = korean;
    lowered[1] = 'a';
    // Lower-casing goes byte by byte and doesn't know two-byte characters, so 0x41 becomes 0x61
    // and the word is a different character afterwards. Inside quotes the bytes stay as they are.
    EXPECT_EQ(Tokens(korean), V{lowered});
    EXPECT_EQ(Tokens("'" + korean + "'"), V{"'" + korean + "'"});
}

TEST(ScriptReader, PeekGivesTheSameTokenAndLine) {
    TScriptParser p;
    p.LoadFromStream("a\n\n  b // x\nc");
    EXPECT_EQ(p.GetToken(), "a");
    // The next token lies two line ends further on, so the peek has to read across them and then
    // put the line number back.
    int line = p.Line();
    EXPECT_EQ(p.PeekToken(), "b");
    EXPECT_EQ(p.Line(), line);
    EXPECT_EQ(p.GetToken(), "b");
    EXPECT_EQ(p.Line(), 3);
    EXPECT_EQ(p.GetToken(), "c");
    EXPECT_EQ(p.GetToken(), "");
    // The text has only four lines; the read that meets the end of the source counts one more.
    EXPECT_EQ(p.Line(), 5);
    EXPECT_EQ(p.PeekToken(), "");
}

// The empty stop list makes the section take the whole source. The parser is gone when this
// returns, so the section must not depend on it for its tokens.
TScriptSection SectionOf(std::string_view src) {
    TScriptParser p;
    p.LoadFromStream(src);
    TScriptSection s;
    s.LoadFromParser(p, {});
    return s;
}

TEST(ScriptReader, StatementsOfASection) {
    // A last statement without a semicolon still counts, so "a; b; c" gives 3, and a lone ";"
    // counts as one empty statement.
    const struct {
        std::string src;
        int count;
    } cases[] = {{"a; b; c", 3}, {"a; b;", 2}, {"a; b", 2}, {"", 0}, {";", 1}};
    for (const auto& c : cases) EXPECT_EQ(SectionOf(c.src).GetStatementCount(), c.count) << c.src;

    TScriptSection s = SectionOf("x := 1; if a then b; c");
    // Moves the position to 1 first, so the check after LoadStatement shows that loading a
    // statement doesn't move it.
    s.GetToken();
    s.LoadStatement(1);
    EXPECT_EQ(s.Position(), 1);
    const TScriptLine& st = s.Statement();
    // The five tokens are if, a, then, b and the closing semicolon, so index 5 below is the first
    // one past the end.
    ASSERT_EQ(st.Count(), 5);
    EXPECT_EQ(st.GetToken(0), "if");
    EXPECT_TRUE(st.Complete());
    EXPECT_TRUE(st.HasToken("then"));
    EXPECT_EQ(st.GetToken(5), "");
    s.LoadStatement(2);
    EXPECT_EQ(s.Statement().GetToken(0), "c");
    EXPECT_FALSE(s.Statement().Complete());
    s.LoadStatement(9);  // past the end: the last token alone
    EXPECT_EQ(s.Statement().Count(), 1);
    EXPECT_EQ(s.Statement().GetToken(0), "c");
}

TEST(ScriptReader, SectionEditsAndStopWords) {
    TScriptParser p;
    p.LoadFromStream("a b stop c");
    TScriptSection s;
    s.LoadFromParser(p, {"stop", "halt"});
    EXPECT_EQ(s.Tokens(), (V{"a", "b"}));
    EXPECT_EQ(p.GetToken(), "stop");  // left unread
    // Position 5 and index -1 are out of range, and both edits must leave the list alone. The next
    // two turn "a b" into "a m b" and then "m b".
    s.Insert(5, "x");
    s.Delete(-1);
    s.Insert(1, "m");
    s.Delete(0);
    EXPECT_EQ(s.Tokens(), (V{"m", "b"}));
    // A position past the end goes back to the start instead of stopping at the end, so the next
    // token is "m" again.
    s.SetPosition(7);
    EXPECT_EQ(s.PeekToken(), "m");
    EXPECT_EQ(s.GetToken(), "m");
    EXPECT_EQ(s.GetToken(), "b");
    EXPECT_EQ(s.GetToken(), "");
    EXPECT_EQ(s.Position(), 2);

    TScriptSection from = SectionOf("q r end. s");
    TScriptSection to;
    to.LoadFromSection(from, {"end."});
    EXPECT_EQ(to.Tokens(), (V{"q", "r"}));
    EXPECT_EQ(from.PeekToken(), "end.");
}

TEST(ScriptReader, LineTokensKindsDepthAndArguments) {
    TLineTokenClass l;
    const V src = {"if", "x", "then", "begin", "a", ";", "b", ";", "end", ";"};
    for (size_t i = 0; i < src.size(); ++i) {
        l.Add(src[i]);
        // The semicolons inside begin and end don't finish the statement; only the last token, at
        // index 9, does.
        EXPECT_EQ(l.IsStatementEnd(), i + 1 == src.size()) << i;
    }
    EXPECT_EQ(l.GetKind(0), 8);
    EXPECT_EQ(l.GetKind(2), 9);
    EXPECT_EQ(l.GetKind(-1), 0);
    EXPECT_EQ(l.GetKind(99), 0);
    EXPECT_EQ(l.GetToken(99), "");
    EXPECT_EQ(l.IndexOf("b"), 6);
    EXPECT_EQ(l.IndexOf("zz"), -1);

    const struct {
        std::string tok;
        int kind;
    } kinds[] = {{";", 2},    {":", 3},    {",", 4},       {"integer", 5}, {"string", 5}, {"boolean", 5}, {"(", 6},
                 {")", 7},    {"if", 8},   {"then", 9},    {"<>", 10},     {"=", 11},     {">", 12},      {"<", 13},
                 {">=", 14},  {"<=", 15},  {":=", 16},     {"+", 17},      {"-", 18},     {"*", 19},      {"/", 20},
                 {"div", 20}, {"mod", 21}, {"result", 22}, {"begin", 1},   {"x", 1},      {"#nn1", 1}};
    for (const auto& k : kinds) {
        // Uses a new object for each token, so that the kind can't depend on a token added
        // earlier.
        TLineTokenClass one;
        EXPECT_EQ(one.Add(k.tok), k.kind) << k.tok;
    }

    // The count goes by the tokens between the parentheses and not by the commas: "a b" without a
    // comma still makes 2.
    const struct {
        V tokens;
        int args;
    } argCases[] = {{{"p", "(", "a", ",", "b", ",", "c", ")", ";"}, 3},
                    {{"p", "(", ")", ";"}, 0},
                    {{"p", ";"}, 0},
                    {{"x", ":=", "f", "(", "a", "b", ")", ";"}, 2}};
    for (const auto& c : argCases) {
        TLineTokenClass a;
        for (const auto& t : c.tokens) a.Add(t);
        EXPECT_EQ(a.GetArgCount(), c.args);
    }
}

TEST(ScriptReader, InterfaceKeepsTheFirstDeclaration) {
    TInterfaceDefineClass d;
    EXPECT_TRUE(d.Add("f", "function f : integer ; ", 5));
    EXPECT_FALSE(d.Add("f", "procedure f ; ", 4));
    EXPECT_EQ(d.GetKind("f"), 5);
    EXPECT_EQ(d.GetKind("g"), 0);
    // Both values are longer than an entry keeps. They are cut to 32 and 254 characters, and Add
    // still reports success.
    EXPECT_TRUE(d.Add(std::string(40, 'n'), std::string(300, 't'), 4));
    EXPECT_EQ(d.Entries().back().Name.size(), 32u);
    EXPECT_EQ(d.Entries().back().Text.size(), 254u);
    EXPECT_EQ(d.GetKind(std::string(40, 'n')), 0);  // a cut name is never found again
}

TEST(ScriptReader, StackAndClassification) {
    TScriptStack st;
    TVariableData a;
    a.Name = "a";
    a.Integer = 1;
    TVariableData b = a;
    b.Name = "b";
    PushScriptState(st, a);
    PushScriptState(st, b);
    TVariableData out;
    EXPECT_TRUE(PopScriptState(st, out));
    EXPECT_EQ(out.Name, "b");
    EXPECT_TRUE(PopScriptState(st, out));
    EXPECT_EQ(out.Name, "a");
    // Gives the variable a name that isn't on the stack, so the check after the failed pop can
    // tell that it was left untouched.
    out.Name = "kept";
    EXPECT_FALSE(PopScriptState(st, out));
    EXPECT_EQ(out.Name, "kept");

    EXPECT_EQ(GetVariableType("integer"), 1);
    EXPECT_EQ(GetVariableType("string"), 2);
    EXPECT_EQ(GetVariableType("boolean"), 3);
    EXPECT_EQ(GetVariableType("Integer"), 0);
    // A leading quote or digit is enough, so "9a" counts as a constant, while true and false have
    // to match exactly, in lower case. "-5" isn't one, because the reader splits the minus off as
    // a token.
    for (const char* c : {"'x", "0", "9a", "true", "false"}) EXPECT_TRUE(IsConstValue(c)) << c;
    for (const char* c : {"", "x1", "#nn1", "True", "-5"}) EXPECT_FALSE(IsConstValue(c)) << c;
    EXPECT_TRUE(IsNumberValue("12ab"));
    EXPECT_FALSE(IsNumberValue("true"));
}

}  // namespace
