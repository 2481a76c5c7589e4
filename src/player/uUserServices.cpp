/*
 * Bridges callers that hold a plain TBasicObject to the player classes. Where a function takes
 * such an object, dynamic_cast tests it, and a failed cast ends the call with false, -1, null
 * pointers or no effect. The cast target decides who qualifies: TUserObject for life, items, magic
 * levels and the toll, TUser for views, movement, selected magics and the battle server. No state
 * is kept here; changes land in the player, his client or his connection.
 */
#include "player/uUserServices.h"

#include "character/uUserSubMagic.h"
#include "character/uUserSubWindow.h"
#include "frame/uConnect.h"
#include "player/UUser.h"

bool ShowUserWindowIfNone(TUser& user, uint8_t confirmKind, uint8_t windowKind, uint8_t subKind,
                          std::string_view caption, std::string_view text) {
    // Checked before anything is sent, so a refused call leaves both the client and the recorded
    // window as they were.
    if (user.GetOpenWindow() != WK_NONE) return false;
    user.SendClass.SendShowWindow(confirmKind, subKind, caption, text);
    user.ShowWindowClass->SetWindowState(windowKind, subKind);
    return true;
}

bool DecUserLifeByPercent(TBasicObject& user, int32_t percent) {
    auto* u = dynamic_cast<TUserObject*>(&user);
    if (!u) return false;
    // The true below says that the object was a player; the outcome of the loss itself is not
    // looked at.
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
    // With no UserList yet, or no player of that name in it, the text is dropped.
    if (TUser* user = UserList ? UserList->GetUserByName(userName) : nullptr) user->SendClass.SendAllMessage(text);
}

void UserMirrorFieldProc(TBasicObject& user, int32_t receiver, uint16_t msg, TBasicData& senderInfo,
                         TSubData& subData) {
    if (auto* u = dynamic_cast<TUser*>(&user)) u->MirrorFieldProc(receiver, msg, senderInfo, subData);
}

void SendUserOwnView(TBasicObject& user) {
    auto* u = dynamic_cast<TUser*>(&user);
    // The map is sent from Manager, so a player without one gets neither the map nor the shows.
    if (!u || !u->Manager) return;
    u->SendClass.SendMap(u->BasicData, *u->Manager);
    for (TBasicObject* o : u->ViewObjects()) u->SendClass.SendShow(o->BasicData);
}

bool IsUser(const TBasicObject& object) { return dynamic_cast<const TUser*>(&object) != nullptr; }

void SetUserMoveTarget(TBasicObject& user, int32_t x, int32_t y) {
    if (auto* u = dynamic_cast<TUser*>(&user)) u->SetMoveTarget(x, y);
}

bool IsUserMovePending(const TBasicObject& user) {
    auto* u = dynamic_cast<const TUser*>(&user);
    return u && u->IsMovePending();
}

bool UserItemExists(const TBasicObject& user, std::string_view itemName) {
    auto* u = dynamic_cast<const TUserObject*>(&user);
    return u && u->ItemExists(itemName);
}

void DeleteUserItemEverywhere(TBasicObject& user, std::string_view itemName) {
    if (auto* u = dynamic_cast<TUserObject*>(&user)) u->DeleteItemEverywhere(itemName);
}

TUserSelectedMagics GetUserSelectedMagics(const TBasicObject& user) {
    auto* u = dynamic_cast<const TUser*>(&user);
    // Empty braces take the struct's defaults, three null pointers.
    if (!u) return {};
    return {u->GetCurAttackMagic(), u->GetCurProtectingMagic(), u->GetCurAssistMagic()};
}

bool MoveUserToBattleServer(TBasicObject& user, int32_t x, int32_t y) {
    auto* u = dynamic_cast<TUser*>(&user);
    return u && u->MoveToBattleServer(x, y);
}

void KeepUserBattleToll(TBasicObject& user, std::vector<std::pair<std::string, int32_t>> paid) {
    auto* u = dynamic_cast<TUserObject*>(&user);
    // The list is moved to the connection in battle state 1; in another state, or without a
    // Connector, it ends with this call.
    if (u && u->Connector && u->Connector->BattleState() == 1) u->Connector->SetBattleToll(std::move(paid));
}
