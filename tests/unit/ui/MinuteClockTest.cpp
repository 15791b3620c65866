#include "platform/ui/MinuteClock.hpp"

#include <gtest/gtest.h>

using platform::ui::untilNextMinute;

// The wait always ends just past the next turn of the minute, never before
// it (a repaint then would still show the old minute) and never a whole
// minute late (at the turn itself the next one is a minute away).
TEST(MinuteClock, WakesJustPastTheNextTurnOfTheMinute) {
    struct Case {
        int second, microsecond;
        long long expectedMs;
    };
    for (const auto& c : {Case{0, 0, 60'020}, Case{0, 999, 60'020}, Case{30, 500'000, 29'520},
                          Case{59, 999'999, 21}, Case{59, 0, 1'020},
                          // A leap second is the minute's last; bad readings are clamped.
                          Case{60, 0, 1'020}, Case{-1, -5, 60'020}, Case{0, 2'000'000, 59'021}}) {
        EXPECT_EQ(untilNextMinute(c.second, c.microsecond).count(), c.expectedMs)
            << c.second << " s " << c.microsecond << " us";
    }
}
