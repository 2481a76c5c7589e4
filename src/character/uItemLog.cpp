#include "character/uItemLog.h"

#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/Paths.h"

#include <fmt/format.h>

#include <cstring>

TItemLog* ItemLog = nullptr;

namespace {
const char kIdent[] = "ITEMLOG";
// The header: the identity text, then the record count and the free count.
constexpr size_t kCountOffset = 10;

void WriteHeaderCounts(uint8_t* header, int32_t records, int32_t free) {
    TWriteCursor out(header + kCountOffset, 8);
    out.I32(records);
    out.I32(free);
}
}  // namespace

void TDBItemData::Read(const uint8_t* p) {
    TReadCursor in(p, kSize);
    Name = in.CharField(20);
    Count = in.I32();
    Color = in.U8();
    MaxDurability = in.U16();
    CurDurability = in.U16();
    Upgrade = in.U8();
    AddAttrib = in.U8();
}

void TDBItemData::Write(uint8_t* p) const {
    TWriteCursor out(p, kSize);
    out.CharField(Name, 20);
    out.I32(Count);
    out.U8(Color);
    out.U16(MaxDurability);
    out.U16(CurDurability);
    out.U8(Upgrade);
    out.U8(AddAttrib);
    out.U8(0);
}

void TItemLogData::Read(const uint8_t* p) {
    TReadCursor in(p, kSize);
    InUse = in.U8();
    boPassword = in.U8();
    OwnerName = in.CharField(20);
    Password = in.CharField(9);
    MakeDate = in.CharField(11);
    for (auto& item : Items) {
        item.Read(in.Current());
        in.Skip(TDBItemData::kSize);
    }
}

void TItemLogData::Write(uint8_t* p) const {
    std::memset(p, 0, kSize);
    TWriteCursor out(p, kSize);
    out.U8(InUse);
    out.U8(boPassword);
    out.CharField(OwnerName, 20);
    out.CharField(Password, 9);
    out.CharField(MakeDate, 11);
    for (const auto& item : Items) {
        const size_t at = out.Position();
        out.Zeros(TDBItemData::kSize);
        item.Write(p + at);
    }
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
        WriteHeaderCounts(h, newFileRecords, newFileRecords);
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
    const int32_t count = TReadCursor(header + kCountOffset, 4).I32();
    uint8_t buf[TItemLogData::kSize];
    int32_t n = 0;
    for (; n < count; ++n) {
        if (std::fread(buf, 1, sizeof buf, file_) != sizeof buf) break;
        if (buf[0] == 1) owners_[CharBufToStr(reinterpret_cast<const char*>(buf + 2), 20)].push_back(n);
        else free_.push_back(n);
    }
    recordCount_ = n;
}

TItemLog::~TItemLog() {
    if (!file_) return;
    if (!readOnly_) {
        uint8_t header[kHeaderSize] = {};
        std::memcpy(header, kIdent, sizeof kIdent);
        WriteHeaderCounts(header, recordCount_, FreeCount());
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
