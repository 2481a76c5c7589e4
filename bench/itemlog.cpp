// The storage file at its full size: 200,000 records, 50,000 owners of four pages each, every
// page holding items. The open scan builds the index; the daily export reads every page.
#include "character/uItemLog.h"
#include "frame/SVLog.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// 200,000 records over 50,000 owners is what makes four pages each. The owner number is taken
// modulo kOwners, so the pages stay even only while kRecords is a multiple of it.
constexpr int32_t kRecords = 200000;
constexpr int32_t kOwners = 50000;

// The lambda runs at the first call only, and both benchmarks make that call before their timed
// loop, so building the image is never measured. The process id in the name keeps two runs at the
// same time from sharing a file.
const std::string& StorageFile() {
    static const std::string path = [] {
        const std::string p = "/tmp/itemlog_bench_" + std::to_string(::getpid()) + ".BIN";
        std::string bytes(TItemLog::kHeaderSize + size_t(kRecords) * TItemLogData::kSize, '\0');
        std::memcpy(bytes.data(), "ITEMLOG", 7);
        // The record count goes in low byte first at offset 10: 200,000 is 0x00030D40, stored as
        // 40 0D 03 00.
        for (int i = 0; i < 4; ++i) bytes[size_t(10 + i)] = char(uint32_t(kRecords) >> (8 * i));
        for (int32_t n = 0; n < kRecords; ++n) {
            TItemLogData d;
            d.InUse = 1;
            // 7919 shares no factor with 50,000, so every run of 50,000 records names each owner
            // once, in scattered order, and an owner's pages lie 50,000 records apart. The largest
            // product, 199,999 * 7919, still fits 32 bits.
            d.OwnerName = "Owner" + std::to_string((n * 7919) % kOwners);
            for (int e = 0; e < 10; e += 3) d.Items[size_t(e)] = {"HERBPOTION", 5 + e, 0, 0, 0, 0, 0};
            uint8_t buf[TItemLogData::kSize];
            d.Write(buf);
            std::memcpy(bytes.data() + TItemLog::kHeaderSize + size_t(n) * TItemLogData::kSize, buf, sizeof buf);
        }
        if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }();
    return path;
}

void BM_ItemLogOpen(benchmark::State& state) {
    SetLogFilesEnabled(false);
    const std::string& file = StorageFile();
    for (auto _ : state) {
        TItemLog log(file, 0, true);
        benchmark::DoNotOptimize(log.GetStorageCount("Owner1"));
    }
}
BENCHMARK(BM_ItemLogOpen)->Unit(benchmark::kMillisecond);

void BM_ItemLogDailyExport(benchmark::State& state) {
    SetLogFilesEnabled(false);
    TItemLog log(StorageFile(), 0, true);
    const std::string out = "/tmp/itemlog_bench_" + std::to_string(::getpid()) + ".SDB";
    for (auto _ : state) benchmark::DoNotOptimize(log.SaveToSdb(out));
    std::remove(out.c_str());
    // The export runs last: the 82 MB file goes with it.
    std::remove(StorageFile().c_str());
}
BENCHMARK(BM_ItemLogDailyExport)->Unit(benchmark::kMillisecond);

}  // namespace
