#pragma once
// A small open-addressing map: one array of slots probed in a row and emptied by backward
// shifts (no tombstones), so a lookup mostly reads one cache line and a removal leaves nothing
// behind. The view lists keep one per object (who lists me, and where) and each map's field
// hub one for the ids it has registered: both are asked for every message of a crowd.
//
// `Policy` gives `static uint64_t Mix(Key)` (a hash whose high bits are well spread) and
// `static bool IsEmpty(const Key&, const Value&)`, true for a value-initialized pair and never
// for a pair that is stored.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

template <class Key, class Value, class Policy, class Allocator = std::allocator<void>>
class OpenHashMap {
public:
    size_t Size() const { return size_; }

    const Value* Find(const Key& key) const {
        if (size_ == 0) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (Policy::IsEmpty(s.key, s.value)) return nullptr;
            if (s.key == key) return &s.value;
        }
    }
    Value* Find(const Key& key) { return const_cast<Value*>(std::as_const(*this).Find(key)); }

    // Stores `value` under `key`, in place of what was there.
    void Set(const Key& key, const Value& value) {
        if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (Policy::IsEmpty(s.key, s.value)) {
                s = {key, value};
                ++size_;
                return;
            }
            if (s.key == key) {
                s.value = value;
                return;
            }
        }
    }

    bool Erase(const Key& key) {
        if (size_ == 0) return false;
        size_t i = Home(key);
        for (;; i = (i + 1) & mask_) {
            if (Policy::IsEmpty(slots_[i].key, slots_[i].value)) return false;
            if (slots_[i].key == key) break;
        }
        // Each later slot of the run moves into the hole unless that would put it before its home.
        size_t hole = i;
        for (size_t j = (i + 1) & mask_; !Policy::IsEmpty(slots_[j].key, slots_[j].value); j = (j + 1) & mask_) {
            const size_t home = Home(slots_[j].key);
            if (((j - home) & mask_) >= ((j - hole) & mask_)) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = Slot{};
        --size_;
        // An emptied map keeps its slots: a crowd that comes back (a creature's regeneration)
        // fills the same table again without growing it anew.
        return true;
    }

    // Calls f(key, value) for every pair, in slot order; f must not change the map.
    template <class F>
    void ForEach(F&& f) const {
        for (const Slot& s : slots_)
            if (!Policy::IsEmpty(s.key, s.value)) f(s.key, s.value);
    }

private:
    struct Slot {
        Key key{};
        Value value{};
    };
    size_t Home(const Key& key) const { return size_t(Policy::Mix(key) >> shift_); }
    void Grow() {
        Slots old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 8 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        shift_ = 64;
        for (size_t n = slots_.size(); n > 1; n >>= 1) --shift_;
        size_ = 0;
        for (const Slot& s : old)
            if (!Policy::IsEmpty(s.key, s.value)) Set(s.key, s.value);
    }

    using Slots = std::vector<Slot, typename std::allocator_traits<Allocator>::template rebind_alloc<Slot>>;
    Slots slots_;
    size_t mask_ = 0;
    unsigned shift_ = 64;
    size_t size_ = 0;
};

// The golden-ratio multiply: its high bits depend on every bit of the input.
constexpr uint64_t SpreadBits(uint64_t v) { return v * 0x9E3779B97F4A7C15ull; }
