// Springs and wells: the rectangles a ground click reaches, what each kind answers and to whom,
// and the map loading them with its other lists and again at a reset.
#include "common/PlayerFixture.h"
#include "common/TestSupport.h"
#include "frame/uVyrString.h"
#include "harness/ClientMessages.h"
#include "platform/Cp949.h"
#include "world/VirtualObj.h"
#include "common/world/WorldFixture.h"
#include "common/world/WorldTables.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The fields stand in the order of the table's columns, which lets the tests write a row as a
// plain brace list.
struct Rect {
    std::string name;
    int x, y, width, height, kind, life;
};

// Builds the table text as the loader reads it: a header line, then one line for each rectangle,
// with a comma after the last value too. Values are not quoted, so a comma in a name would shift
// the columns behind it.
std::string RectTable(const std::vector<Rect>& rows) {
    std::string out = "Name,X,Y,Width,Height,Kind,Life,\r\n";
    for (const Rect& r : rows)
        out += r.name + "," + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
               std::to_string(r.height) + "," + std::to_string(r.kind) + "," + std::to_string(r.life) + ",\r\n";
    return out;
}

// What a clicker heard from the rectangles: message, answering object, AreaRange, AreaKind.
using Answer = std::tuple<uint16_t, std::string, int32_t, int32_t>;

// Members are destroyed in reverse order: players, map, tables. The destructor body runs before
// that and retires the players, then clears the map's lists, then empties the graveyard, all while
// the map and the tables still exist.
struct SpringWorld {
    ScopedWorldTables tables;  // a map's lists load with the tables the start-up made
    std::unique_ptr<TManager> map = MakeMap(1, 200, 200);
    std::vector<std::unique_ptr<TestObject>> players;
    ~SpringWorld() {
        for (auto& p : players) RetireObject(std::move(p));
        map->ClearLists();
        EmptyGraveyard();
    }
    TVirtualObjectList& List() { return *map->VirtualObjectList(); }
    // Ids count up from 1000, so several clickers stay distinct. The handler keeps only the two
    // water messages and holds the caller's vector by reference, so that vector must live as long
    // as clicks are made. It is set before the object starts.
    TestObject* Clicker(uint16_t x, uint16_t y, std::vector<Answer>& heard) {
        players.push_back(
            std::make_unique<TestObject>(map.get(), 1000 + int32_t(players.size()), x, y, RACE_USER, "Clicker"));
        TestObject* p = players.back().get();
        p->onMessage = [&heard](int32_t, uint16_t msg, TBasicData& s, TSubData& sub) {
            if (msg == FM_FILLWATER || msg == FM_DRINKWATER)
                heard.emplace_back(msg, GetFixedText(s.Name), sub.AreaRange, sub.AreaKind);
        };
        p->StartProcess();
        return p;
    }
    // Goes straight to the list with the clicker's data. The clicked cell travels in the sub data
    // and may differ from the cell the clicker stands on.
    void Click(TestObject* p, int32_t x, int32_t y) {
        TSubData sub;
        sub.TargetX = x;
        sub.TargetY = y;
        List().ClickAt(p->BasicData, sub);
    }
};

TEST(VirtualObject, TheRectangleHoldsTheCellsCloserThanItsWidthAndHeight) {
    // Both distances from the centre must be strictly smaller than the sizes. Around (100, 100) a
    // width of 3 holds columns 98 to 102 and a height of 2 holds rows 99 to 101. A size of zero or
    // less holds nothing, not even the centre.
    struct Case {
        int width, height, x, y;
        bool hit;
    } cases[] = {
        {3, 2, 98, 99, true},    {3, 2, 102, 101, true},  {3, 2, 100, 100, true},
        {3, 2, 103, 100, false}, {3, 2, 100, 102, false}, {3, 2, 97, 100, false},
        {0, 2, 100, 100, false}, {3, 0, 100, 100, false}, {-3, 2, 100, 100, false},
    };
    for (const Case& c : cases) {
        TCreateVirtualObjectData d;
        d.X = d.Y = 100;
        d.Width = c.width;
        d.Height = c.height;
        TVirtualObject o(d);
        TSubData click;
        click.TargetX = c.x;
        click.TargetY = c.y;
        EXPECT_EQ(o.ContainsPoint(click), c.hit) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST(VirtualObject, EveryRectangleHoldingTheCellAnswersInListOrderByItsKind) {
    SpringWorld w;
    // The click at (100, 100) lies in all rectangles but FAR. Kind 1 fills, kind 2 gives a drink
    // and kind 3 does both, filling first. ODD holds the cell too, but its kind 7 gives no answer.
    w.List().LoadFromBytes(RectTable({{"WELL", 100, 100, 3, 3, 1, 50},
                                      {"FAR", 150, 150, 3, 3, 2, 70},
                                      {"BOTH", 101, 101, 3, 3, 3, 200},
                                      {"SPRING", 99, 99, 3, 3, 2, 80},
                                      {"ODD", 100, 100, 3, 3, 7, 90}}));
    ASSERT_EQ(w.List().Count(), 5);
    for (int32_t i = 0; i < w.List().Count(); ++i) {
        const TBasicData& b = w.List().ObjectAt(i)->BasicData;
        EXPECT_EQ(b.Race, RACE_ITEM);
        EXPECT_EQ(b.ClassKind, CLASS_HIDDEN);
    }
    std::vector<Answer> heard;
    TestObject* p = w.Clicker(100, 104, heard);
    w.Click(p, 100, 100);
    // The drink answers carry the rectangle's life in AreaRange. AreaKind is 3 for BOTH and 0 for
    // SPRING, so the receiver can tell the two apart.
    const std::vector<Answer> expected = {{FM_FILLWATER, "WELL", 0, 0},
                                          {FM_FILLWATER, "BOTH", 0, 0},
                                          {FM_DRINKWATER, "BOTH", 200, 3},
                                          {FM_DRINKWATER, "SPRING", 80, 0}};
    EXPECT_EQ(heard, expected);
    heard.clear();
    w.Click(p, 120, 120);
    EXPECT_TRUE(heard.empty()) << "no rectangle holds the cell";

    // A sender that is no player is not answered.
    TestObject monster(w.map.get(), 2000, 100, 103, RACE_MONSTER);
    // The monster shares the player's handler, so an answer to it would appear in the same vector.
    monster.onMessage = p->onMessage;
    monster.StartProcess();
    w.Click(&monster, 100, 100);
    EXPECT_TRUE(heard.empty());
    monster.EndProcess();
}

TEST(VirtualObject, OnlyAClickerInSightOfTheCentreIsAnswered) {
    // The rectangle spans columns 71 to 129 and each clicker clicks his own cell, so the click is
    // a hit in all three cases. Only the distance to the centre decides: 10 columns is in sight,
    // 11 is not, on either side.
    for (const auto& [x, answered] : {std::pair{110, true}, std::pair{111, false}, std::pair{89, false}}) {
        SpringWorld w;
        w.List().LoadFromBytes(RectTable({{"LONG", 100, 100, 30, 2, 2, 10}}));
        std::vector<Answer> heard;
        TestObject* p = w.Clicker(uint16_t(x), 100, heard);
        w.Click(p, x, 100);
        EXPECT_EQ(heard.size(), answered ? 1u : 0u) << "clicker at column " << x;
    }
}

TEST(VirtualObject, TheMapLoadsItsRectanglesAndLoadsThemAgainAtAReset) {
    testsupport::TempDir dir(true);
    dir.Write("Setting/CreateVirtualObject1.sdb", RectTable({{"A", 50, 50, 2, 2, 1, 0}, {"", 60, 60, 2, 2, 1, 0}}));
    SpringWorld w;
    w.map->LoadLists();
    ASSERT_EQ(w.List().Count(), 1) << "a row without a name is left out";
    // The id is copied because the reset ends the object it belongs to.
    const int32_t firstId = w.List().ObjectAt(0)->BasicData.Id;
    dir.Write("Setting/CreateVirtualObject1.sdb", RectTable({{"A", 50, 50, 2, 2, 1, 0}, {"B", 70, 70, 2, 2, 3, 5}}));
    w.map->Regen();
    ASSERT_EQ(w.List().Count(), 2);
    EXPECT_NE(w.List().ObjectAt(0)->BasicData.Id, firstId) << "the old objects ended";
    EXPECT_EQ(GetFixedText(w.List().ObjectAt(1)->BasicData.Name), "B");
    // A missing file gives an empty list at the next reset; the rectangles loaded before are not
    // kept.
    std::remove(dir.File("Setting/CreateVirtualObject1.sdb").c_str());
    w.map->Regen();
    EXPECT_EQ(w.List().Count(), 0);
}

// A player clicking the ground beside the pond: the spring lets him drink once, then he is full.
TEST(VirtualObject, AGroundClickOfAPlayerReachesTheSpring) {
    PlayerWorld world;
    TManager* map = world.AddMap(1, 200, 200);
    map->VirtualObjectList()->LoadFromBytes(RectTable({{"SAEMMUL", 100, 100, 5, 3, 3, 200}}));
    harness::CharacterSpec spec;
    spec.Name = "Drinker";
    // The player stands in row 104, outside the rectangle's rows 98 to 102 but in sight of its
    // centre. It is the clicked cell that must be inside.
    spec.X = 100;
    spec.Y = 104;
    TUser* u = world.LoginLoaded(1, harness::BuildCharacterRecord(spec));
    ASSERT_NE(u, nullptr);
    world.Messages(1);
    u->Attrib->SetLife(10);
    uint32_t tick = TickClock::Ticks();
    // Sends the click as the bytes a client would send and returns only the chat texts that come
    // back. Each click moves the clock on by 100 ticks, so no two share a tick.
    const auto click = [&](uint16_t x, uint16_t y) {
        harness::ClickData c;
        c.Window = WINDOW_SCREEN;
        c.X = x;
        c.Y = y;
        const std::vector<uint8_t> body = harness::WriteClick(c);
        tick += 100;
        TickClock::SetTicks(tick);
        u->MessageProcess(body.data(), body.size());
        std::vector<std::string> chat;
        for (const auto& r : world.Records(1))
            if (const auto* m = harness::As<harness::SmChatMessage>(r)) chat.push_back(m->Text);
        return chat;
    };
    // The cell is 2 columns and 1 row from the centre, inside the 5 by 3 rectangle. The spring's
    // life of 200 is added to the 10 he has, which gives 210. Kind 3 also fills, but only the
    // drink is told in chat.
    EXPECT_EQ(click(102, 99), std::vector<std::string>{TranslateText(K("약수를 마셔 활력을 조금 회복합니다"))});
    EXPECT_EQ(u->Attrib->GetLife(), 210);
    EXPECT_EQ(click(100, 100),
              std::vector<std::string>{TranslateText(K("배가 불러 더 이상 약숫물을 마실 수 없습니다"))});
    // Column 105 is exactly 5 from the centre and so just outside. The life is still 210, so the
    // second click on the spring did not heal him either.
    EXPECT_TRUE(click(105, 100).empty()) << "beside the rectangle";
    EXPECT_EQ(u->Attrib->GetLife(), 210);
    map->ClearLists();
}

}  // namespace
