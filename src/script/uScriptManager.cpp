/*
 * Fires script events and carries out the commands they print. Call runs one function of a
 * numbered unit, takes out the lines it printed, and Execute looks up the first word of each in
 * the command table and acts on the map, self or sender. Commands act after the function has
 * ended, so a script can't see their effect while it still runs. Units are numbered from 1 in load
 * order. The constructor also hooks the manager into the world's script seam, and the destructor
 * gives the earlier hooks back.
 */
#include "script/uScriptManager.h"

#include "creatures/uGuildServices.h"
#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "frame/uUtil.h"
#include "platform/Paths.h"
#include "player/UserListServices.h"
#include "world/BasicObj.h"
#include "world/uManager.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

TScriptManager* ScriptManager = nullptr;

// The word and arguments are views into the line, so the line's text must outlive the result. "say
// hello 5" gives the word "say" and the arguments "hello" and "5"; words beyond the size of Args
// are dropped.
TPrintedLine SplitScriptLine(std::string_view line, bool emptyEndsArgs) {
    TPrintedLine out;
    auto [word, rest] = SplitAtChar(line, ' ');
    out.Word = word;
    while (!rest.empty() && out.ArgCount < out.Args.size()) {
        auto [arg, next] = SplitAtChar(rest, ' ');
        // Without this flag an empty argument keeps its place: "regen a  b" has the arguments "a",
        // "" and "b". With it the list ends after "a".
        if (arg.empty() && emptyEndsArgs) break;
        out.Args[out.ArgCount++] = arg;
        rest = next;
    }
    return out;
}

// ---- command words ----------------------------------------------------------------------------

namespace {

// What one command line works with: this call's objects and the converted arguments.
struct TCommand {
    // Only the pointers that the word's Target asks for are known to be set. A word on the sender
    // can meet a null Self, and Map is null in any event that is not a map event.
    TManager* Map;
    TBasicObject* Self;
    TBasicObject* Sender;
    // Refers to a local of Execute, so a command must copy whatever it keeps after it returns.
    const TPrintedLine& Line;

    std::string Raw(size_t i) const { return std::string(Line.Arg(i)); }
    // A text argument: "_" stands for a blank.
    std::string Text(size_t i) const { return ReplaceString(Line.Arg(i), "_", " "); }
    int32_t Num(size_t i) const { return CheckedStrToInt(Line.Arg(i)); }
    // The list has the full length of Args, whatever the line held, so that receivers can index it
    // by position.
    std::vector<std::string> All() const {
        std::vector<std::string> v;
        for (size_t i = 0; i < Line.Args.size(); ++i) v.push_back(Raw(i));
        return v;
    }
    // Puts the action in self's work box under the given delay instead of doing it here.
    void Work(uint8_t kind, std::vector<std::string> args, int32_t delay) const { Self->AddWorkSet(kind, args, delay); }
};

// Anything other than TRUE in any letter case counts as false, also "1" or an empty argument.
uint8_t IsTrueWord(std::string_view word) { return SameTextNoCase(word, "TRUE") ? 1 : 0; }

// Tells which objects must exist before a word may run. Execute tests them, so the table's
// functions use them directly.
enum class TTarget : uint8_t { Self, Sender, Both, Map };

// Run is a plain function pointer, so the lambdas below can't capture anything; what they need
// must come through TCommand.
struct TCommandWord {
    const char* Word;
    TTarget Target;
    void (*Run)(const TCommand& c);
};

// To add a command, add an entry here with the target whose pointers its function uses. Words
// match byte for byte, capitals included, as in "boMapEnter". Num converts an argument where the
// function needs a number, and Text is used where the reader should see blanks instead of "_".
const TCommandWord kCommandWords[] = {
    // Work words: queued in self's work box.
    {"say", TTarget::Self, [](const TCommand& c) { c.Work(WK_SAY, {c.Text(0)}, c.Num(1)); }},
    {"attack", TTarget::Self, [](const TCommand& c) { c.Work(WK_ATTACK, {c.Raw(0)}, 0); }},
    {"selfkill", TTarget::Self, [](const TCommand& c) { c.Work(WK_SELFKILL, {}, 0); }},
    {"gotoxy", TTarget::Self,
     [](const TCommand& c) {
         c.Work(WK_GOTOXY, {c.Raw(0), c.Raw(1)}, 0);
     }},
    {"changestate", TTarget::Self, [](const TCommand& c) { c.Work(WK_CHANGESTATE, {c.Raw(0)}, 0); }},
    {"sendcentermsg", TTarget::Self,
     [](const TCommand& c) {
         // Only the second argument is shown text, so only there does "_" become a blank.
         c.Work(WK_SENDCENTERMSG, {c.Raw(0), c.Text(1)}, 0);
     }},
    {"changesenderdynobjstate", TTarget::Self,
     [](const TCommand& c) {
         // Despite the word's name this goes into self's work box and needs no sender.
         c.Work(WK_CHANGESTEP, {c.Raw(0), c.Raw(1)}, 0);
     }},
    {"movespace", TTarget::Self,
     [](const TCommand& c) {
         // Five arguments describe the move and the sixth is the delay: in "movespace a b c d e
         // 10" the 10 is the delay.
         c.Work(WK_MOVESPACE, {c.Raw(0), c.Raw(1), c.Raw(2), c.Raw(3), c.Raw(4)}, c.Num(5));
     }},
    {"setallowhitbytick", TTarget::Self, [](const TCommand& c) { c.Work(WK_ALLOWHIT, {c.Raw(0)}, c.Num(1)); }},
    // a0 is not used; a1 the monster, a2..a5 numbers, a6 the "true"/"false" flag.
    {"mapaddobjbytick", TTarget::Self,
     [](const TCommand& c) {
         // The empty first entry holds the place of the unused argument, so that a1 stays at index
         // 1 of the queued list.
         c.Work(WK_REGEN, {"", c.Raw(1), c.Raw(2), c.Raw(3), c.Raw(4), c.Raw(5), c.Raw(6)}, c.Num(7));
     }},
    // Immediate words on self.
    {"saybyname", TTarget::Self,
     [](const TCommand& c) { c.Self->SayByName(c.Line.Arg(0), c.Line.Arg(1), c.Text(2), c.Num(3)); }},
    {"sendnoticemsgformapuser", TTarget::Self,
     [](const TCommand& c) { c.Self->ScriptSendNoticeMsgForMapUser(c.Num(0), c.Text(1), c.Num(2)); }},
    {"startwindow", TTarget::Self, [](const TCommand& c) { c.Self->ShowWindow(c.Self, c.Line.Arg(0), c.Num(1)); }},
    {"tradewindow", TTarget::Self, [](const TCommand& c) { c.Self->TradeWindow(c.Line.Arg(0), uint8_t(c.Num(1))); }},
    {"setautomode", TTarget::Self, [](const TCommand& c) { c.Self->SetAutoMode(); }},
    {"changecompletequest", TTarget::Self, [](const TCommand& c) { c.Self->ChangeCompleteQuest(c.Num(0)); }},
    {"changecurrentquest", TTarget::Self, [](const TCommand& c) { c.Self->ChangeCurrentQuest(c.Num(0)); }},
    {"changefirstquest", TTarget::Self, [](const TCommand& c) { c.Self->ChangeFirstQuest(c.Num(0)); }},
    {"changedynobjstate", TTarget::Self,
     [](const TCommand& c) { c.Self->ChangeDynObjState(c.Line.Arg(0), IsTrueWord(c.Line.Arg(1))); }},
    {"selfchangedynobjstate", TTarget::Self,
     [](const TCommand& c) { c.Self->SelfChangeDynObjState(IsTrueWord(c.Line.Arg(0))); }},
    {"sendzoneeffectmsg", TTarget::Self, [](const TCommand& c) { c.Self->SendZoneEffectMsg(c.Line.Arg(0)); }},
    {"directmovespace", TTarget::Self,
     [](const TCommand& c) { c.Self->MoveSpace(c.Line.Arg(0), c.Line.Arg(1), c.Num(2), c.Num(3), c.Num(4)); }},
    {"movespacebyname", TTarget::Self,
     [](const TCommand& c) { c.Self->MoveSpaceByName(c.All(), c.Line.Arg(5), c.Line.Arg(6), c.Num(7)); }},
    {"setallowhitbyname", TTarget::Self,
     [](const TCommand& c) { c.Self->SetAllowHitByName(c.Line.Arg(0), c.Line.Arg(1), c.Line.Arg(2)); }},
    {"setallowhit", TTarget::Self, [](const TCommand& c) { c.Self->SetAllowHit(c.Line.Arg(0)); }},
    {"setallowdelete", TTarget::Self, [](const TCommand& c) { c.Self->SetAllowDelete(c.Line.Arg(0), c.Line.Arg(1)); }},
    {"showeffect", TTarget::Self, [](const TCommand& c) { c.Self->ShowEffect(uint16_t(c.Num(0)), uint8_t(c.Num(1))); }},
    {"commandice", TTarget::Self, [](const TCommand& c) { c.Self->CommandIce(c.Num(0)); }},
    {"commandicebyname", TTarget::Self,
     [](const TCommand& c) { c.Self->CommandIceByName(c.Line.Arg(0), c.Line.Arg(1), c.Num(2)); }},
    {"clearworkbox", TTarget::Self, [](const TCommand& c) { c.Self->ScriptClearWorkBox(); }},
    {"regen", TTarget::Self, [](const TCommand& c) { c.Self->ScriptRegen(c.Line.Arg(0), c.Line.Arg(1)); }},
    {"mapregen", TTarget::Self, [](const TCommand& c) { c.Self->ScriptMapRegen(c.Num(0)); }},
    {"mapregenbyname", TTarget::Self,
     [](const TCommand& c) { c.Self->ScriptMapRegenByName(c.All(), c.Line.Arg(1), c.Line.Arg(2)); }},
    {"mapdelobjbyname", TTarget::Self,
     [](const TCommand& c) { c.Self->ScriptMapDelObjByName(c.Line.Arg(0), c.Line.Arg(1)); }},
    {"mapaddobjbyname", TTarget::Self,
     [](const TCommand& c) { c.Self->ScriptMapAddObjByName(c.Line.Arg(0), c.All()); }},
    {"sendsound", TTarget::Self, [](const TCommand& c) { c.Self->ScriptSendSound(c.Line.Arg(0), c.Num(1)); }},
    {"boiceallbyname", TTarget::Self,
     [](const TCommand& c) { c.Self->ScriptBoIceAllByName(c.Line.Arg(0), c.Line.Arg(1), c.Line.Arg(2)); }},
    {"bohitallbyname", TTarget::Self,
     [](const TCommand& c) { c.Self->ScriptBoHitAllByName(c.Line.Arg(0), c.Line.Arg(1), c.Line.Arg(2)); }},
    {"bopickbymapname", TTarget::Self,
     [](const TCommand& c) { c.Self->ScriptBoPickByMapName(c.Line.Arg(0), c.Line.Arg(1)); }},
    {"questcomplete", TTarget::Self, [](const TCommand& c) { c.Self->QuestComplete(c.Line.Arg(0), c.Line.Arg(1)); }},
    // Words on the sender. The windows name this call's self as the asker: an event run by an
    // earlier line may have ended meanwhile, and the window must still know its talker.
    {"sendsendertopmsg", TTarget::Sender, [](const TCommand& c) { c.Sender->ScriptSendTopMsg(c.Text(0)); }},
    {"showwindow", TTarget::Sender, [](const TCommand& c) { c.Sender->ShowWindow(c.Self, c.Line.Arg(0), c.Num(1)); }},
    {"logitemwindow", TTarget::Sender, [](const TCommand& c) { c.Sender->LogItemWindow(c.Self); }},
    {"putsendermagicitem", TTarget::Sender,
     [](const TCommand& c) { c.Sender->PutMagicItem(c.Line.Arg(0), c.Line.Arg(1), c.Num(2)); }},
    {"getsenderitem", TTarget::Sender, [](const TCommand& c) { c.Sender->GetItem(c.Line.Arg(0)); }},
    {"getsenderallitem", TTarget::Sender, [](const TCommand& c) { c.Sender->GetAllItem(c.Line.Arg(0)); }},
    {"deletequestitem", TTarget::Sender, [](const TCommand& c) { c.Sender->DeleteQuestItem(); }},
    {"changesendercompletequest", TTarget::Sender, [](const TCommand& c) { c.Sender->ChangeCompleteQuest(c.Num(0)); }},
    {"changesendercurrentquest", TTarget::Sender, [](const TCommand& c) { c.Sender->ChangeCurrentQuest(c.Num(0)); }},
    {"changesenderqueststr", TTarget::Sender, [](const TCommand& c) { c.Sender->ChangeQuestStr(c.Line.Arg(0)); }},
    {"changesenderfirstquest", TTarget::Sender, [](const TCommand& c) { c.Sender->ChangeFirstQuest(c.Num(0)); }},
    {"sendsenderchatmessage", TTarget::Sender,
     [](const TCommand& c) { c.Sender->SendChatMessage(c.Text(0), c.Num(1)); }},
    {"senditemmoveinfo", TTarget::Sender, [](const TCommand& c) { c.Sender->SendItemMoveInfo(c.Line.Arg(0)); }},
    {"setsenderjobkind", TTarget::Sender, [](const TCommand& c) { c.Sender->SetJobKind(c.Num(0)); }},
    {"setsendervirtueman", TTarget::Sender, [](const TCommand& c) { c.Sender->SetVirtueMan(); }},
    {"sendersmeltitem", TTarget::Sender, [](const TCommand& c) { c.Sender->SmeltItem(c.Line.Arg(0)); }},
    {"sendersmeltitem2", TTarget::Sender, [](const TCommand& c) { c.Sender->SmeltItem2(c.Line.Arg(0)); }},
    {"senderrefill", TTarget::Sender, [](const TCommand& c) { c.Sender->ScriptSenderRefill(); }},
    {"changesendercurdurabyname", TTarget::Sender,
     [](const TCommand& c) { c.Sender->ChangeCurDuraByName(c.Line.Arg(0), c.Num(1)); }},
    {"boMapEnter", TTarget::Sender, [](const TCommand& c) { c.Sender->BoMapEnter(c.Num(0), c.Line.Arg(1)); }},
    {"decreasePrisonTime", TTarget::Sender, [](const TCommand& c) { c.Sender->DecreasePrisonTime(c.Num(0)); }},
    // Words on both.
    {"reposition", TTarget::Both, [](const TCommand& c) { c.Self->ScriptReposition(c.Sender); }},
    {"returndamage", TTarget::Both,
     [](const TCommand& c) { c.Self->ScriptReturnDamage(c.Sender, c.Num(0), c.Num(1)); }},
    // The map's ground item regeneration: map events only.
    {"checkitemregen", TTarget::Map,
     [](const TCommand& c) { c.Map->RegenItem(c.Line.Arg(0), c.Num(1), c.Num(2), c.Num(3), c.Num(4)); }},
};

const TCommandWord* FindCommandWord(std::string_view word) {
    // Built at the first lookup and never freed, so it stays usable while other statics are being
    // destroyed. The keys are views of the string literals in the table, and with a duplicate word
    // the earlier entry wins.
    static const auto* index = [] {
        auto* m = new std::unordered_map<std::string_view, const TCommandWord*>;
        for (const auto& w : kCommandWords) m->emplace(w.Word, &w);
        return m;
    }();
    auto it = index->find(word);
    return it == index->end() ? nullptr : it->second;
}

// Run-time errors are logged by the interpreter; these keep a flood from filling the log.
bool ShouldLog(int64_t count) { return count <= 10 || count % 1000 == 0; }

}  // namespace

// ---- the manager --------------------------------------------------------------------------

TScriptManager::TScriptManager(TEventClass* events) : events_(events) {
    // The hooks capture this manager, so it must not be destroyed while others may still call
    // them, except through its destructor, which removes them. With several managers, the last one
    // made must go first, or the hooks of a destroyed one would come back.
    TWorldScriptSeam& seam = WorldScriptSeam();
    previousSeam_ = std::make_unique<TWorldScriptSeam>(seam);
    seam.unitCount = [this] { return Count(); };
    seam.checkFunction = [this](int32_t script, std::string_view name) { return CheckFunction(script, name); };
    seam.callEvent = [this](int32_t script, TBasicObject* self, TBasicObject* sender, std::string_view argument,
                            std::string_view name) {
        // The seam passes one argument, so a function fired this way must declare exactly one
        // parameter; with any other number CallFunction returns an empty text without running it.
        return CallEvent(self, sender, {std::string(argument)}, name, script);
    };
    seam.callMapEvent = [this](int32_t script, TManager* map, std::string_view argument, std::string_view name) {
        // No self and no sender go along, so of the lines printed by such an event only map words
        // take effect.
        return CallMapEvent(map, nullptr, {std::string(argument)}, name, script, nullptr);
    };
}

TScriptManager::~TScriptManager() { WorldScriptSeam() = std::move(*previousSeam_); }

// Units must enter the list through here: floods_ runs parallel to units_ and is indexed by the
// same number, and without the query handler #callfunc would answer with an empty text.
void TScriptManager::AddUnit(std::unique_ptr<TScriptClass> unit) {
    unit->SetQueryHandler(this);
    units_.push_back(std::move(unit));
    floods_.push_back(0);
}

void TScriptManager::LoadFromFile(std::string_view listFileName) {
    std::string reason;
    // The list file is tested before anything is cleared, so a failed reload leaves the running
    // scripts as they were.
    switch (ProbeFile(listFileName, &reason)) {
    case TFileState::Readable: break;
    case TFileState::Missing: WriteLogInfo(std::string(listFileName) + " Not Found: the loaded scripts stay"); return;
    case TFileState::Unreadable:
        ReportDataFault(std::string(listFileName) + " cannot be read: " + reason + ": the loaded scripts stay");
        return;
    }
    // This destroys the loaded units, so it must not happen while one of their functions is
    // running, and pointers obtained from Unit are invalid afterwards.
    units_.clear();
    floods_.clear();
    TUserStringDb table;
    table.LoadFromFile(ResolvePath(listFileName));
    if (table.Count() > 0 && table.GetFieldIndex("FileName") < 0)
        ReportDataFault(std::string(listFileName) + ": column FileName not found");
    for (int32_t i = 0; i < table.Count(); ++i) {
        const std::string row = table.GetIndexName(i);
        // A row without an index name is skipped silently and takes no number.
        if (row.empty()) continue;
        const std::string fileName = table.GetFieldValueString(row, "FileName");
        const std::string path = ".\\Script\\" + fileName;
        // Later units take the number one lower than their row: objects bind by number, so
        // a missing file shifts them, and that must be seen.
        if (!IsConfinedName(fileName)) {
            ReportDataFault(path + " refused: a script file name must stay inside .\\Script\\");
            continue;
        }
        // With rows A, B and C and B's file missing, A is 1 and C becomes 2.
        if (!FileExists(path)) {
            ReportDataFault(path + " Not Found");
            continue;
        }
        auto unit = std::make_unique<TScriptClass>();
        // A unit that cannot load stays in the list, empty, so that later numbers hold.
        if (!unit->LoadFromFile(path)) {
            ReportDataFault(path + " load failed: " + unit->LoadError());
            // Here the numbers hold: with B failing to load, B stays as an empty unit 2 and C is
            // still 3.
            unit->Clear();
        }
        AddUnit(std::move(unit));
    }
}

// Lists print texts that are known without running anything, for checks at load time. It reads the
// linked instructions, so a unit that failed to load adds nothing.
std::vector<TScriptManager::TFixedLine> TScriptManager::FixedPrintLines() const {
    std::vector<TFixedLine> lines;
    for (const auto& unit : units_)
        for (const auto& f : unit->Functions)
            for (const TScriptInstr& in : f->Instr) {
                // print takes one token: a constant is a temporary made for it, anything else
                // a variable whose text only a run knows.
                if (in.Op != EScriptOp::Print) continue;
                // The operand is recognized by address, not by name: it must be the very record in
                // the function's Temporaries. Only non-empty strings are taken.
                for (const TVariableData& t : f->Temporaries)
                    if (&t == in.V[0] && t.Type == 2 && !t.Text.empty()) lines.push_back({unit->UnitName, t.Text});
            }
    return lines;
}

// Returns the new unit's number, which equals the count after adding. A text that fails to load
// still gets a number, but its unit is empty and no event finds a function in it.
int32_t TScriptManager::AddUnitFromText(std::string_view source) {
    auto unit = std::make_unique<TScriptClass>();
    if (!unit->LoadFromStream(source)) unit->Clear();
    AddUnit(std::move(unit));
    return Count();
}

// Number 1 is the first unit; 0, negative numbers and numbers past the end give null.
TScriptClass* TScriptManager::Unit(int32_t number) const {
    return number >= 1 && number <= Count() ? units_[size_t(number - 1)].get() : nullptr;
}

// Gives the number back when the function exists and 0 otherwise. Since 0 is no unit's number, the
// result can be stored as the script to call.
int32_t TScriptManager::CheckFunction(int32_t number, std::string_view functionName) const {
    TScriptClass* unit = Unit(number);
    return unit && unit->FindFunction(functionName) ? number : 0;
}

std::string TScriptManager::CallEvent(TBasicObject* self, TBasicObject* sender, const std::vector<std::string>& args,
                                      std::string_view functionName, int32_t number) {
    // No map goes along, so map words printed by an ordinary event are skipped.
    return Call(nullptr, self, sender, args, functionName, number);
}

std::string TScriptManager::CallMapEvent(TManager* map, TBasicObject* self, const std::vector<std::string>& args,
                                         std::string_view functionName, int32_t number, TBasicObject* sender) {
    return Call(map, self, sender, args, functionName, number);
}

void TScriptManager::Update(uint32_t curTick) { (void)curTick; }

// The order matters: set the context, run the function, take its lines out of the shared output,
// then execute them. The context stays set until the last command is done, because commands can
// fire further events that come back through here.
std::string TScriptManager::Call(TManager* map, TBasicObject* self, TBasicObject* sender,
                                 const std::vector<std::string>& args, std::string_view functionName, int32_t number) {
    TScriptClass* unit = Unit(number);
    // Events fired while the maps load find no user or guild list and do nothing.
    if (!unit || !ManagerList || !GuildList || !UserList) return {};

    // The context is the running call's only; an inner event replaces it for its own run and
    // gives the outer one back, and after the outermost call nothing is left pointing at an
    // object that may be freed.
    struct Context {
        TScriptManager& m;
        TManager* map;
        TBasicObject *self, *sender;
        // The initializers read the manager's current pointers before the body replaces them, so
        // these members hold the outer call's values, not this call's.
        Context(TScriptManager& mgr, TManager* mp, TBasicObject* sf, TBasicObject* sd)
            : m(mgr), map(mgr.currentMap_), self(mgr.currentSelf_), sender(mgr.currentSender_) {
            m.currentMap_ = mp;
            m.currentSelf_ = sf;
            m.currentSender_ = sd;
        }
        // Runs on every way out, also when a command throws, so the outer call gets its own
        // objects back.
        ~Context() {
            m.currentMap_ = map;
            m.currentSelf_ = self;
            m.currentSender_ = sender;
        }
    } context(*this, map, self, sender);

    std::deque<std::string>& output = unit->Output;
    // The output belongs to the unit, and an outer call may have printed into it already. If it
    // holds 2 lines when this call starts and this call prints 3, the lines at index 2 to 4 are
    // taken and the first 2 stay for the outer call.
    const size_t first = output.size();
    auto dropPrinted = [&] {
        if (output.size() > first) output.erase(output.begin() + long(first), output.end());
    };
    std::string result;
    try {
        result = unit->CallFunction(functionName, args);
    } catch (const EScriptRunError&) {
        // Logged by the interpreter. What the broken call printed must not act later, on
        // whoever fires the unit's next event.
        dropPrinted();
        // The firing code gets the same empty text as for an unknown function, so a script error
        // does not reach it as an exception.
        return {};
    } catch (...) {
        dropPrinted();  // a failing object slot: the firing code handles it as its failure
        throw;
    }

    // This call's lines are taken out before any runs: a command that fires another event of
    // the same unit cannot take them over.
    std::vector<std::string> lines;
    // The comparison guards the unsigned subtraction, which would wrap to a huge count if the
    // output were ever shorter than at the start.
    const size_t printed = output.size() > first ? output.size() - first : 0;
    const size_t taken = std::min(printed, kMaxLinesPerCall);
    lines.reserve(taken);
    // Moving leaves hollow strings behind in the output; the erase that follows removes them
    // together with the lines past the limit.
    for (size_t i = 0; i < taken; ++i) lines.push_back(std::move(output[first + i]));
    dropPrinted();
    if (printed > taken) {
        // Counted per unit, not per function. Call numbers 1 to 10 are logged, then 1000, 2000 and
        // so on.
        const int64_t n = ++floods_[size_t(number - 1)];
        if (ShouldLog(n))
            WriteLogInfo("Script " + unit->UnitName + "." + std::string(functionName) + " printed " +
                         std::to_string(printed) + " lines; those past " + std::to_string(kMaxLinesPerCall) +
                         " are dropped" + (n > 10 ? " (" + std::to_string(n) + " times)" : std::string()));
    }
    // Lines act in the order they were printed, and each one finishes before the next starts,
    // including any events it fires.
    for (const std::string& line : lines)
        if (!line.empty()) Execute(line, map, self, sender);
    return result;
}

// Carries out one printed line. Empty arguments keep their positions, so a script may leave one
// out by printing two blanks.
void TScriptManager::Execute(std::string_view text, TManager* map, TBasicObject* self, TBasicObject* sender) {
    const TPrintedLine line = SplitScriptLine(text, false);
    const TCommandWord* word = FindCommandWord(line.Word);
    // An unknown word is ignored without a log entry, so a misspelled command simply does nothing.
    if (!word) return;
    // A line whose object is missing is skipped silently, and the remaining lines of the call
    // still run.
    switch (word->Target) {
    case TTarget::Self:
        if (!self) return;
        break;
    case TTarget::Sender:
        if (!sender) return;
        break;
    case TTarget::Both:
        if (!self || !sender) return;
        break;
    case TTarget::Map:
        if (!map) return;
        break;
    }
    // The command object lives only for this call and refers to the split line above, whose views
    // point into the printed text.
    word->Run(TCommand{map, self, sender, line});
}
