/*
 * Turns script text into tokens, groups them and translates simple assignments into instruction
 * lines. TScriptParser reads one token at a time; TScriptSection gathers tokens up to a stop word
 * and can copy one statement into a TScriptLine. TLineTokenClass gives each token a kind, and
 * GetCode matches the row of kinds against fixed forms. Unquoted words are lowered while reading,
 * so later comparisons are exact, and an empty token means the end of the input. The interface
 * list, the value stack and the word tests at the end serve the compiler and the interpreter.
 */
#include "script/ScriptParser.h"

#include <algorithm>

namespace {
// Tab, blank and CR. LF needs no place here because LoadFromStream leaves none in the data.
bool IsBlank(char c) { return c == 9 || c == 32 || c == 13; }

bool IsOneCharOperator(char c) {
    switch (c) {
    case ':':
    case ';':
    case ',':
    case '(':
    case ')':
    case '=':
    case '>':
    case '<':
    case '+':
    case '-':
    case '/':
    case '*': return true;
    default: return false;
    }
}

bool IsTwoCharOperator(char c, char n) {
    return (c == ':' && n == '=') || (c == '<' && n == '>') || (c == '>' && n == '=') || (c == '<' && n == '=');
}

bool InStopWords(const std::string& t, std::initializer_list<std::string_view> stopWords) {
    for (std::string_view w : stopWords)
        if (t == w) return true;
    return false;
}
}  // namespace

std::string LowerScriptWord(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

// ---- TScriptParser

void TScriptParser::LoadFromStream(std::string_view bytes) {
    data_.clear();
    data_.reserve(bytes.size() + 1);
    size_t i = 0;
    while (i < bytes.size()) {
        // LF, CR and CRLF all become one CR, and the last line gets one too: "a", CRLF, "b" is
        // stored as "a", CR, "b", CR. Line counting and the end of a comment rely on this.
        size_t j = i;
        while (j < bytes.size() && bytes[j] != '\r' && bytes[j] != '\n') ++j;
        data_.append(bytes.substr(i, j - i));
        data_.push_back('\r');
        // Takes CRLF as one line end; otherwise the LF would add an empty line and put the line
        // count off.
        if (j < bytes.size() && bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') ++j;
        i = j + 1;
    }
    position_ = 0;
    line_ = 1;
}

std::string TScriptParser::GetToken() {
    const size_t size = data_.size();
    // Blanks and "//" comments; a comment stops before its CR, which is then a blank.
    while (position_ < size) {
        char c = data_[position_];
        if (IsBlank(c)) {
            if (c == '\r') ++line_;
            ++position_;
        } else if (c == '/' && position_ + 1 < size && data_[position_ + 1] == '/') {
            while (position_ < size && data_[position_] != '\r') ++position_;
        } else {
            break;
        }
    }
    std::string token;
    while (position_ < size) {
        char c = data_[position_];
        char n = position_ + 1 < size ? data_[position_ + 1] : '\0';
        // A quote inside a word ends the word and is left for the next call. At the start of a
        // token it opens a string, which keeps its quotes so that later code can tell it from a
        // word.
        if (c == '\'') {
            if (token.empty()) {
                token.push_back(c);
                ++position_;
                // Stops at the closing quote, after kScriptTextMax characters or at the end of the
                // data, so a missing quote cannot swallow the whole script. A doubled quote is no
                // escape: it ends one string and starts another.
                for (size_t count = 0; count < kScriptTextMax && position_ < size; ++count) {
                    char q = data_[position_++];
                    token.push_back(q);
                    if (q == '\r') ++line_;
                    if (q == '\'') break;
                }
            }
            break;
        }
        if (IsBlank(c)) break;
        // Must come before the one-character test, since ":", "<" and ">" are operators by
        // themselves. "x:=1" reads as "x", ":=", "1": the operator ends the word and is taken by
        // the next call.
        if (IsTwoCharOperator(c, n)) {
            if (token.empty()) {
                token.push_back(c);
                token.push_back(n);
                position_ += 2;
            }
            break;
        }
        if (IsOneCharOperator(c)) {
            if (token.empty()) {
                token.push_back(c);
                ++position_;
            }
            break;
        }
        token.push_back(c);
        ++position_;
    }
    if (!token.empty() && token[0] != '\'') return LowerScriptWord(token);
    return token;
}

std::string TScriptParser::PeekToken() {
    // GetToken changes nothing but these two fields, so putting them back undoes the read. A new
    // field that GetToken changes must be restored here as well.
    size_t p = position_;
    int l = line_;
    std::string t = GetToken();
    position_ = p;
    line_ = l;
    return t;
}

// ---- TScriptLine

void TScriptLine::Clear() {
    tokens_.clear();
    complete_ = false;
}

void TScriptLine::Add(const std::string& token) {
    tokens_.push_back(token);
    if (token == ";") complete_ = true;
}

void TScriptLine::Delete(int i) {
    if (i >= 0 && i < Count()) tokens_.erase(tokens_.begin() + i);
}

bool TScriptLine::HasToken(std::string_view text) const {
    for (const auto& t : tokens_)
        if (t == text) return true;
    return false;
}

// A position outside the line gives an empty string, so callers need not check the length first.
std::string TScriptLine::GetToken(int i) const { return i >= 0 && i < Count() ? tokens_[size_t(i)] : std::string(); }

// ---- TScriptSection

void TScriptSection::Clear() {
    tokens_.clear();
    readPosition_ = 0;
    statement_.Clear();
}

void TScriptSection::Insert(int i, const std::string& token) {
    // A position equal to Count() is refused, so this cannot append; Add does that.
    if (i >= 0 && i < Count()) tokens_.insert(tokens_.begin() + i, token);
}

void TScriptSection::Delete(int i) {
    if (i >= 0 && i < Count()) tokens_.erase(tokens_.begin() + i);
}

std::string TScriptSection::GetToken() {
    if (readPosition_ < 0 || readPosition_ >= Count()) return {};
    return tokens_[size_t(readPosition_++)];
}

std::string TScriptSection::PeekToken() const { return At(readPosition_); }

void TScriptSection::SetPosition(int i) {
    if (i >= 0 && i < Count()) readPosition_ = i;
}

namespace {
// Moves tokens from a parser or a section until its next token is empty or a stop word.
template <class Source>
void MoveTokensUntil(TScriptSection& into, Source& from, std::initializer_list<std::string_view> stopWords) {
    // The target is emptied before the first read, so source and target must be different
    // sections.
    into.Clear();
    for (;;) {
        // Looks before taking, so the stop word stays in the source for the caller to read next.
        std::string t = from.PeekToken();
        if (t.empty() || InStopWords(t, stopWords)) break;
        into.Add(from.GetToken());
    }
}
}  // namespace

void TScriptSection::LoadFromParser(TScriptParser& parser, std::initializer_list<std::string_view> stopWords) {
    MoveTokensUntil(*this, parser, stopWords);
}

void TScriptSection::LoadFromSection(TScriptSection& section, std::initializer_list<std::string_view> stopWords) {
    MoveTokensUntil(*this, section, stopWords);
}

int TScriptSection::GetStatementCount() const {
    if (tokens_.empty()) return 0;
    int n = 0;
    for (const auto& t : tokens_)
        if (t == ";") ++n;
    // A last statement without ";" counts as well: "a ; b" and "a ; b ;" both give 2.
    if (tokens_.back() != ";") ++n;
    return n;
}

void TScriptSection::LoadStatement(int n) {
    statement_.Clear();
    if (tokens_.empty()) return;
    int i = 0, passed = 0;
    // n counts from 0: for "a ; b ; c ;" and n = 1 the loop passes the first ";", and "b ;" is
    // loaded.
    while (i < Count() && passed < n) {
        if (tokens_[size_t(i)] == ";") ++passed;
        ++i;
    }
    if (i >= Count()) i = Count() - 1;  // fewer statements: the last token alone
    for (; i < Count(); ++i) {
        statement_.Add(tokens_[size_t(i)]);
        if (tokens_[size_t(i)] == ";") break;
    }
}

// ---- TLineTokenClass

void TLineTokenClass::Clear() {
    tokens_.clear();
    kinds_.clear();
    depth_ = 0;
    lastToken_.clear();
}

uint8_t TLineTokenClass::Add(const std::string& token) {
    static const struct {
        std::string_view text;
        uint8_t kind;
    } kRule[] = {
        {"if", tkIf},         {"then", tkThen},     {"result", tkResult}, {">", tkLarge},     {"<", tkSmall},
        {">=", tkLargeEqual}, {"<=", tkSmallEqual}, {"<>", tkNotEqual},   {"=", tkEqual},     {":=", tkAssign},
        {":", tkColon},       {",", tkComma},       {"+", tkPlus},        {"-", tkMinus},     {"*", tkMul},
        {"/", tkDiv},         {"mod", tkMod},       {"div", tkDiv},       {";", tkSemicolon}, {"(", tkOpen},
        {")", tkClose},
    };
    // Words outside the table, "for", "to" and "do" among them, stay tkOther; the compiler knows
    // those by their text. "/" and "div" share one kind and so give the same instruction.
    uint8_t kind = tkOther;
    for (const auto& r : kRule)
        if (token == r.text) {
            kind = r.kind;
            break;
        }
    if (GetVariableType(token) != 0) kind = tkType;
    // Keeps count of the blocks still open in this statement.
    if (token == "begin") ++depth_;
    else if (token == "end") --depth_;
    tokens_.push_back(token);
    kinds_.push_back(kind);
    lastToken_ = token;
    return kind;
}

std::string TLineTokenClass::GetToken(int i) const {
    return i >= 0 && i < Count() ? tokens_[size_t(i)] : std::string();
}

uint8_t TLineTokenClass::GetKind(int i) const { return i >= 0 && i < Count() ? kinds_[size_t(i)] : 0; }

int TLineTokenClass::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i)
        if (tokens_[size_t(i)] == text) return i;
    return -1;
}

int TLineTokenClass::GetArgCount() const {
    int n = 0;
    // A single flag, so parentheses do not nest. Tokens are counted, not expressions: "p(a, b);"
    // gives 2, while "p(a + b);" would give 3.
    bool open = false;
    for (const auto& t : tokens_) {
        if (t == "(") open = true;
        else if (t == ")") open = false;
        else if (open && t != ",") ++n;
    }
    return n;
}

std::string TLineTokenClass::GetCode() const {
    struct Form {
        std::vector<uint8_t> kinds;
        std::string_view op;
    };
    static const Form kForms[] = {
        {{tkOther, tkAssign, tkOther, tkPlus, tkOther, tkSemicolon}, "#add"},
        {{tkOther, tkAssign, tkOther, tkMinus, tkOther, tkSemicolon}, "#sub"},
        {{tkOther, tkAssign, tkOther, tkMul, tkOther, tkSemicolon}, "#mul"},
        {{tkOther, tkAssign, tkOther, tkDiv, tkOther, tkSemicolon}, "#div"},
        {{tkOther, tkAssign, tkOther, tkMod, tkOther, tkSemicolon}, "#mod"},
        {{tkOther, tkAssign, tkOther, tkNotEqual, tkOther, tkSemicolon}, "#notequal"},
        {{tkOther, tkAssign, tkOther, tkEqual, tkOther, tkSemicolon}, "#equal"},
        {{tkOther, tkAssign, tkOther, tkLarge, tkOther, tkSemicolon}, "#large"},
        {{tkOther, tkAssign, tkOther, tkSmall, tkOther, tkSemicolon}, "#small"},
        {{tkOther, tkAssign, tkOther, tkLargeEqual, tkOther, tkSemicolon}, "#largeequal"},
        {{tkOther, tkAssign, tkOther, tkSmallEqual, tkOther, tkSemicolon}, "#smallequal"},
        {{tkOther, tkAssign, tkOther, tkSemicolon}, "#mov"},
        {{tkResult, tkAssign, tkOther, tkSemicolon}, "#result"},
    };
    // The longest form has 6 kinds, so the cap of 10 shuts none out.
    const size_t considered = std::min<size_t>(kinds_.size(), 10);
    for (const Form& f : kForms) {
        // Each form ends in tkSemicolon, so a short one cannot match the start of a longer
        // statement: "x := a + b;" has tkPlus where "#mov" wants ";". The order of the forms
        // therefore does not matter.
        if (f.kinds.size() > considered) continue;
        bool match = true;
        for (size_t i = 0; i < f.kinds.size() && match; ++i) match = kinds_[i] == f.kinds[i];
        if (!match) continue;
        // "x := a - b;" gives "#sub x a b". In the "#result" form the target has a kind of its
        // own, so the operand alone follows.
        std::string line(f.op);
        // The words are the operand tokens: every kind-1 position of the form.
        for (size_t i = 0; i < f.kinds.size(); ++i)
            if (f.kinds[i] == tkOther) line += " " + tokens_[i];
        return line;
    }
    // Empty tells the caller that the statement has none of these shapes.
    return {};
}

// ---- TInterfaceDefineClass

bool TInterfaceDefineClass::Add(std::string_view name, std::string_view text, uint8_t kind) {
    // Cut before the comparison, so two long names that agree up to the limit count as one. The
    // first declaration stays.
    std::string cut(name.substr(0, kScriptNameMax));
    for (const auto& e : entries_)
        if (e.Name == cut) return false;
    entries_.push_back({cut, kind, std::string(text.substr(0, kScriptDeclTextMax))});
    return true;
}

uint8_t TInterfaceDefineClass::GetKind(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.Name == name) return e.Kind;
    return 0;
}

// ---- stack and classification

void PushScriptState(TScriptStack& stack, const TVariableData& rec) { stack.push_back(rec); }

bool PopScriptState(TScriptStack& stack, TVariableData& rec) {
    // On an empty stack rec keeps its old value. Records come back last in, first out.
    if (stack.empty()) return false;
    rec = std::move(stack.back());
    stack.pop_back();
    return true;
}

uint8_t GetVariableType(std::string_view text) {
    if (text == "integer") return 1;
    if (text == "string") return 2;
    if (text == "boolean") return 3;
    return 0;
}

// Tests the first character alone; whether the rest are digits is checked when the constant is
// made. A minus sign is a token of its own, so numbers reach this without one.
bool IsNumberValue(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

bool IsConstValue(std::string_view text) {
    return (!text.empty() && text[0] == '\'') || IsNumberValue(text) || text == "true" || text == "false";
}
