// The gate side of the real binaries: a gate port held by another process at start-up is
// tried again until it opens, and the scripted gate stops when the server closes its link.
#include "common/TestSupport.h"
#include "harness/ServerLauncher.h"
#include "harness/FakeGate.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <string>

using namespace std::chrono_literals;
using testsupport::ChildProcess;
using testsupport::TempDir;

namespace {

// A listening socket on 127.0.0.1:port (0: any); -1 when the port is taken.
int Listen(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint16_t PortOf(int fd) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

size_t LogCount(const TempDir& dir, const std::string& part) {
    size_t n = 0;
    std::istringstream in(dir.Read("QVDZelk.LOG"));
    for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
    return n;
}

}  // namespace

TEST(GateListenerProcess, AHeldGatePortIsTriedAgainUntilAGateCanConnect) {
    const int holder = Listen(0);
    ASSERT_GE(holder, 0);
    const uint16_t port = PortOf(holder);
    TempDir dir;
    dir.CopyFrom(testsupport::DemoDir());
    harness::MoveEveryPort(dir, port);

    ChildProcess server(testsupport::GameServerBinary(), {"--headless", "--workdir", dir.Path()});
    ASSERT_TRUE(server.WaitForLine("alert: Gate listener cannot open", 60s));
    // The console keeps showing it while the port stays closed.
    server.WriteLine("status");
    ASSERT_TRUE(server.WaitForLine("! Gate listener cannot open", 30s));
    // A few more failed tries, still one line in the log.
    EXPECT_TRUE(testsupport::WaitFor(
        [&] {
            server.WriteLine("status");
            return server.WaitForLine(", 3 tries: no gate can connect", 200ms);
        },
        30s));
    EXPECT_EQ(LogCount(dir, "Gate listener cannot open"), 1u);

    ::close(holder);
    harness::FakeGate gate;
    ASSERT_TRUE(gate.Connect(port, 30s));
    // A keep-alive is answered: the link works (no player, so no save waits at the exit).
    gate.KeepAlive(7);
    EXPECT_TRUE(gate.WaitForPacket(6, 0u, 30s).has_value());
    EXPECT_EQ(LogCount(dir, "Gate listener opened"), 1u);
    const size_t before = server.Lines().size();
    server.WriteLine("status");
    ASSERT_TRUE(server.WaitForLine("State running", 30s));
    for (size_t i = before; i < server.Lines().size(); ++i)
        EXPECT_EQ(server.Lines()[i].find("! Gate listener"), std::string::npos) << server.Lines()[i];
    gate.Close();
    server.WriteLine("exit");
    EXPECT_EQ(server.Wait(60s), 0);
}

TEST(GateListenerProcess, FakeGateStopsWaitingForLoginsWhenTheServerCloses) {
    // A "server" that takes the link and closes it without answering any login.
    const int listener = Listen(0);
    ASSERT_GE(listener, 0);
    const std::string port = std::to_string(PortOf(listener));
    ChildProcess tool(std::string(SV_BINARY_DIR) + "/tools/fakegate", {"--port", port, "--count", "3"});
    int accepted = -1;
    ASSERT_TRUE(testsupport::WaitFor([&] { return (accepted = ::accept(listener, nullptr, nullptr)) >= 0; }, 30s));
    ::close(accepted);
    // Three logins at 30 s each would take far longer than this.
    EXPECT_EQ(tool.Wait(20s), 1);
    EXPECT_TRUE(tool.WaitForLine("the server closed the link; 3 logins got no answer", 1s));
    ::close(listener);
}
