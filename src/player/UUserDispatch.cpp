// The client messages of a player: checked, spaced and handed to their handlers.
#include "character/uItemLog.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "creatures/uNpc.h"
#include "frame/SVLog.h"
#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svDescription.h"
#include "platform/DateTime.h"
#include "player/UUser.h"
#include "world/DynamicObj.h"
#include "world/Geometry.h"
#include "world/GateObj.h"
#include "world/MapUnit.h"
#include "world/MirrorObj.h"
#include "world/VirtualObj.h"
#include "world/uManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace {

enum : uint8_t {
    CM_TURN = 10,
    CM_MOVE = 11,
    CM_SAY = 12,
    CM_HIT = 13,
    CM_KEYDOWN = 19,
    CM_CLICK = 20,
    CM_DBLCLICK = 21,
    CM_DRAGDROP = 22,
    CM_INPUTSTRING = 26,
    CM_SELECTCOUNT = 27,
    CM_CANCELEXCHANGE = 28,
    CM_MOUSEEVENT = 29,
    CM_WINDOWCONFIRM = 30,
    CM_GUILDMAGIC = 35,
    CM_KEEPALIVE = 36,
    CM_MINIMAPTEXT = 38,
    CM_SETQUICKKEY = 39,
    CM_PASSWORD = 40,
    CM_SELECTHELPWINDOW = 41,
    CM_INFOBOX = 42,
    CM_CLOSEHELPWINDOW = 43,
    CM_JOBINFO = 44,
    CM_MAKEITEM = 45,
    CM_PROCESSITEM = 46,
    CM_MARKET = 48,
    CM_MYMARKETITEM = 49,
    CM_SERVERTIME = 50,
};

constexpr size_t kMaxClientBody = 4096;
constexpr size_t kChatCut = 88;
constexpr uint8_t kMaxQuickKeyValue = 150;
// Wrong password answers a login may give; the last closes the player.
constexpr int32_t kWrongPasswordLimit = 5;
// A chosen power grade shows the effect of this number plus the grade.
constexpr int32_t kPowerGradeEffectBase = 1999;
// A burst of moves: the fourth of a run within this many ticks is dropped.
constexpr uint32_t kMoveBurstTicks = 15;
constexpr uint32_t kMoveBurstRepeats = 3;

// Where an open client window stops a kind: not at all, before its gap is checked, or once
// the gap has passed and its tick is stored.
enum class TWindowRule : uint8_t { Any, ClosedBeforeGap, ClosedAfterGap };

using TMessageHandler = void (TUser::*)(TClientMessage&);

// What the dispatch knows of a kind before its handler runs: its name for our log lines, the
// fixed body length as the client sends it (the kind byte included), the offset of the word
// string that ends it (0: none), the minimum ticks between two accepted messages (0: none),
// the window rule, whether a dead player's message is still handled, and its handler (none:
// the message only keeps its spacing). Kinds without a row are only their byte and have no name.
struct TMessageRow {
    std::string_view name;
    uint16_t length = 1;
    uint16_t wordStringAt = 0;
    uint8_t gap = 0;
    TWindowRule window = TWindowRule::Any;
    bool whileDead = false;
    TMessageHandler handler = nullptr;
};

}  // namespace

// The rows, made where the handlers may be named; above each row, its body after the kind
// byte as the handler reads it (a word string is u16 n and n bytes).
struct TClientMessageRows {
    static constexpr std::array<TMessageRow, 256> Make() {
        std::array<TMessageRow, 256> t{};
#define SV_MESSAGE_ROW(kind, length, wordStringAt, gap, window, whileDead, handler) \
    t[kind] = {#kind, length, wordStringAt, gap, TWindowRule::window, whileDead, handler}
        // u16 dir
        SV_MESSAGE_ROW(CM_TURN, 3, 0, 0, ClosedBeforeGap, false, &TUser::OnTurn);
        // u16 dir, u16 x, u16 y
        SV_MESSAGE_ROW(CM_MOVE, 7, 0, 0, Any, false, &TUser::OnMove);
        // word string line
        SV_MESSAGE_ROW(CM_SAY, 3, 1, 50, Any, true, &TUser::OnSay);
        // u16 dir, i32 target, u16 x, u16 y
        SV_MESSAGE_ROW(CM_HIT, 11, 0, 50, ClosedBeforeGap, false, &TUser::OnHit);
        // u16 key
        SV_MESSAGE_ROW(CM_KEYDOWN, 3, 0, 30, Any, false, &TUser::OnKeyDown);
        // u8 window, u8 flags, i32 object id, u16 slot, u16 x, u16 y
        SV_MESSAGE_ROW(CM_CLICK, 13, 0, 30, Any, false, &TUser::OnClick);
        // u8 window, u8 flags, i32 object id, u16 slot, u16 x, u16 y
        SV_MESSAGE_ROW(CM_DBLCLICK, 13, 0, 30, ClosedAfterGap, false, &TUser::OnDoubleClick);
        // u8 from window, u8 to window, i32 from id, i32 to id, 4 unread, u16 x, u16 y, u16 from slot, u16 to slot
        SV_MESSAGE_ROW(CM_DRAGDROP, 23, 0, 50, Any, false, &TUser::OnDragDrop);
        // 23 unread, word string answer
        SV_MESSAGE_ROW(CM_INPUTSTRING, 26, 24, 50, Any, false, &TUser::OnInputString);
        // u8 ok, u16 slot, u16 parameter, u32 request kind, i32 count
        SV_MESSAGE_ROW(CM_SELECTCOUNT, 14, 0, 50, Any, false, &TUser::OnSelectCount);
        // nothing
        SV_MESSAGE_ROW(CM_CANCELEXCHANGE, 1, 0, 50, Any, false, &TUser::OnCancelExchange);
        // 10 x i32 input counters
        SV_MESSAGE_ROW(CM_MOUSEEVENT, 41, 0, 0, Any, false, &TUser::OnMouseEvent);
        // u8 confirm kind, u8 sub kind, u8 answer
        SV_MESSAGE_ROW(CM_WINDOWCONFIRM, 4, 0, 30, Any, true, &TUser::OnWindowConfirm);
        // 1 unread, short text[20] name, u8 art type, 17 x u16 figures
        SV_MESSAGE_ROW(CM_GUILDMAGIC, 58, 0, 0, Any, false, &TUser::OnGuildMagic);
        // 12 bytes, echoed
        SV_MESSAGE_ROW(CM_KEEPALIVE, 13, 0, 0, Any, true, &TUser::OnKeepAlive);
        // nothing
        SV_MESSAGE_ROW(CM_MINIMAPTEXT, 1, 0, 0, Any, false, &TUser::OnMiniMapText);
        // u8 slot, u8 value
        SV_MESSAGE_ROW(CM_SETQUICKKEY, 3, 0, 0, Any, false, &TUser::OnSetQuickKey);
        // char[8] password, 1 unread, u8 question kind
        SV_MESSAGE_ROW(CM_PASSWORD, 11, 0, 0, Any, false, &TUser::OnPassword);
        // word string link
        SV_MESSAGE_ROW(CM_SELECTHELPWINDOW, 3, 1, 30, Any, false, &TUser::OnSelectHelpWindow);
        // u8 window, u8 flags, i32 object id, u16 slot, u16 x, u16 y
        SV_MESSAGE_ROW(CM_INFOBOX, 13, 0, 30, Any, false, &TUser::OnInfoBox);
        // word string link
        SV_MESSAGE_ROW(CM_CLOSEHELPWINDOW, 3, 1, 30, Any, false, &TUser::OnCloseHelpWindow);
        // nothing
        SV_MESSAGE_ROW(CM_JOBINFO, 1, 0, 30, Any, false, &TUser::OnJobInfo);
        // nothing
        SV_MESSAGE_ROW(CM_MAKEITEM, 1, 0, 30, Any, false, &TUser::OnMakeItem);
        // nothing
        SV_MESSAGE_ROW(CM_PROCESSITEM, 1, 0, 30, Any, false, &TUser::OnProcessItem);
        // nothing
        SV_MESSAGE_ROW(CM_MARKET, 1, 0, 0, Any, false, &TUser::OnMarket);
        // nothing (the switched-off market's own list: no handler, it only keeps its spacing)
        SV_MESSAGE_ROW(CM_MYMARKETITEM, 1, 0, 50, Any, false, nullptr);
        // nothing
        SV_MESSAGE_ROW(CM_SERVERTIME, 1, 0, 0, Any, true, &TUser::OnServerTime);
#undef SV_MESSAGE_ROW
        return t;
    }
};

namespace {

constexpr std::array<TMessageRow, 256> kMessageRows = TClientMessageRows::Make();

// A kind as our log lines name it: by its name, or by its number when it has none.
std::string KindText(uint8_t kind) {
    return kMessageRows[kind].name.empty() ? std::to_string(kind) : std::string(kMessageRows[kind].name);
}

constexpr std::array<uint8_t, 256> MakeArrivalEntries() {
    std::array<uint8_t, 256> t{};
    uint8_t next = 1;
    for (size_t kind = 0; kind < t.size(); ++kind)
        if (kMessageRows[kind].gap > 0) t[kind] = next++;
    return t;
}
constexpr size_t GapKindCount() {
    size_t n = 0;
    for (const TMessageRow& row : kMessageRows) n += row.gap > 0 ? 1 : 0;
    return n;
}
static_assert(GapKindCount() == TArrivalTicks::kGapKinds, "one arrival entry for each kind with a gap");

// True when the body holds its kind's whole layout and its word string ends inside it.
bool BodyFits(const uint8_t* body, size_t size) {
    const TMessageRow& l = kMessageRows[body[0]];
    if (size < l.length) return false;
    if (l.wordStringAt == 0) return true;
    const size_t n = size_t(body[l.wordStringAt]) | (size_t(body[l.wordStringAt + 1]) << 8);
    return l.wordStringAt + 2 + n <= size;
}

// The kind of an object id by its last digit; id 0 counts as a player's.
int32_t IdKind(int32_t id) { return int32_t((int64_t(id) - 10000) % 10); }
constexpr int32_t kIdPlayer = 0, kIdMonster = 1, kIdItem = 2, kIdDynamic = 5;

bool SameFightKind(int32_t a, int32_t b) {
    const int32_t ka = IdKind(a), kb = IdKind(b);
    return ka == kb && (ka == kIdPlayer || ka == kIdMonster);
}

uint8_t OpenWindowKind(const TUser& u) { return u.ShowWindowClass->GetWindowKind(); }
uint8_t OpenWindowSubKind(const TUser& u) { return u.ShowWindowClass->GetSubKind(); }

struct TClickData {
    uint8_t windowId = 0;
    uint8_t flags = 0;
    int32_t objectId = 0;
    uint16_t slot = 0, x = 0, y = 0;
};

TClickData ReadClick(TReadCursor& r) {
    TClickData c;
    c.windowId = r.U8();
    c.flags = r.U8();
    c.objectId = r.I32();
    c.slot = r.U16();
    c.x = r.U16();
    c.y = r.U16();
    return c;
}

}  // namespace

const std::array<uint8_t, 256> TArrivalTicks::kEntryOf = MakeArrivalEntries();

std::string CutChatLine(std::string_view line) {
    line = line.substr(0, kChatCut);
    line = line.substr(0, line.find('\r'));
    line = line.substr(0, line.find('\n'));
    return std::string(line);
}

std::array<std::string, 16> SplitChatWords(std::string_view line, int* count) {
    std::array<std::string, 16> words;
    size_t i = 0;
    for (; i < words.size() && !line.empty(); ++i) {
        auto [word, rest] = SplitAtChar(line, ' ');
        words[i] = std::string(word);
        line = rest;
    }
    if (count) *count = int(i);
    return words;
}

bool ReadGuildMagicRequest(const uint8_t* body, size_t size, TGuildMagicRequest& out) {
    TReadCursor r(body, size);
    r.Skip(2);
    out.Name = r.ShortText(20);
    out.MagicType = r.U8();
    for (uint16_t& f : out.Figures) f = r.U16();
    return r.Ok();
}

void TUser::MessageProcess(const uint8_t* body, size_t size) {
    if (size == 0 || size > kMaxClientBody || !BodyFits(body, size)) {
        // Real clients always send whole bodies: one line tells the operator, the rest is counted.
        UserList->LogMalformedMessage(fmt::format("TUser({}) malformed client message dropped: kind {}, {} bytes", Name,
                                                  size ? KindText(body[0]) : "-1", size));
        return;
    }
    const uint8_t kind = body[0];

    // 1. The arrival.
    const uint32_t now = CurTick();
    LastMessageTick = now;
    if (kind == CM_KEEPALIVE) KeepAliveAnswerTick = now;
    // 2. The dead are heard, confirm, keep alive and ask the time; nothing else.
    if (BasicData.State == 3 && !kMessageRows[kind].whileDead) return;
    // 3. The agreement text of the system alert waits for its answer.
    if (OpenWindowKind(*this) == WK_ALERT && OpenWindowSubKind(*this) == WS_ALERTAGREE && kind != CM_WINDOWCONFIRM &&
        kind != CM_KEEPALIVE)
        return;
    // 4. The repeat tracker.
    if (kind == RepeatLastKind) {
        RepeatCount = RepeatCount < UINT32_MAX ? RepeatCount + 1 : RepeatCount;
        const uint32_t gap = TickElapsed(now, RepeatLastTick);
        RepeatGapSum = RepeatGapSum <= UINT32_MAX - gap ? RepeatGapSum + gap : UINT32_MAX;
    } else {
        RepeatCount = 0;
        RepeatGapSum = 0;
    }
    RepeatLastTick = now;
    RepeatLastKind = kind;
    // 5. The repeated-move rule.
    if (kind == CM_MOVE && RepeatCount >= kMoveBurstRepeats && RepeatGapSum <= kMoveBurstTicks) {
        // A client can send moves as fast as the gate relays them: one line, then a count a minute.
        uint32_t ended = 0;
        const bool due = MoveBurstDrops.Due(now, ended);
        LogMoveBurstDrops(ended);
        if (due) WriteLogInfo(fmt::format("LanCable Unplugged User {}", Name));
        return;
    }
    // 6. and 7. The kind's handler, behind its gap; a failure stays with this message.
    try {
        DispatchMessage(body, size, now);
    } catch (...) {
        DispatchFailed(body, size);
    }
}

bool TUser::PassGap(uint8_t kind, uint32_t now) {
    const TMessageRow& row = kMessageRows[kind];
    if (TickElapsed(now, LastArrivalTicks[kind]) < row.gap) return false;
    LastArrivalTicks[kind] = now;
    return row.window != TWindowRule::ClosedAfterGap || OpenWindowKind(*this) == 0;
}

void TUser::LogMoveBurstDrops(uint32_t count) {
    if (count > 0)
        WriteLogInfo(fmt::format("LanCable Unplugged User {}: {} more moves dropped in the last minute", Name, count));
}

namespace {

// A map that shows its objects on the mini-map lists its dynamic objects, even when empty;
// any other lists its NPCs, and nothing is sent when it has none.
void AnswerMiniMap(TUser& user) {
    if (!user.Manager) return;
    if (user.Manager->boShowMiniMap) {
        user.SendClass.SendMiniMapText(user.Manager->DynamicObjectList()->GetObjectListText());
        return;
    }
    std::string text = user.Manager->NpcList()->GetMinimapNpcList();
    const std::string gates = GateList->GetGateListText(user.Manager);
    if (!gates.empty()) text += (text.empty() ? "" : ",") + gates;
    if (!text.empty()) user.SendClass.SendMiniMapText(text);
}

}  // namespace

// A client message as its handler reads it: the body (the kind byte first), a cursor past the
// kind byte, and the tick it arrived at.
struct TClientMessage {
    const uint8_t* body;
    size_t size;
    uint32_t now;
    TReadCursor read;
    uint8_t Kind() const { return body[0]; }
};

void TUser::DispatchMessage(const uint8_t* body, size_t size, uint32_t now) {
    const uint8_t kind = body[0];
    const TMessageRow& row = kMessageRows[kind];
    if (row.window == TWindowRule::ClosedBeforeGap && OpenWindowKind(*this) != 0) return;
    TClientMessage m{body, size, now, TReadCursor(body, size)};
    m.read.Skip(1);
    if (row.handler) (this->*row.handler)(m);
    // Kinds without a handler (the switched-off market's own list) still keep their spacing.
    else if (row.gap != 0) PassGap(kind, now);
}

void TUser::OnTurn(TClientMessage& m) {
    const uint16_t dir = m.read.U16();
    if (dir > DR_7) return;
    CommandTurn(dir, false);
}

void TUser::OnMove(TClientMessage& m) {
    const uint16_t dir = m.read.U16(), x = m.read.U16(), y = m.read.U16();
    ClientMove(dir, x, y, m.now);
}

void TUser::OnSay(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    if (boMaySay) UserSay(m.read.WordString());
}

void TUser::OnHit(TClientMessage& m) {
    const uint16_t dir = m.read.U16();
    if (dir > DR_7 || !PassGap(m.Kind(), m.now)) return;
    if (dir != BasicData.Dir) CommandTurn(dir, false);
    const int32_t target = m.read.I32();
    const uint16_t x = m.read.U16(), y = m.read.U16();
    const TMagicData* art = HaveMagic->AttackMagic();
    if (!art) return;
    if (art->MagicType == MT_BOWING || art->MagicType == MT_THROWING) BowAttack(m.now, target, true, x, y);
    else if (art->MagicType == MT_PALM) {
        if (BasicData.State != 2) PalmAttack(m.now, target, x, y);
    } else HitAttack(m.now, true);
}

void TUser::OnKeyDown(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    KeyDown(m.read.U16());
}

void TUser::OnClick(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    const TClickData c = ReadClick(m.read);
    if (c.windowId == WINDOW_EXCHANGE) {
        ShowWindowClass->ClickExchange();
        return;
    }
    if (c.windowId == WINDOW_SCREEN && c.objectId != 0 && IdKind(c.objectId) == kIdItem) {
        PickUp(c.objectId);
        return;
    }
    if (c.windowId == WINDOW_SCREEN && c.objectId == 0) {
        // The ground: the map's invisible rectangles (springs, wells) may answer.
        TVirtualObjectList* rectangles = Manager ? Manager->VirtualObjectList() : nullptr;
        if (rectangles && rectangles->Count() > 0) {
            TSubData sub;
            sub.TargetX = c.x;
            sub.TargetY = c.y;
            rectangles->ClickAt(BasicData, sub);
        }
        return;
    }
    if (c.windowId == WINDOW_SCREEN && c.objectId != 0) {
        // A click script may give or take items; while an open window holds the inventory
        // locked it could do neither, so the player closes the window first.
        const TBasicObject* clicked = GetViewObjectById(int32_t(c.objectId));
        if (HaveItem->IsLocked() && clicked && clicked->EventScript(EV_ONLEFTCLICK) != 0) {
            SendClass.SendChatMessage(TranslateText(K("먼저 현재 열려진 창을 닫아주세요")), 2);
            return;
        }
        TSubData sub;
        SendLocalMessage(c.objectId, FM_CLICK, sub, BasicData);
        if (!sub.Text.empty()) SendClass.SendChatMessage(sub.Text, 2);
    }
    if (c.windowId == WINDOW_POWERLEVEL) PowerGradeClick(c.slot);
    else DescriptionClick(c.windowId, c.slot);
}

void TUser::OnDoubleClick(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    const TClickData c = ReadClick(m.read);
    if (c.windowId == WINDOW_ITEMS) HaveItem->UseItem(c.slot);
    else if (c.windowId == WINDOW_SCREEN) ScreenDoubleClick(c.objectId, c.flags);
    else MagicDoubleClick(c.windowId, c.slot);
}

void TUser::OnDragDrop(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    TDragData drag;
    if (ReadDragData(m.body, m.size, drag)) DragProcess(drag);
}

void TUser::OnSelectCount(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now) || LockRefuses()) return;
    TCountAnswer answer;
    if (ReadCountAnswer(m.body, m.size, answer)) ShowWindowClass->CountWindowAnswer(answer);
}

void TUser::OnWindowConfirm(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    const uint8_t confirmKind = m.read.U8(), subKind = m.read.U8(), answer = m.read.U8();
    ShowWindowClass->ConfirmWindowAnswer(confirmKind, subKind, answer);
}

void TUser::OnGuildMagic(TClientMessage& m) {
    TGuildMagicRequest form;
    if (ReadGuildMagicRequest(m.body, m.size, form)) ShowWindowClass->MakeGuildMagic(GuildName, form);
}

void TUser::OnCancelExchange(TClientMessage& m) {
    if (PassGap(m.Kind(), m.now)) ShowWindowClass->CancelExchange();
}

void TUser::OnInputString(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    m.read.Skip(23);
    SearchUserAnswer(m.read.WordString());
}

void TUser::OnSelectHelpWindow(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    ShowWindowClass->SelectHelpWindow(m.read.WordString());
}

void TUser::OnCloseHelpWindow(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    ShowWindowClass->CloseHelpWindow(m.read.WordString());
}

void TUser::OnInfoBox(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    const TClickData c = ReadClick(m.read);
    if (c.windowId == WINDOW_ITEMS) HaveItem->SendItemInfo(c.slot);
    else if (c.windowId == WINDOW_BASICMAGICS || c.windowId == WINDOW_MAGICS || c.windowId == WINDOW_RISEMAGICS)
        HaveMagic->SendMagicInfo(c.windowId, c.slot);
    else if (c.windowId == WINDOW_EXCHANGE || c.windowId == WINDOW_TRADE || c.windowId == WINDOW_SHOP)
        ShowWindowClass->SendWindowItemInfo(c.windowId, c.slot);
}

void TUser::OnSetQuickKey(TClientMessage& m) {
    const uint8_t slot = m.read.U8(), value = m.read.U8();
    if (slot >= QuickKeys.size() || value > kMaxQuickKeyValue) return;
    for (uint8_t& k : QuickKeys)
        if (k == value) k = 0;
    QuickKeys[slot] = value;
}

void TUser::OnPassword(TClientMessage& m) {
    // Eight bytes at most, whatever stands at the terminator's place.
    const std::string text = m.read.CharField(8);
    m.read.Skip(1);
    PasswordAnswer(m.read.U8(), text);
}

void TUser::OnJobInfo(TClientMessage& m) {
    if (!PassGap(m.Kind(), m.now)) return;
    // This refusal alone has no full stop.
    if (!LockPassword.empty()) SendClass.SendChatMessage(TranslateText(K("비밀번호가 설정되어 있습니다")), 2);
    else HaveJob->SendJobInfo();
}

void TUser::OnMakeItem(TClientMessage& m) {
    if (PassGap(m.Kind(), m.now)) HaveJob->MakeItem();
}

void TUser::OnProcessItem(TClientMessage& m) {
    if (PassGap(m.Kind(), m.now)) HaveJob->ProcessItem();
}

void TUser::OnServerTime(TClientMessage&) { SendClass.SendServerTime(LocalNow()); }

void TUser::OnMouseEvent(TClientMessage& m) {
    TMacroCounters counters;
    for (int32_t& c : counters) c = m.read.I32();
    MouseEvent(counters, m.now);
}

void TUser::OnKeepAlive(TClientMessage& m) {
    std::array<uint8_t, 13> answer{m.Kind()};
    m.read.Bytes(answer.data() + 1, answer.size() - 1);
    KeepAliveAnswered(answer, m.now);
}

void TUser::OnMarket(TClientMessage&) { HaveMarket->OpenCloseMarket(); }

void TUser::OnMiniMapText(TClientMessage&) { AnswerMiniMap(*this); }

void TUser::ClientMove(uint16_t dir, uint16_t x, uint16_t y, uint32_t now) {
    // A step takes a mirror's viewer back to his own place (a game master's @SHOW keeps on).
    if (boMirrorView && MirrorList->RemoveViewer(*this)) boMirrorView = 0;
    if (OpenWindowKind(*this) != 0 || BasicData.State == 6) {
        SendClass.SendSetPosition(BasicData);
        return;
    }
    if (ActionState == 19) return;
    LastArrivalTicks[CM_MOVE] = now;
    if (x != BasicData.X || y != BasicData.Y || dir > DR_7 || !Maper) {
        SendClass.SendSetPosition(BasicData);
        return;
    }
    uint16_t nx = x, ny = y;
    GetNextPosition(dir, nx, ny);
    if (!Maper->IsMoveable(nx, ny)) {
        SendClass.SendSetPosition(BasicData);
        return;
    }
    BasicData.NextX = nx;
    BasicData.NextY = ny;
    // The step goes out as the cell it starts from and its direction: the watchers draw it
    // toward the right cell only when the direction is the step's own.
    BasicData.Dir = dir;
    TSubData sub;
    if (Phone) Phone->SendMessage(0, FM_MOVE, sub, BasicData);
    Maper->MapProc(BasicData.Id, TMaper::MP_MOVE, BasicData.X, BasicData.Y, nx, ny, BasicData);
    BasicData.X = nx;
    BasicData.Y = ny;
    HaveMagic->AddRunningExp();
}

void TUser::MagicDoubleClick(uint8_t windowId, uint16_t slot) {
    // A charged palm strike keeps its art until it is released.
    if (BasicData.State == 6 || PalmPhase == 1) return;
    switch (windowId) {
    case WINDOW_BASICMAGICS: HaveMagic->DblClickBasicMagic(slot, *HaveItem, *WearItem); break;
    case WINDOW_MAGICS: HaveMagic->DblClickMagic(slot, *HaveItem, *WearItem); break;
    case WINDOW_RISEMAGICS: HaveMagic->DblClickRiseMagic(slot, *HaveItem, *WearItem); break;
    case WINDOW_PALMMAGICS: HaveMagic->DblClickPalmMagic(slot, *HaveItem, *WearItem); break;
    default: break;
    }
}

void TUser::DescriptionClick(uint8_t windowId, uint16_t slot) {
    if (windowId == WINDOW_ITEMS) {
        TItemData item;
        if (HaveItem->ViewItem(slot, item)) SendDescription(GetItemDataInfo(item));
        return;
    }
    TMagicData art;
    bool held = false;
    switch (windowId) {
    case WINDOW_BASICMAGICS: held = HaveMagic->ViewBasicMagic(slot, art); break;
    case WINDOW_MAGICS: held = HaveMagic->ViewMagic(slot, art); break;
    case WINDOW_RISEMAGICS: held = HaveMagic->ViewRiseMagic(slot, art); break;
    case WINDOW_PALMMAGICS: held = HaveMagic->ViewPalmMagic(slot, art); break;
    default: return;
    }
    if (held) SendDescription(GetMagicDataInfo(art));
}

void TUser::SendDescription(const std::string& text) {
    if (!text.empty()) SendClass.SendChatMessage(text, 0);
}

void TUser::PowerGradeClick(uint16_t slot) {
    if (!Manager || !Manager->boUsePowerLevel) {
        SendClass.SendChatMessage(TranslateText(K("원기를 사용할 수 없습니다")), 2);
        return;
    }
    if (slot > 1) return;
    const bool changed = slot == 0 ? HaveMagic->RaisePowerGrade() : HaveMagic->LowerPowerGrade();
    if (!changed) {
        SendClass.SendChatMessage(
            TranslateText(slot == 0 ? K("더 이상 올릴 수 없습니다") : K("더 이상 내릴 수 없습니다")), 2);
        return;
    }
    if (HaveMagic->GetPowerGrade() > 0) ShowEffect(uint16_t(kPowerGradeEffectBase + HaveMagic->GetPowerGrade()), 1);
}

void TUser::KeyDown(uint16_t key) {
    switch (key) {
    case 113:
        if (BasicData.State == 6) return;
        CommandChangeCharState(BasicData.State == 0 ? 1 : 0);
        break;
    case 114:
        if (BasicData.State == 6) return;
        CommandChangeCharState(2);
        break;
    case 115:
        if (BasicData.State == 0) {
            TSubData sub;
            sub.MotionNumber = 5;
            SendLocalMessage(0, FM_MOTION, sub, BasicData);
        }
        break;
    default: break;
    }
    if (BasicData.State == 0) SetTargetId(0);
}

void TUser::ScreenDoubleClick(int32_t target, uint8_t flags) {
    if (target == 0) return;
    if (IdKind(target) == kIdItem) {
        PickUp(target);
        return;
    }
    TSubData sub;
    SendLocalMessage(target, FM_DBLCLICK, sub, BasicData);
    const TMagicData* assist = HaveMagic->AssistMagic();
    if (assist && assist->Function == 1) {
        TSubData refill;
        SendLocalMessage(target, FM_REFILL, refill, BasicData);
        return;
    }
    const TMagicData* art = HaveMagic->AttackMagic();
    if (art && art->MagicClass == 2) {
        if (BasicData.State == 2) return;
        if (SameFightKind(target, PrevTargetId)) SetTargetId(target);
        return;
    }
    if (BasicData.State == 1) {
        if (target == TargetId) return;
        if (SameFightKind(target, PrevTargetId) || SameFightKind(target, TargetId)) {
            SetTargetId(target);
            return;
        }
    }
    const int32_t kind = IdKind(target);
    if (flags & 1) {
        if (kind == kIdMonster || kind == kIdDynamic) SetTargetId(target);
        return;
    }
    if ((flags & 4) && (kind == kIdPlayer || kind == kIdDynamic)) SetTargetId(target);
}

void TUser::PickUp(int32_t itemId) {
    TDragData drag;
    drag.SourceWindow = WINDOW_SCREEN;
    drag.TargetWindow = WINDOW_ITEMS;
    drag.SourceId = itemId;
    DragProcess(drag);
}

void TUser::SendPasswordInput(uint8_t kind) {
    PasswordAskedKind = kind;
    SendClass.SendPasswordInput(kind);
}

void TUser::PasswordAnswer(uint8_t kind, const std::string& text) {
    // Only the answer to the question asked counts, once: no client can try passwords in a loop.
    if (kind < 1 || kind > 4) return;
    if (kind != PasswordAskedKind) return;
    PasswordAskedKind = 0;
    if (kind == 1 || kind == 2) {
        StoragePasswordAnswer(kind, text);
        return;
    }
    if (kind == 3) {
        SendClass.SendChatMessage(SetLockPassword(text), 2);
        return;
    }
    TPasswordGuesses& guesses = UserList->PasswordGuesses();
    if (guesses.Exhausted(Name, TGuessKind::Lock, CurTick())) return;
    const bool wrong = !LockPassword.empty() && text != LockPassword;
    SendClass.SendChatMessage(ClearLockPassword(text), 2);
    if (!wrong) return;
    if (guesses.NoteWrong(Name, TGuessKind::Lock, CurTick()))
        WriteLogInfo(fmt::format("TUser({}) lock password: {} wrong answers, clearing refused for an hour", Name,
                                 TPasswordGuesses::kLockLimit));
    NoteWrongPassword();
}

void TUser::StoragePasswordAnswer(uint8_t kind, const std::string& text) {
    // The open storage window writes the first page back at OK; a password set meanwhile would
    // be lost, so none is taken until it closes.
    if (ItemLog->IsWindowOpen(Name)) {
        ShowWindowClass->CheckWindow(WK_NONE);
        return;
    }
    TPasswordGuesses& guesses = UserList->PasswordGuesses();
    if (kind == 2 && guesses.Exhausted(Name, TGuessKind::Storage, CurTick())) return;
    std::string answer;
    const TPasswordResult result =
        kind == 1 ? ItemLog->SetPassword(Name, text, answer) : ItemLog->FreePassword(Name, text, answer);
    SendClass.SendChatMessage(answer, 2);
    if (result != TPasswordResult::Wrong) return;
    if (guesses.NoteWrong(Name, TGuessKind::Storage, CurTick()))
        WriteLogInfo(fmt::format("TUser({}) storage password: {} wrong answers, clearing refused for an hour", Name,
                                 TPasswordGuesses::kStorageLimit));
    NoteWrongPassword();
}

void TUser::NoteWrongPassword() {
    if (++WrongPasswords < kWrongPasswordLimit) return;
    WriteLogInfo(fmt::format("TUser({}) password: {} wrong answers, the player is closed", Name, WrongPasswords));
    ConnectorList->CloseByName(Name);
}

std::array<uint8_t, 4098> ClientMessageDump(const uint8_t* body, size_t size) {
    std::array<uint8_t, 2 + kMaxClientBody> message{};
    size = std::min(size, kMaxClientBody);
    message[0] = uint8_t(size);
    message[1] = uint8_t(size >> 8);
    if (size) std::memcpy(message.data() + 2, body, size);
    // A password never reaches the disk.
    if (size && body[0] == CM_PASSWORD) std::fill(message.begin() + 3, message.begin() + 11, uint8_t(0));
    return message;
}

void TUser::DispatchFailed(const uint8_t* body, size_t size) {
    WriteLogInfo(fmt::format("TUser({}).MessageProcess () failed", Name));
    const auto message = ClientMessageDump(body, size);
    uint8_t basic[BasicDataLayout::kSize];
    WriteBasicData(BasicData, basic, sizeof basic);
    const int32_t serverId = Manager ? Manager->ServerId : ServerId;
    uint8_t server[4];
    for (int i = 0; i < 4; ++i) server[i] = uint8_t(uint32_t(serverId) >> (8 * i));
    // One set a minute for each player: a client that makes every message fail cannot fill the disk.
    const std::string source = "TUser.MessageProcess " + Name;
    WriteDumpInfo(source, message.data(), message.size());
    WriteDumpInfo(source, basic, sizeof basic);
    WriteDumpInfo(source, server, sizeof server);
}
