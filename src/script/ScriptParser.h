#pragma once
// The bottom layer of the script machinery: source text into tokens, token sequences
// (sections, statements, statements with token kinds), the table of a unit's declared
// callable names and the stack on which argument values travel between calls.
// All texts are byte strings (CP949); every length and limit counts bytes.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

constexpr size_t kScriptNameMax = 32;  // variable and declared names
constexpr size_t kScriptTextMax = 64;  // string values and quoted texts
constexpr size_t kScriptDeclTextMax = 254;

// One variable, parameter, temporary or result; copied whole when it travels.
struct TVariableData {
    std::string Name;  // at most 32 bytes
    uint8_t Type = 0;  // 1 integer, 2 string, 3 boolean, 0 unknown type word
    std::string Text;  // at most 64 bytes
    int32_t Integer = 0;
    uint8_t Boolean = 0;  // 0 or 1
};

// The text cut to the string limit of the language.
inline std::string CutScriptText(std::string_view s) { return std::string(s.substr(0, kScriptTextMax)); }

// Lower-cases the bytes A..Z only (also inside CP949 double-byte characters).
std::string LowerScriptWord(std::string_view s);

// Tokenizer over one source text; every source line is followed by one CR.
class TScriptParser {
public:
    void LoadFromStream(std::string_view bytes);
    std::string GetToken();
    std::string PeekToken();
    int Line() const { return line_; }

private:
    std::string data_;
    size_t position_ = 0;  // 0-based index of the next byte
    int line_ = 1;
};

// The tokens of one statement.
class TScriptLine {
public:
    void Clear();
    void Add(const std::string& token);
    void Delete(int i);
    bool HasToken(std::string_view text) const;
    int Count() const { return int(tokens_.size()); }
    std::string GetToken(int i) const;
    bool Complete() const { return complete_; }

private:
    std::vector<std::string> tokens_;
    bool complete_ = false;
};

// A flat token sequence (the interface part, one function ...).
class TScriptSection {
public:
    void Clear();
    void Add(const std::string& token) { tokens_.push_back(token); }
    void Insert(int i, const std::string& token);
    void Delete(int i);
    int Count() const { return int(tokens_.size()); }
    std::string GetToken();
    std::string PeekToken() const;
    void SetPosition(int i);
    int Position() const { return readPosition_; }
    void LoadFromParser(TScriptParser& parser, std::initializer_list<std::string_view> stopWords);
    void LoadFromSection(TScriptSection& section, std::initializer_list<std::string_view> stopWords);
    int GetStatementCount() const;
    void LoadStatement(int n);
    const TScriptLine& Statement() const { return statement_; }
    const std::vector<std::string>& Tokens() const { return tokens_; }
    // The token at i, empty outside the list (no read position involved).
    std::string At(int i) const { return i >= 0 && i < Count() ? tokens_[size_t(i)] : std::string(); }

private:
    std::vector<std::string> tokens_;
    int readPosition_ = 0;
    TScriptLine statement_;
};

// One statement being assembled by the compiler, with a kind byte per token.
class TLineTokenClass {
public:
    void Clear();
    uint8_t Add(const std::string& token);
    bool IsStatementEnd() const { return lastToken_ == ";" && depth_ == 0; }
    int Count() const { return int(tokens_.size()); }
    std::string GetToken(int i) const;
    uint8_t GetKind(int i) const;
    int IndexOf(std::string_view text) const;
    int GetArgCount() const;
    // The one instruction line of an assignment form, empty when the statement has none.
    std::string GetCode() const;
    int Depth() const { return depth_; }
    const std::vector<std::string>& Tokens() const { return tokens_; }

private:
    std::vector<std::string> tokens_;
    std::vector<uint8_t> kinds_;
    int depth_ = 0;
    std::string lastToken_;
};

// Token kinds.
enum : uint8_t {
    tkOther = 1,
    tkSemicolon,
    tkColon,
    tkComma,
    tkType,
    tkOpen,
    tkClose,
    tkIf,
    tkThen,
    tkNotEqual,
    tkEqual,
    tkLarge,
    tkSmall,
    tkLargeEqual,
    tkSmallEqual,
    tkAssign,
    tkPlus,
    tkMinus,
    tkMul,
    tkDiv,
    tkMod,
    tkResult
};

// Declared callable names of one unit. Kinds: 4 procedure, 5 function returning integer,
// 6 returning string, 7 returning boolean.
class TInterfaceDefineClass {
public:
    struct Entry {
        std::string Name;
        uint8_t Kind = 0;
        std::string Text;
    };
    bool Add(std::string_view name, std::string_view text, uint8_t kind);
    uint8_t GetKind(std::string_view name) const;
    void Clear() { entries_.clear(); }
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// Argument stack of one unit: saved copies of variable records.
using TScriptStack = std::vector<TVariableData>;
void PushScriptState(TScriptStack& stack, const TVariableData& rec);
// Copies the top entry into rec and removes it; false (rec unchanged) when empty.
bool PopScriptState(TScriptStack& stack, TVariableData& rec);

uint8_t GetVariableType(std::string_view text);
bool IsConstValue(std::string_view text);
bool IsNumberValue(std::string_view text);
