#pragma once
// One player logged in on map 1 with an item table of its own, for the tests of the client
// windows: what the server sent it, the chat texts among that, and the gate's close requests.
#include "character/uUserSubWindow.h"
#include "common/PlayerFixture.h"
#include "gamedata/svClass.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct WindowPlayer {
    static constexpr uint32_t kConn = 7;
    PlayerWorld world;
    ScopedGlobal<TItemClass> items{ItemClass, std::make_unique<TItemClass>()};
    TManager* map = nullptr;
    TUser* user = nullptr;  // null when the login failed
    TShowWindowClass* win = nullptr;
    THaveItemClass* inv = nullptr;

    WindowPlayer(std::string_view itemTable, harness::FullCharacter c) {
        items->LoadItemsFromBytes(itemTable);
        map = world.AddMap(1);
        c.Login.ServerId = 1;
        user = world.Login(kConn, harness::BuildFullRecord(c));
        if (!user) return;
        win = user->ShowWindowClass.get();
        inv = user->HaveItem.get();
        world.AllGatePackets();
    }

    std::vector<harness::ServerRecord> Sent() { return world.Records(kConn); }
    static std::vector<std::string> Chats(const std::vector<harness::ServerRecord>& rs) {
        std::vector<std::string> out;
        for (const auto& r : rs)
            if (const auto* c = harness::As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    std::vector<std::string> Chats() { return Chats(Sent()); }
    size_t Closes() {
        size_t n = 0;
        for (const auto& p : world.AllGatePackets()) n += p.Msg == GATE_CLOSECONNECT && p.Id == kConn;
        return n;
    }
};
