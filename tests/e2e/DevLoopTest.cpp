// The developer's loop: F5 reloads the main web view, and in dev mode a save
// below the served folder reloads it once, within a second.

#include "e2e/Fixture.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace e2e {
namespace {

using DevLoopE2e = E2eTest;

// Index of the `n`-th (from 1) line holding `needle`, waiting for it.
std::optional<std::size_t> nth(const LineLog& log, const std::string& needle, std::size_t n, Millis timeout) {
    std::size_t from = 0, index = 0;
    for (std::size_t seen = 0; seen < n; ++seen, from = index + 1)
        if (!log.waitFor(needle, timeout, from, &index)) return std::nullopt;
    return index;
}

TEST_F(DevLoopE2e, F5ReloadsTheMainWebView) {
    App& app = launch(std::string());
    ASSERT_TRUE(nth(app.out(), "e2e: loaded ", 1, 20s)) << app.transcript();
    ASSERT_TRUE(key(app.window(), "F5"));
    EXPECT_TRUE(nth(app.out(), "e2e: loaded ", 2, 10s)) << app.transcript();
    EXPECT_TRUE(app.out().waitFor("Reloading the page (F5)", 1s)) << app.transcript();
    ASSERT_TRUE(key(app.window(), "ctrl+r"));
    EXPECT_TRUE(nth(app.out(), "e2e: loaded ", 3, 10s)) << app.transcript();
}

TEST_F(DevLoopE2e, ASaveInTheServedFolderShowsWithinASecondAndReloadsOnce) {
    App& app = launch(App::Options{.scenario = "window.SCENARIO = {};", .devMode = true});
    ASSERT_TRUE(nth(app.out(), "e2e: loaded ", 1, 20s)) << app.transcript();
    EXPECT_EQ(app.err().count("Successfully copied"), 0u) << "dev mode stages nothing\n" << app.transcript();

    // A save that writes two files: an edit of a script the page has loaded
    // (and could have kept from the first load) and a new style sheet.
    const std::string www = app.bundleDir() + "/www";
    const auto saved = std::chrono::steady_clock::now();
    std::ofstream(www + "/e2e.js", std::ios::app) << "\nconsole.log('e2e: extra script ran');\n";
    std::ofstream(www + "/extra.css") << "body { color: red; }\n";
    ASSERT_TRUE(app.waitConsole("extra script ran", 5s)) << app.transcript();
    const auto shown = std::chrono::steady_clock::now() - saved;
    EXPECT_LT(shown, 1s) << std::chrono::duration_cast<Millis>(shown).count() << " ms\n" << app.transcript();

    std::this_thread::sleep_for(1500ms);  // no second reload for the same save
    EXPECT_EQ(app.out().count("e2e: loaded "), 2u) << app.transcript();
    EXPECT_EQ(app.out().count("Dev mode: reloading"), 1u) << app.transcript();
}

TEST_F(DevLoopE2e, TheDevelopersDotFilesAreNotServed) {
    App& app = launch(App::Options{.scenario = "window.SCENARIO = {};",
                                   .files = {{".env", "TOKEN=secret\n"}},
                                   .devMode = true});
    const int port = app.port();
    ASSERT_NE(port, 0) << app.transcript();
    std::filesystem::create_directories(app.bundleDir() + "/www/.git");
    std::ofstream(app.bundleDir() + "/www/.git/config") << "[core]\n";
    auto status = [port](const std::string& path) {
        auto r = run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "3",
                      "http://localhost:" + std::to_string(port) + path},
                     10s);
        return r.output;
    };
    EXPECT_EQ(status("/e2e.js"), "200");
    for (const char* hidden : {"/.env", "/.git/config", "/.git/", "/%2Eenv"}) EXPECT_EQ(status(hidden), "404") << hidden;
}

} // namespace
} // namespace e2e
