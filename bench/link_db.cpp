// Saved character records per second through the database link over loopback: the link
// offers the next record as soon as the one before has left its sender (kept until answered),
// and the fake database server stores and confirms each.
#include "frame/uDBLink.h"
#include "harness/FakeDbServer.h"
#include "harness/FakeGate.h"
#include "platform/EventLoop.h"

#include <benchmark/benchmark.h>

namespace {

void BM_SavedRecordsPerSecond(benchmark::State& state) {
    harness::FakeDbServer db;
    if (!db.Start()) {
        state.SkipWithError("cannot listen");
        return;
    }
    TDBLink link(1 << 20, 8192, nullptr);
    link.Link().SetAddress("127.0.0.1", db.Port());
    link.Link().Connect();
    auto& ctx = EventLoop::Context();
    auto turn = [&] {
        ctx.restart();
        ctx.poll();
        link.Pump();
    };
    while (!(link.Up() && link.Link().Sender()->WriteAllow() && db.Hellos() == 1)) turn();
    harness::CharacterSpec spec;
    spec.Name = "bench";
    std::vector<uint8_t> record = harness::BuildCharacterRecord(spec);
    const int32_t batch = int32_t(state.range(0));
    for (auto _ : state) {
        const int32_t target = db.Saves() + batch;
        int32_t offered = 0;
        while (db.Saves() < target) {
            if (offered < batch && link.SendSaveUserData(record.data(), record.size())) ++offered;
            turn();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
BENCHMARK(BM_SavedRecordsPerSecond)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
