#pragma once
// The real server on a copy of the demo world for the end-to-end tests of items, windows and
// crafting: bots enter through one gate, send with the gaps the server keeps, and leave with
// their saved records.
#include "charactere2e/BotSteps.h"
#include "harness/FakeGate.h"
#include "harness/ItemLedger.h"
#include "harness/ServerLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <string>

namespace steps {

using namespace std::chrono_literals;

// A copy of the demo world (changed as the test asks) served with the fake database and one
// gate. Messages of one kind closer than their gap are dropped, so every Send waits 60 ticks
// after the one before it; a failed run shows the server's log.
struct ServerTown {
    static constexpr uint8_t kWindowScreen = 3, kNpcRace = 3;
    testsupport::TempDir world;
    harness::ServerLauncher server;
    harness::FakeGate gate;
    harness::BotNet net;
    std::chrono::steady_clock::time_point lastSend;

    explicit ServerTown(const std::function<void(const testsupport::TempDir&)>& change = {})
        : server([&] {
              world.CopyFrom(testsupport::DemoDir());
              if (change) change(world);
              harness::LaunchOptions o;
              o.WorldDir = world.Path();
              return o;
          }()) {}
    ~ServerTown() {
        if (!::testing::Test::HasFailure()) return;
        server.Stop();
        if (server.Dir().Exists("QVDZelk.LOG")) std::cerr << server.Dir().Read("QVDZelk.LOG");
    }
    harness::FakeDbServer& Db() { return *server.Db(); }

    harness::Bot* Enter(const harness::FullCharacter& who) {
        if (!server.Started() || !server.Until([&] { return Db().Hellos() == 1; })) return nullptr;
        gate.Idle = server.Idle();
        if (!gate.Connect(server.GatePort())) return nullptr;
        harness::Bot& bot = net.AddBot(gate, 1);
        bot.RecordLimit = size_t(1) << 20;
        bot.Login(who);
        if (!bot.WaitInGame(10s)) return nullptr;
        lastSend = std::chrono::steady_clock::now() + 400ms;
        return &bot;
    }
    void Send(harness::Bot& bot, const harness::Body& body) {
        const auto due = lastSend + 600ms;
        net.WaitUntil([&] { return std::chrono::steady_clock::now() >= due; }, 2s);
        bot.Send(body);
        lastSend = std::chrono::steady_clock::now();
    }
    // The id of the NPC of this view name once the bot sees it; 0 when it does not.
    uint32_t FindNpc(const harness::Bot& bot, const std::string& viewName) {
        uint32_t id = 0;
        net.WaitUntil(
            [&] {
                for (const auto& [oid, o] : bot.Seen())
                    if (o.Name == viewName && o.Race == kNpcRace) id = oid;
                return id != 0;
            },
            10s);
        return id;
    }
    void ClickOn(harness::Bot& bot, uint32_t id) {
        harness::ClickData click;
        click.Window = kWindowScreen;
        click.ObjectId = id;
        Send(bot, harness::WriteClick(click));
    }
    // Answers the count window the bot was asked since `from` with `count` pieces.
    bool AnswerCount(harness::Bot& bot, size_t from, int32_t count) {
        const auto asked = WaitFor<harness::SmCountWindow>(net, bot, from, harness::sm::CountWindow);
        if (!asked) return false;
        Send(bot, harness::WriteSelectCount({1, asked->Slot, asked->Parameter, asked->RequestKind, count}));
        return true;
    }
    // Logs the bot out and waits for its record; the saved record, or an empty one.
    TDBRecord Leave(harness::Bot& bot, const std::string& name) {
        bot.Logout();
        if (!net.WaitUntil([&] { return Db().Records().count(name) > 0; }, 20s)) return TDBRecord{};
        return steps::AsRecord(Db().Records().at(name));
    }
    harness::ItemLedger Start(const harness::FullCharacter& who) {
        return harness::ItemLedger().AddRecord(steps::AsRecord(harness::BuildFullRecord(who)));
    }
};

}  // namespace steps
