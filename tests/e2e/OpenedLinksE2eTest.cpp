// Links of the app's scheme reach its page as "openurl" events: the link a
// launch is given, once the first page has loaded, and a link opened while
// the app runs (`gio open`, which starts a second launch through the desktop
// entry, which hands it to the first and ends).

#include "e2e/Fixture.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using OpenedLinksE2e = E2eTest;

constexpr const char* kListener =
    "document.addEventListener('openurl', (e) => console.log('e2e: event openurl ' + JSON.stringify(e.detail)));";

std::string configWithScheme() {
    std::stringstream file;
    file << std::ifstream(sourceBundlePath() + "/config.json").rdbuf();
    std::string config = file.str();
    config.replace(config.find('{'), 1, R"({ "app": { "schemes": ["myapp"], "mimeTypes": ["text/markdown"] },)");
    return config;
}

TEST_F(OpenedLinksE2e, ALaunchsLinksAndFilesReachItsFirstPage) {
    App::Options options;
    options.config = configWithScheme();
    options.scenario = kListener;
    const fs::path note = fs::temp_directory_path() / "loopview-e2e-note one.md";
    std::ofstream(note) << "# note";
    options.extraArguments = {"myapp://fresh/1?x=y", "https://example.org/not-ours", note.string()};
    App& app = launch(options);
    EXPECT_TRUE(app.waitConsole("event openurl {\"url\":\"myapp://fresh/1?x=y\"}", 10s)) << app.transcript();
    EXPECT_TRUE(app.waitConsole("event openurl {\"url\":\"file://" + fs::temp_directory_path().string() +
                                "/loopview-e2e-note%20one.md\",\"path\":\"" + note.string() + "\"}", 10s))
        << app.transcript();
    EXPECT_TRUE(app.err().waitFor("Ignored an item opened with the app (https://example.org/not-ours): not one of the "
                                  "app's schemes (myapp)", 1s))
        << app.transcript();
    EXPECT_EQ(app.out().count("event openurl"), 2u) << app.transcript();
    fs::remove(note);
}

TEST_F(OpenedLinksE2e, ALinkOpenedWhileTheAppRunsReachesItsPage) {
    App::Options options;
    options.config = configWithScheme();
    options.scenario = kListener;
    App& app = launch(options);
    // The desktop entry an installed app has, naming this run's folders.
    const fs::path data = fs::path(app.xdgDir()) / "data";
    fs::create_directories(data / "applications");
    std::ofstream(data / "applications/org.example.LinkTest.desktop")
        << "[Desktop Entry]\nType=Application\nName=Link test\nExec=" << programPath() << " --bundle "
        << app.bundleDir() << " --library " << app.libraryDir()
        << " %U\nMimeType=x-scheme-handler/myapp;\n";
    fs::create_directories(fs::path(app.xdgDir()) / "config");
    std::ofstream(fs::path(app.xdgDir()) / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/myapp=org.example.LinkTest.desktop\n";
    auto opened = run({"env", "XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + app.xdgDir() + "/config",
                       "XDG_CACHE_HOME=" + app.xdgDir() + "/cache", "gio", "open", "myapp://second/2"});
    ASSERT_EQ(opened.status, 0) << opened.output;
    EXPECT_TRUE(app.waitConsole("event openurl {\"url\":\"myapp://second/2\"}", 15s)) << app.transcript();

    // A second launch by hand with a link of another scheme hands nothing over.
    auto second = run({programPath(), "--bundle", app.bundleDir(), "--library", app.libraryDir(), "other://x"});
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(app.out().waitFor("Another launch asked for this window.", 5s)) << app.transcript();
    EXPECT_EQ(app.out().count("event openurl"), 1u) << app.transcript();
}

} // namespace
} // namespace e2e
