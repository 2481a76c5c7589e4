#pragma once
// A map from an object pointer to a 32-bit value. View lists keep one per object (who lists
// me, and where), so membership, insertion and removal stay constant-time while the memory per
// entry stays small even for crowds of thousands.
#include "platform/HugePageArena.h"
#include "world/OpenHashMap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <class K>
class PtrIndexMap {
public:
    size_t Size() const { return map_.Size(); }
    const uint32_t* Find(const K* key) const { return map_.Find(key); }
    void Set(K* key, uint32_t value) { map_.Set(key, value); }
    bool Erase(const K* key) { return map_.Erase(key); }
    std::vector<K*> Keys() const {
        std::vector<K*> keys;
        keys.reserve(map_.Size());
        // Every key was given to Set as a K*.
        map_.ForEach([&keys](const K* key, uint32_t) { keys.push_back(const_cast<K*>(key)); });
        return keys;
    }

private:
    struct Policy {
        static uint64_t Mix(const K* key) { return SpreadBits(reinterpret_cast<uintptr_t>(key)); }
        static bool IsEmpty(const K* key, uint32_t) { return key == nullptr; }
    };
    OpenHashMap<const K*, uint32_t, Policy, TWorldArenaAllocator<void>> map_;
};
