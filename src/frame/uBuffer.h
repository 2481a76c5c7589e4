#pragma once
// Byte ring with a fixed limit and a queue of whole records kept in one ring. Every
// operation is all-or-nothing. A ring made with a smaller first block grows (doubling, never
// past its limit) as it fills; the others allocate once, at creation.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

class TBuffer {
public:
    // A capacity of 0 or less makes a ring that refuses every Put.
    explicit TBuffer(int32_t capacity) : TBuffer(capacity, capacity) {}
    // The block starts at `initial` bytes (at least 1) and grows with use up to `capacity`.
    TBuffer(int32_t capacity, int32_t initial);
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // False when n <= 0 or fewer than n bytes are free.
    bool Put(const void* data, int32_t n) {
        if (n <= 0 || capacity_ - stored_ < n) return false;
        if (blockSize_ - stored_ < n) Grow(stored_ + n);
        const auto* src = static_cast<const uint8_t*>(data);
        const int32_t first = std::min(n, blockSize_ - tail_);
        std::memcpy(block_.get() + tail_, src, size_t(first));
        if (first < n) std::memcpy(block_.get(), src + first, size_t(n - first));
        Advance(tail_, n);
        stored_ += n;
        totalIn_ += uint32_t(n);
        return true;
    }
    // False when n < 1 or fewer than n bytes are stored; dest must hold n bytes.
    bool View(void* dest, int32_t n) const { return ViewAt(0, dest, n); }
    // Copies n bytes starting `offset` bytes behind the head; false unless all are stored.
    bool ViewAt(int32_t offset, void* dest, int32_t n) const {
        if (offset < 0 || n < 1 || stored_ - offset < n) return false;
        CopyOut(Wrapped(head_ + offset), dest, n);
        return true;
    }
    bool Get(void* dest, int32_t n) { return View(dest, n) && Flush(n); }
    // Removes the first n bytes without copying (same conditions as Get).
    bool Flush(int32_t n) {
        if (n < 1 || stored_ < n) return false;
        stored_ -= n;
        totalOut_ += uint32_t(n);
        // An emptied ring starts again at the front: fewer reads and packets cross its end.
        if (stored_ == 0) head_ = tail_ = 0;
        else Advance(head_, n);
        return true;
    }
    // Empties the ring; the totals are kept.
    void Clear() {
        stored_ = 0;
        head_ = 0;
        tail_ = 0;
    }

    // The byte `offset` bytes behind the head; offset must be below Stored().
    uint8_t At(int32_t offset) const { return block_[size_t(Wrapped(head_ + offset))]; }
    // The n stored bytes that start `offset` bytes behind the head, in one piece: inside the
    // ring when they do not cross the end of its block, otherwise copied to `scratch` (which
    // must hold n bytes). The caller makes sure they are stored. Valid until the ring changes.
    const uint8_t* Peek(int32_t offset, int32_t n, uint8_t* scratch) const {
        const int32_t from = Wrapped(head_ + offset);
        if (from + n <= blockSize_) return block_.get() + from;
        CopyOut(from, scratch, n);
        return scratch;
    }
    // The stored bytes from `offset` behind the head up to the end of the block or of the
    // stored bytes, whichever comes first: their count goes to n. offset must be below Stored().
    const uint8_t* Run(int32_t offset, int32_t& n) const {
        const int32_t from = Wrapped(head_ + offset);
        n = std::min(stored_ - offset, blockSize_ - from);
        return block_.get() + from;
    }
    // The free bytes behind the tail up to the end of the block (none when full); Commit(n)
    // then stores the first n of them, as a Put of those bytes would.
    uint8_t* WriteSpan(int32_t& n) {
        if (stored_ == blockSize_) Grow(std::min(capacity_, stored_ + 1));
        n = stored_ == blockSize_ ? 0 : (tail_ >= head_ ? blockSize_ - tail_ : head_ - tail_);
        return block_.get() + tail_;
    }
    void Commit(int32_t n) {
        Advance(tail_, n);
        stored_ += n;
        totalIn_ += uint32_t(n);
    }
    // Forgets the last n stored bytes (n <= Stored()), as if they had never been put.
    void DropBack(int32_t n) {
        stored_ -= n;
        tail_ = Wrapped(head_ + stored_);
        totalIn_ -= uint32_t(n);
    }

    int32_t Stored() const { return stored_; }
    int32_t Capacity() const { return capacity_; }
    int32_t FreeRoom() const { return capacity_ - stored_; }
    // Bytes of the block allocated so far (the capacity, unless the ring grows with use).
    int32_t BlockSize() const { return blockSize_; }
    // Bytes appended and removed since creation (wrapping counters, statistics only).
    uint32_t TotalIn() const { return totalIn_; }
    uint32_t TotalOut() const { return totalOut_; }
    int32_t Head() const { return head_; }
    int32_t Tail() const { return tail_; }

private:
    // Positions stay below twice the block size, so one compare replaces a division.
    int32_t Wrapped(int32_t at) const { return at >= blockSize_ ? at - blockSize_ : at; }
    void Advance(int32_t& at, int32_t n) const { at = Wrapped(at + n); }
    void CopyOut(int32_t from, void* dest, int32_t n) const {
        auto* out = static_cast<uint8_t*>(dest);
        const int32_t first = std::min(n, blockSize_ - from);
        std::memcpy(out, block_.get() + from, size_t(first));
        if (first < n) std::memcpy(out + first, block_.get(), size_t(n - first));
    }
    // A larger block holding the stored bytes from its front; `needed` <= capacity.
    void Grow(int32_t needed);

    uint32_t totalOut_ = 0;
    uint32_t totalIn_ = 0;
    int32_t capacity_ = 0;
    int32_t blockSize_ = 0;
    int32_t stored_ = 0;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    std::unique_ptr<uint8_t[]> block_;
};

// A FIFO of records of varying size (at most 8192 queued) in one TBuffer.
class TPacketBuffer {
public:
    static constexpr int32_t kMaxRecords = 8192;

    // `growing`: the ring and the table of record sizes start small and grow with use; the
    // limits stay those of `capacity`.
    explicit TPacketBuffer(int32_t capacity, bool growing = false);
    TPacketBuffer(const TPacketBuffer&) = delete;
    TPacketBuffer& operator=(const TPacketBuffer&) = delete;

    // False when kMaxRecords are queued or the ring refuses the bytes (size <= 0 or no room);
    // a refused record leaves the queue unchanged.
    bool Put(const void* data, int32_t size);
    // True when a record of `size` bytes would be accepted now.
    bool CanPut(int32_t size) const { return size > 0 && count_ < maxSlots_ && ring_.FreeRoom() >= size; }
    // The first record is copied only when it fits the destination's capacity: a record
    // larger than `capacity` is refused (false) and stays queued; FrontSize tells its size
    // so that the owner can Flush it. `size` (optional) receives the record's size.
    bool View(void* dest, int32_t capacity, int32_t* size = nullptr) const;
    bool Get(void* dest, int32_t capacity, int32_t* size = nullptr);
    // The first record in one piece (see TBuffer::Peek; scratch holds FrontSize() bytes);
    // nullptr when empty.
    const uint8_t* Front(uint8_t* scratch) const {
        return count_ > 0 ? ring_.Peek(0, sizes_[size_t(headIndex_)], scratch) : nullptr;
    }
    // Removes the first record without copying; false when empty.
    bool Flush();
    void Clear();

    int32_t Count() const { return count_; }
    // Size of the first record, 0 when empty.
    int32_t FrontSize() const { return count_ > 0 ? sizes_[size_t(headIndex_)] : 0; }
    const TBuffer& Ring() const { return ring_; }

private:
    void GrowSlots();

    int32_t count_ = 0;
    int32_t headIndex_ = 0;
    int32_t tailIndex_ = 0;
    // A ring of C bytes can never hold more than C records, so the table needs at most
    // min(C, kMaxRecords) slots; the limits seen from outside stay the same.
    int32_t maxSlots_ = 0;
    int32_t slots_ = 0;
    std::unique_ptr<int32_t[]> sizes_;
    TBuffer ring_;
};
