// The NPC trade and shop windows: the lists the NPC offers, the moves between a list and the
// inventory's work copy, and the OK that hands the copy (and the shop's stock) over.
#include "character/uUserSubWindow.h"
#include "player/UUser.h"

bool TShowWindowClass::ShowTradeWindow(std::string_view, std::string_view, uint8_t, std::string_view, int32_t,
                                       int32_t) {
    return false;
}

bool TShowWindowClass::ShowShopWindow(const TBasicObject*, std::string_view, uint8_t, std::string_view, int32_t,
                                      int32_t, std::string_view) {
    return false;
}

void TUser::ShowTradeWindow(std::string_view title, std::string_view caption, int32_t npcShape, int32_t image,
                            std::string_view itemList, uint8_t listKind) {
    ShowWindowClass->ShowTradeWindow(title, caption, listKind, itemList, image, npcShape);
}

void TUser::ShowShopWindow(const TBasicObject* npc, std::string_view title, std::string_view caption,
                           int32_t npcShape, int32_t image, std::string_view listText, uint8_t listKind) {
    ShowWindowClass->ShowShopWindow(npc, title, listKind, listText, image, npcShape, caption);
}

void TUser::LogItemWindow(TBasicObject* asker) { ShowWindowClass->SetOpener(asker); }
