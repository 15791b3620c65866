#include "platform/ui/MinuteClock.hpp"

#include <algorithm>

namespace platform::ui {
namespace {

// Past the turn of the minute: a timer never fires early by its own clock,
// but the wall clock may drift from it by a few milliseconds in a minute.
constexpr std::chrono::milliseconds kPastTheTurn{20};

} // namespace

std::chrono::milliseconds untilNextMinute(int second, int microsecond) {
    second = std::clamp(second, 0, 59);
    microsecond = std::clamp(microsecond, 0, 999'999);
    return std::chrono::milliseconds((60 - second) * 1000 - microsecond / 1000) + kPastTheTurn;
}

} // namespace platform::ui
