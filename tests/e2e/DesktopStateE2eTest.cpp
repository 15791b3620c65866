// What the app keeps of itself between runs on the desktop: the page's
// preferences, through a kill, and the window's size, through a quit; and
// the page's hold on its window: its title and a close.

#include "e2e/Fixture.hpp"
#include "e2e/KeptFolder.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>

namespace e2e {
namespace {

using DesktopStateE2e = E2eTest;

// Goes into the configuration as the app's name and into the options as the title, so the two
// cannot drift apart; the window is looked up by this name.
constexpr const char* kName = "State e2e";

// Two runs given the same `library` share one Library folder, which is how a later launch sees
// what an earlier one kept. The configuration here is written out whole, with just the two
// plug-ins these tests call.
App::Options appOptions(const KeptFolder& library, const std::string& scenario) {
    App::Options options;
    options.config = std::string(R"({"app": {"id": "org.example.State", "name": ")") + kName +
                     R"(", "device": "desktop"}, "startPage": "index.html",
       "plugins": {"Preferences": "Preferences", "Window": "Window"},
       "allowNavigation": ["http://localhost:*", "about:blank"]})";
    options.title = kName;
    options.library = library.path;
    options.scenario = scenario;
    return options;
}

// Reads the size out of xdotool's text: "Geometry: 900x700" gives {900, 700}. Output without such
// a part gives {0, 0}, which matches no expected size, so a polling caller simply tries again.
std::pair<int, int> windowSize(const std::string& window) {
    auto result = run({"xdotool", "getwindowgeometry", window});
    std::smatch m;
    if (!std::regex_search(result.output, m, std::regex("Geometry: ([0-9]+)x([0-9]+)"))) return {0, 0};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// Each run reads the count, adds one with a large value beside it, and says
// so once the change is kept.
constexpr const char* kCounter = R"js(window.SCENARIO = {};
window.addEventListener('load', async () => {
  const prefs = (action, ...args) => window.shell.call('Preferences', action, args);
  try {
    const count = await prefs('get', 'count', 0);
    console.log('e2e: count ' + count + ' keys ' + JSON.stringify(await prefs('keys')));
    await prefs('set', 'notes', {text: 'x'.repeat(200000), at: count});
    await prefs('set', 'count', count + 1);
    console.log('e2e: kept ' + (count + 1));
  } catch (e) { console.log('e2e: failed ' + e.message); }
});)js";

TEST_F(DesktopStateE2e, APreferenceSurvivesAKillAndTheNextLaunchReadsIt) {
    KeptFolder library("prefs");
    {
        App first(appOptions(library, kCounter));
        ASSERT_TRUE(first.waitConsole("count 0 keys []", 30s)) << first.transcript();
        // The page logs this after both `set` calls have been awaited, so the kill that follows
        // tests what was already kept, with no orderly exit to help.
        ASSERT_TRUE(first.waitConsole("kept 1", 10s)) << first.transcript();
        ::kill(first.process().pid(), SIGKILL);
        // The killed process has to be gone before the second launch opens the same folder.
        first.process().wait(10s);
    }
    const std::string file = library.path + "/Preferences/preferences.json";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits from `st_mode`; what is left must give access to the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((library.path + "/Preferences").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    App second(appOptions(library, kCounter));
    // The count is the first run's 0 + 1, and the keys come in the order the page set them,
    // "notes" before "count".
    EXPECT_TRUE(second.waitConsole(R"(count 1 keys ["notes","count"])", 30s)) << second.transcript();
    // Shows that the store still takes changes after the kill: 1 + 1 is kept as 2.
    EXPECT_TRUE(second.waitConsole("kept 2", 10s)) << second.transcript();
}

TEST_F(DesktopStateE2e, TheWindowsSizeComesBackAtTheNextLaunchAndOneTooLargeDoesNot) {
    KeptFolder library("window");
    const std::string resized = "window.SCENARIO = {}; addEventListener('resize', () => "
                                "console.log('e2e: size ' + innerWidth + 'x' + innerHeight));";
    {
        App first(appOptions(library, resized));
        ASSERT_TRUE(first.waitConsole("loaded http://localhost:", 30s)) << first.transcript();
        ASSERT_EQ(run({"xdotool", "windowsize", first.window(), "900", "700"}).status, 0);
        // Waiting for the page's own report makes sure the new size has reached the app before it
        // is told to quit.
        ASSERT_TRUE(first.waitConsole("size 900x700", 10s)) << first.transcript();
        // Quit at once: the size is written at the end if not before.
        EXPECT_EQ(first.process().terminate(), 0) << first.transcript();
    }
    {
        App second(appOptions(library, resized));
        ASSERT_TRUE(second.waitConsole("loaded http://localhost:", 30s)) << second.transcript();
        // Polled, as the window may not have its final size at the moment the page reports its
        // load.
        EXPECT_TRUE(eventually([&] { return windowSize(second.window()) == std::make_pair(900, 700); }, 5s))
            << windowSize(second.window()).first << "x" << windowSize(second.window()).second << "\n"
            << second.transcript();
    }
    // A size that no longer fits the screen (1280 x 1024) is not used.
    std::ofstream(library.path + "/Preferences/window-state.json") << R"({"width":3000,"height":700,"maximized":false})";
    App third(appOptions(library, resized));
    ASSERT_TRUE(third.waitConsole("loaded http://localhost:", 30s)) << third.transcript();
    // The height of 700 would fit by itself, but the width of 3000 does not, and the stored size
    // is dropped as a whole: the window opens at 1024x768, not at a clamped 1280x700.
    EXPECT_TRUE(eventually([&] { return windowSize(third.window()) == std::make_pair(1024, 768); }, 5s))
        << windowSize(third.window()).first << "x" << windowSize(third.window()).second;
}

TEST_F(DesktopStateE2e, ThePageSetsTheTitleAndClosesTheWindowTheAppsOwnWay) {
    KeptFolder library("close");
    // The title changes a moment after the load, once the test has found the
    // window by the app's name.
    App& app = launch(appOptions(library, R"js(window.SCENARIO = { steps: [
        {service: 'Window', action: 'setTitle', args: ['Renamed by the page'], delay: 2000},
        {service: 'Window', action: 'isFullscreen', args: []},
        {service: 'Window', action: 'setTitle', args: [7]},
        {service: 'Window', action: 'close', args: [], delay: 1500}] };)js"));
    // Taken before the first step's 2000 ms are over; from then on the id identifies the window,
    // since its title no longer matches the app's name.
    const std::string window = app.window();
    ASSERT_TRUE(app.waitConsole("result setTitle OK", 10s)) << app.transcript();
    // xdotool ends its output with a newline, so the expected text has one too.
    EXPECT_TRUE(eventually([&] { return run({"xdotool", "getwindowname", window}).output == "Renamed by the page\n"; }, 5s))
        << run({"xdotool", "getwindowname", window}).output;
    EXPECT_TRUE(app.waitConsole("result isFullscreen OK false", 5s)) << app.transcript();
    // The number 7 is refused rather than turned into text, and the steps go on after the error to
    // reach the close.
    EXPECT_TRUE(app.waitConsole(R"(result setTitle ERROR "The title must be text.")", 5s)) << app.transcript();
    EXPECT_TRUE(app.waitConsole("result close OK", 10s)) << app.transcript();
    // The page's close must end the whole process by itself, with exit code 0 and not by a signal;
    // the test sends none.
    auto status = app.process().wait(15s);
    ASSERT_TRUE(status) << "the app did not end\n" << app.transcript();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status << "\n" << app.transcript();
}

} // namespace
} // namespace e2e
