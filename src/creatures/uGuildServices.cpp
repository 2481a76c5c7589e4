/*
 * Free functions that forward to the one global GuildList with their arguments unchanged, so the
 * rules of each call live in the list. AddGuildObject alone adds something: it passes an empty
 * guild name and turns the returned pointer into a yes or no.
 */
#include "creatures/uGuildServices.h"

#include "creatures/uGuild.h"

namespace guildlist {

bool AddGuildObject(std::string_view masterName, int32_t mapId, int32_t x, int32_t y) {
    return GuildList->AddGuildObject("", masterName, mapId, x, y) != nullptr;
}

bool CheckGuildName(std::string_view guildName, std::string_view masterName) {
    return GuildList->CheckGuildName(guildName, masterName);
}

bool SetGuildName(int32_t objectId, int32_t flag, std::string_view guildName, std::string_view masterName) {
    return GuildList->SetGuildName(objectId, flag, guildName, masterName);
}

bool IsGuildUser(std::string_view guildName, std::string_view userName) {
    return GuildList->IsGuildUser(guildName, userName);
}

std::string GetRandomGuildName() { return GuildList->GetRandomGuildName(); }

std::optional<std::string> GetGuildByMagicName(std::string_view magicName) {
    return GuildList->GetGuildByMagicName(magicName);
}

}  // namespace guildlist
