// The example app (examples/notes), built out of tree against an installed
// loopview: ./scripts/test names its program and bundle in
// LOOPVIEW_EXAMPLE_PROGRAM and LOOPVIEW_EXAMPLE_BUNDLE; without them the
// case is skipped. LOOPVIEW_EXAMPLE_INSTALLED=1: the program is an installed
// one and finds its bundle itself (no --bundle).

#include "e2e/Fixture.hpp"

#include <cstdlib>
#include <string>

namespace e2e {
namespace {

using ExampleAppE2e = E2eTest;

TEST_F(ExampleAppE2e, NotesListsImportsWithProgressAndHearsItsChangeEvent) {
    const char* program = std::getenv("LOOPVIEW_EXAMPLE_PROGRAM");
    const char* bundle = std::getenv("LOOPVIEW_EXAMPLE_BUNDLE");
    if (!program || !bundle) GTEST_SKIP() << "LOOPVIEW_EXAMPLE_PROGRAM and LOOPVIEW_EXAMPLE_BUNDLE are not set";
    App::Options options;
    options.program = program;
    options.bundle = bundle;
    const char* installed = std::getenv("LOOPVIEW_EXAMPLE_INSTALLED");
    options.installedBundle = installed && std::string(installed) == "1";
    options.title = "Notes";  // the app section's name
    app_ = std::make_unique<App>(options);
    App& app = *app_;
    auto line = [&](const std::string& text, Millis timeout = 10s) {
        return app.out().waitFor("console: notes: " + text, timeout);
    };

    // A JSON array as the promise's value.
    ASSERT_TRUE(line("listed 0 []", 30s)) << app.transcript();
    // The import button sits 60 points above the bottom, 56 high, full width.
    Rgb seen;
    ASSERT_TRUE(waitForPixel(app.window(), 40, kHeight - 88, Rgb::hex("#6D4C41"), 10s, &seen)) << seen;
    ASSERT_TRUE(click(app.window(), kWidth / 2, kHeight - 88));
    // Progress from the plug-in's worker, in order, then the final object.
    for (int done = 1; done <= 5; ++done)
        EXPECT_TRUE(line("progress " + std::to_string(done) + "/5")) << app.transcript();
    EXPECT_TRUE(line("imported 5")) << app.transcript();
    // The plug-in's document event, and the list it makes the page fetch.
    EXPECT_TRUE(line("changed count=5")) << app.transcript();
    EXPECT_TRUE(line(R"(listed 5 ["Imported note 1","Imported note 2","Imported note 3","Imported note 4","Imported note 5"])"))
        << app.transcript();
    EXPECT_EQ(app.err().count("is not registered"), 0u) << app.transcript();
}

} // namespace
} // namespace e2e
