#pragma once
// Fixed-capacity byte ring and a queue of whole records kept in one ring. Neither grows
// nor allocates after creation; every operation is all-or-nothing.
#include <cstdint>
#include <memory>
#include <vector>

class TBuffer {
public:
    // A capacity of 0 or less makes a ring that refuses every Put.
    explicit TBuffer(int32_t capacity);
    TBuffer(const TBuffer&) = delete;
    TBuffer& operator=(const TBuffer&) = delete;

    // False when n <= 0 or fewer than n bytes are free.
    bool Put(const void* data, int32_t n);
    // False when n < 1 or fewer than n bytes are stored; dest must hold n bytes.
    bool View(void* dest, int32_t n) const;
    // Copies n bytes starting `offset` bytes behind the head; false unless all are stored.
    bool ViewAt(int32_t offset, void* dest, int32_t n) const;
    bool Get(void* dest, int32_t n);
    // Removes the first n bytes without copying (same conditions as Get).
    bool Flush(int32_t n);
    // Empties the ring; the totals are kept.
    void Clear();

    int32_t Stored() const { return stored_; }
    int32_t Capacity() const { return capacity_; }
    int32_t FreeRoom() const { return capacity_ - stored_; }
    // Bytes appended and removed since creation (wrapping counters, statistics only).
    uint32_t TotalIn() const { return totalIn_; }
    uint32_t TotalOut() const { return totalOut_; }
    int32_t Head() const { return head_; }
    int32_t Tail() const { return tail_; }

private:
    void CopyOut(int32_t from, void* dest, int32_t n) const;

    uint32_t totalOut_ = 0;
    uint32_t totalIn_ = 0;
    int32_t capacity_ = 0;
    int32_t stored_ = 0;
    int32_t head_ = 0;
    int32_t tail_ = 0;
    std::unique_ptr<uint8_t[]> block_;
};

// A FIFO of records of varying size (at most 8192 queued) in one TBuffer.
class TPacketBuffer {
public:
    static constexpr int32_t kMaxRecords = 8192;

    explicit TPacketBuffer(int32_t capacity);
    TPacketBuffer(const TPacketBuffer&) = delete;
    TPacketBuffer& operator=(const TPacketBuffer&) = delete;

    // False when kMaxRecords are queued or the ring refuses the bytes (size <= 0 or no room);
    // a refused record leaves the queue unchanged.
    bool Put(const void* data, int32_t size);
    // True when a record of `size` bytes would be accepted now.
    bool CanPut(int32_t size) const;
    // The first record is copied only when it fits the destination's capacity: a record
    // larger than `capacity` is refused (false) and stays queued; FrontSize tells its size
    // so that the owner can Flush it. `size` (optional) receives the record's size.
    bool View(void* dest, int32_t capacity, int32_t* size = nullptr) const;
    bool Get(void* dest, int32_t capacity, int32_t* size = nullptr);
    // Removes the first record without copying; false when empty.
    bool Flush();
    void Clear();

    int32_t Count() const { return count_; }
    // Size of the first record, 0 when empty.
    int32_t FrontSize() const { return count_ > 0 ? sizes_[size_t(headIndex_)] : 0; }
    const TBuffer& Ring() const { return ring_; }

private:
    int32_t count_ = 0;
    int32_t headIndex_ = 0;
    int32_t tailIndex_ = 0;
    // A ring of C bytes can never hold more than C records, so the table needs at most
    // min(C, kMaxRecords) slots; the limits seen from outside stay the same.
    std::vector<int32_t> sizes_;
    TBuffer ring_;
};
