/*
 * Carves objects out of one large mapping that the kernel is asked to back with huge pages. Start
 * checks the kernel's setting, maps the region and sets up the free lists; before that, or when it
 * declines, Allocate falls through to operator new. Allocate tries the free list of the block's
 * size, then untouched space, then the ordinary allocator. Free tells the two origins apart by
 * address alone, so both kinds of block can be alive together.
 */
#include "platform/HugePageArena.h"

#include <sys/mman.h>

#include <fstream>
#include <iterator>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define SV_ARENA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SV_ARENA_ASAN 1
#endif
#endif
#ifdef SV_ARENA_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr size_t kLine = 64;
constexpr const char* kKernelSettingPath = "/sys/kernel/mm/transparent_hugepage/enabled";

// Rounds up to whole lines: 64 bytes take 1, 65 take 2. Size 0 still takes one, which leaves room
// for the free-list link.
size_t LinesOf(size_t size) { return size == 0 ? 1 : (size + kLine - 1) / kLine; }

// A freed block is poisoned, so that the sanitizer still sees a use after free; its first
// bytes hold the next free block of its size.
void Poison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef SV_ARENA_ASAN
    ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
}
void Unpoison([[maybe_unused]] void* p, [[maybe_unused]] size_t bytes) {
#ifdef SV_ARENA_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, bytes);
#endif
}

std::string MiB(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

THugePageArena::~THugePageArena() {
    if (!mapping_) return;
#ifdef SV_ARENA_ASAN
    __lsan_unregister_root_region(base_, size_t(end_ - base_));
    // Poison marks belong to the addresses, so they are cleared before the range goes back to the
    // system and may be mapped again.
    Unpoison(base_, size_t(end_ - base_));
#endif
    ::munmap(mapping_, mappingBytes_);
}

std::string_view THugePageArena::SelectedMode(std::string_view kernelSetting) {
    const size_t open = kernelSetting.find('[');
    // For "always [madvise] never" the brackets are at 7 and 15, and the 7 characters from 8 on
    // are the word. A missing bracket of either kind gives an empty result.
    const size_t close = open == std::string_view::npos ? open : kernelSetting.find(']', open);
    if (close == std::string_view::npos) return {};
    return kernelSetting.substr(open + 1, close - open - 1);
}

std::string THugePageArena::ReadKernelSetting() {
    std::ifstream in(kKernelSettingPath);
    if (!in) return {};
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string THugePageArena::Start(bool wanted, std::string_view kernelSetting, size_t regionBytes) {
    const std::string ordinary = ": the world's objects use ordinary pages";
    if (On()) return "Huge pages: the world's objects already come from a region of " + MiB(size_t(end_ - base_));
    if (!wanted) return "Huge pages: off by [SERVER] HUGEPAGES" + ordinary;
    const std::string_view mode = SelectedMode(kernelSetting);
    if (mode.empty()) return "Huge pages: the kernel offers no transparent huge pages" + ordinary;
    if (mode != "always" && mode != "madvise")
        return "Huge pages: transparent huge pages are " + std::string(mode) + " in the kernel" + ordinary;
    // The region starts on a huge page: the address space is reserved one huge page larger.
    regionBytes = (regionBytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    // A 3 MiB request has become 4 MiB here and maps 6 MiB: mmap promises only page alignment, and
    // the spare 2 MiB lets the start move up to a huge page boundary.
    const size_t bytes = regionBytes + kHugePageBytes;
    void* map = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (map == MAP_FAILED) return "Huge pages: no address space for a region of " + MiB(regionBytes) + ordinary;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(map) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    char* base = reinterpret_cast<char*>(first);
    if (::madvise(base, regionBytes, MADV_HUGEPAGE) != 0) {
        ::munmap(map, bytes);
        return "Huge pages: the kernel refused them to the world's region" + ordinary;
    }
    // Members are set only after every step that can decline, so a refused Start leaves the arena
    // off. The unaligned address and full length are kept because munmap needs them.
    mapping_ = map;
    mappingBytes_ = bytes;
    base_ = next_ = base;
    end_ = base + regionBytes;
    // Indexed directly by line count, 1 to 4096 for the 256 KiB limit; entry 0 stays unused.
    freeHeads_.assign(kLargestBlock / kLine + 1, nullptr);
#ifdef SV_ARENA_ASAN
    // The leak checker reads the region as it reads the heap: what its objects point to is held.
    __lsan_register_root_region(base_, regionBytes);
#endif
    return "Huge pages: the world's objects come from a region of " + MiB(regionBytes) +
           " asked to use transparent huge pages (kernel setting " + std::string(mode) + ")";
}

void* THugePageArena::Allocate(size_t size) {
    const size_t lines = LinesOf(size);
    if (!base_ || lines * kLine > kLargestBlock) return ::operator new(size);
    const size_t bytes = lines * kLine;
    if (void* block = freeHeads_[lines]) {
        // The link to the next free block lies inside this one, so it must be readable before the
        // head moves on.
        Unpoison(block, bytes);
        freeHeads_[lines] = *static_cast<void**>(block);
        return block;
    }
    // Space too small for this block is not given up: a later, smaller request can still take it.
    if (size_t(end_ - next_) < bytes) return ::operator new(size);
    void* block = next_;
    next_ += bytes;
    return block;
}

void THugePageArena::Free(void* p, size_t size) noexcept {
    if (!p) return;
    if (!Owns(p)) {
        ::operator delete(p);
        return;
    }
    // The size must round to the same line count as at allocation, or the block joins the wrong
    // list and is handed out at a false length.
    const size_t lines = LinesOf(size);
    *static_cast<void**>(p) = freeHeads_[lines];
    freeHeads_[lines] = p;
    // Poisoning comes last, since the link has just been written into the block.
    Poison(p, lines * kLine);
}

THugePageArena& WorldObjectArena() {
    // Never destroyed: an object freed by a static destructor still finds it.
    static THugePageArena* const arena = new THugePageArena;
    return *arena;
}
