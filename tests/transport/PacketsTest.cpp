/*
 * Tests the packet sender and receiver of a link in its two forms: raw packets, and packets
 * encoded as text between brackets. Packets go into a TPacketSender, whose Update writes them to a
 * FakeSocket; a TPacketReceiver takes bytes through PutData or ReadSocket, its Update cuts them
 * into packets, and Drain collects these for comparison. That order matters: received bytes become
 * packets only in Update, and the sender writes nothing until SetWriteAllow(true). Other tests
 * feed hand-made bytes to check waiting, skipping, dropping, closing and the rate meters.
 */
#include "FakeSocket.h"
#include "frame/SVLog.h"
#include "frame/uCodec.h"
#include "frame/uPackets.h"
#include "platform/Random.h"
#include "platform/TickClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// One packet as the tests compare it. The defaulted comparison covers the header fields and the
// data, so whole vectors can be checked for content and order at once.
struct Packet {
    uint32_t id;
    uint8_t msg, ret;
    std::string data;
    bool operator==(const Packet&) const = default;
};

// Builds the raw wire form: an 8-byte header, then the data. Len counts the header too, so "hello"
// gives 13 bytes with Len 13.
std::string PacketBytes(const Packet& p) {
    std::string b(8 + p.data.size(), '\0');
    TWriteCursor w(b.data(), b.size());
    TPacketHeader{uint16_t(b.size()), p.id, p.msg, p.ret}.Write(w);
    w.Bytes(p.data.data(), p.data.size());
    return b;
}

// Wraps the encoded packet in brackets. The extra character in the buffer is for the encoder's
// closing zero, which substr leaves out: 18 packet bytes give 24 characters and a frame of 26.
std::string Frame(const std::string& packet) {
    std::string text(size_t(TLinkCodec::EncodedLength(int32_t(packet.size())) + 1), '\0');
    const int32_t n = EncodeText(reinterpret_cast<const uint8_t*>(packet.data()), int32_t(packet.size()), text.data(),
                                 int32_t(text.size()));
    return "(" + text.substr(0, size_t(n)) + ")";
}

// Copies every waiting packet out, or (views) reads each where the receiver hands it out.
std::vector<Packet> Drain(TPacketReceiver& rx, bool views = false) {
    std::vector<Packet> out;
    std::vector<uint8_t> buf(kMaxPacketLen);
    int32_t size = 0;
    TPacketView v;
    // NextPacket fills the view itself, while GetPacket copies the packet into buf and leaves the
    // parsing to ReadPacket.
    while (views ? rx.NextPacket(v) : rx.GetPacket(buf.data(), int32_t(buf.size()), &size)) {
        if (!views) {
            EXPECT_TRUE(ReadPacket(buf.data(), size, v));
        }
        EXPECT_EQ(v.Header.Len, v.DataSize + kPacketHeaderSize);
        // The data is copied into a string here because v.Data points into storage that a later
        // packet may overwrite.
        out.push_back({v.Header.Id, v.Header.Msg, v.Header.RetCode,
                       std::string(reinterpret_cast<const char*>(v.Data), size_t(v.DataSize))});
    }
    return out;
}

// Runs Update and Drain after every chunk, so a packet split between chunks must survive inside
// the receiver from one pass to the next.
std::vector<Packet> Feed(TPacketReceiver& rx, const std::vector<std::string>& chunks) {
    std::vector<Packet> out;
    for (const auto& c : chunks) {
        EXPECT_TRUE(rx.PutData(c.data(), int32_t(c.size())));
        rx.Update();
        auto got = Drain(rx);
        out.insert(out.end(), got.begin(), got.end());
    }
    return out;
}

Packet RandomPacket(Mt19937Source& rnd, int32_t maxData) {
    // Mostly small packets, some up to the largest allowed.
    const uint32_t kind = rnd.NextU32() % 10;
    // The + 1 makes maxData itself a possible size, and size 0 can come from either branch.
    const int32_t size = kind < 7 ? int32_t(rnd.NextU32() % 64) : int32_t(rnd.NextU32() % uint32_t(maxData + 1));
    // Braces evaluate the random calls from left to right, so a seed gives the same packet each
    // time.
    Packet p{rnd.NextU32(), uint8_t(rnd.NextU32()), uint8_t(rnd.NextU32()), std::string(size_t(size), '\0')};
    for (auto& ch : p.data) ch = char(rnd.NextU32());
    return p;
}

// Packets go out through a sender, arrive cut at random points (and now and then not at all:
// the socket would block), through a ring small enough to fill; every packet must come out
// once, in order.
void RoundTrip(const std::vector<Packet>& in, bool encoded, uint32_t seed, Mt19937Source& rnd) {
    FakeSocket wire;
    TPacketSender tx("TX", 1 << 22, &wire, encoded, false);
    tx.SetWriteAllow(true);
    for (const Packet& p : in) {
        ASSERT_TRUE(tx.PutPacket(p.id, p.msg, p.ret, p.data.data(), int32_t(p.data.size())));
        // Update first empties the sender's queue, so the junk lands between frames and not inside
        // one. A raw link has no frame marks and would read such bytes as a packet header.
        if (encoded && rnd.NextU32() % 4 == 0) {
            tx.Update();
            wire.sent += "junk outside frames)";  // the peer may send bytes between frames
        }
    }
    tx.Update();

    FakeSocket peer;
    peer.input = wire.sent;
    TPacketReceiver rx("RX", 16384, encoded);
    rx.SetSocket(&peer);
    std::vector<Packet> out;
    // Goes on until no byte waits in the socket or the ring and no packet is left to take. The
    // round limit turns a stuck receiver into a failed size check instead of an endless loop.
    for (int round = 0; round < 100000 && (peer.Unread() > 0 || rx.Stored() > 0 || rx.Count() > 0); ++round) {
        peer.pieceLimit = 1 + int32_t(rnd.NextU32() % 3000);
        // A real paused socket would raise no read event, so none is imitated here; otherwise
        // about one round in three reads nothing.
        if (!peer.paused && rnd.NextU32() % 3) rx.ReadSocket();
        rx.Update();
        // Draining in only about half of the rounds lets packets pile up in the 16384-byte ring,
        // so the receiver has to cope with little room.
        if (rnd.NextU32() % 2) {
            auto got = Drain(rx, seed % 2 == 0);
            out.insert(out.end(), got.begin(), got.end());
        }
    }
    ASSERT_EQ(out.size(), in.size()) << "encoded " << encoded << " seed " << seed;
    EXPECT_TRUE(out == in) << "encoded " << encoded << " seed " << seed;
    // The junk between frames must not count as a drop, since no frame was lost with it.
    EXPECT_EQ(rx.Dropped(), 0);
    EXPECT_FALSE(rx.ProtocolError());
}
}  // namespace

TEST(PacketLink, RandomStreamsCutAtRandomPointsGiveTheSamePackets) {
    for (bool encoded : {false, true}) {
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            Mt19937Source rnd(seed);
            std::vector<Packet> in;
            // An encoded link takes shorter packets than a raw one; the 8 bytes taken off are the
            // header, which counts towards the limit.
            const int32_t maxData = encoded ? kMaxEncodedPacketLen - 8 : kMaxPacketData;
            for (int i = 0; i < 150; ++i) in.push_back(RandomPacket(rnd, maxData));
            RoundTrip(in, encoded, seed, rnd);
        }
    }
}

// A flood of one kind: runs of packets of one length, the runs of random lengths (no data up
// to the largest), the packets' contents different within a run.
TEST(PacketLink, RunsOfOneLengthCutAtRandomPointsGiveTheSamePackets) {
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        Mt19937Source rnd(seed);
        std::vector<Packet> in;
        // The size is checked between runs only, so the last run may carry the list past 600, to
        // 659 at most.
        while (in.size() < 600) {
            const Packet model = RandomPacket(rnd, kMaxPacketData);
            const uint32_t run = 1 + rnd.NextU32() % 60;
            for (uint32_t i = 0; i < run; ++i) {
                Packet p = model;
                // The id is the packet's place in the stream, so a lost, doubled or swapped packet
                // shows even where the data is empty.
                p.id = uint32_t(in.size());
                for (auto& ch : p.data) ch = char(rnd.NextU32());
                in.push_back(p);
            }
        }
        RoundTrip(in, false, seed, rnd);
    }
}

TEST(PacketReceiverRaw, WaitsSkipsAndKeepsBytesWhenTheQueueIsFull) {
    const Packet a{7, 3, 0, "hello"};
    const Packet b{8, 4, 1, std::string(30, 'b')};
    {
        TPacketReceiver rx("Gate", 0, false);
        EXPECT_TRUE(Feed(rx, {std::string("\x02\x00", 2)}).empty()) << "two bytes wait, even for Len 2";
        EXPECT_FALSE(rx.ProtocolError());
    }
    {
        TPacketReceiver rx("Gate", 0, false);
        // The length is stored low byte first: 28 23 is 0x2328, which is 9000. It includes the two
        // length bytes, hence 9000 - 2 bytes of filler.
        std::string skipped = std::string("\x28\x23", 2) + std::string(9000 - 2, 'x');  // Len 9000
        // The cut at 5000 makes the receiver remember across calls that 4000 bytes are still to be
        // skipped before the next header.
        auto out = Feed(rx, {skipped.substr(0, 5000), skipped.substr(5000) + PacketBytes(a)});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], a);
        EXPECT_EQ(rx.Dropped(), 1);
    }
    {
        // Packets are cut where they lie in the ring: a packet not yet taken keeps its room,
        // so a chunk that does not fit beside it is refused whole and nothing is lost.
        TPacketReceiver rx("Gate", 60, false);
        // This packet takes 38 bytes, so a ring of 60 holds one but not two, which would need 76.
        const std::string bb = PacketBytes(b);
        ASSERT_TRUE(rx.PutData(bb.data(), int32_t(bb.size())));
        rx.Update();
        EXPECT_EQ(rx.Count(), 1);
        EXPECT_FALSE(rx.PutData(bb.data(), int32_t(bb.size())));
        // Taking the packet out gives its room back, and the same chunk that was refused above now
        // fits.
        auto first = Drain(rx, true);
        ASSERT_TRUE(rx.PutData(bb.data(), int32_t(bb.size())));
        rx.Update();
        auto second = Drain(rx);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0], b);
        EXPECT_EQ(rx.Stored(), 0);
    }
}

// Polled, the socket's events stay paused and each Update reads what fits: a ring smaller
// than the input takes it over several passes, with no byte lost and no resume.
TEST(PacketReceiverRaw, PolledReadsInEachUpdateWithinTheRing) {
    const Packet b{8, 4, 1, std::string(30, 'b')};
    FakeSocket socket;
    // Five packets of 38 bytes make 190 bytes. With 60 bytes of ring, at most one whole packet and
    // 22 bytes of the next are held at a time.
    for (int i = 0; i < 5; ++i) socket.input += PacketBytes(b);
    TPacketReceiver rx("Gate", 60, false);
    rx.SetSocket(&socket);
    rx.SetPolled(true);
    EXPECT_TRUE(socket.paused);
    std::vector<Packet> out;
    // The bound of 20 passes makes a receiver that stops reading fail the comparison below instead
    // of hanging.
    for (int pass = 0; pass < 20 && out.size() < 5; ++pass) {
        rx.Update();
        EXPECT_TRUE(socket.paused) << "pass " << pass;
        auto got = Drain(rx, true);
        out.insert(out.end(), got.begin(), got.end());
    }
    EXPECT_EQ(out, std::vector<Packet>(5, b));
    EXPECT_EQ(socket.Unread(), 0u);
    // Leaving polled mode must lift the pause, or no read event would come again.
    rx.SetPolled(false);
    EXPECT_FALSE(socket.paused);
}

// A copy that would not fit its destination drops that packet with a log line; the next
// one still comes out.
TEST(PacketReceiverRaw, APacketLargerThanTheDestinationIsDropped) {
    ScopedLogCapture log;
    TPacketReceiver rx("Gate", 0, false);
    const std::string big = PacketBytes({1, 2, 3, std::string(40, 'x')}), small = PacketBytes({2, 2, 3, "ok"});
    // The sizes are 48, 10 and 48 bytes against a destination of 20. The first GetPacket passes
    // over the big packet and returns the small one; the second drops the last and finds nothing
    // more.
    const std::string all = big + small + big;
    ASSERT_TRUE(rx.PutData(all.data(), int32_t(all.size())));
    rx.Update();
    uint8_t out[20];
    int32_t size = 0;
    ASSERT_TRUE(rx.GetPacket(out, sizeof out, &size));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), size_t(size)), small);
    EXPECT_FALSE(rx.GetPacket(out, sizeof out, &size));
    EXPECT_EQ(rx.Dropped(), 2);
    EXPECT_TRUE(log.Contains("Gate: packet of 48 bytes does not fit 20 bytes, dropped"));
}

TEST(PacketReceiverRaw, ShortOrUnreceivableLengthsCloseTheLink) {
    struct Case {
        std::string bytes;
        int32_t ring;
        const char* log;
    };
    // Lengths below the 8-byte header can never be valid. The last case reads 0x2008, which is
    // 8200: an allowed length, but a ring of 4096 could never hold the packet and would wait
    // forever. Three bytes are enough to judge a length.
    const Case cases[] = {
        {std::string("\x00\x00\x01\x02", 4), 0, "packet length 0"},
        {std::string("\x07\x00\x01\x02\x03\x04\x05", 7), 0, "packet length 7"},
        {std::string("\x01\x00\x01", 3), 0, "packet length 1"},
        {std::string("\x08\x20\x01", 3), 4096, "exceeds the receive ring"},
    };
    for (const auto& c : cases) {
        ScopedLogCapture log;
        FakeSocket socket;
        TPacketReceiver rx("Gate", c.ring, false);
        rx.SetSocket(&socket);
        const std::string good = PacketBytes({1, 2, 3, "ok"});
        // Three whole packets stand before the bad length, to show that an error does not take
        // back what was already cut.
        const std::string all = good + good + good + c.bytes;
        ASSERT_TRUE(rx.PutData(all.data(), int32_t(all.size())));
        rx.Update();
        EXPECT_TRUE(rx.ProtocolError()) << c.log;
        EXPECT_TRUE(socket.closed) << c.log;
        EXPECT_TRUE(log.Contains("Gate protocol error")) << c.log;
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
        EXPECT_EQ(Drain(rx).size(), 3u) << "the packets before the error are kept";
        // After an error the receiver takes no more input, neither through PutData nor from the
        // socket, because the start of the next packet is no longer known.
        EXPECT_FALSE(rx.PutData(good.data(), int32_t(good.size())));
        EXPECT_EQ(rx.ReadSocket(), 0);
    }
}

// One packet longer than 8200 bytes is skipped and its header shown to the owner; a second
// right behind it means the stream is out of step, and so random bytes close the link.
TEST(PacketReceiverRaw, SkipsOneOversizePacketButClosesOnAStreamOutOfStep) {
    const Packet a{7, 3, 0, "after"};
    // Bytes 2 to 5 hold the id, low byte first, so 2A 00 00 00 is the 42 that the skip handler
    // must report.
    const std::string oversize = std::string("\x28\x23\x2A\x00\x00\x00\x00\x00", 8) + std::string(9000 - 8, 'x');
    struct Case {
        const char* what;
        std::string stream;
        size_t packets;
        bool error;
    };
    // The second case has a good packet between two oversize ones, which proves the stream is in
    // step again and starts the count anew. In the third, the packet behind the error is never
    // delivered.
    const Case cases[] = {
        {"one skipped", oversize + PacketBytes(a), 1, false},
        {"skipped, a packet, skipped", oversize + PacketBytes(a) + oversize + PacketBytes(a), 2, false},
        {"two in a row", oversize + oversize + PacketBytes(a), 0, true},
    };
    for (const auto& c : cases) {
        ScopedLogCapture log;
        FakeSocket socket;
        socket.input = c.stream;
        TPacketReceiver rx("Gate", 16384, false);
        rx.SetSocket(&socket);
        std::vector<TPacketHeader> skipped;
        rx.SetSkipHandler([&](const TPacketHeader& h) { skipped.push_back(h); });
        std::vector<Packet> out;
        // The error ends the loop, but Drain still runs in that round, so packets cut before the
        // error would be counted.
        for (int round = 0; round < 100 && !rx.ProtocolError(); ++round) {
            rx.ReadSocket();
            rx.Update();
            auto got = Drain(rx, true);
            out.insert(out.end(), got.begin(), got.end());
        }
        EXPECT_EQ(out.size(), c.packets) << c.what;
        EXPECT_EQ(rx.ProtocolError(), c.error) << c.what;
        EXPECT_EQ(socket.closed, c.error) << c.what;
        ASSERT_FALSE(skipped.empty()) << c.what;
        EXPECT_EQ(skipped[0].Len, 9000) << c.what;
        EXPECT_EQ(skipped[0].Id, 42u) << c.what;
        if (c.error) {
            EXPECT_TRUE(log.Contains("right behind a skipped packet")) << c.what;
        }
    }

    // 1.25 MB of random bytes through a gate-sized ring: the link is closed long before the end.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        // Of 65536 possible lengths, 57335 are above 8200, so about seven in eight random headers
        // are oversize and two in a row come soon. A skip covers some 37000 bytes on average,
        // small against 1.25 MB.
        Mt19937Source rnd(seed);
        FakeSocket socket;
        socket.input.resize(1250000);
        for (auto& ch : socket.input) ch = char(rnd.NextU32());
        TPacketReceiver rx("Gate", 1 << 20, false);
        rx.SetSocket(&socket);
        socket.pieceLimit = 16384;
        // Pieces of 16384 bytes would use up the input in 77 reads, so the limit of 1000 rounds
        // does not decide the outcome.
        for (int round = 0; round < 1000 && !rx.ProtocolError() && socket.Unread() > 0; ++round) {
            rx.ReadSocket();
            rx.Update();
            Drain(rx, true);
        }
        EXPECT_TRUE(rx.ProtocolError()) << "seed " << seed;
        EXPECT_TRUE(socket.closed) << "seed " << seed;
        EXPECT_GT(socket.Unread(), 0u) << "seed " << seed;
    }
}

TEST(PacketReceiverEncoded, TakesWholeFramesAndDropsTheRest) {
    const Packet a{0, 6, 0, "GAMESERVER"};
    const Packet b{0, 3, 1, std::string(100, 'z')};
    const std::string fa = Frame(PacketBytes(a)), fb = Frame(PacketBytes(b));
    // The low byte of Len is overwritten before encoding, so the frame itself is well formed and
    // only the header check can refuse it. The true Len is 18.
    const std::string shortLen = Frame(PacketBytes(a).replace(0, 1, "\x05"));  // Len 5: shorter than a header
    // 0x40 claims 64 bytes where the frame decodes to 18.
    const std::string longLen = Frame(PacketBytes(a).replace(0, 1, "\x40"));   // Len past the decoded bytes
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<Packet> expected;
        int32_t dropped;
    };
    std::vector<std::string> trickle;
    // The 'x' lies outside a frame and is not counted; the lone bracket opens a frame that the
    // real one breaks off, which is the one drop expected.
    for (char ch : "x(" + fa) trickle.push_back(std::string(1, ch));
    // Rule for the counts: an opened frame that yields no packet is one drop, and bytes outside
    // frames are none. So "((" before a frame costs two, while "xx)yy" costs nothing.
    const std::vector<Case> cases = {
        {"trickled byte by byte", trickle, {a}, 1},
        {"two frames in one chunk", {fa + fb}, {a, b}, 0},
        {"split frame", {fa.substr(0, 7), fa.substr(7)}, {a}, 0},
        {"junk before", {"xx)yy" + fa}, {a}, 0},
        {"open brackets before a frame", {"((" + fa}, {a}, 2},
        {"empty frame", {"()" + fa}, {a}, 1},
        {"bad character", {fa.substr(0, 3) + " " + fa.substr(4) + fb}, {b}, 1},
        {"length not a multiple of 4", {fa.substr(0, fa.size() - 2) + ")" + fb}, {b}, 1},
        {"broken by a new frame", {fa.substr(0, 9) + fb}, {b}, 1},
        {"header shorter than 8", {shortLen + fb}, {b}, 1},
        {"Len past the decoded bytes", {longLen + fb}, {b}, 1},
        {"frame longer than the window", {"(" + std::string(6000, 'A'), std::string(6000, 'B') + ")" + fa}, {a}, 1},
    };
    for (const auto& c : cases) {
        TPacketReceiver rx("DB_RECEIVER", 0, true);
        EXPECT_TRUE(Feed(rx, c.chunks) == c.expected) << c.what;
        EXPECT_EQ(rx.Dropped(), c.dropped) << c.what;
        // Nothing may stay behind in the ring, or leftovers of a bad frame would mix with the next
        // one.
        EXPECT_EQ(rx.Stored(), 0) << c.what;
    }
}

TEST(PacketSender, QueuesWholePacketsOnlyAndWritesWhileAllowed) {
    ScopedLogCapture log;
    // One byte longer than allowed, so the overlong call below still points at real memory and is
    // refused for its length alone.
    const std::string big(kMaxPacketData + 1, 'q');
    TPacketSender raw("Gate", 0, nullptr, false, false);
    EXPECT_TRUE(raw.PutPacket(1, 3, 0, big.data(), kMaxPacketData));
    EXPECT_EQ(raw.Queued(), kMaxPacketLen);
    EXPECT_FALSE(raw.PutPacket(1, 3, 0, big.data(), kMaxPacketData + 1));
    EXPECT_FALSE(raw.PutPacket(1, 3, 0, big.data(), -1));
    // A refused packet must leave no part behind, since half a packet in the queue would put the
    // whole stream out of step for the peer.
    EXPECT_FALSE(raw.PutPacket(1, 3, 0, big.data(), kMaxPacketData)) << "ring full";
    EXPECT_EQ(raw.Queued(), kMaxPacketLen) << "unchanged";

    TPacketSender enc("DB_SENDER", 1 << 20, nullptr, true, false);
    ASSERT_TRUE(enc.PutPacket(0, 6, 0, nullptr, 0));
    // An empty packet is just the 8-byte header, which fills three groups, the last one padded.
    EXPECT_EQ(enc.Queued(), 14) << "( + 12 characters + )";
    EXPECT_TRUE(enc.PutPacket(0, 3, 0, big.data(), kMaxEncodedPacketLen - 8));
    // Checked before the overlong call, so that the log line found after it can only come from
    // that call.
    EXPECT_FALSE(log.Contains("too long"));
    // One data byte more than before: 6134 and the header make the 6142 bytes named in the log
    // line.
    EXPECT_FALSE(enc.PutPacket(0, 3, 0, big.data(), kMaxEncodedPacketLen - 7));
    EXPECT_TRUE(log.Contains("DB_SENDER: packet of 6142 bytes is too long for an encoded link"));

    FakeSocket socket;
    TPacketSender tx("Gate", 1 << 20, &socket, false, true);
    EXPECT_EQ(socket.bufferSizes, 65536);
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(tx.PutPacket(uint32_t(i), 3, 0, big.data(), 5000));
        expected += PacketBytes({uint32_t(i), 3, 0, big.substr(0, 5000)});
    }
    tx.Update();
    EXPECT_EQ(socket.sendCalls, 0) << "nothing before the first write-ready";
    tx.SetWriteAllow(true);
    // The queue holds 10 * 5008 = 50080 bytes. The socket takes 7000 of the first offer, a short
    // write that ends in the middle of the second packet.
    socket.takeLimit = 7000;
    tx.Update();
    EXPECT_EQ(socket.sent.size(), 7000u) << "stops at the first short write";
    EXPECT_EQ(tx.WouldBlockCount(), 1);
    EXPECT_FALSE(tx.WriteAllow());
    // Without a new SetWriteAllow(true) this Update must send nothing, as the socket has said it
    // is full.
    tx.Update();
    EXPECT_EQ(socket.sent.size(), 7000u);
    socket.takeLimit = 1 << 30;
    tx.SetWriteAllow(true);
    tx.Update();
    // The stream must go on at byte 7000 exactly; bytes repeated or left out would break this
    // comparison.
    EXPECT_EQ(socket.sent, expected);
    EXPECT_EQ(socket.largestOffer, kSendChunk);
    EXPECT_TRUE(tx.WriteAllow());
    // Writes taken in full do not count as blocked, and writing stays allowed after them.
    EXPECT_EQ(tx.WouldBlockCount(), 1);
}

TEST(PacketLink, RateMetersCountKilobytesPerMeteredSecond) {
    ScopedManualClock clock;
    FakeSocket socket;
    TPacketSender tx("Gate", 1 << 20, &socket, false, false);
    TPacketReceiver rx("Gate", 1 << 20, false);
    tx.SetWriteAllow(true);
    const std::string data(8000, 'r');
    // 40 packets of 8008 bytes are 320320 bytes, all sent in the first metered second; whole
    // kilobytes make that 312.
    for (int i = 0; i < 40; ++i) tx.PutPacket(0, 3, 0, data.data(), int32_t(data.size()));
    tx.Update();
    rx.PutData(socket.sent.data(), int32_t(socket.sent.size()));
    rx.PutData(socket.sent.data(), -5);
    rx.Update();
    EXPECT_EQ(tx.SendRate(), 0) << "the first second is not over";
    // At 999 ms the second is still open, and the next millisecond closes it. The rate is read
    // after an Update each time, as that call gives the meter its chance to close the second.
    TickClock::AdvanceMs(999);
    tx.Update();
    EXPECT_EQ(tx.SendRate(), 0);
    TickClock::AdvanceMs(1);
    tx.Update();
    rx.Update();
    EXPECT_EQ(tx.SendRate(), 40 * 8008 / 1024);
    EXPECT_EQ(rx.ReceiveRate(), 40 * 8008 / 1024);
    // More than a second passes without traffic, so the old rate must fall to zero and not linger.
    TickClock::AdvanceMs(1500);
    tx.Update();
    EXPECT_EQ(tx.SendRate(), 0);
}
