#pragma once
// The item storage: one file of fixed storage records (ten items each) indexed by owner.
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One 32-byte item slot as it lies in a storage record.
struct TDBItemData {
    std::string Name;  // at most 19 bytes
    int32_t Count = 0;
    uint8_t Color = 0;
    uint16_t MaxDurability = 0;
    uint16_t CurDurability = 0;
    uint8_t Upgrade = 0;
    uint8_t AddAttrib = 0;

    static constexpr size_t kSize = 32;
    void Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

// A durability as the slot's 16-bit fields keep it: a worn-out piece stays worn out, and a
// figure past the field keeps the most it holds rather than wrapping.
constexpr uint16_t DurabilityField(int64_t value) {
    return uint16_t(value < 0 ? 0 : value > UINT16_MAX ? UINT16_MAX : value);
}

// One 410-byte storage record.
struct TItemLogData {
    uint8_t InUse = 0;
    uint8_t boPassword = 0;
    std::string OwnerName;  // char[20]
    std::string Password;   // char[9]
    std::string MakeDate;   // char[11]
    std::array<TDBItemData, 10> Items;

    static constexpr size_t kSize = 410;
    void Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

class TItemLog {
public:
    static constexpr size_t kHeaderSize = 18;
    static constexpr int32_t kNewFileRecords = 200000;

    // Opens the storage file, creating a new one of `newFileRecords` free records when it
    // is missing (unless read-only, which never writes). A file that cannot be opened or
    // has another ident leaves storage off.
    explicit TItemLog(std::string_view fileName = ".\\ItemLog\\ItemLog.BIN", int32_t newFileRecords = kNewFileRecords,
                      bool readOnly = false);
    // Writes the header back and closes the file.
    ~TItemLog();
    TItemLog(const TItemLog&) = delete;
    TItemLog& operator=(const TItemLog&) = delete;

    bool IsOpen() const { return file_ != nullptr; }
    int32_t RecordCount() const { return recordCount_; }
    int32_t FreeCount() const { return int32_t(free_.size()); }

    int32_t GetStorageCount(std::string_view owner) const;
    bool ReadStorage(std::string_view owner, int32_t n, TItemLogData& out);
    bool WriteStorage(std::string_view owner, int32_t n, const TItemLogData& record);
    // Every storage as a comma-separated table (Name, PassWord, ITEM0..ITEM9), owner-only.
    bool SaveToSdb(std::string_view fileName);

private:
    bool ReadRecord(int32_t number, TItemLogData& out);
    bool WriteRecord(int32_t number, const TItemLogData& record);
    int32_t RecordOf(std::string_view owner, int32_t n) const;

    std::FILE* file_ = nullptr;
    bool readOnly_ = false;
    int32_t recordCount_ = 0;
    std::map<std::string, std::vector<int32_t>, std::less<>> owners_;
    std::vector<int32_t> free_;
};

extern TItemLog* ItemLog;

// "Name:Color:Count:CurDurability:MaxDurability:Upgrade:AddAttrib"
std::string StorageItemText(const TDBItemData& item);
