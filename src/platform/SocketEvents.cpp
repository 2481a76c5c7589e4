#include "platform/SocketEvents.h"

#include <asio/error.hpp>

#include <cerrno>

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

int SocketErrorFromCode(const std::error_code& ec) {
    if (!ec) return 0;
    if (ec.category() == asio::system_category() || ec.category() == std::system_category() ||
        ec.category() == std::generic_category())
        return SocketErrorFromErrno(ec.value());
    // End of stream and the like from other categories: the peer is gone.
    return kSockErrConnReset;
}
