/*
 * Translates between the system's errno values and the window-socket numbers the rest of the layer
 * reports, and turns those numbers into log text. The two switches mirror each other, so a number
 * added to one belongs in the other too.
 */
#include "platform/SocketEvents.h"

#include <asio/error.hpp>

#include <cerrno>
#include <cstring>

int SocketErrorFromErrno(int err) {
    switch (err) {
    case 0: return 0;
    case EBADF:
    case ENOTSOCK: return kSockErrNotSocket;
    case EADDRINUSE: return kSockErrAddrInUse;
    case ENETUNREACH: return kSockErrNetUnreachable;
    case ECONNABORTED: return kSockErrConnAborted;
    case ECONNRESET:
    case EPIPE: return kSockErrConnReset;
    case ETIMEDOUT: return kSockErrTimedOut;
    case ECONNREFUSED: return kSockErrConnRefused;
    case EHOSTUNREACH: return kSockErrHostUnreachable;
    default: return 10000 + err;
    }
}

std::string SocketErrorText(int sockErr) {
    // Undoes the 10000 offset of the fallback: 10013 becomes errno 13. The named numbers are then
    // overridden below, since subtracting 10000 from them does not give the matching errno.
    int err = sockErr >= 10000 ? sockErr - 10000 : sockErr;
    switch (sockErr) {
    case kSockErrNotSocket: err = ENOTSOCK; break;
    case kSockErrAddrInUse: err = EADDRINUSE; break;
    case kSockErrNetUnreachable: err = ENETUNREACH; break;
    case kSockErrConnAborted: err = ECONNABORTED; break;
    case kSockErrConnReset: err = ECONNRESET; break;
    case kSockErrTimedOut: err = ETIMEDOUT; break;
    case kSockErrConnRefused: err = ECONNREFUSED; break;
    case kSockErrHostUnreachable: err = EHOSTUNREACH; break;
    default: break;
    }
    std::string text = std::strerror(err);
    // Lowers the first letter for use inside a log line, unless the second is also a capital, as
    // in an acronym.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

int SocketErrorFromCode(const std::error_code& ec) {
    if (!ec) return 0;
    if (ec.category() == asio::system_category() || ec.category() == std::system_category() ||
        ec.category() == std::generic_category())
        return SocketErrorFromErrno(ec.value());
    // End of stream and the like from other categories: the peer is gone.
    return kSockErrConnReset;
}
