// The invisible one-cell kinds on a map with real players: zone effects fired by name, ambient
// sounds at their interval, and mirrors that pass on what their cell hears to their viewers.
#include "common/PlayerFixture.h"
#include "frame/uGlobal.h"
#include "common/gamedata/TableFixture.h"
#include "world/DynamicObj.h"
#include "world/MirrorObj.h"
#include "world/ObjectIds.h"
#include "world/SoundObj.h"
#include "world/ZoneEffectObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Gives each test a map of 200 by 200 and lists of its own behind the global pointers. Members are
// destroyed before base classes, so the lists are gone before the player world and its maps.
struct HiddenWorld : ::testing::Test, PlayerWorld {
    TManager* map = AddMap(1, 200, 200);
    ScopedGlobal<TZoneEffectList> zones{ZoneEffectList, std::make_unique<TZoneEffectList>()};
    ScopedGlobal<TSoundObjList> sounds{SoundObjList, std::make_unique<TSoundObjList>()};
    ScopedGlobal<TMirrorList> mirrors{MirrorList, std::make_unique<TMirrorList>()};

    // Faults gather in a list shared by all tests, so it is cleared on both sides of each one.
    HiddenWorld() { ClearDataFaults(); }
    ~HiddenWorld() override { ClearDataFaults(); }

    TestObject* Recorder(uint16_t x, uint16_t y) { return AddObject(map, AllocMonsterId(), x, y); }
    // Logs a character in from a complete record and returns the live user. The messages of the
    // login itself are discarded, so a test that wants to see them must log in another way.
    TUser* Player(uint32_t id, const std::string& name, uint16_t x, uint16_t y) {
        harness::FullCharacter c;
        c.Login.Name = name;
        c.Login.ServerId = 1;
        c.Login.X = x;
        c.Login.Y = y;
        // Life 22.00 at every pool, so that a share of it can go.
        c.Pools = {0, 0, 0, 0, 2200, 0, 0, 0, 2200, 2200, 2200};
        TUser* u = Login(id, harness::BuildFullRecord(c));
        EXPECT_NE(u, nullptr) << name;
        // Reading the messages also empties the queue; later reads return only what was sent after
        // this point.
        Messages(id);
        return u;
    }
    // What an object standing at (x, y) says, broadcast to the sectors around it.
    void SayAt(TestObject* o, const std::string& text) {
        // Receiver 0 addresses nobody in particular, which makes this a broadcast from the
        // speaker's position.
        TSubData sub;
        sub.SetText(text);
        o->Phone->SendMessage(0, FM_SAY, sub, o->BasicData);
    }
    std::vector<std::string> SaysHeard(uint32_t id) {
        std::vector<std::string> out;
        for (const auto& r : Records(id))
            if (const auto* say = harness::As<harness::SmSay>(r)) out.push_back(say->Text);
        return out;
    }
    std::vector<std::string> SoundsHeard(uint32_t id) {
        std::vector<std::string> out;
        for (const auto& r : Records(id))
            if (const auto* sound = harness::As<harness::SmSoundEffect>(r)) out.push_back(sound->Name);
        return out;
    }
};

// --- zone effects ------------------------------------------------------------------------------

TEST_F(HiddenWorld, ZoneEffectsOfOneNameFireTogetherAndOtherKindsSendNothing) {
    // Width 5 and Value 10 are the same in every row; they come back below as the range and the
    // amount of the message.
    auto row = [](std::string index, std::string name, std::string mapId, std::string x, std::string y,
                  std::string kind) {
        return FixtureRow{std::move(index),
                          {{"Name", std::move(name)},
                           {"MapID", std::move(mapId)},
                           {"X", std::move(x)},
                           {"Y", std::move(y)},
                           {"Width", "5"},
                           {"Kind", std::move(kind)},
                           {"Value", "10"}}};
    };
    zones->LoadFromBytes(MakeTable("Index", TZoneEffectList::Columns(),
                                   {row("1", "FOG", "1", "40", "40", "1"), row("2", "FOG", "1", "150", "150", "1"),
                                    row("3", "DUST", "1", "40", "150", "0"), row("4", "FOG", "9", "40", "40", "1"),
                                    row("5", "FOG", "1", "40", "250", "1")}));
    // Row 4 names a map that is not there and is skipped without a word. Row 5 has y 250 on a map
    // 200 high, which is reported as a fault.
    ASSERT_EQ(zones->Count(), 3) << "no map 9; row 5 stands off the map";
    ASSERT_EQ(DataFaults().size(), 1u);
    EXPECT_NE(DataFaults()[0].find("row 5"), std::string::npos) << DataFaults()[0];

    TestObject* nearFirst = Recorder(42, 40);
    TestObject* nearSecond = Recorder(150, 152);
    TestObject* nearDust = Recorder(40, 148);
    std::vector<TSubData> got;
    // CountOf gives only the number of messages, so this hook copies the contents for the checks
    // on kind, range and amount.
    nearFirst->onMessage = [&](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
        if (msg == FM_ZONEEFFECT) got.push_back(sub);
    };
    // A single call reaches both FOG zones, although they stand at opposite ends of the map.
    EXPECT_TRUE(zones->SendZoneEffect("FOG"));
    EXPECT_EQ(nearFirst->CountOf(FM_ZONEEFFECT), 1u);
    EXPECT_EQ(nearSecond->CountOf(FM_ZONEEFFECT), 1u);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].AreaKind, 1);
    EXPECT_EQ(got[0].AreaRange, 5);
    EXPECT_EQ(got[0].AreaAmount, 10);

    // The return value tells whether a zone of that name was found, not whether anything was sent.
    EXPECT_TRUE(zones->SendZoneEffect("DUST")) << "kind 0 matches";
    EXPECT_EQ(nearDust->CountOf(FM_ZONEEFFECT), 0u) << "but sends nothing";
    EXPECT_FALSE(zones->SendZoneEffect("fog")) << "names match exactly";
    EXPECT_FALSE(zones->SendZoneEffect("FO"));
    // The totals are still one each, so the two failed names fired nothing, not even by a matching
    // prefix or another case.
    EXPECT_EQ(nearFirst->CountOf(FM_ZONEEFFECT) + nearSecond->CountOf(FM_ZONEEFFECT), 2u);
}

// The share of life lost travels in 16 bits: a value outside them is a fault and is held at
// the nearest bound.
TEST_F(HiddenWorld, AZoneEffectValueOutsideSixteenBitsIsAFaultAndHeldAtItsBound) {
    struct Case {
        const char* value;
        int32_t kept;
        bool fault;
    } cases[] = {{"-5", 0, true}, {"0", 0, false}, {"65535", 65535, false}, {"65536", 65535, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ClearDataFaults();
        // Loading adds to the list instead of replacing it, so the new zone is the one at the old
        // count.
        const int32_t before = zones->Count();
        zones->LoadFromBytes(MakeTable("Index", TZoneEffectList::Columns(),
                                       {FixtureRow{"1",
                                                   {{"Name", "FOG"},
                                                    {"MapID", "1"},
                                                    {"X", "40"},
                                                    {"Y", "40"},
                                                    {"Width", "5"},
                                                    {"Kind", "1"},
                                                    {"Value", c.value}}}}));
        ASSERT_EQ(zones->Count(), before + 1);
        EXPECT_EQ(static_cast<TZoneEffectObject*>(zones->At(before))->GetData().Value, c.kept);
        EXPECT_EQ(DataFaults().size(), c.fault ? 1u : 0u);
    }
    ClearDataFaults();
}

TEST_F(HiddenWorld, ADynamicObjectsScriptFiresTheZoneEffectAndThePlayerInRangeLosesLife) {
    zones->LoadFromBytes(MakeTable("Index", TZoneEffectList::Columns(),
                                   {{"1",
                                     {{"Name", "POISON"},
                                      {"MapID", "1"},
                                      {"X", "60"},
                                      {"Y", "60"},
                                      {"Width", "3"},
                                      {"Kind", "1"},
                                      {"Value", "50"}}}}));
    ASSERT_EQ(zones->Count(), 1);
    // The zone at (60, 60) has a width of 3: a player at x 62 is two cells away and inside, one at
    // x 66 is six away and outside.
    TUser* inRange = Player(1, "Near", 62, 60);
    TUser* outOfRange = Player(2, "Far", 66, 60);
    const int32_t full = inRange->Attrib->GetLife();
    // Without life to lose, the comparison below could not show any effect.
    ASSERT_GT(full, 0);
    ASSERT_EQ(outOfRange->Attrib->GetLife(), full);

    // The trigger is not placed on any map. The zone is found by name through the global list, so
    // where the script's object stands does not matter.
    TDynamicObject trigger;
    trigger.SendZoneEffectMsg("POISON");
    EXPECT_LT(inRange->Attrib->GetLife(), full);
    EXPECT_EQ(outOfRange->Attrib->GetLife(), full);
}

// --- sound objects -----------------------------------------------------------------------------

TEST_F(HiddenWorld, SoundObjectsPlayAtTheirIntervalOnTheHundredTickChecks) {
    // Checks are 100 ticks apart counted from the first one, not at round hundreds: starting at
    // 5050 the plays fall on 5050 and 5550. An interval of 250 is only noticed at the third check
    // after a play, so it becomes 300. Zero and negative intervals play at each check.
    struct Case {
        int32_t interval;
        uint32_t start;
        std::vector<uint32_t> plays;  // the first three
    } cases[] = {
        {500, 5000, {5000, 5500, 6000}},  // a server running for a while plays at once
        {500, 5050, {5050, 5550, 6050}}, {0, 5000, {5000, 5100, 5200}},
        {-20, 5000, {5000, 5100, 5200}}, {250, 5000, {5000, 5300, 5600}},  // each play falls on a check
        {1000, 300, {1000, 2000, 3000}},  // the first play waits for the tick to reach the interval
    };
    for (const Case& k : cases) {
        TSoundObj sound;
        // The sound needs its map and its data before it is started, and it is ended again before
        // it goes out of scope.
        sound.SetManagerClass(map);
        sound.Initialize("WATER", "7", 100, 100, k.interval);
        sound.StartProcess();
        std::vector<uint32_t> plays;
        // The tick advances by one so that the exact moment of a play is seen. The bound of 5000
        // ticks ends the loop even when a sound does not play at all.
        for (uint32_t t = k.start; plays.size() < 3 && t < k.start + 5000; ++t) {
            // A play is recognised by the change of LastPlayTick, so this loop needs no listener
            // on the map.
            const uint32_t before = sound.LastPlayTick;
            sound.Update(t);
            if (sound.LastPlayTick != before) plays.push_back(t);
        }
        EXPECT_EQ(plays, k.plays) << "interval " << k.interval << " from " << k.start;
        sound.EndProcess();
    }
}

TEST_F(HiddenWorld, ASoundIsHeardInViewOnlyAndTheObjectIsNeverShown) {
    sounds->LoadFromBytes(
        MakeTable("Name", TSoundObjList::Columns(),
                  {{"BROOK", {{"SoundName", "7"}, {"MapID", "1"}, {"X", "100"}, {"Y", "100"}, {"PlayInterval", "300"}}},
                   {"ELSEWHERE", {{"SoundName", "8"}, {"MapID", "5"}, {"X", "100"}, {"Y", "100"}}},
                   {"OFFGRID", {{"SoundName", "9"}, {"MapID", "1"}, {"X", "400"}, {"Y", "1"}}}}));
    ASSERT_EQ(sounds->Count(), 1) << "no map 5; (400, 1) is off the map";
    // Only the row at (400, 1) is a fault; the one on the absent map 5 is left out silently.
    EXPECT_EQ(DataFaults().size(), 1u);
    const int32_t soundId = sounds->At(0)->BasicData.Id;
    // The id comes from the range used for items, so a client could take the object for an item if
    // it were ever shown.
    EXPECT_TRUE(IsItemId(soundId));

    // The view reaches ten columns and eight rows: (110, 108) is just inside, x 111 is one column
    // too far and y 109 one row too far.
    Player(1, "Edge", 110, 108);  // the corner of the view window
    Player(2, "Beyond", 111, 100);
    Player(3, "Below", 100, 109);
    // With an interval of 300, the tick 2000 is already past the first wait, so the sound plays
    // there and again at 2300.
    for (uint32_t t = 2000; t <= 2300; t += 10) sounds->Update(t);
    EXPECT_EQ(SoundsHeard(1), (std::vector<std::string>{"7.wav", "7.wav"})) << "at 2000 and 2300";
    EXPECT_TRUE(SoundsHeard(2).empty());
    EXPECT_TRUE(SoundsHeard(3).empty());

    // A player who comes into view is shown nothing of it.
    Player(4, "Newcomer", 101, 101);
    TUser* newcomer = UserList->GetUserByName("Newcomer");
    ASSERT_NE(newcomer, nullptr);
    // The server does keep the sound in the player's view list; it is only the message to the
    // client that must be missing.
    EXPECT_TRUE(newcomer->IsInViewList(sounds->At(0)));
    // Player() would throw the login messages away, and those are the ones in which the object
    // could be shown, so this login is made directly.
    LoginAt(5, "Late", 1, 102, 102);
    for (const auto& r : Records(5)) {
        if (const auto* show = harness::As<harness::SmShow>(r)) {
            EXPECT_NE(show->Id, uint32_t(soundId));
        }
        if (const auto* item = harness::As<harness::SmShowItem>(r)) {
            EXPECT_NE(item->Id, uint32_t(soundId));
        }
    }
}

// --- mirrors -----------------------------------------------------------------------------------

struct Mirrors : HiddenWorld {
    // POND and WELL are built, while LOST is left out because map 4 does not exist. WELL has no
    // boActive value.
    Mirrors() {
        mirrors->LoadFromBytes(
            MakeTable("Index", TMirrorList::Columns(),
                      {{"1", {{"Name", "POND"}, {"X", "100"}, {"Y", "100"}, {"MapID", "1"}, {"boActive", "TRUE"}}},
                       {"2", {{"Name", "WELL"}, {"X", "150"}, {"Y", "40"}, {"MapID", "1"}}},
                       {"3", {{"Name", "LOST"}, {"X", "10"}, {"Y", "10"}, {"MapID", "4"}}}}));
    }
    // Relies on POND being the first row of the table.
    TMirrorObject* Pond() { return mirrors->MirrorAt(0); }
};

TEST_F(Mirrors, AMirrorForwardsOnlyWhatItsTwentyOneBySeventeenWindowHears) {
    ASSERT_EQ(mirrors->Count(), 2) << "no map 4";
    EXPECT_TRUE(Pond()->GetCreateData().boActive);
    // The viewer stands at (20, 20), far from the pond at (100, 100), so whatever he hears of the
    // speakers has come through the mirror.
    TUser* viewer = Player(1, "Viewer", 20, 20);
    ASSERT_TRUE(mirrors->AddViewer("POND", *viewer));
    EXPECT_EQ(Pond()->ViewerCount(), 1u);

    // The window reaches ten columns and eight rows to each side of the mirror, giving 21 by 17
    // cells. The cases stand on each edge and one cell past it.
    struct Case {
        int dx, dy;
        bool heard;
    } cases[] = {{0, 0, true},  {10, 0, true}, {-10, 0, true}, {11, 0, false}, {-11, 0, false}, {0, 8, true},
                 {0, -8, true}, {0, 9, false}, {0, -9, false}, {10, 8, true},  {10, 9, false},  {11, 8, false}};
    for (const Case& k : cases) {
        TestObject* speaker = Recorder(uint16_t(100 + k.dx), uint16_t(100 + k.dy));
        // Drops whatever the speaker's arrival and the previous case have left in the queue.
        Messages(1);
        const std::string text = "at " + std::to_string(k.dx) + "," + std::to_string(k.dy);
        SayAt(speaker, text);
        const auto heard = SaysHeard(1);
        // The count must be exactly one, so a line passed on twice would fail as well.
        EXPECT_EQ(std::count(heard.begin(), heard.end(), text), k.heard ? 1 : 0) << text;
        // The speaker is taken away so that the next case starts with an empty window again.
        RemoveObject(speaker);
        EmptyGraveyard();
    }
}

TEST_F(Mirrors, DetachingSendsTheOwnMapThenTheOwnViewAndANonViewerGetsNothing) {
    TUser* viewer = Player(1, "Viewer", 20, 20);
    // The neighbour and the monster stand close to the viewer, so his own view has something to be
    // sent again.
    Player(2, "Neighbour", 23, 21);
    TestObject* monster = Recorder(25, 20);
    Messages(1);

    EXPECT_FALSE(mirrors->RemoveViewer(*viewer)) << "watching no mirror";
    EXPECT_TRUE(Messages(1).empty());

    ASSERT_TRUE(mirrors->AddViewer("POND", *viewer));
    // The refusals leave the first attachment in place: the viewer is still watching POND when he
    // is removed below.
    EXPECT_FALSE(mirrors->AddViewer("WELL", *viewer)) << "one mirror at a time";
    EXPECT_FALSE(mirrors->AddViewer("POND", *viewer));
    EXPECT_FALSE(mirrors->AddViewer("NONE", *monster)) << "no such mirror";
    EXPECT_FALSE(Pond()->AddViewer(*monster)) << "players only";

    std::vector<uint32_t> expectedShows;
    // Taken from the server's own view list before detaching, as the standard for the messages
    // that follow.
    for (TBasicObject* o : viewer->ViewObjects()) expectedShows.push_back(uint32_t(o->BasicData.Id));
    ASSERT_GE(expectedShows.size(), 2u);

    // The viewer is found without naming the mirror, which works because he can watch only one at
    // a time.
    ASSERT_TRUE(mirrors->RemoveViewer(*viewer));
    EXPECT_EQ(Pond()->ViewerCount(), 0u);
    const auto records = Records(1);
    // The position of the map message is kept, so that the loop can check that each show comes
    // after it.
    auto newMap = std::find_if(records.begin(), records.end(),
                               [](const auto& r) { return harness::As<harness::SmNewMap>(r) != nullptr; });
    ASSERT_NE(newMap, records.end());
    std::vector<uint32_t> shows;
    for (auto it = records.begin(); it != records.end(); ++it) {
        const auto* show = harness::As<harness::SmShow>(*it);
        if (!show) continue;
        EXPECT_GT(it, newMap) << "the map comes first";
        shows.push_back(show->Id);
    }
    // The order of the shows is left open, so both lists are sorted. Comparing them whole also
    // catches an object shown twice.
    std::sort(shows.begin(), shows.end());
    std::sort(expectedShows.begin(), expectedShows.end());
    EXPECT_EQ(shows, expectedShows) << "one show per object in the own view, the own entry included";

    EXPECT_FALSE(mirrors->RemoveViewer(*viewer));
    TestObject* speaker = Recorder(101, 100);
    // The speaker stands inside the pond's window, so silence here proves that forwarding has
    // stopped.
    SayAt(speaker, "after");
    EXPECT_TRUE(SaysHeard(1).empty());
}

TEST_F(Mirrors, AViewerWhoLogsOutLeavesNoPointerBehind) {
    TUser* viewer = Player(1, "Viewer", 20, 20);
    ASSERT_TRUE(mirrors->AddViewer("POND", *viewer));
    Player(2, "Other", 22, 20);
    // The mirror keeps its viewers by itself, so logging out has to take the user off its list
    // before he is freed.
    Logout(1);
    EXPECT_EQ(Pond()->ViewerCount(), 0u);
    // The mirror hears on; a freed viewer would be touched here.
    TestObject* speaker = Recorder(101, 100);
    SayAt(speaker, "still here");
    // The speaker hears his own broadcast once, which confirms that the message really went out.
    EXPECT_EQ(speaker->CountOf(FM_SAY), 1u);

    TUser* next = Player(3, "Next", 20, 20);
    ASSERT_TRUE(mirrors->AddViewer("POND", *next));
    SayAt(speaker, "hello again");
    // Only the second line arrives: the first was spoken before this player logged in, and the
    // mirror does not repeat old lines.
    EXPECT_EQ(SaysHeard(3), (std::vector<std::string>{"hello again"}));
}

}  // namespace
