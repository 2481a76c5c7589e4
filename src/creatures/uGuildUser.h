#pragma once
// A guild's members: each with the grade name the officers gave and the game day on which the
// member was last added or looked up. Kept in the guild's member file, written only when a row
// changed.
#include "frame/uKeyClass.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TGuildUserData {
    static constexpr size_t kNameSize = 32;
    std::string Name;       // at most 32 bytes
    std::string GradeName;  // at most 32 bytes; empty for a new member
    int32_t LastDay = 0;    // GameDayCount when last added or looked up
};

class TGuildUserList {
public:
    static constexpr int32_t kIndexKeySize = 20;

    TGuildUserList();
    ~TGuildUserList();
    TGuildUserList(const TGuildUserList&) = delete;
    TGuildUserList& operator=(const TGuildUserList&) = delete;

    // Frees every row; the dirty flag is left as it was.
    void Clear();
    // Clear, then one row per line after the header; a missing file leaves the list empty,
    // and so does one that cannot be read, which is then kept as it is (never written).
    // Empty lines and lines without a name are skipped; a LastDay of 0 or one that holds no
    // number is today. A name listed again is read from its first line; the later lines are
    // a data fault and are written back after the rows. The dirty flag stays as it was.
    void LoadFromFile(std::string_view fileName);
    void LoadFromBytes(std::string_view bytes);
    // Only when dirty: the header and one line per row, written whole or not at all; the
    // list is clean afterwards when the write succeeded. False when the write failed or the
    // file is kept unread.
    bool SaveToFile(std::string_view fileName);
    // The bytes SaveToFile writes.
    std::string SaveToBytes() const;
    // Only when dirty: hands the bytes to the writer and the list is clean; a failed write is
    // to mark it changed again.
    void QueueSave(std::string_view fileName, class TFileWriter& writer);
    void MarkChanged() { dirty_ = 1; }

    bool IsUser(std::string_view name) const;
    // Empty for a name that is not indexed; otherwise the grade, and the row's LastDay becomes
    // today without dirtying the list (the new day goes out with the next change).
    std::string GetGradeName(std::string_view name);
    void SetGradeName(std::string_view name, std::string_view grade);
    void AddUser(std::string_view name);
    // False when the name is not indexed.
    bool DelUser(std::string_view name);

    int32_t Count() const { return int32_t(rows_.size()); }
    const TGuildUserData& Row(int32_t i) const { return *rows_[size_t(i)]; }
    bool IsDirty() const { return dirty_ != 0; }

private:
    void AppendRow(std::unique_ptr<TGuildUserData> row);

    uint8_t dirty_ = 0;
    TVyrIndexClass<TGuildUserData> index_{"user", kIndexKeySize, true};
    std::vector<std::unique_ptr<TGuildUserData>> rows_;
    // The later lines of a name listed more than once (name, line as it came); usually empty.
    std::vector<std::pair<std::string, std::string>> repeated_;
};

// The member file of a guild: ".\Guild\" + name + "GUser.SDB", whichever letter case of it
// exists; empty when the guild name could leave the guild folder.
std::string GuildUserFileName(std::string_view guildName);
