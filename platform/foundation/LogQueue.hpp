#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace platform::log {

// "1 line dropped", "N lines dropped".
std::string droppedLine(std::uint64_t count);

// Lines waiting for an outlet that may be slower than the code that logs,
// bounded by their number and their bytes. A line that does not fit is
// dropped and counted; the count takes the place of the gap as one line,
// ahead of the next line that fits, or last when no more come. Not
// thread-safe: its writer holds the lock.
class LogQueue {
public:
    // Makes the line that stands for `dropped` lines (droppedLine unless given).
    using Marker = std::function<std::string(std::uint64_t dropped)>;

    LogQueue(std::size_t maxLines, std::size_t maxBytes, Marker marker = {});

    // Whether the line was kept; false: it was dropped and counted.
    bool push(std::string line);
    // Everything waiting, oldest first, with the line for a gap at its end;
    // the queue is empty afterwards.
    std::vector<std::string> take();
    // Nothing waiting, no gap to report.
    bool empty() const { return lines_.empty() && gap_ == 0; }
    std::uint64_t droppedInAll() const { return droppedInAll_; }

private:
    std::string marker(std::uint64_t dropped) const;

    std::size_t maxLines_, maxBytes_;
    Marker marker_;
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    std::uint64_t gap_ = 0;  // dropped since the last line that was kept
    std::uint64_t droppedInAll_ = 0;
};

} // namespace platform::log
