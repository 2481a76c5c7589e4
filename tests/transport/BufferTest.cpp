/*
 * Tests the layers that carry message bytes: the TBuffer ring, the TPacketBuffer queue of sized
 * records built on a ring, and the cursors that read and write typed fields in a flat buffer. Ring
 * and queue refuse a request that does not fit as a whole and keep their state. The read cursor
 * checks bounds on each field and stays failed after the first breach, so a caller may read a run
 * of fields and test Ok once at the end.
 */
#include "frame/uBuffer.h"
#include "frame/uReadCursor.h"
#include "platform/Random.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace {
std::vector<uint8_t> Seq(int n, int start = 0) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    // The counter is a byte and wraps from 255 to 0, so a start near the end of the range still
    // works.
    std::iota(v.begin(), v.end(), uint8_t(start));
    return v;
}
}  // namespace

TEST(TBuffer, RefusesWhatDoesNotFitAndKeepsState) {
    TBuffer none(0);
    uint8_t b[4] = {1, 2, 3, 4};
    EXPECT_FALSE(none.Put(b, 1));
    EXPECT_EQ(none.Capacity(), 0);

    TBuffer ring(8);
    EXPECT_FALSE(ring.Put(b, 0));
    EXPECT_FALSE(ring.Put(b, -1));
    EXPECT_TRUE(ring.Put(Seq(8).data(), 8));
    EXPECT_EQ(ring.Stored(), 8);
    // Head and tail meet in a full ring as in an empty one; only Stored tells them apart.
    EXPECT_EQ(ring.Head(), ring.Tail());
    EXPECT_FALSE(ring.Put(b, 1));

    uint8_t out[16] = {};
    EXPECT_FALSE(ring.Get(out, 9));
    EXPECT_FALSE(ring.View(out, 9));
    EXPECT_FALSE(ring.Get(out, 0));
    EXPECT_FALSE(ring.Flush(0));
    EXPECT_EQ(ring.Stored(), 8);
    EXPECT_EQ(ring.TotalOut(), 0u);
    EXPECT_EQ(ring.TotalIn(), 8u);
}

TEST(TBuffer, KeepsByteOrderAcrossTheEndOfTheBlock) {
    TBuffer ring(10);
    std::vector<uint8_t> expected;
    uint8_t next = 0;
    uint8_t out[10];
    // Put 7, take 4, repeatedly: head and tail pass the end of the block many times.
    for (int round = 0; round < 20; ++round) {
        // The puts are 7, 7 and then 4 bytes: after two rounds 6 bytes stay stored and 4 are free,
        // and each later round fills the ring and takes 4 out.
        auto chunk = Seq(ring.FreeRoom() >= 7 ? 7 : ring.FreeRoom(), next);
        next = uint8_t(next + chunk.size());
        ASSERT_TRUE(ring.Put(chunk.data(), int32_t(chunk.size())));
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        ASSERT_TRUE(ring.View(out, 4));
        EXPECT_TRUE(std::equal(out, out + 4, expected.begin()));
        // Every third round discards with Flush instead of Get; both must advance the head and
        // TotalOut alike, 20 * 4 = 80 in the end.
        ASSERT_TRUE(round % 3 ? ring.Get(out, 4) : ring.Flush(4));
        expected.erase(expected.begin(), expected.begin() + 4);
        ASSERT_EQ(ring.Stored(), int32_t(expected.size()));
        ASSERT_EQ(ring.Tail(), (ring.Head() + ring.Stored()) % ring.Capacity());
    }
    EXPECT_EQ(ring.TotalOut(), 80u);
    EXPECT_EQ(ring.TotalIn() - ring.TotalOut(), uint32_t(ring.Stored()));
    ring.Clear();
    EXPECT_EQ(ring.Stored(), 0);
    EXPECT_EQ(ring.Head(), 0);
    EXPECT_EQ(ring.TotalOut(), 80u) << "totals survive Clear";
}

TEST(TPacketBuffer, LimitsRecordsAndRoomWithoutChangingTheQueue) {
    TPacketBuffer queue(20000);
    uint8_t one = 7;
    // One-byte records reach the record limit long before the 20000 bytes are full, so the refusal
    // below can come only from the count.
    for (int i = 0; i < TPacketBuffer::kMaxRecords; ++i) ASSERT_TRUE(queue.Put(&one, 1));
    EXPECT_FALSE(queue.Put(&one, 1)) << "8193rd record with room left in the ring";
    uint8_t out[8];
    EXPECT_TRUE(queue.Get(out, sizeof out));
    EXPECT_TRUE(queue.Put(&one, 1));

    TPacketBuffer small(10);
    auto a = Seq(6, 1);
    ASSERT_TRUE(small.Put(a.data(), 6));
    EXPECT_FALSE(small.Put(a.data(), 5)) << "larger than the free room";
    EXPECT_FALSE(small.Put(a.data(), 0));
    EXPECT_EQ(small.Count(), 1);
    EXPECT_EQ(small.FrontSize(), 6);
    uint8_t dest[6] = {};
    EXPECT_TRUE(small.Get(dest, 6));
    EXPECT_EQ(std::vector<uint8_t>(dest, dest + 6), a);
    EXPECT_FALSE(small.Get(dest, 6));
    EXPECT_FALSE(small.Flush());
}

TEST(TPacketBuffer, RefusesARecordLargerThanTheDestination) {
    TPacketBuffer queue(64);
    auto big = Seq(10);
    ASSERT_TRUE(queue.Put(big.data(), 10));
    uint8_t dest[12];
    std::fill(dest, dest + 12, 0xEE);
    // A refused Get still reports the size of the front record, here 10, so the caller can bring a
    // larger buffer or drop the record with Flush.
    int32_t size = 0;
    EXPECT_FALSE(queue.Get(dest, 9, &size));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(dest[0], 0xEE) << "nothing copied";
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_TRUE(queue.Flush());
    EXPECT_EQ(queue.Count(), 0);
}

TEST(TPacketBuffer, IsFifoAcrossTheRingEnd) {
    TPacketBuffer queue(50);
    int putNo = 0, getNo = 0;
    for (int step = 0; step < 200; ++step) {
        // Size and content both follow from the record number: 1 + n % 13 bytes of value n. A
        // refused Put leaves putNo alone, so the same record is tried again.
        std::vector<uint8_t> rec(size_t(1 + putNo % 13), uint8_t(putNo));
        if (queue.Put(rec.data(), int32_t(rec.size()))) ++putNo;
        if (step % 2) {
            uint8_t out[16];
            int32_t size = 0;
            while (queue.Get(out, sizeof out, &size)) {
                ASSERT_EQ(size, 1 + getNo % 13);
                ASSERT_EQ(out[0], uint8_t(getNo));
                ++getNo;
            }
        }
    }
    EXPECT_GT(getNo, 100);
}

// A queue that grows with use starts small, and answers every Put, Get and Flush as a queue
// of the same capacity made whole at once: the same limits (bytes and 8192 records), the
// same records in the same order, across the end of its ring and across each growth.
TEST(TPacketBuffer, AGrowingQueueAnswersAsAFixedOne) {
    // Large records now and then, or only tiny ones (to reach the limit of 8192 records).
    const std::pair<int32_t, uint32_t> cases[] = {{10, 0}, {8192, 50}, {20000, 0}};
    for (const auto& [capacity, bigEvery] : cases) {
        TPacketBuffer fixed(capacity), growing(capacity, true);
        EXPECT_LE(growing.Ring().BlockSize(), 256);
        Mt19937Source rnd{uint32_t(capacity)};
        std::vector<uint8_t> rec(4098), a(4098), b(4098);
        bool recordLimitMet = false;
        for (int step = 0; step < 48000; ++step) {
            // Phases of 12000 steps alternate: first nine in ten steps put, then one in ten puts
            // and eight get. In both a roll of 9 flushes one record.
            const bool filling = (step / 12000) % 2 == 0;
            const uint32_t roll = rnd.NextU32() % 10;
            if (filling ? roll < 9 : roll < 1) {
                const bool big = bigEvery > 0 && rnd.NextU32() % bigEvery == 0;
                const int32_t size = int32_t(big ? 1 + rnd.NextU32() % 4098 : 1 + rnd.NextU32() % 3);
                for (int32_t i = 0; i < size; ++i) rec[size_t(i)] = uint8_t(rnd.NextU32());
                ASSERT_EQ(fixed.Put(rec.data(), size), growing.Put(rec.data(), size)) << capacity << " step " << step;
            } else if (roll == 9) {
                ASSERT_EQ(fixed.Flush(), growing.Flush());
            } else {
                int32_t na = -1, nb = -1;
                ASSERT_EQ(fixed.Get(a.data(), int32_t(a.size()), &na), growing.Get(b.data(), int32_t(b.size()), &nb));
                ASSERT_EQ(na, nb);
                if (na > 0) {
                    ASSERT_TRUE(std::equal(a.begin(), a.begin() + na, b.begin())) << capacity << " step " << step;
                }
            }
            ASSERT_EQ(fixed.Count(), growing.Count());
            ASSERT_EQ(fixed.Ring().Stored(), growing.Ring().Stored());
            recordLimitMet = recordLimitMet || growing.Count() == TPacketBuffer::kMaxRecords;
        }
        EXPECT_LE(growing.Ring().BlockSize(), capacity);
        // Only in the 20000-byte case can the count be met first: 8192 records of 1 to 3 bytes
        // take about 16 KB, while the other capacities run out of bytes before that.
        EXPECT_EQ(recordLimitMet, capacity == 20000);
    }
}

TEST(TReadCursor, ReadsPastTheEndGiveZerosAndFail) {
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF, 3, 'a', 'b', 'c', 'd'};
    TReadCursor r(bytes, sizeof bytes);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0x12345678u);
    EXPECT_EQ(r.I8(), -1);
    EXPECT_EQ(r.ShortText(2), "ab") << "length byte 3 cut to the width";
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.U32(), 0u) << "one byte left";
    EXPECT_TRUE(r.Failed());
    // A read that would fit still gives 0 once an earlier one has failed.
    EXPECT_EQ(r.U8(), 0) << "stays failed";

    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
        bool ok;
    };
    // Each text has a two-byte length, low byte first, and ends early at a zero byte. A length
    // larger than the bytes behind it fails with an empty text instead of giving a part.
    const Case words[] = {
        {{2, 0, 'h', 'i'}, "hi", true},
        {{4, 0, 'h', 0, 'x', 'y'}, "h", true},
        {{5, 0, 'h', 'i'}, "", false},
        {{1}, "", false},
    };
    for (const auto& c : words) {
        TReadCursor w(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(w.WordString(), c.text);
        EXPECT_EQ(w.Ok(), c.ok);
    }
    const uint8_t field[] = {'n', 'a', 'm', 'e', 'x', 'y'};
    TReadCursor f(field, sizeof field);
    EXPECT_EQ(f.CharField(4), "name") << "no terminator: bounded by the width";
    EXPECT_EQ(f.CharField(4), "");
    EXPECT_TRUE(f.Failed());
    TReadCursor s(field, sizeof field);
    // Asking for 7 of 6 bytes fails both the new cursor and the one it was taken from.
    EXPECT_TRUE(s.Sub(7).Failed());
    EXPECT_TRUE(s.Failed());
}

TEST(TWriteCursor, CutsToTheCapacityAndRoundTrips) {
    uint8_t buf[40];
    std::fill(buf, buf + sizeof buf, 0xEE);
    TWriteCursor w(buf, 30);
    w.U16(0xBEEF);
    w.I32(-2);
    w.F64(45123.5);
    // The field keeps its last byte for a terminator, so width 5 leaves "tool"; ShortText has a
    // length byte instead and can use all 3.
    w.CharField("toolongname", 5);
    w.ShortText("abcdef", 3);
    w.WordString("xyz");
    EXPECT_TRUE(w.Ok());
    EXPECT_EQ(w.Position(), 2u + 4 + 8 + 5 + 4 + 5);
    // So far 28 of 30 bytes are used. Unlike texts, which are cut to fit, a number goes in whole
    // or fails.
    w.U32(1);
    EXPECT_TRUE(w.Failed()) << "only 2 bytes were left";
    EXPECT_EQ(buf[30], 0xEE) << "nothing written past the capacity";

    TReadCursor r(buf, 28);
    EXPECT_EQ(r.U16(), 0xBEEF);
    EXPECT_EQ(r.I32(), -2);
    EXPECT_EQ(r.F64(), 45123.5);
    EXPECT_EQ(r.CharField(5), "tool");
    EXPECT_EQ(r.ShortText(3), "abc");
    EXPECT_EQ(r.WordString(), "xyz");
    EXPECT_TRUE(r.Ok());

    uint8_t tiny[10];
    TWriteCursor t(tiny, sizeof tiny);
    // Of 10 bytes the length takes 2 and the zero behind the text 1, which leaves 7 letters.
    // Position does not count the zero, so it gives 9.
    t.WordString(std::string(100, 'q'));
    EXPECT_TRUE(t.Ok());
    EXPECT_EQ(t.Position(), 9u) << "cut to the room, zero behind included";
    TReadCursor back(tiny, t.Position());
    EXPECT_EQ(back.WordString(), std::string(7, 'q'));
}
