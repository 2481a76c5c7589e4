/*
 * Keeps the players' stored items in one file of fixed-size pages behind a header, with an
 * optional password per owner. Opening scans the file once into an index from owner to page
 * numbers and a list of free pages; after that a page is found by its owner and its place in the
 * owner's list, and goes straight from or to disk. A page must be allotted before it can be read
 * or written. If the file is refused the storage is off, and reads, writes and allotments fail.
 * TItemLogHold counts an owner's open windows in the global ItemLog.
 */
#include "character/uItemLog.h"

#include "frame/SVLog.h"
#include "frame/uGlobal.h"
#include "frame/uKeptFiles.h"
#include "frame/uReadCursor.h"
#include "frame/uUtil.h"
#include "frame/uVyrString.h"
#include "gamedata/svClass.h"
#include "gamedata/svItem.h"
#include "platform/Cp949.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TItemLog* ItemLog = nullptr;

void CreateItemLog(GlobalInstances& owner, std::string_view fileName, bool readOnly) {
    owner.Make(ItemLog, fileName, TItemLog::kNewFileRecords, readOnly);
}

int32_t GetStorageCount(const TItemLog& storage, std::string_view owner) { return storage.GetStorageCount(owner); }

// `out` gets the page with unusable items blanked and their bits set in `hidden`; `stored`, when
// given, gets the same page as it is on disk, so the caller can still see what was blanked.
bool ReadStorage(TItemLog& storage, std::string_view owner, int32_t number, TItemLogData& out, uint16_t* hidden,
                 TItemLogData* stored) {
    if (stored && !storage.ReadStorageRecord(owner, number, *stored)) return false;
    return storage.ReadStorage(owner, number, out, hidden);
}

bool WriteStorage(TItemLog& storage, std::string_view owner, int32_t number, const TItemLogData& record) {
    return storage.WriteStorage(owner, number, record);
}

bool IsStorageWindowOpen(const TItemLog& storage, std::string_view owner) { return storage.IsWindowOpen(owner); }

namespace {
const char kIdent[] = "ITEMLOG";
// The header: the identity text, then the record count and the free count.
constexpr size_t kCountOffset = 10;

// The open scan and the export read this many records at a time.
constexpr size_t kScanRecords = 8192;
constexpr size_t kDateWidth = 10;

// The identity goes in with its terminating zero, 8 bytes in all, so bytes 8 and 9 stay zero; the
// two counts follow at 10 and 14.
void WriteHeader(uint8_t* header, int32_t records, int32_t free) {
    std::memset(header, 0, TItemLog::kHeaderSize);
    std::memcpy(header, kIdent, sizeof kIdent);
    TWriteCursor out(header + kCountOffset, 8);
    out.I32(records);
    out.I32(free);
}

// Widened to 64 bits before the multiplication, so a high record number cannot overflow a 32-bit
// product. Given the record count, it yields the exact file size that Scan expects.
uint64_t RecordOffset(int32_t number) { return TItemLog::kHeaderSize + uint64_t(number) * TItemLogData::kSize; }

// Unbuffered reads and writes at an offset: what was written is what the next read sees, and a
// file changed underneath is read as it now is. The flush waits until the data is on disk.
class TPosixItemLogFile final : public TItemLogFile {
public:
    explicit TPosixItemLogFile(int fd) : fd_(fd) {}
    ~TPosixItemLogFile() override { ::close(fd_); }
    // Goes on after an interrupted or partial read. The result is short only at the end of the
    // file or on an error, so callers compare it with the size they asked for.
    size_t ReadAt(uint64_t offset, void* data, size_t size) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pread(fd_, static_cast<uint8_t*>(data) + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        return done;
    }
    // On false a part of the data may already be in the file.
    bool WriteAt(uint64_t offset, const void* data, size_t size) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pwrite(fd_, static_cast<const uint8_t*>(data) + done, size - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += size_t(n);
        }
        return true;
    }
    bool Flush() override { return ::fdatasync(fd_) == 0; }

private:
    int fd_;
};

std::string T(std::string_view cp949) { return TranslateText(cp949); }

// The cast matters where char is signed: a CP949 byte such as 0xB0 would be negative there, pass
// as a blank and be trimmed off the text.
bool IsPasswordBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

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
    // Fills up the entry. Read leaves this byte alone, because the page reader steps on by kSize
    // and not by what was read.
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
        // The entry's room is claimed first, which moves the cursor on to the next entry; the item
        // is then written into it at the remembered position.
        const size_t at = out.Position();
        out.Zeros(TDBItemData::kSize);
        item.Write(p + at);
    }
}

// The fields before the items take 1 + 1 + 20 + 9 + 11 = 42 bytes, and 48 bytes that no field uses
// follow the items. The 42 is written by hand, so a changed field width has to be changed here
// too.
static_assert(42 + 10 * TDBItemData::kSize + 48 == TItemLogData::kSize);

// Five STONE of color 1 with no durability or upgrades give "STONE:1:5:0:0:0:0". The order is not
// the one on disk: color comes before count, and current before maximum durability.
std::string StorageItemText(const TDBItemData& item) {
    return fmt::format("{}:{}:{}:{}:{}:{}:{}", item.Name, item.Color, item.Count, item.CurDurability,
                       item.MaxDurability, item.Upgrade, item.AddAttrib);
}

std::string TrimStoragePassword(std::string_view text) {
    while (!text.empty() && IsPasswordBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsPasswordBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// Expects text that is already trimmed, since a blank anywhere fails it. The limit of 8 leaves one
// byte to spare in the 9-byte password field.
bool IsValidStoragePassword(std::string_view trimmed) {
    if (trimmed.size() < 4 || trimmed.size() > 8) return false;
    return std::all_of(trimmed.begin(), trimmed.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
}

// A failed open is not signalled here: the object then stands with no file and empty indexes, and
// its calls report failure or zero. A negative record count is taken as 0, which makes a file of a
// header only.
TItemLog::TItemLog(std::string_view fileName, int32_t newFileRecords, bool readOnly)
    : readOnly_(readOnly), newFileRecords_(std::max(newFileRecords, 0)) {
    Open(fileName);
}

TItemLog::~TItemLog() { Close(); }

void TItemLog::StorageOff(std::string_view fileName, std::string_view why) {
    // Nothing goes back into a file that is not a storage file.
    file_.reset();
    // Still needed after the reset: it drops the index entries that a scan broken off halfway has
    // already made.
    Close();
    ReportDataFault(fmt::format("{}: the item storage is off: {}", fileName, why));
    if (ProbeFile(fileName) != TFileState::Missing)
        KeepUnreadFile(fileName, "the item storage is off: " + std::string(why));
}

bool TItemLog::CreateFile(const std::string& path) {
    // Made beside the target and renamed over it, so that a failure leaves no short file.
    const std::string temp = path + ".new";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        return false;
    }
    uint8_t header[kHeaderSize];
    WriteHeader(header, newFileRecords_, newFileRecords_);
    bool ok = std::fwrite(header, 1, kHeaderSize, f) == kHeaderSize;
    const std::vector<uint8_t> zeros(kScanRecords * TItemLogData::kSize, 0);
    for (size_t left = size_t(newFileRecords_); ok && left > 0;) {
        const size_t n = std::min(left, kScanRecords);
        ok = std::fwrite(zeros.data(), TItemLogData::kSize, n, f) == n;
        left -= n;
    }
    // Each call stands to the left of &&, so it runs even after an earlier failure and the stream
    // is closed in every case. The sync comes before the rename, so the final name is not given to
    // data that has yet to reach the disk.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
    std::remove(temp.c_str());
    return false;
}

// Whatever was open is closed first, which writes that file's header back. A missing file is made
// unless the storage is read-only, and a file counts as open only once Scan has accepted it. Each
// failure but the read-only missing file goes through StorageOff, which reports the reason.
bool TItemLog::Open(std::string_view fileName) {
    Close();
    const std::string path = ResolvePath(fileName);
    std::string reason;
    const TFileState state = ProbeFile(path, &reason);
    // Something there that cannot be read as a file is never replaced by a new storage.
    if (state == TFileState::Unreadable) {
        StorageOff(fileName, "it cannot be read: " + reason);
        return false;
    }
    if (state == TFileState::Missing) {
        // Checking the data writes nothing; the missing file was named by the start-up check.
        if (readOnly_) return false;
        if (!EnsureParentDirectory(path) || !CreateFile(path)) {
            StorageOff(fileName, "it cannot be made: " + std::string(std::strerror(errno)));
            return false;
        }
    }
    const int fd = ::open(path.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0) {
        StorageOff(fileName, "it cannot be opened: " + std::string(std::strerror(errno)));
        return false;
    }
    struct stat st {};
    // A failed fstat gives size 0, which Scan refuses, as even a storage without records has a
    // header.
    const uint64_t size = ::fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
    // From here on the file object owns the descriptor, so StorageOff closes it by dropping file_.
    file_ = std::make_unique<TPosixItemLogFile>(fd);
    if (const std::string why = Scan(size); !why.empty()) {
        StorageOff(fileName, why);
        return false;
    }
    // Passwords stand in the file in plain text. A refused file is left as it was, its mode too.
    if (!readOnly_) ::fchmod(fd, 0600);
    return true;
}

// Returns an empty text when the file is accepted, otherwise the reason for refusing it. The
// indexes fill up as it goes, so after a refusal they must be cleared.
std::string TItemLog::Scan(uint64_t size) {
    uint8_t header[kHeaderSize];
    if (file_->ReadAt(0, header, kHeaderSize) != kHeaderSize || std::memcmp(header, kIdent, sizeof kIdent) != 0)
        return "it is no item storage file";
    const int32_t count = TReadCursor(header + kCountOffset, 4).I32();
    // A file cut short (or grown) is not taken for a smaller storage: its header would be
    // written back with the smaller count, and the pages past the cut handed out again.
    if (count < 0 || size != RecordOffset(count))
        return fmt::format("it holds {} bytes, not the {} of its header and its {} records", size,
                           count < 0 ? 0 : RecordOffset(count), count);
    // Read in large blocks: the whole file passes once, front to back.
    std::vector<uint8_t> block;
    int32_t n = 0;
    while (n < count) {
        // With 20000 records the passes take 8192, 8192 and 3616.
        const size_t want = std::min(size_t(count - n), kScanRecords);
        block.resize(want * TItemLogData::kSize);
        const size_t got = file_->ReadAt(RecordOffset(n), block.data(), block.size()) / TItemLogData::kSize;
        if (got < want) return fmt::format("record {} cannot be read", n + int32_t(got));
        for (size_t i = 0; i < got; ++i, ++n) {
            const uint8_t* rec = block.data() + i * TItemLogData::kSize;
            // Byte 0 is InUse and the name starts at byte 2, behind boPassword, as
            // TItemLogData::Read has it. Any value but 1 makes the page free. Pages come in file
            // order, so each owner's list and the free list start out ascending.
            if (rec[0] == 1) owners_[CharBufToStr(reinterpret_cast<const char*>(rec + 2), 20)].push_back(n);
            else free_.push_back(n);
        }
    }
    recordCount_ = n;
    return {};
}

// The header needs the counts, so it is written before the lists are cleared. Without a file, or
// when read-only, only the memory is reset, so calling it again is harmless.
void TItemLog::Close() {
    if (file_ && !readOnly_) {
        uint8_t header[kHeaderSize];
        WriteHeader(header, recordCount_, FreeCount());
        if (!file_->WriteAt(0, header, kHeaderSize) || !file_->Flush())
            WriteLogInfo("TItemLog: the storage file header could not be written back");
    }
    file_.reset();
    owners_.clear();
    free_.clear();
    nextFree_ = 0;
    recordCount_ = 0;
}

int32_t TItemLog::GetStorageCount(std::string_view owner) const {
    auto it = owners_.find(owner);
    return it == owners_.end() ? 0 : int32_t(it->second.size());
}

// `n` is the place in the owner's own list and the result is the number in the file: an owner with
// pages 4 and 9 gets 9 for n = 1 and -1 for n = 2.
int32_t TItemLog::RecordOf(std::string_view owner, int32_t n) const {
    auto it = owners_.find(owner);
    if (it == owners_.end() || n < 0 || n >= int32_t(it->second.size())) return -1;
    return it->second[size_t(n)];
}

// The number must come from the index, as it is not compared with the record count here. On
// failure `out` is left as it was.
bool TItemLog::ReadRecord(int32_t number, TItemLogData& out) {
    uint8_t buf[TItemLogData::kSize];
    if (!file_ || file_->ReadAt(RecordOffset(number), buf, sizeof buf) != sizeof buf) return false;
    out.Read(buf);
    return true;
}

// True means the page was written and flushed, not merely handed to the system.
bool TItemLog::WriteRecord(int32_t number, const TItemLogData& record) {
    uint8_t buf[TItemLogData::kSize];
    record.Write(buf);
    return file_ && !readOnly_ && file_->WriteAt(RecordOffset(number), buf, sizeof buf) && file_->Flush();
}

bool TItemLog::AllocStorage(std::string_view owner) {
    if (owner.empty() || !file_ || nextFree_ >= free_.size()) return false;
    // The free list is not shortened; nextFree_ walks along it, so the free page with the lowest
    // number goes first.
    const int32_t number = free_[nextFree_++];
    TItemLogData record;
    record.InUse = 1;
    record.OwnerName = std::string(owner);
    record.MakeDate = ShortDateText(LocalNow()).substr(0, kDateWidth);
    if (!WriteRecord(number, record)) {
        WriteLogInfo(fmt::format("TItemLog: record {} could not be written for {}", number, owner));
        return false;
    }
    // The index learns of the page only after the write, so an owner's list never names a page
    // whose first record failed to be written.
    owners_[std::string(owner)].push_back(number);
    return true;
}

bool TItemLog::ReadStorageRecord(std::string_view owner, int32_t n, TItemLogData& out) {
    out = TItemLogData{};
    const int32_t number = RecordOf(owner, n);
    return number >= 0 && ReadRecord(number, out);
}

bool TItemLog::ReadStorage(std::string_view owner, int32_t n, TItemLogData& out, uint16_t* hidden) {
    if (hidden) *hidden = 0;
    if (!ReadStorageRecord(owner, n, out)) return false;
    // Items the item table does not know (renamed or removed since they were stored) come back
    // as empty slots rather than as things the game cannot show or use; so does an item of no
    // count, which anything put onto it would join and vanish with.
    for (size_t e = 0; e < out.Items.size(); ++e) {
        TDBItemData& item = out.Items[e];
        if (item.Name.empty()) continue;
        if (item.Count < 1) {
            WriteLogInfo(fmt::format("Storage of {} page {} entry {}: {} with count {} is read as empty", owner, n, e,
                                     item.Name, item.Count));
        } else if (ItemClass->FindItem(item.Name)) {
            continue;
        }
        item = TDBItemData{};
        // Bit e stands for entry e: if entries 0 and 3 were blanked, the result is 1 | 8 = 9.
        if (hidden) *hidden = uint16_t(*hidden | (1u << e));
    }
    return true;
}

// Replaces the whole page, OwnerName included. The next open files the page under the name in the
// record, so the caller must pass one that carries the owner's name. InUse is forced to 1, or that
// open would count the page as free.
bool TItemLog::WriteStorage(std::string_view owner, int32_t n, const TItemLogData& record) {
    const int32_t number = RecordOf(owner, n);
    if (number < 0) return false;
    TItemLogData copy = record;
    copy.InUse = 1;
    return WriteRecord(number, copy);
}

// Only the owner's first page is asked, the one SetPassword and FreePassword change. An owner who
// has no page at all also gets 1.
uint8_t TItemLog::IsLocked(std::string_view owner) {
    TItemLogData first;
    // A page that cannot be read counts as locked.
    if (!ReadStorageRecord(owner, 0, first)) return 1;
    return first.boPassword;
}

TPasswordResult TItemLog::SetPassword(std::string_view owner, std::string_view password, std::string& answer) {
    answer.clear();
    const std::string trimmed = TrimStoragePassword(password);
    if (!IsValidStoragePassword(trimmed)) {
        answer = T(K("비빌번호는 4-8자리까지로 해 주세요"));
        return TPasswordResult::Refused;
    }
    TItemLogData first;
    // Read as stored and not through ReadStorage: the page is written back below, and items
    // blanked for the game would be lost from the file.
    if (!ReadStorageRecord(owner, 0, first)) {
        answer = std::string(owner) + T(K("님에게 할당된 쌈지가 없습니다"));
        return TPasswordResult::Refused;
    }
    if (first.boPassword == 1) {
        answer = T(K("이미 비밀번호가 설정되어 있습니다"));
        return TPasswordResult::Refused;
    }
    first.boPassword = 1;
    first.Password = trimmed;
    if (!WriteStorage(owner, 0, first)) {
        answer = T(K("보관창 오류로 취소되었습니다"));
        return TPasswordResult::Failed;
    }
    answer = T(K("쌈지에 비밀번호가 설정되었습니다"));
    return TPasswordResult::Done;
}

// Unlike SetPassword this asks only that something was typed, since the comparison with the stored
// password decides. A mismatch alone gives Wrong, so the caller can tell it from a request that
// could not apply.
TPasswordResult TItemLog::FreePassword(std::string_view owner, std::string_view password, std::string& answer) {
    answer.clear();
    const std::string trimmed = TrimStoragePassword(password);
    if (trimmed.empty()) {
        answer = T(K("설정된 비밀번호를 입력해야만 합니다"));
        return TPasswordResult::Refused;
    }
    TItemLogData first;
    if (!ReadStorageRecord(owner, 0, first)) {
        answer = std::string(owner) + T(K("님에게 할당된 보관공간이 없습니다"));
        return TPasswordResult::Refused;
    }
    if (first.boPassword == 0) {
        answer = T(K("비밀번호가 설정되어 있지 않습니다"));
        return TPasswordResult::Refused;
    }
    if (first.Password != trimmed) {
        answer = T(K("입력한 비밀번호가 일치하지 않습니다"));
        return TPasswordResult::Wrong;
    }
    first.Password.clear();
    first.boPassword = 0;
    if (!WriteStorage(owner, 0, first)) {
        answer = T(K("보관창 오류로 취소되었습니다"));
        return TPasswordResult::Failed;
    }
    answer = T(K("쌈지의 비밀번호를 해제 하였습니다"));
    return TPasswordResult::Done;
}

bool TItemLog::SaveToSdb(std::string_view fileName) {
    // Each page's line goes to its place in the index's order while the file is read once,
    // front to back: no seek per page.
    std::vector<int32_t> lineOf(size_t(recordCount_), -1);
    int32_t lines = 0;
    // If the index lists one owner with pages 0 and 2 and then another with page 1, lineOf becomes
    // {0, 2, 1}: an owner's lines stay together although the file is read in page order. Free
    // pages keep -1 and get no line.
    for (const auto& [owner, records] : owners_)
        for (int32_t number : records)
            if (number >= 0 && number < recordCount_) lineOf[size_t(number)] = lines++;
    std::vector<std::string> text(static_cast<size_t>(lines));
    std::vector<uint8_t> block;
    for (int32_t n = 0; file_ && n < recordCount_;) {
        const size_t want = std::min(size_t(recordCount_ - n), kScanRecords);
        block.resize(want * TItemLogData::kSize);
        const size_t got = file_->ReadAt(RecordOffset(n), block.data(), block.size()) / TItemLogData::kSize;
        for (size_t i = 0; i < got; ++i, ++n) {
            const int32_t line = lineOf[size_t(n)];
            if (line < 0) continue;
            TItemLogData rec;
            rec.Read(block.data() + i * TItemLogData::kSize);
            std::string& out = text[size_t(line)];
            out.append(rec.OwnerName).append(",");
            // The export tells that a password is set, but not what it is.
            if (rec.boPassword == 1 || !rec.Password.empty()) out.append("*");
            for (const auto& item : rec.Items) {
                out.append(",");
                if (!item.Name.empty()) out.append(StorageItemText(item));
            }
            out.append("\r\n");
        }
        if (got < want) break;
    }
    std::string out = "Name,PassWord,";
    for (int i = 0; i < 10; ++i) out += fmt::format("ITEM{},", i);
    out += "\r\n";
    for (const std::string& line : text) out += line;
    // A new file each time, so that an old one's looser permissions do not stay.
    const std::string path = ResolvePath(fileName);
    std::remove(path.c_str());
    if (!EnsureParentDirectory(path)) return false;
    return WriteFileReplacing(path, out, 0600);
}

bool TItemLog::IsWindowOpen(std::string_view owner) const { return windows_.find(owner) != windows_.end(); }

// The callback takes ownership of the open file, and all later reads and writes go through the
// object it returns. With no file open it is not called.
void TItemLog::InterposeFile(const std::function<std::unique_ptr<TItemLogFile>(std::unique_ptr<TItemLogFile>)>& wrap) {
    if (file_) file_ = wrap(std::move(file_));
}

// ItemLog must exist when the owner is not empty. An empty owner makes a hold that counts nothing.
TItemLogHold::TItemLogHold(std::string owner) : owner_(std::move(owner)) {
    if (!owner_.empty()) ++ItemLog->windows_[owner_];
}

TItemLogHold& TItemLogHold::operator=(TItemLogHold&& other) noexcept {
    if (this != &other) {
        // The hold kept so far is given back first, or its count would never fall. The other's
        // name is cleared because a moved-from string need not be empty, and releasing it would
        // count the same window down twice.
        Release();
        owner_ = std::move(other.owner_);
        other.owner_.clear();
    }
    return *this;
}

// Two holds on one owner keep IsWindowOpen true until both are released. The entry is erased at
// zero because IsWindowOpen looks only at whether it is there. A second call finds owner_ empty
// and does nothing, and ItemLog may already be null.
void TItemLogHold::Release() {
    if (owner_.empty()) return;
    if (ItemLog) {
        auto it = ItemLog->windows_.find(owner_);
        if (it != ItemLog->windows_.end() && --it->second <= 0) ItemLog->windows_.erase(it);
    }
    owner_.clear();
}
