#pragma once

#include "platform/foundation/LogQueue.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::log {

// One outlet (standard output, standard error, syslog) written from a thread
// of its own, so that a reader that does not keep up (a pipe nobody reads, a
// stopped terminal) never holds up the thread that logs: lines wait in a
// bounded queue, and those that do not fit are dropped and counted there.
class LogWriter {
public:
    // Writes some lines in order on the writer's thread; may block as long
    // as the outlet does.
    using Write = std::function<void(const std::vector<std::string>& lines)>;

    LogWriter(LogQueue queue, Write write);
    // Writes what is waiting, then ends the thread (waiting for the outlet).
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Never waits for the outlet.
    void push(std::string line);
    // Waits until nothing pushed so far is waiting, or until the outlet has
    // taken nothing for `stall`. Whether everything was written.
    bool flush(std::chrono::milliseconds stall);

private:
    void run();

    // Lines handed to the outlet at a time: a slow reader shows progress
    // between them, so a flush can tell slow from stuck.
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    std::mutex mutex_;
    std::condition_variable wake_;     // for the writer: lines, or the end
    std::condition_variable written_;  // for flush: progress
    LogQueue queue_;
    Write write_;
    bool busy_ = false;  // a batch is with the outlet
    bool stopping_ = false;
    std::uint64_t progress_ = 0;
    std::thread thread_;
};

// Writes lines, each ended by a line feed, to a file descriptor, waiting for
// its reader as long as it takes. A stream that fails (a closed pipe, a full
// disk) loses what was being written; later writes fail the same way.
LogWriter::Write descriptorOutlet(int fd);

} // namespace platform::log
