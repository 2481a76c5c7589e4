#include "frame/uBuffer.h"

#include <algorithm>
#include <cstring>

TBuffer::TBuffer(int32_t capacity) {
    if (capacity > 0) {
        capacity_ = capacity;
        block_ = std::make_unique<uint8_t[]>(size_t(capacity));
    }
}

bool TBuffer::Put(const void* data, int32_t n) {
    if (n <= 0 || capacity_ - stored_ < n) return false;
    const auto* src = static_cast<const uint8_t*>(data);
    const int32_t first = std::min(n, capacity_ - tail_);
    std::memcpy(block_.get() + tail_, src, size_t(first));
    if (first < n) std::memcpy(block_.get(), src + first, size_t(n - first));
    tail_ = (tail_ + n) % capacity_;
    stored_ += n;
    totalIn_ += uint32_t(n);
    return true;
}

void TBuffer::CopyOut(int32_t from, void* dest, int32_t n) const {
    auto* out = static_cast<uint8_t*>(dest);
    const int32_t first = std::min(n, capacity_ - from);
    std::memcpy(out, block_.get() + from, size_t(first));
    if (first < n) std::memcpy(out + first, block_.get(), size_t(n - first));
}

bool TBuffer::View(void* dest, int32_t n) const {
    if (n < 1 || stored_ < n) return false;
    CopyOut(head_, dest, n);
    return true;
}

bool TBuffer::ViewAt(int32_t offset, void* dest, int32_t n) const {
    if (offset < 0 || n < 1 || stored_ - offset < n) return false;
    CopyOut((head_ + offset) % capacity_, dest, n);
    return true;
}

bool TBuffer::Get(void* dest, int32_t n) {
    if (!View(dest, n)) return false;
    return Flush(n);
}

bool TBuffer::Flush(int32_t n) {
    if (n < 1 || stored_ < n) return false;
    head_ = (head_ + n) % capacity_;
    stored_ -= n;
    totalOut_ += uint32_t(n);
    return true;
}

void TBuffer::Clear() {
    stored_ = 0;
    head_ = 0;
    tail_ = 0;
}

TPacketBuffer::TPacketBuffer(int32_t capacity)
    : sizes_(size_t(std::clamp(capacity, 0, kMaxRecords)), 0), ring_(capacity) {}

bool TPacketBuffer::CanPut(int32_t size) const {
    return size > 0 && size_t(count_) < sizes_.size() && ring_.FreeRoom() >= size;
}

bool TPacketBuffer::Put(const void* data, int32_t size) {
    if (!CanPut(size) || !ring_.Put(data, size)) return false;
    sizes_[size_t(tailIndex_)] = size;
    tailIndex_ = (tailIndex_ + 1) % int32_t(sizes_.size());
    ++count_;
    return true;
}

bool TPacketBuffer::View(void* dest, int32_t capacity, int32_t* size) const {
    if (count_ == 0) return false;
    const int32_t n = sizes_[size_t(headIndex_)];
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
    headIndex_ = (headIndex_ + 1) % int32_t(sizes_.size());
    --count_;
    return true;
}

void TPacketBuffer::Clear() {
    std::fill(sizes_.begin(), sizes_.end(), 0);
    count_ = 0;
    headIndex_ = 0;
    tailIndex_ = 0;
    ring_.Clear();
}
