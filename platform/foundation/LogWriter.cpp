/*
 * Moves lines from the threads that log to one outlet by way of a separate thread. push queues a
 * line and wakes that thread; run takes the whole queue, writes it in chunks outside the lock and
 * counts progress after each; flush watches that count. mutex_ guards the queue, the flags and the
 * counter.
 */
#include "platform/foundation/LogWriter.hpp"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <string_view>
#include <unistd.h>

namespace platform::log {
namespace {

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n > 0) {
            // write may take only part of the data; the rest goes round the loop again.
            data.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {  // a descriptor someone made non-blocking
            // Waits up to a second for room, then tries again whatever poll reports.
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, 1000);
        } else {
            return;
        }
    }
}

} // namespace

LogWriter::Write descriptorOutlet(int fd) {
    return [fd](const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) (text += line) += '\n';
        writeAll(fd, text);
    };
}

// thread_ is the last member, so all that run uses exists before the thread starts.
LogWriter::LogWriter(LogQueue queue, Write write)
    : queue_(std::move(queue)), write_(std::move(write)), thread_([this] { run(); }) {}

LogWriter::~LogWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void LogWriter::push(std::string line) {
    {
        std::lock_guard lock(mutex_);
        if (!queue_.push(std::move(line))) return;  // counted; the writer is busy anyway
    }
    wake_.notify_one();
}

bool LogWriter::flush(std::chrono::milliseconds stall) {
    std::unique_lock lock(mutex_);
    auto seen = progress_;
    // busy_ matters because the queue is empty as soon as a batch is taken, before its lines are
    // written.
    while (!queue_.empty() || busy_) {
        // A timeout counts as a stall only if progress_ has not moved since the last look.
        if (written_.wait_for(lock, stall) == std::cv_status::timeout && progress_ == seen) return false;
        seen = progress_;
    }
    return true;
}

void LogWriter::run() {
    // No signal lands here: a write to a closed pipe fails with EPIPE instead
    // of ending the process, and the app's handlers stay on its own threads.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and everything is written
        auto lines = queue_.take();
        busy_ = true;
        lock.unlock();
        for (std::size_t begin = 0; begin < lines.size();) {
            std::size_t end = begin, bytes = 0;
            // The end == begin test lets an oversized line through alone; without it the loop
            // would never advance. Lines of 40000, 20000 and 10000 bytes go out as chunks of 60000
            // and 10000.
            while (end < lines.size() && (end == begin || bytes + lines[end].size() <= kChunkBytes))
                bytes += lines[end++].size();
            write_(std::vector<std::string>(std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(begin)),
                                            std::make_move_iterator(lines.begin() + static_cast<std::ptrdiff_t>(end))));
            begin = end;
            {
                std::lock_guard progressLock(mutex_);
                ++progress_;
            }
            written_.notify_all();
        }
        lock.lock();
        busy_ = false;
        ++progress_;
        // A flush woken after the last chunk may still have found busy_ set; this notice lets it
        // finish.
        written_.notify_all();
    }
}

} // namespace platform::log
