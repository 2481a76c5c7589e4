/*
 * Tracks which window a player's client has open and turns away requests that do not fit it.
 * Client bodies are read into plain structs, openers test the current kind before they set a new
 * one, and SetKind stores it and tells the player object. For storage, trade and shop,
 * OpenWorkWindow fills a copy of the inventory and locks the original; CommitWorkWindow then
 * settles the copy back, while CancelWorkWindow drops it. Count requests are recorded before the
 * client is asked, so that an answer can be matched to its question. Help links close their window
 * first and then reach the opener's script, and a reported mismatch is logged, cleaned up and
 * ended by closing the connection.
 */
#include "character/uUserSubWindow.h"

#include "character/uUserSubItem.h"
#include "frame/SVLog.h"
#include "frame/uConnect.h"
#include "frame/uReadCursor.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svDescription.h"
#include "gamedata/svItem.h"
#include "gamedata/svJob.h"
#include "platform/Cp949.h"
#include "player/UUser.h"
#include "world/Geometry.h"

#include <fmt/format.h>

#include <algorithm>

namespace {

std::string T(std::string_view cp949) { return TranslateText(cp949); }

const std::string& TextCloseFirst() { return K("먼저 현재 열려진 창을 닫아주세요"); }

// The help file a link "open" shows.
constexpr std::string_view kFirstHelpFile = "0.ahp";
constexpr std::string_view kOpenLink = "open";
constexpr std::string_view kCloseLink = "close";

// Item kinds whose upgrade step is part of the name shown.
bool ShowsUpgradeInName(uint8_t kind) { return kind == 6 || kind == 24 || kind == 27 || kind == 29; }

// A link a script may read: letters and the like only, so nothing the script interpolates can
// become a command of its own.
bool IsScriptSafeLink(std::string_view link) {
    // A link of exactly 64 bytes still passes; an empty one or one of 65 does not.
    if (link.empty() || link.size() > kMaxHelpLink) return false;
    for (char c : link) {
        // Compared as unsigned, because where char is signed a byte from 0x80 up would be
        // negative, count as below a blank and get every link with Korean text refused.
        const auto b = static_cast<unsigned char>(c);
        if (b <= ' ' || b == 0x7F) return false;
    }
    return true;
}

// What ReportBadUser undoes before the connection is closed; None leaves the window state as it
// is.
enum class TCleanUp : uint8_t { None, CloseExchange, CancelWorkWindow };

// The tag's enum value is the row's index. A new tag needs its row at the same position, since a
// row left out at the end would still compile, with an empty tag and no clean-up.
struct TBadUserRow {
    std::string_view Tag;
    TCleanUp CleanUp;
};

// In the order of TBadUserTag. The rows that free a work copy cancel its window whole, so the
// lock, the copy and the kind still agree while the connection closes.
constexpr std::array<TBadUserRow, kBadUserTagCount> kBadUserRows{{
    {"ClickExchange (01)", TCleanUp::CloseExchange},
    {"ClickExchange (02 exuserw)", TCleanUp::CloseExchange},
    {"ClickExchange (03 user)", TCleanUp::CloseExchange},
    {"FromItemWindowToItemLog", TCleanUp::CancelWorkWindow},
    {"FromItemLogToItemWindow", TCleanUp::CancelWorkWindow},
    {"FromTradeToItemWindow", TCleanUp::CancelWorkWindow},
    {"FromSaleToItemWindow", TCleanUp::CancelWorkWindow},
    {"FromItemToSaleWindow", TCleanUp::CancelWorkWindow},
    {"MakeGuildMagic", TCleanUp::None},
    {"confirmwindow_ssamzie", TCleanUp::CancelWorkWindow},
    {"confirmwindow_alert", TCleanUp::None},
    {"confirmwindow_agree", TCleanUp::None},
    {"confirmwindow_trade", TCleanUp::CancelWorkWindow},
    {"confirmwindow_sale", TCleanUp::CancelWorkWindow},
}};

}  // namespace

// The reads follow the wire order, so they must not be rearranged: 1 + 2 + 8 + 4 skipped + 8 makes
// the 23 bytes. The fields are assigned before the length is known to be enough, so `out` means
// nothing when this returns false.
bool ReadDragData(const uint8_t* body, size_t size, TDragData& out) {
    TReadCursor r(body, size);
    r.Skip(1);
    out.SourceWindow = r.U8();
    out.TargetWindow = r.U8();
    out.SourceId = r.I32();
    out.TargetId = r.I32();
    r.Skip(4);
    out.TargetX = r.U16();
    out.TargetY = r.U16();
    out.SourceSlot = r.U16();
    out.TargetSlot = r.U16();
    return r.Ok();
}

// Same pattern as ReadDragData, here 1 + 1 + 2 + 2 + 4 + 4 = 14 bytes. Count is signed and not
// range-checked here.
bool ReadCountAnswer(const uint8_t* body, size_t size, TCountAnswer& out) {
    TReadCursor r(body, size);
    r.Skip(1);
    out.Ok = r.U8();
    out.Slot = r.U16();
    out.Parameter = r.U16();
    out.RequestKind = r.U32();
    out.Count = r.I32();
    return r.Ok();
}

// A value past the table gives an empty view; the others point at literals and stay valid for the
// whole run.
std::string_view BadUserTagText(TBadUserTag tag) {
    const auto i = size_t(tag);
    return i < kBadUserRows.size() ? kBadUserRows[i].Tag : std::string_view();
}

TShowWindowClass::TShowWindowClass(TUserObject& owner, THaveItemClass& inventory, TSendClass& sender)
    : owner_(owner), inventory_(inventory), sender_(sender) {}

// Defined here and not in the header, because destroying the work copy needs the full
// THaveItemClass, which the header only declares.
TShowWindowClass::~TShowWindowClass() = default;

// The player's flag is touched only when this object is the one the player holds, so an instance
// not yet or no longer installed there cannot change it.
void TShowWindowClass::SetKind(uint8_t kind, uint8_t subKind) {
    kind_ = kind;
    subKind_ = subKind;
    // The player's update reads this in place of the window.
    if (owner_.ShowWindowClass.get() == this) owner_.boWindowHolds = kind == WK_ALERT || subKind == WS_ALERTAGREE;
}

// Kinds without a case of their own, the help window among them, share the general word for a
// window.
std::string TShowWindowClass::GetWindowName() const {
    switch (kind_) {
    case WK_NONE: return {};
    case WK_EXCHANGE: return T(K("교환창"));
    case WK_SEARCH: return T(K("탐색창"));
    case WK_COUNT: return T(K("수량창"));
    case WK_GUILDMAGIC: return T(K("문파무공신청창"));
    case WK_ALLIANCE: return T(K("문파동맹확인창"));
    case WK_ITEMLOG: return T(K("보관창"));
    default: return T(K("창"));
    }
}

std::string TShowWindowClass::GetStateText() const {
    return fmt::format("{}, CurWin: {}, WinSubType: {}, x, y: {}, {}", owner_.Name, kind_, subKind_, owner_.BasicData.X,
                       owner_.BasicData.Y);
}

bool TShowWindowClass::CheckWindow(uint8_t expected) {
    if (kind_ == expected) return true;
    sender_.SendChatMessage(GetWindowName() + T(K("이 열려 있어서 변경 할 수 없습니다")), 2);
    return false;
}

// Moving to the same work kind only changes the sub-kind, so the copy and the moves made in it
// survive. Any other change drops the copy and the pending count request first.
void TShowWindowClass::SetWindowState(uint8_t kind, uint8_t subKind) {
    if (kind == kind_ && IsWorkKind(kind)) {
        SetKind(kind, subKind);
        return;
    }
    CancelWorkWindow();
    request_ = {};
    SetKind(WK_NONE, 0);
    // A work-copy kind always comes with its copy.
    if (IsWorkKind(kind)) {
        // OpenWorkWindow refuses unless the kind is already none, hence the reset above. If it
        // fails, the player is left with no window open.
        OpenWorkWindow(kind, subKind);
        return;
    }
    SetKind(kind, subKind);
}

void TShowWindowClass::CloseWindow() {
    CancelWorkWindow();
    exchange_ = {};
    sender_.SendCloseWindow();
    SetKind(WK_NONE, 0);
    boExchangeOpen_ = 0;
    request_ = {};
}

// Also runs at the end of a commit, when the inventory already has the new slots. It is harmless
// to call twice.
void TShowWindowClass::CancelWorkWindow() {
    // Any one of the three signs is enough to go on, so a half-set state is cleared too. With none
    // of them the count request stays, which a plain count or exchange window may still be waiting
    // on.
    if (!workCopy_ && !inventory_.IsLocked() && !IsWorkKind(kind_)) return;
    inventory_.SetLocked(false);
    // The client may be showing moves made only in the copy, so it is sent the real slots again.
    inventory_.ResendAll();
    workCopy_.reset();
    if (records_) records_->Pages = {};
    storageHidden_ = {};
    storageHold_ = TItemLogHold();
    basket_.clear();
    shopNpcId_ = 0;
    request_ = {};
    // A kind that is not a work kind is left open.
    if (IsWorkKind(kind_)) SetKind(WK_NONE, 0);
}

// Holds one request at a time: a second one overwrites the first, whose answer then no longer
// matches. Exchange and work windows keep their kind, because the count window lies over them and
// they must still be open afterwards.
bool TShowWindowClass::OpenCount(uint32_t requestKind, uint16_t slot, uint16_t parameter) {
    if (!CountMayOpen(kind_)) return false;
    if (kind_ == WK_NONE || kind_ == WK_COUNT) SetKind(WK_COUNT, 0);
    request_ = {true, requestKind, slot, parameter};
    return true;
}

bool TShowWindowClass::AskCount(uint32_t requestKind, const TDragData& drag, const TItemData& item) {
    return RequestCount(requestKind, drag.SourceSlot, drag.TargetSlot, item.Count, item.ViewName.View());
}

bool TShowWindowClass::RequestCount(uint32_t requestKind, uint16_t slot, uint16_t parameter, int32_t maxCount,
                                    std::string_view name) {
    if (!OpenCount(requestKind, slot, parameter)) return false;
    // Clamped before the cast, as a negative count would turn into a huge unsigned one: -1 is sent
    // as 0, and 25000 as 10000.
    sender_.SendCountWindow(requestKind, slot, parameter, uint32_t(std::clamp(maxCount, 0, kMaxCountAnswer)), name);
    sender_.SendChatMessage(T(K("갯수를 선택하세요")), 2);
    return true;
}

// Goes through the same record and answer path as a real count window but sends no count window.
// True means the answer was handed on, not that the move succeeded.
bool TShowWindowClass::AnswerOnePiece(uint32_t requestKind, uint16_t slot, uint16_t parameter) {
    if (!OpenCount(requestKind, slot, parameter)) return false;
    CountWindowAnswer({1, slot, parameter, requestKind, 1});
    return true;
}

void TShowWindowClass::ShowQuestionWindow(uint32_t questionKind, std::string_view text, std::string_view caption) {
    sender_.SendQuestionWindow(questionKind, text, caption);
}

bool TShowWindowClass::ShowHelp(bool second, std::string_view fileName, std::string_view text) {
    if (kind_ != WK_NONE) {
        sender_.SendChatMessage(T(TextCloseFirst()), 2);
        return false;
    }
    SetKind(WK_HELP, 0);
    if (second) sender_.SendHelpWindow2(fileName, text);
    else sender_.SendHelpWindow(fileName, text);
    return true;
}

bool TShowWindowClass::ShowHelpWindow(std::string_view fileName, std::string_view text) {
    return ShowHelp(false, fileName, text);
}

bool TShowWindowClass::ShowHelpWindow2(std::string_view fileName, std::string_view text) {
    return ShowHelp(true, fileName, text);
}

// Id and map are kept in place of the pointer, since the opener may be gone by the time a link
// comes back.
void TShowWindowClass::SetOpener(const TBasicObject* opener) {
    openerId_ = opener ? opener->BasicData.Id : 0;
    openerServerId_ = opener ? opener->ServerId : 0;
}

// Asks through the map: the object with that id answers FM_GIVEMEADDR by putting its own address
// in `sub`. Use the result at once and do not store it.
TBasicObject* TShowWindowClass::FindObject(int32_t id) const {
    if (id == 0 || !owner_.Phone) return nullptr;
    TSubData sub;
    owner_.Phone->SendToObject(nullptr, id, FM_GIVEMEADDR, sub, owner_.BasicData);
    return sub.AddrObject;
}

// An id is looked up only on the player's current map, so a player who has changed maps since the
// window opened finds no opener.
TBasicObject* TShowWindowClass::FindOpener() const {
    if (openerId_ == 0 || openerServerId_ != owner_.ServerId) return nullptr;
    return FindObject(openerId_);
}

void TShowWindowClass::HelpLink(std::string_view link, bool select) {
    if ((kind_ != WK_NONE && kind_ != WK_HELP) || link.empty()) return;
    if (select && link == kOpenLink) {
        ShowHelpWindow(kFirstHelpFile, {});
        return;
    }
    // Closed before the script runs, because the script may open the next window and ShowHelp
    // refuses while any is open. The window therefore counts as closed even when the link is then
    // dropped.
    SetKind(WK_NONE, 0);
    if (link == kCloseLink || !IsScriptSafeLink(link)) return;
    TBasicObject* opener = FindOpener();
    // A distance of exactly 15 still reaches the script.
    if (!opener ||
        GetDistance(owner_.BasicData.X, owner_.BasicData.Y, opener->BasicData.X, opener->BasicData.Y) > kHelpLinkRange)
        return;
    // A failing script is logged with its link and does not break off the handling of the player's
    // message.
    try {
        opener->PutResult(&owner_, link);
    } catch (...) {
        WriteLogInfo(fmt::format("Showwindowclass.{} - {}", select ? "SelectHelpWindow" : "CloseHelpWindow", link));
    }
}

void TShowWindowClass::SelectHelpWindow(std::string_view link) { HelpLink(link, true); }

void TShowWindowClass::CloseHelpWindow(std::string_view link) { HelpLink(link, false); }

bool TShowWindowClass::ShowGuildMagicWindow() {
    if (kind_ != WK_NONE) {
        sender_.SendChatMessage(T(TextCloseFirst()), 2);
        return false;
    }
    SetKind(WK_GUILDMAGIC, 0);
    sender_.SendGuildMagicWindow();
    return true;
}

void TShowWindowClass::SendItemInfo(const TItemData& item) {
    std::string title = item.ViewName.Str();
    // An item of kind 6 with upgrade 3 gets " 3단" after its name; with upgrade 0 the name stays
    // bare.
    if (ShowsUpgradeInName(item.Kind) && item.Upgrade > 0) title = fmt::format("{} {}{}", title, item.Upgrade, K("단"));
    sender_.SendInfoBox(title, uint8_t(item.Grade), uint16_t(item.Shape), item.Color, item.Price,
                        GetItemToolTip(item, owner_.GetEarnedPowerGrade()));
}

void TShowWindowClass::SendExchangeItemInfo(uint16_t slot) {
    const TExchangeData* record = nullptr;
    size_t line = slot;
    if (slot < kExchangeLines) {
        record = &exchange_;
    } else if (slot < 2 * kExchangeLines) {
        line = slot - kExchangeLines;
        // The view may hold something other than a player under that id; the cast then gives null
        // and no record is chosen.
        auto* partner = dynamic_cast<TUserObject*>(owner_.GetViewObjectById(exchange_.PartnerId));
        if (exchange_.PartnerId != 0 && partner && partner->ShowWindowClass)
            record = &partner->ShowWindowClass->ExchangeData();
    }
    if (!record) return;
    const TExchangeItem& l = record->Items[line];
    TItemData item;
    if (l.Name.empty() || !ItemClass->GetItemData(l.Name, item)) return;
    // The table gives only the base item. The line's own values go in before the two bonus calls,
    // which have nothing but the item to work from.
    item.Upgrade = l.Upgrade;
    item.AddAttrib = l.AddAttrib;
    item.CurDurability = l.CurDurability;
    item.Durability = l.MaxDurability;
    JobClass->ApplyUpgradeBonus(item);
    if (item.AddAttrib != 0) ItemClass->GetAddAttribData(item);
    SendItemInfo(item);
}

// Only the line's name is used; everything shown comes from the item table.
void TShowWindowClass::SendLineItemInfo(const TTradeLine& line) {
    TItemData item;
    if (line.Name.empty() || !ItemClass->GetItemData(line.Name, item)) return;
    SendItemInfo(item);
}

// Tests `records_` directly and not through Records(), so a mere question never allocates the
// pages and lists.
void TShowWindowClass::SendWindowItemInfo(uint8_t windowId, uint16_t slot) {
    constexpr uint8_t kExchangeWindow = 6, kTradeWindow = 18, kShopWindow = 23;
    if (windowId == kExchangeWindow) SendExchangeItemInfo(slot);
    else if (windowId == kTradeWindow && slot < kTradeLines && records_) SendLineItemInfo(records_->Trade[slot]);
    else if (windowId == kShopWindow && slot < kTradeLines && records_) SendLineItemInfo(records_->Shop[slot]);
}

// Once made, the records stay for the life of this object; cancelling a work window empties the
// pages but not the trade and shop lines.
TShowWindowClass::TWindowRecords& TShowWindowClass::Records() {
    if (!records_) records_ = std::make_unique<TWindowRecords>();
    return *records_;
}

// Two messages: the first finds the object so its distance can be measured, the second asks it to
// be picked up. A distance of 3 is accepted, 4 is refused with a text.
void TShowWindowClass::PickUp(int32_t objectId) {
    if (objectId == 0 || !owner_.Phone) return;
    TSubData where;
    owner_.SendLocalMessage(objectId, FM_GIVEMEADDR, where, owner_.BasicData);
    const TBasicObject* object = where.AddrObject;
    if (!object) return;
    if (GetDistance(owner_.BasicData.X, owner_.BasicData.Y, object->BasicData.X, object->BasicData.Y) > kPickUpRange) {
        sender_.SendChatMessage(T(K("거리가 멉니다.")), 2);
        return;
    }
    TSubData sub;
    owner_.Phone->SendMessage(objectId, FM_PICKUP, sub, owner_.BasicData);
}

void TShowWindowClass::PickUpFromScreen(const TDragData& drag) {
    // From the map view, only a drop onto the player's own figure counts as picking up.
    if (drag.TargetId != owner_.BasicData.Id) return;
    PickUp(drag.SourceId);
}

void TShowWindowClass::PickUpToItemWindow(const TDragData& drag) { PickUp(drag.SourceId); }

void TShowWindowClass::ReportBadUser(TBadUserTag tag) {
    const auto i = size_t(tag);
    if (i >= kBadUserRows.size()) return;
    // Logged before the clean-up, which may reset the kind and sub-kind the line reports.
    WriteBadUserInfo(GetStateText() + "," + std::string(kBadUserRows[i].Tag));
    switch (kBadUserRows[i].CleanUp) {
    case TCleanUp::None: break;
    // The partner is looked up while the exchange record still names them, so both sides get the
    // close message.
    case TCleanUp::CloseExchange: SendExchangeMessage(FM_CLOSEWINDOW, ExchangePartner()); break;
    case TCleanUp::CancelWorkWindow: CancelWorkWindow(); break;
    }
    ConnectorList->CloseByName(owner_.Name);
}

// A refusal for an open window or a locked inventory is told to the player; a copy that cannot be
// filled fails silently.
bool TShowWindowClass::OpenWorkWindow(uint8_t kind, uint8_t subKind) {
    if (!IsWorkKind(kind)) return false;
    if (kind_ != WK_NONE || inventory_.IsLocked() || workCopy_) {
        sender_.SendChatMessage(T(TextCloseFirst()), 2);
        return false;
    }
    auto copy = std::make_unique<THaveItemClass>(owner_, sender_);
    // The copy is kept and the lock set only after this succeeds, so a failure leaves inventory,
    // kind and request untouched.
    if (!copy->Settle(inventory_, {}, {})) return false;
    workCopy_ = std::move(copy);
    inventory_.SetLocked(true);
    SetKind(kind, subKind);
    request_ = {};
    return true;
}

// The pointer stays owned here and dies with CancelWorkWindow or CommitWorkWindow, so fetch it
// anew for each operation.
THaveItemClass* TShowWindowClass::WorkCopy(std::string_view operation) {
    if (!workCopy_ && !operation.empty())
        WriteLogInfo(fmt::format("CopyHaveItem = nil, {}, Name={}", operation, owner_.Name));
    return workCopy_.get();
}

bool TShowWindowClass::CommitWorkWindow(std::string_view counterpart) {
    if (!workCopy_) return false;
    // Must come before CancelWorkWindow, which destroys the copy being read; the result is held so
    // the window ends the same way on success and refusal.
    const bool settled = inventory_.Settle(*workCopy_, counterpart, {});
    CancelWorkWindow();
    return settled;
}

bool TShowWindowClass::WorkCopyRuleHolds() const {
    const bool copy = workCopy_ != nullptr;
    // Both comparisons are needed: kind 9 with no copy and no lock passes the first and fails the
    // second.
    return inventory_.IsLocked() == copy && copy == IsWorkKind(kind_);
}
