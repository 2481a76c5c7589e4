// The script interpreter: resolving instruction lines once and running them.
#include "script/ScriptCls.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"
#include "platform/Random.h"
#include "platform/Settings.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace {
// The one copy of the limits, shared by all units. It is built on the first call, so code that
// asks for limits early still finds the defaults in place.
TScriptLimits& LimitsStore() {
    static TScriptLimits limits;
    return limits;
}

struct OpInfo {
    std::string_view word;
    EScriptOp op;
    int operands;  // records that must exist for the line to do anything
};

// Words match byte for byte. The count covers the leading operands that must be variables:
// #notifgoto has 1 because its second operand is a label, and #pcall and #fcall have 0 because
// Link checks the callee and its arguments itself.
constexpr OpInfo kOps[] = {
    {"#mov", EScriptOp::Mov, 2},
    {"#add", EScriptOp::Add, 3},
    {"#sub", EScriptOp::Sub, 3},
    {"#mul", EScriptOp::Mul, 3},
    {"#div", EScriptOp::Div, 3},
    {"#mod", EScriptOp::Mod, 3},
    {"#inc", EScriptOp::Inc, 1},
    {"#dec", EScriptOp::Dec, 1},
    {"#equal", EScriptOp::Equal, 3},
    {"#notequal", EScriptOp::NotEqual, 3},
    {"#large", EScriptOp::Large, 3},
    {"#small", EScriptOp::Small, 3},
    {"#largeequal", EScriptOp::LargeEqual, 3},
    {"#smallequal", EScriptOp::SmallEqual, 3},
    {"#notifgoto", EScriptOp::NotIfGoto, 1},
    {"#exit", EScriptOp::Exit, 0},
    {"#result", EScriptOp::Result, 1},
    {"#print", EScriptOp::Print, 1},
    {"#callfunc", EScriptOp::CallFunc, 2},
    {"#gettoken", EScriptOp::GetToken, 4},
    {"#comparestr", EScriptOp::CompareStr, 3},
    {"#inttostr", EScriptOp::IntToStr, 2},
    {"#strtoint", EScriptOp::StrToInt, 2},
    {"#random", EScriptOp::Random, 2},
    {"#length", EScriptOp::Length, 2},
    {"#pcall", EScriptOp::PCall, 0},
    {"#fcall", EScriptOp::FCall, 0},
};

// A line's words: split at single blanks, ending at the first empty word, at most 10.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    // Ten words are what the longest call needs: the op word, the result, the function name and
    // seven arguments. Link stores word i in V[i - 1], so a higher limit here needs more operand
    // slots as well.
    while (words.size() < 10) {
        size_t p = line.find(' ');
        std::string_view w = line.substr(0, p);
        // Two blanks in a row end the line early: "#mov a  b" gives "#mov" and "a", and the
        // operand check in Link then leaves the line without effect.
        if (w.empty()) break;
        words.push_back(w);
        if (p == std::string_view::npos) break;
        line.remove_prefix(p + 1);
    }
    return words;
}

// Signed comparison of y and z by y's type: -1, 0, 1; false when the type compares nothing.
bool CompareValues(const TVariableData& y, const TVariableData& z, int& out) {
    // Only y's type picks the field that is compared; z is read through the same field whatever
    // its own type, with no conversion between text and number.
    switch (y.Type) {
    case 1: out = y.Integer < z.Integer ? -1 : y.Integer > z.Integer ? 1 : 0; return true;
    case 2: {
        int c = y.Text.compare(z.Text);  // bytes as unsigned, a proper beginning is smaller
        out = c < 0 ? -1 : c > 0 ? 1 : 0;
        return true;
    }
    // Both sides are reduced to 0 or 1 first, so false sorts before true and any nonzero byte
    // equals any other.
    case 3: out = int(y.Boolean != 0) - int(z.Boolean != 0); return true;
    default: return false;
    }
}

// Callers compute in uint32_t because signed overflow is undefined in C++. Brought back to signed
// here, 2147483647 + 1 becomes -2147483648.
int32_t Wrap(uint32_t v) { return int32_t(v); }

// Optional sign and digits within the signed 32-bit range.
bool ParseEventInteger(std::string_view s, int32_t& out) {
    bool neg = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        neg = s[0] == '-';
        s.remove_prefix(1);
    }
    // Ten digits at most keep v far inside 64 bits, so the range test below can be exact. Leading
    // zeros count too: eleven digits are refused even when their value is small. A sign alone is
    // refused as well.
    if (s.empty() || s.size() > 10) return false;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    // The sign goes on before the range test, because -2147483648 is valid while 2147483648 is
    // not.
    if (neg) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    out = int32_t(v);
    return true;
}

// Keeps the call-depth count right whichever way a run ends.
class RunScope {
public:
    // When EnterRun throws, this object was not fully constructed and its destructor does not run.
    // EnterRun therefore has to take back its own count before throwing.
    explicit RunScope(TScriptClass& unit) : unit_(unit) { unit_.EnterRun(); }
    ~RunScope() { unit_.LeaveRun(); }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    TScriptClass& unit_;
};
}  // namespace

// ---- limits

const TScriptLimits& ScriptLimits() { return LimitsStore(); }

// Values out of range are pulled to the nearest limit without a message: a CallDepth of 0 becomes
// 1, and one above the ceiling becomes the ceiling.
void SetScriptLimits(const TScriptLimits& limits) {
    TScriptLimits l = limits;
    l.LineBudget = std::max<int32_t>(l.LineBudget, 1);
    l.CallDepth = std::clamp<int32_t>(l.CallDepth, 1, kScriptCallDepthCeiling);
    LimitsStore() = l;
}

// Unlike SetScriptLimits, a bad setting falls back to the default instead of the nearest limit,
// and the log says so. A SCRIPTLINEBUDGET of 0 therefore gives the default budget, not a budget of
// 1.
void LoadScriptSettings(const SettingsFile& ini) {
    const TScriptLimits def;
    TScriptLimits l;
    l.LineBudget = ini.ReadInteger("SERVER", "SCRIPTLINEBUDGET", def.LineBudget);
    l.CallDepth = ini.ReadInteger("SERVER", "SCRIPTCALLDEPTH", def.CallDepth);
    if (l.LineBudget < 1) {
        WriteLogInfo("SCRIPTLINEBUDGET below 1, using " + std::to_string(def.LineBudget));
        l.LineBudget = def.LineBudget;
    }
    if (l.CallDepth < 1 || l.CallDepth > kScriptCallDepthCeiling) {
        WriteLogInfo("SCRIPTCALLDEPTH outside 1.." + std::to_string(kScriptCallDepthCeiling) + ", using " +
                     std::to_string(def.CallDepth));
        l.CallDepth = def.CallDepth;
    }
    SetScriptLimits(l);
}

// The old limits are copied before the body replaces them. Nested scopes must end in reverse
// order, or an inner scope's values would come back last.
ScopedScriptLimits::ScopedScriptLimits(const TScriptLimits& limits) : previous_(ScriptLimits()) {
    SetScriptLimits(limits);
}
ScopedScriptLimits::~ScopedScriptLimits() { LimitsStore() = previous_; }

// ---- text helpers

std::pair<std::string_view, std::string_view> SplitAtString(std::string_view text, std::string_view sep) {
    return SplitAtText(text, sep);
}

std::string ReplaceString(std::string_view text, std::string_view oldText, std::string_view newText) {
    // An empty search text would be found at the same place again and again without moving i, so
    // the loop below would not end.
    if (oldText.empty() || oldText == newText) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    // The search goes on behind the replaced piece in the source, so inserted text is not searched
    // again: replacing "a" by "aa" in "aba" gives "aabaa".
    for (size_t p; (p = text.find(oldText, i)) != std::string_view::npos; i = p + oldText.size()) {
        out.append(text.substr(i, p - i));
        out.append(newText);
    }
    out.append(text.substr(i));
    return out;
}

// ---- resolving

void TFunctionClass::Link() {
    // Each Code line yields exactly one instruction, Nop lines included, so a line index is also
    // an instruction index and jump targets can be taken from Code. The operands are kept as
    // pointers to variable records: those records must not move afterwards, and the functions of
    // the unit must be in place before linking.
    Instr.clear();
    Instr.reserve(Code.size());
    // The keys are views into Code, which stays unchanged during this call. With a duplicate
    // label, emplace keeps the earlier line.
    std::unordered_map<std::string_view, int32_t> labels;  // first "#label L" line of each L
    for (size_t i = 0; i < Code.size(); ++i)
        if (Code[i].rfind("#label ", 0) == 0) labels.emplace(std::string_view(Code[i]).substr(7), int32_t(i));
    for (const std::string& line : Code) {
        TScriptInstr in;
        const std::vector<std::string_view> w = SplitWords(line);
        const OpInfo* info = nullptr;
        if (!w.empty())
            for (const OpInfo& o : kOps)
                if (o.word == w[0]) info = &o;
        if (info) {
            // Label and function names are looked up like variables too. A name that is no
            // variable leaves a null slot, which matters only where the op needs that operand.
            for (size_t i = 1; i < w.size(); ++i) in.V[i - 1] = FindVariable(w[i]);
            bool present = true;
            for (int i = 0; i < info->operands; ++i) present = present && in.V[i];
            if (present) in.Op = info->op;
        }
        if (in.Op == EScriptOp::NotIfGoto) {
            auto it = labels.find(w.size() > 2 ? w[2] : std::string_view());
            if (it == labels.end()) in.Op = EScriptOp::Nop;  // a missing label: go on with the next line
            else in.Target = it->second + 1;
        } else if (in.Op == EScriptOp::PCall || in.Op == EScriptOp::FCall) {
            // A call happens only when the callee exists and every parameter has its argument.
            in.Op = EScriptOp::Nop;
            // A call line reads: op, result, function name, arguments. The result is in V[0], and
            // the first argument is the fourth word and lands in V[2].
            int callee = w.size() > 2 ? Owner->FindFunctionIndex(w[2]) : -1;
            if (callee >= 0) {
                const size_t params = Owner->Functions[size_t(callee)]->Parameters.size();
                // Seven arguments fill V[2] to V[8], the last slots ten words can reach. A
                // function with more parameters can't be called from a script line; surplus
                // arguments on the line are ignored.
                bool all = params <= 7;
                for (size_t j = 0; j < params && all; ++j) all = in.V[2 + j] != nullptr;
                if (all) {
                    in.Op = info->op;
                    in.Target = callee;
                }
            }
        }
        Instr.push_back(in);
    }
}

// ---- running

void TScriptClass::EnterRun() {
    // With a CallDepth of 3 the fourth nested run throws. The count goes back to 3 first, since
    // the RunScope that called this will not lower it.
    if (++runDepth_ > ScriptLimits().CallDepth) {
        --runDepth_;
        throw EScriptRunError("call depth of " + std::to_string(ScriptLimits().CallDepth) + " exceeded");
    }
}

void TScriptClass::LineBudgetExceeded() {
    throw EScriptRunError("line budget of " + std::to_string(ScriptLimits().LineBudget) + " exceeded");
}

// Runs the linked instructions on the function's own variable records. No fresh set is made per
// run: only the result and the parameters are set at the start, and other records keep what an
// earlier run left. Calls between script functions recurse through here, each level counted by its
// RunScope.
void TFunctionClass::Run(TVariableData& result) {
    RunScope scope(*Owner);
    result = TVariableData();
    // Callers push the first parameter first, so the last one is on top and the popping goes
    // backwards. The whole record is copied in, name and type included.
    for (auto p = Parameters.rbegin(); p != Parameters.rend(); ++p) PopScriptState(Owner->ArgumentStack, *p);
    const size_t n = Instr.size();
    size_t index = 0;
    while (index < n) {
        // Counted before the line runs and also for Nop lines, so that a loop that does nothing
        // useful still uses up its budget.
        Owner->CountLine();
        // The index moves on before the line runs, so a jump only has to overwrite it.
        const TScriptInstr& in = Instr[index++];
        // Any of these may be null. Link gives a line its op only when the operands the op needs
        // exist, so the cases below use theirs without a test.
        TVariableData* x = in.V[0];
        TVariableData* y = in.V[1];
        TVariableData* z = in.V[2];
        switch (in.Op) {
        case EScriptOp::Nop: break;
        case EScriptOp::Mov:
            // The target's type picks the field to copy and nothing is converted: moving a string
            // into an integer takes the source's Integer field, not the number in its text.
            if (x->Type == 1) x->Integer = y->Integer;
            else if (x->Type == 2) x->Text = CutScriptText(y->Text);
            else if (x->Type == 3) x->Boolean = y->Boolean;
            break;
        case EScriptOp::Add:
            // For strings this joins and then cuts: 40 bytes plus 40 bytes keep the first 64.
            // Booleans and unknown types stay unchanged.
            if (x->Type == 1) x->Integer = Wrap(uint32_t(y->Integer) + uint32_t(z->Integer));
            else if (x->Type == 2) x->Text = CutScriptText(y->Text + z->Text);
            break;
        case EScriptOp::Sub: x->Integer = Wrap(uint32_t(y->Integer) - uint32_t(z->Integer)); break;
        case EScriptOp::Mul: x->Integer = Wrap(uint32_t(y->Integer) * uint32_t(z->Integer)); break;
        case EScriptOp::Div:
        case EScriptOp::Mod: {
            const int32_t a = y->Integer, b = z->Integer;
            if (b == 0) throw EScriptRunError("division by zero");
            // INT_MIN div -1 wraps to INT_MIN (remainder 0) instead of trapping.
            if (in.Op == EScriptOp::Div) x->Integer = b == -1 ? Wrap(0u - uint32_t(a)) : a / b;
            else x->Integer = b == -1 ? 0 : a % b;
            break;
        }
        case EScriptOp::Inc: x->Integer = Wrap(uint32_t(x->Integer) + 1u); break;
        case EScriptOp::Dec: x->Integer = Wrap(uint32_t(x->Integer) - 1u); break;
        case EScriptOp::Equal:
        case EScriptOp::NotEqual:
        case EScriptOp::Large:
        case EScriptOp::Small:
        case EScriptOp::LargeEqual:
        case EScriptOp::SmallEqual: {
            int c;
            // A type that compares nothing leaves x as it was, so a following #notifgoto would
            // test the older value.
            if (!CompareValues(*y, *z, c)) break;
            bool r = in.Op == EScriptOp::Equal        ? c == 0
                     : in.Op == EScriptOp::NotEqual   ? c != 0
                     : in.Op == EScriptOp::Large      ? c > 0
                     : in.Op == EScriptOp::Small      ? c < 0
                     : in.Op == EScriptOp::LargeEqual ? c >= 0
                                                      : c <= 0;
            x->Boolean = r ? 1 : 0;
            break;
        }
        case EScriptOp::NotIfGoto:
            if (x->Boolean == 0) index = size_t(in.Target);
            break;
        case EScriptOp::Exit: return;
        // Setting the result does not end the run; later lines still execute and a later #result
        // replaces this one. The copied type later tells CallFunction how to write the value as
        // text.
        case EScriptOp::Result: result = *x; break;
        case EScriptOp::Print: Owner->AddPrintLine(x->Text); break;
        case EScriptOp::CallFunc: {
            TScriptQueryHandler* q = Owner->QueryHandler();
            std::string answer = q ? q->GetQueryValue(y->Text) : std::string();
            x->Text = CutScriptText(answer);
            break;
        }
        case EScriptOp::GetToken: {
            // Copies are needed because the two parts are views into the source, and x or z may be
            // the same variable as y. Writing x->Text would otherwise destroy the text that the
            // second part still points to.
            const std::string source = y->Text, sep = in.V[3]->Text;
            auto [before, after] = SplitAtString(source, sep);
            x->Text = CutScriptText(after);
            z->Text = CutScriptText(before);
            break;
        }
        case EScriptOp::CompareStr: x->Boolean = y->Text == z->Text ? 1 : 0; break;
        case EScriptOp::IntToStr: x->Text = std::to_string(y->Integer); break;
        case EScriptOp::StrToInt: x->Integer = CheckedStrToInt(y->Text); break;
        case EScriptOp::Random: x->Integer = RandomInt(y->Integer); break;
        // Bytes, not characters: a double-byte CP949 character counts as 2.
        case EScriptOp::Length: x->Integer = int32_t(y->Text.size()); break;
        case EScriptOp::PCall:
        case EScriptOp::FCall: {
            TFunctionClass& callee = *Owner->Functions[size_t(in.Target)];
            for (size_t j = 0; j < callee.Parameters.size(); ++j) {
                TVariableData arg = *in.V[2 + j];
                // Run copies the whole record over the parameter, so without this the parameter
                // would take on the name of the caller's variable.
                arg.Name = callee.Parameters[j].Name;
                PushScriptState(Owner->ArgumentStack, arg);
            }
            TVariableData r;
            callee.Run(r);
            // An #fcall whose result word is no variable still runs the callee and drops the
            // value. The callee's result type picks the field that is written, not the type of x.
            if (in.Op == EScriptOp::FCall && x) {
                if (callee.ResultType == 1) x->Integer = r.Integer;
                else if (callee.ResultType == 2) x->Text = std::move(r.Text);
                else if (callee.ResultType == 3) x->Boolean = r.Boolean;
            }
            break;
        }
        }
    }
}

// Entry for calls from outside the script. An unknown function or a wrong number of arguments
// gives an empty text, the same as a function that sets no result, while run-time errors leave as
// EScriptRunError.
std::string TScriptClass::CallFunction(std::string_view name, const std::vector<std::string>& args) {
    TFunctionClass* f = FindFunction(name);
    if (!f || f->Parameters.size() != args.size()) return {};
    // The depth is above 0 when a running function of this unit led back here, for example through
    // its query handler. Such an inner call shares the outer line budget, and clearing the stack
    // would remove arguments the outer run may still need.
    const bool topLevel = runDepth_ == 0;
    if (topLevel) {
        ArgumentStack.clear();
        linesRun_ = 0;
    }
    try {
        for (size_t j = 0; j < args.size(); ++j) {
            // Starting from the parameter's own record gives the pushed value the right name and
            // type, which Run copies back over the parameter.
            TVariableData v = f->Parameters[j];
            if (v.Type == 1) {
                if (!ParseEventInteger(args[j], v.Integer))
                    throw EScriptRunError("'" + CutScriptText(args[j]) + "' is not a valid integer value");
            } else if (v.Type == 2) {
                // Only the blank byte: the argument must never add words to a command line.
                v.Text = CutScriptText(ReplaceString(args[j], " ", "_"));
            }
            PushScriptState(ArgumentStack, v);
        }
        TVariableData r;
        f->Run(r);
        switch (r.Type) {
        case 1: return std::to_string(r.Integer);
        case 2: return r.Text;
        case 3: return r.Boolean ? "true" : "false";
        default: return {};
        }
    } catch (const EScriptRunError& e) {
        // An inner failure passes on unlogged, so that an error reaching the outermost call is
        // logged once, under that call's function name.
        if (topLevel) {
            ArgumentStack.clear();
            // A broken timer event fails every second: log the first ten, then every thousandth.
            const int64_t n = ++f->RunErrorCount;
            if (n <= 10 || n % 1000 == 0)
                WriteLogInfo("Script run-time error " + UnitName + "." + f->Name + ": " + e.what() +
                             (n > 10 ? " (" + std::to_string(n) + " times)" : std::string()));
        }
        // Thrown on at every level, so that the caller can also discard what the broken run
        // printed.
        throw;
    }
}
