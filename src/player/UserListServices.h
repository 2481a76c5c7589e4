#pragma once
// What the player connections ask of the list of online players: a player's login, start and
// logout, and a line to one player by name. Each does nothing (false) while no list exists.
#include <cstdint>
#include <string>
#include <string_view>

class TBasicObject;
class TConnector;
class TUserList;

// The online players, created and freed by the start-up.
extern TUserList* UserList;

namespace userlist {

// False, with nothing created, when the name is online or no start map exists.
bool InitialLayer(std::string_view name, TConnector* connector);
void StartChar(std::string_view name);
void FinalLayer(TConnector* connector);
// The named player's start does not stand: what it took from the letter store goes back.
void PutBackStartLetters(std::string_view name);
// A chat line in the style to the named online player; false when nobody of that name is online.
bool SendChatMessage(std::string_view name, std::string_view text, uint8_t style);

// What the world and the scripts ask of the list.
TBasicObject* FindUser(std::string_view name);
// The players on the map of that id.
int32_t CountOnServer(int32_t serverId);
// The number of connections as the players are told it (empty without a list).
std::string GetConnectionCountText();
void SendMapMessage(int32_t serverId, std::string_view text, uint8_t style);
// Map id below 0: every player.
void SendSoundEffect(std::string_view fileName, int32_t serverId);
// One chat message through every gate to all of its clients.
void SendNoticeMessage(std::string_view text, int32_t style);
// The top line every player sees.
void SendAllCongratulation(std::string_view text);
void MoveServerUsers(int32_t fromServerId, int32_t toServerId, int32_t x, int32_t y);
// The named online player leaves the guild when he is its member; false otherwise.
bool LeaveGuild(std::string_view userName, std::string_view guildName);

}  // namespace userlist
