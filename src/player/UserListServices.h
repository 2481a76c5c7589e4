#pragma once
// What the player connections ask of the list of online players: a player's login, start and
// logout, and a line to one player by name. Each does nothing (false) while no list exists.
#include <cstdint>
#include <string_view>

class TConnector;

namespace userlist {

// False, with nothing created, when the name is online or no start map exists.
bool InitialLayer(std::string_view name, TConnector* connector);
void StartChar(std::string_view name);
void FinalLayer(TConnector* connector);
// A chat line in the style to the named online player; false when nobody of that name is online.
bool SendChatMessage(std::string_view name, std::string_view text, uint8_t style);

}  // namespace userlist
