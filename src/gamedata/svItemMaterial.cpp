/*
 * Turns a set of materials into one canonical text key and maps it to a product, with a separate
 * map for each job kind. Register and GetProductName split different text forms but both end in
 * BuildKey, which is why the order of the materials does not matter. A change to the key format
 * must therefore reach both sides.
 */
#include "gamedata/svItemMaterial.h"

#include "frame/SVLog.h"
#include "frame/uUtil.h"

#include <algorithm>

namespace {
unsigned char Fold(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Bytes compare as unsigned, so those above 127 sort after ASCII. When one text begins the other,
// the shorter comes first.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = Fold(static_cast<unsigned char>(a[i])), y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // a fixed order for names differing only in letter case
}
}  // namespace

// Sorts the caller's vector in place. "wood:1" and "Iron:2" give "Iron:2,wood:1,". Letter case
// affects only the order: the key keeps it, so "iron:2" makes a different key.
std::string TItemMaterialClass::BuildKey(std::vector<std::string>& entries) {
    std::sort(entries.begin(), entries.end(), LessIgnoringCase);
    std::string key;
    for (const std::string& e : entries) {
        key += e;
        key += ',';
    }
    return key;
}

void TItemMaterialClass::Clear() {
    recipes_.clear();
    for (auto& i : index_) i.clear();
}

void TItemMaterialClass::Register(uint8_t jobKind, std::string_view productName, std::string_view materialText) {
    if (jobKind == 0 || productName.empty() || materialText.empty()) return;
    std::vector<std::string> entries;
    std::string_view rest = materialText;
    // "Iron:2:Wood:1" becomes the entries "Iron:2" and "Wood:1". An empty name or count ends the
    // list, and the pairs read before it still count.
    while (entries.size() < 4) {
        auto [name, afterName] = SplitAtChar(rest, ':');
        if (name.empty()) break;
        auto [count, afterCount] = SplitAtChar(afterName, ':');
        if (count.empty()) break;
        entries.push_back(std::string(name) + ":" + std::string(count));
        rest = afterCount;
    }
    if (entries.empty() || jobKind > 4) return;  // no materials make nothing
    std::string key = BuildKey(entries);
    if (key.size() > kClassicKeyWidth)
        WriteLogInfo("Recipe key of " + std::string(productName) + " is longer than 63 bytes: " + key);
    auto& index = index_[jobKind - 1];
    if (index.count(key)) return;
    // The map takes a copy of the key and the position the recipe is about to get, so this comes
    // before push_back and before the key is moved away.
    index.emplace(key, recipes_.size());
    recipes_.push_back(TMaterialData{std::string(productName), std::move(key)});
}

std::string TItemMaterialClass::GetProductName(uint8_t jobKind, std::string_view materials) const {
    if (jobKind == 0 || jobKind > 4 || materials.empty()) return {};
    std::vector<std::string> entries;
    std::string_view rest = materials;
    while (entries.size() < 4) {
        auto [entry, next] = SplitAtChar(rest, ',');
        if (entry.empty()) break;
        // The entry is used as it stands, so its count must be written as in the recipe: "Iron:02"
        // does not match "Iron:2".
        entries.emplace_back(entry);
        rest = next;
    }
    if (entries.empty()) return {};
    const std::string key = BuildKey(entries);
    const auto& index = index_[jobKind - 1];
    auto it = index.find(key);
    return it == index.end() ? std::string() : recipes_[it->second].ProductName;
}
