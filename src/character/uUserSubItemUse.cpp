// What the player does with an inventory item: drags out of the item window, the double-click
// use and the info box.
#include "character/uUserSubItem.h"

#include <string>

std::string ItemHelpFileName(std::string_view itemName, int32_t jobKind) {
    return ".\\help\\" + std::string(itemName) + std::to_string(jobKind) + ".txt";
}

void THaveItemClass::DragItemToItem(const TDragData&) {}
void THaveItemClass::DragItemToWear(const TDragData&) {}
void THaveItemClass::DragItemToExchange(const TDragData&) {}
void THaveItemClass::DragItemToJob(const TDragData&) {}
void THaveItemClass::DragItemToMarket(const TDragData&) {}
void THaveItemClass::DragItemToItemLog(const TDragData&) {}
void THaveItemClass::DragItemToOther(const TDragData&) {}
void THaveItemClass::UseItem(int32_t) {}
void THaveItemClass::SendItemInfo(int32_t) {}
