#pragma once
// A write cut off half way, as on a full disk, for tests of what a failed save keeps.
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <stdexcept>

namespace testsupport {

// Runs `write` under a file size limit of `bytes` (its signal ignored); the limit is lifted
// before `write`'s result is returned.
template <class Write>
bool UnderFileSizeLimit(size_t bytes, Write&& write) {
    struct rlimit saved {};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) throw std::runtime_error("getrlimit failed");
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) throw std::runtime_error("setrlimit failed");
    const bool result = write();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    return result;
}

}  // namespace testsupport
