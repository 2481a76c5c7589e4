#pragma once
// A piece a player holds (inventory, worn equipment, a window's work copy): the record of its
// kind, shared by every piece alike, and the values that differ from piece to piece.
//
// A whole item record is over a kilobyte and nearly all of it is the kind's; a player holds
// forty of them. The kind records come from one store that hands each distinct record out once
// and frees none until the process ends, so a piece never dangles whatever happens to the item
// table, and a piece shows exactly the record it was given, table changes or not.
#include "gamedata/svItem.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The fields of an item record that belong to the piece, not to its kind.
struct TItemPiece {
    int32_t Count = 0;
    int32_t Durability = 0;
    int32_t CurDurability = 0;
    int32_t Upgrade = 0;
    int32_t Price = 0;  // a market piece carries its market price
    int32_t DecTick = 0;
    int32_t DropServerId = 0;
    int32_t DropX = 0;
    int32_t DropY = 0;
    uint8_t Color = 0;
    uint8_t AddAttrib = 0;
    uint8_t DropRace = 0;
    FixedText<20> DropName;
    FixedText<20> DropText;
};

class THeldItem : public TItemPiece {
public:
    THeldItem() = default;
    THeldItem(const THeldItem& other);
    THeldItem& operator=(const THeldItem& other);
    THeldItem(THeldItem&&) noexcept = default;
    THeldItem& operator=(THeldItem&&) noexcept = default;
    ~THeldItem() = default;

    // Holds a copy of `item`; an item without a name leaves the slot empty.
    void Set(const TItemData& item);
    void Clear() { *this = THeldItem{}; }
    bool Empty() const { return kind_ == nullptr; }

    // The kind's fields (an all-zero record for an empty slot). The piece's own fields read
    // zero there: take them from the piece.
    const TItemData* operator->() const { return kind_ ? kind_ : &kNone; }
    // The whole record, as it was handed to Set with the piece's values as they are now.
    void View(TItemData& out) const;
    TItemData View() const;
    // True when both pieces are of the very same kind record (tests of the sharing).
    bool SameKindRecord(const THeldItem& other) const { return kind_ == other.kind_; }

    // Kind records handed out by the store, and the most it hands out: beyond that a piece
    // keeps a record of its own, freed with it.
    static size_t SharedKindCount();
    // Empties the store: only when no piece holds a record.
    static void ForgetSharedKinds();
    static constexpr size_t kMaxSharedKinds = 16384;

private:
    static const TItemData kNone;
    const TItemData* kind_ = nullptr;
    std::unique_ptr<const TItemData> own_;  // set only when the store was full
};

// The view of an inventory or worn slot for everything that reads both forms alike.
inline const TItemData& KindOf(const TItemData& item) { return item; }
inline const TItemData& KindOf(const THeldItem& item) { return *item.operator->(); }
inline bool IsEmptyItem(const TItemData& item) { return item.Name.Empty(); }
inline bool IsEmptyItem(const THeldItem& item) { return item.Empty(); }
