// The renderers a window starts with, and the relaunch that follows a start
// page that never painted.

#include "e2e/Fixture.hpp"

#include <sys/wait.h>

namespace e2e {
namespace {

using RenderingE2e = E2eTest;

TEST_F(RenderingE2e, OneLineNamesTheChoiceAndTheUsersVariablesAreKept) {
    App::Options options;
    // with-display sets WEBKIT_DISABLE_COMPOSITING_MODE; Xvfb has no GPU.
    options.environment = {{"GSK_RENDERER", "cairo"}};
    App& app = launch(options);
    auto line = app.out().waitFor("Rendering: ", 1s);
    ASSERT_TRUE(line) << app.transcript();
    EXPECT_NE(line->find("no hardware GL"), std::string::npos) << *line;
    EXPECT_NE(line->find("kept from the environment: "), std::string::npos) << *line;
    EXPECT_NE(line->find("GSK_RENDERER=cairo"), std::string::npos) << *line;
    EXPECT_EQ(app.out().count("Rendering: "), 1u) << app.transcript();
}

TEST_F(RenderingE2e, AStartPageThatNeverPaintsRelaunchesOnceWithTheSafeSettings) {
    App::Options options;
    options.environment = {{"LOOPVIEW_SIMULATE_BLANK_WINDOW", "1"}};
    App& app = launch(options);
    auto relaunch = app.err().waitFor("did not paint within", 15s);
    ASSERT_TRUE(relaunch) << app.transcript();
    EXPECT_NE(relaunch->find("relaunching once with"), std::string::npos) << *relaunch;
    // The same process, run again, says what it chose and loads the page again.
    auto safe = app.out().waitFor("Rendering: the safe settings, after a start page that never painted", 15s);
    ASSERT_TRUE(safe) << app.transcript();
    std::size_t second = 0;
    ASSERT_TRUE(app.out().waitFor("Rendering: the safe", 1s, 0, &second));
    ASSERT_TRUE(app.waitConsole("loaded http://localhost:", 20s, second)) << app.transcript();
    auto window = findWindow("loopview", 10s);
    ASSERT_TRUE(window);
    Rgb seen;
    EXPECT_TRUE(waitForPixel(*window, 195, 600, kMainColour, 10s, &seen)) << seen << "\n" << app.transcript();
    EXPECT_EQ(app.err().count("did not paint within"), 1u) << app.transcript();
    int status = app.process().terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

} // namespace
} // namespace e2e
