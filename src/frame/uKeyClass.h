#pragma once
// Sorted keyed lists found by binary search. They own only their entries (a key copy and a
// reference); the referenced objects belong to the caller and are never freed here.
// Text keys compare as unsigned bytes, letter case counts, and a prefix sorts first.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keyclass {

// True when nothing but blanks and control characters is left after trimming.
bool IsBlankKey(std::string_view key);
// Logs, once per list, that a key was too long for it and has been cut.
void ReportCutKey(bool& reported, std::string_view listName, std::string_view key, size_t kept);

}  // namespace keyclass

// A general index with fixed-size keys: text keys held in `keySize` bytes (so at most
// keySize - 1 bytes of text), or integer keys (the key text read by CheckedStrToInt).
// Equal keys may be inserted; a new one goes behind its equals. Select gives null for an
// absent key, for a text key that does not fit the key size and for one of 256 bytes or
// more (a stored null reference reads the same: callers treat null as absent).
template <typename T = void>
class TVyrIndexClass {
public:
    TVyrIndexClass(std::string_view name, int32_t keySize, bool textKey)
        : name_(name), keySize_(size_t(std::max(keySize, textKey ? 1 : 4))), textKey_(textKey) {}

    int32_t Insert(T* data, std::string_view key) {
        Entry e{data, MakeKey(key, true)};
        auto pos = std::upper_bound(entries_.begin(), entries_.end(), e, Less);
        pos = entries_.insert(pos, std::move(e));
        return int32_t(pos - entries_.begin());
    }

    void Delete(std::string_view key) {
        int32_t i = IndexOf(key);
        if (i >= 0) entries_.erase(entries_.begin() + i);
    }

    T* Select(std::string_view key) const {
        int32_t i = IndexOf(key);
        return i < 0 ? nullptr : entries_[size_t(i)].data;
    }

    // Position of an entry with this key, -1 when absent.
    int32_t IndexOf(std::string_view key) const {
        if (!Fits(key)) return -1;
        Entry probe{nullptr, MakeKey(key, false)};
        auto pos = std::lower_bound(entries_.begin(), entries_.end(), probe, Less);
        if (pos == entries_.end() || Less(probe, *pos)) return -1;
        return int32_t(pos - entries_.begin());
    }

    // Where Insert would put the key: behind the last equal key.
    int32_t FindInsertPos(std::string_view key) const {
        Entry probe{nullptr, MakeKey(key, false)};
        return int32_t(std::upper_bound(entries_.begin(), entries_.end(), probe, Less) - entries_.begin());
    }

    void Clear() { entries_.clear(); }
    int32_t Count() const { return int32_t(entries_.size()); }
    T* Data(int32_t i) const { return i >= 0 && i < Count() ? entries_[size_t(i)].data : nullptr; }
    const std::string& Name() const { return name_; }
    int32_t KeySize() const { return int32_t(keySize_); }

private:
    struct Entry {
        T* data;
        std::string key;  // the key block (text keys) or the integer in 4 bytes of order
    };

    static bool Less(const Entry& a, const Entry& b) { return a.key < b.key; }

    bool Fits(std::string_view key) const { return !textKey_ || (key.size() < keySize_ && key.size() < 256); }

    std::string MakeKey(std::string_view key, bool inserting) const;

    std::string name_;
    size_t keySize_;
    bool textKey_;
    mutable bool cutReported_ = false;
    std::vector<Entry> entries_;
};

namespace keyclass {
// Integer keys as 4 bytes whose byte order is the signed order of the values.
std::string IntegerKeyBytes(std::string_view keyText);
}  // namespace keyclass

template <typename T>
std::string TVyrIndexClass<T>::MakeKey(std::string_view key, bool inserting) const {
    if (!textKey_) return keyclass::IntegerKeyBytes(key);
    std::string block(keySize_, '\0');
    size_t kept = std::min(key.size(), keySize_ - 1);
    if (inserting && kept < key.size()) keyclass::ReportCutKey(cutReported_, name_, key, kept);
    std::copy_n(key.begin(), kept, block.begin());
    return block;
}

namespace keyclass {

// The sorted vector behind the lists with unique keys.
template <typename StoredKey, typename Key, typename T>
class UniqueKeyList {
public:
    T* Select(Key key) const {
        int32_t i = IndexOf(key);
        return i < 0 ? nullptr : entries_[size_t(i)].ref;
    }

    int32_t IndexOf(Key key) const {
        auto pos = LowerBound(key);
        if (pos == entries_.end() || pos->key != key) return -1;
        return int32_t(pos - entries_.begin());
    }

    bool Delete(Key key) {
        int32_t i = IndexOf(key);
        if (i < 0) return false;
        entries_.erase(entries_.begin() + i);
        return true;
    }

    int32_t Count() const { return int32_t(entries_.size()); }
    void Clear() { entries_.clear(); }
    T* Data(int32_t i) const { return i >= 0 && i < Count() ? entries_[size_t(i)].ref : nullptr; }

protected:
    struct Entry {
        StoredKey key;
        T* ref;
    };

    typename std::vector<Entry>::const_iterator LowerBound(Key key) const {
        return std::lower_bound(entries_.begin(), entries_.end(), key, [](const Entry& e, Key k) { return e.key < k; });
    }

    // False when the key is present.
    bool InsertUnique(Key key, T* ref) {
        auto pos = LowerBound(key);
        if (pos != entries_.end() && pos->key == key) return false;
        entries_.insert(pos, Entry{StoredKey(key), ref});
        return true;
    }

    std::vector<Entry> entries_;
};

}  // namespace keyclass

// A map from a unique text key (at most 63 bytes; a longer one is cut) to a reference.
template <typename T = void>
class TStringKeyClass : public keyclass::UniqueKeyList<std::string, std::string_view, T> {
public:
    static constexpr size_t kMaxKey = 63;

    explicit TStringKeyClass(std::string_view name = "StringKey") : name_(name) {}

    // False for a blank key and for a key (as cut) that is present.
    bool Insert(std::string_view key, T* ref) {
        if (keyclass::IsBlankKey(key)) return false;
        std::string_view kept = key.substr(0, kMaxKey);
        if (!this->InsertUnique(kept, ref)) return false;
        if (kept.size() < key.size()) keyclass::ReportCutKey(cutReported_, name_, key, kept.size());
        return true;
    }

    // The sorted position for the key, -1 when it is present.
    int32_t FindInsertPos(std::string_view key) const {
        auto pos = this->LowerBound(key);
        if (pos != this->entries_.end() && pos->key == key) return -1;
        return int32_t(pos - this->entries_.begin());
    }

private:
    std::string name_;
    bool cutReported_ = false;
};

// A multimap from a text key (at most 63 bytes) to 32-bit values; equal keys stay together
// in insertion order.
class TMultiStringKeyClass {
public:
    static constexpr size_t kMaxKey = 63;

    struct Range {
        int32_t count = 0, first = -1, last = -1;
    };

    explicit TMultiStringKeyClass(std::string_view name = "MultiStringKey") : name_(name) {}

    // False only for a blank key.
    bool Insert(std::string_view key, int32_t value);
    Range Find(std::string_view key) const;
    // The value of entry i, -1 outside 0..Count-1.
    int32_t GetValue(int32_t i) const;
    int32_t Count() const { return int32_t(entries_.size()); }
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        std::string key;
        int32_t value;
    };
    std::string name_;
    bool cutReported_ = false;
    std::vector<Entry> entries_;
};

// A map from a unique 32-bit integer key to a reference.
template <typename T = void>
class TIntegerKeyClass : public keyclass::UniqueKeyList<int32_t, int32_t, T> {
public:
    // False when the key is present.
    bool Insert(int32_t key, T* ref) { return this->InsertUnique(key, ref); }
};
