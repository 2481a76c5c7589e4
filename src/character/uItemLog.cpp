#include "character/uItemLog.h"

#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/Paths.h"

#include <fmt/format.h>

#include <cstring>

TItemLog* ItemLog = nullptr;

namespace {
void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutI32(uint8_t* p, int32_t v) {
    uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int32_t GetI32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}
std::string Field(const uint8_t* p, size_t width) { return CharBufToStr(reinterpret_cast<const char*>(p), width); }
void PutField(uint8_t* p, size_t width, const std::string& text) {
    std::memset(p, 0, width);
    StrToCharBuf(reinterpret_cast<char*>(p), width, text);
}

const char kIdent[] = "ITEMLOG";
}  // namespace

void TDBItemData::Read(const uint8_t* p) {
    Name = Field(p, 20);
    Count = GetI32(p + 20);
    Color = p[24];
    MaxDurability = GetU16(p + 25);
    CurDurability = GetU16(p + 27);
    Upgrade = p[29];
    AddAttrib = p[30];
}

void TDBItemData::Write(uint8_t* p) const {
    PutField(p, 20, Name);
    PutI32(p + 20, Count);
    p[24] = Color;
    PutU16(p + 25, MaxDurability);
    PutU16(p + 27, CurDurability);
    p[29] = Upgrade;
    p[30] = AddAttrib;
    p[31] = 0;
}

void TItemLogData::Read(const uint8_t* p) {
    InUse = p[0];
    boPassword = p[1];
    OwnerName = Field(p + 2, 20);
    Password = Field(p + 22, 9);
    MakeDate = Field(p + 31, 11);
    for (size_t i = 0; i < Items.size(); ++i) Items[i].Read(p + 42 + i * TDBItemData::kSize);
}

void TItemLogData::Write(uint8_t* p) const {
    std::memset(p, 0, kSize);
    p[0] = InUse;
    p[1] = boPassword;
    PutField(p + 2, 20, OwnerName);
    PutField(p + 22, 9, Password);
    PutField(p + 31, 11, MakeDate);
    for (size_t i = 0; i < Items.size(); ++i) Items[i].Write(p + 42 + i * TDBItemData::kSize);
}

static_assert(42 + 10 * TDBItemData::kSize + 48 == TItemLogData::kSize);

std::string StorageItemText(const TDBItemData& item) {
    return fmt::format("{}:{}:{}:{}:{}:{}:{}", item.Name, item.Color, item.Count, item.CurDurability,
                       item.MaxDurability, item.Upgrade, item.AddAttrib);
}

TItemLog::TItemLog(std::string_view fileName, int32_t newFileRecords, bool readOnly) : readOnly_(readOnly) {
    const std::string path = ResolvePath(fileName);
    if (!FileExists(path)) {
        if (readOnly) return;
        std::string bytes(kHeaderSize + size_t(newFileRecords > 0 ? newFileRecords : 0) * TItemLogData::kSize, '\0');
        auto* h = reinterpret_cast<uint8_t*>(bytes.data());
        std::memcpy(h, kIdent, sizeof kIdent);
        PutI32(h + 10, newFileRecords);
        PutI32(h + 14, newFileRecords);
        if (!EnsureParentDirectory(path) || !WriteFileReplacing(path, bytes, 0600)) return;
    }
    file_ = std::fopen(path.c_str(), readOnly ? "rb" : "r+b");
    if (!file_) return;
    uint8_t header[kHeaderSize];
    if (std::fread(header, 1, kHeaderSize, file_) != kHeaderSize || std::memcmp(header, kIdent, sizeof kIdent) != 0) {
        std::fclose(file_);
        file_ = nullptr;
        return;
    }
    const int32_t count = GetI32(header + 10);
    uint8_t buf[TItemLogData::kSize];
    int32_t n = 0;
    for (; n < count; ++n) {
        if (std::fread(buf, 1, sizeof buf, file_) != sizeof buf) break;
        if (buf[0] == 1) owners_[Field(buf + 2, 20)].push_back(n);
        else free_.push_back(n);
    }
    recordCount_ = n;
}

TItemLog::~TItemLog() {
    if (!file_) return;
    if (!readOnly_) {
        uint8_t header[kHeaderSize] = {};
        std::memcpy(header, kIdent, sizeof kIdent);
        PutI32(header + 10, recordCount_);
        PutI32(header + 14, FreeCount());
        if (std::fseek(file_, 0, SEEK_SET) == 0) std::fwrite(header, 1, kHeaderSize, file_);
    }
    std::fclose(file_);
}

int32_t TItemLog::GetStorageCount(std::string_view owner) const {
    auto it = owners_.find(owner);
    return it == owners_.end() ? 0 : int32_t(it->second.size());
}

int32_t TItemLog::RecordOf(std::string_view owner, int32_t n) const {
    auto it = owners_.find(owner);
    if (it == owners_.end() || n < 0 || n >= int32_t(it->second.size())) return -1;
    return it->second[size_t(n)];
}

bool TItemLog::ReadRecord(int32_t number, TItemLogData& out) {
    uint8_t buf[TItemLogData::kSize];
    if (!file_ || std::fseek(file_, long(kHeaderSize + size_t(number) * TItemLogData::kSize), SEEK_SET) != 0 ||
        std::fread(buf, 1, sizeof buf, file_) != sizeof buf)
        return false;
    out.Read(buf);
    return true;
}

bool TItemLog::WriteRecord(int32_t number, const TItemLogData& record) {
    uint8_t buf[TItemLogData::kSize];
    record.Write(buf);
    if (!file_ || readOnly_ || std::fseek(file_, long(kHeaderSize + size_t(number) * TItemLogData::kSize), SEEK_SET) != 0 ||
        std::fwrite(buf, 1, sizeof buf, file_) != sizeof buf)
        return false;
    return std::fflush(file_) == 0;
}

bool TItemLog::ReadStorage(std::string_view owner, int32_t n, TItemLogData& out) {
    out = TItemLogData{};
    int32_t number = RecordOf(owner, n);
    if (number < 0 || !ReadRecord(number, out)) return false;
    // Items the item table does not know (renamed or removed since they were stored) come back
    // as empty slots rather than as things the game cannot show or use.
    if (ItemClass) {
        for (auto& item : out.Items)
            if (!item.Name.empty() && !ItemClass->FindItem(item.Name)) item = TDBItemData{};
    }
    return true;
}

bool TItemLog::WriteStorage(std::string_view owner, int32_t n, const TItemLogData& record) {
    int32_t number = RecordOf(owner, n);
    if (number < 0) return false;
    TItemLogData copy = record;
    copy.InUse = 1;
    return WriteRecord(number, copy);
}

bool TItemLog::SaveToSdb(std::string_view fileName) {
    std::string out = "Name,PassWord,";
    for (int i = 0; i < 10; ++i) out += fmt::format("ITEM{},", i);
    out += "\r\n";
    for (const auto& [owner, records] : owners_) {
        for (int32_t number : records) {
            TItemLogData rec;
            if (!ReadRecord(number, rec)) continue;
            out.append(rec.OwnerName).append(",").append(rec.Password);
            for (const auto& item : rec.Items) {
                out.append(",");
                if (!item.Name.empty()) out.append(StorageItemText(item));
            }
            out.append("\r\n");
        }
    }
    // Storage passwords are in the export, so it is readable by the owner only.
    return WriteFileReplacing(fileName, out, 0600);
}
