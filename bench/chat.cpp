// The chat line: one plain-speech line heard by 10, 100 and 500 players in the speaker's view,
// and the query word WHO of a counting game master in a guild with 2,000 players online. The
// server messages go to a gate that takes every byte.
#include "PlayerBenchWorld.h"
#include "creatures/uGuild.h"
#include "frame/uGlobal.h"
#include "world/MapUnit.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr uint16_t kCentre = 200;

// The gate keeps the server's own buffer size.
class ChatCrowd {
public:
    ChatCrowd() : world_(1000, TServerSettings{}.BufferSizeS2S) { speaker = Login("Speaker", kCentre, kCentre); }
    TUser* Login(const std::string& name, uint16_t x, uint16_t y) {
        const TDBRecord r = BareRecord(name, x, y);
        world_.Join(r.data(), r.size());
        return world_.users.GetUserByName(name);
    }
    // Listeners stand a few to a cell around the speaker: a view of 21 x 17 cells holds more
    // players than cells once each one's cell is freed for the next. The gate is emptied after
    // each login: a start that finds no room in the gate's buffer is refused, and each newcomer
    // is shown everyone already there.
    void AddListeners(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t x = uint16_t(kCentre - 10 + i % 21), y = uint16_t(kCentre - 8 + (i / 21) % 17);
            TUser* u = Login("L" + std::to_string(i), x, y);
            if (u && u->Maper)
                u->Maper->MapProc(u->BasicData.Id, TMaper::MP_CLEAR, u->BasicData.X, u->BasicData.Y, u->BasicData.X,
                                  u->BasicData.Y, u->BasicData);
            Pump();
        }
    }
    // Players spread over the map out of each other's view; every `guildEvery`-th one is in
    // the speaker's guild.
    void AddOnline(int32_t count, int32_t guildEvery, const std::string& guild) {
        for (int32_t i = 0; i < count; ++i) {
            const uint16_t x = uint16_t(11 + 22 * (i % 44)), y = uint16_t(9 + 18 * (i / 44 % 54));
            TUser* u = Login("P" + std::to_string(i), x, y);
            if (u && i % guildEvery == 0) u->GuildName = guild;
            if ((i & 63) == 0) Pump();
        }
        Pump();
    }
    void Pump() { world_.Drain(); }

    TUser* speaker = nullptr;

private:
    PlayerBenchWorld world_;
    // The query word WHO tells the guild's members.
    ScopedGlobal<TGuildList> guilds_{GuildList, std::make_unique<TGuildList>(TGuildList::TEmpty{})};
};

void BM_PlainSpeech(benchmark::State& state) {
    ChatCrowd crowd;
    crowd.AddListeners(int32_t(state.range(0)));
    TUser* u = crowd.speaker;
    if (!u || u->ViewCount() < size_t(state.range(0))) {
        state.SkipWithError("the listeners are not all in view");
        return;
    }
    const std::string line = "Anyone selling a healing potion near the east gate?";
    int64_t n = 0;
    for (auto _ : state) {
        u->UserSay(line);
        if ((++n & 31) == 0) {
            state.PauseTiming();
            crowd.Pump();
            state.ResumeTiming();
        }
    }
    state.counters["in_view"] = double(u->ViewCount());
}
BENCHMARK(BM_PlainSpeech)->Arg(10)->Arg(100)->Arg(500);

void BM_WhoWith2000Online(benchmark::State& state) {
    ChatCrowd crowd;
    TUser* u = crowd.speaker;
    if (!u) {
        state.SkipWithError("no speaker");
        return;
    }
    u->SysopLevel = 99;
    u->GuildName = "Cheongryong";
    crowd.AddOnline(1999, 40, u->GuildName);
    int64_t n = 0;
    for (auto _ : state) {
        u->UserSay("/WHO");
        if ((++n & 255) == 0) {
            state.PauseTiming();
            crowd.Pump();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_WhoWith2000Online);

}  // namespace
