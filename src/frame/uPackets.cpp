/*
 * Carries packets between the program and a stream socket. The sender puts each packet into its
 * ring, raw or as encoded text between "(" and ")", and Update offers the ring to the socket in
 * chunks. The receiver fills its ring through ReadSocket or PutData and finds the packet borders:
 * raw packets are only counted and stay in the ring, encoded ones are decoded into a queue. What
 * was handed out is removed by the next Release, so a view must be used up before the next packet
 * is asked for or Update runs.
 */
#include "frame/uPackets.h"

#include "frame/SVLog.h"
#include "frame/uCodec.h"
#include "platform/SocketEvents.h"
#include "platform/TickClock.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kBigSocketBuffer = 65536;
constexpr int32_t kMaxFrameText = TLinkCodec::EncodedLength(kMaxEncodedPacketLen);
static_assert(kMaxFrameText + 2 <= kEncodedWindow &&
                  TLinkCodec::EncodedLength(kMaxEncodedPacketLen + 1) + 2 > kEncodedWindow,
              "the longest packet that may travel encoded is the longest whose frame fits the window");

// Zero or a negative size selects the default.
int32_t RingSize(int32_t configured) { return configured > 0 ? configured : kDefaultLinkBufferSize; }
}  // namespace

TPacketHeader TPacketHeader::Read(TReadCursor& r) {
    TPacketHeader h;
    h.Len = r.U16();
    h.Id = r.U32();
    h.Msg = r.U8();
    h.RetCode = r.U8();
    return h;
}

// The order must mirror Read, and Len must stay first: CutRaw takes the length from a packet's
// first two bytes, low byte first.
void TPacketHeader::Write(TWriteCursor& w) const {
    w.U16(Len);
    w.U32(Id);
    w.U8(Msg);
    w.U8(RetCode);
}

// The view points into `bytes` and copies nothing, so the caller's buffer must outlive it. On a
// length mismatch the header in `out` is already overwritten.
bool ReadPacket(const uint8_t* bytes, int32_t size, TPacketView& out) {
    if (size < kPacketHeaderSize) return false;
    TReadCursor r(bytes, size_t(size));
    out.Header = TPacketHeader::Read(r);
    if (out.Header.Len != size) return false;
    out.Bytes = bytes;
    out.Data = bytes + kPacketHeaderSize;
    out.DataSize = size - kPacketHeaderSize;
    return true;
}

TRateMeter::TRateMeter() : since_(TickClock::Millis()) {}

void TRateMeter::Add(int32_t bytes) {
    if (bytes > 0) bytes_ += uint32_t(bytes);
}

void TRateMeter::Update() {
    const uint32_t now = TickClock::Millis();
    if (TickElapsed(now, since_) < 1000) return;
    // Whole units of 1024 bytes, the rest dropped: 2047 bytes count as 1.
    rate_ = int32_t(bytes_ / 1024);
    bytes_ = 0;
    since_ = now;
}

TPacketSender::TPacketSender(std::string name, int32_t bufferSize, StreamSocket* socket, bool encode, bool bigBuffer)
    : name_(std::move(name)),
      encode_(encode),
      bigBuffer_(bigBuffer),
      ring_(RingSize(bufferSize)),
      packet_(encode ? size_t(kMaxPacketLen) : 0),
      frame_(encode ? size_t(kEncodedWindow + 1) : 0),
      staging_(size_t(kSendChunk)) {
    SetSocket(socket);
}

void TPacketSender::SetSocket(StreamSocket* socket) {
    socket_ = socket;
    if (socket_ && bigBuffer_) socket_->SetBufferSizes(kBigSocketBuffer);
}

// Stores the whole packet or nothing. `keepFree` is room this packet may not use: with 1000 bytes
// free and 200 to keep, a raw packet of 801 bytes with its header is refused. On an encoded link
// the frame's length counts, not the packet's.
bool TPacketSender::PutPacket(uint32_t id, uint8_t msg, uint8_t retCode, const void* data, int32_t size,
                              int32_t keepFree) {
    if (size < 0 || size > kMaxPacketData || (size > 0 && !data)) return false;
    const int32_t len = size + kPacketHeaderSize;
    if (encode_ && len > kMaxEncodedPacketLen) {
        WriteLogInfo(fmt::format("{}: packet of {} bytes is too long for an encoded link, not sent", name_, len));
        return false;
    }
    uint8_t header[kPacketHeaderSize];
    TWriteCursor hw(header, sizeof header);
    TPacketHeader{uint16_t(len), id, msg, retCode}.Write(hw);
    if (!encode_) {
        // Straight into the ring, in two pieces: the room is checked first, so it is all or nothing.
        if (ring_.FreeRoom() - keepFree < len) return false;
        ring_.Put(header, kPacketHeaderSize);
        if (size > 0) ring_.Put(data, size);
        return true;
    }
    TWriteCursor w(packet_.data(), packet_.size());
    w.Bytes(header, sizeof header);
    w.Bytes(data, size_t(size));

    frame_[0] = '(';
    // The text goes behind the "(" already in place; the two parentheses make the frame n + 2
    // bytes long.
    const int32_t n = EncodeText(packet_.data(), len, frame_.data() + 1, int32_t(frame_.size()) - 1);
    if (n < 0) return false;
    frame_[size_t(n) + 1] = ')';
    if (ring_.FreeRoom() - keepFree < n + 2) return false;
    return ring_.Put(frame_.data(), n + 2);
}

// Sends until the ring is empty or the socket takes less than offered. That clears writeAllow_,
// and later calls send nothing until it is set again.
void TPacketSender::Update() {
    while (writeAllow_ && socket_ && ring_.Stored() > 0) {
        const int32_t offer = std::min(ring_.Stored(), kSendChunk);
        const uint8_t* bytes = ring_.Peek(0, offer, staging_.data());
        // A failed send counts as nothing taken, so the bytes stay in the ring for another try.
        const int32_t taken = std::max(socket_->Send(bytes, offer), 0);
        if (taken > 0) {
            ring_.Flush(taken);
            meter_.Add(taken);
        }
        if (taken < offer) {
            ++wouldBlock_;
            writeAllow_ = false;
        }
    }
    meter_.Update();
}

TPacketReceiver::TPacketReceiver(std::string name, int32_t bufferSize, bool decode)
    : name_(std::move(name)),
      decode_(decode),
      ring_(RingSize(bufferSize)),
      queue_(decode ? RingSize(bufferSize) : 0),
      scratch_(size_t(kMaxPacketLen)),
      decoded_(decode ? size_t(3 * (kEncodedWindow / 4)) : 0),
      window_(decode ? size_t(kEncodedWindow) : 0) {}

bool TPacketReceiver::PutData(const void* bytes, int32_t n) {
    // Counted before the checks, so refused bytes are in the rate too.
    meter_.Add(n);
    if (protocolError_) return false;
    return ring_.Put(bytes, n);
}

void TPacketReceiver::SetPolled(bool polled) {
    polled_ = polled;
    if (socket_ && !protocolError_) {
        socket_->SetReadPolled(polled);
        // While polled, ReadSocket only notes a full ring in readPaused_; on leaving that mode the
        // socket has to be told.
        if (!polled) socket_->SetReadPaused(readPaused_);
    }
}

// Reads directly into the ring's free spans. A filled span may just mean the end of the block, so
// the loop asks for another; a short read means the socket has no more for now. With no room left
// reading is paused, since level-triggered read events would otherwise keep coming.
int32_t TPacketReceiver::ReadSocket() {
    if (!socket_ || protocolError_) return 0;
    int32_t total = 0;
    for (;;) {
        int32_t room = 0;
        uint8_t* at = ring_.WriteSpan(room);
        if (room == 0) {
            // Polled, the socket is paused already and the next Update reads on.
            if (!readPaused_ && !polled_) socket_->SetReadPaused(true);
            readPaused_ = true;
            break;
        }
        const int32_t n = socket_->Receive(at, room);
        if (n <= 0) break;
        ring_.Commit(std::min(n, room));
        meter_.Add(n);
        total += n;
        if (n < room) break;
    }
    return total;
}

// Release comes first, so that the bytes of the packet handed out last make room for reading.
// Resuming comes after the cutting, which can free room as well.
void TPacketReceiver::Update() {
    Release();
    if (polled_) {
        readPaused_ = false;
        ReadSocket();
    }
    if (!protocolError_) {
        if (decode_) CutEncoded();
        else CutRaw();
    }
    if (readPaused_ && socket_ && !polled_ && !protocolError_ && ring_.FreeRoom() > 0) {
        socket_->SetReadPaused(false);
        readPaused_ = false;
    }
    meter_.Update();
}

void TPacketReceiver::Fail(const std::string& why) {
    WriteLogInfo(fmt::format("{} protocol error: {}, link closed", name_, why));
    protocolError_ = true;
    // The packets cut before the error are still handed out; the rest is never read.
    ring_.DropBack(ring_.Stored() - cutEnd_);
    skipRemaining_ = 0;
    known_ = 0;
    // Closing comes last: protocolError_ is already set, so a ReadSocket called from here on
    // returns 0.
    if (socket_) socket_->Close();
}

void TPacketReceiver::Release() {
    if (taken_ > 0) {
        ring_.Flush(taken_);
        // cutEnd_ is measured from the head and must shrink with it: 300 cut and 100 taken leave
        // 200.
        cutEnd_ -= taken_;
        taken_ = 0;
    }
    if (queueHandedOut_) {
        queue_.Flush();
        queueHandedOut_ = false;
    }
}

// Moves cutEnd_ over every complete packet and counts it in ready_, without copying. A length out
// of range ends the run and is sorted out below the inner loop: it either closes the link or
// starts a skip.
void TPacketReceiver::CutRaw() {
    const int32_t limit = std::min(kMaxPacketLen, ring_.Capacity());
    while (!protocolError_) {
        if (skipRemaining_ > 0) {
            // A skip begins only with cutEnd_ at 0, so flushing the head removes nothing but the
            // skipped packet. It may take several calls: of 20000 bytes to skip with 8000 stored,
            // 12000 remain for later.
            const int32_t n = std::min(ring_.Stored(), skipRemaining_);
            if (n == 0) return;
            ring_.Flush(n);
            skipRemaining_ -= n;
            continue;
        }
        // Whole packets of a sound length, counted in locals: the common case. Within one
        // run of the ring the lengths are read straight from the block.
        const int32_t stored = ring_.Stored();
        int32_t at = cutEnd_, ready = ready_, len = 0;
        bool sound = true, waiting = false;
        while (sound && !waiting && stored - at > 2) {
            int32_t run = 0;
            const uint8_t* p = ring_.Run(at, run);
            if (run < 2) {
                // The length field crosses the end of the block.
                len = ring_.At(at) | (ring_.At(at + 1) << 8);
                sound = len >= kPacketHeaderSize && len <= limit;
                waiting = sound && stored - at < len;
                if (sound && !waiting) {
                    at += len;
                    ++ready;
                }
                continue;
            }
            const int32_t rest = stored - at;
            int32_t i = 0;
            // Only the length field has to lie within the run. A packet's body may cross the end
            // of the block, which takes i past `run`; the outer loop then goes on from the new
            // offset.
            while (run - i >= 2 && rest - i > 2) {
                len = p[i] | (p[i + 1] << 8);
                if (len < kPacketHeaderSize || len > limit) {
                    sound = false;
                    break;
                }
                if (rest - i < len) {
                    waiting = true;
                    break;
                }
                i += len;
                ++ready;
                // Packets of the length just read, as a flood of one kind brings them: where
                // each one starts is known before its length is read, so the reads do not
                // wait for one another.
                const int32_t same = len;
                // For example, 50 bytes holding lengths 12, 12, 12 and 20: the outer loop takes
                // the first packet, this one the next two, then 20 exceeds the 14 bytes left.
                // Three packets are ready, cutEnd_ moves on by 36 and the last one waits.
                while (run - i >= 2 && rest - i >= same && (p[i] | (p[i + 1] << 8)) == same) {
                    i += same;
                    ++ready;
                }
            }
            at += i;
        }
        // A sound packet since the last skip allows another skip.
        if (ready != ready_) lastSkipped_ = false;
        cutEnd_ = at;
        ready_ = ready;
        if (sound) return;  // all cut, or the rest has not arrived yet

        if (len < kPacketHeaderSize) {
            Fail(fmt::format("packet length {}", len));
            return;
        }
        // Such a packet is of legal length but could never be complete in this ring, so waiting
        // for it would stall the link.
        if (len <= kMaxPacketLen) {
            Fail(fmt::format("packet length {} exceeds the receive ring of {} bytes", len, ring_.Capacity()));
            return;
        }
        // Skipping starts at the head: the packets in front of it are taken first.
        if (cutEnd_ > 0 || stored < kPacketHeaderSize) return;
        if (lastSkipped_) {
            Fail(fmt::format("packet length {} right behind a skipped packet", len));
            return;
        }
        uint8_t header[kPacketHeaderSize];
        ring_.View(header, kPacketHeaderSize);
        ++dropped_;
        lastSkipped_ = true;
        skipRemaining_ = len;
        if (onSkip_) onSkip_(TPacketHeader::Parse(header));
    }
}

bool TPacketReceiver::NextPacketAfterCut(TPacketView& out) {
    Release();
    if (decode_) {
        // Cuts again only when the queue has run dry, which also fetches frames left in the ring
        // while it was full.
        if (queue_.Count() == 0 && !protocolError_) CutEncoded();
        const uint8_t* p = queue_.Front(scratch_.data());
        if (!p) return false;
        SetView(out, p, queue_.FrontSize());
        queueHandedOut_ = true;
        return true;
    }
    if (!protocolError_) CutRaw();
    if (ready_ == 0) return false;
    TakeReady(out);
    return true;
}

// Works on a copy of the ring's head, at most kEncodedWindow bytes at a time, and flushes what it
// is done with after each window. Bytes outside a frame are discarded without being counted as
// dropped.
void TPacketReceiver::CutEncoded() {
    bool wait = false;
    while (!wait && ring_.Stored() > 0) {
        const int32_t w = std::min(ring_.Stored(), kEncodedWindow);
        const char* window = window_.data();
        // known_ is how much of an unfinished frame at the head was already copied and searched.
        // If 100 bytes were known and 50 arrive, only those 50 are copied, and the search for ")"
        // resumes at 100.
        if (known_ < w) ring_.ViewAt(known_, window_.data() + known_, w - known_);
        const int32_t resume = known_;
        // Flushing shifts the window, so the value holds only if the waiting branch below sets it
        // again.
        known_ = 0;
        int32_t pos = 0;  // bytes of the window that are done with
        while (pos < w) {
            const auto* open = static_cast<const char*>(std::memchr(window + pos, '(', size_t(w - pos)));
            if (!open) {
                pos = w;
                break;
            }
            const int32_t p = int32_t(open - window);
            int32_t q = std::max(p + 1, p == 0 ? resume : 0);
            // The frame ends at the first ")" unless a "(" comes before it.
            const auto* close = static_cast<const char*>(std::memchr(window + q, ')', size_t(w - q)));
            const int32_t end = close ? int32_t(close - window) : w;
            const auto* reopen = static_cast<const char*>(std::memchr(window + q, '(', size_t(end - q)));
            q = reopen ? int32_t(reopen - window) : end;
            if (q == w) {
                if (p > 0) {
                    // Flushing up to the "(" gives the frame a full window, so that its length can
                    // be judged.
                    pos = p;  // the frame starts a new window
                } else if (w == kEncodedWindow || ring_.Stored() == ring_.Capacity()) {
                    ++dropped_;  // longer than any frame can be: drop up to the next "("
                    pos = w;
                } else {
                    wait = true;  // incomplete: wait for the rest
                    known_ = w;
                }
                break;
            }
            if (window[q] == '(') {
                ++dropped_;  // a broken frame: drop it, go on at the second "("
                pos = q;
                continue;
            }
            const int32_t n = DecodeText(window + p + 1, q - p - 1, decoded_.data(), int32_t(decoded_.size()));
            const int32_t len = n >= 2 ? decoded_[0] | (decoded_[1] << 8) : 0;
            // The text may decode to more bytes than the packet has; only the `len` bytes its
            // header claims are queued.
            if (n > 0 && len >= kPacketHeaderSize && len <= kMaxPacketLen && len <= n) {
                if (!queue_.CanPut(len)) {
                    pos = p;  // the queue is full: the frame waits in the ring
                    wait = true;
                    break;
                }
                queue_.Put(decoded_.data(), len);
            } else {
                ++dropped_;
            }
            pos = q + 1;
        }
        if (pos > 0) ring_.Flush(pos);
    }
}

// Packets too large for `dest` are logged and dropped, and the search goes on with the next.
// `size` is written only on success.
bool TPacketReceiver::GetPacketAfterCut(void* dest, int32_t capacity, int32_t* size) {
    TPacketView view;
    while (NextPacket(view)) {
        const int32_t len = view.DataSize + kPacketHeaderSize;
        if (len <= capacity) {
            CopyPacket(dest, view.Bytes, len);
            if (size) *size = len;
            return true;
        }
        WriteLogInfo(fmt::format("{}: packet of {} bytes does not fit {} bytes, dropped", name_, len, capacity));
        ++dropped_;
    }
    return false;
}

// The offsets and counts describe the ring's contents and must go with them: a stale
// skipRemaining_ would swallow the start of new data. protocolError_ and readPaused_ keep their
// values.
void TPacketReceiver::Clear() {
    ring_.Clear();
    queue_.Clear();
    ready_ = 0;
    cutEnd_ = 0;
    taken_ = 0;
    queueHandedOut_ = false;
    lastSkipped_ = false;
    skipRemaining_ = 0;
    known_ = 0;
}
