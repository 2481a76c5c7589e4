// Arbitrary bytes as the lines a script prints and as the query lines it asks, run by the
// script manager against two objects on a small map: no crash, no read outside the data,
// and every call leaves the manager without context.
#include "creatures/uGuild.h"
#include "frame/SVLog.h"
#include "platform/TickClock.h"
#include "player/UUser.h"
#include "script/uScriptManager.h"
#include "world/BasicObj.h"
#include "world/MapUnit.h"
#include "world/uManager.h"
#include "common/world/WorldFixture.h"
#include "common/world/WorldTables.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

const char* kUnit =
    "unit fuzz;\n"
    "interface\n"
    "  procedure print(s: string);\n"
    "  function callfunc(s: string): string;\n"
    "var line, query, answer: string;\n"
    "implementation\n"
    "function onhear(s: string): string;\n"
    "begin\n"
    "  answer := callfunc(query);\n"
    "  print(line);\n"
    "  result := answer;\n"
    "end;\n"
    "end.\n";

// Self and sender: bare objects on the map.
using Probe = PlacedObject;

}  // namespace

// The input is cut at byte 0 into pieces: each piece is one printed line and, read again, one
// query line (so LF, TAB and CR stay inside the lines, as a player's words can put them).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool once = [] {
        SetLogFilesEnabled(false);
        TickClock::SetManual(true);
        TickClock::SetTicks(1000);
        return true;
    }();
    (void)once;
    // The commands reach the tables (regenerations, added objects, items) as the start-up made them.
    ScopedWorldTables tables;
    TManagerList maps;
    TUserList users;
    TGuildList guilds;
    ManagerList = &maps;
    UserList = &users;
    GuildList = &guilds;
    {
        TScriptManager manager;
        TManager* map = maps.Add(std::make_unique<TManager>(1, "Fuzz", MakeMaper(64, 64)));
        const int32_t unit = manager.AddUnitFromText(kUnit);
        auto self = std::make_unique<Probe>(map, 5001, 30, 30, RACE_NPC, "SELF");
        auto sender = std::make_unique<Probe>(map, 5002, 32, 30, RACE_USER, "SENDER");
        self->StartProcess();
        sender->StartProcess();
        self->SetScript(unit);
        TScriptClass& u = *manager.Unit(unit);
        std::string_view rest(reinterpret_cast<const char*>(data), size);
        for (int calls = 0; calls < 64; ++calls) {
            const size_t cut = rest.find('\0');
            const std::string_view piece = rest.substr(0, cut);
            u.FindVariable("line")->Text = std::string(piece.substr(0, 64));
            u.FindVariable("query")->Text = std::string(piece.substr(0, 64));
            self->RunEvent(EV_ONHEAR, calls % 2 ? nullptr : sender.get(), "");
            map->Update(TickClock::Ticks());
            if (manager.CurrentSelf() || manager.CurrentSender() || manager.CurrentMap() || !u.Output.empty()) abort();
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
        RetireObject(std::move(self));
        RetireObject(std::move(sender));
        maps.Clear();
        EmptyGraveyard();
    }
    ManagerList = nullptr;
    UserList = nullptr;
    GuildList = nullptr;
    ClearDataFaults();
    return 0;
}
