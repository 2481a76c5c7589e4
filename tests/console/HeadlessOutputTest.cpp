#include "console/HeadlessConsole.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

TEST(HeadlessOutput, NeverBlocksAndDropsWhatTheBoundCannotHold) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string line(1000, 'x');
    {
        TNonBlockingOutput out(fds[1], 8 * 1024);
        // Nobody reads: the pipe fills, then the buffer, then lines are dropped.
        for (int i = 0; i < 200; ++i) out.WriteLine(line);
        EXPECT_GT(out.Dropped(), 0u);
        EXPECT_LE(out.Pending(), 8u * 1024);

        // Reading makes room; the drop count is reported with the next line.
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        char buf[65536];
        while (::read(fds[0], buf, sizeof buf) > 0) {
        }
        out.Flush();
        while (::read(fds[0], buf, sizeof buf) > 0) {
        }
        out.WriteLine("after");
        std::string got;
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        EXPECT_NE(got.find("output lines dropped)\nafter\n"), std::string::npos);
    }
    ::close(fds[0]);
    // A closed reader ends the output quietly.
    TNonBlockingOutput out(fds[1], 1024);
    out.WriteLine("nobody");
    out.WriteLine("listens");
    EXPECT_EQ(out.Pending(), 0u);
    ::close(fds[1]);
}
