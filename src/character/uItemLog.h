#pragma once
// The item storage: one file of fixed storage records (ten items each) indexed by owner.
//
// Pages belong to an owner by name alone and are never given back: a character made later
// under the name of a deleted one finds the old pages. Passwords are kept in plain text, as
// the file and the database link carry them; the file is therefore readable by the owner only.
#include "character/uItemLogServices.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The storage file's bytes. A test puts its own in front of the real file to make a read,
// a write or the flush fail.
class TItemLogFile {
public:
    virtual ~TItemLogFile() = default;
    // The number of bytes read (fewer at the end of the file or on a failure).
    virtual size_t ReadAt(uint64_t offset, void* data, size_t size) = 0;
    virtual bool WriteAt(uint64_t offset, const void* data, size_t size) = 0;
    virtual bool Flush() = 0;
};

// What a password answer did, beside the text the player is told.
enum class TPasswordResult : uint8_t {
    Done,     // set or cleared
    Refused,  // a check before the password was compared
    Wrong,    // the password given is not the one set
    Failed,   // the storage could not be written
};

// A storage password: 4 to 8 ASCII letters or digits once blanks and control bytes around it
// are cut. Anything else could split the lines the export and the database link carry.
std::string TrimStoragePassword(std::string_view text);
bool IsValidStoragePassword(std::string_view trimmed);

class TItemLog {
public:
    static constexpr size_t kHeaderSize = 18;
    static constexpr int32_t kNewFileRecords = 200000;
    // Pages an owner may have.
    static constexpr int32_t kMaxPages = 4;
    static constexpr size_t kEntries = 10;

    // Opens the storage file (Open). Storage starts enabled.
    explicit TItemLog(std::string_view fileName = ".\\ItemLog\\ItemLog.BIN", int32_t newFileRecords = kNewFileRecords,
                      bool readOnly = false);
    // Close.
    ~TItemLog();
    TItemLog(const TItemLog&) = delete;
    TItemLog& operator=(const TItemLog&) = delete;

    // Closes, then opens the file, creating a new one of `newFileRecords` free records when it
    // is missing (unless read-only, which never writes). A file that cannot be made or opened,
    // has another ident, or whose size is not its header's and its records', leaves storage
    // off and is never written: one data-fault line says why.
    bool Open(std::string_view fileName);
    // Writes the header back, closes the file and forgets every page.
    void Close();

    bool IsOpen() const { return file_ != nullptr; }
    int32_t RecordCount() const { return recordCount_; }
    int32_t FreeCount() const { return int32_t(free_.size() - nextFree_); }

    // The storage window opens only while this is 1; a game-master command toggles it.
    uint8_t ItemLogEnabled = 1;

    int32_t GetStorageCount(std::string_view owner) const;
    // A new last page for the owner, written at once. A record whose write failed is not handed
    // out again before the next open.
    bool AllocStorage(std::string_view owner);
    // Page n of the owner. Entries whose names the item table does not know, and named entries
    // with a count below 1 (logged), come back empty (the file keeps them); bit e of `hidden`
    // is set for each entry e so emptied.
    bool ReadStorage(std::string_view owner, int32_t n, TItemLogData& out, uint16_t* hidden = nullptr);
    // Page n exactly as the file holds it.
    bool ReadStorageRecord(std::string_view owner, int32_t n, TItemLogData& out);
    // Writes the record over page n (in use, whatever the record says), flushed.
    bool WriteStorage(std::string_view owner, int32_t n, const TItemLogData& record);
    // 1 while the owner's first page carries a password, and for an owner without pages.
    uint8_t IsLocked(std::string_view owner);
    TPasswordResult SetPassword(std::string_view owner, std::string_view password, std::string& answer);
    TPasswordResult FreePassword(std::string_view owner, std::string_view password, std::string& answer);
    // Every page as a comma-separated table (Name, PassWord, ITEM0..ITEM9), owner-only, read in
    // one pass over the file. The password column shows "*" for a set password, never the text.
    bool SaveToSdb(std::string_view fileName);

    // The owners whose pages an open storage window holds; nothing else may change them then.
    bool IsWindowOpen(std::string_view owner) const;

    // Puts another file in front of the open one (tests); nothing happens while none is open.
    void InterposeFile(const std::function<std::unique_ptr<TItemLogFile>(std::unique_ptr<TItemLogFile>)>& wrap);

private:
    friend class TItemLogHold;
    bool CreateFile(const std::string& path);
    // The reason the file is no storage file of the size its header gives; empty when it is.
    std::string Scan(uint64_t size);
    bool ReadRecord(int32_t number, TItemLogData& out);
    bool WriteRecord(int32_t number, const TItemLogData& record);
    int32_t RecordOf(std::string_view owner, int32_t n) const;
    void StorageOff(std::string_view fileName, std::string_view why);

    std::unique_ptr<TItemLogFile> file_;
    bool readOnly_ = false;
    int32_t newFileRecords_ = kNewFileRecords;
    int32_t recordCount_ = 0;
    std::map<std::string, std::vector<int32_t>, std::less<>> owners_;
    std::vector<int32_t> free_;
    size_t nextFree_ = 0;
    std::map<std::string, int32_t, std::less<>> windows_;
};

// Marks an owner's pages as held by an open storage window for as long as it lives (on the
// storage of the moment, ItemLog).
class TItemLogHold {
public:
    TItemLogHold() = default;
    explicit TItemLogHold(std::string owner);
    ~TItemLogHold() { Release(); }
    TItemLogHold(TItemLogHold&& other) noexcept : owner_(std::move(other.owner_)) { other.owner_.clear(); }
    TItemLogHold& operator=(TItemLogHold&& other) noexcept;
    TItemLogHold(const TItemLogHold&) = delete;
    TItemLogHold& operator=(const TItemLogHold&) = delete;

private:
    void Release();
    std::string owner_;
};
