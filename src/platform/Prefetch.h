#pragma once
// Asks the memory for bytes a loop will read soon, so that the wait for them overlaps the
// work on what comes before. A hint only: it never faults and changes no result.
#include <cstddef>
#include <cstdint>

constexpr size_t kCacheLine = 64;

// Every cache line of [p, p + bytes).
inline void PrefetchBytes(const void* p, size_t bytes) {
    if (p == nullptr || bytes == 0) return;
    const uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kCacheLine - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
    for (uintptr_t line = first; line < end; line += kCacheLine)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// Every cache line from `first` up to `end` (two members of one object, in their order).
inline void PrefetchBetween(const void* first, const void* end) {
    PrefetchBytes(first, size_t(static_cast<const char*>(end) - static_cast<const char*>(first)));
}
