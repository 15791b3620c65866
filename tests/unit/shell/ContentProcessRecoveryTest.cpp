/*
 * Checks the rule that chooses between reloading a page whose content process ended and giving up
 * on it. The time of each end is passed to processEnded instead of being read from a clock, so
 * minutes go by without waiting. The object remembers recent ends between calls, which is why each
 * test case starts with a new one. The remaining tests cover clearing that memory with reset and
 * the text shown after giving up.
 */
#include "platform/shell/ContentProcessRecovery.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::shell::ContentProcessRecovery;
using Step = ContentProcessRecovery::Step;

// The minute is open at its far end: with ends at 0, 30 and 59.9 the third gives up, but at 60 the
// first no longer counts and the page is reloaded. Giving up also empties the memory, so after the
// ends at 0, 1 and 2 it takes those at 3, 4 and 5 to give up again.
TEST(ContentProcessRecovery, ReloadsUntilThreeEndsFallWithinAMinute) {
    constexpr Step R = Step::Reload, G = Step::GiveUp;
    struct Case {
        const char* name;
        std::vector<double> seconds;  // when each end came
        std::vector<Step> steps;
    } cases[] = {
        {"one end", {0}, {R}},
        {"three quick ends", {0, 1, 2}, {R, R, G}},
        {"the third just inside the minute", {0, 30, 59.9}, {R, R, G}},
        {"the first has left the minute", {0, 30, 60}, {R, R, R}},
        {"spread out", {0, 40, 80, 120, 160}, {R, R, R, R, R}},
        {"counting starts afresh after giving up", {0, 1, 2, 3, 4, 5}, {R, R, G, R, R, G}},
    };
    for (const auto& c : cases) {
        ContentProcessRecovery recovery;
        const auto start = ContentProcessRecovery::Clock::time_point{} + std::chrono::hours(1);
        std::vector<Step> steps;
        // Fractional seconds do not convert to the clock's duration by themselves, hence the
        // explicit cast.
        for (double s : c.seconds)
            steps.push_back(recovery.processEnded(
                start + std::chrono::duration_cast<ContentProcessRecovery::Clock::duration>(std::chrono::duration<double>(s))));
        EXPECT_EQ(steps, c.steps) << c.name;
    }
}

TEST(ContentProcessRecovery, TheUsersReloadForgetsEarlierEnds) {
    ContentProcessRecovery recovery;
    const auto t = ContentProcessRecovery::Clock::time_point{} + std::chrono::hours(1);
    recovery.processEnded(t);
    recovery.processEnded(t);
    // Without this the next end would be the third at the same instant and would give up.
    recovery.reset();
    EXPECT_EQ(recovery.processEnded(t), Step::Reload);
    EXPECT_EQ(recovery.processEnded(t), Step::Reload);
}

TEST(ContentProcessRecovery, TheCardSaysWhyThePageEnded) {
    using platform::web::WebProcessTermination;
    struct Case {
        WebProcessTermination reason;
        const char* words;
    } cases[] = {
        {WebProcessTermination::Crashed, "it crashed"},
        {WebProcessTermination::ExceededMemoryLimit, "more memory"},
        {WebProcessTermination::TerminatedByApp, "the app ended it"},
    };
    for (const auto& c : cases) {
        const std::string message = ContentProcessRecovery::givenUpMessage(c.reason);
        EXPECT_NE(message.find(c.words), std::string::npos) << message;
        EXPECT_NE(message.find("3 times within a minute"), std::string::npos) << message;
    }
}

} // namespace
