#pragma once
// Whole-file replacements written by a thread of their own, so that the sync of a busy disk
// never holds the main loop. The writer touches no game state: it takes names and bytes and
// hands back the names whose write failed. Writes keep their order; a later write of a name
// lands after an earlier one.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class TFileWriter {
public:
    TFileWriter() = default;
    // Finishes every queued write first.
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    // Queues a replacement of the file (WriteFileReplacing's rules). The name is resolved now,
    // against the present working directory.
    void Write(std::string_view name, std::string bytes, unsigned mode = 0644);
    // Waits until every queued write is done.
    void Flush();
    // The resolved names whose write failed since the last call.
    std::vector<std::string> TakeFailures();
    // The resolved path a name is written to.
    static std::string Target(std::string_view name);

private:
    struct TJob {
        std::string path, bytes;
        unsigned mode;
    };
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<TJob> jobs_;
    std::vector<std::string> failures_;
    bool busy_ = false, stopping_ = false;
    std::thread thread_;
};
