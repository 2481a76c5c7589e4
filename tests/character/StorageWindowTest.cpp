// The storage window of a logged-in player over a storage file of its own: opening, the moves
// both ways, OK and cancel, and what neither may do: leave an item in two places or in none.
// Throughout, the inventory plus the file's pages hold the same items before and after.
#include "common/character/ItemLogFiles.h"
#include "character/uUserSub.h"
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "frame/uDBLink.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "harness/ItemLedger.h"
#include "platform/Cp949.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using harness::As;
using harness::ItemLedger;
using itemlogtest::FailNext;
using itemlogtest::Page;
using itemlogtest::PutRecord;
using itemlogtest::StorageBytes;

// The rows differ in what the storage window checks. GOLD, HERB and SSAMJI have boDouble set and
// stack, SWORD and SEAL move as one piece, and SEAL alone has boNotSSamzie set, which keeps it out
// of storage. LOST is left out on purpose of this table, so the fixture's page can hold an unknown
// item.
const char* const kItemTable =
    "Name,ViewName,Kind,boDouble,Price,Shape,Grade,boNotSSamzie\r\n"
    "GOLD,Gold,0,TRUE,1,1,1,FALSE\r\n"
    "HERB,Herb,13,TRUE,10,31,2,FALSE\r\n"
    "SWORD,Sword,6,FALSE,1000,12,3,FALSE\r\n"
    "SEAL,Seal,0,FALSE,5,7,1,TRUE\r\n"
    "SSAMJI,Pouch,21,TRUE,5,8,1,FALSE\r\n";

// Both constants name one file: kFile is the form TItemLog gets, kPath the form the temporary
// directory reads and writes. They must change together, or FileBytes would compare a file the
// storage never touches.
constexpr const char* kFile = ".\\ItemLog\\ItemLog.BIN";
constexpr const char* kPath = "ItemLog/ItemLog.BIN";
constexpr uint32_t kConn = 7;
// Inventory slots of the fixture's player.
constexpr uint16_t kGold = 0, kHerb = 1, kSword = 2, kSeal = 3, kPouch = 4, kEmpty = 10;

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// Builds the 11-byte password answer: the text sits in bytes 1 to 8, zero padded and cut at eight
// characters, and the kind in byte 10. "abcd" fills bytes 1 to 4 and leaves 5 to 9 zero.
std::vector<uint8_t> PasswordMessage(uint8_t kind, const std::string& text) {
    std::vector<uint8_t> b(11, 0);
    b[0] = 40;
    for (size_t i = 0; i < text.size() && i < 8; ++i) b[1 + i] = uint8_t(text[i]);
    b[10] = kind;
    return b;
}

// Hanul owns records 1 and 3: page 0 holds 4 HERB in entry 0 and, in entry 5, an item the
// table no longer knows; page 1 holds 9996 HERB in entry 2. Dana owns six pages.
struct StorageWindow : ::testing::Test {
    // Declared first, so it is destroyed last: the storage object over its file is gone before the
    // directory is.
    testsupport::TempDir dir{true};
    PlayerWorld world;
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    // Held by pointer because the file must be written before TItemLog is constructed over it,
    // which happens in the constructor body.
    std::unique_ptr<ScopedGlobal<TItemLog>> storage;
    TUser* user = nullptr;
    TShowWindowClass* win = nullptr;
    THaveItemClass* inv = nullptr;

    // The order matters: the item table is loaded first, the storage file is written before
    // TItemLog opens it, and the login comes last, when map, items and storage are all in place.
    StorageWindow() {
        items->LoadItemsFromBytes(kItemTable);
        world.AddMap(1);
        std::string bytes = StorageBytes(12, 12);
        TItemLogData p0 = Page("Hanul"), p1 = Page("Hanul");
        p0.Items[0] = {"HERB", 4, 0, 0, 0, 0, 0};
        p0.Items[5] = {"LOST", 3, 1, 2, 2, 0, 0};
        p1.Items[2] = {"HERB", 9996, 0, 0, 0, 0, 0};
        PutRecord(bytes, 1, p0);
        PutRecord(bytes, 3, p1);
        // Six pages, records 4 to 9, put Dana above the four pages that the window shows and that
        // a pouch may bring an owner to.
        for (int32_t n = 4; n < 10; ++n) PutRecord(bytes, n, Page("Dana"));
        dir.Write(kPath, bytes);
        storage = std::make_unique<ScopedGlobal<TItemLog>>(ItemLog, std::make_unique<TItemLog>(kFile));
        user = LoginHanul("Hanul");
        // After a failed login the pointers stay null, so the test's own ASSERT_NE reports it
        // instead of a crash in the constructor.
        win = user ? user->ShowWindowClass.get() : nullptr;
        inv = user ? user->HaveItem.get() : nullptr;
        // Drops the login's packets, so Closes and Sent start from nothing.
        world.AllGatePackets();
    }

    // Whatever the name, the character carries the same five items, so Bora and Dana start with
    // two pouches each as Hanul does. A second player needs a connection number of its own.
    TUser* LoginHanul(const std::string& name, uint32_t conn = kConn) {
        harness::FullCharacter c;
        c.Login.Name = name;
        c.Login.ServerId = 1;
        c.Login.X = 500;
        c.Login.Y = 500;
        c.Have[kGold] = {"GOLD", 50};
        c.Have[kHerb] = {"HERB", 20};
        c.Have[kSword] = {"SWORD", 1};
        c.Have[kSeal] = {"SEAL", 1};
        c.Have[kPouch] = {"SSAMJI", 2};
        return world.Login(conn, harness::BuildFullRecord(c));
    }

    TItemLog& Log() { return *storage->get(); }
    std::string FileBytes() const { return dir.Read(kPath); }
    // The inventory and every page of the file, hidden entries included.
    ItemLedger Ledger() {
        // Counts the player's own inventory and the file, not the window's work copy or pages.
        // Moves stay in those until OK, so the ledger is compared before opening and after
        // closing.
        ItemLedger l;
        l.AddInventory(*inv);
        l.AddStorage(Log(), "Hanul");
        return l;
    }
    // Takes the records off the connection; a bare call is used to drop what came before the step
    // under test.
    std::vector<harness::ServerRecord> Sent() { return world.Records(kConn); }
    static std::vector<std::string> Chats(const std::vector<harness::ServerRecord>& rs) {
        std::vector<std::string> out;
        for (const auto& r : rs)
            if (const auto* c = As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    bool Open() {
        std::string result;
        return win->ShowItemLogWindow(result);
    }
    void Drag(uint8_t from, uint16_t fromSlot, uint8_t to, uint16_t toSlot) {
        TDragData d;
        d.SourceWindow = from;
        d.TargetWindow = to;
        d.SourceSlot = fromSlot;
        d.TargetSlot = toSlot;
        user->DragProcess(d);
    }
    // Into storage: a stack asks its count, which is answered; one piece moves at once.
    void MoveIn(uint16_t slot, uint16_t windowSlot, int32_t count) {
        Drag(WINDOW_ITEMS, slot, WINDOW_ITEMLOG, windowSlot);
        // The first value of the answer is 1 to confirm and 0 to cancel. A refused drag opens no
        // count request, so nothing is answered and the count goes unused, as it does for a single
        // piece.
        if (win->CountRequest().Open) win->CountWindowAnswer({1, slot, windowSlot, CR_ITEMLOGIN, count});
    }
    // The mirror of MoveIn: the storage slot comes first here, both in the arguments and in the
    // answer.
    void MoveOut(uint16_t windowSlot, uint16_t slot, int32_t count) {
        Drag(WINDOW_ITEMLOG, windowSlot, WINDOW_ITEMS, slot);
        if (win->CountRequest().Open) win->CountWindowAnswer({1, windowSlot, slot, CR_ITEMLOGOUT, count});
    }
    // Reads the real inventory, and gives 0 for an empty slot.
    int32_t Held(uint16_t slot) {
        TItemData item;
        return inv->ViewItem(slot, item) ? item.Count : 0;
    }
    // Takes the gate packets as it counts, so each call reports only the closes since the last
    // one.
    size_t Closes() {
        size_t n = 0;
        for (const auto& p : world.AllGatePackets()) n += p.Msg == GATE_CLOSECONNECT && p.Id == kConn;
        return n;
    }
};

TEST_F(StorageWindow, OpeningShowsEveryEntryOfEveryPageAndLocksTheInventory) {
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(Open());
    // Kept in a variable because the pointers collected below point into these records.
    const auto sent = Sent();
    std::vector<const harness::SmWindowItem*> slots;
    const harness::SmShowWindow* shown = nullptr;
    for (const auto& r : sent) {
        if (const auto* s = As<harness::SmShowWindow>(r)) shown = s;
        if (const auto* w = As<harness::SmWindowItem>(r)) slots.push_back(w);
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ConfirmKind, CK_ITEMLOG);
    EXPECT_EQ(shown->Caption, T(K("아이템 보관창")));
    // Two pages of ten entries each. A window slot is page times ten plus entry, so slot 12 below
    // is page 1, entry 2.
    ASSERT_EQ(slots.size(), 20u);
    EXPECT_EQ(slots[0]->ViewName, "Herb");
    EXPECT_EQ(slots[0]->Count, 4);
    EXPECT_EQ(slots[5]->ViewName, "") << "an item the table does not know shows empty";
    EXPECT_EQ(slots[12]->Count, 9996);
    EXPECT_EQ(slots[19]->Index, 19);
    EXPECT_EQ(win->GetWindowKind(), WK_ITEMLOG);
    EXPECT_TRUE(inv->IsLocked());
    EXPECT_TRUE(win->WorkCopyRuleHolds());
    EXPECT_TRUE(Log().IsWindowOpen("Hanul"));

    // An owner of six pages sees four.
    TUser* dana = LoginHanul("Dana", 8);
    ASSERT_NE(dana, nullptr);
    // Drops Dana's login messages before counting slot records.
    world.Messages(8);
    std::string result;
    ASSERT_TRUE(dana->ShowWindowClass->ShowItemLogWindow(result));
    size_t danaSlots = 0;
    for (const auto& r : world.Records(8)) danaSlots += As<harness::SmWindowItem>(r) != nullptr;
    // Four pages of ten, though the file holds six for her.
    EXPECT_EQ(danaSlots, 40u);
}

TEST_F(StorageWindow, EachRefusalSaysWhyAndChangesNothing) {
    ASSERT_NE(user, nullptr);
    const std::string before = FileBytes();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string text;
        uint8_t kindAfter;
    };
    // The cases run in order on one player. The password case must stay last, because the undo
    // step in the loop does not clear a password.
    const std::vector<Case> cases = {
        {"disabled", [&] { Log().ItemLogEnabled = 0; }, T(K("아이템 보관기능을 사용할 수 없습니다")), WK_NONE},
        {"window open", [&] { win->ShowHelpWindow("", "text"); }, T(K("먼저 현재 열려진 창을 닫아주세요")), WK_HELP},
        {"no pages", [&] { user->Name = "Bora"; }, "Bora" + T(K("님에게 할당된 보관공간이 없습니다")), WK_NONE},
        {"password",
         [&] {
             std::string a;
             Log().SetPassword("Hanul", "abcd", a);
         },
         "Hanul" + T(K("님의 보관창에 비밀번호가 설정되어 있습니다")), WK_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Drops what the arranging itself sent, such as the help window, so only the refusal is
        // compared.
        Sent();
        std::string result;
        EXPECT_FALSE(win->ShowItemLogWindow(result));
        EXPECT_EQ(result, c.text);
        EXPECT_EQ(Chats(Sent()), std::vector<std::string>{c.text});
        // A refusal must leave an already open window as it was, which is why the second case ends
        // on WK_HELP and not WK_NONE.
        EXPECT_EQ(win->GetWindowKind(), c.kindAfter);
        EXPECT_FALSE(inv->IsLocked());
        EXPECT_FALSE(Log().IsWindowOpen(user->Name));
        // Undo for the next case.
        Log().ItemLogEnabled = 1;
        win->SetWindowState(WK_NONE, 0);
        user->Name = "Hanul";
    }
    std::string a;
    // Setting the password changed the file, so it has to be freed before the bytes can match
    // again.
    Log().FreePassword("Hanul", "abcd", a);
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(StorageWindow, MovesThenCancelLeaveFileAndInventoryAsTheyWere) {
    ASSERT_NE(user, nullptr);
    const std::string file = FileBytes();
    const ItemLedger before = Ledger();
    // A copy slot by slot, since the ledger only compares totals and would miss an item that came
    // back in another slot.
    THaveItemClass::TSlots slots;
    inv->CopySlots(slots);
    ASSERT_TRUE(Open());
    MoveIn(kHerb, 0, 5);     // onto the 4 HERB
    MoveIn(kSword, 1, 1);    // one piece: no count window
    MoveOut(12, kEmpty, 6);  // 6 of the 9996 HERB, onto the stack
    THaveItemClass* copy = win->WorkCopy();
    ASSERT_NE(copy, nullptr);
    TItemData item;
    // The moves are looked up in the work copy, because the inventory itself is not changed before
    // OK.
    ASSERT_TRUE(copy->ViewItem(kHerb, item));
    // 20 less the 5 stored plus the 6 taken out is 21. The drag aimed at the empty slot 10, yet
    // the pieces joined the stack in slot 1.
    EXPECT_EQ(item.Count, 21) << "what comes out joins the matching stack";
    EXPECT_FALSE(copy->ViewItem(kSword, item));
    EXPECT_EQ(win->StoragePages()[0].Items[0].Count, 9);
    EXPECT_EQ(win->StoragePages()[1].Items[2].Count, 9990);
    // The last argument is the button: 0 cancels, 1 is OK.
    win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 0);
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());
    EXPECT_FALSE(Log().IsWindowOpen("Hanul"));
    EXPECT_EQ(FileBytes(), file);
    THaveItemClass::TSlots after;
    inv->CopySlots(after);
    for (size_t i = 0; i < slots.size(); ++i) {
        EXPECT_EQ(after[i].Name.Str(), slots[i].Name.Str()) << i;
        EXPECT_EQ(after[i].Count, slots[i].Count) << i;
    }
    EXPECT_EQ(Ledger(), before);
}

TEST_F(StorageWindow, MovesThenOkPersistBothAndQueueTheRecord) {
    ASSERT_NE(user, nullptr);
    const ItemLedger before = Ledger();
    // Taken before the window opens, so the check below can demand exactly one more queued save.
    const size_t queued = world.connectors->QueuedSaveCount();
    ASSERT_TRUE(Open());
    MoveIn(kHerb, 0, 5);
    MoveIn(kSword, 1, 1);
    MoveOut(12, kEmpty, 6);
    Sent();
    win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 1);
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    EXPECT_FALSE(inv->IsLocked());
    EXPECT_TRUE(win->WorkCopyRuleHolds());
    EXPECT_EQ(Held(kHerb), 21);
    EXPECT_EQ(Held(kSword), 0);
    TItemLogData p0, p1;
    // Read back from the file and not from the window's pages, to prove that OK wrote them.
    ASSERT_TRUE(Log().ReadStorageRecord("Hanul", 0, p0));
    ASSERT_TRUE(Log().ReadStorageRecord("Hanul", 1, p1));
    EXPECT_EQ(p0.Items[0].Count, 9);
    EXPECT_EQ(p0.Items[1].Name, "SWORD");
    EXPECT_EQ(p0.Items[5].Name, "LOST") << "a hidden entry keeps its file bytes";
    EXPECT_EQ(p0.Items[5].Count, 3);
    EXPECT_EQ(p1.Items[2].Count, 9990);
    // HERB adds up on both sides: 20 + 4 + 9996 before and 21 + 9 + 9990 after, both 10020.
    EXPECT_EQ(Ledger(), before);
    // The saved record already carries the inventory the storage file agrees with.
    EXPECT_EQ(world.connectors->QueuedSaveCount(), queued + 1);
    // The record is counted apart from the live inventory: had it been queued with the old
    // contents, a later load would bring back the stored sword and lose the HERB taken out.
    ItemLedger record;
    record.AddRecord(user->Connector->Record());
    EXPECT_EQ(record.Count({"HERB", 0, 0, 0}), 21);
    EXPECT_EQ(record.Count({"SWORD", 0, 0, 0}), 0);
}

TEST_F(StorageWindow, TheWindowsEdgesMoveNothing) {
    ASSERT_NE(user, nullptr);
    const ItemLedger before = Ledger();
    ASSERT_TRUE(Open());
    Sent();
    // 9996 + 5 passes the 10000 an entry holds.
    MoveIn(kHerb, 12, 5);
    // The first text is the count prompt and the second the refusal, so the limit is reported on
    // the answer and not on the drag: 9996 + 5 is 10001.
    EXPECT_EQ(Chats(Sent()), (std::vector<std::string>{T(K("갯수를 선택하세요")), T(K("수량이 초과되었습니다"))}));
    EXPECT_EQ(win->StoragePages()[1].Items[2].Count, 9996);
    // Slot 47 is page 3, entry 7, which Hanul does not have.
    MoveIn(kSword, 47, 1);
    EXPECT_TRUE(win->StoragePages()[3].Items[7].Name.empty());
    // An item kept out of storage, and the entry the item table cannot show.
    MoveIn(kSeal, 2, 1);
    EXPECT_EQ(Chats(Sent()), std::vector<std::string>{T(K("쌈지에 넣을 수 없는 아이템입니다."))});
    // Entry 5 looks empty in the window but still holds LOST in the file. Accepting the sword
    // there would overwrite it.
    MoveIn(kSword, 5, 1);
    EXPECT_TRUE(win->StoragePages()[0].Items[5].Name.empty());
    // Out into a work-copy slot past the 30: the entry keeps its pieces.
    Drag(WINDOW_ITEMLOG, 12, WINDOW_ITEMS, 50);
    EXPECT_FALSE(win->CountRequest().Open);
    // The drag opened no count request, so the answer is handed in directly: the answering method
    // has to check the target slot again by itself.
    win->ItemLogOutAnswer({1, 12, 50, CR_ITEMLOGOUT, 3});
    EXPECT_EQ(win->StoragePages()[1].Items[2].Count, 9996);
    // Out onto another item: nothing; the last piece out empties the entry.
    MoveOut(0, kSword, 4);
    // Slot 2 of the work copy still holds the sword, because the moves above left it there, so the
    // HERB has nowhere to land.
    EXPECT_EQ(win->StoragePages()[0].Items[0].Count, 4);
    MoveOut(0, kEmpty, 4);
    EXPECT_TRUE(win->StoragePages()[0].Items[0].Name.empty());
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The last record must be the cleared slot; without it the client would go on showing a stack
    // that is gone.
    const auto* slot = As<harness::SmWindowItem>(sent.back());
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Index, 0);
    EXPECT_EQ(slot->ViewName, "");
    // While the window is open the inventory itself moves nothing.
    inv->UseItem(kHerb);
    // A plain inventory drag would change the original behind the work copy, and OK would then
    // settle from a stale copy.
    Drag(WINDOW_ITEMS, kHerb, WINDOW_ITEMS, kEmpty + 1);
    EXPECT_EQ(inv->GetItemCount("HERB"), 0) << "a locked inventory answers not held";
    win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 1);
    EXPECT_EQ(Ledger(), before);
    // The 20 held plus the 4 taken from entry 0. Nothing else moved.
    EXPECT_EQ(Held(kHerb), 24);
}

TEST_F(StorageWindow, AStorageAnswerOutsideItsWindowIsATamperedClient) {
    ASSERT_NE(user, nullptr);
    const std::string file = FileBytes();
    const ItemLedger before = Ledger();
    // No window is open yet, so both this drag and the confirmation after it arrive without the
    // window they belong to.
    Drag(WINDOW_ITEMLOG, 0, WINDOW_ITEMS, kEmpty);
    win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 1);
    ASSERT_TRUE(Open());
    // Takes the window state away after a proper opening, so the drag into storage below is also
    // out of place.
    win->SetWindowState(WK_NONE, 0);
    Drag(WINDOW_ITEMS, kHerb, WINDOW_ITEMLOG, 0);
    EXPECT_EQ(dir.Read("BadUser.LOG").size() > 0, true);
    const std::string bad = dir.Read("BadUser.LOG");
    for (const char* tag : {",FromItemLogToItemWindow", ",confirmwindow_ssamzie", ",FromItemWindowToItemLog"})
        EXPECT_NE(bad.find(tag), std::string::npos) << tag;
    // One close request for each of the three misplaced messages, matching the three tags in the
    // log.
    EXPECT_EQ(Closes(), 3u);
    EXPECT_FALSE(inv->IsLocked());
    EXPECT_EQ(FileBytes(), file);
    EXPECT_EQ(Ledger(), before);
}

TEST_F(StorageWindow, AnEntryOfNoCountIsShownEmptyAndTakesNothing) {
    ASSERT_NE(user, nullptr);
    TItemLogData p0;
    ASSERT_TRUE(Log().ReadStorageRecord("Hanul", 0, p0));
    // Written through the storage object before the window opens, so the opening has to cope with
    // a count below zero. The ledger is taken after this, so it includes the entry as it stands.
    p0.Items[3] = {"HERB", -5, 0, 0, 0, 0, 0};
    ASSERT_TRUE(Log().WriteStorage("Hanul", 0, p0));
    const ItemLedger before = Ledger();
    ASSERT_TRUE(Open());
    // The log names owner, page, entry and count, once only, so the odd entry can be found in the
    // file.
    EXPECT_EQ(world.log.Count("Storage of Hanul page 0 entry 3: HERB with count -5 is read as empty"), 1u);
    EXPECT_TRUE(win->StoragePages()[0].Items[3].Name.empty());
    MoveIn(kHerb, 3, 5);
    EXPECT_TRUE(win->StoragePages()[0].Items[3].Name.empty()) << "the entry takes nothing";
    win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 1);
    ASSERT_TRUE(Log().ReadStorageRecord("Hanul", 0, p0));
    EXPECT_EQ(p0.Items[3].Name, "HERB");
    EXPECT_EQ(p0.Items[3].Count, -5) << "the file keeps the entry as it was";
    // The 5 HERB offered to entry 3 must not leave the inventory when the entry refuses them.
    EXPECT_EQ(Held(kHerb), 20);
    EXPECT_EQ(Ledger(), before);
}

TEST_F(StorageWindow, OkWritesOnlyTheEntriesOverWhatTheFileHoldsNow) {
    ASSERT_NE(user, nullptr);
    ASSERT_TRUE(Open());
    MoveIn(kHerb, 3, 2);
    // Neither the player nor the database link changes the pages while the window holds them.
    user->SendPasswordInput(1);
    Sent();
    // The password was asked for just before, so it is the open window that refuses this answer
    // and not a missing request.
    user->MessageProcess(PasswordMessage(1, "abcd").data(), 11);
    EXPECT_EQ(Chats(Sent()), std::vector<std::string>{T(K("보관창")) + T(K("이 열려 있어서 변경 할 수 없습니다"))});
    EXPECT_EQ(Log().IsLocked("Hanul"), 0);
    // The same kind of update succeeds at the end of the test, once the window is closed, so this
    // refusal comes from the window holding the pages.
    const TStorageAnswer refused = ApplyStorageUpdate(&Log(), "Hanul,0,,GOLD:0:1:0:0:0:0\r");
    EXPECT_EQ(refused.RetCode, 1);
    EXPECT_EQ(refused.Text, T(K("보관창 오류로 취소되었습니다")));
    // Whatever else changed the page's header meanwhile stays.
    TItemLogData first;
    ASSERT_TRUE(Log().ReadStorageRecord("Hanul", 0, first));
    // The header is changed in the file while the window holds its older copy of the page. Writing
    // that copy back whole would undo the password; OK has to read the page again and replace only
    // its entries.
    first.boPassword = 1;
    first.Password = "wxyz";
    ASSERT_TRUE(Log().WriteStorage("Hanul", 0, first));
    win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 1);
    ASSERT_TRUE(Log().ReadStorageRecord("Hanul", 0, first));
    EXPECT_EQ(first.Password, "wxyz");
    EXPECT_EQ(first.boPassword, 1);
    EXPECT_EQ(first.Items[3].Count, 2);
    EXPECT_FALSE(Log().IsWindowOpen("Hanul"));
    EXPECT_EQ(ApplyStorageUpdate(&Log(), "Hanul,1,,GOLD:0:1:0:0:0:0\r").RetCode, 0);
}

TEST_F(StorageWindow, AFailedWriteOrFlushPutsEveryPageBackAndSettlesNothing) {
    ASSERT_NE(user, nullptr);
    // The numbers say which write or flush after FailNext fails, counted from 1; 0 lets them all
    // pass.
    struct Fault {
        const char* name;
        int write, flush;
    };
    // Page 0 goes first: failing its write, page 1's write, or page 1's flush.
    for (const Fault& f : {Fault{"first write", 1, 0}, Fault{"second write", 2, 0}, Fault{"second flush", 0, 2}}) {
        SCOPED_TRACE(f.name);
        // Taken anew for each fault. The rounds share one file and one player, so each also starts
        // from what the last one put back.
        const std::string file = FileBytes();
        const ItemLedger before = Ledger();
        const int32_t herb = Held(kHerb);
        ASSERT_TRUE(Open());
        MoveIn(kHerb, 0, 5);
        // Together the two moves change page 0 and page 1, so a fault on the second page finds the
        // first already written and in need of restoring.
        MoveOut(12, kEmpty, 6);
        // Armed after opening and moving, so the count starts at the writes of OK.
        FailNext(Log(), f.write, f.flush);
        Sent();
        win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 1);
        EXPECT_EQ(Chats(Sent()), std::vector<std::string>{T(K("보관창 오류로 취소되었습니다"))});
        EXPECT_EQ(win->GetWindowKind(), WK_NONE);
        EXPECT_FALSE(inv->IsLocked());
        EXPECT_EQ(FileBytes(), file);
        // The inventory must not settle when the file did not: the 6 HERB taken out would
        // otherwise exist in both places.
        EXPECT_EQ(Held(kHerb), herb);
        EXPECT_EQ(Ledger(), before);
    }
}

// Reading note chain: a work-copy window closed by another path, then another work-copy window
// confirmed. The storage's copy must neither reach the inventory nor empty it.
TEST_F(StorageWindow, AStorageCopyClosedElsewhereNeitherDoublesNorWipes) {
    ASSERT_NE(user, nullptr);
    const ItemLedger before = Ledger();
    ASSERT_TRUE(Open());
    MoveOut(12, kEmpty, 100);
    MoveOut(0, kEmpty + 1, 4);
    // A count window over it (what a smelting request would open), cancelled.
    win->SetWindowState(WK_COUNT, 0);
    // The count request now stands where the storage window was, and its cancel below is the only
    // closing the storage gets.
    ASSERT_TRUE(win->RequestCount(CR_SMELT, 0, 0, 10, "x"));
    win->CountWindowAnswer({0, 0, 0, CR_SMELT, 1});
    EXPECT_EQ(win->GetWindowKind(), WK_NONE);
    // If the owner stayed marked as open, password changes and database updates would go on being
    // refused.
    EXPECT_FALSE(Log().IsWindowOpen("Hanul"));
    ASSERT_TRUE(win->OpenWorkWindow(WK_TRADE, WS_TRADESELLS));
    // This commit settles a work copy of its own. Had the storage's copy survived, the inventory
    // would gain its 104 HERB while the file still held them.
    ASSERT_TRUE(win->CommitWorkWindow("@test"));
    EXPECT_EQ(Ledger(), before);
    EXPECT_EQ(Held(kHerb), 20);
    // The same over FM_CLOSEWINDOW, then the storage again: a fresh copy of the whole inventory.
    ASSERT_TRUE(Open());
    // Again 100 pieces reach only the work copy. After the close and reopening, OK with no moves
    // must settle 20 HERB and not 120.
    MoveOut(12, kEmpty, 100);
    win->CloseWindow();
    ASSERT_TRUE(Open());
    win->ConfirmWindowAnswer(CK_ITEMLOG, 0, 1);
    EXPECT_EQ(Ledger(), before);
    EXPECT_EQ(Held(kHerb), 20);
    // GOLD was never moved, so it shows that the fresh copy held the whole inventory and not just
    // the stack in use.
    EXPECT_EQ(Held(kGold), 50);
}

TEST_F(StorageWindow, APouchMakesAPageUntilTheOwnerHasFourOrTheFileIsFull) {
    TUser* bora = LoginHanul("Bora", 8);
    TUser* dana = LoginHanul("Dana", 9);
    ASSERT_NE(bora, nullptr);
    ASSERT_NE(dana, nullptr);
    // Reads one connection at a time, so Bora's and Dana's texts cannot mix.
    auto chats = [&](uint32_t conn) { return Chats(world.Records(conn)); };
    auto pouches = [](TUser* u) { return u->HaveItem->GetItemCount("SSAMJI"); };
    chats(8);
    chats(9);
    bora->HaveItem->UseItem(kPouch);
    EXPECT_EQ(Log().GetStorageCount("Bora"), 1);
    // Making a page uses up one of the two pouches; the refusals below must use up none.
    EXPECT_EQ(pouches(bora), 1);
    EXPECT_EQ(chats(8),
              (std::vector<std::string>{T(K("아이템을 사용했습니다")), "Bora" + T(K("님의 쌈지는 모두 1개입니다"))}));
    // Four pages: refused before the file is asked.
    const int32_t free = Log().FreeCount();
    dana->HaveItem->UseItem(kPouch);
    EXPECT_EQ(chats(9), std::vector<std::string>{"Dana" + T(K("님은 쌈지를 더 이상 만들 수 없습니다"))});
    EXPECT_EQ(Log().FreeCount(), free);
    EXPECT_EQ(pouches(dana), 2);
    // A full file: the pouch stays.
    while (Log().AllocStorage("Filler")) {
    }
    // Bora owns one page and is under the limit of four, so this refusal can only come from the
    // full file.
    bora->HaveItem->UseItem(kPouch);
    EXPECT_EQ(chats(8), std::vector<std::string>{T(K("시스템의 안정을 위해서 쌈지를 더 이상 만들 수 없습니다"))});
    EXPECT_EQ(pouches(bora), 1);
    EXPECT_EQ(Log().GetStorageCount("Bora"), 1);
}

TEST_F(StorageWindow, StoragePasswordsOnlyAsAskedAndTheFifthWrongAnswerCloses) {
    ASSERT_NE(user, nullptr);
    auto send = [&](uint8_t kind, const std::string& text) {
        const auto m = PasswordMessage(kind, text);
        user->MessageProcess(m.data(), m.size());
    };
    send(1, "abcd");
    EXPECT_EQ(Log().IsLocked("Hanul"), 0) << "not asked";
    EXPECT_TRUE(Chats(Sent()).empty());
    // The player waits for one kind of answer at a time: after a request for kind 2, an answer of
    // kind 1 must not set a password.
    user->SendPasswordInput(2);
    send(1, "abcd");
    EXPECT_EQ(Log().IsLocked("Hanul"), 0) << "another kind was asked";
    user->SendPasswordInput(1);
    send(1, "abcd");
    EXPECT_EQ(Log().IsLocked("Hanul"), 1);
    Sent();
    // Each wrong answer follows a request of its own. The first four leave the connection open,
    // and the fifth asks the gate to close it.
    for (int i = 1; i <= 5; ++i) {
        user->SendPasswordInput(2);
        send(2, "abce");
        EXPECT_EQ(Closes(), i == 5 ? 1u : 0u) << i;
    }
    EXPECT_EQ(Log().IsLocked("Hanul"), 1);
    EXPECT_EQ(world.log.Count("TUser(Hanul) password: 5 wrong answers"), 1u);
    // "abc" begins both the right password and the wrong guess, so one search shows that neither
    // was written to the log.
    for (const auto& line : world.log.Lines()) EXPECT_EQ(line.find("abc"), std::string::npos) << line;
    EXPECT_EQ(dir.Read("QVDZelk.LOG").find("abc"), std::string::npos);
}

}  // namespace
