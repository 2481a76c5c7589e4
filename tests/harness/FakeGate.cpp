/*
 * Drives the gate side of the link over a plain non-blocking socket. Outgoing packets are encoded
 * whole and written at once; incoming bytes gather in in_ until Pump reads them and Cut turns them
 * into packets for OnPacket and received_. Nothing is read in the background, so the waiting
 * methods pump in a loop and then look at what has been recorded. A failed write, an end of stream
 * or a bad length sets peerClosed_, which stops further reading until the next Connect.
 */
#include "FakeGate.h"

#include "common/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

namespace harness {

namespace {

// A length byte followed by the text, so the field takes width + 1 bytes. Longer text is cut to
// width.
void PutShortText(uint8_t* field, size_t width, const std::string& text) {
    size_t n = std::min(text.size(), width);
    field[0] = uint8_t(n);
    std::memcpy(field + 1, text.data(), n);
}

// Copies at most width - 1 bytes and writes no terminator: the caller's buffer must already be
// zeroed for the text to end in a zero.
void PutCharField(uint8_t* field, size_t width, const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// Returns true only when all n bytes went out. A partial send moves p forward and the loop sends
// the rest.
bool WriteAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // The socket is non-blocking, so a full send buffer is no failure: wait up to 100
                // ms for room, then try again.
                pollfd pfd{fd, POLLOUT, 0};
                ::poll(&pfd, 1, 100);
                continue;
            }
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

}  // namespace

std::vector<uint8_t> BuildCharacterRecord(const CharacterSpec& spec) {
    std::vector<uint8_t> r(kRecordSize, 0);
    PutCharField(&r[0], 20, spec.Name);
    PutCharField(&r[20], 20, spec.Account);
    r[102] = spec.ServerId;
    std::memcpy(&r[103], &spec.X, 2);
    std::memcpy(&r[105], &spec.Y, 2);
    // Offsets below are relative to this block. Each short text takes one byte more than its
    // width: the address starts at 21 and fills 1 + 20 bytes, so the next value is at 42; the
    // report text at 50 fills 1 + 5, which leads to 56.
    uint8_t* pay = &r[4466];
    PutShortText(pay + 21, 20, spec.Ip);
    std::memcpy(pay + 42, &spec.PayEndTime, 8);
    PutShortText(pay + 50, 5, spec.PayReportText);
    std::memcpy(pay + 56, &spec.PayReportNumber, 4);
    pay[60] = spec.PayKind;
    return r;
}

std::vector<uint8_t> EncodeGatePacket(uint32_t id, uint8_t msg, const void* data, size_t size) {
    std::vector<uint8_t> p(8 + size);
    // The length counts the 8 header bytes too, so a 10-byte payload gives 18. It has 16 bits,
    // which limits the payload to 65527 bytes.
    uint16_t len = uint16_t(8 + size);
    std::memcpy(&p[0], &len, 2);
    std::memcpy(&p[2], &id, 4);
    p[6] = msg;
    p[7] = 0;
    if (size) std::memcpy(&p[8], data, size);
    return p;
}

FakeGate::~FakeGate() { Close(); }

// Tries at least once, even with a zero timeout, and uses a new socket for each attempt. An
// earlier link is closed first; packets already in received_ are kept.
bool FakeGate::Connect(uint16_t port, std::chrono::milliseconds timeout, const std::string& host) {
    Close();
    auto until = std::chrono::steady_clock::now() + timeout;
    bool told = false;
    do {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) return false;
        if (!localAddress_.empty()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, localAddress_.c_str(), &local.sin_addr);
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        // A port handed out to this test is served by a server this test started: another
        // process's listener there is not the one meant, and the gate tries again.
        bool meant = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (meant && testsupport::PortHandedOut(port) && !testsupport::ListenerIsOwn(port)) {
            // Told once per call, since the loop may come here on every retry.
            if (!told)
                std::fprintf(stderr, "fake gate: port %u is served by a process this test did not start\n",
                             unsigned(port));
            told = true;
            meant = false;
        }
        if (meant) {
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            // Only now does the link count as connected. Leftover bytes of an earlier link are
            // dropped, because they would shift the packet boundaries of the new stream.
            fd_ = fd;
            peerClosed_ = false;
            in_.clear();
            return true;
        }
        ::close(fd);
        // A server in the same process can only get ready if the test lets it run, so Idle takes
        // the place of the sleep.
        if (Idle) Idle();
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void FakeGate::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool FakeGate::PeerClosed() {
    Pump();
    return peerClosed_;
}

void FakeGate::SendBytes(const std::vector<uint8_t>& bytes) {
    if (fd_ < 0) return;
    if (!WriteAll(fd_, bytes.data(), bytes.size())) peerClosed_ = true;
}

void FakeGate::Send(uint32_t id, uint8_t msg, const void* data, size_t size) {
    SendBytes(EncodeGatePacket(id, msg, data, size));
}

void FakeGate::Login(uint32_t id, const CharacterSpec& spec) {
    std::vector<uint8_t> r = BuildCharacterRecord(spec);
    Send(id, 0, r.data(), r.size());
}

void FakeGate::Logout(uint32_t id) { Send(id, 1); }

void FakeGate::SendData(uint32_t id, const std::vector<uint8_t>& body) { Send(id, 3, body.data(), body.size()); }

void FakeGate::KeepAlive(uint32_t id) { Send(id, 6); }

// Reads until the socket has nothing more to give, then cuts packets. Bytes that arrived before
// the end of the stream are still cut, so a last packet sent just before the close is not lost.
void FakeGate::Pump() {
    if (fd_ < 0 || peerClosed_) return;
    uint8_t buf[65536];
    for (;;) {
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n > 0) {
            in_.insert(in_.end(), buf, buf + n);
            continue;
        }
        if (n == 0) peerClosed_ = true;
        else if (errno == EINTR) continue;
        else if (errno != EAGAIN && errno != EWOULDBLOCK) peerClosed_ = true;
        break;
    }
    Cut();
}

// An incomplete packet stays at the front of the stream for the next call. With 30 bytes holding a
// packet of length 20, that packet is taken and 10 bytes remain.
std::vector<GatePacket> CutGatePackets(std::vector<uint8_t>& stream, bool* bad) {
    std::vector<GatePacket> out;
    size_t pos = 0;
    while (stream.size() - pos >= 8) {
        uint16_t len;
        std::memcpy(&len, &stream[pos], 2);
        // A length below the header size would give no usable next position (0 would loop
        // forever), so cutting ends here and the bytes stay in place.
        if (len < 8) {
            if (bad) *bad = true;
            break;
        }
        if (stream.size() - pos < len) break;
        GatePacket p;
        std::memcpy(&p.Id, &stream[pos + 2], 4);
        p.Msg = stream[pos + 6];
        p.RetCode = stream[pos + 7];
        p.Data.assign(stream.begin() + long(pos + 8), stream.begin() + long(pos + len));
        p.At = std::chrono::steady_clock::now();
        pos += len;
        out.push_back(std::move(p));
    }
    stream.erase(stream.begin(), stream.begin() + long(pos));
    return out;
}

void FakeGate::Cut() {
    bool bad = false;
    for (GatePacket& p : CutGatePackets(in_, &bad)) {
        // Both values are read before the packet may be moved into received_. The close is
        // answered last, after OnPacket has seen the request.
        bool closeRequest = p.Msg == 1;
        uint32_t id = p.Id;
        if (OnPacket) OnPacket(p);
        if (KeepReceived) received_.push_back(std::move(p));
        if (closeRequest && AnswerCloseRequests) Logout(id);
    }
    if (bad) peerClosed_ = true;  // the server never sends a length below 8
}

// Pumps and tests pred before looking at the clock, so a zero timeout still gives one full check,
// and a condition met right at the deadline counts as met.
bool FakeGate::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        Pump();
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        if (Idle) {
            Idle();
        } else if (fd_ >= 0 && !peerClosed_) {
            // Wakes early when data arrives; the 5 ms limit lets pred notice changes that do not
            // come through this socket.
            pollfd pfd{fd_, POLLIN, 0};
            ::poll(&pfd, 1, 5);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// Searches received_, so KeepReceived must be on. The packet at index from is included: pass the
// size of Received() taken before an action to skip older packets. The result is a copy and stays
// valid when the list grows or is cleared.
std::optional<GatePacket> FakeGate::WaitForPacket(uint8_t msg, std::optional<uint32_t> id,
                                                  std::chrono::milliseconds timeout, size_t from) {
    std::optional<GatePacket> found;
    WaitUntil(
        [&] {
            for (size_t i = from; i < received_.size(); ++i)
                if (received_[i].Msg == msg && (!id || received_[i].Id == *id)) {
                    found = received_[i];
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

// Scans from the start of received_, so an older answer for the same id is returned at once; clear
// the list before reusing an id. The packets are searched before the closed link is considered, so
// an answer that came just before the close still counts.
std::optional<uint8_t> FakeGate::WaitForLoginAnswer(uint32_t id, std::chrono::milliseconds timeout) {
    std::optional<uint8_t> answer;
    WaitUntil(
        [&] {
            for (const GatePacket& p : received_)
                if (p.Id == id && (p.Msg == 0 || p.Msg == 1 || p.Msg == 4)) {
                    answer = p.Msg;
                    return true;
                }
            // Once the server closed the link no answer can come.
            return peerClosed_;
        },
        timeout);
    return answer;
}

size_t FakeGate::CountOf(uint8_t msg, std::optional<uint32_t> id) const {
    return size_t(std::count_if(received_.begin(), received_.end(),
                                [&](const GatePacket& p) { return p.Msg == msg && (!id || p.Id == *id); }));
}

}  // namespace harness
