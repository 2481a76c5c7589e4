// The client message dispatch: filters, gaps, the repeat tracker, hostile bodies, the
// handlers built so far and what a failing handler leaves behind.
#include "common/PlayerFixture.h"

#include "character/uUserSub.h"
#include "common/TestSupport.h"
#include "frame/uDropCount.h"
#include "frame/uVyrString.h"
#include "gamedata/svDescription.h"
#include "harness/ClientMessages.h"
#include "platform/Cp949.h"
#include "world/ObjectIds.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

namespace {

using Bytes = harness::Body;
using namespace harness;

// A click, double-click or information box on an object or a slot of a window.
ClickData On(uint8_t window, uint8_t flags, int32_t id, uint16_t slot = 0) {
    // The id is signed in the object data but unsigned in the message, hence the cast. The last
    // two fields of the click data stay 0 in each test here.
    return {window, flags, uint32_t(id), slot, 0, 0};
}

// The start cell is the middle of the 600 by 600 map, so the few steps a test makes in any
// direction stay well inside the edges.
constexpr uint16_t kX = 300, kY = 300;

// The world every test below starts from: one map, the logged-in player Hanul and an observer
// close enough to receive what he does. PlayerWorld is a base, so it is built before map1 calls
// AddMap and still exists when the members are destroyed.
struct DispatchFixture : ::testing::Test, PlayerWorld {
    // Just one cell is blocked terrain, the one directly north of the start cell at (300, 299).
    // RefusedMovesOnlySnapBack relies on it for its direction 0 case.
    TManager* map1 = AddMap(1, 600, 600, [](int x, int y) { return uint8_t(x == kX && y == kY - 1 ? 1 : 0); });
    TUser* user = nullptr;
    TestObject* observer = nullptr;
    // Owns the test objects. AddObject hands out raw pointers, which stay good when the vector
    // grows because growth moves the unique_ptrs and not the objects.
    std::vector<std::unique_ptr<TestObject>> objects;

    // Login and the observer's arrival both produce traffic, so the queue of player 1 and the log
    // are emptied last. A test can then count from zero.
    DispatchFixture() {
        harness::CharacterSpec spec;
        spec.Name = "Hanul";
        spec.X = kX;
        spec.Y = kY;
        user = Login(1, harness::BuildCharacterRecord(spec));
        observer = AddObject(kX - 3, kY);
        // Collects spoken lines for Heard. A test that assigns its own onMessage replaces this
        // collector, and Heard then stays empty for the rest of that test.
        observer->onMessage = [this](int32_t, uint16_t msg, TBasicData&, TSubData& sub) {
            if (msg == FM_SAY) said.push_back(sub.Text);
        };
        Messages(1);
        log.Clear();
    }
    ~DispatchFixture() override {
        // The objects must leave the map before they are freed. The vector releases them after
        // this body, while the map is still alive in the base class.
        for (auto& o : objects) o->EndProcess();
    }
    TestObject* AddObject(uint16_t x, uint16_t y) {
        objects.push_back(std::make_unique<TestObject>(map1, AllocMonsterId(), x, y));
        objects.back()->StartProcess();
        return objects.back().get();
    }
    // Delivers a body to Hanul at the current tick. An empty body still gets a one-byte buffer, so
    // the handler receives a real pointer together with size 0.
    void Send(const Bytes& body) {
        // A copy of exactly the body's size, so that a read past it is the sanitizer's to see.
        auto exact = std::make_unique<uint8_t[]>(std::max<size_t>(body.size(), 1));
        std::copy(body.begin(), body.end(), exact.get());
        user->MessageProcess(exact.get(), body.size());
    }
    // The tick is absolute, not a delay. Callers who want a gap add it to CurTick() or to a saved
    // start tick.
    void SendAt(uint32_t tick, const Bytes& body) {
        TickClock::SetTicks(tick);
        Send(body);
    }
    // The lines the observer heard since the last call.
    std::vector<std::string> Heard() { return std::exchange(said, {}); }
    // Filled by the observer's callback and emptied by Heard, which leaves a fresh vector behind.
    // Each check therefore sees the lines since the previous one.
    std::vector<std::string> said;
};

// State 3 is the dead state. Window answers, keep-alives, time requests and speech still work in
// it, while a move is discarded before it reaches the tracker.
TEST_F(DispatchFixture, DeadPlayerIsHeardButDoesNotMove) {
    user->BasicData.State = 3;
    // 99 is a marker that none of the sent messages has as its kind. It is set again before the
    // move because the handled messages in between replace it; finding 99 afterwards shows that
    // the move was not tracked.
    user->RepeatLastKind = 99;
    const uint32_t now = CurTick();
    Send(WriteWindowConfirm(8, 3, 0));
    Send(WriteKeepAlive(1, int32_t(now), 3));
    Send(WriteServerTime());
    EXPECT_EQ(user->LastArrivalTicks[30], now);
    EXPECT_EQ(user->KeepAliveAnswerTick, now);
    EXPECT_EQ(user->KeepAliveAnswer[1], 1);
    EXPECT_EQ(user->KeepAliveAnswer[9], 3);
    EXPECT_EQ(Codes(Messages(1)), (std::vector<int>{82}));
    user->RepeatLastKind = 99;
    Send(WriteMove(2, kX, kY));
    EXPECT_EQ(user->RepeatLastKind, 99) << "the tracker is untouched";
    EXPECT_EQ(user->BasicData.X, kX);
    EXPECT_TRUE(Messages(1).empty()) << "no snap back for the dead";
    observer->received.clear();
    Send(WriteSay("help"));
    EXPECT_EQ(observer->CountOf(FM_SAY), 1u);
}

TEST_F(DispatchFixture, MoveBurstsAndGaps) {
    // Four moves are sent one step apart. At step 5 the fourth comes 15 ticks after the first and
    // is dropped, so three cells are gained. At step 6 it comes after 18 ticks and all four count.
    struct Case {
        uint32_t step;
        uint16_t moved;
    } cases[] = {{5, 3}, {6, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        log.Clear();
        const uint16_t x0 = user->BasicData.X;
        const uint32_t t0 = CurTick() + 100;
        // Each body is built from the player's present X, since a move from any other cell would
        // be refused for its position and not for its timing.
        for (uint32_t i = 0; i < 4; ++i) SendAt(t0 + i * c.step, WriteMove(2, user->BasicData.X, kY));
        EXPECT_EQ(user->BasicData.X - x0, c.moved);
        EXPECT_EQ(log.Count("LanCable Unplugged User Hanul"), 4u - c.moved);
        Send(WriteTurn(2));  // another kind ends the run
    }
    // A line 49 ticks after the last accepted one is dropped and does not move its entry.
    const struct {
        // Ticks count from t0. The line at 49 is dropped; if it had stored its tick, the one at 50
        // would be 1 tick late and dropped too. The one at 99 is again 49 behind the accepted line
        // at 50.
        uint32_t after;
        bool heard;
    } says[] = {{0, true}, {49, false}, {50, true}, {99, false}};
    const uint32_t t0 = CurTick() + 100;
    for (const auto& s : says) {
        observer->received.clear();
        SendAt(t0 + s.after, WriteSay("hi"));
        EXPECT_EQ(observer->CountOf(FM_SAY), s.heard ? 1u : 0u) << s.after;
    }
    EXPECT_EQ(user->LastArrivalTicks[12], t0 + 50);
}

// A client that sends moves as fast as the gate relays them writes one line and then a count
// a minute; the drops stay, and the player's other messages are still answered.
TEST_F(DispatchFixture, AMoveFloodWritesOneLineAndACountAMinute) {
    const uint32_t t0 = CurTick() + 100;
    TickClock::SetTicks(t0);
    // All 5000 moves arrive on the same tick, so the gaps add up to 0. A fresh run lets three
    // through and drops the remaining 4997.
    auto flood = [&] {
        for (int i = 0; i < 5000; ++i) Send(WriteMove(2, user->BasicData.X, kY));
    };
    flood();
    EXPECT_EQ(user->BasicData.X, kX + 3) << "the first three moves of the run";
    EXPECT_EQ(log.Count("LanCable Unplugged User Hanul"), 1u);
    Send(WriteServerTime());
    EXPECT_EQ(Codes(Messages(1)), (std::vector<int>{82})) << "still answered";
    // The time request before this ended the run, so this move is the first of a new one. The
    // flood that follows gets two more through, which makes its drops 4998 and not 4997.
    SendAt(t0 + 10, WriteMove(2, user->BasicData.X, kY));
    EXPECT_EQ(user->BasicData.X, kX + 4) << "a new run moves";
    flood();
    EXPECT_EQ(log.Lines().size(), 1u) << "the second burst of the minute is counted";

    // The minute runs from the first dropped move at t0. One tick before its end, Update must
    // write nothing; on the tick itself it writes the count.
    TickClock::SetTicks(t0 + kDropCountTicks - 1);
    user->Update(CurTick());
    EXPECT_EQ(log.Lines().size(), 1u);
    TickClock::SetTicks(t0 + kDropCountTicks);
    user->Update(CurTick());
    // 4997 moves of the first burst and 4998 of the second were dropped; the first had its line.
    EXPECT_EQ(log.Count("LanCable Unplugged User Hanul: 9994 more moves dropped in the last minute"), 1u);
    EXPECT_EQ(log.Lines().size(), 2u);

    // A count still open when the player leaves is written as he goes.
    Send(WriteServerTime());
    flood();
    // The pointer is cleared first because the player it refers to is gone after Logout.
    user = nullptr;
    Logout(1);
    EXPECT_EQ(log.Count("more moves dropped in the last minute"), 2u);
}

// Login is at tick 3 and speech at tick 20. If an entry that was never used counted as an arrival
// at tick 0, the line would seem 20 ticks late, under the 50 that speech needs, and would be
// dropped.
TEST_F(DispatchFixture, TheFirstMessagesOfAFreshServerPassTheirGaps) {
    TickClock::SetTicks(3);
    harness::CharacterSpec spec;
    spec.Name = "Early";
    spec.X = kX + 1;
    spec.Y = kY;
    TUser* early = Login(2, harness::BuildCharacterRecord(spec));
    ASSERT_NE(early, nullptr);
    TickClock::SetTicks(20);
    const Bytes say = WriteSay("hi");
    // Send speaks for Hanul, so the exact-size copy is made by hand for this second player.
    auto exact = std::make_unique<uint8_t[]>(say.size());
    std::copy(say.begin(), say.end(), exact.get());
    observer->received.clear();
    early->MessageProcess(exact.get(), say.size());
    EXPECT_EQ(observer->CountOf(FM_SAY), 1u);
    EXPECT_EQ(early->LastArrivalTicks[12], 20u);
}

// A refused move must leave position, map footprint and observers as they were, and answer with a
// single code 16 message that carries the true cell. Directions run from 0 to 7, with 0 north, 2
// east and 4 south.
TEST_F(DispatchFixture, RefusedMovesOnlySnapBack) {
    AddObject(kX + 1, kY);  // east is occupied, north is blocked terrain
    Messages(1);
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"from a wrong cell", WriteMove(4, kX, kY + 5)}, {"into an occupied cell", WriteMove(2, kX, kY)},
        {"into a blocked cell", WriteMove(0, kX, kY)},   {"direction 8", WriteMove(8, kX, kY)},
        {"direction 65535", WriteMove(65535, kX, kY)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        observer->received.clear();
        // Ten ticks between the moves keep the burst rule out of the way, since six already
        // suffice there. What is refused here is refused for its cell or direction.
        SendAt(CurTick() + 10, c.body);
        const auto sent = Messages(1);
        ASSERT_EQ(Codes(sent), std::vector<int>{16});
        EXPECT_EQ(sent[0].U16(7), kX);
        EXPECT_EQ(sent[0].U16(9), kY);
        EXPECT_EQ(user->BasicData.X, kX);
        EXPECT_EQ(user->BasicData.Y, kY);
        // The map keeps the id of the player standing on a cell. Position and footprint have to
        // agree, or other movers would find the cell free or blocked wrongly.
        EXPECT_EQ(map1->GetMaper()->GetUser(kX, kY), user->BasicData.Id);
        EXPECT_EQ(observer->CountOf(FM_MOVE), 0u);
    }
    // A good step moves the footprint and tells the sectors, with the step's own direction.
    user->BasicData.Dir = 0;
    int32_t seenDir = -1;
    observer->onMessage = [&](int32_t, uint16_t msg, TBasicData& s, TSubData&) {
        if (msg == FM_MOVE) seenDir = s.Dir;
    };
    SendAt(CurTick() + 10, WriteMove(4, kX, kY));
    EXPECT_EQ(seenDir, 4);
    EXPECT_EQ(user->BasicData.Y, kY + 1);
    EXPECT_EQ(user->BasicData.Dir, 4);
    EXPECT_EQ(map1->GetMaper()->GetUser(kX, kY), 0);
    EXPECT_EQ(map1->GetMaper()->GetUser(kX, kY + 1), user->BasicData.Id);
    EXPECT_EQ(observer->CountOf(FM_MOVE), 1u);
}

TEST_F(DispatchFixture, TurnsHitsKeysAndQuickKeys) {
    // Turn 8 and hit 9 lie outside the directions 0 to 7. The hit must not store its tick, so the
    // old entry is kept for comparison.
    const uint32_t hitBefore = user->LastArrivalTicks[13];
    SendAt(CurTick() + 100, WriteTurn(8));
    SendAt(CurTick() + 100, WriteHit(9, 0, 0, 0));
    EXPECT_EQ(observer->CountOf(FM_TURN), 0u);
    EXPECT_EQ(user->LastArrivalTicks[13], hitBefore) << "an ignored hit keeps no tick";
    SendAt(CurTick() + 100, WriteTurn(6));
    EXPECT_EQ(user->BasicData.Dir, 6);
    SendAt(CurTick() + 100, WriteHit(1, 0, 0, 0));
    EXPECT_EQ(user->BasicData.Dir, 1);
    // One of the two comes from the turn to 6, the other from the hit, which turns the player to 1
    // because he faced elsewhere.
    EXPECT_EQ(observer->CountOf(FM_TURN), 2u);
    EXPECT_TRUE(Messages(1).empty()) << "turns are not told to the own client";

    // Key 113 switches between states 0 and 1 and drops the target on the way back. Key 114 leads
    // from 0 to 2 and drops it too. State 6 ignores both keys, and key 65 clears the target in
    // state 0 but not in state 2.
    const struct {
        uint8_t stateBefore;
        uint16_t key;
        uint8_t stateAfter;
        bool targetCleared;
    } keys[] = {{0, 113, 1, false}, {1, 113, 0, true}, {0, 114, 2, true}, {6, 113, 6, false},
                {6, 114, 6, false}, {0, 115, 0, true}, {0, 65, 0, true},  {2, 65, 2, false}};
    for (const auto& k : keys) {
        SCOPED_TRACE(::testing::Message() << int(k.stateBefore) << " key " << k.key);
        // State and target are set afresh for each row, so no row depends on what the previous key
        // did.
        user->BasicData.State = k.stateBefore;
        user->TargetId = 10011;
        observer->received.clear();
        SendAt(CurTick() + 30, WriteKeyDown(k.key));
        EXPECT_EQ(user->BasicData.State, k.stateAfter);
        EXPECT_EQ(user->TargetId, k.targetCleared ? 0 : 10011);
        EXPECT_EQ(observer->CountOf(FM_MOTION), k.key == 115 ? 1u : 0u);
    }

    Messages(1);  // the key presses' own appearance changes
    user->QuickKeys = {1, 2, 3, 4, 5, 6, 7, 8};
    // These rows build on each other. Slot 8 and value 151 are out of range and change nothing;
    // 150 is the highest value taken. Putting 2 into slot 7 empties slot 1, which held it, as a
    // value may sit in one slot at a time.
    const struct {
        uint8_t slot, value;
        std::array<uint8_t, 8> after;
    } quick[] = {{8, 9, {1, 2, 3, 4, 5, 6, 7, 8}},
                 {0, 151, {1, 2, 3, 4, 5, 6, 7, 8}},
                 {0, 150, {150, 2, 3, 4, 5, 6, 7, 8}},
                 {7, 2, {150, 0, 3, 4, 5, 6, 7, 2}}};
    for (const auto& q : quick) {
        Send(WriteSetQuickKey(q.slot, q.value));
        EXPECT_EQ(user->QuickKeys, q.after) << int(q.slot) << " " << int(q.value);
    }
    EXPECT_TRUE(Messages(1).empty()) << "quick keys are not answered";
}

TEST_F(DispatchFixture, KindsOutsideTheTableCountForTheTracker) {
    // Kind 9 goes first because the tracker starts at 0: a leading kind 0 would look like a repeat
    // of a message that was not sent, and its count would be one too high.
    for (uint8_t kind : {uint8_t(9), uint8_t(0), uint8_t(14), uint8_t(51), uint8_t(255)}) {
        SCOPED_TRACE(int(kind));
        // The first message of a kind starts the run with count 0 and sum 0. The next two each add
        // one repeat and a gap of 2 ticks, giving a count of 2 and a sum of 4.
        for (int i = 0; i < 3; ++i) SendAt(CurTick() + 2, RawBody(kind).Take());
        EXPECT_EQ(user->RepeatLastKind, kind);
        EXPECT_EQ(user->RepeatCount, 2u);
        EXPECT_EQ(user->RepeatGapSum, 4u);
        EXPECT_EQ(user->LastMessageTick, CurTick());
    }
    EXPECT_TRUE(Messages(1).empty());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(DispatchFixture, HostileBodiesAreDroppedWithOneLine) {
    // The whole length of each kind with a body, the kind byte included.
    std::array<size_t, 256> layout;
    // A kind without a listed length counts as one byte, the kind itself. It cannot be cut short,
    // so the loop below sends nothing for it.
    layout.fill(1);
    const std::pair<uint8_t, size_t> fixed[] = {{10, 3},  {11, 7},  {12, 3},  {13, 11}, {19, 3}, {20, 13}, {21, 13},
                                                {22, 23}, {26, 26}, {27, 14}, {29, 41}, {30, 4}, {35, 58}, {36, 13},
                                                {39, 3},  {40, 11}, {41, 3},  {42, 13}, {43, 3}};
    // Each listed kind is sent twice, once as its bare kind byte and once a single byte short of
    // its full length. Kind 22 with length 23, for instance, is sent with 1 and with 22 bytes.
    for (const auto& [kind, n] : fixed) layout[kind] = n;
    const uint32_t lastTick = user->LastMessageTick;
    const std::array<uint32_t, 256> arrivals = user->LastArrivalTicks;
    const uint32_t first = CurTick();
    Send({});
    for (int kind = 0; kind < 256; ++kind) {
        for (size_t n : {size_t(1), layout[size_t(kind)] - 1}) {
            if (n == 0 || n >= layout[size_t(kind)]) continue;
            Bytes body(n, 0x7F);
            body[0] = uint8_t(kind);
            SendAt(CurTick() + 100, body);
        }
    }
    EXPECT_EQ(user->LastMessageTick, lastTick) << "a dropped body never arrived";
    EXPECT_EQ(user->RepeatLastKind, 0);
    EXPECT_EQ(user->LastArrivalTicks, arrivals);
    // One line a minute: the drops between are counted.
    EXPECT_EQ(log.Count("malformed client message dropped"), 1u + TickElapsed(CurTick(), first) / kDropCountTicks);

    // Word strings end inside the body; the body holds at most 4096 bytes.
    const struct {
        // The text follows a two-byte length at the given place. For kind 12, 1 + 2 + 4093 is
        // exactly 4096 and fits, while 4094 ends one byte outside. For kind 26, 24 + 2 + 4070 fits
        // in the same way.
        uint8_t kind;
        size_t at;
        uint16_t length;
        bool handled;
    } strings[] = {{12, 1, 4093, true},  {12, 1, 4094, false},  {12, 1, 65535, false},
                   {26, 24, 4070, true}, {26, 24, 4071, false}, {41, 1, 4094, false}};
    for (const auto& w : strings) {
        SCOPED_TRACE(::testing::Message() << int(w.kind) << " " << w.length);
        Bytes body(4096, 'a');
        body[0] = w.kind;
        // The length is written low byte first.
        body[w.at] = uint8_t(w.length);
        body[w.at + 1] = uint8_t(w.length >> 8);
        SendAt(CurTick() + 100, body);
        // The tick has just advanced by 100, so an older entry cannot equal it. Equality means
        // that this very body was handled.
        EXPECT_EQ(user->LastArrivalTicks[w.kind] == CurTick(), w.handled);
    }
    // Of the three kind 12 bodies one was handled, and its 4093 letters were cut to 88 before they
    // were spoken.
    EXPECT_EQ(Heard(), std::vector<std::string>{"Hanul: " + std::string(88, 'a')});
    Messages(1);  // the speaker hears its own line
    const uint32_t handled = user->LastMessageTick;
    // Every byte is 12, so the length field reads 0x0C0C, or 3084, and the text would fit. The
    // total size alone is what makes this body refused.
    SendAt(CurTick() + 100, Bytes(4097, 12));
    EXPECT_EQ(user->LastMessageTick, handled) << "longer than any body";
    EXPECT_TRUE(Messages(1).empty());
}

// The line of a dropped body names its kind, or gives the number of a kind the table lacks.
TEST_F(DispatchFixture, ADroppedBodysLineNamesItsKind) {
    // Without a kind byte the number is -1. Kind 22 is in the table and shows its name; 99 is not
    // and shows its number. It is dropped here for its size, as an unknown kind of acceptable size
    // is not malformed.
    const struct {
        Bytes body;
        const char* line;
    } cases[] = {{{}, "kind -1, 0 bytes"},
                 {Bytes(5, 22), "kind CM_DRAGDROP, 5 bytes"},
                 {Bytes(4097, 99), "kind 99, 4097 bytes"}};
    for (const auto& c : cases) {
        log.Clear();
        // A full minute lies between the cases, so each drop gets its own line instead of joining
        // the count of the one before.
        SendAt(CurTick() + kDropCountTicks, c.body);
        EXPECT_EQ(log.Count(std::string("TUser(Hanul) malformed client message dropped: ") + c.line), 1u) << c.line;
    }
}

// A client that logs in again and again is a new player each time: the line is folded across
// players, one line and then a count a minute.
TEST_F(DispatchFixture, DroppedBodiesOfManyLoginsWriteOneLineAndACount) {
    const uint32_t start = CurTick();
    for (uint32_t i = 0; i < 20; ++i) {
        // The twenty logins span 19 * 30 = 570 ticks, all inside one minute. Bot0 gets the line
        // and the other 19 are counted.
        TickClock::SetTicks(start + i * 30);
        TUser* bot = LoginAt(100 + i, "Bot" + std::to_string(i), 1, uint16_t(kX + 5), kY);
        ASSERT_NE(bot, nullptr) << i;
        const uint8_t shortBody[] = {22, 0};
        bot->MessageProcess(shortBody, sizeof shortBody);
        Logout(100 + i);
    }
    EXPECT_EQ(log.Count("malformed client message dropped"), 1u);
    EXPECT_EQ(log.Count("TUser(Bot0) malformed client message dropped: kind CM_DRAGDROP, 2 bytes"), 1u);
    // This count belongs to the player list, not to a single player, so it survives each Logout
    // and is written by the list's Update.
    users->Update(start + kDropCountTicks - 1);
    EXPECT_EQ(log.Count("more malformed client messages dropped"), 0u) << "the minute is not over";
    users->Update(start + kDropCountTicks);
    EXPECT_EQ(log.Count("19 more malformed client messages dropped in the last minute"), 1u);
    // After a quiet minute the next drop has its own line again.
    SendAt(start + 3 * kDropCountTicks, Bytes(1, 22));
    EXPECT_EQ(log.Count("TUser(Hanul) malformed client message dropped"), 1u);
    // Still one: a minute without further drops writes no count.
    EXPECT_EQ(log.Count("more malformed client messages dropped"), 1u);
}

// CutChatLine ends a line at the first carriage return or line feed, or after 88 characters,
// whichever comes first. SplitChatWords yields sixteen words, with empty ones for doubled blanks
// and for places left over.
TEST_F(DispatchFixture, ChatLineCutsWordsAndPlainSpeech) {
    const struct {
        std::string line, cut;
    } cuts[] = {{std::string(100, 'x'), std::string(88, 'x')},
                {"abc\rdef", "abc"},
                {"abc\ndef\rghi", "abc"},
                {std::string(87, 'y') + "\r", std::string(87, 'y')},
                {std::string(88, 'z') + "\r", std::string(88, 'z')},
                {"\r\n", ""}};
    for (const auto& c : cuts) EXPECT_EQ(CutChatLine(c.line), c.cut);

    const struct {
        std::string line;
        std::vector<std::string> words;
    } splits[] = {{"a  b", {"a", "", "b"}},
                  {"@move  1 2 ", {"@move", "", "1", "2"}},
                  {"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18",
                   {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16"}}};
    for (const auto& c : splits) {
        auto words = SplitChatWords(c.line);
        std::vector<std::string> expected = c.words;
        // The result has a fixed sixteen places, so the expected list is filled up with empty
        // words. In the last case words 17 and 18 are left out.
        expected.resize(16);
        EXPECT_EQ(std::vector<std::string>(words.begin(), words.end()), expected) << c.line;
    }

    // A line that starts with one of the command or shout signs is not plain speech, so the
    // observer hears nothing. Neither does he for a line that is empty after the cut, such as one
    // beginning with a carriage return.
    const struct {
        std::string line;
        std::vector<std::string> heard;
    } lines[] = {{"hello there", {"Hanul: hello there"}},
                 {"abc\rdef", {"Hanul: abc"}},
                 {"\rabc", {}},
                 {"", {}},
                 {"!shout", {}},
                 {"#notice", {}},
                 {"/WHO", {}},
                 {"@command", {}}};
    for (const auto& l : lines) {
        // Fifty ticks is the smallest gap at which speech is accepted, so silence here comes from
        // the text and not from the timing.
        SendAt(CurTick() + 50, WriteSay(l.line));
        EXPECT_EQ(Heard(), l.heard) << l.line;
    }
    user->boMaySay = 0;
    SendAt(CurTick() + 50, WriteSay("quiet"));
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(user->LastArrivalTicks[12], CurTick()) << "the tick is stored all the same";
}

TEST_F(DispatchFixture, ClickShowsTheObjectsTextAndDoubleClickTargets) {
    SetFixedText(observer->BasicData.ViewName, "Guard");
    SendAt(CurTick() + 30, WriteClick(On(3, 0, observer->BasicData.Id)));
    auto sent = Messages(1);
    ASSERT_EQ(Codes(sent), std::vector<int>{4});
    EXPECT_EQ(sent[0].WordString(5), "Guard");
    // Window 3 is the one that means an object in the field. The other windows with the same id,
    // and window 3 with id 0, must neither answer nor reach the object.
    for (uint8_t window : {1, 2, 4, 6, 99}) SendAt(CurTick() + 30, WriteClick(On(window, 0, observer->BasicData.Id)));
    SendAt(CurTick() + 30, WriteClick(On(3, 0, 0)));
    EXPECT_TRUE(Messages(1).empty());
    EXPECT_EQ(observer->CountOf(FM_CLICK), 1u);

    // The last digit of an id tells its class: 0 a player, 1 a monster, 2 an item, 5 a dynamic
    // object. An id of 0 therefore counts as a player's, which one of the war cases uses.
    constexpr int32_t P = 10010, P2 = 10020, M = 10011, M2 = 10021, I = 10012, D = 10015;
    // Bit 1 is tried before bit 4 and ends the choice: flags 5 on a player give no target, though
    // 4 alone would take him. In state 1 a target of the same class as the previous or current one
    // is taken even without bits; otherwise the bits decide.
    const struct {
        const char* what;
        uint8_t state, flags;
        int32_t target, prev, current, after;
    } cases[] = {
        {"nothing clicked", 1, 5, 0, M, 0, 0},
        {"an item is a pick-up", 0, 1, I, 0, 0, 0},
        {"bit 1 takes a monster", 0, 1, M, 0, 0, M},
        {"bit 1 takes a dynamic object", 0, 1, D, 0, 0, D},
        {"bit 1 leaves a player", 0, 1, P, 0, 0, 0},
        {"bit 1 ends the rules", 0, 5, P, 0, 0, 0},
        {"bit 4 takes a player", 0, 4, P, 0, 0, P},
        {"bit 4 leaves a monster", 0, 4, M, 0, 0, 0},
        {"no bits", 0, 0, M, 0, 0, 0},
        {"war: the current target stays", 1, 4, P, 0, P, P},
        {"war: like the previous target", 1, 0, M2, M, 0, M2},
        {"war: like the current target", 1, 0, P2, M, P, P2},
        {"war: an empty target is a player's", 1, 0, P, M, 0, P},
        {"war: unlike both, by the bits", 1, 1, D, M, P, D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        user->BasicData.State = c.state;
        user->TargetId = c.current;
        user->PrevTargetId = c.prev;
        SendAt(CurTick() + 30, WriteDblClick(On(3, c.flags, c.target)));
        EXPECT_EQ(user->TargetId, c.after);
    }
    observer->received.clear();
    user->BasicData.State = 0;
    // The rows above use ids without an object behind them. This one uses the observer, whose
    // monster id is taken by bit 1, and shows that the double-click also reaches the object.
    SendAt(CurTick() + 30, WriteDblClick(On(3, 1, observer->BasicData.Id)));
    EXPECT_EQ(observer->CountOf(FM_DBLCLICK), 1u);
    EXPECT_EQ(user->TargetId, observer->BasicData.Id);
}

// While an open window locks the inventory, a click that would run the object's click script
// is refused with a text and reaches nothing; a click on an object without one goes on.
TEST_F(DispatchFixture, AClickScriptWaitsTillTheWindowThatLocksTheInventoryIsClosed) {
    // The seam is shared by the whole process, so the old functions are kept and put back at the
    // end. Otherwise later tests would see this fake script.
    const TWorldScriptSeam saved = WorldScriptSeam();
    // Pretends that every script with a nonzero number has a left-click function and no other. The
    // teacher with script 8 thus has one, while the observer, who was given no script, does not.
    WorldScriptSeam().checkFunction = [](int32_t script, std::string_view name) {
        return name == "OnLeftClick" ? script : 0;
    };
    TestObject* teacher = AddObject(kX + 2, kY);
    teacher->SetScript(8);
    Messages(1);
    // Returns what the player was told and empties his queue, so each click is judged alone.
    const auto click = [&](const TestObject* o) {
        SendAt(CurTick() + 30, WriteClick(On(3, 0, o->BasicData.Id)));
        return Messages(1);
    };
    user->HaveItem->SetLocked(true);
    auto sent = click(teacher);
    ASSERT_EQ(Codes(sent), std::vector<int>{4});
    EXPECT_EQ(sent[0].WordString(5), K("먼저 현재 열려진 창을 닫아주세요"));
    EXPECT_EQ(teacher->CountOf(FM_CLICK), 0u);
    click(observer);
    EXPECT_EQ(observer->CountOf(FM_CLICK), 1u) << "no script, no refusal";
    user->HaveItem->SetLocked(false);
    click(teacher);
    EXPECT_EQ(teacher->CountOf(FM_CLICK), 1u);
    WorldScriptSeam() = saved;
}

// A click on an inventory item tells its description in style 0; an empty slot tells nothing.
TEST_F(DispatchFixture, ClickOnAnInventoryItemTellsItsDescription) {
    TItemData item;
    item.Name.Set("Knife");
    item.ViewName.Set("Short knife");
    item.Count = 1;
    item.Durability = item.CurDurability = 7;
    ASSERT_TRUE(user->HaveItem->AddItemAt(3, item));
    Messages(1);
    // Window 1 is the inventory. The object id is 0 there, since the slot alone picks the item.
    auto click = [&](uint16_t slot) { return WriteClick(On(1, 0, 0, slot)); };
    SendAt(CurTick() + 30, click(3));
    const auto sent = Messages(1);
    ASSERT_EQ(Codes(sent), std::vector<int>{4});
    EXPECT_EQ(sent[0].WordString(5), GetItemDataInfo(item));
    // The two colours stand at bytes 1 and 3 of the message, before the text at byte 5, and must
    // be those of style 0.
    uint16_t fore = 0, back = 0;
    ChatStyleColors(0, fore, back);
    EXPECT_EQ(sent[0].U16(1), fore);
    EXPECT_EQ(sent[0].U16(3), back);
    for (uint16_t slot : {uint16_t(0), uint16_t(29), uint16_t(30), uint16_t(65535)})
        SendAt(CurTick() + 30, click(slot));
    EXPECT_TRUE(Messages(1).empty());
}

// A player who starts right after the server did may shout at once.
TEST_F(DispatchFixture, TheFirstShoutAfterAStartIsHeard) {
    TickClock::SetTicks(3);
    TUser* early = LoginAt(2, "Early", 1, kX + 1, kY);
    ASSERT_NE(early, nullptr);
    Messages(1);
    // The second login sends messages to both players, so both queues are emptied before the shout
    // is judged.
    Messages(2);
    TickClock::SetTicks(20);
    const Bytes say = WriteSay("!!hi");
    early->MessageProcess(say.data(), say.size());
    // The shout at tick 20 passes although the server is younger than a shout's gap may be. The
    // stored tick then starts the gap for the next one.
    EXPECT_EQ(early->LastShoutTick, 20u);
    const auto sent = Messages(1);
    ASSERT_EQ(Codes(sent), std::vector<int>{4});
    EXPECT_EQ(sent[0].WordString(5), "{Early} : hi");
}

// The dead do not turn, whoever asks.
TEST_F(DispatchFixture, ADeadPlayerDoesNotTurn) {
    user->BasicData.Dir = 4;
    user->BasicData.State = 3;
    observer->received.clear();
    // With true as the second argument the own client is told as well, by a code 15 message. Turns
    // the client sends itself get no such answer. For the dead, neither the direction nor any
    // message may result.
    user->CommandTurn(6, true);
    EXPECT_EQ(user->BasicData.Dir, 4);
    EXPECT_EQ(observer->CountOf(FM_TURN), 0u);
    EXPECT_TRUE(Messages(1).empty());
    user->BasicData.State = 0;
    user->CommandTurn(6, true);
    EXPECT_EQ(user->BasicData.Dir, 6);
    EXPECT_EQ(observer->CountOf(FM_TURN), 1u);
    EXPECT_EQ(Codes(Messages(1)), std::vector<int>{15});
}

TEST_F(DispatchFixture, LockPasswordOnlyAsTheAnswerAsked) {
    const std::string unlocked = TranslateText(K("비밀번호를 해제하였습니다"));
    // Keeps just the text messages, because the password question itself also goes to this client.
    // Reading them empties the queue, so each call covers the answers since the last.
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& m : Messages(1))
            if (m.Code() == 4) out.push_back(m.WordString(5));
        return out;
    };
    // Not asked: nothing changes, nothing is answered.
    Send(WritePassword("1234", 3));
    EXPECT_TRUE(user->LockPassword.empty());
    // The question is of kind 3 and the first answer of kind 4. That mismatch neither sets a
    // password nor uses up the question, as the next answer of kind 3 is still taken.
    user->SendPasswordInput(3);
    Send(WritePassword("1234", 4));
    // The asked kind: the first eight characters are taken.
    Send(RawBody(cm::Password).Bytes("123456789").U8(3).Take());
    EXPECT_EQ(user->LockPassword, "12345678");
    Send(WritePassword("5555", 3));
    EXPECT_EQ(user->LockPassword, "12345678") << "one answer a question";
    EXPECT_EQ(texts().size(), 1u);
    user->SendPasswordInput(4);
    Send(WritePassword("12345678", 4));
    EXPECT_EQ(texts(), std::vector<std::string>{unlocked});
    EXPECT_TRUE(user->LockPassword.empty());
    Send(WritePassword("12345678", 4));
    EXPECT_TRUE(texts().empty());

    // Three wrong clearing answers end clearing until the next login.
    user->LockPassword = "2468";
    for (int i = 0; i < 3; ++i) {
        // Each answer needs its own question, since an answer uses up the one it belongs to.
        user->SendPasswordInput(4);
        Send(WritePassword("1111", 4));
    }
    EXPECT_EQ(log.Count("TUser(Hanul) lock password: 3 wrong answers"), 1u);
    // The right password now fails as well and the lock stays. Four rounds leave three texts in
    // all, one for each wrong answer.
    user->SendPasswordInput(4);
    Send(WritePassword("2468", 4));
    EXPECT_EQ(user->LockPassword, "2468");
    EXPECT_EQ(texts().size(), 3u);
}

TEST(GuildMagicRequest, NameLengthIsClampedToItsField) {
    Bytes body(58, 0);
    body[0] = 35;
    // The name length claims 255 while the field holds 20 bytes, from 3 to 22. Without the clamp
    // the name would run on into the type and the figures.
    body[2] = 255;
    for (size_t i = 3; i < 23; ++i) body[i] = uint8_t('a' + i - 3);
    body[23] = 7;
    body[24] = 0x34;
    body[25] = 0x12;
    body[57] = 0x99;
    TGuildMagicRequest r;
    ASSERT_TRUE(ReadGuildMagicRequest(body.data(), body.size(), r));
    EXPECT_EQ(r.Name, "abcdefghijklmnopqrst");
    EXPECT_EQ(r.MagicType, 7);
    EXPECT_EQ(r.Figures[0], 0x1234);
    // Figures are two bytes each, low byte first, from byte 24. The last of the seventeen lies at
    // 24 + 2 * 16 = 56, so 0x00 and 0x99 read as 0x9900 and end exactly at the body's 58 bytes.
    EXPECT_EQ(r.Figures[16], 0x9900);
    EXPECT_FALSE(ReadGuildMagicRequest(body.data(), 57, r));
}

TEST(ClientMessageDump, OnlyTheMessageAndNoPassword) {
    const Bytes password = WritePassword("87654321", 4);
    const auto dump = ClientMessageDump(password.data(), password.size());
    // The dump is a two-byte size followed by room for the largest body, 2 + 4096 bytes. The size
    // is 11, the kind 40 is at 2, the nine password bytes at 3 to 11 are zero and the question's
    // kind is at 12.
    Bytes expected(4098, 0);
    expected[0] = 11;
    expected[2] = 40;
    expected[12] = 4;
    EXPECT_EQ(Bytes(dump.begin(), dump.end()), expected);
    // The same sort of digits in a spoken line stay readable: blanking goes by the message's kind,
    // not by what the text looks like.
    const Bytes say = WriteSay("12345678");
    const auto plain = ClientMessageDump(say.data(), say.size());
    EXPECT_EQ(Bytes(plain.begin() + 2, plain.begin() + 2 + long(say.size())), say);
}

// A player whose own hearing fails: every line it says throws inside the handler.
class DeafUser : public TUser {
public:
    int32_t FieldProc(int32_t receiver, uint16_t msg, TBasicData& s, TSubData& sub) override {
        // Speech fails and everything else goes to the base class, so the player can still turn
        // after the failures.
        if (msg == FM_SAY) throw std::runtime_error("hearing failed");
        return TUser::FieldProc(receiver, msg, s, sub);
    }
};

TEST_F(DispatchFixture, AThrowingHandlerIsLoggedAndDumpedWithinLimits) {
    testsupport::TempDir dir(true);
    // The limit on dumps is kept outside the player and outlasts a test. It is reset at the start
    // to get a full set, and at the end so that the next test is not refused one.
    ResetDumpWriter();
    // Login would create an ordinary player, so this one is put together by hand. The connector is
    // declared first and is therefore destroyed after the player that points to it.
    TConnector connector{*connectors, 0, 77};
    DeafUser deaf;
    deaf.Connector = &connector;
    deaf.SetManagerClass(map1);
    deaf.InitialLayer("Doyun");
    deaf.StartProcess();
    const Bytes say = WriteSay("boom");
    for (int i = 0; i < 5; ++i) {
        // Without these 50 ticks the speech gap would drop the later lines before they reach the
        // throwing code, and fewer than five failures would be logged.
        TickClock::Advance(50);
        deaf.MessageProcess(say.data(), say.size());
    }
    EXPECT_EQ(log.Count("TUser(Doyun).MessageProcess () failed"), 5u);
    // The player goes on: the next message is handled.
    const Bytes turn = WriteTurn(5);
    deaf.MessageProcess(turn.data(), turn.size());
    EXPECT_EQ(deaf.BasicData.Dir, 5);
    ASSERT_TRUE(dir.Exists("DUMP0.BIN"));
    const std::string message = dir.Read("DUMP0.BIN");
    ASSERT_EQ(message.size(), 4098u);
    // The size is 7: one byte for the kind, two for the text length and four for the word itself.
    // The bytes behind it must be zero, so nothing else from memory gets into the file.
    EXPECT_EQ(message.substr(0, 2 + say.size()), std::string("\x07\x00", 2) + std::string(say.begin(), say.end()));
    EXPECT_EQ(message.find_first_not_of('\0', 2 + say.size()), std::string::npos);
    EXPECT_EQ(dir.Read("DUMP1.BIN").size(), 210u);
    EXPECT_EQ(dir.Read("DUMP2.BIN"), std::string("\x01\x00\x00\x00", 4));
    int files = 0;
    for (int n = 0; n < 20; ++n) files += dir.Exists("DUMP" + std::to_string(n) + ".BIN");
    EXPECT_EQ(files, 3) << "the first failure's set; the others within the minute are refused";
    // The player leaves the map before he goes out of scope, or the map would keep a reference to
    // a destroyed object.
    deaf.EndProcess();
    ResetDumpWriter();
}

}  // namespace
