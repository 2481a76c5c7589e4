/*
 * Splits an item record into a kind part and the values of one piece, and joins them again. Set
 * takes the piece values out, zeroes them in the rest and looks that rest up in a store shared by
 * the process, so that alike items point at one record; View lays the piece values back over it.
 * When the store is full the piece owns its record instead. Shared records have to outlive the
 * pieces that point at them.
 */
#include "character/uHeldItem.h"

#include "frame/SVLog.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// Calls f(record field, piece field) for every field the piece keeps.
template <class F>
void ForEachPieceField(F&& f) {
    f(&TItemData::Count, &TItemPiece::Count);
    f(&TItemData::Durability, &TItemPiece::Durability);
    f(&TItemData::CurDurability, &TItemPiece::CurDurability);
    f(&TItemData::Upgrade, &TItemPiece::Upgrade);
    f(&TItemData::Price, &TItemPiece::Price);
    f(&TItemData::DecTick, &TItemPiece::DecTick);
    f(&TItemData::DropServerId, &TItemPiece::DropServerId);
    f(&TItemData::DropX, &TItemPiece::DropX);
    f(&TItemData::DropY, &TItemPiece::DropY);
    f(&TItemData::Color, &TItemPiece::Color);
    f(&TItemData::AddAttrib, &TItemPiece::AddAttrib);
    f(&TItemData::DropRace, &TItemPiece::DropRace);
    f(&TItemData::DropName, &TItemPiece::DropName);
    f(&TItemData::DropText, &TItemPiece::DropText);
}

// Set and View copy between the paired fields by plain assignment, which could silently narrow a
// number if the types drifted apart; this turns that into a build error.
template <class R, class P>
void CheckSameType(R TItemData::*, P TItemPiece::*) {
    static_assert(std::is_same_v<R, P>, "a piece field keeps the record field's type");
}

// Every distinct kind record handed out, by name, shared by the items of every list; entries
// are never removed while the process runs (ForgetSharedKinds clears it between tests).
class TKindStore {
public:
    const TItemData* Find(const TItemData& kind) {
        auto it = byName_.find(kind.Name.View());
        if (it != byName_.end())
            for (const auto& e : it->second)
                if (*e == kind) return e.get();
        // Tested after the search, so a full store still hands out the records it has; only a new
        // kind gets null, and Set then keeps its own copy.
        if (count_ >= THeldItem::kMaxSharedKinds) {
            if (!fullReported_)
                WriteLogInfo("Held item kinds: the store is full at " + std::to_string(count_) +
                             " records; further kinds are kept per piece");
            fullReported_ = true;
            return nullptr;
        }
        if (it == byName_.end()) it = byName_.emplace(kind.Name.Str(), Entries{}).first;
        // Each record has its own allocation, so the pointer handed out stays good when the vector
        // grows or the map rehashes.
        it->second.push_back(std::make_unique<const TItemData>(kind));
        ++count_;
        return it->second.back().get();
    }
    size_t Count() const { return count_; }
    // Only when no piece holds a record.
    void Clear() {
        byName_.clear();
        count_ = 0;
        fullReported_ = false;
    }

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Entries = std::vector<std::unique_ptr<const TItemData>>;
    std::unordered_map<std::string, Entries, NameHash, std::equal_to<>> byName_;
    size_t count_ = 0;
    bool fullReported_ = false;
};

TKindStore& Store() {
    static TKindStore store;
    return store;
}

}  // namespace

const TItemData THeldItem::kNone{};

THeldItem::THeldItem(const THeldItem& other) : TItemPiece(other), kind_(other.kind_) {
    if (other.own_) {
        // Copying kind_ alone would point into the other piece's own record, which is freed with
        // that piece.
        own_ = std::make_unique<const TItemData>(*other.own_);
        kind_ = own_.get();
    }
}

THeldItem& THeldItem::operator=(const THeldItem& other) {
    if (this != &other) *this = THeldItem(other);
    return *this;
}

void THeldItem::Set(const TItemData& item) {
    if (item.Name.Empty()) {
        Clear();
        return;
    }
    TItemData kind = item;
    ForEachPieceField([&](auto field, auto own) {
        CheckSameType(field, own);
        this->*own = item.*field;
        // Three HERB and five HERB differ only in Count; with that zeroed their records compare
        // equal and share one entry.
        kind.*field = {};
    });
    own_.reset();
    kind_ = Store().Find(kind);
    if (!kind_) {
        own_ = std::make_unique<const TItemData>(kind);
        kind_ = own_.get();
    }
}

void THeldItem::View(TItemData& out) const {
    // The kind record holds zeros in the piece fields, so it goes down first and the piece's
    // values over it.
    out = *operator->();
    ForEachPieceField([&](auto field, auto own) { out.*field = this->*own; });
}

TItemData THeldItem::View() const {
    TItemData out;
    View(out);
    return out;
}

size_t THeldItem::SharedKindCount() { return Store().Count(); }

void THeldItem::ForgetSharedKinds() { Store().Clear(); }
