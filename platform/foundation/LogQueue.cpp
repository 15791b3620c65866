#include "platform/foundation/LogQueue.hpp"

namespace platform::log {

std::string droppedLine(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " line dropped" : " lines dropped");
}

LogQueue::LogQueue(std::size_t maxLines, std::size_t maxBytes, Marker marker)
    : maxLines_(maxLines), maxBytes_(maxBytes), marker_(std::move(marker)) {}

std::string LogQueue::marker(std::uint64_t dropped) const { return marker_ ? marker_(dropped) : droppedLine(dropped); }

bool LogQueue::push(std::string line) {
    if (lines_.size() >= maxLines_ || bytes_ + line.size() > maxBytes_) {
        ++gap_;
        ++droppedInAll_;
        return false;
    }
    // The gap's line goes over the bound by one short line: the bound is
    // there to keep memory small, and the count is worth more than a line.
    if (gap_ > 0) {
        lines_.push_back(marker(gap_));
        bytes_ += lines_.back().size();
        gap_ = 0;
    }
    bytes_ += line.size();
    lines_.push_back(std::move(line));
    return true;
}

std::vector<std::string> LogQueue::take() {
    std::vector<std::string> all(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
    lines_.clear();
    bytes_ = 0;
    if (gap_ > 0) {
        all.push_back(marker(gap_));
        gap_ = 0;
    }
    return all;
}

} // namespace platform::log
