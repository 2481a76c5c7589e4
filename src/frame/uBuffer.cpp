/*
 * Implements the growth of the byte ring and a record queue on top of it. The queue keeps the
 * bytes in the ring and each record's size in a circular table; both move together, so the front
 * size tells how many bytes belong to the first record.
 */
#include "frame/uBuffer.h"

namespace {
// The first block of a ring or table that grows with use.
constexpr int32_t kFirstGrowingBlock = 256;
constexpr int32_t kFirstGrowingSlots = 16;
}  // namespace

TBuffer::TBuffer(int32_t capacity, int32_t initial) {
    if (capacity > 0) {
        capacity_ = capacity;
        blockSize_ = std::clamp(initial, 1, capacity);
        // Never read before written: no need to clear it, and the untouched part of a large
        // ring costs no memory until used.
        block_ = std::make_unique_for_overwrite<uint8_t[]>(size_t(blockSize_));
    }
}

void TBuffer::Grow(int32_t needed) {
    if (needed <= blockSize_ || blockSize_ == 0) return;
    // Doubled in 64 bits to avoid overflow, then capped: from 256 bytes, with 300 needed and a
    // limit of 400, the block becomes 400.
    const int32_t size = int32_t(std::min<int64_t>(capacity_, std::max<int64_t>(needed, int64_t(blockSize_) * 2)));
    auto block = std::make_unique_for_overwrite<uint8_t[]>(size_t(size));
    if (stored_ > 0) CopyOut(head_, block.get(), stored_);
    block_ = std::move(block);
    blockSize_ = size;
    head_ = 0;
    tail_ = stored_ == size ? 0 : stored_;
}

TPacketBuffer::TPacketBuffer(int32_t capacity, bool growing)
    : maxSlots_(std::clamp(capacity, 0, kMaxRecords)),
      slots_(growing ? std::min(maxSlots_, kFirstGrowingSlots) : maxSlots_),
      sizes_(std::make_unique<int32_t[]>(size_t(slots_))),
      ring_(capacity, growing ? kFirstGrowingBlock : capacity) {}

void TPacketBuffer::GrowSlots() {
    const int32_t slots = std::min(maxSlots_, std::max(slots_ * 2, 1));
    auto sizes = std::make_unique<int32_t[]>(size_t(slots));
    // Copies in queue order: with 4 full slots and the head at 3, old slots 3, 0, 1, 2 become 0 to
    // 3.
    for (int32_t i = 0; i < count_; ++i) sizes[size_t(i)] = sizes_[size_t((headIndex_ + i) % slots_)];
    sizes_ = std::move(sizes);
    slots_ = slots;
    headIndex_ = 0;
    tailIndex_ = count_ % slots_;
}

bool TPacketBuffer::Put(const void* data, int32_t size) {
    if (!CanPut(size)) return false;
    if (count_ == slots_) GrowSlots();
    if (!ring_.Put(data, size)) return false;
    // Recorded only after the ring took the bytes, so sizes and bytes stay in step.
    sizes_[size_t(tailIndex_)] = size;
    if (++tailIndex_ == slots_) tailIndex_ = 0;
    ++count_;
    return true;
}

bool TPacketBuffer::View(void* dest, int32_t capacity, int32_t* size) const {
    if (count_ == 0) return false;
    const int32_t n = sizes_[size_t(headIndex_)];
    // Set before the capacity check, so a refused caller still learns the size.
    if (size) *size = n;
    if (n > capacity) return false;
    return ring_.View(dest, n);
}

bool TPacketBuffer::Get(void* dest, int32_t capacity, int32_t* size) {
    if (!View(dest, capacity, size)) return false;
    return Flush();
}

bool TPacketBuffer::Flush() {
    if (count_ == 0) return false;
    ring_.Flush(sizes_[size_t(headIndex_)]);
    sizes_[size_t(headIndex_)] = 0;
    if (++headIndex_ == slots_) headIndex_ = 0;
    --count_;
    return true;
}

void TPacketBuffer::Clear() {
    std::fill(sizes_.get(), sizes_.get() + slots_, 0);
    count_ = 0;
    headIndex_ = 0;
    tailIndex_ = 0;
    ring_.Clear();
}
