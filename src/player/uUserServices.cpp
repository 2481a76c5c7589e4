#include "player/uUserServices.h"

#include "character/uUserSubMagic.h"
#include "character/uUserSubWindow.h"
#include "player/UUser.h"

bool ShowUserWindowIfNone(TUser& user, uint8_t confirmKind, uint8_t windowKind, uint8_t subKind,
                          std::string_view caption, std::string_view text) {
    if (user.GetOpenWindow() != WK_NONE) return false;
    user.SendClass.SendShowWindow(confirmKind, subKind, caption, text);
    user.ShowWindowClass->SetWindowState(windowKind, subKind);
    return true;
}

bool DecUserLifeByPercent(TBasicObject& user, int32_t percent) {
    auto* u = dynamic_cast<TUserObject*>(&user);
    if (!u) return false;
    u->DecLifeByPercent(percent);
    return true;
}

int32_t GetUserLearnedMagicLevel(const TBasicObject& user, std::string_view magicName) {
    auto* u = dynamic_cast<const TUserObject*>(&user);
    return u ? u->HaveMagic->GetLearnedMagicLevel(magicName) : -1;
}

bool UserHasItem(const TBasicObject& user, const TItemData& item) {
    auto* u = dynamic_cast<const TUserObject*>(&user);
    return u && u->HasItem(item);
}

bool DeleteUserItem(TBasicObject& user, const TItemData& item) {
    auto* u = dynamic_cast<TUserObject*>(&user);
    return u && u->DeleteItemByData(item);
}

void SendUserCenterMessage(std::string_view userName, std::string_view text) {
    if (TUser* user = UserList ? UserList->GetUserByName(userName) : nullptr) user->SendClass.SendAllMessage(text);
}

void UserMirrorFieldProc(TBasicObject& user, int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData) {
    if (auto* u = dynamic_cast<TUser*>(&user)) u->MirrorFieldProc(receiver, msg, senderInfo, subData);
}

void SendUserOwnView(TBasicObject& user) {
    auto* u = dynamic_cast<TUser*>(&user);
    if (!u || !u->Manager) return;
    u->SendClass.SendMap(u->BasicData, *u->Manager);
    for (TBasicObject* o : u->ViewObjects()) u->SendClass.SendShow(o->BasicData);
}
