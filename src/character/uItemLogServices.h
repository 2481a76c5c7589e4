#pragma once
// The item storage as the start-up and the database link reach it, declared without the storage
// classes: its records as the file lays them out, its creation and the pages by owner.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class GlobalInstances;
class TItemLog;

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

// "Name:Color:Count:CurDurability:MaxDurability:Upgrade:AddAttrib"
std::string StorageItemText(const TDBItemData& item);

// The storage of the moment: made and freed with the game data.
extern TItemLog* ItemLog;

// Opens the storage file as ItemLog, made in `owner` (a new file is made with room for the
// usual count of records). Freed with the owner, it writes its file header back; a read-only
// storage writes nothing, not even its header.
void CreateItemLog(GlobalInstances& owner, std::string_view fileName, bool readOnly);

// What the database link asks of a storage.
int32_t GetStorageCount(const TItemLog& storage, std::string_view owner);
// False when the page cannot be read. An entry the item table lacks, or of no count, reads as
// empty; `hidden` (when given) gets a bit for each such entry, and `stored` (when given) the
// page as the file holds it.
bool ReadStorage(TItemLog& storage, std::string_view owner, int32_t number, TItemLogData& out,
                 uint16_t* hidden = nullptr, TItemLogData* stored = nullptr);
// False when the page or the file's flush failed.
bool WriteStorage(TItemLog& storage, std::string_view owner, int32_t number, const TItemLogData& record);
// A storage window of the owner is open: its pages are written back when it closes.
bool IsStorageWindowOpen(const TItemLog& storage, std::string_view owner);
