#pragma once
// A small open-addressing map from an object pointer to a 32-bit value. View lists keep one per
// object (who lists me, and where), so membership, insertion and removal stay constant-time
// while the memory per entry stays small even for crowds of thousands.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

template <class K>
class PtrIndexMap {
public:
    size_t Size() const { return size_; }

    const uint32_t* Find(const K* key) const {
        if (size_ == 0) return nullptr;
        for (size_t i = Slot(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) return &slots_[i].value;
            if (slots_[i].key == nullptr) return nullptr;
        }
    }

    void Set(K* key, uint32_t value) {
        if ((size_ + 1) * 4 > slots_.size() * 3) Grow();
        for (size_t i = Slot(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key) {
                slots_[i].value = value;
                return;
            }
            if (slots_[i].key == nullptr) {
                slots_[i] = {key, value};
                ++size_;
                return;
            }
        }
    }

    bool Erase(const K* key) {
        if (size_ == 0) return false;
        size_t i = Slot(key);
        for (;; i = (i + 1) & mask_) {
            if (slots_[i].key == nullptr) return false;
            if (slots_[i].key == key) break;
        }
        // Backward-shift deletion keeps every probe chain unbroken without tombstones.
        size_t hole = i;
        for (size_t j = (i + 1) & mask_; slots_[j].key != nullptr; j = (j + 1) & mask_) {
            size_t home = Slot(slots_[j].key);
            if (((j - home) & mask_) >= ((j - hole) & mask_)) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = {};
        --size_;
        // An emptied map keeps its slots: an object that comes back (a creature's regeneration)
        // fills the same crowd again without growing its table from 8 slots anew.
        return true;
    }

    std::vector<K*> Keys() const {
        std::vector<K*> keys;
        keys.reserve(size_);
        for (const auto& s : slots_)
            if (s.key) keys.push_back(s.key);
        return keys;
    }

private:
    struct Item {
        K* key = nullptr;
        uint32_t value = 0;
    };
    size_t Slot(const K* key) const {
        uintptr_t h = reinterpret_cast<uintptr_t>(key);
        h ^= h >> 17;
        h *= 0x9E3779B97F4A7C15ull;
        return size_t(h >> 20) & mask_;
    }
    void Grow() {
        std::vector<Item> old;
        old.swap(slots_);
        slots_.assign(old.empty() ? 8 : old.size() * 2, Item{});
        mask_ = slots_.size() - 1;
        size_ = 0;
        for (const auto& s : old)
            if (s.key) Set(s.key, s.value);
    }

    std::vector<Item> slots_;
    size_t mask_ = 0;
    size_t size_ = 0;
};
