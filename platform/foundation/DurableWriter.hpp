#pragma once

#include "platform/foundation/Result.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// Writes a small file's successive texts off the main thread, one write at
// a time and in order. Texts that wait while a write runs are folded into
// one: only the latest is written, so a page setting a thousand values in a
// loop costs a few writes, not a thousand. Each submit's `done` hears (on
// the writer's thread) how the write that carried its text, or a later one,
// went. Going away, it writes what still waits first.
class DurableWriter {
public:
    using Done = std::function<void(const Result<void>& result)>;

    DurableWriter(std::string folder, std::string name);
    ~DurableWriter();
    DurableWriter(const DurableWriter&) = delete;
    DurableWriter& operator=(const DurableWriter&) = delete;

    void submit(std::string text, Done done);
    // Waits until every text submitted so far is written (tests, shutdown).
    void flush();

private:
    void run();

    const std::string folder_, name_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> pending_;
    std::vector<Done> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace platform
