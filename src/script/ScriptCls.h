#pragma once
// Script units: one source file read into procedures and functions whose bodies are
// compiled into instruction lines ("#mov x #nn1"), and the interpreter that runs them.
// The text lines are kept (error logs, tests); running uses a pre-resolved form of each
// line (operation id, variable records, jump target, callee) made once after loading.
#include "script/ScriptParser.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class SettingsFile;
class TScriptClass;

// A run-time error of a script (division by zero, a bad integer argument, the line budget
// or the call depth exceeded). It ends the running function and every run above it.
class EScriptRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Answers the query lines that "callfunc" asks (the script manager implements it).
class TScriptQueryHandler {
public:
    virtual ~TScriptQueryHandler() = default;
    virtual std::string GetQueryValue(std::string_view line) = 0;
};

// Guards against broken scripts: lines run per top-level call and nested runs.
struct TScriptLimits {
    int32_t LineBudget = 100000;
    int32_t CallDepth = 64;
};
constexpr int32_t kScriptCallDepthCeiling = 1000;  // keeps the host stack safe
const TScriptLimits& ScriptLimits();
void SetScriptLimits(const TScriptLimits& limits);  // clamps to sane ranges
// [SERVER] SCRIPTLINEBUDGET and SCRIPTCALLDEPTH of svZelk.Ini; called once at start-up.
void LoadScriptSettings(const SettingsFile& ini);

class ScopedScriptLimits {
public:
    explicit ScopedScriptLimits(const TScriptLimits& limits);
    ~ScopedScriptLimits();
    ScopedScriptLimits(const ScopedScriptLimits&) = delete;
    ScopedScriptLimits& operator=(const ScopedScriptLimits&) = delete;

private:
    TScriptLimits previous_;
};

enum class EScriptOp : uint8_t {
    Nop,
    Mov,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Inc,
    Dec,
    Equal,
    NotEqual,
    Large,
    Small,
    LargeEqual,
    SmallEqual,
    NotIfGoto,
    Exit,
    Result,
    Print,
    CallFunc,
    GetToken,
    CompareStr,
    IntToStr,
    StrToInt,
    Random,
    Length,
    PCall,
    FCall
};

// One instruction line resolved against the function's variables. V[i] is the record named
// by word i + 1 (null when none); Target is the line after the jump label or the callee's
// index. Lines whose needed operands name no variable resolve to Nop.
struct TScriptInstr {
    EScriptOp Op = EScriptOp::Nop;
    int32_t Target = -1;
    TVariableData* V[9] = {};
};

// Resolved lines point into the function's and the unit's variable lists, so neither a
// function nor a unit is ever copied or moved.
class TFunctionClass {
public:
    explicit TFunctionClass(TScriptClass* owner) : Owner(owner) {}
    TFunctionClass(const TFunctionClass&) = delete;
    TFunctionClass& operator=(const TFunctionClass&) = delete;

    std::string Name;
    TScriptClass* Owner;
    std::vector<TVariableData> Parameters;
    std::vector<TVariableData> Locals;
    std::vector<TVariableData> Temporaries;
    int TempCounter = 0;
    uint8_t ResultType = 0;
    std::vector<std::string> Code;
    std::vector<TScriptInstr> Instr;
    int64_t RunErrorCount = 0;  // run-time errors of top-level calls, for the log's rate

    // Locals, Parameters, Temporaries, then the unit's Globals; exact name.
    TVariableData* FindVariable(std::string_view name);
    uint8_t GetVarType(std::string_view name);
    std::string NewTempName();
    void AddVariable(std::string_view name, uint8_t type, std::string_view valueText);
    std::string MakeConstant(std::string_view token);

    // Reads one procedure or function (header, declarations, body) and compiles it. A
    // compile error keeps the lines made so far and writes them to the "Error-" log.
    void LoadFromSection(const std::vector<std::string>& piece);
    // Compiles a token sequence (a body or the statement after "then"/"do").
    void Compile(std::vector<std::string> tokens, std::vector<std::string>& out, int nesting = 0);
    // Resolves Code into Instr; called once the whole unit is read.
    void Link();

    void Run(TVariableData& result);

private:
    void Translate(const TLineTokenClass& line, std::vector<std::string>& out, int nesting);
    void CheckDeclared(const std::vector<std::string>& tokens, size_t from, size_t to);
};

class TScriptClass {
public:
    TScriptClass() = default;
    TScriptClass(const TScriptClass&) = delete;
    TScriptClass& operator=(const TScriptClass&) = delete;

    std::string UnitName;
    std::vector<std::unique_ptr<TFunctionClass>> Functions;
    std::vector<TVariableData> Globals;
    std::vector<TVariableData> Externs;
    TScriptStack ArgumentStack;
    TInterfaceDefineClass Interface;
    std::deque<std::string> Output;

    void Clear();
    // False on a load error (unreadable file, a bad interface result type); LoadError tells.
    bool LoadFromFile(std::string_view fileName);
    bool LoadFromStream(std::string_view bytes);
    const std::string& LoadError() const { return loadError_; }

    TFunctionClass* FindFunction(std::string_view name);
    int FindFunctionIndex(std::string_view name) const;
    TVariableData* FindVariable(std::string_view name);

    void AddPrintLine(std::string_view text) { Output.emplace_back(text); }
    std::string GetPrintLine();

    // Runs a function with text arguments and returns its result as text; empty when the
    // function is missing or the argument count differs. Throws EScriptRunError.
    std::string CallFunction(std::string_view name, const std::vector<std::string>& args);

    void SetQueryHandler(TScriptQueryHandler* handler) { query_ = handler; }
    TScriptQueryHandler* QueryHandler() const { return query_; }

    // Run bookkeeping of the current top-level call.
    void EnterRun();
    void LeaveRun() { --runDepth_; }
    void CountLine() {
        if (linesRun_ >= ScriptLimits().LineBudget) LineBudgetExceeded();
        ++linesRun_;
    }
    int64_t LinesRun() const { return linesRun_; }

private:
    void ParseInterface(const TScriptSection& section);
    [[noreturn]] void LineBudgetExceeded();

    std::string loadError_;
    TScriptQueryHandler* query_ = nullptr;
    int runDepth_ = 0;
    int64_t linesRun_ = 0;
};

// Variable declarations ("a, b: integer; s: string = 'x'") into records.
void ParseDeclarations(const std::vector<std::string>& tokens, std::vector<TVariableData>& into);

// The part before and after the first occurrence of sep; no occurrence: (text, "").
std::pair<std::string_view, std::string_view> SplitAtString(std::string_view text, std::string_view sep);
// Every occurrence of a single-character text replaced by another one.
std::string ReplaceString(std::string_view text, std::string_view oldText, std::string_view newText);

// "Error-" + unit + "-" + function + ".log" with bytes unsafe in a file name made "_".
std::string ScriptErrorLogName(std::string_view unitName, std::string_view functionName);
