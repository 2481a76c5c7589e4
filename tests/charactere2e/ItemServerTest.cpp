// Items and the chat line in the real server binary: Sojin and Bora stand side by side in the
// market square of the demo town. Sojin takes her robe off and puts it on again (Bora sees her
// change), drinks a potion, swaps two slots, drops money too far and then near enough to be
// asked a count, cancels it and walks on, then drops 30 of it; she asks where she is, shouts
// and asks who is on. At logout both records hold what they came with, less the potion she
// drank and the money on the ground.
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

namespace {

constexpr uint8_t kWindowItems = 1, kWindowWears = 2, kWindowScreen = 3;
constexpr uint8_t kGateToAll = 5;
constexpr uint32_t kCountRequestDrop = 2;
// The kit of the demo characters, slot by slot (harness::DemoCharacter).
constexpr uint16_t kGoldSlot = 0, kHerbSlot = 1, kPassSlot = 2, kTalismanSlot = 3, kFirstFreeSlot = 7;
constexpr uint16_t kRobeWearSlot = 2;

// The records of one code and shape that a bot got from index `from` on.
template <class T>
std::vector<T> Since(const harness::Bot& bot, size_t from, uint8_t code) {
    std::vector<T> out;
    const auto& records = bot.Records();
    for (size_t i = from; i < records.size(); ++i)
        if (harness::CodeOf(records[i]) == code)
            if (const T* t = harness::As<T>(records[i])) out.push_back(*t);
    return out;
}

// Pumps until the bot has a record of the code and shape from index `from` on that `match`
// takes (any, without one); the first such record, or nothing at the timeout.
template <class T>
std::optional<T> WaitFor(harness::BotNet& net, const harness::Bot& bot, size_t from, uint8_t code,
                         const std::function<bool(const T&)>& match = {}, std::chrono::milliseconds timeout = 10s) {
    std::optional<T> found;
    net.WaitUntil(
        [&] {
            for (const T& t : Since<T>(bot, from, code))
                if (!match || match(t)) {
                    found = t;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

// Chat lines (SM_CHATMESSAGE) a bot got from index `from` on.
std::vector<std::string> ChatSince(const harness::Bot& bot, size_t from) {
    std::vector<std::string> lines;
    for (const auto& c : Since<harness::SmChatMessage>(bot, from, sm::ChatMessage)) lines.push_back(c.Text);
    return lines;
}

// The codes a bot got from index `from` on, for a failure's message.
std::string CodesSince(const harness::Bot& bot, size_t from) {
    std::string out;
    for (size_t i = from; i < bot.Records().size(); ++i) {
        const uint8_t code = harness::CodeOf(bot.Records()[i]);
        if (code != sm::KeepAlive) out += std::to_string(code) + " ";
    }
    return out;
}

// The chat lines, in UTF-8, for a failure's message.
std::string HeardSince(const harness::Bot& bot, size_t from) {
    std::string out;
    for (const std::string& line : ChatSince(bot, from)) out += "[" + Utf8FromCp949(line) + "] ";
    return out;
}

bool WaitForLine(harness::BotNet& net, const harness::Bot& bot, size_t from, const std::string& text) {
    return WaitFor<harness::SmChatMessage>(net, bot, from, sm::ChatMessage,
                                           [&](const harness::SmChatMessage& c) { return c.Text == text; })
        .has_value();
}

TDBRecord AsRecord(const std::vector<uint8_t>& bytes) {
    TDBRecord r{};
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
    return r;
}

harness::FullCharacter Standing(std::string_view name, int32_t life) {
    harness::FullCharacter c = harness::DemoCharacter(name);
    // A fresh character's pools at their maxima, life as asked.
    c.Pools = {0, 1100, 1100, 600, life, 2100, 2100, 2100, 2100, 2100, 2100};
    return c;
}

harness::DragData Drag(uint8_t from, uint8_t to, uint16_t sourceSlot, uint16_t targetSlot) {
    harness::DragData d;
    d.SourceWindow = from;
    d.TargetWindow = to;
    d.SourceSlot = sourceSlot;
    d.TargetSlot = targetSlot;
    return d;
}

harness::ClickData ItemClick(uint16_t slot) {
    harness::ClickData c;
    c.Window = kWindowItems;
    c.Slot = slot;
    return c;
}

TEST(ItemServer, DragsUseCountWindowAndChatLineOfTwoPlayers) {
    harness::ServerLauncher server;
    ASSERT_TRUE(server.Started());
    harness::FakeDbServer& db = *server.Db();
    // A failed run shows the server's log.
    struct LogOnFailure {
        harness::ServerLauncher& Server;
        ~LogOnFailure() {
            if (!::testing::Test::HasFailure()) return;
            Server.Stop();
            if (Server.Dir().Exists("QVDZelk.LOG"))
                std::cerr << Server.Dir().Read("QVDZelk.LOG");
        }
    } logOnFailure{server};
    ASSERT_TRUE(server.Until([&] { return db.Hellos() == 1; }));
    harness::FakeGate gate;
    gate.Idle = server.Idle();
    ASSERT_TRUE(gate.Connect(server.GatePort()));
    harness::BotNet net;
    harness::Bot& sojin = net.AddBot(gate, 1);
    harness::Bot& bora = net.AddBot(gate, 2);
    sojin.RecordLimit = bora.RecordLimit = size_t(1) << 20;

    // Sojin's life at half of her maximum, so that a potion has room.
    const harness::FullCharacter sojinIn = Standing("Sojin", 1100), boraIn = Standing("Bora", 2100);
    sojin.Login(sojinIn);
    ASSERT_TRUE(sojin.WaitInGame(10s));
    bora.Login(boraIn);
    ASSERT_TRUE(bora.WaitInGame(10s));
    ASSERT_TRUE(net.WaitUntil([&] { return sojin.Sees(bora.ObjectId()) && bora.Sees(sojin.ObjectId()); }, 10s));
    ASSERT_TRUE(net.WaitUntil([&] { return Since<harness::SmHaveItem>(sojin, 0, sm::HaveItem).size() >= 30; }, 10s));
    const auto firstValues = Since<harness::SmAttribValues>(sojin, 0, sm::AttribValues);
    ASSERT_FALSE(firstValues.empty());
    EXPECT_EQ(firstValues.front().Life * 2, firstValues.front().MaxLife) << "life starts at half";

    // Messages of one kind closer than their gap are dropped: every step waits 60 ticks after
    // the one before it, pumping meanwhile. The gaps count from tick 0 and the server's ticks
    // have only just begun, so the first step waits a second.
    auto lastSend = std::chrono::steady_clock::now() + 400ms;
    const auto send = [&](harness::Bot& bot, const harness::Body& body) {
        const auto due = lastSend + 600ms;
        net.WaitUntil([&] { return std::chrono::steady_clock::now() >= due; }, 2s);
        bot.Send(body);
        lastSend = std::chrono::steady_clock::now();
    };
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
        EXPECT_TRUE(
            WaitFor<harness::SmChangeFeature>(net, bora, b, sm::ChangeFeature, [&](const auto& f) { return f.Id == id; }))
            << CodesSince(bora, b);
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
        EXPECT_TRUE(WaitFor<harness::SmAttribValues>(net, sojin, s, sm::AttribValues,
                                                     [&](const auto& v) { return v.Life >= lifeBefore + 300; }, 15s))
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
    EXPECT_EQ(out - in, harness::ItemLedger({{harness::ItemKey{"HERBPOTION"}, -1}}, -30));
    // Sojin's slots are saved as she left them: swapped, the potions one less, the robe worn
    // (the third worn entry of a record is the robe's slot).
    TDBRecord sojinOut = AsRecord(db.Records().at("Sojin"));
    TDBRecordAccess saved(sojinOut);
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kPassSlot).Name, "BUJEOK");
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kTalismanSlot).Name, "TONGHAENG");
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kHerbSlot).Count, 4);
    EXPECT_EQ(saved.Item(TRecordItemArr::Have, kFirstFreeSlot).Name, "");
    EXPECT_EQ(saved.Item(TRecordItemArr::Wear, 2).Name, "MUMYEONOT");
    EXPECT_EQ(sojin.MalformedTotal() + bora.MalformedTotal(), 0u);
}

}  // namespace
