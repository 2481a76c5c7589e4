// The NPC trade and shop windows: the lists the NPC offers, the moves between a list and the
// inventory's work copy, and the OK that hands the copy (and the shop's stock) over.
//
// Every move changes the work copy alone; the real inventory stays locked until OK or cancel,
// so nothing given or taken meanwhile is overwritten by the copy. Prices are multiplied in 64
// bits and a total outside what one stack of money can hold moves nothing.
#include "character/uUserSubItem.h"
#include "character/uUserSubWindow.h"
#include "creatures/uNpc.h"
#include "creatures/uNpcSkills.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svGameIni.h"
#include "gamedata/svItem.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "player/uSendCls.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// SM_TRADEWINDOW's list kinds.
constexpr uint8_t kListSells = 0, kListBuys = 1, kListStock = 3, kListShopBuys = 4;
// The text fields of SM_TRADEWINDOW.
constexpr size_t kTitleField = 19;
constexpr int64_t kMaxTotal = THaveItemClass::kMaxStack;

// Reads "the quantity has been exceeded"; it serves both for a line that would pass
// kMaxCountAnswer and for a stock with no room left.
const std::string& TextTooMany() { return K("수량이 초과되었습니다"); }

// Each element of a comma-separated list, blanks kept, empty ones left out.
template <typename F>
void ForEachListElement(std::string_view list, F&& f) {
    // With "Sword,,Bow " the callback gets "Sword" and then "Bow " with its blank; the empty
    // element between the commas is passed over. The views point into the caller's text, so a
    // callback that keeps a name has to copy it.
    while (!list.empty()) {
        const size_t comma = list.find(',');
        const std::string_view element = list.substr(0, comma);
        if (!element.empty()) f(element);
        if (comma == std::string_view::npos) break;
        // After a trailing comma nothing is left, so the loop ends without a last empty element.
        list.remove_prefix(comma + 1);
    }
}

bool LookUpItem(std::string_view name, TItemData& out) { return !name.empty() && ItemClass->GetItemData(name, out); }

// The line a name came from: 0..39 up to the first empty line, or -1.
template <typename Lines>
int32_t FindLine(const Lines& lines, std::string_view name) {
    for (size_t i = 0; i < lines.size() && !lines[i].Name.empty(); ++i)
        if (lines[i].Name == name) return int32_t(i);
    return -1;
}

template <typename Line>
int64_t ListTotal(const Line* lines, size_t count, std::string& text) {
    // Appends one "name:shape:color:price:count" group per filled line, separated by commas, and
    // returns the sum of price times count. Lines of 50 x 3 and 20 x 2 give 190. Widening the
    // price before the multiplication keeps a large product from wrapping at 32 bits.
    int64_t total = 0;
    for (size_t i = 0; i < count && !lines[i].Name.empty(); ++i) {
        const Line& l = lines[i];
        if (!text.empty()) text += ',';
        text += fmt::format("{}:{}:{}:{}:{}", l.Name, l.Shape, l.Color, l.Price, l.Count);
        // The stock is a sixth field that goes out for shop lines alone. The choice is made by the
        // static line type, so shop lines must be passed as TShopLine and not through a base
        // pointer, which would also step through the array wrongly.
        if constexpr (std::is_same_v<Line, TShopLine>) text += fmt::format(":{}", l.Stock);
        total += int64_t(l.Price) * l.Count;
    }
    return total;
}

// The stock an NPC's shop keeps, or null for an object without one.
TSaleSkill* ShopStockOf(TBasicObject* npc) {
    // A null npc gives a null result too, so the result of FindShopNpc can be passed straight in.
    auto* shop = dynamic_cast<TNpc*>(npc);
    return shop ? shop->SaleSkill() : nullptr;
}

// The entry the stock moves of that name (the first), or null.
const TSaleEntry* StockEntry(const TSaleSkill& stock, std::string_view name) {
    // The callers read the entry at once and do not hold the pointer across a change of the stock.
    const auto& list = stock.SaleList();
    const auto entry =
        std::find_if(list.begin(), list.end(), [&](const TSaleEntry& e) { return e.Item.Name.View() == name; });
    return entry == list.end() ? nullptr : &*entry;
}

// Pieces sold join the stock at OK: a stock that cannot count them all would lose them.
bool StockHasRoom(const TSaleSkill& stock, std::string_view name, int64_t count) {
    const TSaleEntry* entry = StockEntry(stock, name);
    // Written as a subtraction in 64 bits so that the sum itself is never formed. With 2147483640
    // pieces in stock, 7 more fit and 8 do not. A name the stock does not list has no room at all.
    return entry && count >= 0 && entry->Stock <= INT32_MAX - count;
}

// Every basket line is taken from the stock, or none: the whole basket is checked first.
bool TakeBasket(TSaleSkill& stock, const std::vector<TBasketLine>& basket) {
    // Each line is compared with the stock on its own, which is enough because AddBasketLine keeps
    // one line per name. Two lines of 3 against a stock of 5 would both pass here.
    for (const TBasketLine& b : basket) {
        const TSaleEntry* entry = StockEntry(stock, b.Name);
        if (b.Count < 1 || !entry || entry->Stock < b.Count) return false;
    }
    for (size_t i = 0; i < basket.size(); ++i) {
        if (stock.TakeStock(basket[i].Name, basket[i].Count)) continue;
        while (i-- > 0) stock.AddStock(basket[i].Name, basket[i].Count);
        return false;
    }
    return true;
}

}  // namespace

bool TShowWindowClass::OpenTradeLike(uint8_t kind, uint8_t subKind, std::string_view title, uint8_t listKind,
                                     int32_t imageNumber, int32_t shapeNumber, std::string_view text) {
    // The window state is opened before anything is sent, so a refusal leaves the client without a
    // window message. The callers fill and send their lists only after this returned true, which
    // puts SM_TRADEWINDOW ahead of SM_TRADELIST.
    if (!OpenWorkWindow(kind, subKind)) return false;
    TServerMessage msg(SM_TRADEWINDOW);
    msg.U8(listKind);
    msg.Text(title, kTitleField);
    msg.Text(fmt::format("z{}", shapeNumber), kTitleField);
    msg.U32(uint32_t(imageNumber));
    msg.WordString(text);
    sender_.SendPacket(msg.Framed(), msg.FramedSize());
    return true;
}

bool TShowWindowClass::ShowTradeWindow(std::string_view title, std::string_view text, uint8_t listKind,
                                       std::string_view itemNames, int32_t imageNumber, int32_t shapeNumber) {
    // The two shop kinds are refused here because they need an NPC with a stock; ShowShopWindow in
    // turn takes those two alone.
    if (listKind != kListSells && listKind != kListBuys) return false;
    const bool sells = listKind == kListSells;
    if (!OpenTradeLike(WK_TRADE, sells ? WS_TRADESELLS : WS_TRADEBUYS, title, listKind, imageNumber, shapeNumber, text))
        return false;
    auto& lines = TradeLines();
    // Emptied only once the window is open, so a refused opening does not wipe these lines.
    lines = {};
    size_t n = 0;
    ForEachListElement(itemNames, [&](std::string_view name) {
        TItemData item;
        // A name the item table lacks is skipped without using up a line, so the filled lines stay
        // contiguous. Names beyond the last line are dropped.
        if (n >= lines.size() || !LookUpItem(name, item)) return;
        // The count starts at 0 and grows with each move. The price is what the player pays when
        // the NPC sells, and what the player receives when it buys.
        lines[n++] = {item.Name.Str(), 0, item.Color, uint16_t(item.Shape), sells ? item.Price : item.BuyPrice};
    });
    SendTradeList();
    return true;
}

bool TShowWindowClass::ShowShopWindow(const TBasicObject* npc, std::string_view title, uint8_t listKind,
                                      std::string_view itemList, int32_t imageNumber, int32_t shapeNumber,
                                      std::string_view text) {
    if (!npc || (listKind != kListStock && listKind != kListShopBuys)) return false;
    const bool stock = listKind == kListStock;
    if (!OpenTradeLike(WK_SHOP, stock ? WS_SHOPSTOCK : WS_SHOPSELL, title, listKind, imageNumber, shapeNumber, text))
        return false;
    // The NPC is remembered by its ids and not by pointer, because it may be gone by the time the
    // player presses OK; FindShopNpc looks it up anew at each use.
    shopNpcId_ = npc->BasicData.Id;
    shopNpcServerId_ = npc->ServerId;
    basket_.clear();
    auto& lines = ShopLines();
    lines = {};
    size_t n = 0;
    ForEachListElement(itemList, [&](std::string_view element) {
        std::string_view name = element;
        int32_t count = 0;
        // A stock element carries its count after a colon: "Arrow:50" gives the name "Arrow" and
        // 50 pieces. Without a colon the count is 0 and a negative one is raised to 0; in both
        // cases BuyFromListAnswer sells none. On a buying list the whole element is the name.
        if (stock) {
            const size_t colon = element.find(':');
            name = element.substr(0, colon);
            if (colon != std::string_view::npos) count = std::max(0, StrToIntTrim(element.substr(colon + 1)));
        }
        TItemData item;
        if (n >= lines.size() || !LookUpItem(name, item)) return;
        TShopLine& line = lines[n++];
        // Assigns only the part a shop line shares with a trade line; the stock is set separately
        // below.
        static_cast<TTradeLine&>(line) = {item.Name.Str(), 0, item.Color, uint16_t(item.Shape),
                                          stock ? item.Price : item.BuyPrice};
        line.Stock = count;
    });
    SendShopList();
    return true;
}

void TShowWindowClass::SendList(bool shop) {
    // The whole list goes out after each accepted move, with the new total, so the client needs no
    // partial updates.
    std::string text;
    const int64_t total =
        shop ? ListTotal(ShopLines().data(), kTradeLines, text) : ListTotal(TradeLines().data(), kTradeLines, text);
    TServerMessage msg(SM_TRADELIST);
    // The field has 32 bits while the sum has 64. A total of 3000000000 is sent as 2147483647
    // instead of wrapping to a negative number.
    msg.U32(uint32_t(int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX))));
    msg.WordString(text);
    sender_.SendPacket(msg.Framed(), msg.FramedSize());
}

void TShowWindowClass::SendTradeList() { SendList(false); }

void TShowWindowClass::SendShopList() { SendList(true); }

void TShowWindowClass::AddBasketLine(std::string_view name, int32_t count) {
    // Moves of the same item are merged: 3 pieces and then 2 make one line of 5. The checks at OK
    // look at one line at a time and depend on this.
    for (TBasketLine& b : basket_)
        if (b.Name == name) {
            b.Count += count;
            return;
        }
    basket_.push_back({std::string(name), count});
}

TTradeLine* TShowWindowClass::ListLine(bool shop, size_t line) {
    // The line number comes from a drag or a count answer, so it is checked against the list size
    // before use. A line without a name counts as no line.
    if (line >= kTradeLines) return nullptr;
    TTradeLine* l = shop ? static_cast<TTradeLine*>(&ShopLines()[line]) : &TradeLines()[line];
    return l->Name.empty() ? nullptr : l;
}

// Buying: from the list (window 18 or 23) into the inventory.
void TShowWindowClass::DragFromList(const TDragData& drag, bool shop) {
    const uint8_t kind = shop ? WK_SHOP : WK_TRADE;
    const char* operation = shop ? "FromSaleToItemWindow" : "FromTradeToItemWindow";
    // A drag for another kind of window is reported, while one for the right window in the wrong
    // direction is ignored without a word below.
    if (kind_ != kind) {
        ReportBadUser(shop ? TBadUserTag::FromSaleToItemWindow : TBadUserTag::FromTradeToItemWindow);
        return;
    }
    THaveItemClass* copy = WorkCopy(operation);
    if (!copy || subKind_ != (shop ? WS_SHOPSTOCK : WS_TRADESELLS)) return;
    const TTradeLine* line = ListLine(shop, drag.SourceSlot);
    TItemData item;
    if (!line || !LookUpItem(line->Name, item)) return;
    // Only room for a single piece is tested here, since the wanted count is not known yet;
    // BuyFromListAnswer tests again with the real count.
    item.Count = 1;
    if (copy->FindRoomFor(item) < 0) {
        sender_.SendChatMessage(T(K("가진 물건이 너무 많습니다")), 2);
        return;
    }
    const uint32_t request = shop ? CR_SHOPBUY : CR_TRADEBUY;
    // A piece that does not stack is answered as a count of one at once. For the others the player
    // is asked, and BuyFromListAnswer runs when the count arrives. The list line travels as the
    // slot and the inventory target as the parameter.
    if (!item.boDouble) AnswerOnePiece(request, drag.SourceSlot, drag.TargetSlot);
    else RequestCount(request, drag.SourceSlot, drag.TargetSlot, kMaxCountAnswer, item.ViewName.View());
}

// Selling: from the inventory onto the list (window 18 or 23).
void TShowWindowClass::DragToList(const TDragData& drag, bool shop) {
    const uint8_t kind = shop ? WK_SHOP : WK_TRADE;
    if (kind_ != kind) {
        ReportBadUser(shop ? TBadUserTag::FromItemToSaleWindow : TBadUserTag::FromTradeToItemWindow);
        return;
    }
    THaveItemClass* copy = WorkCopy(shop ? "FromItemToSaleWindow" : "FromItemToTradeWindow");
    if (!copy || subKind_ != (shop ? WS_SHOPSELL : WS_TRADEBUYS)) return;
    TItemData item;
    if (!copy->ViewItem(drag.SourceSlot, item)) return;
    if (item.boNotTrade) {
        sender_.SendChatMessage(T(shop ? K("판매할 수 없는 아이템입니다") : K("구매할 수 없는 아이템입니다")), 2);
        return;
    }
    const int32_t line = shop ? FindLine(ShopLines(), item.Name.View()) : FindLine(TradeLines(), item.Name.View());
    // The list is matched by name alone and knows no upgrades, so an upgraded piece is refused
    // even if its name is listed.
    if (line < 0 || item.Upgrade != 0) {
        sender_.SendChatMessage(T(K("그 물건은 사지 않습니다")), 2);
        return;
    }
    const uint32_t request = shop ? CR_SHOPSELL : CR_TRADESELL;
    // A single piece needs no question. Otherwise the player may enter at most what the slot
    // holds, or kMaxCountAnswer if that is less.
    if (item.Count == 1) AnswerOnePiece(request, drag.SourceSlot, uint16_t(line));
    else
        RequestCount(request, drag.SourceSlot, uint16_t(line), std::min(item.Count, kMaxCountAnswer),
                     item.ViewName.View());
}

void TShowWindowClass::FromTradeToItemWindow(const TDragData& drag) { DragFromList(drag, false); }
void TShowWindowClass::FromSaleToItemWindow(const TDragData& drag) { DragFromList(drag, true); }
void TShowWindowClass::FromItemToTradeWindow(const TDragData& drag) { DragToList(drag, false); }
void TShowWindowClass::FromItemToSaleWindow(const TDragData& drag) { DragToList(drag, true); }

// Count answers 18 and 22, in their window: the slot is the work copy's, the parameter the line.
void TShowWindowClass::SellToListAnswer(const TCountAnswer& answer) {
    const bool shop = answer.RequestKind == CR_SHOPSELL;
    if (!workCopy_) return;
    THaveItemClass& copy = *workCopy_;
    TItemData item;
    // Everything DragToList checked is checked again, because the slot may hold something else by
    // the time the count arrives.
    if (!copy.ViewItem(answer.Slot, item) || item.boNotTrade || item.Upgrade != 0 || answer.Count < 1 ||
        answer.Count > item.Count)
        return;
    TTradeLine* line = ListLine(shop, answer.Parameter);
    // The line was found by name when the drag began; comparing again makes sure the pieces are
    // credited to the item's own line.
    if (!line || !(item.Name == line->Name)) return;
    if (line->Count + answer.Count > kMaxCountAnswer) {
        sender_.SendChatMessage(T(TextTooMany()), 2);
        return;
    }
    // Without a stock the room test is skipped and the move goes ahead in the copy;
    // ConfirmShopAnswer then cancels the window if there is still no stock at OK.
    if (const TSaleSkill* stock = shop ? ShopStockOf(FindShopNpc()) : nullptr) {
        // Pieces sold earlier in this window are in the basket and not yet in the stock, so they
        // count too: with 5 in the basket and 3 offered now, the stock needs room for 8.
        int64_t sold = answer.Count;
        for (const TBasketLine& b : basket_)
            if (b.Name == line->Name) sold += b.Count;
        if (!StockHasRoom(*stock, line->Name, sold)) {
            sender_.SendChatMessage(T(TextTooMany()), 2);
            return;
        }
    }
    const int64_t total = int64_t(item.BuyPrice) * answer.Count;
    TItemData money;
    // An item worth nothing is refused here as well, since a total below 1 would yield an empty
    // pile of money.
    if (total < 1 || total > kMaxTotal || !LookUpItem(GameIni().GOLD, money)) return;
    money.Count = int32_t(total);
    // The money's place is checked as the slot will be once the pieces have left it.
    if (copy.FindRoomAfterTaking(money, answer.Slot, answer.Count) < 0) return;
    TItemData taken = item;
    taken.Count = answer.Count;
    if (!copy.DeleteItem(answer.Slot, answer.Count, taken)) return;
    // If the money finds no place, the pieces return to the slot they came from, and neither the
    // line nor the basket has been touched yet.
    if (!copy.AddItem(money)) {
        copy.AddItemAt(answer.Slot, taken);
        return;
    }
    line->Count += answer.Count;
    if (shop) AddBasketLine(line->Name, answer.Count);
    SendList(shop);
}

// Count answers 19 and 23, in their window: the slot is the line, the parameter the work copy's
// target slot.
void TShowWindowClass::BuyFromListAnswer(const TCountAnswer& answer) {
    const bool shop = answer.RequestKind == CR_SHOPBUY;
    if (!workCopy_) return;
    THaveItemClass& copy = *workCopy_;
    TTradeLine* line = ListLine(shop, answer.Slot);
    TItemData item;
    if (!line || !LookUpItem(line->Name, item) || answer.Count < 1) return;
    item.Count = answer.Count;
    if (copy.FindRoomFor(item) < 0) return;
    // A piece that does not stack is sold one per answer, whatever count was given.
    if (!item.boDouble && answer.Count != 1) return;
    TShopLine* shopLine = shop ? static_cast<TShopLine*>(line) : nullptr;
    // This is the window's own stock figure, which shrinks with each move: of 10 pieces, 4 bought
    // leave 6, and a wish for 7 then moves nothing. The NPC's real stock is first touched at OK.
    if (shopLine && shopLine->Stock < answer.Count) return;
    const int64_t total = int64_t(item.Price) * answer.Count;
    if (total < 1) return;
    if (total > kMaxTotal || copy.GetMoney() < total) {
        sender_.SendChatMessage(T(K("가진 돈이 적습니다")), 2);
        return;
    }
    if (line->Count + answer.Count > kMaxCountAnswer) {
        sender_.SendChatMessage(T(TextTooMany()), 2);
        return;
    }
    // Paid first; the money goes back if the item finds no place after all.
    if (!copy.PayMoney(int32_t(total))) return;
    // The slot the player dropped on is tried first, then any place that will take the item.
    if (!copy.AddItemAt(answer.Parameter, item) && !copy.AddItem(item)) {
        TItemData refund;
        if (LookUpItem(GameIni().GOLD, refund)) {
            refund.Count = int32_t(total);
            copy.AddItem(refund);
        }
        return;
    }
    // List and basket change only after the copy has both paid and received, so every return above
    // leaves them as they were.
    if (shopLine) {
        shopLine->Stock -= answer.Count;
        AddBasketLine(line->Name, answer.Count);
    }
    line->Count += answer.Count;
    SendList(shop);
}

// Confirm 18.
void TShowWindowClass::ConfirmTradeAnswer(bool ok) {
    // An OK without a work copy is handled as a cancel.
    if (ok && workCopy_) CommitWorkWindow(K("@매매창"));
    else CancelWorkWindow();
}

// Confirm 23.
void TShowWindowClass::ConfirmShopAnswer(bool ok) {
    TSaleSkill* stock = ok && workCopy_ ? ShopStockOf(FindShopNpc()) : nullptr;
    // Cancel, or the NPC left: nothing is bought or sold.
    if (!stock) {
        CancelWorkWindow();
        return;
    }
    // The loops below run after the window has been committed or cancelled, so they work from a
    // copy and do not depend on what closing does to basket_.
    const std::vector<TBasketLine> basket = basket_;
    if (subKind_ == WS_SHOPSTOCK) {
        // The stock is taken before the inventory is committed, because other sales may have
        // lowered it since the window opened. If the commit then fails, the pieces go back to the
        // stock.
        if (!TakeBasket(*stock, basket)) {
            sender_.SendChatMessage(T(K("수량이 부족합니다")), 2);
            CancelWorkWindow();
        } else if (!CommitWorkWindow(K("@상점창"))) {
            for (const TBasketLine& b : basket) stock->AddStock(b.Name, b.Count);
        }
    } else if (!std::all_of(basket.begin(), basket.end(),
                            [&](const TBasketLine& b) { return StockHasRoom(*stock, b.Name, b.Count); })) {
        // The stock filled while the window was open: nothing is sold.
        sender_.SendChatMessage(T(TextTooMany()), 2);
        CancelWorkWindow();
    } else if (CommitWorkWindow(K("@상점창"))) {
        // In this direction the stock is credited last, so a failed commit cannot add pieces the
        // player still holds.
        for (const TBasketLine& b : basket) stock->AddStock(b.Name, b.Count);
    }
}

TBasicObject* TShowWindowClass::FindShopNpc() const {
    // An id of 0 means no shop was opened. A player whose ServerId differs from the one stored at
    // opening gets null, which makes ConfirmShopAnswer cancel.
    if (shopNpcId_ == 0 || shopNpcServerId_ != owner_.ServerId) return nullptr;
    return FindObject(shopNpcId_);
}

void TUser::ShowTradeWindow(std::string_view title, std::string_view caption, int32_t npcShape, int32_t image,
                            std::string_view itemList, uint8_t listKind) {
    // The order of arguments differs from this method's own: image goes before npcShape. Both are
    // int32_t, so swapping them would compile without complaint.
    ShowWindowClass->ShowTradeWindow(title, caption, listKind, itemList, image, npcShape);
}

void TUser::ShowShopWindow(const TBasicObject* npc, std::string_view title, std::string_view caption, int32_t npcShape,
                           int32_t image, std::string_view listText, uint8_t listKind) {
    // Here too image goes before npcShape, and the caption moves to the end.
    ShowWindowClass->ShowShopWindow(npc, title, listKind, listText, image, npcShape, caption);
}

void TUser::LogItemWindow(TBasicObject* asker) {
    ShowWindowClass->SetOpener(asker);
    // The window tells the player and the opener why it did not open.
    std::string result;
    ShowWindowClass->ShowItemLogWindow(result);
}
