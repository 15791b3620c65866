// The web engine's storage belongs to one app and one Library folder, and an
// upgraded bundle's files reach the page on the first launch after it.

#include "e2e/Fixture.hpp"
#include "e2e/KeptFolder.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs one launch until the page has said `text` (the whole console line
// back, or nullopt), then lets the engine settle its writes and quits.
std::optional<std::string> runUntil(const App::Options& options, const std::string& text, int& port,
                                    std::string& transcript) {
    App app(options);
    auto line = app.waitConsole(text, 30s);
    port = app.port(1s);
    std::this_thread::sleep_for(1500ms);  // local storage and the disk cache are written lazily
    int status = app.process().terminate();
    transcript = app.transcript();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) transcript += "\nwait status " + std::to_string(status);
    return line;
}

// What the page finds in local storage and its cookies, then its own mark
// in both (a cookie that outlives the session, so it goes to disk).
std::string storageScenario(const std::string& mark) {
    return "window.SCENARIO = {};\n"
           "console.log('e2e: storage holds ' + localStorage.getItem('owner') + ', cookies ' +\n"
           "            (document.cookie || 'none'));\n"
           "localStorage.setItem('owner', '" + mark + "');\n"
           "document.cookie = 'owner=" + mark + "; max-age=3600; path=/';";
}

TEST(WebDataE2e, AppsWithDifferentLibraryFoldersDoNotShareLocalStorageOrCookies) {
    // Both apps share everything else: user, XDG folders and, one after the
    // other, the port (so the same origin).
    KeptFolder xdg, libraryA, libraryB;
    int portA = 0, portB = 0, portAgain = 0;
    std::string transcript;

    auto first = runUntil({.scenario = storageScenario("A"), .library = libraryA.path, .xdg = xdg.path},
                          "storage holds ", portA, transcript);
    ASSERT_TRUE(first) << transcript;
    EXPECT_EQ(*first, "console: e2e: storage holds null, cookies none") << transcript;

    auto other = runUntil({.scenario = storageScenario("B"), .library = libraryB.path, .xdg = xdg.path},
                          "storage holds ", portB, transcript);
    ASSERT_TRUE(other) << transcript;
    EXPECT_EQ(*other, "console: e2e: storage holds null, cookies none") << "the other app's data showed\n"
                                                                         << transcript;
    EXPECT_EQ(portA, portB) << "not the same origin, so the case proves nothing";

    // The first app's data is still its own.
    auto again = runUntil({.scenario = storageScenario("A"), .library = libraryA.path, .xdg = xdg.path},
                          "storage holds ", portAgain, transcript);
    ASSERT_TRUE(again) << transcript;
    EXPECT_EQ(*again, "console: e2e: storage holds A, cookies owner=A") << transcript;
    EXPECT_TRUE(fs::is_directory(libraryA.path + "/WebKit")) << "the engine's data is not in the Library folder";
}

// A release of the test bundle at `version` whose script says which it is,
// on a Library and XDG folders kept across the launches.
App::Options releaseOf(const std::string& version, const KeptFolder& library, const KeptFolder& xdg) {
    return App::Options{.scenario = "window.SCENARIO = {}; console.log('e2e: script " + version + "');",
                        .files = {{"version.json", "{\"version\":\"" + version + "\"}"}},
                        .library = library.path,
                        .xdg = xdg.path};
}

TEST(WebDataE2e, AnUpgradedBundlesNewScriptRunsOnTheFirstLaunchAfterTheUpgrade) {
    // scenario.js is served with max-age=3600, so the engine may keep it an
    // hour without asking; the upgrade must not show the cached one.
    KeptFolder xdg, library;
    auto release = [&](const std::string& version) { return releaseOf(version, library, xdg); };
    int port = 0;
    std::string transcript;

    auto old = runUntil(release("1.0.0"), "script ", port, transcript);
    ASSERT_TRUE(old) << transcript;
    EXPECT_EQ(*old, "console: e2e: script 1.0.0") << transcript;

    auto upgraded = runUntil(release("2.0.0"), "script ", port, transcript);
    ASSERT_TRUE(upgraded) << transcript;
    EXPECT_EQ(*upgraded, "console: e2e: script 2.0.0") << transcript;
    EXPECT_NE(transcript.find("Successfully copied 'www' folder"), std::string::npos) << transcript;
}

// A staged copy whose version.json was damaged or lost (a crash, a full
// disk, a user's edit) must not keep every later release out.
TEST(WebDataE2e, AStagedCopyWithADamagedOrMissingVersionFileTakesTheNextRelease) {
    KeptFolder xdg, library;
    const std::string stagedFile = library.path + "/NoCloud/www/version.json";
    auto release = [&](const std::string& version) { return releaseOf(version, library, xdg); };
    int port = 0;
    std::string transcript;
    ASSERT_TRUE(runUntil(release("1.0.0"), "script ", port, transcript)) << transcript;

    struct Damage {
        const char* name;
        std::function<void()> apply;
        std::string why;
    };
    const std::vector<std::pair<std::string, Damage>> releases = {
        {"1.0.1", {"garbage", [&] { std::ofstream(stagedFile, std::ios::trunc) << "\x01garbage"; },
                   "The JSON text is not valid"}},
        {"1.0.2", {"missing", [&] { fs::remove(stagedFile); }, "the file is missing"}},
    };
    for (const auto& [version, damage] : releases) {
        damage.apply();
        auto shown = runUntil(release(version), "script ", port, transcript);
        ASSERT_TRUE(shown) << damage.name << "\n" << transcript;
        EXPECT_EQ(*shown, "console: e2e: script " + version) << damage.name << "\n" << transcript;
        EXPECT_NE(transcript.find("Error reading version.json at " + stagedFile + ": " + damage.why), std::string::npos)
            << damage.name << "\n" << transcript;
        EXPECT_NE(transcript.find("Successfully copied 'www' folder"), std::string::npos) << transcript;
    }
}

} // namespace
} // namespace e2e
