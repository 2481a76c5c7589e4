#pragma once
// The client window the server asked the player's client to show: one at a time, its kind and
// sub-kind recorded so that every answer can be checked against it, and the count request the
// open count window was asked with.
//
// One rule holds for the inventory's work copy: the inventory is locked exactly while a work
// copy exists, and that is exactly while the window kind is 6, 9 or 10. Every change of kind
// away from those first cancels the work-copy window.
#include "character/uItemLog.h"
#include "character/uWindowKinds.h"
#include "platform/HugePageArena.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBasicObject;
class THaveItemClass;
class TSendClass;
class TUser;
class TUserObject;
struct TGuildMagicRequest;
struct TBasicData;
struct TItemData;

// A help link reaches the opener's script only from this close.
constexpr int32_t kHelpLinkRange = 15;
// A pick-up from the map view reaches this far.
constexpr int32_t kPickUpRange = 3;
// A help link handed to a script: at most this many bytes, no blank or control byte.
constexpr size_t kMaxHelpLink = 64;

// CM_DRAGDROP as read (23 bytes, kind byte first).
struct TDragData {
    uint8_t SourceWindow = 0;
    uint8_t TargetWindow = 0;
    int32_t SourceId = 0;
    int32_t TargetId = 0;
    uint16_t TargetX = 0, TargetY = 0;
    uint16_t SourceSlot = 0, TargetSlot = 0;
};
// False for a body shorter than the record.
bool ReadDragData(const uint8_t* body, size_t size, TDragData& out);

// CM_SELECTCOUNT as read (14 bytes, kind byte first), or the server's own answer of one piece.
struct TCountAnswer {
    uint8_t Ok = 0;  // 0: cancel
    uint16_t Slot = 0;
    uint16_t Parameter = 0;
    uint32_t RequestKind = 0;
    int32_t Count = 0;
};
bool ReadCountAnswer(const uint8_t* body, size_t size, TCountAnswer& out);

// The count request the open count window was asked with. Only an answer of the same kind,
// slot and parameter is taken; closing the count window forgets it.
struct TCountRequest {
    bool Open = false;
    uint32_t Kind = 0;
    uint16_t Slot = 0;
    uint16_t Parameter = 0;
};

// One offered line of an exchange; in use while the name is not empty.
struct TExchangeItem {
    uint16_t Shape = 0;
    std::string Name;      // at most 64
    std::string ViewName;  // at most 64
    int32_t Count = 0;
    int32_t Color = 0;
    int32_t Upgrade = 0;
    uint8_t AddAttrib = 0;
    int32_t CurDurability = 0;
    int32_t MaxDurability = 0;
    uint16_t Slot = 0;
};
// One side of an exchange, copied whole between the two players.
struct TExchangeData {
    int32_t PartnerId = 0;
    std::string PartnerName;  // at most 32
    uint8_t boOk = 0;
    std::array<TExchangeItem, 4> Items;
};

// One line of the NPC trade window; the shop window's lines add the stock.
struct TTradeLine {
    std::string Name;  // at most 19
    int32_t Count = 0;
    int32_t Color = 0;
    uint16_t Shape = 0;
    int32_t Price = 0;
};
struct TShopLine : TTradeLine {
    int32_t Stock = 0;
};
struct TBasketLine {
    std::string Name;  // at most 19
    int32_t Count = 0;
};

// The mismatches that are logged as a tampered client and disconnect it; each has its tag
// and its clean-up.
enum class TBadUserTag : uint8_t {
    ClickExchange01,
    ClickExchange02,
    ClickExchange03,
    FromItemWindowToItemLog,
    FromItemLogToItemWindow,
    FromTradeToItemWindow,
    FromSaleToItemWindow,
    FromItemToSaleWindow,
    MakeGuildMagic,
    ConfirmSsamzie,
    ConfirmAlert,
    ConfirmAgree,
    ConfirmTrade,
    ConfirmSale,
};
constexpr size_t kBadUserTagCount = 14;
std::string_view BadUserTagText(TBadUserTag tag);

class TShowWindowClass : public TWorldArenaObject {
public:
    static constexpr size_t kStoragePages = 4;
    static constexpr size_t kTradeLines = 40;
    static constexpr size_t kExchangeLines = 4;

    TShowWindowClass(TUserObject& owner, THaveItemClass& inventory, TSendClass& sender);
    ~TShowWindowClass();
    TShowWindowClass(const TShowWindowClass&) = delete;
    TShowWindowClass& operator=(const TShowWindowClass&) = delete;

    uint8_t GetWindowKind() const { return kind_; }
    uint8_t GetSubKind() const { return subKind_; }
    // The open window's name as the player is told it (empty with none open).
    std::string GetWindowName() const;
    // "<name>, CurWin: k, WinSubType: s, x, y: x, y"
    std::string GetStateText() const;
    // True when the open kind is `expected`; else the player is told which window is open.
    bool CheckWindow(uint8_t expected);
    // Sets both, after cancelling an open work-copy window that the new kind does not keep.
    void SetWindowState(uint8_t kind, uint8_t subKind);
    // FM_CLOSEWINDOW: the work-copy window is cancelled, the exchange record zeroed,
    // SM_CLOSEWINDOW sent, kind, sub-kind and the exchange-open flag 0.
    void CloseWindow();
    // The player died or leaves: an open work-copy window is cancelled (nothing else closes).
    void CancelWorkWindow();

    // The count window for an item being dragged: the drag's source slot and target slot come
    // back as slot and parameter, the largest count is the item's count up to 10000. Kind 3 from
    // 0 or 3; 1, 6, 9 and 10 keep their kind; with any other window open nothing is sent
    // (false).
    bool AskCount(uint32_t requestKind, const TDragData& drag, const TItemData& item);
    // The same for a request that is not a drag (smelting, recipe exchange, storage entries).
    bool RequestCount(uint32_t requestKind, uint16_t slot, uint16_t parameter, int32_t maxCount, std::string_view name);
    // A request of one piece, answered at once with count 1 as if the player had: under the same
    // window rule, recorded and then handed to CountWindowAnswer.
    bool AnswerOnePiece(uint32_t requestKind, uint16_t slot, uint16_t parameter);
    // CM_SELECTCOUNT: only an answer matching the recorded request acts; others are ignored.
    void CountWindowAnswer(const TCountAnswer& answer);
    const TCountRequest& CountRequest() const { return request_; }
    // CM_WINDOWCONFIRM. The confirm kind's window must be open, else the tampered-client line;
    // kinds without an answer do nothing. Every answer ends the same way: no window, no opener,
    // no shop NPC, and a work copy its answer did not settle is dropped.
    void ConfirmWindowAnswer(uint8_t confirmKind, uint8_t subKind, uint8_t answer);
    // CM_GUILDMAGIC with the player's guild name; the form must be open, else the
    // tampered-client line.
    void MakeGuildMagic(std::string_view guildName, const TGuildMagicRequest& form);

    // Changes no state; the answer comes back as the client's input string.
    void ShowQuestionWindow(uint32_t questionKind, std::string_view text, std::string_view caption);
    // Refused unless no window is open; else kind 8.
    bool ShowHelpWindow(std::string_view fileName, std::string_view text);
    bool ShowHelpWindow2(std::string_view fileName, std::string_view text);
    // The object whose script opened the window; kept as its id and map and looked up when a
    // link is handed to it. Null forgets it.
    void SetOpener(const TBasicObject* opener);
    int32_t OpenerId() const { return openerId_; }
    // CM_SELECTHELPWINDOW and CM_CLOSEHELPWINDOW with the link text.
    void SelectHelpWindow(std::string_view link);
    void CloseHelpWindow(std::string_view link);
    // Refused unless no window is open; else kind 4 and the form.
    bool ShowGuildMagicWindow();
    // CM_INFOBOX on the exchange (6), trade (18) or shop (23) window.
    void SendWindowItemInfo(uint8_t windowId, uint16_t slot);
    // Drags from the map view: onto oneself (3 to 3) and into the inventory (3 to 1).
    void PickUpFromScreen(const TDragData& drag);
    void PickUpToItemWindow(const TDragData& drag);

    // The tampered-client line: the state text, ",", the tag to BadUser.LOG, the tag's clean-up
    // and the gate asked to close the connection.
    void ReportBadUser(TBadUserTag tag);

    // The work-copy windows (storage, trade, shop). Opening refuses unless no window is open
    // and the inventory is unlocked; it fills a fresh copy from the inventory, then locks it.
    bool OpenWorkWindow(uint8_t kind, uint8_t subKind);
    // The open window's copy, or null; with null and `operation` given the server log gets
    // "CopyHaveItem = nil, <operation>, Name=<name>".
    THaveItemClass* WorkCopy(std::string_view operation = {});
    // OK: the inventory takes the copy's slots (the counterpart text goes into the reports);
    // then as cancel. False, with the window cancelled, when the inventory refused.
    bool CommitWorkWindow(std::string_view counterpart);

    // ---- the exchange between two players (uUserSubExchange.cpp)
    // A drop on another player: an old exchange ends, both records name each other and both
    // windows open. False when the target is not found or trades with somebody else.
    bool StartExchange(int32_t targetId);
    // FM_SHOWEXCHANGE from the partner: the window shows the own record and the sender's.
    void ShowExchangeFrom(int32_t senderId);
    // Refused unless no window or the exchange window is open.
    bool ShowExchangeWindow(const TExchangeData& own, const TExchangeData& partner);
    // The test made before an offer's count is asked: the same item offered already, or no
    // line free, is refused with its text.
    bool AddExchangeItem(const TItemData& item);
    // The count answer of an offer: a line is added and both windows refreshed, or the
    // exchange ends when the offer is not held.
    void ExchangeCountAnswer(const TCountAnswer& answer);
    // Every line in use finds a slot holding it (first in slot order), which it remembers.
    bool CheckExchangeItems();
    // Every line of the partner's finds a place once the own offer has left the inventory.
    bool HasRoomForExchange(const TExchangeData& partner) const;
    // Every line in use is still held in its remembered slot.
    bool CanGiveExchangeItems(const TExchangeData& own) const;
    // The offer leaves, reported as going to the receiver; false with everything back in
    // place when a slot refused.
    bool RemoveExchangeItems(const TExchangeData& own, const TBasicData& receiver, std::string_view receiverText);
    // The giver's lines arrive, stamped as the giver's; false when one found no place.
    bool ReceiveExchangeItems(const TBasicData& giver, const TExchangeData& giverRecord, std::string_view giverText);
    // The OK button of the exchange window, and CM_CANCELEXCHANGE.
    void ClickExchange();
    void CancelExchange();
    TExchangeData GetExchangeData() const { return exchange_; }
    void SetExchangeData(const TExchangeData& data) { exchange_ = data; }

private:
    // The partner the record names, when it is a player on this map whose record names the
    // owner in turn; an exchange is only ever settled or ended between two such records.
    // Looked up on the owner's map, or among every player online.
    TUser* ExchangePartner(bool anyMap = false) const;
    // FM_SHOWEXCHANGE or FM_CLOSEWINDOW to that partner, if any, and then to the owner as if
    // from the partner.
    void SendExchangeMessage(uint16_t msg, TUser* partner);

public:
    // The item a line gives its receiver, built from the table as the line describes it.
    static bool BuildExchangeItem(const TExchangeItem& line, TItemData& out);
    // Records issue 25 fills.
    TExchangeData& ExchangeData() { return exchange_; }
    uint8_t IsExchangeOpen() const { return boExchangeOpen_; }
    void SetExchangeOpen(uint8_t open) { boExchangeOpen_ = open; }
    std::array<TItemLogData, kStoragePages>& StoragePages() { return Records().Pages; }
    std::array<TTradeLine, kTradeLines>& TradeLines() { return Records().Trade; }
    std::array<TShopLine, kTradeLines>& ShopLines() { return Records().Shop; }
    std::vector<TBasketLine>& ShopBasket() { return basket_; }
    int32_t ShopNpcId() const { return shopNpcId_; }
    void SetShopNpcId(int32_t id) { shopNpcId_ = id; }

    // True when the lock, the copy and the kind agree (for checks after hostile input).
    bool WorkCopyRuleHolds() const;

    // The storage window (uUserSubStorage.cpp). Opening needs the storage enabled, no window,
    // pages and no password; `result` gets the refusal text, empty when it opened.
    bool ShowItemLogWindow(std::string& result);
    // Whether a window slot (page x 10 + entry, every slot from 30 on page 3) takes the item: a
    // page in use and an entry that is empty or holds the same stack. An entry shown empty
    // because the item table does not know what it holds takes nothing.
    bool ItemLogEntryTakes(uint16_t windowSlot, const TItemData& item) const;
    void FromItemLogToItemWindow(const TDragData& drag);
    // Count answers 16 (work-copy slot into a window slot) and 17 (window slot into a work-copy
    // slot), and confirm 7 with the storage window open: OK writes the pages and settles the
    // inventory, or does neither; either way the window is then closed.
    void ItemLogInAnswer(const TCountAnswer& answer);
    void ItemLogOutAnswer(const TCountAnswer& answer);
    void ItemLogConfirm(uint8_t answer);

private:
    static bool IsWorkKind(uint8_t kind) { return kind == WK_ITEMLOG || kind == WK_TRADE || kind == WK_SHOP; }
    // The count window may open over this kind (0 and 3 become 3; 1, 6, 9, 10 keep theirs).
    static bool CountMayOpen(uint8_t kind) {
        return kind == WK_NONE || kind == WK_COUNT || kind == WK_EXCHANGE || IsWorkKind(kind);
    }
    bool OpenCount(uint32_t requestKind, uint16_t slot, uint16_t parameter);
    // Kind and sub-kind 0 unless the open window outlives its count window.
    void CloseCountWindow();
    void DispatchCount(const TCountAnswer& answer);
    void DropAnswer(const TCountAnswer& answer);
    // Smelting (24) and recipe exchange (25): the recipe the NPC asked for, made from the slot.
    void RecipeAnswer(const TCountAnswer& answer);
    bool CanPayAfterTaking(int32_t slot, int32_t count, int64_t cost) const;
    // Count answers 20 (inventory slot into a crafting slot) and 21 (crafting slot into an
    // inventory slot): each tests everything before it moves anything, so a refusal loses nothing.
    void JobInAnswer(const TCountAnswer& answer);
    void JobOutAnswer(const TCountAnswer& answer);
    void AlertAnswer(uint8_t answer);
    void AllianceAnswer(uint8_t subKind, uint8_t answer);
    void EndConfirm();
    bool ShowHelp(bool second, std::string_view fileName, std::string_view text);
    void HelpLink(std::string_view link, bool catchFailure);
    TBasicObject* FindOpener() const;
    TBasicObject* FindObject(int32_t id) const;
    void SendExchangeItemInfo(uint16_t slot);
    void SendLineItemInfo(const TTradeLine& line);
    void SendItemInfo(const TItemData& item);
    void PickUp(int32_t objectId);
    // Every change of the kind or sub-kind goes through here: the player keeps whether it holds.
    void SetKind(uint8_t kind, uint8_t subKind);

    // The storage pages and the trade and shop lines, made when a window first asks for them:
    // they take kilobytes, and most players never open such a window.
    struct TWindowRecords {
        std::array<TItemLogData, kStoragePages> Pages{};
        std::array<TTradeLine, kTradeLines> Trade{};
        std::array<TShopLine, kTradeLines> Shop{};
    };
    TWindowRecords& Records();

    TUserObject& owner_;
    THaveItemClass& inventory_;
    TSendClass& sender_;
    uint8_t kind_ = WK_NONE;
    uint8_t subKind_ = 0;
    int32_t openerId_ = 0;
    int32_t openerServerId_ = 0;
    TExchangeData exchange_{};
    std::unique_ptr<TWindowRecords> records_;
    std::unique_ptr<THaveItemClass> workCopy_;
    uint8_t boExchangeOpen_ = 0;
    int32_t shopNpcId_ = 0;
    std::vector<TBasketLine> basket_;
    TCountRequest request_{};
    // The storage window: each page's entries it shows empty, and its hold on the pages.
    std::array<uint16_t, kStoragePages> storageHidden_{};
    TItemLogHold storageHold_;

public:
    // The NPC trade (kind 9) and shop (kind 10) windows. List kind 0 lists what the NPC sells,
    // 1 what it buys (item names comma-separated); the shop's list kind 3 is its stock as
    // "name:stock" pairs, 4 the names it buys. The shape number is the NPC's, shown as its
    // picture. False, with nothing changed, when another window is open or the inventory is
    // locked.
    bool ShowTradeWindow(std::string_view title, std::string_view text, uint8_t listKind, std::string_view itemNames,
                         int32_t imageNumber, int32_t shapeNumber);
    bool ShowShopWindow(const TBasicObject* npc, std::string_view title, uint8_t listKind, std::string_view itemList,
                        int32_t imageNumber, int32_t shapeNumber, std::string_view text);
    // SM_TRADELIST: the lines up to the first empty one and the total they come to.
    void SendTradeList();
    void SendShopList();
    void AddBasketLine(std::string_view name, int32_t count);
    // Drags between a list (client windows 18 and 23) and the inventory. Buying drags from the
    // list, selling onto it; each asks the count (one piece is answered at once).
    void FromTradeToItemWindow(const TDragData& drag);
    void FromItemToTradeWindow(const TDragData& drag);
    void FromSaleToItemWindow(const TDragData& drag);
    void FromItemToSaleWindow(const TDragData& drag);
    // Count answers: selling to the trader or the shop (18, 22) and buying (19, 23); the count
    // dispatch has checked the window.
    void SellToListAnswer(const TCountAnswer& answer);
    void BuyFromListAnswer(const TCountAnswer& answer);
    // OK (true) or cancel of the open trade or shop window (confirm kinds 18 and 23); the
    // confirm dispatch has checked the kind and ends the window after.
    void ConfirmTradeAnswer(bool ok);
    void ConfirmShopAnswer(bool ok);

private:
    bool OpenTradeLike(uint8_t kind, uint8_t subKind, std::string_view title, uint8_t listKind, int32_t imageNumber,
                       int32_t shapeNumber, std::string_view text);
    void SendList(bool shop);
    // The line of that index when it holds a name, else null.
    TTradeLine* ListLine(bool shop, size_t line);
    void DragFromList(const TDragData& drag, bool shop);
    void DragToList(const TDragData& drag, bool shop);
    // The shop's NPC, looked up by its id on its map; null once it is gone.
    TBasicObject* FindShopNpc() const;
    int32_t shopNpcServerId_ = 0;
};
