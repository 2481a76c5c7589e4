// Script units: reading a unit's sections, declarations and functions, and compiling
// statements into instruction lines.
#include "script/ScriptCls.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "platform/Paths.h"

#include <algorithm>

namespace {
// Compile and Translate call each other for nested bodies, so this bounds the host stack. A
// function body starts at 0; level 100 still compiles and 101 throws.
constexpr int kMaxNesting = 100;

// Ends the compilation of one function.
class ECompileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Strict decimal digits within the signed 32-bit range.
bool ParseDigits(std::string_view s, int32_t& out) {
    // Ten digits are enough for 2147483647 and keep v far inside 64 bits, so the sum cannot
    // overflow before the range check. Leading zeros count towards the ten. On failure out keeps
    // its old value.
    if (s.empty() || s.size() > 10) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

// A quoted token's value: without its first and last character, cut to the text limit.
std::string Unquote(std::string_view token) {
    if (token.size() < 2) return {};
    return CutScriptText(token.substr(1, token.size() - 2));
}

TVariableData NamedVariable(std::string_view name, uint8_t type) {
    TVariableData v;
    v.Name = std::string(name.substr(0, kScriptNameMax));
    v.Type = type;
    return v;
}

// Half-open range, clamped to the list: from 3 to 9 of five tokens gives tokens 3 and 4, and a
// crossed range gives an empty list. Callers may therefore pass positions past the end.
std::vector<std::string> Slice(const std::vector<std::string>& v, size_t from, size_t to) {
    from = std::min(from, v.size());
    to = std::min(to, v.size());
    if (from >= to) return {};
    return std::vector<std::string>(v.begin() + long(from), v.begin() + long(to));
}

// The result counts from the start of v even when the search begins at from.
int IndexIn(const std::vector<std::string>& v, std::string_view t, size_t from = 0) {
    for (size_t i = from; i < v.size(); ++i)
        if (v[i] == t) return int(i);
    return -1;
}
}  // namespace

// ---- declarations

void ParseDeclarations(const std::vector<std::string>& tokens, std::vector<TVariableData>& into) {
    // Statements are cut at ";", and a last one without it still counts, because a parameter list
    // ends at ")" with no ";" of its own.
    size_t start = 0;
    while (start < tokens.size()) {
        size_t end = start;
        while (end < tokens.size() && tokens[end] != ";") ++end;
        std::vector<std::string> st = Slice(tokens, start, end);
        start = end + 1;
        if (st.empty()) continue;
        const bool hasValue = IndexIn(st, "=") >= 0;
        // A statement too short for its form, or without ":", declares nothing.
        if (hasValue && st.size() < 3) continue;
        const int colon = IndexIn(st, ":");
        if (colon < 0) continue;
        // A value form ends in type, "=", value, so the type is third from the end: in "s : string
        // = 'x'" st has 5 tokens and st[2] is "string". Without a value the type is the last
        // token.
        const std::string& typeWord = hasValue ? st[st.size() - 3] : st.back();
        // An unknown type word gives 0. The names are still recorded, but GetVarType then answers
        // 0 for them, and a statement that has them checked fails as undeclared.
        const uint8_t type = GetVariableType(typeWord);
        // The type and the value apply to each name before the colon: "a, b: integer = 5" makes
        // two records, both holding 5.
        for (int i = 0; i < colon; ++i) {
            if (st[size_t(i)] == ",") continue;
            TVariableData v = NamedVariable(st[size_t(i)], type);
            if (hasValue) {
                const std::string& value = st.back();
                if (type == 1) v.Integer = CheckedStrToInt(value);
                else if (type == 2) v.Text = Unquote(value);
                else if (type == 3) v.Boolean = value == "true" ? 1 : 0;
            }
            into.push_back(std::move(v));
        }
    }
}

// ---- TFunctionClass

TVariableData* TFunctionClass::FindVariable(std::string_view name) {
    // The first match wins, so a local hides a parameter or global of the same name. The returned
    // pointer goes stale when its list grows, as Temporaries does in AddVariable.
    for (auto* list : {&Locals, &Parameters, &Temporaries})
        for (auto& v : *list)
            if (v.Name == name) return &v;
    for (auto& v : Owner->Globals)
        if (v.Name == name) return &v;
    return nullptr;
}

// One number tells what a name is: 1 to 3 for an integer, string or boolean variable, 4 for an
// interface procedure, 5 to 7 for an interface function by result type, 0 for unknown. Variables
// are looked up first and so hide interface names.
uint8_t TFunctionClass::GetVarType(std::string_view name) {
    if (const TVariableData* v = FindVariable(name)) return v->Type;
    return Owner->Interface.GetKind(name);
}

// Counts up per function from "#nn1". Constants, condition results, loop limits and jump labels
// share the counter, so a label never carries the name of a temporary made here.
std::string TFunctionClass::NewTempName() { return "#nn" + std::to_string(++TempCounter); }

void TFunctionClass::AddVariable(std::string_view name, uint8_t type, std::string_view valueText) {
    TVariableData v = NamedVariable(name, type);
    if (type == 1) {
        // IsNumberValue looks at the first character alone, so a token like "12ab" gets this far
        // and is refused here.
        if (!ParseDigits(valueText, v.Integer)) throw ECompileError("bad integer constant: " + std::string(valueText));
    } else if (type == 2) {
        v.Text = CutScriptText(valueText);
    } else if (type == 3) {
        v.Boolean = LowerScriptWord(valueText) == "true" ? 1 : 0;
    }
    Temporaries.push_back(std::move(v));
}

// A new temporary is made for each occurrence, with no sharing of equal values: as the first
// statement, "x := 1 + 1;" makes #nn1 and #nn2 and compiles to "#add x #nn1 #nn2". A quoted 'true'
// starts with a quote and so stays a string.
std::string TFunctionClass::MakeConstant(std::string_view token) {
    std::string name = NewTempName();
    if (IsNumberValue(token)) AddVariable(name, 1, token);
    else if (token == "true" || token == "false") AddVariable(name, 3, token);
    else AddVariable(name, 2, Unquote(token));
    return name;
}

void TFunctionClass::LoadFromSection(const std::vector<std::string>& piece) {
    Code.clear();
    const int semi = IndexIn(piece, ";");
    const size_t headerEnd = semi < 0 ? piece.size() : size_t(semi);
    // Set before the try block, so that the error report and the log file name can carry it; a
    // header too short for a name leaves it empty.
    Name = headerEnd > 1 ? piece[1] : std::string();
    try {
        if (semi < 0 || headerEnd < 2) throw ECompileError("truncated header");
        // In "function f(a, b: integer): integer;" the first ";" is token 11, so token 10 gives
        // the result type. The parentheses at 2 and 8 leave tokens 3 to 7 for ParseDeclarations.
        if (piece[0] == "function") ResultType = GetVariableType(piece[headerEnd - 1]);
        const int open = IndexIn(piece, "(");
        if (open >= 0 && size_t(open) < headerEnd) {
            int close = IndexIn(piece, ")", size_t(open));
            size_t paramEnd = close < 0 || size_t(close) > headerEnd ? headerEnd : size_t(close);
            ParseDeclarations(Slice(piece, size_t(open) + 1, paramEnd), Parameters);
        }
        size_t i = headerEnd + 1;
        while (i < piece.size() && piece[i] != "var" && piece[i] != "begin") ++i;
        if (i < piece.size() && piece[i] == "var") {
            size_t b = i + 1;
            while (b < piece.size() && piece[b] != "begin") ++b;
            ParseDeclarations(Slice(piece, i + 1, b), Locals);
            i = b;
        }
        if (i >= piece.size()) throw ECompileError("begin expected");
        // The body is everything after "begin" but the closing "end" and ";".
        const size_t bodyStart = i + 1;
        // An empty body passes: with "begin end ;" bodyStart equals the size less 2, and the slice
        // has no tokens. The size test also keeps that slice from starting behind its end.
        if (piece.size() < bodyStart + 2 || piece[piece.size() - 2] != "end" || piece.back() != ";")
            throw ECompileError("end; expected");
        Compile(Slice(piece, bodyStart, piece.size() - 2), Code);
    } catch (const ECompileError& e) {
        // Caught here, so one broken function does not stop the unit: it stays in Functions, and
        // LoadFromStream goes on to the next piece.
        ReportDataFault("Script compile error " + Owner->UnitName + "." + Name + ": " + e.what());
        if (!LogFilesEnabled()) return;
        std::string fileName = ScriptErrorLogName(Owner->UnitName, Name);
        if (!IsConfinedName(fileName)) {
            WriteLogInfo("Script error log name refused: " + fileName);
            return;
        }
        std::string bytes;
        for (const auto& line : Code) bytes += line + "\r\n";
        if (!WriteFileReplacing(fileName, bytes, 0600)) WriteLogInfo("Cannot write " + fileName);
    }
}

void TFunctionClass::Compile(std::vector<std::string> tokens, std::vector<std::string>& out, int nesting) {
    // Each "if" or "for" body compiles one level deeper; real scripts nest a few levels.
    if (nesting > kMaxNesting) throw ECompileError("statements nested too deeply");
    // The sequence is taken by value because a block loses its "begin" here, together with its
    // last token if that is ";" or "end". A body from LoadFromSection comes without this outer
    // pair.
    if (!tokens.empty() && tokens.front() == "begin") {
        tokens.erase(tokens.begin());
        if (!tokens.empty() && tokens.back() == ";") tokens.pop_back();
        else if (!tokens.empty() && tokens.back() == "end") tokens.pop_back();
    }
    TLineTokenClass line;
    for (auto& t : tokens) {
        // Constants become names before Translate sees the statement, so operands are plain words
        // there. A nested body passes through again, but "#nn1" is no constant and is not replaced
        // twice.
        line.Add(IsConstValue(t) ? MakeConstant(t) : t);
        if (line.IsStatementEnd()) {
            // An "if" or "for" arrives whole, body included; Translate sends the body back to
            // Compile. Tokens after the last complete statement stay in line and are dropped.
            Translate(line, out, nesting);
            line.Clear();
        }
    }
}

// Names in conditions and loop headers must be declared too, so that a typing error
// cannot leave a loop without an end.
void TFunctionClass::CheckDeclared(const std::vector<std::string>& tokens, size_t from, size_t to) {
    // The range is classified afresh so that operators and type words are passed over. Constants
    // are "#nn" names by now and are found in Temporaries.
    TLineTokenClass kinds;
    for (size_t i = from; i < to && i < tokens.size(); ++i) kinds.Add(tokens[i]);
    for (int i = 0; i < kinds.Count(); ++i)
        if (kinds.GetKind(i) == tkOther && GetVarType(kinds.GetToken(i)) == 0)
            throw ECompileError("Undeclared identifier: " + kinds.GetToken(i));
}

namespace {
// "target := <tokens from..to>;" by the assignment rule.
std::string AssignmentLine(const std::string& target, const std::vector<std::string>& tokens, size_t from, size_t to) {
    // With target #nn3 the condition "a = b" becomes "#equal #nn3 a b", and a lone boolean "ok"
    // becomes "#mov #nn3 ok". The result is empty when no form fits, and Emit then adds nothing.
    TLineTokenClass st;
    st.Add(target);
    st.Add(":=");
    for (size_t i = from; i < to && i < tokens.size(); ++i) st.Add(tokens[i]);
    st.Add(";");
    return st.GetCode();
}

void Emit(std::vector<std::string>& out, std::string line) {
    if (!line.empty()) out.push_back(std::move(line));
}
}  // namespace

void TFunctionClass::Translate(const TLineTokenClass& line, std::vector<std::string>& out, int nesting) {
    const std::vector<std::string>& t = line.Tokens();
    const std::string first = line.GetToken(0);
    if (first == "if") {
        // With no temporaries made before, "if a > b then x := a;" gives "#large #nn1 a b",
        // "#notifgoto #nn1 #nn2", "#mov x a", "#label #nn2". A false condition jumps over the body
        // to the label.
        const int then = line.IndexOf("then");
        if (then < 0) throw ECompileError("then expected");
        CheckDeclared(t, 1, size_t(then));
        std::string c = NewTempName();
        AddVariable(c, 3, "false");
        Emit(out, AssignmentLine(c, t, 1, size_t(then)));
        std::string label = NewTempName();
        out.push_back("#notifgoto " + c + " " + label);
        Compile(Slice(t, size_t(then) + 1, t.size()), out, nesting + 1);
        out.push_back("#label " + label);
        return;
    }
    if (first == "for") {
        const int to = line.IndexOf("to");
        const int doAt = line.IndexOf("do");
        if (to < 2 || doAt <= to) throw ECompileError("for v := a to b do expected");
        CheckDeclared(t, 1, size_t(to));
        CheckDeclared(t, size_t(to) + 1, size_t(doAt));
        const std::string& v = t[1];
        TLineTokenClass init;  // "v := a;"
        for (int i = 1; i < to; ++i) init.Add(t[size_t(i)]);
        init.Add(";");
        Emit(out, init.GetCode());
        // The limit is worked out once, ahead of the label, so a body that changes the variables
        // of b does not move the end of the loop.
        std::string m = NewTempName();
        AddVariable(m, 1, "0");
        Emit(out, AssignmentLine(m, t, size_t(to) + 1, size_t(doAt)));
        std::string label = NewTempName();
        out.push_back("#label " + label);
        Compile(Slice(t, size_t(doAt) + 1, t.size()), out, nesting + 1);
        std::string c = NewTempName();
        AddVariable(c, 3, "false");
        // The test follows the body, so the body runs at least once. It also reads v before the
        // increment: for 1 to 3 it is false at 1 and 2 and true at 3, and v is left at 4.
        // Incrementing first would stop the loop before the pass for 3.
        out.push_back("#largeequal " + c + " " + v + " " + m);
        out.push_back("#inc " + v);
        out.push_back("#notifgoto " + c + " " + label);
        return;
    }
    // Looks for the first interface name, whose kind picks the branch below, and stops there;
    // names after it are not looked up. Without one, each plain name must be a variable, and the
    // statement goes to GetCode.
    uint8_t k = 0;
    for (int i = 0; i < line.Count(); ++i) {
        if (line.GetKind(i) != tkOther) continue;
        k = GetVarType(line.GetToken(i));
        if (k == 0) throw ECompileError("Undeclared identifier: " + line.GetToken(i));
        if (k >= 4 && k <= 7) break;
    }
    const int argc = line.GetArgCount();
    if (k == 4) {
        if (first == "print") out.push_back("#print " + line.GetToken(2));
        else if (first == "inc") out.push_back("#inc " + line.GetToken(2));
        else if (first == "dec") out.push_back("#dec " + line.GetToken(2));
        else if (first == "exit") out.push_back("#exit");
        else {
            // "p(a, b);" has its arguments at tokens 2 and 4, which gives "#pcall #noreturn p a
            // b". The step of 2 counts on arguments of one token each, with a comma between.
            // "#noreturn" fills the place where "#fcall" names its target.
            std::string s = "#pcall #noreturn " + first;
            for (int j = 0; j < argc; ++j) s += " " + line.GetToken(2 + 2 * j);
            out.push_back(std::move(s));
        }
        return;
    }
    if (k >= 5 && k <= 7) {
        const std::string x = first, f = line.GetToken(2);
        // In "x := f(a, b, c);" the arguments sit at tokens 4, 6 and 8. A missing one reads as an
        // empty string.
        const std::string a = line.GetToken(4), b = line.GetToken(6), c = line.GetToken(8);
        if (f == "callfunc") out.push_back("#callfunc " + x + " " + a);
        else if (f == "gettoken") out.push_back("#gettoken " + x + " " + a + " " + b + " " + c);
        else if (f == "comparestr") out.push_back("#comparestr " + x + " " + a + " " + b);
        else if (f == "inttostr") out.push_back("#inttostr " + x + " " + a);
        else if (f == "strtoint") out.push_back("#strtoint " + x + " " + a);
        else if (f == "random") out.push_back("#random " + x + " " + a);
        else if (f == "length") out.push_back("#length " + x + " " + a);
        else {
            std::string s = "#fcall " + x + " " + f;
            for (int j = 0; j < argc; ++j) s += " " + line.GetToken(4 + 2 * j);
            out.push_back(std::move(s));
        }
        return;
    }
    Emit(out, line.GetCode());
}

// ---- TScriptClass: loading

void TScriptClass::Clear() {
    // The query handler and the run counters are not touched, so a handler set once outlasts a
    // reload.
    UnitName.clear();
    Functions.clear();
    Globals.clear();
    Externs.clear();
    ArgumentStack.clear();
    Interface.Clear();
    Output.clear();
    loadError_.clear();
}

bool TScriptClass::LoadFromFile(std::string_view fileName) {
    std::string bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        // Clear empties loadError_ too, so the message has to be set after it.
        Clear();
        loadError_ = "cannot read " + std::string(fileName);
        return false;
    }
    return LoadFromStream(bytes);
}

void TScriptClass::ParseInterface(const TScriptSection& section) {
    TLineTokenClass st;
    for (const auto& token : section.Tokens()) {
        st.Add(token);
        if (!st.IsStatementEnd()) continue;
        const std::vector<std::string>& t = st.Tokens();
        if (t.size() >= 3) {  // a name and ";" at least
            std::string text;
            for (const auto& w : t) text += w + " ";
            uint8_t kind = 4;
            if (t[0] != "procedure") {
                // The word before the closing ";" is the result type: "function f: integer;" has
                // "integer" at token 3 of 5, which gives kind 5.
                const std::string& word = t[t.size() - 2];
                kind = word == "integer" ? 5 : word == "string" ? 6 : word == "boolean" ? 7 : 0;
                // Not caught per declaration: it reaches LoadFromStream, which drops the whole
                // unit, unlike an error in a function body.
                if (kind == 0) throw ECompileError("Interface: VariableType Expected buf " + word + " found");
            }
            Interface.Add(t[1], text, kind);
        }
        st.Clear();
    }
}

bool TScriptClass::LoadFromStream(std::string_view bytes) {
    Clear();
    TScriptParser parser;
    parser.LoadFromStream(bytes);
    TScriptSection section;
    try {
        // A section stops in front of its stop word, so the next pass reads that word as the head
        // of the next section. Function bodies are compiled during this loop and look names up in
        // Globals and Interface, so those sections must stand before "implementation".
        for (;;) {
            std::string token = parser.GetToken();
            if (token.empty() || token == "end.") break;
            if (token == "unit") {
                section.LoadFromParser(parser, {"interface"});
                UnitName = section.At(0);
            } else if (token == "interface") {
                section.LoadFromParser(parser, {"extern", "var", "implementation"});
                ParseInterface(section);
            } else if (token == "extern" || token == "var") {
                section.LoadFromParser(parser, {"extern", "var", "implementation", "end."});
                ParseDeclarations(section.Tokens(), token == "var" ? Globals : Externs);
            } else if (token == "implementation") {
                section.LoadFromParser(parser, {"end."});
                const auto& t = section.Tokens();
                size_t i = 0;
                while (i < t.size() && t[i] != "procedure" && t[i] != "function") ++i;
                while (i < t.size()) {
                    size_t j = i + 1;
                    while (j < t.size() && t[j] != "procedure" && t[j] != "function") ++j;
                    // Held by pointer, so a function keeps its address while the list grows.
                    Functions.push_back(std::make_unique<TFunctionClass>(this));
                    Functions.back()->LoadFromSection(Slice(t, i, j));
                    i = j;
                }
            }
        }
    } catch (const ECompileError& e) {
        Clear();
        loadError_ = e.what();
        return false;
    }
    // Waits until the whole unit is read: a call may name a function further down, and the
    // variable lists that the resolved lines point into must have stopped growing.
    for (auto& f : Functions) f->Link();
    return true;
}

TFunctionClass* TScriptClass::FindFunction(std::string_view name) {
    int i = FindFunctionIndex(name);
    return i < 0 ? nullptr : Functions[size_t(i)].get();
}

int TScriptClass::FindFunctionIndex(std::string_view name) const {
    // The parser lowers the words of a script, so names are stored in lower case and the request
    // is lowered to match. Of two functions with one name, the first is found.
    const std::string lower = LowerScriptWord(name);
    for (size_t i = 0; i < Functions.size(); ++i)
        if (Functions[i]->Name == lower) return int(i);
    return -1;
}

TVariableData* TScriptClass::FindVariable(std::string_view name) {
    const std::string lower = LowerScriptWord(name);
    for (auto& v : Globals)
        if (v.Name == lower) return &v;
    return nullptr;
}

std::string TScriptClass::GetPrintLine() {
    // An empty result means no line is waiting, but a printed empty line reads the same.
    if (Output.empty()) return {};
    std::string s = std::move(Output.front());
    Output.pop_front();
    return s;
}

std::string ScriptErrorLogName(std::string_view unitName, std::string_view functionName) {
    std::string name = "Error-" + std::string(unitName) + "-" + std::string(functionName) + ".log";
    for (char& c : name) {
        // As a plain signed char, a byte above 127 would be negative and pass for a control
        // character. Such bytes stay as they are, while unit "a/b" with function "f" gives
        // "Error-a_b-f.log".
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    }
    return name;
}
