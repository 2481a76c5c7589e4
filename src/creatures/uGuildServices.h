#pragma once
// What the world, the scripts and the tables ask of the guild list, declared without the guild
// classes. Each does nothing (false, empty) while no list exists.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TGuildList;

// The guild stones, created and freed by the start-up.
extern TGuildList* GuildList;

namespace guildlist {

// A nameless stone dropped by its master-to-be; false when no list exists.
bool AddGuildObject(std::string_view masterName, int32_t mapId, int32_t x, int32_t y);
// False when a named guild already has the name or the would-be master leads a guild; an empty
// name checks the master alone.
bool CheckGuildName(std::string_view guildName, std::string_view masterName);
// Names the freshly placed nameless stone with that object id.
bool SetGuildName(int32_t objectId, int32_t flag, std::string_view guildName, std::string_view masterName);
// The guild exists and lists the player as a member.
bool IsGuildUser(std::string_view guildName, std::string_view userName);
// A named guild with its master and more than 4 other members online, else any named one.
std::string GetRandomGuildName();
// The first guild whose guild martial art has exactly this name.
std::optional<std::string> GetGuildByMagicName(std::string_view magicName);

}  // namespace guildlist
