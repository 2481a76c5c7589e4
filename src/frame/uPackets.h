#pragma once
// Link packets and their sender and receiver. A link packet is an 8-byte header
// (u16 Len = payload + 8, u32 Id, u8 Msg, u8 RetCode) and up to 8192 payload bytes. Raw
// links (the gate) send packets back to back; encoded links (database, battle, notice) send
// each packet as "(" + EncodeText(packet) + ")".
#include "frame/uBuffer.h"
#include "frame/uReadCursor.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

class StreamSocket;

constexpr int32_t kPacketHeaderSize = 8;
constexpr int32_t kMaxPacketData = 8192;
constexpr int32_t kMaxPacketLen = kPacketHeaderSize + kMaxPacketData;
// The receiver scans encoded text in windows of this size; a whole frame, both
// parentheses included, must fit one: 2 + 4 * ceil(6141 / 3) = 8190.
constexpr int32_t kEncodedWindow = 8192;
constexpr int32_t kMaxEncodedPacketLen = 6141;
constexpr int32_t kDefaultLinkBufferSize = 16384;
// The most a sender offers the socket in one call.
constexpr int32_t kSendChunk = 16384;

struct TPacketHeader {
    static constexpr size_t kLenOffset = 0;
    static constexpr size_t kIdOffset = 2;
    static constexpr size_t kMsgOffset = 6;
    static constexpr size_t kRetCodeOffset = 7;
    static constexpr size_t kSize = 8;

    uint16_t Len = 0;
    uint32_t Id = 0;
    uint8_t Msg = 0;
    uint8_t RetCode = 0;

    static TPacketHeader Read(TReadCursor& r);
    // The header at the front of a packet known to hold at least kSize bytes.
    static TPacketHeader Parse(const uint8_t* p) {
        return {uint16_t(p[kLenOffset] | p[kLenOffset + 1] << 8),
                uint32_t(p[kIdOffset]) | uint32_t(p[kIdOffset + 1]) << 8 | uint32_t(p[kIdOffset + 2]) << 16 |
                    uint32_t(p[kIdOffset + 3]) << 24,
                p[kMsgOffset], p[kRetCodeOffset]};
    }
    void Write(TWriteCursor& w) const;
};
static_assert(TPacketHeader::kIdOffset == TPacketHeader::kLenOffset + 2);
static_assert(TPacketHeader::kMsgOffset == TPacketHeader::kIdOffset + 4);
static_assert(TPacketHeader::kRetCodeOffset == TPacketHeader::kMsgOffset + 1);
static_assert(TPacketHeader::kSize == TPacketHeader::kRetCodeOffset + 1 && TPacketHeader::kSize == kPacketHeaderSize);

// A received packet: its header and a bounded reader over its payload.
struct TPacketView {
    TPacketHeader Header;
    // The whole packet (Header.Len bytes), header included.
    const uint8_t* Bytes = nullptr;
    const uint8_t* Data = nullptr;
    int32_t DataSize = 0;
    TReadCursor Payload() const { return TReadCursor(Data, size_t(DataSize)); }
};
// False when the bytes are not one whole packet (fewer than 8, or Len differs from size).
bool ReadPacket(const uint8_t* bytes, int32_t size, TPacketView& out);

// Bytes per second, counted over periods of at least 1000 ms of the millisecond clock.
class TRateMeter {
public:
    TRateMeter();
    void Add(int32_t bytes);
    void Update();
    // Kilobytes in the last metered period.
    int32_t Rate() const { return rate_; }

private:
    uint32_t since_;
    uint32_t bytes_ = 0;
    int32_t rate_ = 0;
};

class TPacketSender {
public:
    // A buffer size of 0 or less means 16384 bytes.
    TPacketSender(std::string name, int32_t bufferSize, StreamSocket* socket, bool encode, bool bigBuffer);
    TPacketSender(const TPacketSender&) = delete;
    TPacketSender& operator=(const TPacketSender&) = delete;

    // The socket is not owned; it must outlive the sender or be detached with nullptr.
    // With the big-buffer flag it gets 65536-byte send and receive buffers.
    void SetSocket(StreamSocket* socket);
    void SetWriteAllow(bool allow) { writeAllow_ = allow; }
    // Queues the whole packet or frame, or nothing: false for a size outside 0..8192, an
    // encoded packet longer than 6141 bytes (its frame would not fit the peer's window;
    // logged), or a ring without room for it and `keepFree` bytes more (room the owner keeps
    // for messages that must not be lost).
    bool PutPacket(uint32_t id, uint8_t msg, uint8_t retCode, const void* data, int32_t size, int32_t keepFree = 0);
    // Writes what the socket takes while writing is allowed; a short write clears the flag
    // until the socket's next write-ready event.
    void Update();
    void Clear() { ring_.Clear(); }

    const std::string& Name() const { return name_; }
    bool Encoded() const { return encode_; }
    bool WriteAllow() const { return writeAllow_; }
    int32_t WouldBlockCount() const { return wouldBlock_; }
    int32_t SendRate() const { return meter_.Rate(); }
    int32_t Queued() const { return ring_.Stored(); }
    int32_t FreeRoom() const { return ring_.FreeRoom(); }

private:
    std::string name_;
    StreamSocket* socket_ = nullptr;
    bool encode_;
    bool bigBuffer_;
    TBuffer ring_;
    bool writeAllow_ = false;
    int32_t wouldBlock_ = 0;
    TRateMeter meter_;
    std::vector<uint8_t> packet_;
    std::vector<char> frame_;
    std::vector<uint8_t> staging_;
};

class TPacketReceiver {
public:
    // A buffer size of 0 or less means 16384 bytes. Encoded links also get a queue of that
    // size for the decoded packets; raw packets are cut in place in the ring.
    TPacketReceiver(std::string name, int32_t bufferSize, bool decode);
    TPacketReceiver(const TPacketReceiver&) = delete;
    TPacketReceiver& operator=(const TPacketReceiver&) = delete;

    // The socket the receiver reads, pauses and (on a protocol error) closes; not owned.
    void SetSocket(StreamSocket* socket) { socket_ = socket; }
    // Polled: the socket's read events stay paused for good, and each Update reads what the
    // socket holds (as much as the ring has room for) before it cuts. For a link that is only
    // ever read in its owner's pass: one read a pass instead of one wake-up, peek and re-arm
    // for every burst the peer sends.
    void SetPolled(bool polled);
    // Raw links: called with the header of each packet longer than 8200 bytes before it is
    // skipped, so the owner can tell who sent it.
    void SetSkipHandler(std::function<void(const TPacketHeader&)> handler) { onSkip_ = std::move(handler); }
    // Takes all n bytes or none (false when n <= 0, the ring lacks room, or the link had a
    // protocol error). n counts towards the receive rate either way.
    bool PutData(const void* bytes, int32_t n);
    // The read handler: reads from the socket straight into the ring, only as much as it has
    // room for, and pauses the socket's reading while the ring is full (Update resumes it),
    // so no byte of the stream is ever dropped. Returns the bytes read. A read that brings
    // less than it had room for has emptied the socket: the next one waits for the next event
    // (or, polled, the next Update).
    int32_t ReadSocket();
    // Cuts the stored bytes into packets (polled: after reading the socket).
    //  Raw: a Len below 8 is a protocol error: logged, the link is closed and the receiver
    //  takes nothing more (the packets cut before it are still handed out); a Len above 8200
    //  is skipped with its bytes, but a second one right behind a skipped packet means the
    //  stream is out of step (nothing a sender makes is that long), a protocol error too; so
    //  is a Len that could never fit the ring.
    //  Encoded: bytes outside "(...)" are ignored; a frame that does not decode to one
    //  packet of 8..8200 bytes is dropped; a frame longer than the window is dropped up to
    //  the next "(".
    //  When the packet queue has no room the bytes wait in the ring (never lost).
    void Update();
    // Packets waiting (the one handed out last no longer counts).
    int32_t Count() const { return decode_ ? queue_.Count() - (queueHandedOut_ ? 1 : 0) : ready_; }
    // The next packet, taken out of the receiver; false when none is waiting. Its bytes stay
    // valid until the next NextPacket, GetPacket, Update or Clear (reads may go on meanwhile;
    // the room of the packets handed out is given back at the next Update).
    bool NextPacket(TPacketView& out) {
        if (decode_ || ready_ == 0) return NextPacketAfterCut(out);
        TakeReady(out);
        return true;
    }
    // Copies the next packet (Len bytes) into dest; false when none is waiting. A packet
    // larger than the capacity is dropped with a log line (8200 always fits).
    bool GetPacket(void* dest, int32_t capacity, int32_t* size = nullptr) {
        if (decode_ || ready_ == 0) return GetPacketAfterCut(dest, capacity, size);
        int32_t len = 0;
        const uint8_t* p = ReadyFront(len);
        if (len > capacity) return GetPacketAfterCut(dest, capacity, size);
        CopyPacket(dest, p, len);
        TakenReady(len);
        if (size) *size = len;
        return true;
    }
    void Clear();

    const std::string& Name() const { return name_; }
    int32_t ReceiveRate() const { return meter_.Rate(); }
    bool ProtocolError() const { return protocolError_; }
    // Packets and frames dropped since creation (bad frames, oversize packets).
    int32_t Dropped() const { return dropped_; }
    int32_t Stored() const { return ring_.Stored(); }
    int32_t FreeRoom() const { return ring_.FreeRoom(); }
    bool ReadPaused() const { return readPaused_; }

private:
    void CutRaw();
    void CutEncoded();
    void Fail(const std::string& why);
    // Gives back the bytes of the packets handed out.
    void Release();
    bool NextPacketAfterCut(TPacketView& out);
    // Hands out the first ready raw packet where it lies. Packets handed out stay in the ring
    // until the next Release, so every view of a run stays whole; a packet that crosses the
    // end of the ring is handed out from the scratch block.
    void TakeReady(TPacketView& out) {
        int32_t len = 0;
        const uint8_t* p = ReadyFront(len);
        SetView(out, p, len);
        TakenReady(len);
    }
    // The first ready raw packet in one piece and its length, still waiting.
    const uint8_t* ReadyFront(int32_t& len) {
        int32_t run = 0;
        const uint8_t* p = ring_.Run(taken_, run);
        // Packets of one length come in runs: the length handed out last is tried first, so
        // where the next packet starts does not wait for its own length to be read.
        len = lastTaken_;
        if (run < len || run < 2 || (p[0] | (p[1] << 8)) != len) {
            len = run >= 2 ? p[0] | (p[1] << 8) : 0;
            if (len == 0 || len > run) {
                len = ring_.At(taken_) | (ring_.At(taken_ + 1) << 8);
                p = ring_.Peek(taken_, len, scratch_.data());
            }
            lastTaken_ = len;
        }
        return p;
    }
    void TakenReady(int32_t len) {
        taken_ += len;
        --ready_;
    }
    bool GetPacketAfterCut(void* dest, int32_t capacity, int32_t* size);
    // A packet's bytes (at least a header's worth): short ones without a library call, in
    // overlapping pieces that stay inside the packet.
    static void CopyPacket(void* dest, const uint8_t* src, int32_t len) {
        static_assert(kPacketHeaderSize >= 8, "the short copy reads 8 bytes at least");
        if (len < kPacketHeaderSize) return;  // never: every packet holds its header
        auto* out = static_cast<uint8_t*>(dest);
        const size_t n = size_t(len);
        uint64_t a, b, c, d;
        if (n <= 16) {
            std::memcpy(&a, src, 8);
            std::memcpy(&b, src + n - 8, 8);
            std::memcpy(out, &a, 8);
            std::memcpy(out + n - 8, &b, 8);
        } else if (n <= 32) {
            std::memcpy(&a, src, 8);
            std::memcpy(&b, src + 8, 8);
            std::memcpy(&c, src + n - 16, 8);
            std::memcpy(&d, src + n - 8, 8);
            std::memcpy(out, &a, 8);
            std::memcpy(out + 8, &b, 8);
            std::memcpy(out + n - 16, &c, 8);
            std::memcpy(out + n - 8, &d, 8);
        } else {
            std::memcpy(out, src, n);
        }
    }
    static void SetView(TPacketView& out, const uint8_t* p, int32_t len) {
        out.Header = TPacketHeader::Parse(p);
        out.Bytes = p;
        out.Data = p + kPacketHeaderSize;
        out.DataSize = len - kPacketHeaderSize;
    }

    std::string name_;
    bool decode_;
    StreamSocket* socket_ = nullptr;
    TBuffer ring_;
    TPacketBuffer queue_;
    TRateMeter meter_;
    std::function<void(const TPacketHeader&)> onSkip_;
    // Raw: the first `cutEnd_` bytes of the ring are whole packets: the first `taken_` of
    // them were handed out since the last Release, behind them `ready_` packets wait.
    int32_t ready_ = 0;
    int32_t cutEnd_ = 0;
    int32_t taken_ = 0;
    int32_t lastTaken_ = 0;  // the length of the raw packet handed out last
    bool queueHandedOut_ = false;
    bool lastSkipped_ = false;
    int32_t skipRemaining_ = 0;
    int32_t dropped_ = 0;
    bool protocolError_ = false;
    bool readPaused_ = false;
    bool polled_ = false;
    // A packet that crosses the end of the ring is handed out from here.
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> decoded_;
    // Encoded: the scan window, and how many of its bytes are an incomplete frame that was
    // already scanned (the ring's head has not moved since), so a trickle is not rescanned.
    std::vector<char> window_;
    int32_t known_ = 0;
};
