/*
 * Ties the end of a named object or the death of a named monster to an action row and carries that
 * row out. Loading fills two lists: events, which map a kind and name to a code, and action rows,
 * which are keyed by that code. A caller first turns a name into a code, where 0 means no event,
 * and then runs the code, which acts on creatures found through ManagerList. The data check only
 * reads the loaded lists, so it comes after loading and reports faults without changing anything.
 */
#include "world/EventClass.h"

#include "creatures/uCreatureServices.h"
#include "gamedata/svClass.h"
#include "gamedata/svMonster.h"
#include "gamedata/svNpc.h"
#include "gamedata/svTableReader.h"
#include "platform/Cp949.h"
#include "player/UserListServices.h"
#include "world/BasicObj.h"
#include "world/uManager.h"

#include <algorithm>

TEventClass* EventClass = nullptr;

// The views point at string literals and the vector is static, so the returned reference stays
// valid for the whole run.
const std::vector<std::string_view>& TEventClass::EventColumns() {
    static const std::vector<std::string_view> columns = {"Kind", "NameParam", "NumberParam", "ParamCode"};
    return columns;
}

const std::vector<std::string_view>& TEventClass::ParamColumns() {
    static const std::vector<std::string_view> columns = {
        "Code",         "NameParam1",   "NameParam2",   "NameParam3",   "NameParam4",  "NameParam5",
        "NumberParam1", "NumberParam2", "NumberParam3", "NumberParam4", "NumberParam5"};
    return columns;
}

void TEventClass::LoadFromFile(std::string_view eventFile, std::string_view paramFile) {
    TTableReader table;
    // Opening comes before clearing, so a missing event table leaves the rows of an earlier load
    // in place.
    if (!table.Open(eventFile, EventColumns())) return;
    events_.clear();
    params_.clear();
    auto number = [&](std::string_view row, std::string_view column) { return table.Int(row, column); };
    table.ForEachRow([&](const std::string& row) {
        TEventData e;
        e.Row = row;
        e.Kind = uint8_t(number(row, "Kind"));
        e.NameParam = std::string(CutCp949(table.Str(row, "NameParam"), kEventNameBytes));
        e.NumberParam = number(row, "NumberParam");
        e.ParamCode = int16_t(number(row, "ParamCode"));
        events_.push_back(std::move(e));
    });
    // If this open fails, the events stay loaded without action rows; Find still returns their
    // codes, but Run finds no row and does nothing.
    if (!table.Open(paramFile, ParamColumns())) return;
    table.ForEachRow([&](const std::string& row) {
        TEventParamData p;
        p.Row = row;
        p.Code = int16_t(number(row, "Code"));
        for (int i = 0; i < 5; ++i) {
            // Columns count from 1 and the arrays from 0: i = 0 gives "1", so NameParam1 lands in
            // NameParam[0].
            const std::string digit(1, char('1' + i));
            p.NameParam[i] = std::string(CutCp949(table.Str(row, "NameParam" + digit), kParamNameBytes));
            p.NumberParam[i] = number(row, "NumberParam" + digit);
        }
        params_.push_back(std::move(p));
    });
}

// MonsterClass and NpcClass must be set before this runs, since names are looked up through them.
std::vector<std::string> TEventClass::CheckData() const {
    std::vector<std::string> faults;
    auto isMonster = [](std::string_view n) { return MonsterClass->FindMonster(n) != nullptr; };
    auto isNpc = [](std::string_view n) { return NpcClass->FindNpc(n) != nullptr; };
    // Find returns the code as one byte with 0 for no event, so only 1 to 255 survive: 256 would
    // turn into 0 and 300 into 44.
    auto isCode = [](int32_t code) { return code >= 1 && code <= 255; };
    auto checkName = [&](const std::string& where, uint8_t names, const std::string& name) {
        if (names == kNamesMonster && !isMonster(name))
            faults.push_back(where + ": monster " + name + " is not defined");
        if (names == kNamesNpc && !isNpc(name)) faults.push_back(where + ": NPC " + name + " is not defined");
    };
    for (const TEventData& e : events_) {
        const std::string where = "Event.SDB row " + e.Row;
        if (e.Kind != kObjectEnd && e.Kind != kMonsterDeath)
            faults.push_back(where + ": kind " + std::to_string(e.Kind) + " is no event kind");
        if (e.Kind == kMonsterDeath) checkName(where, kNamesMonster, e.NameParam);
        const bool hasRow = std::any_of(params_.begin(), params_.end(),
                                        [&](const TEventParamData& p) { return p.Code == e.ParamCode; });
        if (!isCode(e.ParamCode))
            faults.push_back(where + ": ParamCode " + std::to_string(e.ParamCode) + " is not an event code (1 to 255)");
        else if (!hasRow)
            faults.push_back(where + ": ParamCode " + std::to_string(e.ParamCode) + " has no EventParam.SDB row");
    }
    for (const TEventParamData& p : params_) {
        const std::string where = "EventParam.SDB row " + p.Row;
        if (!isCode(p.Code))
            faults.push_back(where + ": Code " + std::to_string(p.Code) + " is not an event code (1 to 255)");
        // Only the first two number cells choose a kind of creature. A 0 means the step is unused,
        // and checkName accepts it without looking at the name.
        for (int i = 0; i < 2; ++i) {
            const int32_t names = p.NumberParam[i];
            if (names != 0 && names != kNamesMonster && names != kNamesNpc)
                faults.push_back(where + ": NumberParam" + std::to_string(i + 1) + " " + std::to_string(names) +
                                 " names neither a monster (3) nor an NPC (4)");
            else checkName(where, uint8_t(names), p.NameParam[i]);
        }
    }
    return faults;
}

// The first row with the same kind and exact name wins, so later duplicates have no effect.
uint8_t TEventClass::Find(uint8_t kind, std::string_view name) const {
    for (const TEventData& e : events_)
        if (e.Kind == kind && e.NameParam == name) return uint8_t(e.ParamCode);
    return 0;
}

TBasicObject* TEventClass::FindAnywhere(uint8_t race, std::string_view name) {
    return ManagerList->FindObjectByName(race, name);
}

void TEventClass::Run(uint8_t code, bool monsterDeath) {
    const TEventParamData* row = nullptr;
    for (const TEventParamData& p : params_)
        if (p.Code == int32_t(code)) {
            row = &p;
            break;
        }
    if (!row) return;
    const std::string& first = row->NameParam[0];
    const std::string& second = row->NameParam[1];

    // The creature whose map and start cell the second step acts on.
    TBasicObject* place = nullptr;
    // If the first creature is missing or cannot be held, place stays null and the second step is
    // skipped, yet an object's end still sends its notice and sound.
    switch (uint8_t(row->NumberParam[0])) {
    case kNamesMonster:
        // An object's end removes the monster at its list's next pass; a monster death keeps
        // it and only stops its return.
        if ((place = FindAnywhere(RACE_MONSTER, first))) {
            if (monsterDeath) StopCreatureRegen(*place);
            else place->boAllowDelete = 1;
        }
        break;
    case kNamesNpc: {
        // While the summoned one lives the event has already happened: nothing at all.
        if (FindAnywhere(RACE_MONSTER, second)) return;
        TBasicObject* npc = FindAnywhere(RACE_NPC, first);
        if (npc && HoldCreatureForEvent(*npc)) place = npc;
        break;
    }
    default: break;
    }
    TManager* map = place ? ManagerList->GetManagerByServerId(place->GetServerID()) : nullptr;
    if (map) {
        switch (uint8_t(row->NumberParam[1])) {
        case kNamesMonster:
            // NumberParam3 is passed on only for a monster's death; an object's end passes 0.
            AddMonster(*map, second, int32_t(place->StartX), int32_t(place->StartY), kSummonWidth,
                       monsterDeath ? row->NumberParam[2] : 0, "");
            break;
        case kNamesNpc:
            // This NPC is searched for on all maps, so it need not stand on the map of the first
            // creature.
            if (TBasicObject* npc = FindAnywhere(RACE_NPC, second)) ReviveWaitingCreature(*npc);
            break;
        default: break;
        }
    }
    if (monsterDeath) return;
    // The notice joins NameParam2 and NameParam3: "Bear" and "awakes" give "<Bear>: awakes".
    // NameParam4 holds the sound's name without its extension.
    userlist::SendNoticeMessage("<" + second + ">: " + row->NameParam[2], 15);
    userlist::SendSoundEffect(row->NameParam[3] + ".wav", -1);
}
