// The drag and drop of a player's client: which operation a drop from one window onto another
// means, the refusals whole groups of drops share, and the sub-object that carries it out.
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "frame/uVyrString.h"
#include "player/UUser.h"
#include "world/uManager.h"

namespace {

// Routes one drag message by its source window and then by its target window, and hands it to the
// inventory, worn-item, magic, job or window object that does the move. Guards run before the
// hand-over, and a pair with no branch is dropped without a word to the client. Silent tests on
// the map, the player's state and the open window come ahead of the lock test, which answers with
// a chat line.
constexpr uint8_t kCraftingState = 6;

}  // namespace

// Returns true when the drop must stop, and has already told the player why. Because of that
// message, call it only once the pair is known to need an unlocked player.
bool TUser::LockRefuses() {
    if (LockPassword.empty()) return false;
    SendClass.SendChatMessage(TranslateText(K("비밀번호가 설정되어 있습니다.")), 2);
    return true;
}

// Nothing is returned, so a caller cannot tell a refused drop from a completed one. For example,
// WINDOW_SHOP onto WINDOW_ITEMS with notDeal set returns before LockRefuses, so no chat line
// appears even if a password is set.
void TUser::DragProcess(const TDragData& drag) {
    // A map without trade takes no drop out of the inventory and gives nothing to pick up.
    const bool notDeal = Manager && Manager->boNotDeal;
    // Bound before the switch, so ShowWindowClass must exist even for drops that never use it.
    TShowWindowClass& window = *ShowWindowClass;
    switch (drag.SourceWindow) {
    case WINDOW_ITEMS:
        // Each branch of this inner switch must return, its default included; one that broke out
        // would run on into the WINDOW_WEARS case below.
        switch (drag.TargetWindow) {
        case WINDOW_ITEMS: HaveItem->DragItemToItem(drag); return;
        case WINDOW_WEARS:
            // A charged palm strike keeps the weapon it was charged with.
            if (PalmPhase == 1) return;
            HaveItem->DragItemToWear(drag);
            return;
        case WINDOW_SCREEN:
            if (notDeal || LockRefuses()) return;
            // A missing Manager leaves notDeal false, so it has to be refused here separately.
            if (!Manager || !Manager->boItemDrop) {
                SendClass.SendChatMessage(TranslateText(K("바닥에 내려놓을 수 없습니다")), 2);
                return;
            }
            HaveItem->DragItemToOther(drag);
            return;
        case WINDOW_EXCHANGE:
            if (notDeal || LockRefuses()) return;
            HaveItem->DragItemToExchange(drag);
            return;
        case WINDOW_ITEMLOG:
            if (LockRefuses()) return;
            HaveItem->DragItemToItemLog(drag);
            return;
        case WINDOW_TRADE:
        case WINDOW_SHOP:
            // The map's trade ban stops only the shop here; a drop on WINDOW_TRADE goes straight
            // to the lock test.
            if (drag.TargetWindow == WINDOW_SHOP && notDeal) return;
            if (LockRefuses()) return;
            if (drag.TargetWindow == WINDOW_TRADE) window.FromItemToTradeWindow(drag);
            else window.FromItemToSaleWindow(drag);
            return;
        case WINDOW_JOB:
            if (notDeal || !window.CheckWindow(WK_NONE) || BasicData.State == kCraftingState || LockRefuses()) return;
            HaveItem->DragItemToJob(drag);
            return;
        case WINDOW_MYMARKET:
            if (notDeal) return;
            HaveItem->DragItemToMarket(drag);
            return;
        default: return;
        }
    case WINDOW_WEARS:
        if (drag.TargetWindow == WINDOW_ITEMS) WearItem->DragWearToItem(drag.SourceSlot, drag.TargetSlot, window);
        return;
    case WINDOW_SCREEN:
        if (notDeal) return;
        if (drag.TargetWindow == WINDOW_ITEMS) window.PickUpToItemWindow(drag);
        else if (drag.TargetWindow == WINDOW_SCREEN) window.PickUpFromScreen(drag);
        return;
    case WINDOW_MAGICS:
        if (drag.TargetWindow == WINDOW_MAGICS) HaveMagic->SwapMagicSlots(drag.SourceSlot, drag.TargetSlot);
        return;
    case WINDOW_RISEMAGICS:
        if (drag.TargetWindow == WINDOW_RISEMAGICS) HaveMagic->SwapRiseMagicSlots(drag.SourceSlot, drag.TargetSlot);
        return;
    case WINDOW_PALMMAGICS:
        if (drag.TargetWindow == WINDOW_PALMMAGICS) HaveMagic->SwapPalmMagicSlots(drag.SourceSlot, drag.TargetSlot);
        return;
    case WINDOW_ITEMLOG:
        if (drag.TargetWindow != WINDOW_ITEMS || LockRefuses()) return;
        window.FromItemLogToItemWindow(drag);
        return;
    case WINDOW_TRADE:
        if (drag.TargetWindow != WINDOW_ITEMS || LockRefuses()) return;
        window.FromTradeToItemWindow(drag);
        return;
    case WINDOW_SHOP:
        if (drag.TargetWindow != WINDOW_ITEMS || notDeal || LockRefuses()) return;
        window.FromSaleToItemWindow(drag);
        return;
    case WINDOW_JOB:
        // The same four conditions guard the way into the job window, so a change to one belongs
        // in both.
        if (drag.TargetWindow != WINDOW_ITEMS || notDeal || BasicData.State == kCraftingState ||
            !window.CheckWindow(WK_NONE) || LockRefuses())
            return;
        HaveJob->MoveToItemWindow(drag);
        return;
    default:
        // The personal market is switched off; every other pair means nothing.
        return;
    }
}
