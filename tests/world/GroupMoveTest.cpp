// Group-move altars: who may put the item in, the lines the players in sight see, and who is
// sent away when enough were put in.
#include "DynamicFixture.h"
#include "character/uUserSubWindow.h"
#include "frame/uVyrString.h"
#include "harness/ClientMessages.h"
#include "world/GroupMoveObj.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Expected texts go through the same translation as the altar's own, so the comparison does not
// depend on the language they come out in.
std::string T(std::string_view cp949) { return TranslateText(cp949); }

// The defaults describe a working altar, so a test names only what it changes. Rows are also
// filled by position, which makes the order of the fields matter to the tests below.
struct AltarRow {
    std::string name = "ALTAR";
    int x = 100, y = 100, addWidth = 3, mapId = 2, moveNum = 3;
    std::string addItem = "KEY:1";
    int targetMapId = 3;
};

// The values must follow the order of GroupMoveColumns(), which is not the order of the fields in
// AltarRow. The fixed 30,40 is the destination cell that the tests expect in the moves.
std::string AltarTable(const std::vector<AltarRow>& rows) {
    std::string out = TableHeader("GateName", GroupMoveColumns()) + "\r\n";
    for (const AltarRow& r : rows)
        out += r.name + ",v" + r.name + "," + std::to_string(r.x) + "," + std::to_string(r.y) + ",30,40," +
               std::to_string(r.addWidth) + "," + std::to_string(r.mapId) + "," + std::to_string(r.targetMapId) +
               ",22,0,3," + r.addItem + "," + std::to_string(r.moveNum) + ",\r\n";
    return out;
}

// A player as the altar sees it: it gives up the item when asked and keeps what it is told.
class Putter : public TestObject {
public:
    // RACE_USER makes the altar accept this plain test object as a player, without a login or an
    // inventory.
    Putter(TManager* map, int32_t id, uint16_t x, uint16_t y, const std::string& name)
        : TestObject(map, id, x, y, RACE_USER, name) {}
    // The base class handles each message first. Only a request for the item that is addressed to
    // this object gets an answer of its own: -1 to refuse, 0 to give the piece up.
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        const int32_t result = TestObject::FieldProc(receiver, msg, s, sub);
        if (receiver == BasicData.Id && msg == FM_DELITEM) {
            if (keeps) return -1;
            ++given;
            return 0;
        }
        // System lines are kept whoever they are addressed to, since onlookers must hear them too.
        // A move counts only when it is addressed to this object.
        if (msg == FM_SYSMSG) lines.push_back(sub.Text);
        if (receiver == BasicData.Id && msg == FM_MOVESPACE) moves.emplace_back(sub.ServerId, s.NextX, s.NextY);
        return result;
    }
    void SendChatMessage(std::string_view text, int32_t style) override {
        chats.emplace_back(std::string(text), style);
    }
    bool keeps = false;
    int given = 0;
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, int32_t>> chats;
    std::vector<std::tuple<int32_t, uint16_t, uint16_t>> moves;
};

struct AltarWorld : DynamicWorld {
    // Map 3 has to exist before a row is loaded, because an altar whose target map is missing is a
    // fault.
    TManager* target = AddMap(3, 100, 100);
    std::vector<std::unique_ptr<Putter>> putters;
    std::unique_ptr<TGroupMoveList> altars = std::make_unique<TGroupMoveList>(TGroupMoveList::Empty{});
    // The altars go first, then the putters, and the graveyard is emptied last. All of this runs
    // before the base class is destroyed, so the maps are still there.
    ~AltarWorld() {
        altars.reset();
        for (auto& p : putters) RetireObject(std::move(p));
        EmptyGraveyard();
    }
    // Returns null when the row was rejected, so a test has to check the result before using it if
    // its row might be faulty.
    TGroupMoveObject* Load(const AltarRow& row) {
        altars->LoadFromBytes(AltarTable({row}));
        return altars->Count() ? altars->AltarAt(0) : nullptr;
    }
    // The id is worked out before the vector grows, so the first putter is 3000 and the next 3001.
    // The returned pointer stays valid when the vector reallocates, because the vector holds only
    // the owning pointers.
    Putter* Add(const std::string& name, uint16_t x, uint16_t y) {
        putters.push_back(std::make_unique<Putter>(map, 3000 + int32_t(putters.size()), x, y, name));
        putters.back()->StartProcess();
        return putters.back().get();
    }
    // Hands the altar the message directly, with the putter's own data as the sender. No inventory
    // is involved, so a putter shows the loss of a piece only through its given counter.
    static int32_t Put(TGroupMoveObject* altar, TBasicObject* who, std::string_view item = "KEY", int32_t count = 1) {
        TSubData gift;
        EXPECT_TRUE(ItemClass->GetItemData(item, gift.ItemData));
        gift.ItemData.Count = count;
        return altar->FieldProc(altar->BasicData.Id, FM_ADDITEM, who->BasicData, gift);
    }
    // The number left is counted down from the eight remembered places and not from MoveNum: with
    // a MoveNum of 3 the first piece still announces 7.
    static std::string Line(const std::string& name, int left) {
        return TranslateFormat(K("%s님이 %s를 넣었습니다. 총 %d개 남았습니다"), {name, "KEY", left});
    }
};

TEST(GroupMove, TheTableBuildsAltarsAndItsFaultsAreToldOnce) {
    AltarWorld w;
    ScopedLogCapture log;
    // The fault list is shared by the whole process, so it is emptied before loading to make the
    // count below exact, and again at the end for the tests that follow.
    ClearDataFaults();
    w.altars->LoadFromBytes(AltarTable(
        {{"A", 100, 100, 3, 2, 9, "KEY:1"}, {"B", 100, 100, 3, 2, 2, "NOSUCH:1"}, {"C", 100, 100, 3, 77, 2, "KEY:1"}}));
    ASSERT_EQ(w.altars->Count(), 2) << "the row on no map is left out";
    const TGroupMoveObject* a = w.altars->AltarAt(0);
    EXPECT_EQ(a->Data().MoveNum, 8) << "only eight putters are remembered";
    EXPECT_EQ(a->Data().AddItem.Name.View(), "KEY");
    EXPECT_EQ(a->Data().AddItem.Count, 1);
    EXPECT_EQ(a->BasicData.Race, RACE_DYNAMICOBJECT);
    EXPECT_EQ(a->BasicData.ClassKind, CLASS_DYNAMICOBJECT);
    EXPECT_EQ(a->BasicData.NextX, 0);
    EXPECT_EQ(a->BasicData.NextY, 3);
    EXPECT_EQ(a->BasicData.MotionKind, 1);
    EXPECT_EQ(GetFixedText(a->BasicData.ViewName), "vA");
    EXPECT_TRUE(a->boReg);
    // An unknown item does not reject the row: altar B is built, but with an empty item name.
    EXPECT_TRUE(w.altars->AltarAt(1)->Data().AddItem.Name.View().empty());
    // One fault for each row, in the order of the table.
    ASSERT_EQ(DataFaults().size(), 3u);
    EXPECT_NE(DataFaults()[0].find("MoveNum 9"), std::string::npos);
    EXPECT_NE(DataFaults()[1].find("NOSUCH"), std::string::npos);
    EXPECT_NE(DataFaults()[2].find("MapID 77"), std::string::npos);
    ClearDataFaults();
}

// Putters sent to a map that is not there would be saved on no map: such an altar is a fault
// and takes nothing.
TEST(GroupMove, AnAltarToAMissingMapIsAFaultAndTakesNothing) {
    AltarWorld w;
    ClearDataFaults();
    // With a MoveNum of 1 the first piece would be enough, so a working altar would send Bora at
    // once. The altar itself is still built.
    TGroupMoveObject* altar = w.Load({"A", 100, 100, 3, 2, 1, "KEY:1", 9});
    ASSERT_NE(altar, nullptr);
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("TargetMapID 9"), std::string::npos);
    Putter* p = w.Add("Bora", 101, 100);
    w.Put(altar, p);
    EXPECT_EQ(p->given, 0);
    EXPECT_TRUE(p->moves.empty());
    ClearDataFaults();
}

TEST(GroupMove, OnlyAPlayerWithinReachPuttingOneRightPieceIsTaken) {
    // The reach of 3 is measured on each axis by itself, so (103, 103) is inside while (104, 100)
    // is not. Only a putter who is too far away is told why; the other refusals are silent.
    struct Case {
        const char* what;
        uint16_t x, y;
        std::string item;
        int32_t count;
        bool keeps;
        bool taken;
        bool tooFar;
    } cases[] = {
        {"three cells off diagonally", 103, 103, "KEY", 1, false, true, false},
        {"four columns off", 104, 100, "KEY", 1, false, false, true},
        {"four rows off", 100, 96, "KEY", 1, false, false, true},
        {"a stack of two", 101, 100, "KEY", 2, false, false, false},
        {"another item", 101, 100, "STONE", 1, false, false, false},
        {"the player does not give it up", 101, 100, "KEY", 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new world for each case keeps pieces, lines and ids from carrying over.
        AltarWorld w;
        TGroupMoveObject* altar = w.Load({});
        ASSERT_NE(altar, nullptr);
        Putter* p = w.Add("A", c.x, c.y);
        p->keeps = c.keeps;
        // The result is -1 even for a piece that was taken, because the altar collects it by
        // sending FM_DELITEM to the player.
        EXPECT_EQ(AltarWorld::Put(altar, p, c.item, c.count), -1) << "the dropper never takes a piece itself";
        EXPECT_EQ(p->given, c.taken ? 1 : 0);
        EXPECT_EQ(altar->PutCount(), c.taken ? 1 : 0);
        // When the player keeps the item no line is sent and nothing is counted, so the altar has
        // to get the piece before it announces it.
        EXPECT_EQ(p->lines, c.taken ? std::vector<std::string>{AltarWorld::Line("A", 7)} : std::vector<std::string>{});
        using Chats = std::vector<std::pair<std::string, int32_t>>;
        const Chats tooFar = {{T(K("거리가 너무 멉니다")), 2}};
        EXPECT_EQ(p->chats, c.tooFar ? tooFar : Chats{});
    }
    // A sender the altar does not see, or no player, is ignored.
    AltarWorld w;
    TGroupMoveObject* altar = w.Load({});
    Putter* stranger = w.Add("S", 150, 150);
    AltarWorld::Put(altar, stranger);
    TestObject* monster = w.AddObject(w.map, 4000, 101, 101);
    AltarWorld::Put(altar, monster);
    EXPECT_EQ(altar->PutCount(), 0);
    EXPECT_EQ(stranger->given, 0);
}

TEST(GroupMove, EnoughPiecesSendThePuttersInSightAndTheCountingStartsAgain) {
    AltarWorld w;
    TGroupMoveObject* altar = w.Load({});
    Putter* a = w.Add("A", 101, 100);
    Putter* b = w.Add("B", 99, 100);
    Putter* c = w.Add("C", 100, 102);
    // At (105, 105) H is beyond the reach of 3 but still in sight, so he hears the lines without
    // being able to put anything in.
    Putter* h = w.Add("H", 105, 105);  // only looks on
    AltarWorld::Put(altar, a);
    AltarWorld::Put(altar, b);
    EXPECT_TRUE(a->moves.empty());
    AltarWorld::Put(altar, c);
    const std::vector<std::string> seen = {AltarWorld::Line("A", 7), AltarWorld::Line("B", 6),
                                           AltarWorld::Line("C", 5)};
    EXPECT_EQ(h->lines, seen);
    EXPECT_EQ(a->lines, seen);
    using Moves = std::vector<std::tuple<int32_t, uint16_t, uint16_t>>;
    for (Putter* p : {a, b, c}) EXPECT_EQ(p->moves, (Moves{{3, 30, 40}})) << GetFixedText(p->BasicData.Name);
    EXPECT_TRUE(h->moves.empty());
    EXPECT_EQ(altar->PutCount(), 0);
    // NextX and NextY hold the altar's frames, and the same two fields carry the destination 30,40
    // in the move message, so they must be restored afterwards.
    EXPECT_EQ(altar->BasicData.NextX, 0) << "the frames come back after the moves";
    EXPECT_EQ(altar->BasicData.NextY, 3);

    // The next round: A walks out of sight before the third piece and loses his place.
    for (Putter* p : {a, b, c, h}) {
        p->moves.clear();
        p->lines.clear();
    }
    AltarWorld::Put(altar, a);
    EXPECT_EQ(h->lines, std::vector<std::string>{AltarWorld::Line("A", 7)}) << "the count starts from nothing";
    // Twenty rows away A is out of sight. His piece still counts towards the three, so C's piece
    // completes the round, but only B and C are sent.
    a->MoveTo(101, 120);
    AltarWorld::Put(altar, b);
    AltarWorld::Put(altar, c);
    EXPECT_TRUE(a->moves.empty());
    EXPECT_EQ(b->moves, (Moves{{3, 30, 40}}));
    EXPECT_EQ(c->moves, (Moves{{3, 30, 40}}));
    a->MoveTo(101, 100);
    h->lines.clear();
    // The line says 7 again, which shows that the entry of the absent A was dropped with the rest
    // of the round.
    AltarWorld::Put(altar, a);
    EXPECT_EQ(h->lines, std::vector<std::string>{AltarWorld::Line("A", 7)});
}

TEST(GroupMove, APlayerListedTwiceIsSentTwice) {
    AltarWorld w;
    AltarRow row;
    row.moveNum = 2;
    TGroupMoveObject* altar = w.Load(row);
    Putter* a = w.Add("A", 101, 100);
    AltarWorld::Put(altar, a);
    // Putters are not checked for duplicates, so one player can fill the altar alone and gets one
    // move for each piece.
    AltarWorld::Put(altar, a);
    EXPECT_EQ(a->given, 2);
    EXPECT_EQ(a->moves.size(), 2u);
}

// The player's own drop: one piece leaves the inventory, taken by the altar, and the player is
// sent on when the altar has enough.
TEST(GroupMove, APlayerDroppingOnTheAltarLosesOnePieceAndIsSent) {
    AltarWorld w;
    AltarRow row;
    row.moveNum = 1;
    TGroupMoveObject* altar = w.Load(row);
    w.map->boItemDrop = 1;
    TUser* u = w.Player("Dropper", 101, 101, {{"KEY", 3}});
    ASSERT_NE(u, nullptr);
    // The drag names the altar by its id and its cell, and takes from slot 0, where the keys are
    // expected to lie.
    TDragData drag;
    drag.SourceWindow = WINDOW_ITEMS;
    drag.TargetWindow = WINDOW_SCREEN;
    drag.TargetId = altar->BasicData.Id;
    drag.TargetX = altar->BasicData.X;
    drag.TargetY = altar->BasicData.Y;
    drag.SourceSlot = 0;
    u->DragProcess(drag);
    // The altar refuses stacks, so the drop has to offer a single piece: of three keys, two
    // remain.
    EXPECT_EQ(w.Held(u, "KEY"), 2);
    EXPECT_EQ(u->ServerId, 3);
    EXPECT_EQ(u->MoveTargetX, 30);
    EXPECT_EQ(u->MoveTargetY, 40);
    bool told = false;
    // The line is searched for among all the records, because the drop and the move produce other
    // messages as well.
    for (const auto& r : w.Records(u->Connector->ConnectionId()))
        if (const auto* m = harness::As<harness::SmChatMessage>(r)) told |= m->Text == AltarWorld::Line("Dropper", 7);
    EXPECT_TRUE(told);
}

}  // namespace
