// Arbitrary bytes as a guild file and as a member file (split at the first NUL byte): loading
// never crashes, and what is saved loads back to the same guilds and members.
#include "creatures/uGuild.h"
#include "creatures/uGuildUser.h"
#include "frame/SVLog.h"
#include "world/BasicObj.h"
#include "world/uManager.h"
#include "common/world/WorldTables.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

std::string SavedGuilds(std::string_view bytes) {
    TGuildList guilds{TGuildList::TEmpty{}};
    guilds.SetSaveOnDestroy(false);
    guilds.LoadFromBytes(bytes);
    return guilds.SaveToBytes("");
}

std::string SavedMembers(std::string_view bytes) {
    TGuildUserList members;
    members.LoadFromBytes(bytes);
    return members.SaveToBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetLogFilesEnabled(false);
    ClearDataFaults();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\0');
    const std::string_view guildFile = input.substr(0, cut);
    const std::string_view memberFile = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);
    // The stones look up their maps (none here) and their guild arts as they load.
    TManagerList maps;
    ScopedManagerList mapScope(&maps);
    ScopedWorldTables tables;

    const std::string once = SavedGuilds(guildFile);
    if (SavedGuilds(once) != once) __builtin_trap();
    const std::string members = SavedMembers(memberFile);
    if (SavedMembers(members) != members) __builtin_trap();
    EmptyGraveyard();
    ClearDataFaults();
    return 0;
}
