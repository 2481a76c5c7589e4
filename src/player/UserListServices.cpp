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

bool SendChatMessage(std::string_view name, std::string_view text, uint8_t style) {
    TUser* user = UserList ? UserList->GetUserByName(name) : nullptr;
    if (!user) return false;
    user->SendClass.SendChatMessage(text, style);
    return true;
}

}  // namespace userlist
