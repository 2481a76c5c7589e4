#pragma once
// Crafting recipes: which item a set of materials makes for a job kind. Recipes come from
// the Material column of the item table; materials match in any order.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TMaterialData {
    std::string ProductName;
    std::string MaterialKey;  // canonical key, see BuildKey
};

class TItemMaterialClass {
public:
    // Keys longer than this were never found by the fixed-width keyed list; we keep the full
    // key so such recipes work, and log them at registration.
    static constexpr size_t kClassicKeyWidth = 63;

    TItemMaterialClass() = default;
    TItemMaterialClass(const TItemMaterialClass&) = delete;
    TItemMaterialClass& operator=(const TItemMaterialClass&) = delete;

    void Clear();
    // Registers the product of a "name:count:name:count:..." material text (up to four
    // entries). The first product of a key and job kind wins.
    void Register(uint8_t jobKind, std::string_view productName, std::string_view materialText);
    // The product of a "name:count,name:count,..." list (up to four entries), or empty.
    std::string GetProductName(uint8_t jobKind, std::string_view materials) const;

    int32_t Count() const { return int32_t(recipes_.size()); }

    // Entries each followed by ",", sorted ignoring ASCII letter case (ties by bytes).
    static std::string BuildKey(std::vector<std::string>& entries);

private:
    std::vector<TMaterialData> recipes_;
    std::unordered_map<std::string, size_t> index_[4];  // per job kind 1..4: key -> recipe
};
