/*
 * Carries console lines to standard output and runs command lines from standard input, all on the
 * event loop. Model lines get a prefix, are turned from CP949 into UTF-8 and join a bounded queue,
 * which is flushed at once and again by a timer while text remains. Input goes the other way: a
 * complete line is handed to the model, and its answer comes back through the same queue. Stopping
 * ends the input and detaches from the model before the last output is drained.
 */
#include "console/HeadlessConsole.h"

#include "console/ConsoleFrontEnd.h"
#include "frame/ConsoleModel.h"
#include "frame/SVLog.h"
#include "platform/Cp949.h"
#include "platform/EventLoop.h"

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <istream>

// The chunk caps a single write: PIPE_BUF is the room a pipe has once poll reports it writable,
// and a terminal gets smaller pieces of 256 bytes.
TNonBlockingOutput::TNonBlockingOutput(int fd, size_t capacity)
    : fd_(fd), capacity_(capacity), chunk_(::isatty(fd) ? 256 : PIPE_BUF), retry_(EventLoop::Context()) {}

void TNonBlockingOutput::WriteLine(std::string_view line) {
    if (closed_) return;
    // The 64 bytes leave room for the notice: with a 20-digit count it takes 44. It goes in ahead
    // of the next line, so it marks the place of the gap.
    if (dropped_ > 0 && pending_.size() + 64 <= capacity_) {
        pending_ += "(" + std::to_string(dropped_) + " output lines dropped)\n";
        dropped_ = 0;
    }
    // The 1 is for the newline. A line is queued whole or dropped whole, so the output has no half
    // lines from a full buffer.
    if (pending_.size() + line.size() + 1 > capacity_) {
        ++dropped_;
        ++droppedTotal_;
        return;
    }
    pending_.append(line);
    pending_ += '\n';
    Flush();
}

// Returns the bytes written, with 0 for a timeout, a failed write or a closed output; callers tell
// the last case by closed_.
size_t TNonBlockingOutput::WriteSome(int timeoutMs) {
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return 0;
    if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
        // Nobody reads any more: forget the output rather than grow.
        closed_ = true;
        pending_.clear();
        return 0;
    }
    // A write of at most one pipe buffer after POLLOUT does not block.
    ssize_t n = ::write(fd_, pending_.data(), std::min(pending_.size(), chunk_));
    if (n <= 0) {
        // EAGAIN and EINTR are passing conditions, so the text stays queued for a later try; other
        // errors end the output for good.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            closed_ = true;
            pending_.clear();
        }
        return 0;
    }
    pending_.erase(0, size_t(n));
    return size_t(n);
}

void TNonBlockingOutput::Flush() {
    while (!pending_.empty() && !closed_)
        if (WriteSome(0) == 0) break;
    // One timer wait at a time: many lines written while the descriptor is full share the retry
    // that is already armed.
    if (pending_.empty() || closed_ || retryArmed_) return;
    retryArmed_ = true;
    retry_.expires_after(std::chrono::milliseconds(10));
    retry_.async_wait([this](const std::error_code& ec) {
        retryArmed_ = false;
        if (!ec) Flush();
    });
}

// Blocks the caller, unlike Flush. The limit covers the whole loop: if the first wait of 2000 ms
// uses 1500, the next may use only 500.
void TNonBlockingOutput::Drain(int ms) {
    retry_.cancel();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pending_.empty() && !closed_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        WriteSome(int(left.count()));
    }
}

namespace {
constexpr size_t kOutputCapacity = 1 << 20;
constexpr size_t kMaxCommandLine = 1024;

const char* Prefix(ConsoleLine kind) {
    switch (kind) {
    case ConsoleLine::Log: return "log: ";
    case ConsoleLine::Trace: return "trace: ";
    case ConsoleLine::Gate: return "gate: ";
    case ConsoleLine::Alert: return "alert: ";
    case ConsoleLine::ServerLog: return "";
    }
    return "";
}

class THeadlessConsole final : public TConsoleFrontEnd {
public:
    explicit THeadlessConsole(TConsoleModel& console)
        : console_(console), out_(STDOUT_FILENO, kOutputCapacity), in_(EventLoop::Context()) {
        // Lines from before the start (the start-up log) are shown too.
        console_.OnLine = [this](ConsoleLine kind, const std::string& line) {
            out_.WriteLine(Prefix(kind) + Utf8FromCp949(line));
        };
    }
    ~THeadlessConsole() override { Stop(); }

    void Start() override {
        // Works on a duplicate, so closing in_ leaves standard input itself open.
        int fd = ::dup(STDIN_FILENO);
        if (fd < 0) return;
        std::error_code ec;
        in_.assign(fd, ec);
        if (ec) {
            // A regular file cannot be watched; it never blocks, so read it as it comes.
            ::close(fd);
            asio::post(EventLoop::Context(), [this] { ReadFileInput(); });
            return;
        }
        ReadNext();
    }

    void Stop() override {
        if (stopped_) return;
        // Set before the close, because the cancelled read still calls its handler, which must
        // then return without reading on.
        stopped_ = true;
        std::error_code ec;
        in_.close(ec);
        console_.OnLine = nullptr;
        out_.Drain(2000);
    }

private:
    void ReadNext() {
        // n counts up to and including the newline, while the buffer may already hold more. With
        // "a\nbc" n is 2, and "bc" stays for the next read.
        asio::async_read_until(in_, buffer_, '\n', [this](const std::error_code& ec, size_t n) {
            if (stopped_) return;
            if (ec) {
                if (ec == asio::error::not_found) {
                    // A line longer than the limit: drop it.
                    buffer_.consume(buffer_.size());
                    out_.WriteLine("command line too long");
                    ReadNext();
                    return;
                }
                // Input that ends without a newline still has its last line run.
                if (buffer_.size() > 0) Command(TakeLine(buffer_.size()));
                InputClosed();
                return;
            }
            Command(TakeLine(n));
            ReadNext();
        });
    }

    void ReadFileInput() {
        char buf[4096];
        std::string pending;
        ssize_t n;
        while ((n = ::read(STDIN_FILENO, buf, sizeof buf)) > 0) {
            pending.append(buf, size_t(n));
            size_t nl;
            // A block may hold several lines or end inside one; the unfinished rest waits in
            // pending for the next block.
            while ((nl = pending.find('\n')) != std::string::npos) {
                Command(pending.substr(0, nl));
                pending.erase(0, nl + 1);
            }
            if (pending.size() > kMaxCommandLine) pending.clear();
        }
        if (!pending.empty()) Command(pending);
        InputClosed();
    }

    void InputClosed() {
        out_.WriteLine("standard input closed; the server keeps running (SIGTERM or SIGINT to stop)");
    }

    std::string TakeLine(size_t n) {
        std::string line(n, '\0');
        std::istream is(&buffer_);
        is.read(line.data(), std::streamsize(n));
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return line;
    }

    void Command(const std::string& line) {
        EventLoop::Guard("console command", [&] {
            std::string answer = console_.RunCommand(line);
            if (!answer.empty()) out_.WriteLine(Utf8FromCp949(answer));
        });
    }

    TConsoleModel& console_;
    TNonBlockingOutput out_;
    asio::posix::stream_descriptor in_;
    // The size limit is what makes async_read_until report not_found when no newline turns up
    // within it.
    asio::streambuf buffer_{kMaxCommandLine};
    bool stopped_ = false;
};
}  // namespace

std::unique_ptr<TConsoleFrontEnd> MakeHeadlessConsole(TConsoleModel& console) {
    return std::make_unique<THeadlessConsole>(console);
}
