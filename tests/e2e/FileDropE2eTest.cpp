// Files dragged from another program and dropped on the main web view reach
// its page as the "filedrop" event, readable under the picked base; the view
// does not load the dropped file.

#include "e2e/Fixture.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using FileDropE2e = E2eTest;

// The entry is spliced in as text right after the LaunchScreen one, so that entry must be spelled
// exactly like this; if it isn't found, the configuration comes back unchanged and without an
// error.
std::string configWithFiles() {
    std::ifstream in(sourceBundlePath() + "/config.json");
    std::ostringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    const std::string last = "\"LaunchScreen\": \"LaunchScreen\"";
    if (const auto at = config.find(last); at != std::string::npos)
        config.insert(at + last.size(), ",\n    \"Files\": \"Files\"");
    return config;
}

// True when the command exits with 0. The pause follows a failure too, and spaces out consecutive
// pointer steps so the programs can handle each one.
bool xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const bool ok = run(argv).status == 0;
    std::this_thread::sleep_for(150ms);
    return ok;
}

TEST_F(FileDropE2e, ADroppedFileComesAsAnEventAndTheViewStays) {
    char folderName[] = "/tmp/lv-e2e-drop-XXXXXX";
    // mkdtemp replaces the X's in the array itself, so folderName holds the real path only from
    // here on.
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const fs::path dropped = fs::path(folderName) / "dropped.txt";
    std::ofstream(dropped) << "dropped by hand";

    App::Options options;
    options.config = configWithFiles();
    // Success and failure print different lines, so the wait for "dropped read" below cannot be
    // met by a refused read.
    options.scenario =
        "window.SCENARIO = {};\n"
        "document.addEventListener('filedrop', (event) => {\n"
        "  console.log('e2e: filedrop ' + JSON.stringify(event.detail));\n"
        "  window.shell.call('Files', 'readText', ['picked', event.detail.items[0].path])\n"
        "    .then((text) => console.log('e2e: dropped read ' + text), (e) => console.log('e2e: dropped failed ' + e.message));\n"
        "});";
    App& app = launch(options);
    const std::string appWindow = app.window();

    Child source({LOOPVIEW_DRAG_SOURCE, "lv drag source", dropped.string()});
    ASSERT_TRUE(source.out().waitFor("ready", 15s)) << source.err().text();
    auto found = run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^lv drag source$"}, 15s);
    ASSERT_EQ(found.status, 0) << "no drag source window";
    // The search prints one window id per line; the first is taken.
    const std::string sourceWindow = found.output.substr(0, found.output.find('\n'));
    ASSERT_TRUE(xdotool({"windowmove", "--sync", sourceWindow, "700", "100"}));

    // Press in the source, move past the drag threshold, over the page (clear
    // of the floating button), move there a little and let go.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", sourceWindow, "100", "100"}));
    ASSERT_TRUE(xdotool({"mousedown", "1"}));
    // The button stays down throughout. From the press at 100,100 the pointer goes 10, then 30
    // pixels along both axes: motion in steps, which is what starts a drag.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{110, 110}, {130, 130}, {60, 150}})
        ASSERT_TRUE(xdotool({"mousemove", "--window", sourceWindow, std::to_string(x), std::to_string(y)}));
    // These positions count from the app's window, and the last, 140,330, is where the drop lands.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{200, 300}, {150, 320}, {140, 330}})
        ASSERT_TRUE(xdotool({"mousemove", "--window", appWindow, std::to_string(x), std::to_string(y)}));
    // The target has to answer the drag before the release, or the drop may be refused.
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(xdotool({"mouseup", "1"}));

    // JSON.stringify keeps the order of the members, so path, name and base must come in this
    // order.
    EXPECT_TRUE(app.waitConsole("filedrop {\"items\":[{\"path\":\"" + dropped.string() +
                                    "\",\"name\":\"dropped.txt\",\"base\":\"picked\"}]}",
                                10s))
        << app.transcript();
    EXPECT_TRUE(app.waitConsole("dropped read dropped by hand", 10s)) << app.transcript();
    // A load that should not happen cannot be waited for, so it gets a second to show up. The one
    // line counted is the start page's, which launch() has already seen.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(app.out().count("console: e2e: loaded "), 1u) << "the view loaded something else\n" << app.transcript();
    source.terminate();
    fs::remove_all(folderName);
}

} // namespace
} // namespace e2e
