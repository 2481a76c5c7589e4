// Items and the chat line in the real server binary: Sojin and Bora stand side by side in the
// market square of the demo town. Sojin takes her robe off and puts it on again (Bora sees her
// change), drinks a potion, swaps two slots, drops money too far and then near enough to be
// asked a count, cancels it and walks on, then drops 30 of it; she asks where she is, shouts
// and asks who is on. At logout both records hold what they came with, less the potion she
// drank and the money on the ground.
//
// Then the two exchange 100 gold for a potion, with repeated OKs, a cancel and Bora leaving
// in the middle of an exchange; Sojin's login is refused while the database has not answered
// for her last record. The saved records differ from the start by exactly that exchange.
#include "charactere2e/BotSteps.h"
#include "harness/Bot.h"
#include "harness/CharacterRecord.h"
#include "harness/ClientMessages.h"
#include "harness/FakeGate.h"
#include "harness/ItemLedger.h"
#include "harness/ServerLauncher.h"
#include "harness/ServerMessages.h"
#include "platform/Cp949.h"
#include "player/uDBRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace sm = harness::sm;
namespace cm = harness::cm;
using steps::AsRecord;
using steps::CodesSince;
using steps::Drag;
using steps::HeardSince;
using steps::Since;
using steps::Standing;
using steps::WaitFor;
using steps::WaitForLine;

namespace {

constexpr uint8_t kWindowItems = 1, kWindowWears = 2, kWindowScreen = 3;
constexpr uint8_t kGateToAll = 5;
constexpr uint32_t kCountRequestDrop = 2, kCountRequestOffer = 15;
constexpr uint8_t kWindowExchange = 6;
// The kit of the demo characters, slot by slot (harness::DemoCharacter).
constexpr uint16_t kGoldSlot = 0, kHerbSlot = 1, kPassSlot = 2, kTalismanSlot = 3, kFirstFreeSlot = 7;
constexpr uint16_t kRobeWearSlot = 2;

harness::ClickData ItemClick(uint16_t slot) {
    harness::ClickData c;
    c.Window = kWindowItems;
    c.Slot = slot;
    return c;
}

// The demo server with its fake database and one gate, Sojin and Bora logged in side by side
// (Sojin's life as asked); a failed run shows the server's log. Messages of one kind closer
// than their gap are dropped: every Send waits 60 ticks after the one before it, pumping
// meanwhile. The gaps count from tick 0 and the server's ticks have only just begun, so the
// first waits a second.
struct TwoInTown {
    harness::ServerLauncher server;
    harness::FakeGate gate;
    harness::BotNet net;
    harness::Bot* sojin = nullptr;
    harness::Bot* bora = nullptr;
    harness::FullCharacter sojinIn, boraIn;
    std::chrono::steady_clock::time_point lastSend;

    ~TwoInTown() {
        if (!::testing::Test::HasFailure()) return;
        server.Stop();
        if (server.Dir().Exists("QVDZelk.LOG")) std::cerr << server.Dir().Read("QVDZelk.LOG");
    }
    harness::FakeDbServer& Db() { return *server.Db(); }
    void Start(int32_t sojinLife) {
        ASSERT_TRUE(server.Started());
        ASSERT_TRUE(server.Until([&] { return Db().Hellos() == 1; }));
        gate.Idle = server.Idle();
        ASSERT_TRUE(gate.Connect(server.GatePort()));
        sojin = &net.AddBot(gate, 1);
        bora = &net.AddBot(gate, 2);
        sojin->RecordLimit = bora->RecordLimit = size_t(1) << 20;
        sojinIn = Standing("Sojin", sojinLife);
        boraIn = Standing("Bora", 2100);
        sojin->Login(sojinIn);
        ASSERT_TRUE(sojin->WaitInGame(10s));
        bora->Login(boraIn);
        ASSERT_TRUE(bora->WaitInGame(10s));
        ASSERT_TRUE(net.WaitUntil([&] { return sojin->Sees(bora->ObjectId()) && bora->Sees(sojin->ObjectId()); }, 10s));
        lastSend = std::chrono::steady_clock::now() + 400ms;
    }
    void Send(harness::Bot& bot, const harness::Body& body) {
        const auto due = lastSend + 600ms;
        net.WaitUntil([&] { return std::chrono::steady_clock::now() >= due; }, 2s);
        bot.Send(body);
        lastSend = std::chrono::steady_clock::now();
    }
};

TEST(ItemServer, DragsUseCountWindowAndChatLineOfTwoPlayers) {
    TwoInTown town;
    // Sojin's life at half of her maximum, so that a potion has room.
    ASSERT_NO_FATAL_FAILURE(town.Start(1100));
    harness::FakeDbServer& db = town.Db();
    harness::FakeGate& gate = town.gate;
    harness::BotNet& net = town.net;
    harness::Bot& sojin = *town.sojin;
    harness::Bot& bora = *town.bora;
    const harness::FullCharacter &sojinIn = town.sojinIn, &boraIn = town.boraIn;
    const auto send = [&](harness::Bot& bot, const harness::Body& body) { town.Send(bot, body); };
    ASSERT_TRUE(net.WaitUntil([&] { return Since<harness::SmHaveItem>(sojin, 0, sm::HaveItem).size() >= 30; }, 10s));
    const auto firstValues = Since<harness::SmAttribValues>(sojin, 0, sm::AttribValues);
    ASSERT_FALSE(firstValues.empty());
    EXPECT_EQ(firstValues.front().Life * 2, firstValues.front().MaxLife) << "life starts at half";

    const std::string robe = Cp949FromUtf8("무명옷");

    // The robe off into the first free slot: the worn slot is told empty, the inventory slot
    // holds it, and Bora sees Sojin's new look.
    {
        SCOPED_TRACE("robe off");
        const size_t s = sojin.Records().size(), b = bora.Records().size();
        send(sojin, harness::WriteDragDrop(Drag(kWindowWears, kWindowItems, kRobeWearSlot, kFirstFreeSlot)));
        const auto worn = WaitFor<harness::SmWearItem>(net, sojin, s, sm::WearItem);
        const auto have = WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem);
        ASSERT_TRUE(worn && have) << CodesSince(sojin, s);
        EXPECT_EQ(worn->Slot, kRobeWearSlot);
        EXPECT_EQ(worn->ViewName, "");
        EXPECT_EQ(have->Slot, kFirstFreeSlot);
        EXPECT_EQ(have->ViewName, robe);
        EXPECT_EQ(have->Count, 1u);
        const uint32_t id = sojin.ObjectId();
        EXPECT_TRUE(WaitFor<harness::SmChangeFeature>(net, bora, b, sm::ChangeFeature, [&](const auto& f) {
            return f.Id == id;
        })) << CodesSince(bora, b);
    }

    // A double-click on it puts it on again and empties the slot.
    {
        SCOPED_TRACE("robe on");
        const size_t s = sojin.Records().size();
        send(sojin, harness::WriteDblClick(ItemClick(kFirstFreeSlot)));
        const auto worn = WaitFor<harness::SmWearItem>(net, sojin, s, sm::WearItem);
        const auto have = WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem);
        ASSERT_TRUE(worn && have) << CodesSince(sojin, s);
        EXPECT_EQ(worn->Slot, kRobeWearSlot);
        EXPECT_EQ(worn->ViewName, robe);
        EXPECT_EQ(have->Slot, kFirstFreeSlot);
        EXPECT_EQ(have->ViewName, "");
        EXPECT_EQ(have->Count, 0u);
    }

    // A potion: the use is told, one piece leaves the stack, and a later attribute report
    // shows the potion's 300 life.
    {
        SCOPED_TRACE("potion");
        const auto before = Since<harness::SmAttribValues>(sojin, 0, sm::AttribValues);
        ASSERT_FALSE(before.empty());
        const int lifeBefore = before.back().Life;
        const size_t s = sojin.Records().size();
        send(sojin, harness::WriteDblClick(ItemClick(kHerbSlot)));
        const std::string drunk = Cp949FromUtf8("을 복용했습니다.");
        const auto told = WaitFor<harness::SmText>(net, sojin, s, sm::EventText, [&](const auto& t) {
            return t.Text.size() > drunk.size() &&
                   t.Text.compare(t.Text.size() - drunk.size(), drunk.size(), drunk) == 0;
        });
        const auto have = WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem);
        ASSERT_TRUE(told && have) << CodesSince(sojin, s);
        EXPECT_EQ(have->Slot, kHerbSlot);
        EXPECT_EQ(have->Count, 4u);
        EXPECT_TRUE(WaitFor<harness::SmAttribValues>(
            net, sojin, s, sm::AttribValues, [&](const auto& v) { return v.Life >= lifeBefore + 300; }, 15s))
            << "life before " << lifeBefore;
    }

    // A swap of two inventory slots tells both, and nothing else.
    {
        SCOPED_TRACE("swap");
        const size_t s = sojin.Records().size();
        send(sojin, harness::WriteDragDrop(Drag(kWindowItems, kWindowItems, kPassSlot, kTalismanSlot)));
        ASSERT_TRUE(WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem));
        net.WaitUntil([] { return false; }, 300ms);
        const auto have = Since<harness::SmHaveItem>(sojin, s, sm::HaveItem);
        ASSERT_EQ(have.size(), 2u);
        std::vector<std::pair<int, std::string>> slots;
        for (const auto& h : have) slots.emplace_back(h.Slot, h.ViewName);
        std::sort(slots.begin(), slots.end());
        EXPECT_EQ(slots, (std::vector<std::pair<int, std::string>>{{kPassSlot, Cp949FromUtf8("부적")},
                                                                   {kTalismanSlot, Cp949FromUtf8("통행증")}}));
    }

    // Money dropped on the screen, on the side away from Bora: 5 cells away is too far;
    // 2 cells away asks how much.
    const int side = bora.X() > sojin.X() ? -1 : 1;
    const uint8_t away = side > 0 ? 2 : 6;  // east or west
    auto dropAt = [&](int cells) {
        harness::DragData d = Drag(kWindowItems, kWindowScreen, kGoldSlot, 0);
        d.TargetX = uint16_t(sojin.X() + side * cells);
        d.TargetY = sojin.Y();
        return harness::WriteDragDrop(d);
    };
    {
        SCOPED_TRACE("too far");
        const size_t s = sojin.Records().size();
        send(sojin, dropAt(5));
        EXPECT_TRUE(WaitForLine(net, sojin, s, Cp949FromUtf8("거리가 멉니다."))) << HeardSince(sojin, s);
        EXPECT_TRUE(Since<harness::SmCountWindow>(sojin, s, sm::CountWindow).empty());
    }
    {
        SCOPED_TRACE("count window");
        const size_t s = sojin.Records().size();
        send(sojin, dropAt(2));
        const auto asked = WaitFor<harness::SmCountWindow>(net, sojin, s, sm::CountWindow);
        ASSERT_TRUE(asked) << CodesSince(sojin, s);
        EXPECT_EQ(asked->RequestKind, kCountRequestDrop);
        EXPECT_EQ(asked->Slot, kGoldSlot);
        EXPECT_EQ(asked->MaxCount, 10000u);
        EXPECT_EQ(asked->Name, Cp949FromUtf8("엽전"));

        // While it is open a step is put back.
        const size_t beforeStep = sojin.Records().size();
        const auto cell = std::make_pair(sojin.X(), sojin.Y());
        ASSERT_TRUE(sojin.Step(away));
        EXPECT_TRUE(WaitFor<harness::SmPosition>(net, sojin, beforeStep, sm::SetPosition));
        EXPECT_EQ(std::make_pair(sojin.X(), sojin.Y()), cell);

        // The cancel echoes the request; the window closes and the next step goes through.
        harness::SelectCountData cancel;
        cancel.Ok = 0;
        cancel.Slot = asked->Slot;
        cancel.Parameter = asked->Parameter;
        cancel.RequestKind = asked->RequestKind;
        send(sojin, harness::WriteSelectCount(cancel));
        const size_t b = bora.Records().size();
        ASSERT_TRUE(sojin.Step(away));
        const auto next = std::make_pair(sojin.X(), sojin.Y());
        const uint32_t id = sojin.ObjectId();
        EXPECT_TRUE(WaitFor<harness::SmPosition>(net, bora, b, sm::Move, [&](const auto& m) { return m.Id == id; }))
            << CodesSince(sojin, s);
        const auto* seen = bora.Sees(id);
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(std::make_pair(seen->X, seen->Y), next);
        EXPECT_NE(next, cell);
    }

    // Asked again: a count of 0 is refused and the question stays; then 30 pieces leave the
    // money slot and lie once on the ground at her feet, where Bora sees them.
    {
        SCOPED_TRACE("dropped");
        const size_t s = sojin.Records().size();
        send(sojin, dropAt(2));
        const auto asked = WaitFor<harness::SmCountWindow>(net, sojin, s, sm::CountWindow);
        ASSERT_TRUE(asked) << CodesSince(sojin, s);
        harness::SelectCountData answer;
        answer.Slot = asked->Slot;
        answer.Parameter = asked->Parameter;
        answer.RequestKind = asked->RequestKind;
        answer.Count = 0;
        send(sojin, harness::WriteSelectCount(answer));
        EXPECT_TRUE(WaitForLine(net, sojin, s, Cp949FromUtf8("수량을 정확히 입력해주세요"))) << HeardSince(sojin, s);
        const size_t b = bora.Records().size(), a = sojin.Records().size();
        answer.Count = 30;
        send(sojin, harness::WriteSelectCount(answer));
        const auto have = WaitFor<harness::SmHaveItem>(net, sojin, a, sm::HaveItem);
        ASSERT_TRUE(have) << CodesSince(sojin, a);
        EXPECT_EQ(have->Slot, kGoldSlot);
        EXPECT_EQ(have->Count, 10000u - 30u);
        const auto shown = WaitFor<harness::SmShowItem>(net, bora, b, sm::ShowItem);
        ASSERT_TRUE(shown) << CodesSince(bora, b);
        EXPECT_EQ(shown->ViewName, Cp949FromUtf8("엽전") + ":30");
        EXPECT_EQ(std::make_pair(int(shown->X), int(shown->Y)), std::make_pair(int(sojin.X()), int(sojin.Y())));
        // The question is answered: the same answer again drops nothing more.
        const size_t again = sojin.Records().size();
        send(sojin, harness::WriteSelectCount(answer));
        send(sojin, harness::WriteSay("/WHERE"));
        EXPECT_TRUE(WaitForLine(net, sojin, again, Cp949FromUtf8("여기는 한빛장터입니다")));
        EXPECT_TRUE(Since<harness::SmHaveItem>(sojin, again, sm::HaveItem).empty());
    }

    // The chat line: where she is, a shout heard by both through the gate's send-to-all, and
    // the online count a game master is told (the count line ends in a carriage return).
    {
        SCOPED_TRACE("where");
        const size_t s = sojin.Records().size();
        send(sojin, harness::WriteSay("/WHERE"));
        EXPECT_TRUE(WaitForLine(net, sojin, s, Cp949FromUtf8("여기는 한빛장터입니다"))) << HeardSince(sojin, s);
    }
    {
        SCOPED_TRACE("shout");
        const size_t s = sojin.Records().size(), b = bora.Records().size(), g = gate.Received().size();
        send(sojin, harness::WriteSay("!hi"));
        const std::string shout = "[Sojin] : hi";
        EXPECT_TRUE(WaitForLine(net, sojin, s, shout)) << HeardSince(sojin, s);
        EXPECT_TRUE(WaitForLine(net, bora, b, shout)) << HeardSince(bora, b);
        const auto& packets = gate.Received();
        EXPECT_TRUE(std::any_of(packets.begin() + std::ptrdiff_t(g), packets.end(), [&](const harness::GatePacket& p) {
            return p.Msg == kGateToAll &&
                   std::search(p.Data.begin(), p.Data.end(), shout.begin(), shout.end()) != p.Data.end();
        })) << "one message to all";
    }
    {
        SCOPED_TRACE("who");
        const size_t s = sojin.Records().size();
        send(sojin, harness::WriteSay("/WHO"));
        EXPECT_TRUE(WaitForLine(net, sojin, s, Cp949FromUtf8("<현재사용자> 2명 입니다.\r"))) << HeardSince(sojin, s);
    }

    sojin.Logout();
    bora.Logout();
    ASSERT_TRUE(net.WaitUntil([&] { return db.Records().count("Sojin") && db.Records().count("Bora"); }, 20s));
    harness::ItemLedger in, out;
    in.AddRecord(AsRecord(harness::BuildFullRecord(sojinIn))).AddRecord(AsRecord(harness::BuildFullRecord(boraIn)));
    out.AddRecord(AsRecord(db.Records().at("Sojin"))).AddRecord(AsRecord(db.Records().at("Bora")));
    // The potion she drank and the money on the ground.
    EXPECT_EQ(out - in, harness::ItemLedger({{harness::ItemKey{Cp949FromUtf8("약초환")}, -1}}, -30));
    // Sojin's slots are saved as she left them: swapped, the potions one less, the robe worn
    // (the third worn entry of a record is the robe's slot).
    TDBRecord sojinOut = AsRecord(db.Records().at("Sojin"));
    TDBRecordAccess saved(sojinOut);
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kPassSlot).Name, Cp949FromUtf8("부적"));
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kTalismanSlot).Name, Cp949FromUtf8("통행증"));
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kHerbSlot).Count, 4);
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kFirstFreeSlot).Name, "");
    EXPECT_EQ(saved.Item(TRecordItemArr::Wear, 2).Name, Cp949FromUtf8("무명옷"));
    EXPECT_EQ(sojin.MalformedTotal() + bora.MalformedTotal(), 0u);
}

TEST(ItemServer, AnExchangeMovesBothOffersOnceAndARelogWaitsForItsSave) {
    TwoInTown town;
    ASSERT_NO_FATAL_FAILURE(town.Start(2100));
    harness::FakeDbServer& db = town.Db();
    harness::FakeGate& gate = town.gate;
    harness::BotNet& net = town.net;
    harness::Bot& sojin = *town.sojin;
    harness::Bot& bora = *town.bora;
    const harness::FullCharacter &sojinIn = town.sojinIn, &boraIn = town.boraIn;
    const auto send = [&](harness::Bot& bot, const harness::Body& body) { town.Send(bot, body); };
    const auto dropOnBora = [&](uint16_t slot) {
        harness::DragData d = Drag(kWindowItems, kWindowScreen, slot, 0);
        d.TargetId = bora.ObjectId();
        d.TargetX = bora.X();
        d.TargetY = bora.Y();
        send(sojin, harness::WriteDragDrop(d));
    };
    const auto answer = [&](harness::Bot& bot, uint16_t slot, int32_t count) {
        send(bot, harness::WriteSelectCount({1, slot, 0, kCountRequestOffer, count}));
    };
    const harness::Body ok = harness::WriteClick({kWindowExchange, 0, 0, 0, 0, 0});
    const auto closed = [&](harness::Bot& bot, size_t from) {
        return WaitFor<harness::SmCloseWindow>(net, bot, from, sm::CloseWindow).has_value();
    };

    {
        SCOPED_TRACE("exchange");
        size_t s = sojin.Records().size(), b = bora.Records().size();
        dropOnBora(kGoldSlot);
        const auto asked = WaitFor<harness::SmCountWindow>(net, sojin, s, sm::CountWindow);
        ASSERT_TRUE(asked) << CodesSince(sojin, s);
        EXPECT_EQ(asked->RequestKind, kCountRequestOffer);
        EXPECT_TRUE(WaitFor<harness::SmExchangeWindow>(net, sojin, s, sm::ExchangeWindow));
        EXPECT_TRUE(WaitFor<harness::SmExchangeWindow>(net, bora, b, sm::ExchangeWindow)) << CodesSince(bora, b);
        answer(sojin, kGoldSlot, 100);
        send(bora, harness::WriteDragDrop(Drag(kWindowItems, kWindowExchange, kHerbSlot, 0)));
        ASSERT_TRUE(WaitFor<harness::SmCountWindow>(net, bora, b, sm::CountWindow)) << CodesSince(bora, b);
        b = bora.Records().size();
        answer(bora, kHerbSlot, 1);
        // Bora's window: her line first, then Sojin's.
        const std::string lines = ":1,,,," + Cp949FromUtf8("엽전") + ":100,";
        EXPECT_TRUE(WaitFor<harness::SmExchangeWindow>(net, bora, b, sm::ExchangeWindow, [&](const auto& w) {
            return w.Text.find(lines) != std::string::npos;
        })) << CodesSince(bora, b);
        // OK, OK again (withdrawn), OK: still nothing moves until Bora's.
        send(sojin, ok);
        send(sojin, ok);
        send(sojin, ok);
        s = sojin.Records().size();
        b = bora.Records().size();
        send(bora, ok);
        ASSERT_TRUE(closed(sojin, s) && closed(bora, b)) << CodesSince(sojin, s);
        EXPECT_TRUE(WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem,
                                                 [](const auto& h) { return h.Slot == kGoldSlot && h.Count == 9900; }));
        EXPECT_TRUE(WaitFor<harness::SmHaveItem>(net, sojin, s, sm::HaveItem,
                                                 [](const auto& h) { return h.Slot == kHerbSlot && h.Count == 6; }));
        EXPECT_TRUE(WaitFor<harness::SmHaveItem>(
            net, bora, b, sm::HaveItem, [](const auto& h) { return h.Slot == kGoldSlot && h.Count == 10100; }));
        EXPECT_TRUE(WaitFor<harness::SmHaveItem>(net, bora, b, sm::HaveItem,
                                                 [](const auto& h) { return h.Slot == kHerbSlot && h.Count == 4; }));
        // Pressed again after the settlement: nothing.
        send(bora, ok);
        send(sojin, ok);
    }
    {
        SCOPED_TRACE("cancel");
        const size_t s = sojin.Records().size(), b = bora.Records().size();
        dropOnBora(kGoldSlot);
        ASSERT_TRUE(WaitFor<harness::SmCountWindow>(net, sojin, s, sm::CountWindow)) << CodesSince(sojin, s);
        answer(sojin, kGoldSlot, 50);
        send(bora, harness::WriteCancelExchange());
        EXPECT_TRUE(closed(sojin, s) && closed(bora, b));
        EXPECT_TRUE(WaitForLine(net, bora, b, Cp949FromUtf8("교환을 취소하셨습니다"))) << HeardSince(bora, b);
        EXPECT_TRUE(WaitForLine(net, sojin, s, Cp949FromUtf8("교환이 취소되었습니다"))) << HeardSince(sojin, s);
        send(sojin, ok);
    }
    {
        SCOPED_TRACE("Bora leaves mid-exchange");
        const size_t s = sojin.Records().size();
        dropOnBora(kGoldSlot);
        ASSERT_TRUE(WaitFor<harness::SmCountWindow>(net, sojin, s, sm::CountWindow)) << CodesSince(sojin, s);
        answer(sojin, kGoldSlot, 50);
        const size_t b = bora.Records().size();
        send(sojin, ok);
        // Bora leaves once her window shows Sojin's OK.
        ASSERT_TRUE(WaitFor<harness::SmExchangeWindow>(net, bora, b, sm::ExchangeWindow, [](const auto& w) {
            return w.PartnerOk == 1;
        })) << CodesSince(bora, b);
        bora.Logout();
        ASSERT_TRUE(net.WaitUntil([&] { return db.Records().count("Bora") > 0 && !sojin.Sees(bora.ObjectId()); }, 20s));
        const size_t s2 = sojin.Records().size();
        send(sojin, ok);
        EXPECT_TRUE(closed(sojin, s2)) << CodesSince(sojin, s2);
    }
    {
        SCOPED_TRACE("relog while the database is away");
        db.Stop();
        const size_t events = db.Events().size();
        sojin.Logout();
        // Past the waiting list's ten seconds the name is refused for its unsaved record alone.
        // The gate brings the database's record, as it would.
        net.WaitUntil([] { return false; }, 11s);
        harness::Bot& again = net.AddBot(gate, 3);
        const std::vector<uint8_t> kept = db.Records().at("Sojin");
        gate.Send(3, 0, kept.data(), kept.size());
        ASSERT_TRUE(net.WaitUntil([&] { return again.CurrentState() == harness::Bot::State::Refused; }, 10s));
        ASSERT_TRUE(db.Start());
        const auto sojinSaved = [&] {
            return std::find(db.Events().begin() + std::ptrdiff_t(events), db.Events().end(), "save Sojin") !=
                   db.Events().end();
        };
        ASSERT_TRUE(net.WaitUntil(sojinSaved, 30s));
        net.WaitUntil([] { return false; }, 1s);
        harness::Bot& later = net.AddBot(gate, 4);
        const std::vector<uint8_t> saved = db.Records().at("Sojin");
        gate.Send(4, 0, saved.data(), saved.size());
        ASSERT_TRUE(net.WaitUntil([&] { return later.LoginAccepted(); }, 10s));
        const size_t before = db.Events().size();
        later.Logout();
        ASSERT_TRUE(
            net.WaitUntil([&] { return db.Events().size() > before && db.Events().back() == "save Sojin"; }, 20s));
    }
    harness::ItemLedger sojinStart, boraStart, sojinOut, boraOut;
    sojinStart.AddRecord(AsRecord(harness::BuildFullRecord(sojinIn)));
    boraStart.AddRecord(AsRecord(harness::BuildFullRecord(boraIn)));
    sojinOut.AddRecord(AsRecord(db.Records().at("Sojin")));
    boraOut.AddRecord(AsRecord(db.Records().at("Bora")));
    EXPECT_EQ(boraOut - boraStart, harness::ItemLedger({{harness::ItemKey{Cp949FromUtf8("약초환")}, -1}}, 100));
    EXPECT_EQ(sojinOut - sojinStart, harness::ItemLedger({{harness::ItemKey{Cp949FromUtf8("약초환")}, 1}}, -100));
    EXPECT_EQ(sojin.MalformedTotal() + bora.MalformedTotal(), 0u);
}

}  // namespace
