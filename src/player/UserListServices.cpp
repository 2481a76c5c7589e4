/*
 * Forwards calls to the one global UserList, so that callers can reach the online players through
 * free functions and forward declarations alone. Each function tests the pointer at the moment of
 * the call and falls back to false, null, 0, an empty text or no action. Most hand their arguments
 * straight to the list; the calls about one player look him up by name first and then act on the
 * player object itself.
 */
#include "player/UserListServices.h"

#include "player/UUser.h"

namespace userlist {

bool InitialLayer(std::string_view name, TConnector* connector) {
    return UserList && UserList->InitialLayer(name, connector);
}

void StartChar(std::string_view name) {
    if (UserList) UserList->StartChar(name);
}

void FinalLayer(TConnector* connector) {
    if (UserList) UserList->FinalLayer(connector);
}

void PutBackStartLetters(std::string_view name) {
    if (TUser* user = UserList ? UserList->GetUserByName(name) : nullptr) user->PutBackStartLetters();
}

bool SendChatMessage(std::string_view name, std::string_view text, uint8_t style) {
    TUser* user = UserList ? UserList->GetUserByName(name) : nullptr;
    if (!user) return false;
    user->SendClass.SendChatMessage(text, style);
    return true;
}

// The conversion from TUser to its base needs the full class definition, which callers of the
// header do not have.
TBasicObject* FindUser(std::string_view name) { return UserList ? UserList->GetUserByName(name) : nullptr; }

int32_t CountOnServer(int32_t serverId) { return UserList ? UserList->CountOnServer(serverId) : 0; }

void SendAllCongratulation(std::string_view text) {
    if (UserList) UserList->SendAllCongratulation(text);
}

std::string GetConnectionCountText() {
    std::string text;
    if (UserList) UserList->GetConnectionCountText(text);
    return text;
}

void SendMapMessage(int32_t serverId, std::string_view text, uint8_t style) {
    if (UserList) UserList->SendMapMessage(serverId, text, style);
}

void SendSoundEffect(std::string_view fileName, int32_t serverId) {
    if (UserList) UserList->SendSoundEffect(fileName, serverId);
}

void SendNoticeMessage(std::string_view text, int32_t style) {
    if (UserList) UserList->SendNoticeMessage(text, style);
}

void MoveServerUsers(int32_t fromServerId, int32_t toServerId, int32_t x, int32_t y) {
    if (UserList) UserList->MoveServerUsers(fromServerId, toServerId, x, y);
}

bool LeaveGuild(std::string_view userName, std::string_view guildName) {
    TUser* user = UserList ? UserList->GetUserByName(userName) : nullptr;
    // An empty guild name is refused before the comparison, since it would otherwise match a
    // player whose own GuildName is empty.
    if (!user || guildName.empty() || user->GuildName != guildName) return false;
    user->LeaveGuild();
    return true;
}

}  // namespace userlist
