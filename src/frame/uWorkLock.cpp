#include "frame/uWorkLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

bool LockWorkFolder(std::string& reason) {
    const int fd = ::open(kWorkLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        reason = fmt::format("the lock file {} cannot be opened: {}", kWorkLockFileName, std::strerror(errno));
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        char held[32] = {};
        const ssize_t n = ::pread(fd, held, sizeof held - 1, 0);
        std::string pid(held, n > 0 ? size_t(n) : 0);
        while (!pid.empty() && (pid.back() == '\n' || pid.back() == '\r')) pid.pop_back();
        ::close(fd);
        reason = err == EWOULDBLOCK
                     ? fmt::format("another server works in this folder (process {} holds {})", pid.empty() ? "?" : pid,
                                   kWorkLockFileName)
                     : fmt::format("the lock file {} cannot be locked: {}", kWorkLockFileName, std::strerror(err));
        return false;
    }
    // For the operator who looks: which process holds it.
    const std::string self = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, self.data(), self.size(), 0) < 0) {
        // The lock holds all the same; the number is only a help.
    }
    // Kept open, and so locked, until the process ends.
    return true;
}
