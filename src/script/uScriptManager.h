#pragma once
// The registry of script units and the bridge between world objects and scripts: an event
// runs a function of the object's unit with the object (self) and the event's sender as
// context, then the lines the function printed are executed as command words on self, on
// the sender or on the map. Query words asked through callfunc are answered from the same
// context (uScriptQuery.cpp).
#include "script/ScriptCls.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBasicObject;
class TEventClass;
class TManager;
struct TWorldScriptSeam;

// One printed command line or query line cut at the blank byte only: the word and a0..a9.
struct TPrintedLine {
    std::string_view Word;
    std::array<std::string_view, 10> Args{};
    size_t ArgCount = 0;
    std::string_view Arg(size_t i) const { return i < ArgCount ? Args[i] : std::string_view(); }
};
// Command lines keep an empty word between two blanks as an empty argument; query lines end
// their arguments there.
TPrintedLine SplitScriptLine(std::string_view line, bool emptyEndsArgs);

class TScriptManager : public TScriptQueryHandler {
public:
    // A printed line beyond this many in one call is dropped (a looping print cannot flood).
    static constexpr size_t kMaxLinesPerCall = 1000;

    explicit TScriptManager(TEventClass* events = nullptr);
    ~TScriptManager() override;
    TScriptManager(const TScriptManager&) = delete;
    TScriptManager& operator=(const TScriptManager&) = delete;

    // Loads every unit the list names (column FileName, looked up below ".\Script\"). A
    // missing list keeps the present units.
    void LoadFromFile(std::string_view listFileName);
    // Tests and tools: appends a unit read from text; its number is returned.
    int32_t AddUnitFromText(std::string_view source);

    int32_t Count() const { return int32_t(units_.size()); }
    TScriptClass* Unit(int32_t number) const;
    // The unit number when that unit has the function (any letter case), else 0.
    int32_t CheckFunction(int32_t number, std::string_view functionName) const;

    // The lines the units print as they are written in their source (a constant printed
    // alone, not a text a run puts together), with the name of the unit that prints each.
    struct TFixedLine {
        std::string Unit;
        std::string Line;
    };
    std::vector<TFixedLine> FixedPrintLines() const;

    std::string CallEvent(TBasicObject* self, TBasicObject* sender, const std::vector<std::string>& args,
                          std::string_view functionName, int32_t number);
    std::string CallMapEvent(TManager* map, TBasicObject* self, const std::vector<std::string>& args,
                             std::string_view functionName, int32_t number, TBasicObject* sender);
    void Update(uint32_t curTick);
    std::string GetQueryValue(std::string_view line) override;

    TManager* CurrentMap() const { return currentMap_; }
    TBasicObject* CurrentSelf() const { return currentSelf_; }
    TBasicObject* CurrentSender() const { return currentSender_; }
    TEventClass* Events() const { return events_; }

private:
    std::string Call(TManager* map, TBasicObject* self, TBasicObject* sender, const std::vector<std::string>& args,
                     std::string_view functionName, int32_t number);
    void Execute(std::string_view line, TManager* map, TBasicObject* self, TBasicObject* sender);
    void AddUnit(std::unique_ptr<TScriptClass> unit);

    std::vector<std::unique_ptr<TScriptClass>> units_;
    std::vector<int64_t> floods_;  // per unit: calls that printed past the line cap
    TEventClass* events_;
    TManager* currentMap_ = nullptr;
    TBasicObject* currentSelf_ = nullptr;
    TBasicObject* currentSender_ = nullptr;
    std::unique_ptr<TWorldScriptSeam> previousSeam_;  // given back at the end
};

// The script manager of the running server (created by the world's module start-up).
extern TScriptManager* ScriptManager;
