#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

// Holds back a diagnostic that outside input can repeat at will (a page that
// sends thousands of malformed messages a second): the first few of a kind
// are written, the rest are counted, and one summary line a second gives
// the count with the latest of them, until a second passes without one.
// Kinds are fixed texts of the code, so there are few. Not thread-safe.
class LogThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kPeriod = std::chrono::seconds(1);

    enum class Verdict {
        Write,      // write the line now
        Hold,       // counted for the summary
        HoldFirst,  // counted, and a summary is now due at nextDue()
    };

    explicit LogThrottle(std::size_t firstFew = 5) : firstFew_(firstFew) {}

    Verdict admit(std::string_view kind, std::string_view message, Clock::time_point now);
    // The summaries due at `now`, in the order of their kinds; with `all`,
    // every count held so far (the process is ending).
    std::vector<std::string> due(Clock::time_point now, bool all = false);
    // When the next summary is due; nullopt while nothing is held.
    std::optional<Clock::time_point> nextDue() const;

    // "N more like this in the last second, the latest: MESSAGE"; one held
    // line is written as it was.
    static std::string summary(std::uint64_t held, std::string_view latest);

private:
    struct Kind {
        std::size_t written = 0;
        std::uint64_t held = 0;
        std::string latest;
        Clock::time_point lastSeen{};
        Clock::time_point summaryAt{};
    };
    std::size_t firstFew_;
    std::map<std::string, Kind, std::less<>> kinds_;
};

} // namespace platform::log
