#pragma once
// The player services that the world and the scripts call, declared without the player
// classes. Objects that are no player are left alone.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TBasicObject;
class TUser;

// With no window open: the client is asked to show the confirm window, and the window is recorded
// with its kind and sub-kind, so that only its own answer closes it. False when another is open.
bool ShowUserWindowIfNone(TUser& user, uint8_t confirmKind, uint8_t windowKind, uint8_t subKind,
                          std::string_view caption, std::string_view text);

// Life := life - (max life div 100) x percent, not below 0, shown to those around; false for
// an object that is no player.
bool DecUserLifeByPercent(TBasicObject& user, int32_t percent);

struct TItemData;
// The level of a learned martial art, -1 when the player has not learned it (or is no player).
int32_t GetUserLearnedMagicLevel(const TBasicObject& user, std::string_view magicName);
// The player holds the item with at least its count; false for an object that is no player.
bool UserHasItem(const TBasicObject& user, const TItemData& item);
// Takes the item with its count; false when it could not (or the object is no player).
bool DeleteUserItem(TBasicObject& user, const TItemData& item);
// A server-wide line shown to the named player when online.
void SendUserCenterMessage(std::string_view userName, std::string_view text);

struct TBasicData;
struct TSubData;
// A field message a mirror passes on to one of its viewers; nothing for an object that is no player.
void UserMirrorFieldProc(TBasicObject& user, int32_t receiver, uint16_t msg, TBasicData& senderInfo, TSubData& subData);
// The player's client gets his own map again, then a show of every object he sees.
void SendUserOwnView(TBasicObject& user);

// What a gate asks of a player it admits or refuses.
struct TMagicData;
struct TUserSelectedMagics {
    const TMagicData* Attack = nullptr;
    const TMagicData* Protecting = nullptr;
    const TMagicData* Assist = nullptr;
};
// The object is a player.
bool IsUser(const TBasicObject& object);
// The player walks to the cell at his next update.
void SetUserMoveTarget(TBasicObject& user, int32_t x, int32_t y);
bool IsUserMovePending(const TBasicObject& user);
bool UserItemExists(const TBasicObject& user, std::string_view itemName);
// Every piece of the item, wherever the player holds it.
void DeleteUserItemEverywhere(TBasicObject& user, std::string_view itemName);
TUserSelectedMagics GetUserSelectedMagics(const TBasicObject& user);
// False when the hand-over to the battle server cannot start.
bool MoveUserToBattleServer(TBasicObject& user, int32_t x, int32_t y);
// Items (names and counts) paid for a hand-over to the battle server: kept on the player's
// connection while the hand-over is under way, and given back if it never goes out.
void KeepUserBattleToll(TBasicObject& user, std::vector<std::pair<std::string, int32_t>> paid);
