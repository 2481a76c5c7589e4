#pragma once
// The smallest world a script manager needs: the map, user and guild lists installed, one
// map with a self and a sender object on it, and units written as text.
#include "ScriptProbe.h"
#include "ScriptTestUtil.h"

#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "creatures/uGuild.h"
#include "common/gamedata/ArtsTable.h"
#include "gamedata/svClass.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "script/uScriptManager.h"
#include "common/world/WorldFixture.h"
#include "common/world/WorldTables.h"
#include "world/uManager.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace scripttest {

// "function <name>(s: string): string;" with its locals and body.
inline std::string Fn(std::string_view name, std::string_view locals, std::string_view body) {
    std::string s = "function " + std::string(name) + "(s: string): string;\n";
    if (!locals.empty()) s += "var " + std::string(locals) + "\n";
    return s + "begin\n" + std::string(body) + "\nend;\n";
}

inline std::string UnitOf(std::initializer_list<std::string> functions) {
    std::string s = "unit u;\ninterface\n";
    s += kBuiltins;
    s += "implementation\n";
    for (const auto& f : functions) s += f;
    return s + "end.\n";
}

// A work as the box holds it, in words: kind, priority, delay and the arguments.
inline std::string WorkText(const TWorkSet& w) {
    std::string s = std::to_string(w.Kind) + "/" + std::to_string(w.Priority) + "/" + std::to_string(w.Delay);
    for (size_t i = 0; i < w.ArgCount(); ++i) {
        const TWorkArg& a = w.GetArg(i);
        s += a.ArgType == 0 ? " " + std::to_string(a.Integer) : " '" + a.Text + "'";
    }
    return s;
}

inline std::vector<std::string> Works(const TBasicObject& o) {
    std::vector<std::string> v;
    for (size_t i = 0; i < o.WorkBox.Count(); ++i) v.push_back(WorkText(*o.WorkBox.At(i)));
    return v;
}

template <class Probe = TestObject>
struct ScriptWorld {
    struct GraveyardSweep {
        ~GraveyardSweep() { EmptyGraveyard(); }
    } sweep;
    // What the commands' regenerations and placements read, as the start-up made it.
    ScopedWorldTables tables;
    ScopedManualClock clock{1000};
    ScopedLogCapture log;
    ScopedArtsTable arts;
    ScopedGlobal<TManagerList> managerList{ManagerList, std::make_unique<TManagerList>()};
    ScopedGlobal<TUserList> userList{UserList, std::make_unique<TUserList>()};
    ScopedGlobal<TGuildList> guildList{GuildList, std::make_unique<TGuildList>()};
    TScriptManager manager;
    TManager* map = managerList->Add(MakeMap(1, 200, 200));
    std::vector<std::unique_ptr<Probe>> objects;
    std::vector<std::string> calls;  // what recording probes were asked
    Probe* self = Add(5001, 120, 45, "SELF");
    Probe* sender = Add(5002, 125, 45, "SENDER", RACE_USER);

    ~ScriptWorld() {
        for (auto& o : objects) RetireObject(std::move(o));
        managerList->Clear();
    }

    Probe* Add(int32_t id, uint16_t x, uint16_t y, const std::string& name, uint8_t race = RACE_MONSTER) {
        objects.push_back(std::make_unique<Probe>(map, id, x, y, race, name));
        if constexpr (requires { objects.back()->Calls; }) objects.back()->Calls = &calls;
        objects.back()->StartProcess();
        return objects.back().get();
    }
    // Loads a unit and binds the object's events to it.
    int32_t Bind(TBasicObject* o, const std::string& unitText) {
        int32_t n = manager.AddUnitFromText(unitText);
        o->SetScript(n);
        return n;
    }
    bool ContextIsClear() const { return !manager.CurrentSelf() && !manager.CurrentSender() && !manager.CurrentMap(); }
};

}  // namespace scripttest
