#include "creatures/uNpcSkills.h"

#include "frame/SVLog.h"
#include "frame/UserSdb.h"
#include "frame/uUtil.h"
#include "gamedata/svClass.h"
#include "gamedata/svTableReader.h"
#include "platform/Paths.h"
#include "platform/TickClock.h"
#include "world/BasicObj.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

constexpr std::string_view kNpcSettingDir = ".\\NpcSetting\\";
// Every new trade list looks for this file in the working directory.
constexpr std::string_view kTestListFile = "test.txt";

using TLinesPtr = std::shared_ptr<const TNpcSettingLines>;

struct TFileStamp {
    off_t size = -1;
    ino_t inode = 0;
    int64_t changeNs = -1;
    bool operator==(const TFileStamp&) const = default;
};

// File times advance in coarse steps, so a change in the same step as the stamp would go
// unseen: only a stamp older than this is trusted.
constexpr int64_t kSettledNs = 2'000'000'000;

bool Settled(const TFileStamp& stamp) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return stamp.changeNs <= int64_t(now.tv_sec) * 1000000000 + now.tv_nsec - kSettledNs;
}

// A regular file's (or with `directory` a folder's) size and change time; false for
// anything else.
bool StampOf(const std::string& path, TFileStamp& stamp, bool directory = false) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !(directory ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) return false;
    stamp.size = st.st_size;
    stamp.inode = st.st_ino;
    stamp.changeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

TLinesPtr ReadAndParse(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    return std::make_shared<const TNpcSettingLines>(ParseNpcSettingText(bytes));
}

class TSettingCache {
public:
    // Table data names the files, so the number of entries is bounded all the same.
    static constexpr size_t kMaxEntries = 4096;

    TLinesPtr Lines(std::string_view fileName) {
        if (fileName.empty()) return nullptr;
        if (!enabled_.load(std::memory_order_relaxed)) {
            TFileStamp stamp;
            const std::string path = ResolvePath(fileName);
            return StampOf(path, stamp) ? ReadAndParse(path) : nullptr;
        }
        std::lock_guard lock(mutex_);
        auto it = entries_.find(fileName);
        if (it != entries_.end() && StillValid(it->second)) return it->second.lines;
        Entry entry;
        entry.path = ResolvePath(fileName);
        if (StampOf(entry.path, entry.stamp)) {
            entry.lines = ReadAndParse(entry.path);
            if (!entry.lines) return nullptr;
        } else {
            // A missing file stays missing while its folder is unchanged: creating a file
            // there changes the folder's time. Without the folder nothing is kept.
            entry.stamp = TFileStamp{};
            if (!StampOf(ParentOf(entry.path), entry.folderStamp, true)) {
                if (it != entries_.end()) entries_.erase(it);
                return nullptr;
            }
        }
        TLinesPtr lines = entry.lines;
        if (!Settled(lines ? entry.stamp : entry.folderStamp)) {
            if (it != entries_.end()) entries_.erase(it);
            return lines;
        }
        if (entries_.size() >= kMaxEntries) entries_.clear();
        entries_.insert_or_assign(std::string(fileName), std::move(entry));
        return lines;
    }

    void SetEnabled(bool on) {
        enabled_.store(on, std::memory_order_relaxed);
        if (!on) Clear();
    }
    bool Enabled() const { return enabled_.load(std::memory_order_relaxed); }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        testListReported_.store(false, std::memory_order_relaxed);
    }
    // True the first time since the last Clear: the trade lists' test list is reported once.
    bool FirstTestListReport() { return !testListReported_.exchange(true); }

private:
    struct Entry {
        std::string path;
        TFileStamp stamp;        // the file's, when it was found
        TFileStamp folderStamp;  // its folder's, when it was missing
        TLinesPtr lines;         // none: missing
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    // A found file is unchanged, or a missing one's folder is.
    static bool StillValid(const Entry& e) {
        TFileStamp now;
        if (e.lines) return StampOf(e.path, now) && now == e.stamp;
        return StampOf(ParentOf(e.path), now, true) && now == e.folderStamp;
    }

    std::atomic<bool> enabled_{true};
    std::atomic<bool> testListReported_{false};
    std::mutex mutex_;
    std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries_;
};

TSettingCache& SettingCache() {
    static TSettingCache cache;
    return cache;
}

std::string OwnerViewName(const TBasicObject* owner) {
    return owner ? GetFixedText(owner->BasicData.ViewName) : std::string();
}

// A known item's record appended to the list; an unknown name adds nothing.
void AppendKnownItem(std::vector<TItemData>& list, std::string_view name) {
    TItemData item;
    if (ItemClass->GetItemData(name, item)) list.push_back(item);
}

template <class T, class NameOf>
std::string JoinNames(const std::vector<T>& list, NameOf nameOf) {
    std::string out;
    for (const T& entry : list) {
        if (!out.empty()) out += ',';
        out += nameOf(entry);
    }
    return out;
}

// A setting file into a trade list or shop; false (nothing changed) when it is missing.
template <class Skill>
bool LoadSettingInto(Skill& skill, std::string_view fileName) {
    TLinesPtr lines = SettingCache().Lines(fileName);
    if (!lines) return false;
    skill.LoadFromLines(*lines, fileName);
    return true;
}

// A book table into the speech or dealer skill; false when the name is empty or no such
// file exists.
template <class Skill>
bool LoadBookInto(Skill& skill, std::string_view fileName) {
    if (fileName.empty() || !FileExists(fileName)) return false;
    TUserStringDb table;
    table.LoadFromFile(fileName);
    skill.LoadFromTable(table);
    return true;
}

// The row names of a book whose boSelfSay is (or is not) exactly TRUE, in table order; a
// repeated row name would read the first row's cells again, so only the first is taken.
template <class OnRow>
void ForEachBookRow(TUserStringDb& table, bool selfSay, OnRow onRow) {
    for (int32_t i = 0; i < table.Count(); ++i) {
        const std::string row = table.GetIndexName(i);
        if (selfSay && IsRepeatedRow(table, i, table.FileName())) continue;
        if (!selfSay && table.GetRowIndex(row) != i) continue;
        if (table.GetFieldValueBoolean(row, "boSelfSay") == selfSay) onRow(row);
    }
}

}  // namespace

std::string NpcSettingPath(std::string_view fileName) {
    if (!IsConfinedName(fileName)) return {};
    std::string normal(fileName);
    for (char& c : normal)
        if (c == '/') c = '\\';
    // IsConfinedName already refuses ".." components; a name that begins with a separator
    // would still be absolute once joined to nothing, so refuse that as well.
    if (normal.front() == '\\') return {};
    return std::string(kNpcSettingDir) + normal;
}

TNpcSettingLines ParseNpcSettingText(std::string_view bytes) {
    TNpcSettingLines lines;
    std::string_view rest = bytes;
    while (!rest.empty()) {
        auto [line, after] = SplitAtChar(rest, '\n');
        rest = after;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        auto [key, tail] = SplitAtChar(line, ':');
        if (key.empty()) continue;
        std::string upper(key);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        lines.emplace_back(std::move(upper), std::string(SplitAtChar(tail, ':').first));
    }
    return lines;
}

namespace NpcSettingCache {
void SetEnabled(bool enabled) { SettingCache().SetEnabled(enabled); }
bool Enabled() { return SettingCache().Enabled(); }
void Clear() { SettingCache().Clear(); }
}  // namespace NpcSettingCache

// ---- trade lists ----

TBuySellSkill::TBuySellSkill(TBasicObject* owner)
    : owner_(owner), sellTitle_(OwnerViewName(owner)), buyTitle_(sellTitle_) {
    if (LoadFromFile(kTestListFile) && SettingCache().FirstTestListReport())
        WriteLogInfo("TBuySellSkill: test.txt in the working directory is loaded into every trade list");
}

bool TBuySellSkill::LoadFromFile(std::string_view fileName) { return LoadSettingInto(*this, fileName); }

void TBuySellSkill::LoadFromLines(const TNpcSettingLines& lines, std::string_view fileName) {
    fileName_ = fileName;
    Clear();
    for (const auto& [key, value] : lines) {
        if (key == "SELLITEM") AppendKnownItem(sellList_, value);
        else if (key == "BUYITEM") AppendKnownItem(buyList_, value);
        else if (key == "SELLTITLE") sellTitle_ = value;
        else if (key == "SELLCAPTION") sellCaption_ = value;
        else if (key == "SELLIMAGE") sellImage_ = CheckedStrToInt(value);
        else if (key == "BUYTITLE") buyTitle_ = value;
        else if (key == "BUYCAPTION") buyCaption_ = value;
        else if (key == "BUYIMAGE") buyImage_ = CheckedStrToInt(value);
    }
}

void TBuySellSkill::Clear() {
    sellList_.clear();
    buyList_.clear();
}

std::string TBuySellSkill::GetSellItemNames() const {
    return JoinNames(sellList_, [](const TItemData& i) { return i.Name.View(); });
}

std::string TBuySellSkill::GetBuyItemNames() const {
    return JoinNames(buyList_, [](const TItemData& i) { return i.Name.View(); });
}

bool TBuySellSkill::ProcessMessage(std::string_view, TBasicObject*) { return false; }

// ---- shop ----

TSaleSkill::TSaleSkill(TBasicObject* owner) : owner_(owner), saleTitle_(OwnerViewName(owner)) {}

bool TSaleSkill::LoadFromFile(std::string_view fileName) { return LoadSettingInto(*this, fileName); }

void TSaleSkill::LoadFromLines(const TNpcSettingLines& lines, std::string_view fileName) {
    fileName_ = fileName;
    Clear();
    for (const auto& [key, value] : lines) {
        if (key == "SALEITEM") {
            TItemData item;
            if (ItemClass->GetItemData(value, item)) saleList_.push_back(TSaleEntry{item, 0});
        } else if (key == "SALETITLE") {
            saleTitle_ = value;
        } else if (key == "SALECAPTION") {
            saleCaption_ = value;
        } else if (key == "SALEIMAGE") {
            saleImage_ = CheckedStrToInt(value);
        }
    }
}

void TSaleSkill::Clear() { saleList_.clear(); }

std::string TSaleSkill::GetStockList() const {
    std::string out;
    for (const TSaleEntry& e : saleList_) {
        if (e.Stock <= 0) continue;
        if (!out.empty()) out += ',';
        out += e.Item.Name.View();
        out += ':';
        out += std::to_string(e.Stock);
    }
    return out;
}

std::string TSaleSkill::GetSaleItemNames() const {
    return JoinNames(saleList_, [](const TSaleEntry& e) { return e.Item.Name.View(); });
}

void TSaleSkill::AddStock(std::string_view name, int32_t n) {
    if (n <= 0) return;
    for (TSaleEntry& e : saleList_) {
        if (e.Item.Name.View() != name) continue;
        // A stock that would pass the largest count stays where it is.
        if (e.Stock <= INT32_MAX - n) e.Stock += n;
        return;
    }
}

bool TSaleSkill::TakeStock(std::string_view name, int32_t n) {
    if (n <= 0) return false;
    for (TSaleEntry& e : saleList_) {
        if (e.Item.Name.View() != name) continue;
        if (e.Stock < n) return false;
        e.Stock -= n;
        return true;
    }
    return false;
}

// ---- speech ----

TSpeechSkill::TSpeechSkill(TBasicObject* owner) : owner_(owner) {}

bool TSpeechSkill::LoadFromFile(std::string_view fileName) { return LoadBookInto(*this, fileName); }

void TSpeechSkill::LoadFromTable(TUserStringDb& table) {
    Clear();
    ForEachBookRow(table, true, [&](const std::string& row) {
        lines_.push_back(
            TSpeechData{table.GetFieldValueString(row, "SayString"), table.GetFieldValueInteger(row, "DelayTime")});
    });
}

void TSpeechSkill::Clear() {
    lines_.clear();
    current_ = 0;
    lastTick_ = 0;
}

void TSpeechSkill::Update(uint32_t curTick) {
    if (lines_.empty()) return;
    if (current_ < 0 || size_t(current_) >= lines_.size()) current_ = 0;
    const TSpeechData& line = lines_[size_t(current_)];
    if (int64_t(TickElapsed(curTick, lastTick_)) <= int64_t(line.DelayTime)) return;
    if (owner_) owner_->Say(line.SayString);
    lastTick_ = curTick;
    current_ = size_t(current_) + 1 >= lines_.size() ? 0 : current_ + 1;
}

// ---- dealer rows ----

int ReadDeallerItems(std::string_view text, TCheckItem (&items)[TDeallerData::kItemPlaces]) {
    for (TCheckItem& item : items) item = TCheckItem{};
    int filled = 0;
    std::string_view rest = text;
    while (filled < TDeallerData::kItemPlaces) {
        auto [name, afterName] = SplitAtChar(rest, ':');
        auto [count, afterCount] = SplitAtChar(afterName, ':');
        if (name.empty() || count.empty()) break;
        items[filled].Name.Set(name);  // cut at a character boundary when too long
        items[filled].Count = std::max(CheckedStrToInt(count), 1);
        ++filled;
        rest = afterCount;
    }
    return filled;
}

TDeallerSkill::TDeallerSkill(TBasicObject* owner) : owner_(owner) {}

bool TDeallerSkill::LoadFromFile(std::string_view fileName) { return LoadBookInto(*this, fileName); }

void TDeallerSkill::LoadFromTable(TUserStringDb& table) {
    Clear();
    ForEachBookRow(table, false, [&](const std::string& row) {
        TDeallerData data;
        data.HearString = table.GetFieldValueString(row, "HearString");
        data.SayString = table.GetFieldValueString(row, "SayString");
        ReadDeallerItems(table.GetFieldValueString(row, "NeedItem"), data.NeedItem);
        ReadDeallerItems(table.GetFieldValueString(row, "GiveItem"), data.GiveItem);
        rows_.push_back(std::move(data));
    });
}

void TDeallerSkill::Clear() { rows_.clear(); }
