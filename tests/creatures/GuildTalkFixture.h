#pragma once
// Guild stones and their guards on one map with real players, a real map list and a guild
// list of their own, in a temporary working folder; the clock is driven by hand. Players talk
// through their chat line, and what a stone or guard says is read back from a player's client.
#include "NpcFixture.h"

#include "creatures/uGuild.h"
#include "creatures/uGuildNpc.h"
#include "gamedata/svSysop.h"
#include "harness/ServerMessages.h"

#include <memory>
#include <string>
#include <vector>

struct GuildTalkWorld : NpcWorld {
    ScopedGlobal<TGuildList> guildList{GuildList, std::make_unique<TGuildList>(TGuildList::TEmpty{})};
    std::vector<std::pair<TUser*, uint32_t>> connections;

    GuildTalkWorld()
        : NpcWorld({NpcRow("NPCMAN", {{"ActionWidth", "0"}, {"Life", "500"}}),
                    NpcRow("NPCWOMAN", {{"ActionWidth", "0"}, {"Life", "500"}, {"boProtecter", "TRUE"}})}) {
        guildList->SetSaveOnDestroy(false);
        dir.Write("Guild/.keep", "");
    }
    ~GuildTalkWorld() { guildList->Clear(); }

    // A stone founded by `master` and, when a name is given, named as the founding line would.
    TGuildObject* Stone(const std::string& master, uint16_t x, uint16_t y, const std::string& name = "") {
        TGuildObject* stone = guildList->AddGuildObject("", master, 1, x, y);
        if (!name.empty()) {
            EXPECT_TRUE(guildList->SetGuildName(stone->BasicData.Id, 1, name, master));
        }
        return stone;
    }
    // A guard of the stone placed at once, standing at (x, y).
    TGuildNpc* Guard(TGuildObject* stone, const std::string& name, uint16_t x, uint16_t y, uint8_t kind = 1) {
        EXPECT_TRUE(stone->AddGuildNpc(name, x, y, kind));
        stone->Update(CurTick());
        for (const auto& g : stone->ActiveGuards())
            if (g->GuardName() == name) {
                MoveGuildNpc(*g, 1, x, y);
                return g.get();
            }
        ADD_FAILURE() << "guard " << name << " not placed";
        return nullptr;
    }
    TUser* Player(const std::string& name, uint16_t x, uint16_t y) {
        TUser* u = AddPlayer(name, x, y);
        if (u) connections.push_back({u, uint32_t(players.back())});
        Messages(uint32_t(players.back()));
        return u;
    }
    uint32_t ConnectionOf(const TUser* u) const {
        for (const auto& [user, id] : connections)
            if (user == u) return id;
        return 0;
    }
    // The player joins the guild as a loaded member would be.
    void Join(TUser* u, TGuildObject* stone) {
        stone->Members().AddUser(u->Name);
        u->GuildName = stone->GuildName();
        SetFixedText(u->BasicData.GuildName, stone->GuildName());
        stone->UserLogin(u->Name);
    }
    // What the object of that id said since the last call, as `listener`'s client shows it,
    // without the speaker's name in front.
    std::vector<std::string> Said(const TUser* listener, int32_t speakerId) {
        std::vector<std::string> out;
        for (const auto& r : Records(ConnectionOf(listener)))
            if (const auto* s = harness::As<harness::SmSay>(r);
                s && s->Code == harness::sm::Say && s->Id == uint32_t(speakerId)) {
                const size_t colon = s->Text.find(": ");
                out.push_back(colon == std::string::npos ? s->Text : s->Text.substr(colon + 2));
            }
        return out;
    }
    // Chat lines since the last call.
    std::vector<std::string> Chat(const TUser* listener) {
        std::vector<std::string> out;
        for (const auto& r : Records(ConnectionOf(listener)))
            if (const auto* c = harness::As<harness::SmChatMessage>(r)) out.push_back(c->Text);
        return out;
    }
    void Forget(const TUser* listener) { Messages(ConnectionOf(listener)); }
    // One tick of the guild list.
    void Tick(uint32_t ticks = 1) {
        for (uint32_t i = 0; i < ticks; ++i) {
            TickClock::SetTicks(TickClock::Ticks() + 1);
            guildList->Update(TickClock::Ticks());
        }
    }
};
