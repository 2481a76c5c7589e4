/*
 * Hands file replacements from callers to one background thread through a queue under a single
 * mutex. The thread starts with the first write, drains the queue in order and leaves failed paths
 * for the caller to collect. The destructor lets it empty the queue before joining.
 */
#include "platform/FileWriter.h"

#include "platform/Paths.h"

#include <unistd.h>

TFileWriter::~TFileWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::string TFileWriter::Target(std::string_view name) {
    std::string path = ResolvePath(name);
    if (!path.empty() && path[0] == '/') return path;
    // The thread must not depend on where the working directory is when it gets to the job.
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

void TFileWriter::Write(std::string_view name, std::string bytes, unsigned mode) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(TJob{Target(name), std::move(bytes), mode});
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    wake_.notify_one();
}

void TFileWriter::Flush() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the job being written has already left it, and busy_ stands
    // for that one.
    idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
}

std::vector<std::string> TFileWriter::TakeFailures() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    out.swap(failures_);
    return out;
}

void TFileWriter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and nothing left to write
        TJob job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        // The disk work runs unlocked, so Write can queue more meanwhile.
        lock.unlock();
        const bool ok = WriteFileReplacing(job.path, job.bytes, job.mode);
        lock.lock();
        busy_ = false;
        // Recorded before idle_ is signalled, so TakeFailures after Flush sees it.
        if (!ok) failures_.push_back(job.path);
        if (jobs_.empty()) idle_.notify_all();
    }
}
