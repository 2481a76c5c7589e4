#pragma once
// World events: the end of a named dynamic object or the death of a named monster runs one
// action row that removes, holds, summons or revives creatures elsewhere and, for objects,
// tells every player.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TBasicObject;

struct TEventData {
    std::string Row;   // the row name, for the data check
    uint8_t Kind = 0;  // 1 a dynamic object's end, 2 a monster's death
    std::string NameParam;
    int32_t NumberParam = 0;
    int16_t ParamCode = 0;
};

struct TEventParamData {
    std::string Row;
    int16_t Code = 0;
    std::string NameParam[5];
    int32_t NumberParam[5] = {};
};

class TEventClass {
public:
    static constexpr uint8_t kObjectEnd = 1, kMonsterDeath = 2;
    // What NameParam1 and NameParam2 of an action row name, by NumberParam1 and NumberParam2.
    static constexpr uint8_t kNamesMonster = 3, kNamesNpc = 4;
    // A summoned monster appears within this many cells of the first creature's start cell.
    static constexpr int32_t kSummonWidth = 2;
    static constexpr size_t kEventNameBytes = 20, kParamNameBytes = 50;

    TEventClass() = default;
    TEventClass(const TEventClass&) = delete;
    TEventClass& operator=(const TEventClass&) = delete;

    // Without the event table nothing is read, not even the action table.
    void LoadFromFile(std::string_view eventFile = ".\\Init\\Event.SDB",
                      std::string_view paramFile = ".\\Init\\EventParam.SDB");
    uint8_t FindObjectEvent(std::string_view name) const { return Find(kObjectEnd, name); }
    uint8_t FindMonsterEvent(std::string_view name) const { return Find(kMonsterDeath, name); }
    bool RunObjectEvent(uint8_t code) {
        Run(code, false);
        return true;
    }
    bool RunMonsterEvent(uint8_t code) {
        Run(code, true);
        return true;
    }

    // One line for each kind of event, event code, target code and monster or NPC name of the
    // loaded rows that is not known; empty when all are.
    std::vector<std::string> CheckData() const;

    const std::vector<TEventData>& Events() const { return events_; }
    const std::vector<TEventParamData>& Params() const { return params_; }

    static const std::vector<std::string_view>& EventColumns();
    static const std::vector<std::string_view>& ParamColumns();

private:
    uint8_t Find(uint8_t kind, std::string_view name) const;
    void Run(uint8_t code, bool monsterDeath);
    // The first monster or NPC of that name on any map, dead ones too.
    static TBasicObject* FindAnywhere(uint8_t race, std::string_view name);

    std::vector<TEventData> events_;
    std::vector<TEventParamData> params_;
};

// The running server's table (module start-up to shutdown).
extern TEventClass* EventClass;
