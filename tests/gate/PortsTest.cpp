// The loopback ports the tests hand out, and the fake gate's check that the server it reached
// is one its own test started.
#include "common/TestSupport.h"
#include "harness/FakeGate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Listens on 127.0.0.1:port; -1 when it cannot.
int Listen(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 8) == 0) return fd;
    ::close(fd);
    return -1;
}

bool ReadAll(int fd, void* to, size_t n) {
    auto* p = static_cast<char*>(to);
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
    }
    return true;
}

// Two processes at once each take 300 TCP and 300 UDP ports: no port goes out twice, within a
// process or across the two.
TEST(TestPorts, ProcessesSideBySideNeverShareAPort) {
    int pipeFds[2], goFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::pipe(goFds), 0);
    constexpr int kEach = 300;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<uint16_t> ports;
        for (int i = 0; i < kEach; ++i) ports.push_back(testsupport::FreeTcpPort());
        for (int i = 0; i < kEach; ++i) ports.push_back(testsupport::FreeUdpPort());
        const bool sent = ::write(pipeFds[1], ports.data(), ports.size() * 2) == ssize_t(ports.size() * 2);
        char go = 0;
        (void)!::read(goFds[0], &go, 1);  // holds its ports until the parent has taken its own
        ::_exit(sent ? 0 : 1);
    }
    std::vector<uint16_t> theirs(2 * kEach);
    ASSERT_TRUE(ReadAll(pipeFds[0], theirs.data(), theirs.size() * 2));
    std::vector<uint16_t> mine;
    for (int i = 0; i < kEach; ++i) mine.push_back(testsupport::FreeTcpPort());
    for (int i = 0; i < kEach; ++i) mine.push_back(testsupport::FreeUdpPort());
    (void)!::write(goFds[1], "g", 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {pipeFds[0], pipeFds[1], goFds[0], goFds[1]}) ::close(fd);

    std::set<uint16_t> all;
    for (uint16_t p : mine) EXPECT_TRUE(p != 0 && testsupport::PortHandedOut(p)) << p;
    for (const auto* list : {&mine, &theirs})
        for (uint16_t p : *list) EXPECT_TRUE(all.insert(p).second) << "port " << p << " went out twice";
}

// A handed-out port served by a process this test did not start is not the server meant: the
// gate does not stay connected there, and connects once its own listener is up.
TEST(TestPorts, AFakeGateReachesOnlyItsOwnTestsServer) {
    const uint16_t port = testsupport::FreeTcpPort();
    ASSERT_NE(port, 0);
    int readyFds[2];
    ASSERT_EQ(::pipe(readyFds), 0);
    // A listener in a process that is not below this one: its parent ends at once.
    const pid_t middle = ::fork();
    ASSERT_GE(middle, 0);
    if (middle == 0) {
        if (::fork() == 0) {
            const int fd = Listen(port);
            const pid_t self = fd >= 0 ? ::getpid() : 0;
            (void)!::write(readyFds[1], &self, sizeof self);
            ::sleep(60);  // ended by the test well before
            ::_exit(0);
        }
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(middle, nullptr, 0), middle);
    pid_t stranger = 0;
    ASSERT_TRUE(ReadAll(readyFds[0], &stranger, sizeof stranger));
    ::close(readyFds[0]);
    ::close(readyFds[1]);
    ASSERT_GT(stranger, 0);

    harness::FakeGate gate;
    EXPECT_FALSE(gate.Connect(port, 300ms));
    ::kill(stranger, SIGKILL);

    int own = -1;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (own = Listen(port)) >= 0; }, 10s));  // once the stranger is gone
    EXPECT_TRUE(gate.Connect(port, 5s));
    ::close(own);
}

}  // namespace
