// The client window of a logged-in player: the opening rule, the count window and the answers it
// takes, the tampered-client line, help links and their scripts, the info box of window items
// and the pick-ups from the map view. Throughout: the inventory is locked exactly while a work
// copy exists, and that is exactly while the window is a storage, trade or shop window.
#include "character/uUserSub.h"
#include "character/WindowPlayer.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using harness::As;
using harness::ItemLedger;

// The tests lean on these rows: HERB may stack and SWORD may not, and the view names "Herb" and
// "Sword", not the key names, are what the count window and the info box are expected to show. A
// name missing here counts as no item, which the info box test uses.
const char* const kItemTable =
    "Name,ViewName,Kind,boDouble,Price,Shape,Grade\r\n"
    "GOLD,Gold,0,TRUE,1,1,1\r\n"
    "HERB,Herb,13,TRUE,10,31,2\r\n"
    "SWORD,Sword,6,FALSE,1000,12,3\r\n";

// The NPC and the ground items are placed relative to this cell, so their distances hold if it
// moves. The expected BadUser.LOG line spells out 500 for y, however, and has to change along with
// kY.
constexpr uint16_t kX = 500, kY = 500;

// The tests address these slots by number: 1 for the herbs, 2 for the sword. The 20000 herbs are
// twice the 10000 a count window offers, so the cap shows. Slot 4 has to stay empty, because the
// count request test asks for it and expects nothing to move. The name appears in expected log
// lines.
harness::FullCharacter Hanul() {
    harness::FullCharacter c;
    c.Login.Name = "Hanul";
    c.Login.X = kX;
    c.Login.Y = kY;
    c.Have[0] = {"GOLD", 50};
    c.Have[1] = {"HERB", 20000};
    c.Have[2] = {"SWORD", 1};
    return c;
}

// When the login fails, the WindowPlayer constructor returns early and win and inv stay null. A
// constructor can't end a test with an ASSERT, so each test checks user first, before it touches
// the other two.
struct WindowTest : ::testing::Test, WindowPlayer {
    WindowTest() : WindowPlayer(kItemTable, Hanul()) {}

    // Counts what the real inventory holds and leaves the work copy out. Comparing two ledgers
    // therefore shows whether a step changed the player's own items, whatever was going on in a
    // storage, trade or shop window.
    ItemLedger Ledger() const {
        ItemLedger l;
        l.AddInventory(*inv);
        return l;
    }
    // Puts the window into a kind the way its opener would (work-copy kinds get their copy).
    void Open(uint8_t kind, uint8_t subKind = 0) {
        // SetWindowState replaces whatever is open, while the openers refuse over an open window.
        // That is what lets a test put the window into any kind directly.
        win->SetWindowState(kind, subKind);
        // Reading the gate packets also empties them. What opening sent is dropped here, so the
        // next Sent() or Chats() holds only the answer to the step under test.
        world.AllGatePackets();
    }
};

// The sub-kind each window kind is opened with here.
uint8_t SubKindFor(uint8_t kind) {
    // A trade or shop window gets just one of its two sub-kinds here. A test that needs the other,
    // WS_TRADESELLS or WS_SHOPSTOCK, has to name it itself.
    switch (kind) {
    case WK_ALLIANCE: return WS_ALLIANCE;
    case WK_ALERT: return WS_ALERTINFO;
    case WK_TRADE: return WS_TRADEBUYS;
    case WK_SHOP: return WS_SHOPSELL;
    default: return 0;
    }
}
// These are the kinds that hold a work copy, and so the ones under which the inventory is expected
// to be locked. A new work-copy kind has to be added here, or the lock checks below would expect
// the wrong state for it.
bool IsWorkKind(uint8_t kind) { return kind == WK_ITEMLOG || kind == WK_TRADE || kind == WK_SHOP; }

TEST_F(WindowTest, EveryOpenerRefusesOverAnyOpenWindowAndChangesNothing) {
    ASSERT_NE(user, nullptr);
    struct Opener {
        const char* name;
        std::function<bool(TShowWindowClass&)> open;
        uint8_t kind;
        uint8_t code;  // what it sends when it opens
    };
    // Code 0 marks the openers whose packet is not checked: for the work windows the test looks at
    // the kind, the lock and the absence of chat text only.
    const std::vector<Opener> openers = {
        {"help", [](TShowWindowClass& w) { return w.ShowHelpWindow("a.txt", "text"); }, WK_HELP, SM_HELPWINDOW},
        {"help2", [](TShowWindowClass& w) { return w.ShowHelpWindow2("", "text"); }, WK_HELP, SM_HELPWINDOW2},
        {"guild form", [](TShowWindowClass& w) { return w.ShowGuildMagicWindow(); }, WK_GUILDMAGIC, SM_SHOWWINDOW},
        {"storage", [](TShowWindowClass& w) { return w.OpenWorkWindow(WK_ITEMLOG, 0); }, WK_ITEMLOG, 0},
        {"trade", [](TShowWindowClass& w) { return w.OpenWorkWindow(WK_TRADE, WS_TRADESELLS); }, WK_TRADE, 0},
        {"shop", [](TShowWindowClass& w) { return w.OpenWorkWindow(WK_SHOP, WS_SHOPSTOCK); }, WK_SHOP, 0},
    };
    // The player receives the translated text, so the expected one goes through TranslateText too
    // and the test doesn't depend on the language in use.
    const std::string refusal = TranslateText(K("먼저 현재 열려진 창을 닫아주세요"));
    for (const Opener& o : openers) {
        for (uint8_t open = 0; open < kWindowKindCount; ++open) {
            SCOPED_TRACE(std::string(o.name) + " over kind " + std::to_string(open));
            win->CloseWindow();
            Open(open, SubKindFor(open));
            // Taken after Open, so the comparison at the end of the round covers the opener alone
            // and not the preparation.
            const ItemLedger before = Ledger();
            const bool opened = o.open(*win);
            const auto sent = Sent();
            if (open == WK_NONE) {
                EXPECT_TRUE(opened);
                EXPECT_EQ(win->GetWindowKind(), o.kind);
                EXPECT_TRUE(Chats(sent).empty());
                if (o.code) {
                    ASSERT_FALSE(sent.empty());
                    // Only the last record is compared, so an opener may send others before its
                    // window.
                    EXPECT_EQ(harness::CodeOf(sent.back()), o.code);
                }
            } else {
                EXPECT_FALSE(opened);
                EXPECT_EQ(win->GetWindowKind(), open);
                EXPECT_EQ(win->GetSubKind(), SubKindFor(open));
                EXPECT_EQ(Chats(sent), std::vector<std::string>{refusal});
                EXPECT_EQ(sent.size(), 1u);
            }
            // Uses the kind as it is now, which covers both outcomes. A storage opener refused
            // over an alert must leave the inventory unlocked, and a help opener refused over a
            // trade must leave it locked.
            EXPECT_EQ(inv->IsLocked(), IsWorkKind(win->GetWindowKind()));
            EXPECT_TRUE(win->WorkCopyRuleHolds());
            EXPECT_EQ(Ledger(), before);
        }
    }
}

TEST_F(WindowTest, CheckWindowNamesTheOpenWindow) {
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(win->CheckWindow(WK_NONE));
    EXPECT_TRUE(Chats().empty());
    Open(WK_EXCHANGE);
    EXPECT_FALSE(win->CheckWindow(WK_NONE));
    // The text is built from two parts translated separately: the name of the open window, then
    // the ending that says nothing can be changed while it is open.
    EXPECT_EQ(Chats(), std::vector<std::string>{TranslateText(K("교환창")) +
                                                TranslateText(K("이 열려 있어서 변경 할 수 없습니다"))});
    EXPECT_TRUE(win->CheckWindow(WK_EXCHANGE));
}

TEST_F(WindowTest, AskCountOverEveryKind) {
    ASSERT_NE(user, nullptr);
    TItemData herb;
    ASSERT_TRUE(inv->ViewItem(1, herb));
    TDragData drag;
    // The source slot comes back as the count window's Slot and the target slot as its Parameter.
    // The two differ, so a swap of them would show.
    drag.SourceSlot = 1;
    drag.TargetSlot = 9;
    for (uint8_t open = 0; open < kWindowKindCount; ++open) {
        SCOPED_TRACE(int(open));
        win->CloseWindow();
        Open(open, SubKindFor(open));
        // A count can be asked from no window, over another count, and inside the exchange and
        // work-copy windows. Help, alert, alliance and the other kinds refuse it.
        const bool opens = open == WK_NONE || open == WK_COUNT || open == WK_EXCHANGE || IsWorkKind(open);
        EXPECT_EQ(win->AskCount(CR_DROP, drag, herb), opens);
        const auto sent = Sent();
        // Only the question asked from no window changes the kind, to WK_COUNT. Asked inside an
        // exchange or a storage, it is recorded beside that window, whose kind stays, so
        // CountRequest().Open is the only sign of it.
        EXPECT_EQ(win->GetWindowKind(), open == WK_NONE ? WK_COUNT : open);
        EXPECT_EQ(win->CountRequest().Open, opens);
        EXPECT_TRUE(win->WorkCopyRuleHolds());
        if (!opens) {
            // This refusal is silent, unlike that of the openers, which send a chat line.
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 2u);
        const auto* count = As<harness::SmCountWindow>(sent[0]);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->RequestKind, CR_DROP);
        EXPECT_EQ(count->Slot, 1);
        EXPECT_EQ(count->Parameter, 9);
        EXPECT_EQ(count->MaxCount, 10000u);  // a stack of 20000
        EXPECT_EQ(count->Name, "Herb");
        EXPECT_EQ(Chats({sent[1]}), std::vector<std::string>{TranslateText(K("갯수를 선택하세요"))});
    }
}

// Every request kind asked over every window kind, answered with every kind and the right or a
// wrong slot and parameter: only the answer to the recorded request acts (the never-asked
// out-of-crafting answer only in place of an into-crafting one that names its crafting slot,
// which none of these does), and no answer moves an item.
TEST_F(WindowTest, OnlyTheRecordedCountRequestIsAnswered) {
    ASSERT_NE(user, nullptr);
    const ItemLedger before = Ledger();
    // Every window kind with its sub-kind; the trade and shop windows with both.
    std::vector<std::pair<uint8_t, uint8_t>> windows;
    for (uint8_t kind = 0; kind < kWindowKindCount; ++kind) windows.push_back({kind, SubKindFor(kind)});
    windows.push_back({WK_TRADE, WS_TRADESELLS});
    windows.push_back({WK_SHOP, WS_SHOPSTOCK});
    // The request kinds with an answer and the window each needs at the answer.
    auto answerFits = [](uint32_t request, uint8_t kind, uint8_t sub) {
        switch (request) {
        case CR_DROP:
        case CR_JOBIN:
        case CR_JOBOUT:
        case CR_SMELT:
        case CR_EXCHANGERECIPE: return kind == WK_COUNT;
        case CR_EXCHANGEADD: return kind == WK_EXCHANGE;
        case CR_ITEMLOGIN:
        case CR_ITEMLOGOUT: return kind == WK_ITEMLOG;
        case CR_TRADESELL: return kind == WK_TRADE && sub == WS_TRADEBUYS;
        case CR_TRADEBUY: return kind == WK_TRADE && sub == WS_TRADESELLS;
        case CR_SHOPSELL: return kind == WK_SHOP && sub == WS_SHOPSELL;
        case CR_SHOPBUY: return kind == WK_SHOP && sub == WS_SHOPSTOCK;
        default: return false;
        }
    };
    for (const auto& [window, sub] : windows) {
        // The same rule as in the AskCount test. Where asking is refused no request is recorded,
        // so no answer may act and the request must still be closed afterwards.
        const bool mayAsk = window == WK_NONE || window == WK_COUNT || window == WK_EXCHANGE || IsWorkKind(window);
        for (uint32_t asked = 0; asked <= 27; ++asked) {
            for (uint32_t answered = 0; answered <= 27; ++answered) {
                for (int mismatch = 0; mismatch < 3; ++mismatch) {
                    SCOPED_TRACE(testing::Message() << "window " << int(window) << "/" << int(sub) << " asked " << asked
                                                    << " answered " << answered << " mismatch " << mismatch);
                    // Each round starts from a closed window, since an unanswered request stays
                    // open and would otherwise be carried into the next combination.
                    win->CloseWindow();
                    Open(window, sub);
                    ASSERT_EQ(win->RequestCount(asked, 4, 6, 100, "x"), mayAsk);
                    // Read after asking, because the question itself may have changed the window.
                    // Asked from WK_NONE, the kind is now WK_COUNT: a CR_DROP fits there, while a
                    // CR_ITEMLOGIN finds no storage window and its answer is ignored.
                    const uint8_t atAnswer = win->GetWindowKind(), subAtAnswer = win->GetSubKind();
                    world.AllGatePackets();
                    // The request was recorded with slot 4 and parameter 6. Mismatch 0 repeats
                    // both, 1 answers with slot 5, and 2 answers with parameter 7, so each of the
                    // two is shown to matter by itself.
                    const TCountAnswer a{1, uint16_t(mismatch == 1 ? 5 : 4), uint16_t(mismatch == 2 ? 7 : 6), answered,
                                         5};
                    win->CountWindowAnswer(a);
                    const bool acts =
                        mayAsk && answered == asked && mismatch == 0 && answerFits(asked, atAnswer, subAtAnswer);
                    // An answer ends its count window; the windows that asked it stay. A drop, or
                    // a move into or out of crafting, from the empty slot asked here does nothing,
                    // nor does a smelt or an exchange that no NPC asked for.
                    const bool dropStays =
                        acts && (answered == CR_DROP || answered == CR_JOBIN || answered == CR_JOBOUT ||
                                 answered == CR_SMELT || answered == CR_EXCHANGERECIPE);
                    const bool closes = acts && atAnswer == WK_COUNT && !dropStays;
                    // Example with CR_ITEMLOGIN asked in the storage window: the exact answer uses
                    // the request up, so Open is false while the window stays. The same answer
                    // with slot 5 doesn't act, and the request stays open for the right one.
                    EXPECT_EQ(win->CountRequest().Open, mayAsk && (!acts || dropStays));
                    EXPECT_EQ(win->GetWindowKind(), closes ? WK_NONE : atAnswer);
                    EXPECT_EQ(win->GetSubKind(), closes ? 0 : subAtAnswer);
                    // Wrong answers are dropped without a chat line, and the matching ones send
                    // nothing here either.
                    EXPECT_TRUE(Sent().empty());
                    EXPECT_TRUE(win->WorkCopyRuleHolds());
                    EXPECT_EQ(Ledger(), before);
                }
            }
        }
    }
}

TEST_F(WindowTest, TheCommonCountStepsCancelRefuseAndClose) {
    ASSERT_NE(user, nullptr);
    struct Case {
        const char* name;
        uint8_t window;
        uint8_t ok;
        int32_t count;
        const char* text;  // "" none
        bool closes;
    };
    const Case cases[] = {
        {"cancel closes the count window", WK_NONE, 0, 5, "", true},
        {"cancel keeps the exchange", WK_EXCHANGE, 0, 5, "", false},
        {"cancel keeps the storage", WK_ITEMLOG, 0, 5, "", false},
        {"0 keeps the window", WK_NONE, 1, 0, "수량을 정확히 입력해주세요", false},
        {"-1 keeps the window", WK_NONE, 1, -1, "수량을 정확히 입력해주세요", false},
        {"10001 closes", WK_NONE, 1, 10001, "수량이 초과되었습니다", true},
        {"10001 keeps the trade window", WK_TRADE, 1, 10001, "수량이 초과되었습니다", false},
        {"10000 is answered", WK_NONE, 1, 10000, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        win->CloseWindow();
        Open(c.window, SubKindFor(c.window));
        // The rows that go on to a real count need a request that fits their window: a drop for
        // the count window, and a sale for the trade window, which opens with WS_TRADEBUYS. The
        // exchange row only cancels, so CR_ITEMLOGIN will do there.
        const uint32_t request = c.window == WK_NONE ? CR_DROP : c.window == WK_TRADE ? CR_TRADESELL : CR_ITEMLOGIN;
        // The 10 given here is not the limit of the answer. 10000 still goes through without a
        // text and 10001 is refused as too many.
        ASSERT_TRUE(win->RequestCount(request, 1, 1, 10, "Herb"));
        const uint8_t asked = win->GetWindowKind();
        world.AllGatePackets();
        win->CountWindowAnswer({c.ok, 1, 1, request, c.count});
        const std::string text = c.text[0] ? TranslateText(Cp949FromUtf8(c.text)) : std::string();
        EXPECT_EQ(Chats(), text.empty() ? std::vector<std::string>{} : std::vector<std::string>{text});
        EXPECT_EQ(win->GetWindowKind(), c.closes ? WK_NONE : asked);
        // A refused count leaves the question open; anything else ends it.
        EXPECT_EQ(win->CountRequest().Open, c.ok == 1 && c.count < 1);
    }
}

TEST_F(WindowTest, TheServersOwnOnePieceAnswerGoesThroughTheRecord) {
    ASSERT_NE(user, nullptr);
    // Into crafting from no window: the count kind is set first, the answer moves the piece and
    // ends it; no count window is shown.
    EXPECT_TRUE(win->AnswerOnePiece(CR_JOBIN, 2, 1));
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(win->CountRequest().Open);
    for (const auto& r : Sent()) EXPECT_EQ(harness::As<harness::SmCountWindow>(r), nullptr);
    // The sword was asked for with parameter 1 and is found at index 0 of the crafting slots.
    EXPECT_EQ(user->HaveJob->FindSlotByName("SWORD"), 0);
    // Inside the storage window the window stays.
    Open(WK_ITEMLOG);
    // The sword has already gone to crafting, so this checks the window and its work copy, not a
    // move of the piece.
    EXPECT_TRUE(win->AnswerOnePiece(CR_ITEMLOGIN, 2, 0));
    EXPECT_EQ(win->GetWindowKind(), WK_ITEMLOG);
    EXPECT_TRUE(win->WorkCopyRuleHolds());
    // Over the help window nothing is asked.
    win->CloseWindow();
    Open(WK_HELP);
    // The one-piece answer follows the same rule as a shown count window: where a count can't be
    // asked, it returns false and leaves the open window alone.
    EXPECT_FALSE(win->AnswerOnePiece(CR_DROP, 2, 0));
    EXPECT_EQ(win->GetWindowKind(), WK_HELP);
}

// Every way out of a work-copy window unlocks the inventory, resends it and frees the copy;
// asking a count or closing any other window never leaves a locked inventory behind.
TEST_F(WindowTest, LeavingAWorkCopyWindowAlwaysRestoresTheInventory) {
    ASSERT_NE(user, nullptr);
    struct Way {
        const char* name;
        std::function<void(TShowWindowClass&)> leave;
        uint8_t kindAfter;
    };
    // The kind differs after only one of these ways: moving to another state ends in that state,
    // while the others end with no window. The lock, the copy and the open question must be gone
    // after all of them.
    const Way ways[] = {
        {"FM_CLOSEWINDOW", [](TShowWindowClass& w) { w.CloseWindow(); }, WK_NONE},
        {"another state", [](TShowWindowClass& w) { w.SetWindowState(WK_HELP, 0); }, WK_HELP},
        {"state 0", [](TShowWindowClass& w) { w.SetWindowState(WK_NONE, 0); }, WK_NONE},
        {"death or end", [](TShowWindowClass& w) { w.CancelWorkWindow(); }, WK_NONE},
        {"commit", [](TShowWindowClass& w) { w.CommitWorkWindow(""); }, WK_NONE},
    };
    const ItemLedger before = Ledger();
    for (uint8_t kind : {WK_ITEMLOG, WK_TRADE, WK_SHOP}) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(w.name) + " from " + std::to_string(kind));
            Open(kind, SubKindFor(kind));
            ASSERT_TRUE(inv->IsLocked());
            ASSERT_NE(win->WorkCopy(), nullptr);
            // A count asked inside keeps the window and its copy.
            EXPECT_TRUE(win->RequestCount(CR_ITEMLOGIN, 1, 0, 5, "Herb"));
            EXPECT_EQ(win->GetWindowKind(), kind);
            world.AllGatePackets();
            w.leave(*win);
            EXPECT_EQ(win->GetWindowKind(), w.kindAfter);
            EXPECT_FALSE(inv->IsLocked());
            EXPECT_EQ(win->WorkCopy(), nullptr);
            EXPECT_FALSE(win->CountRequest().Open);
            EXPECT_TRUE(win->WorkCopyRuleHolds());
            size_t slotsSent = 0;
            for (const auto& r : Sent()) slotsSent += harness::CodeOf(r) == SM_HAVEITEM;
            // Counts the slot records sent by the way out alone, since the gate was emptied just
            // before. One record for each slot, empty ones included, gives the client the real
            // inventory again.
            EXPECT_EQ(slotsSent, size_t(THaveItemClass::kSlotCount));
            // Nothing was moved in the copy, so a commit must give the same items as a cancel.
            EXPECT_EQ(Ledger(), before);
            // One of the ways leaves the help window open. It is closed here so the next round
            // starts from none.
            win->CloseWindow();
            world.AllGatePackets();
        }
    }
    // No work copy: the same ways change nothing of the inventory.
    Open(WK_EXCHANGE);
    // CancelWorkWindow acts on work-copy windows only. The exchange stays open and no slots are
    // resent.
    win->CancelWorkWindow();
    EXPECT_EQ(win->GetWindowKind(), WK_EXCHANGE);
    EXPECT_TRUE(Sent().empty());
    // A work window over a locked inventory is refused.
    win->CloseWindow();
    // The lock is set by hand, with no copy behind it. Opening would make a copy over an inventory
    // that something else holds, so it has to fail.
    inv->SetLocked(true);
    EXPECT_FALSE(win->OpenWorkWindow(WK_ITEMLOG, 0));
    inv->SetLocked(false);
    // Asking for the copy with a caller's name returns null when there is none and writes a log
    // line with that name and the player's.
    EXPECT_EQ(win->WorkCopy("PutOnItemLogProcess"), nullptr);
    ASSERT_FALSE(world.log.Lines().empty());
    EXPECT_EQ(world.log.Lines().back(), "CopyHaveItem = nil, PutOnItemLogProcess, Name=Hanul");
}

TEST_F(WindowTest, ATamperedAnswerWritesOneBadUserLineAndClosesTheConnection) {
    ASSERT_NE(user, nullptr);
    testsupport::TempDir dir(true);
    // The log line carries the time, so the clock is fixed. 23:04:05 is written in 12-hour form,
    // as the afternoon mark and 11:04:05.
    SetManualNow(LocalDateTime{2026, 12, 15, 23, 4, 5, 0});
    Open(WK_TRADE, WS_TRADESELLS);
    // Makes x differ from y, so the expected "501, 500" also proves their order.
    user->BasicData.X = 501;
    win->ReportBadUser(TBadUserTag::ConfirmTrade);
    SetManualNow(std::nullopt);
    // The line must show the window as it was when the answer came: 9 and 5 are the opened trade
    // window and its sub-kind, although the checks below find the window already closed. The
    // clean-up therefore has to follow the writing.
    EXPECT_EQ(dir.Read("BadUser.LOG"),
              "[2026-12-15 " + K("오후") +
                  " 11:04:05] Hanul, CurWin: 9, WinSubType: 5, x, y: 501, 500,confirmwindow_trade\r\n");
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());
    EXPECT_EQ(win->WorkCopy(), nullptr);
    // Closes() empties the gate packets as it counts, so the 1 here and the 1 below each stand for
    // their own report.
    EXPECT_EQ(Closes(), 1u);
    // A row without clean-up keeps the window.
    Open(WK_ALERT, WS_ALERTAGREE);
    win->ReportBadUser(TBadUserTag::ConfirmAlert);
    EXPECT_EQ(win->GetWindowKind(), WK_ALERT);
    EXPECT_EQ(Closes(), 1u);
    EXPECT_EQ(BadUserTagText(TBadUserTag::ClickExchange02), "ClickExchange (02 exuserw)");
}

// The player's update learns from the player, not from the window, whether a window holds it
// (an alert, or any window with an agreement text): every way in and out keeps that in step.
TEST_F(WindowTest, EveryWayInAndOutOfAHoldingWindowHoldsOrReleasesThePlayersUpdate) {
    ASSERT_NE(user, nullptr);
    // One of the ways below is a tampered answer, which writes BadUser.LOG. The temporary
    // directory takes it.
    testsupport::TempDir dir(true);
    // True when the player object's own update ran: its idle notice goes out again.
    const auto updateRan = [&] {
        const uint8_t state = user->ActionState;
        user->ActionState = AS_IDLE;
        user->boAttackIdle = 0;
        user->Update(CurTick());
        user->ActionState = state;
        world.AllGatePackets();
        return user->boAttackIdle == 1;
    };
    using Change = std::function<void(TShowWindowClass&)>;
    const auto state = [](uint8_t kind, uint8_t subKind) -> Change {
        // Captures by value, because the returned function runs long after kind and subKind have
        // gone out of scope.
        return [=](TShowWindowClass& w) { w.SetWindowState(kind, subKind); };
    };
    struct Way {
        const char* name;
        uint8_t kind, subKind;  // opened first
        Change change;
        bool holdsAfter;
    };
    // The rows pair each way out of a holding window with the ways into one, including changes
    // where only the sub-kind moves, such as a trade buy list turning into an agreement. There the
    // kind alone would not show that the hold has changed.
    const std::vector<Way> ways = {
        {"alert closed", WK_ALERT, WS_ALERTINFO, [](TShowWindowClass& w) { w.CloseWindow(); }, false},
        {"agreement on a help window, a close link", WK_HELP, WS_ALERTAGREE,
         [](TShowWindowClass& w) { w.CloseHelpWindow("close"); }, false},
        {"alert to state 0", WK_ALERT, 0, state(WK_NONE, 0), false},
        {"agreement alert to the alliance question", WK_ALERT, WS_ALERTAGREE, state(WK_ALLIANCE, WS_ALLIANCE), false},
        {"alert to an agreement on another kind", WK_ALERT, 0, state(WK_EXCHANGE, WS_ALERTAGREE), true},
        {"agreement on a count window, a count asked", WK_COUNT, WS_ALERTAGREE,
         [](TShowWindowClass& w) { w.RequestCount(CR_SMELT, 1, 0, 5, "Herb"); }, false},
        {"agreement on a trade to its buy list", WK_TRADE, WS_ALERTAGREE, state(WK_TRADE, WS_TRADEBUYS), false},
        {"trade buy list to an agreement", WK_TRADE, WS_TRADEBUYS, state(WK_TRADE, WS_ALERTAGREE), true},
        {"agreement on a shop, cancelled", WK_SHOP, WS_ALERTAGREE, [](TShowWindowClass& w) { w.CancelWorkWindow(); },
         false},
        {"agreement on the storage, committed", WK_ITEMLOG, WS_ALERTAGREE,
         [](TShowWindowClass& w) { w.CommitWorkWindow(""); }, false},
        {"agreement on a trade, a tampered answer", WK_TRADE, WS_ALERTAGREE,
         [](TShowWindowClass& w) { w.ReportBadUser(TBadUserTag::ConfirmTrade); }, false},
        {"none to a shop agreement", WK_NONE, 0, [](TShowWindowClass& w) { w.OpenWorkWindow(WK_SHOP, WS_ALERTAGREE); },
         true},
        {"none to an alert", WK_NONE, 0, state(WK_ALERT, WS_ALERTINFO), true},
    };
    // The rule as read from the window. updateRan asks the player instead, and the test is that
    // the two agree before and after each change.
    const auto holds = [](const TShowWindowClass& w) {
        return w.GetWindowKind() == WK_ALERT || w.GetSubKind() == WS_ALERTAGREE;
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        win->CloseWindow();
        Open(w.kind, w.subKind);
        ASSERT_EQ(win->GetWindowKind(), w.kind);
        EXPECT_EQ(updateRan(), !holds(*win));
        w.change(*win);
        world.AllGatePackets();
        EXPECT_EQ(holds(*win), w.holdsAfter);
        EXPECT_EQ(updateRan(), !w.holdsAfter);
    }
    win->CloseWindow();
}

struct HelpLinkTest : WindowTest {
    // Copied before the constructor body replaces the hooks. They are global and one captures this
    // fixture, so the destructor must put the old ones back, or later tests would call into a
    // destroyed object.
    TWorldScriptSeam saved = WorldScriptSeam();
    std::vector<std::string> results;
    TestObject* npc = nullptr;

    HelpLinkTest() {
        // Gives the script a single function, OnGetResult, by returning the script's own number
        // for it and 0 for other names.
        WorldScriptSeam().checkFunction = [](int32_t script, std::string_view name) {
            return name == "OnGetResult" ? script : 0;
        };
        WorldScriptSeam().callEvent = [this](int32_t, TBasicObject*, TBasicObject* sender, std::string_view arg,
                                             std::string_view name) -> std::string {
            // Recorded before the throw below, so a failing script still shows that it was called.
            // A sender other than the player leaves a mark in the result and fails the comparison.
            if (name == "OnGetResult") results.push_back(std::string(arg) + (sender == user ? "" : " (other)"));
            if (arg == "boom") throw std::runtime_error("script failed");
            return "";
        };
        npc = world.AddObject(map, 10011, kX + 3, kY, RACE_NPC);
        npc->SetScript(5);
    }
    ~HelpLinkTest() override { WorldScriptSeam() = saved; }
    void OpenHelp() {
        win->CloseWindow();
        win->SetOpener(npc);
        // An ASSERT here leaves only this helper, not the calling test, which goes on with its own
        // checks.
        ASSERT_TRUE(win->ShowHelpWindow("", "text"));
        world.AllGatePackets();
    }
};

TEST_F(HelpLinkTest, OnlyASafeLinkNearTheOpenerReachesItsScript) {
    ASSERT_NE(user, nullptr);
    struct Case {
        const char* name;
        std::string link;
        std::function<void(HelpLinkTest&)> setup;
        bool script;
    };
    // The pairs sit on both sides of each limit: 64 bytes pass and 65 don't, 15 cells pass and 16
    // don't. Double-byte characters are allowed, while a blank or a control character stops the
    // link.
    const std::vector<Case> cases = {
        {"a link", "buy_1", nullptr, true},
        {"64 bytes", std::string(64, 'a'), nullptr, true},
        {"a word of double-byte characters", K("제련"), nullptr, true},
        {"close", "close", nullptr, false},
        {"a blank", "buy 1", nullptr, false},
        {"a CR", "buy\r1", nullptr, false},
        {"65 bytes", std::string(65, 'a'), nullptr, false},
        {"15 cells away", "buy_1", [](HelpLinkTest& t) { t.npc->MoveTo(kX + 15, kY); }, true},
        {"16 cells away", "buy_1", [](HelpLinkTest& t) { t.npc->MoveTo(kX + 16, kY); }, false},
        {"another map", "buy_1",
         [](HelpLinkTest& t) {
             // SetOpener is called while the NPC claims map 2, and the number is then put back.
             // The NPC stands where it was, but the map noted for the opener no longer matches the
             // player's.
             t.npc->ServerId = 2;
             t.win->SetOpener(t.npc);
             t.npc->ServerId = 1;
         },
         false},
        {"the opener gone", "buy_1", [](HelpLinkTest& t) { t.world.RemoveObject(t.npc); }, false},
    };
    for (const Case& c : cases) {
        for (bool select : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (select ? " (select)" : " (close)"));
            OpenHelp();
            if (c.setup) c.setup(*this);
            results.clear();
            if (select) win->SelectHelpWindow(c.link);
            else win->CloseHelpWindow(c.link);
            // The window closes for every link, including those that never reach the script.
            EXPECT_EQ(win->GetWindowKind(), WK_NONE);
            EXPECT_EQ(results, c.script ? std::vector<std::string>{c.link} : std::vector<std::string>{});
            // The NPC has been removed from the world and can't be used again. This ends the whole
            // test, so the row must stay last, and it runs with select only.
            if (c.setup && c.name == std::string("the opener gone")) return;
            if (c.setup) npc->MoveTo(kX + 3, kY);
        }
    }
}

TEST_F(HelpLinkTest, OpenNeedsNoWindowAndOtherKindsIgnoreLinks) {
    ASSERT_NE(user, nullptr);
    OpenHelp();
    // "open" asks for a new help window and follows the opening rule: over the present one it is
    // refused with the usual text, and with no window it shows 0.ahp.
    win->SelectHelpWindow("open");
    EXPECT_EQ(win->GetWindowKind(), WK_HELP);
    EXPECT_EQ(Chats(), std::vector<std::string>{TranslateText(K("먼저 현재 열려진 창을 닫아주세요"))});
    win->CloseWindow();
    world.AllGatePackets();
    win->SelectHelpWindow("open");
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    const auto* help = As<harness::SmHelpWindow>(sent[0]);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->FileName, "0.ahp");
    EXPECT_EQ(win->GetWindowKind(), WK_HELP);
    // Links while another window is open, and empty links, do nothing.
    win->CloseWindow();
    Open(WK_EXCHANGE);
    win->SetOpener(npc);
    win->SelectHelpWindow("buy_1");
    win->CloseHelpWindow("close");
    EXPECT_EQ(win->GetWindowKind(), WK_EXCHANGE);
    win->CloseWindow();
    // OpenHelp is not used here. The opener set above outlasts the close and the new state, which
    // is why "boom" can still reach the NPC's script.
    Open(WK_HELP);
    win->SelectHelpWindow("");
    EXPECT_EQ(win->GetWindowKind(), WK_HELP);
    // A failing script is logged (with its dumps) and the player stays.
    testsupport::TempDir dir(true);
    results.clear();
    win->SelectHelpWindow("boom");
    // The script was called and threw, yet the exception did not come out of SelectHelpWindow and
    // the help window was closed all the same.
    EXPECT_EQ(results, std::vector<std::string>{"boom"});
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
}

TEST_F(WindowTest, PickUpsReachThreeCells) {
    ASSERT_NE(user, nullptr);
    TestObject* near = world.AddObject(map, 10012, kX + 3, kY, RACE_ITEM);
    // Four cells away along one axis, one more than the reach, while the near item lies exactly on
    // the limit.
    TestObject* far = world.AddObject(map, 10022, kX, kY + 4, RACE_ITEM);
    world.AllGatePackets();
    const int32_t self = user->BasicData.Id;
    auto drag = [](int32_t source, int32_t target) {
        TDragData d;
        d.SourceWindow = 3;
        d.SourceId = source;
        d.TargetId = target;
        return d;
    };
    win->PickUpToItemWindow(drag(near->BasicData.Id, 0));
    // CountOf adds up over the test, so the second pick-up makes it 2, and the 2 further down
    // means that no more messages came.
    EXPECT_EQ(near->CountOf(FM_PICKUP), 1u);
    win->PickUpFromScreen(drag(near->BasicData.Id, self));
    EXPECT_EQ(near->CountOf(FM_PICKUP), 2u);
    EXPECT_TRUE(Chats().empty());
    // Onto another object, from the ground (id 0), or an object not in view: nothing.
    win->PickUpFromScreen(drag(near->BasicData.Id, far->BasicData.Id));
    win->PickUpToItemWindow(drag(0, 0));
    win->PickUpToItemWindow(drag(99992, 0));
    EXPECT_EQ(near->CountOf(FM_PICKUP), 2u);
    EXPECT_TRUE(Chats().empty());
    // Both ways of picking up share the reach: too far away, the item gets no message and the
    // player is told why.
    for (bool toItems : {true, false}) {
        if (toItems) win->PickUpToItemWindow(drag(far->BasicData.Id, self));
        else win->PickUpFromScreen(drag(far->BasicData.Id, self));
        EXPECT_EQ(far->CountOf(FM_PICKUP), 0u);
        EXPECT_EQ(Chats(), std::vector<std::string>{TranslateText(K("거리가 멉니다."))});
    }
}

TEST_F(WindowTest, WindowItemInfoShowsOnlyLinesThatHoldAnItem) {
    ASSERT_NE(user, nullptr);
    ScopedGlobal<TJobClass> jobs{JobClass, std::make_unique<TJobClass>()};
    // No window is opened in this test, so the boxes come from these lines alone. The cases reach
    // them as window 6 for the exchange, 18 for the trade and 23 for the shop.
    win->ExchangeData().Items[1].Name = "SWORD";
    win->ExchangeData().Items[1].Upgrade = 2;
    win->ExchangeData().Items[1].CurDurability = 7;
    // Index 39 is the last trade line that is answered. Slots 40 and 65535 must be turned away
    // before they are used as an index.
    win->TradeLines()[39].Name = "HERB";
    // The line has a name, but the item table has no such row, so nothing is shown for it.
    win->ShopLines()[0].Name = "NOSUCHITEM";
    struct Case {
        uint8_t window;
        uint16_t slot;
        const char* title;  // "" nothing shown
    };
    // The upgrade of 2 is added to the view name. The string needs a variable of its own, since
    // the cases keep only its c_str() pointer.
    const std::string sword2 = "Sword 2" + K("단");
    const Case cases[] = {
        {6, 1, sword2.c_str()}, {6, 0, ""},  {6, 5, ""},  {6, 8, ""}, {18, 39, "Herb"},
        {18, 40, ""},           {23, 0, ""}, {23, 1, ""}, {7, 1, ""}, {18, 65535, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.window) << "/" << c.slot);
        win->SendWindowItemInfo(c.window, c.slot);
        const auto sent = Sent();
        if (!c.title[0]) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        const auto* box = As<harness::SmInfoBox>(sent[0]);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->Name, c.title);
    }
}

}  // namespace
