#include "frame/uKeyClass.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"

namespace keyclass {

bool IsBlankKey(std::string_view key) {
    for (char c : key)
        if (uint8_t(c) > ' ') return false;
    return true;
}

// A key that does not fit its field is cut rather than written past it; the first one a
// list meets is logged so that the data can be mended.
void ReportCutKey(bool& reported, std::string_view listName, std::string_view key, size_t kept) {
    if (reported) return;
    reported = true;
    WriteLogInfo(std::string(listName) + " : Key Too Long, cut to " + std::to_string(kept) +
                 " bytes : " + std::string(key));
}

std::string IntegerKeyBytes(std::string_view keyText) {
    uint32_t v = uint32_t(CheckedStrToInt(keyText)) ^ 0x80000000u;
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((v >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

}  // namespace keyclass

namespace {

template <typename Entry>
bool KeyBelow(const Entry& e, std::string_view k) {
    return std::string_view(e.key) < k;
}

template <typename Entry>
bool KeyAbove(std::string_view k, const Entry& e) {
    return k < std::string_view(e.key);
}

}  // namespace

bool TMultiStringKeyClass::Insert(std::string_view key, int32_t value) {
    if (keyclass::IsBlankKey(key)) return false;
    std::string_view kept = key.substr(0, kMaxKey);
    if (kept.size() < key.size()) keyclass::ReportCutKey(cutReported_, name_, key, kept.size());
    auto pos = std::upper_bound(entries_.begin(), entries_.end(), kept, KeyAbove<Entry>);
    entries_.insert(pos, Entry{std::string(kept), value});
    return true;
}

TMultiStringKeyClass::Range TMultiStringKeyClass::Find(std::string_view key) const {
    auto first = std::lower_bound(entries_.begin(), entries_.end(), key, KeyBelow<Entry>);
    auto last = std::upper_bound(first, entries_.end(), key, KeyAbove<Entry>);
    Range r;
    if (first == last) return r;
    r.count = int32_t(last - first);
    r.first = int32_t(first - entries_.begin());
    r.last = r.first + r.count - 1;
    return r;
}

int32_t TMultiStringKeyClass::GetValue(int32_t i) const {
    return i >= 0 && i < Count() ? entries_[size_t(i)].value : -1;
}
