// What the terminal shows of the pages' consoles: levels, uncaught errors,
// rejections and failed script loads with where they came from; the web
// window's lines marked as its own; and nothing that another origin, as a
// frame or as the page, tries to write.

#include "e2e/Fixture.hpp"

#include <map>
#include <sstream>
#include <sys/wait.h>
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


// A start page of many modules from a server that keeps its connections
// finishes fast, and the engine may then tell of the finished load before it
// hands over the line the page's load event wrote. With --exit-when-loaded
// that line still comes before "loaded", launch after launch (one launch in
// ten kept it before the exit waited for the page).
TEST(ConsoleE2eExit, TheLoadEventsLineComesBeforeTheLoadedLine) {
    constexpr int kModules = 300;
    std::map<std::string, std::string> files;
    std::string imports, names;
    for (int i = 0; i < kModules; ++i) {
        const std::string n = std::to_string(i);
        files["modules/m" + n + ".js"] = "export default 1;\n";
        imports += "import m" + n + " from './modules/m" + n + ".js';\n";
        names += (i ? ", m" : "m") + n;
    }
    files["app.js"] = imports + "window.moduleCount = [" + names + "].length;\n";
    files["index.html"] =
        "<!doctype html><html><head><meta charset=\"utf-8\"><title>e2e modules</title>"
        "<script type=\"module\" src=\"app.js\"></script>"
        "<script>addEventListener('load', () => console.log('e2e: load event ' + window.moduleCount));</script>"
        "</head><body></body></html>";
    const std::string config = R"({"startPage": "index.html", "allowNavigation": ["http://localhost:*", "about:blank"],
                                  "server": {"keepAlive": true}})";
    const std::string expected = "console: e2e: load event " + std::to_string(kModules);
    for (int launch = 0; launch < 3; ++launch) {
        App app({.extraArguments = {"--exit-when-loaded"}, .files = files, .config = config});
        auto status = app.process().wait(30s);
        ASSERT_TRUE(status) << app.transcript();
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.transcript();
        app.out().waitFor("\x01never", 1s);  // the reader's end of the pipe
        const std::string text = app.out().text();
        const auto line = text.find(expected), loaded = text.find("loaded ");
        ASSERT_NE(loaded, std::string::npos) << app.transcript();
        ASSERT_NE(line, std::string::npos) << "launch " << launch << "\n" << app.transcript();
        EXPECT_LT(line, loaded) << app.transcript();
    }
}

} // namespace
} // namespace e2e
