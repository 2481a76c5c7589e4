// The item text forms that carry an item's per-instance fields between the item record and
// the slots of the character record.
#include "frame/uUtil.h"
#include "gamedata/svItem.h"

namespace {
void AppendNumber(std::string& s, int64_t v) {
    s += ':';
    s += std::to_string(v);
}
}  // namespace

// "Sword:3:1:500:420:2:7" gives colour 3, count 1, durability 500, current durability 420, upgrade
// 2 and added attribute row 7. The upgrade bonus and the added attribute figures are not worked
// out here.
bool TItemClass::ReadByString(std::string_view text, TItemData& out, bool market) const {
    auto [name, rest] = SplitAtChar(text, ':');
    int32_t v[7] = {};
    const int fields = market ? 7 : 6;
    for (int i = 0; i < fields; ++i) {
        auto [field, next] = SplitAtChar(rest, ':');
        TryStrToInt32(field, v[i]);
        rest = next;
    }
    // The lookup fills the whole record from the table, so the fields from the text must be
    // written after it.
    if (!GetItemData(name, out)) return false;
    out.Color = uint8_t(v[0]);
    out.Count = v[1];
    out.Durability = v[2];
    out.CurDurability = v[3];
    out.Upgrade = v[4];
    out.AddAttrib = uint8_t(v[5]);
    if (market) out.Price = v[6];
    return true;
}

bool TItemClass::GetItemDataByString(std::string_view text, TItemData& out) const {
    return ReadByString(text, out, false);
}

bool TItemClass::GetItemDataByString2(std::string_view text, TItemData& out) const {
    return ReadByString(text, out, true);
}

// The order of the fields must match the order in which ReadByString assigns them.
std::string TItemClass::ItemDataToString(const TItemData& item) {
    std::string s(item.Name.View());
    AppendNumber(s, item.Color);
    AppendNumber(s, item.Count);
    AppendNumber(s, item.Durability);
    AppendNumber(s, item.CurDurability);
    AppendNumber(s, item.Upgrade);
    AppendNumber(s, item.AddAttrib);
    return s;
}

std::string TItemClass::ItemDataToString2(const TItemData& item) {
    // The market form extends the plain one, so the price has to stay the last field.
    std::string s = ItemDataToString(item);
    AppendNumber(s, item.Price);
    return s;
}
