// The load run: the real server (from this build tree) on a CPU of its own, 2,000 bots of
// tools/fakegate through 10 gates walking and talking in map 1's town, and this process with
// the bots on the other CPUs. Process Count is set on the console (2,000: every player each
// pass; 40, the default: a player's turn every 50 passes). 60 s after the last login the
// main loop's pass times are read from the status, and the bots' latency per kind when they
// have logged out. Run by hand (it takes minutes): bench_player_load; PLAYER_LOAD_BOTS and
// PLAYER_LOAD_SECONDS change the bot count and the 60 s for a quicker look, and
// PLAYER_LOAD_PROCESS_COUNT the process count of every run (4,000 for 4,000 bots each pass).
// A third of the bots are members of 20 guilds whose stones stand in the town (a copy of the
// demo world with those guilds added).
#include "LoadRun.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kLoadGuilds = 20;

// The demo world with guilds "LoadGuild0" ... whose stones stand in a row in the town and whose
// members are every third bot, as fakegate's --guilds names them.
void AddLoadGuilds(const testsupport::TempDir& world, long bots) {
    std::string file =
        "Name,Title,MapID,X,Y,Durability,MaxDurability,GuildMagic,MagicExp,MakeDate,Sysop,SubSysop0,SubSysop1,"
        "SubSysop2,Npc0,Npc1,Npc2,Npc3,Npc4,Wear0,Wear1,BasicPoint,AwardPoint,BattleRejectCount,ChallengeGuild,"
        "ChallengeGuildUser,ChallengeDate,AllyGuild,\r\n";
    file += world.Read("Guild/CreateGuild.SDB").substr(file.size());
    std::vector<std::string> members(kLoadGuilds, "Name,GradeName,LastDay,\r\n");
    for (long i = 0; i < bots; i += 3) members[size_t((i / 3) % kLoadGuilds)] += "Bot" + std::to_string(i) + ",,0\r\n";
    for (int k = 0; k < kLoadGuilds; ++k) {
        const std::string name = "LoadGuild" + std::to_string(k);
        file += name + ",,1," + std::to_string(430 + 7 * k) + ",430,1100000,1100000,,0,2024-01-01,Bot" +
                std::to_string(3 * k) + ",,,,,,,,,,,0,0,0,,,,,\r\n";
        world.Write("Guild/" + name + "GUser.SDB", members[size_t(k)]);
    }
    world.Write("Guild/CreateGuild.SDB", file);
}

void PlayerLoad(benchmark::State& state) {
    bench::LoadRun run;
    run.ProcessCount = bench::EnvOr("PLAYER_LOAD_PROCESS_COUNT", state.range(0));
    run.Bots = bench::EnvOr("PLAYER_LOAD_BOTS", 2000);
    run.SettleSeconds = bench::EnvOr("PLAYER_LOAD_SECONDS", 60);
    testsupport::TempDir world;
    world.CopyFrom(testsupport::DemoDir());
    AddLoadGuilds(world, run.Bots);
    run.WorldDir = world.Path();
    run.BotArgs = {"--guilds", std::to_string(kLoadGuilds)};
    bench::RunLoad(state, run);
}

BENCHMARK(PlayerLoad)->Arg(2000)->Arg(40)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
