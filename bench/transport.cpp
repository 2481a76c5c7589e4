// Packet cutting and the link codec against a plain memcpy of the same bytes.
#include "frame/SVLog.h"
#include "frame/uCodec.h"
#include "frame/uGConnect.h"
#include "frame/uPackets.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <unistd.h>

namespace {
constexpr int64_t kTotal = int64_t(1) << 30;  // 1 GB per run
constexpr int32_t kChunk = 65536;

// One chunk of back-to-back raw packets of `size` bytes each (whole packets only).
std::vector<uint8_t> RawChunk(int32_t size) {
    std::vector<uint8_t> chunk;
    const int32_t count = kChunk / size;
    for (int32_t i = 0; i < count; ++i) {
        std::vector<uint8_t> p(static_cast<size_t>(size), uint8_t(i));
        TWriteCursor w(p.data(), p.size());
        TPacketHeader{uint16_t(size), uint32_t(i), 3, 0}.Write(w);
        chunk.insert(chunk.end(), p.begin(), p.end());
    }
    return chunk;
}

void CutRaw(benchmark::State& state) {
    const auto chunk = RawChunk(int32_t(state.range(0)));
    TPacketReceiver rx("BENCH", 1 << 20, false);
    std::vector<uint8_t> out(kMaxPacketLen);
    for (auto _ : state) {
        int64_t done = 0, packets = 0;
        while (done < kTotal) {
            rx.PutData(chunk.data(), int32_t(chunk.size()));
            rx.Update();
            while (rx.GetPacket(out.data(), int32_t(out.size()))) ++packets;
            done += int64_t(chunk.size());
        }
        benchmark::DoNotOptimize(packets);
        state.SetBytesProcessed(state.bytes_processed() + done);
    }
}

// The same, each packet read where it lies in the receive ring (as the gate pump reads them).
void CutRawInPlace(benchmark::State& state) {
    const auto chunk = RawChunk(int32_t(state.range(0)));
    TPacketReceiver rx("BENCH", 1 << 20, false);
    for (auto _ : state) {
        int64_t done = 0, packets = 0;
        uint32_t ids = 0;
        while (done < kTotal) {
            rx.PutData(chunk.data(), int32_t(chunk.size()));
            rx.Update();
            TPacketView view;
            while (rx.NextPacket(view)) {
                ids += view.Header.Id;
                ++packets;
            }
            done += int64_t(chunk.size());
        }
        benchmark::DoNotOptimize(packets);
        benchmark::DoNotOptimize(ids);
        state.SetBytesProcessed(state.bytes_processed() + done);
    }
}

// The same bytes moved with memcpy in the same pieces: into a ring-sized block and out
// again, packet by packet, as the receiver copies them.
void MemcpyRaw(benchmark::State& state) {
    const auto chunk = RawChunk(int32_t(state.range(0)));
    const size_t size = size_t(state.range(0));
    std::vector<uint8_t> ring(chunk.size()), out(kMaxPacketLen);
    for (auto _ : state) {
        int64_t done = 0;
        while (done < kTotal) {
            std::memcpy(ring.data(), chunk.data(), chunk.size());
            for (size_t at = 0; at + size <= chunk.size(); at += size) std::memcpy(out.data(), ring.data() + at, size);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
            done += int64_t(chunk.size());
        }
        state.SetBytesProcessed(state.bytes_processed() + done);
    }
}

std::vector<uint8_t> Record() {
    std::vector<uint8_t> r(4532);
    for (size_t i = 0; i < r.size(); ++i) r[i] = uint8_t(i * 31 + 7);
    return r;
}

void EncodeRecord(benchmark::State& state) {
    const auto rec = Record();
    std::vector<char> text(size_t(TLinkCodec::EncodedLength(int32_t(rec.size())) + 1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeText(rec.data(), int32_t(rec.size()), text.data(), int32_t(text.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rec.size()));
}

void DecodeRecord(benchmark::State& state) {
    const auto rec = Record();
    std::vector<char> text(size_t(TLinkCodec::EncodedLength(int32_t(rec.size())) + 1));
    const int32_t n = EncodeText(rec.data(), int32_t(rec.size()), text.data(), int32_t(text.size()));
    std::vector<uint8_t> back(rec.size() + 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeText(text.data(), n, back.data(), int32_t(back.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rec.size()));
}

void MemcpyRecord(benchmark::State& state) {
    const auto rec = Record();
    std::vector<uint8_t> copy(rec.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), rec.data(), rec.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(rec.size()));
}
// A player's receive queue (8192 bytes) from login to logout with a few short messages:
// made whole at once (0) or growing with use (1).
void PlayerReceiveQueue(benchmark::State& state) {
    const bool growing = state.range(0) != 0;
    uint8_t message[22] = {20, 0, 7};
    uint8_t out[4098];
    for (auto _ : state) {
        TPacketBuffer queue(8192, growing);
        for (int i = 0; i < 3; ++i) queue.Put(message, sizeof message);
        while (queue.Get(out, sizeof out)) benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
}

// One gate pass over 100,000 packets of a kind no gate message has (8 bytes each), with the
// server log written to files in a scratch folder as the server writes it.
void GateFloodPass(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path before = fs::current_path();
    char scratch[] = "/tmp/gateflood.XXXXXX";
    if (!::mkdtemp(scratch)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    fs::current_path(scratch);
    constexpr int32_t kPackets = 100000;
    std::vector<uint8_t> flood;
    for (int32_t i = 0; i < kPackets; ++i) {
        uint8_t p[kPacketHeaderSize];
        TWriteCursor w(p, sizeof p);
        TPacketHeader{uint16_t(kPacketHeaderSize), uint32_t(i), 99, 0}.Write(w);
        flood.insert(flood.end(), p, p + sizeof p);
    }
    for (auto _ : state) {
        state.PauseTiming();
        TGateConnector gate(nullptr, 0, 1 << 20);
        gate.AddReceiveData(flood.data(), int32_t(flood.size()));
        state.ResumeTiming();
        gate.Update(0);
    }
    fs::current_path(before);
    fs::remove_all(scratch);
}
}  // namespace

BENCHMARK(PlayerReceiveQueue)->Arg(0)->Arg(1);
BENCHMARK(GateFloodPass)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CutRaw)->Arg(20)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(CutRawInPlace)->Arg(20)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyRaw)->Arg(20)->Arg(500)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeRecord);
BENCHMARK(DecodeRecord);
BENCHMARK(MemcpyRecord);
