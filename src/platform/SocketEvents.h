#pragma once
// What the links see of a stream socket, and the socket error numbers they test.
//
// Event rules of every TCP socket of this layer (TcpListener's accepted sockets, TcpClient),
// all delivered on EventLoop::Context() on the main thread, one handler at a time, each
// wrapped in EventLoop::Guard:
//  - accept (listener) or connect (client) comes first, then one write-ready event;
//  - read is level-triggered: it fires again while unread bytes remain and reading is not
//    paused (a handler that leaves bytes unread is called again);
//  - after a Send that took fewer bytes than offered, one write-ready event follows once the
//    socket can take bytes again;
//  - a peer close delivers every readable byte first, then exactly one disconnect event,
//    during which Connected() is still true; a fatal error gives the error event, then the
//    disconnect; Close() (from any handler) also gives one disconnect, as its own handler
//    later, never on the caller's stack;
//  - a connect that fails gives the error event and leaves the client inactive (no
//    disconnect), so that the owner's timer can retry;
//  - nothing throws; error numbers are the window-socket ones below.
#include <cstdint>
#include <string>
#include <system_error>

// Window-socket error numbers (the links test some of them by number).
constexpr int kSockErrNotSocket = 10038;        // WSAENOTSOCK (also for a bad or closed handle)
constexpr int kSockErrAddrInUse = 10048;        // WSAEADDRINUSE
constexpr int kSockErrNetUnreachable = 10051;   // WSAENETUNREACH
constexpr int kSockErrConnAborted = 10053;      // WSAECONNABORTED
constexpr int kSockErrConnReset = 10054;        // WSAECONNRESET
constexpr int kSockErrTimedOut = 10060;         // WSAETIMEDOUT
constexpr int kSockErrConnRefused = 10061;      // WSAECONNREFUSED
constexpr int kSockErrHostUnreachable = 10065;  // WSAEHOSTUNREACH

// errno to the window-socket number; errors without a counterpart give 10000 + errno.
int SocketErrorFromErrno(int err);
int SocketErrorFromCode(const std::error_code& ec);
// The system's words for a window-socket number ("address already in use"), for log lines.
std::string SocketErrorText(int sockErr);

// A connected (or connecting) stream socket as the packet sender and receiver use it.
class StreamSocket {
public:
    virtual ~StreamSocket() = default;
    // Unique for the life of the process, never reused (file descriptors are).
    virtual uint64_t Id() const = 0;
    virtual bool Connected() const = 0;
    // Non-blocking send: the bytes taken (0 when the socket takes nothing now), -1 on error
    // or when not connected. Never raises SIGPIPE.
    virtual int32_t Send(const void* data, int32_t n) = 0;
    // Non-blocking receive of at most n bytes: the bytes read, 0 when none is waiting (or
    // the socket is closed).
    virtual int32_t Receive(void* dest, int32_t n) = 0;
    // Send and receive buffer sizes (failures ignored).
    virtual void SetBufferSizes(int32_t bytes) = 0;
    // While paused no read event is delivered; a peer close is then also held back until
    // reading resumes, so no byte is lost.
    virtual void SetReadPaused(bool paused) = 0;
    // Polled: read only by calls to Receive, each pass, never on an event. Like a pause, and
    // the socket need not wake the loop for the bytes that arrive (only when its buffer is
    // about full or the peer closed).
    virtual void SetReadPolled(bool polled) { SetReadPaused(polled); }
    virtual void Close() = 0;
    virtual std::string RemoteAddress() const = 0;
};
