/*
 * Decides for each kind whether a line is written now or counted for a summary. admit updates the
 * counts, nextDue says when due should be called, and due turns ripe counts into lines and forgets
 * quiet kinds. Time comes in from the caller, who must also serialize the calls.
 */
#include "platform/foundation/LogThrottle.hpp"

namespace platform::log {

LogThrottle::Verdict LogThrottle::admit(std::string_view kind, std::string_view message, Clock::time_point now) {
    auto found = kinds_.find(kind);
    if (found == kinds_.end()) found = kinds_.emplace(std::string(kind), Kind{}).first;
    auto& k = found->second;
    // A kind quiet for a period starts afresh.
    if (k.held == 0 && k.written > 0 && now - k.lastSeen >= kPeriod) k.written = 0;
    k.lastSeen = now;
    if (k.written < firstFew_) {
        ++k.written;
        return Verdict::Write;
    }
    k.latest.assign(message);
    if (k.held++ > 0) return Verdict::Hold;
    k.summaryAt = now + kPeriod;
    return Verdict::HoldFirst;
}

std::vector<std::string> LogThrottle::due(Clock::time_point now, bool all) {
    std::vector<std::string> lines;
    for (auto it = kinds_.begin(); it != kinds_.end();) {
        auto& k = it->second;
        if (k.held > 0 && (all || now >= k.summaryAt)) {
            lines.push_back(summary(k.held, k.latest));
            // written stays as it is, so a kind that goes on is held again at once instead of
            // getting a fresh first few.
            k.held = 0;
            k.latest.clear();
        }
        // Forgotten once quiet: the next one is written again.
        if (k.held == 0 && now - k.lastSeen >= kPeriod)
            it = kinds_.erase(it);
        else
            ++it;
    }
    return lines;
}

std::optional<LogThrottle::Clock::time_point> LogThrottle::nextDue() const {
    std::optional<Clock::time_point> next;
    // Kinds holding nothing are skipped, as their summaryAt is left from an earlier summary.
    for (const auto& [name, k] : kinds_)
        if (k.held > 0 && (!next || k.summaryAt < *next)) next = k.summaryAt;
    return next;
}

std::string LogThrottle::summary(std::uint64_t held, std::string_view latest) {
    if (held == 1) return std::string(latest);
    return std::to_string(held) + " more like this in the last second, the latest: " + std::string(latest);
}

} // namespace platform::log
