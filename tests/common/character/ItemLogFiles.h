#pragma once
// Storage files made by hand for tests, and a file in front of the real one that fails the
// write or the flush a test names.
#include "character/uItemLog.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace itemlogtest {

// A storage file of `records` zero records whose header says `declared` records.
inline std::string StorageBytes(int32_t records, int32_t declared) {
    std::string bytes(TItemLog::kHeaderSize + size_t(records) * TItemLogData::kSize, '\0');
    std::memcpy(bytes.data(), "ITEMLOG", 7);
    for (int i = 0; i < 4; ++i) {
        bytes[size_t(10 + i)] = char(uint32_t(declared) >> (8 * i));
        bytes[size_t(14 + i)] = char(uint32_t(declared) >> (8 * i));
    }
    return bytes;
}

// Puts a record at its place in the file's bytes.
inline void PutRecord(std::string& bytes, int32_t number, const TItemLogData& record) {
    uint8_t buf[TItemLogData::kSize];
    record.Write(buf);
    bytes.replace(TItemLog::kHeaderSize + size_t(number) * TItemLogData::kSize, TItemLogData::kSize,
                  reinterpret_cast<const char*>(buf), TItemLogData::kSize);
}

inline TItemLogData Page(const std::string& owner) {
    TItemLogData d;
    d.InUse = 1;
    d.OwnerName = owner;
    return d;
}

// Counts the writes and flushes that reach the file; the n-th (from 1) of the kind named fails
// and reaches nothing.
struct FaultyFile final : TItemLogFile {
    std::unique_ptr<TItemLogFile> inner;
    int failWrite = 0, failFlush = 0;
    int writes = 0, flushes = 0;
    FaultyFile(std::unique_ptr<TItemLogFile> f, int write, int flush)
        : inner(std::move(f)), failWrite(write), failFlush(flush) {}
    size_t ReadAt(uint64_t offset, void* data, size_t size) override { return inner->ReadAt(offset, data, size); }
    bool WriteAt(uint64_t offset, const void* data, size_t size) override {
        if (++writes == failWrite) return false;
        return inner->WriteAt(offset, data, size);
    }
    bool Flush() override {
        if (++flushes == failFlush) return false;
        return inner->Flush();
    }
};

// Fails the write or flush numbered from now on.
inline void FailNext(TItemLog& log, int write, int flush) {
    log.InterposeFile(
        [&](std::unique_ptr<TItemLogFile> f) { return std::make_unique<FaultyFile>(std::move(f), write, flush); });
}

}  // namespace itemlogtest
