// What the terminal shows of the pages' consoles: levels, uncaught errors,
// rejections and failed script loads with where they came from; the web
// window's lines marked as its own; and nothing that another origin, as a
// frame or as the page, tries to write.

#include "e2e/Fixture.hpp"

#include <sstream>
#include <thread>

namespace e2e {
namespace {

using ConsoleE2e = E2eTest;

// Lines of standard output that begin with `prefix`.
std::size_t linesStartingWith(const App& app, const std::string& prefix) {
    std::istringstream text(app.out().text());
    std::size_t found = 0;
    for (std::string line; std::getline(text, line);)
        if (line.rfind(prefix, 0) == 0) ++found;
    return found;
}

// The lines noisy.js makes on a page titled `tag`, each as it begins, with
// `label` ("console" or "web window console") and the server's port.
std::vector<std::string> noisyLines(const std::string& label, const std::string& tag, int port) {
    const std::string origin = "http://localhost:" + std::to_string(port) + "/";
    return {
        label + ": e2e: noisy log " + tag,
        label + " warn: e2e: noisy warn " + tag,
        label + " error: e2e: noisy error " + tag + " {\"n\":1}",
        label + ": e2e: noisy two\\nloaded 9.9",
        label + " error: Uncaught TypeError: e2e noisy throw " + tag + " (" + origin + "noisy.js:10:",
        label + " error: Unhandled promise rejection: Error: e2e noisy rejection " + tag + " (" + origin +
            "noisy.js:11:",
        label + " error: Failed to load a script (" + origin + "missing-e2e.js)",
    };
}

TEST_F(ConsoleE2e, MainViewLinesTellLevelsAndSourcesAndNoOtherOriginWritesAny) {
    App& app = launch(
        "window.SCENARIO = {};"
        "(() => {"
        "  const noisy = document.createElement('script');"
        "  noisy.src = 'noisy.js';"
        "  document.head.appendChild(noisy);"
        "  window.addEventListener('message', (event) => {"
        "    if (event.data !== 'forged') return;"
        "    console.log('e2e: frame forged');"
        "    setTimeout(() => { location.href = 'http://127.0.0.1:' + location.port + '/forge.html'; }, 500);"
        "  });"
        "  const frame = document.createElement('iframe');"
        "  frame.src = 'http://127.0.0.1:' + location.port + '/forge.html';"
        "  document.addEventListener('DOMContentLoaded', () => document.body.appendChild(frame));"
        "})();");
    const int port = app.port();
    for (const auto& line : noisyLines("console", "e2e main", port))
        EXPECT_TRUE(app.out().waitFor(line, 10s)) << line << "\n" << app.transcript();
    EXPECT_EQ(linesStartingWith(app, "loaded 9.9"), 0u) << app.transcript();
    // A call the bridge rejects, uncaught: its line names the page's call,
    // not the bridge's script that rejected it.
    const std::string callSite = "(http://localhost:" + std::to_string(port) + "/noisy.js:16:";
    auto rejected = app.out().waitFor(callSite, 10s);
    ASSERT_TRUE(rejected) << app.transcript();
    EXPECT_EQ(rejected->rfind("console error: Unhandled promise rejection: Error: ", 0), 0u) << *rejected;
    EXPECT_EQ(app.out().count("user-script"), 0u) << app.transcript();

    // The frame from 127.0.0.1 has tried; then the page goes there itself.
    ASSERT_TRUE(app.waitConsole("frame forged", 10s)) << app.transcript();
    Rgb seen;
    ASSERT_TRUE(waitForPixel(app.window(), 195, 600, kProbeClean, 10s, &seen))
        << "forge.html never ran as the page: " << seen << "\n" << app.transcript();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app.out().count("FORGED"), 0u) << app.transcript();
    EXPECT_EQ(linesStartingWith(app, "loaded 1.0"), 0u) << app.transcript();
}

TEST_F(ConsoleE2e, TheWebWindowsLinesAreShownMarkedAsItsOwn) {
    App& app = launch(openScenario("noisy.html", "{}"));
    const int port = app.port();
    ASSERT_TRUE(app.waitConsole("result open OK \"Success native open\"", 20s)) << app.transcript();
    for (const auto& line : noisyLines("web window console", "e2e noisy", port)) {
        EXPECT_TRUE(app.out().waitFor(line, 10s)) << line << "\n" << app.transcript();
        EXPECT_EQ(linesStartingWith(app, line.substr(std::string("web window ").size())), 0u)
            << "shown as the main view's: " << line;
    }
}

} // namespace
} // namespace e2e
