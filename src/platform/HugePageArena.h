#pragma once
// Memory for the objects of the world (a player's object, its parts and his connector; a
// creature and its parts; the view lists and the field hubs' tables) from one region the
// kernel is asked to back with transparent huge pages. A pass reads a few lines of each of
// these objects for every player and every creature a message reaches; on ordinary 4 KiB pages
// each object sits on a page of its own and the walk spends its time on address translations,
// while one 2 MiB page holds the objects of about a hundred players or three hundred creatures.
//
// The arena is off until Start turns it on; while off (a tool, a test that never starts it, a
// kernel without transparent huge pages, an operator who turned it off) every object comes from
// the ordinary allocator. Memory is handed out in blocks of whole cache lines, a freed block
// goes on a free list of its size and is handed to the next object of that size, and once the
// region is used up the ordinary allocator serves the rest. Objects allocated before the start
// are freed to the ordinary allocator. One thread (the main loop's) allocates and frees.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class THugePageArena {
public:
    // The region reserved for the objects (address space only: pages are used as touched).
    static constexpr size_t kDefaultRegionBytes = size_t(1) << 30;
    static constexpr size_t kHugePageBytes = size_t(2) << 20;
    // Larger objects come from the ordinary allocator.
    static constexpr size_t kLargestBlock = size_t(256) << 10;

    THugePageArena() = default;
    ~THugePageArena();
    THugePageArena(const THugePageArena&) = delete;
    THugePageArena& operator=(const THugePageArena&) = delete;

    // Turns the arena on when `wanted` and the kernel's setting (the text of
    // /sys/kernel/mm/transparent_hugepage/enabled, empty when it could not be read) offers
    // huge pages to a region that asks for them. The line says what the server does.
    std::string Start(bool wanted, std::string_view kernelSetting, size_t regionBytes = kDefaultRegionBytes);
    bool On() const { return base_ != nullptr; }

    void* Allocate(size_t size);
    void Free(void* p, size_t size) noexcept;
    bool Owns(const void* p) const {
        const auto a = reinterpret_cast<uintptr_t>(p);
        return base_ && a >= reinterpret_cast<uintptr_t>(base_) && a < reinterpret_cast<uintptr_t>(end_);
    }
    // Bytes of the region handed out so far (freed blocks included: they stay on the free lists).
    size_t UsedBytes() const { return size_t(next_ - base_); }

    // The selected word of the kernel's setting ("always", "madvise", "never"), or empty.
    static std::string_view SelectedMode(std::string_view kernelSetting);
    // The kernel's setting as read now; empty when it cannot be read.
    static std::string ReadKernelSetting();

private:
    char* base_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    void* mapping_ = nullptr;
    size_t mappingBytes_ = 0;
    std::vector<void*> freeHeads_;  // by block size in cache lines
};

// The arena of the world's objects; the server starts it once at start-up.
THugePageArena& WorldObjectArena();

// A base that makes a class's objects come from the world's arena.
struct TWorldArenaObject {
    static void* operator new(size_t size) { return WorldObjectArena().Allocate(size); }
    static void operator delete(void* p, size_t size) noexcept { WorldObjectArena().Free(p, size); }
};

// The allocator of a container whose elements a pass reads for many objects (a view list, a
// field hub's sectors and ids): its storage comes from the world's arena.
template <class T>
struct TWorldArenaAllocator {
    using value_type = T;
    TWorldArenaAllocator() = default;
    template <class U>
    TWorldArenaAllocator(const TWorldArenaAllocator<U>&) noexcept {}
    T* allocate(size_t n) { return static_cast<T*>(WorldObjectArena().Allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { WorldObjectArena().Free(p, n * sizeof(T)); }
    friend bool operator==(const TWorldArenaAllocator&, const TWorldArenaAllocator&) { return true; }
};
