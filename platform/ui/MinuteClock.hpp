#pragma once

#include <chrono>

namespace platform::ui {

// A clock that shows hours and minutes changes once a minute, so it needs
// waking only then. The wait from `second`.`microsecond` into a minute of
// local time until the next minute has begun: a little past the turn, so
// that the time read on waking is already in the new minute. A leap second
// (60) counts as the minute's last.
std::chrono::milliseconds untilNextMinute(int second, int microsecond);

} // namespace platform::ui
