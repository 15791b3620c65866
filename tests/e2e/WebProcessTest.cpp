// The pages' web content processes, killed for real: the main page comes
// back by itself (and gives up with a card when it keeps dying), the web
// window and the in-app browser close, and no web process outlives the app.

#include "e2e/Fixture.hpp"
#include "e2e/PageServer.hpp"

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace e2e {
namespace {

using WebProcessE2e = E2eTest;

struct ProcessInfo {
    pid_t pid = 0;
    pid_t parent = 0;
    std::string name;
    char state = '?';
    unsigned long long started = 0;  // clock ticks after boot
};

std::optional<ProcessInfo> readProcess(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;  // one line
    // pid (name) state ppid ...; the name may hold spaces and parentheses.
    auto open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    ProcessInfo info;
    info.pid = pid;
    info.name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 20) return std::nullopt;
    info.state = fields[0][0];
    info.parent = static_cast<pid_t>(std::stol(fields[1]));
    info.started = std::stoull(fields[19]);  // field 22 of stat
    return info;
}

std::vector<ProcessInfo> allProcesses() {
    std::vector<ProcessInfo> all;
    DIR* dir = opendir("/proc");
    if (!dir) return all;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        if (auto info = readProcess(static_cast<pid_t>(std::stol(name)))) all.push_back(*info);
    }
    closedir(dir);
    return all;
}

// The live web content processes below `root` (the sandbox puts bwrap in
// between), oldest first.
std::vector<ProcessInfo> webProcessesOf(pid_t root) {
    const auto all = allProcesses();
    std::vector<pid_t> tree{root};
    std::vector<ProcessInfo> found;
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (const auto& p : all)
            if (p.parent == tree[i]) {
                tree.push_back(p.pid);
                if (p.name.starts_with("WebKitWebProces") && p.state != 'Z') found.push_back(p);
            }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.started < b.started; });
    return found;
}

bool stillRunning(pid_t pid) {
    auto info = readProcess(pid);
    return info && info->state != 'Z' && info->name.starts_with("WebKitWebProces");
}

// Waits for exactly `count` web processes of the app; the youngest, or 0.
pid_t waitForWebProcesses(App& app, std::size_t count) {
    pid_t youngest = 0;
    eventually([&] {
        auto found = webProcessesOf(app.process().pid());
        if (found.size() != count) return false;
        youngest = found.back().pid;
        return true;
    }, 20s);
    return youngest;
}

constexpr const char* kLoaded = "console: e2e: loaded http://localhost:";
constexpr const char* kCrashLine = "The web content process ended (crashed).";
constexpr const char* kReloadLine = "Reloading the page after its web content process ended.";
constexpr const char* kGiveUpLine = "The web content process ended 3 times within a minute";

// Kills the main page's process and waits for the page to have loaded
// `loads` times in all.
void killMainPage(App& app, std::size_t loads) {
    pid_t page = waitForWebProcesses(app, 1);
    ASSERT_GT(page, 0) << "no web process among the app's children\n" << app.transcript();
    ASSERT_EQ(::kill(page, SIGKILL), 0);
    EXPECT_TRUE(eventually([&] { return app.out().count(kLoaded) >= loads; }, 30s))
        << "the page did not come back\n" << app.transcript();
}

TEST_F(WebProcessE2e, AKilledMainPageReloadsByItselfWithItsBridge) {
    App& app = launch("window.SCENARIO = {};");
    killMainPage(app, 2);
    EXPECT_EQ(app.err().count(kCrashLine), 1u) << app.transcript();
    EXPECT_EQ(app.err().count(kReloadLine), 1u) << app.transcript();
    // The reloaded page has the bridge again (e2e.js says shell=object).
    EXPECT_EQ(app.out().count("shell=object"), 2u) << app.transcript();
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s)) << "the page is not shown again";
}

// The alert card is white and centred; its lowest white row on a column
// clear of its texts, or -1 while none is shown.
int cardBottom(const Screenshot& shot) {
    int bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        if (shot.at(80, y).near(Rgb{250, 250, 250}, 8)) bottom = y;
    return bottom;
}

TEST_F(WebProcessE2e, AMainPageKilledThreeTimesInAMinuteGivesUpWithACardWhoseReloadBringsItBack) {
    App& app = launch("window.SCENARIO = {};");
    killMainPage(app, 2);
    killMainPage(app, 3);
    pid_t page = waitForWebProcesses(app, 1);
    ASSERT_GT(page, 0) << app.transcript();
    ASSERT_EQ(::kill(page, SIGKILL), 0);
    ASSERT_TRUE(app.err().waitFor(kGiveUpLine, 10s)) << app.transcript();

    // No loop: the page stays down, the launch screen and a card show.
    auto shot = waitForScreen(app.window(), [](const Screenshot& s) { return cardBottom(s) > 0; }, 10s);
    ASSERT_TRUE(shot && cardBottom(*shot) > 0) << "no card\n" << app.transcript();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(app.out().count(kLoaded), 3u) << "reloaded after giving up\n" << app.transcript();
    EXPECT_EQ(app.err().count(kReloadLine), 2u) << app.transcript();
    shot = app.screenshot();
    ASSERT_TRUE(shot);
    app.keepScreenshot("card");
    // The launch screen's magenta, dimmed by the card's scrim.
    const Rgb behind = shot->at(20, 300);
    EXPECT_TRUE(behind.r > 2 * behind.g + 40 && behind.b > 2 * behind.g + 40) << "the dead page is not covered: " << behind;

    // The card's one button sits in a 44-point row at its bottom.
    const int bottom = cardBottom(*shot);
    ASSERT_TRUE(click(app.window(), kWidth / 2, bottom - 22));
    EXPECT_TRUE(app.out().waitFor("Reloading the page (Reload button)", 10s)) << app.transcript();
    EXPECT_TRUE(eventually([&] { return app.out().count(kLoaded) >= 4; }, 30s)) << app.transcript();
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s)) << "the page is not shown again";
}

// The test bundle's configuration with a memory limit for the pages.
std::string configWithMemoryLimit(int mib) {
    std::ifstream in(sourceBundlePath() + "/config.json");
    std::string text;
    for (std::string line; std::getline(in, line);) text += line + "\n";
    const auto brace = text.find('{');
    return text.substr(0, brace + 1) + "\n  \"app\": { \"webMemoryLimit\": " + std::to_string(mib) + " }," +
           text.substr(brace + 1);
}

TEST_F(WebProcessE2e, APageThatExhaustsItsMemoryLimitIsEndedAndAfterThreeTriesLeftDown) {
    // At every load the page fills 16 MiB blocks (bounded, should nothing end
    // it), slowly enough that the process's look at its memory, every 5 s,
    // comes long before the last block.
    App::Options options;
    options.config = configWithMemoryLimit(300);
    options.scenario = "window.SCENARIO = {}; const blocks = [];\n"
                       "const grow = () => { if (blocks.length >= 96) { console.log('e2e: allocated all'); return; }\n"
                       "  blocks.push(new Uint8Array(16 << 20).fill(1)); setTimeout(grow, 150); };\n"
                       "setTimeout(grow, 300);";
    App& app = launch(options);
    ASSERT_TRUE(app.err().waitFor(kGiveUpLine, 90s)) << app.transcript();
    const char* memoryLine = "The web content process ended (it exceeded its memory limit).";
    EXPECT_EQ(app.err().count(memoryLine), 3u) << app.transcript();
    EXPECT_EQ(app.err().count(kCrashLine), 0u) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: allocated all"), 0u) << "no limit held the page\n" << app.transcript();
    auto shot = waitForScreen(app.window(), [](const Screenshot& s) { return cardBottom(s) > 0; }, 10s);
    EXPECT_TRUE(shot && cardBottom(*shot) > 0) << "no card\n" << app.transcript();
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(app.out().count(kLoaded), 3u) << "reloaded after giving up\n" << app.transcript();
    EXPECT_TRUE(app.process().running());
}

TEST_F(WebProcessE2e, AKilledWebWindowClosesAndTheMainPageHearsOfIt) {
    App& app = launch(openScenario("guest.html", "{}"));
    waitForWindow(app, kGuestColour);
    pid_t guest = waitForWebProcesses(app, 2);
    ASSERT_GT(guest, 0) << "not one web process for each page\n" << app.transcript();
    ASSERT_EQ(::kill(guest, SIGKILL), 0);
    EXPECT_TRUE(app.waitConsole("event onWebviewNativeClose", 10s)) << app.transcript();
    EXPECT_TRUE(app.out().waitFor("The web window's page ended; closing the web window.", 1s)) << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
    // The main page lived on.
    EXPECT_EQ(app.out().count(kLoaded), 1u) << app.transcript();
    EXPECT_EQ(app.err().count(kReloadLine), 0u) << app.transcript();
}

TEST_F(WebProcessE2e, AKilledInAppBrowserClosesAndTheMainPageHearsOfIt) {
    PageServer outside(std::map<std::string, std::string>{{"/outside.html", "<!doctype html><html><body style=\"margin:0;background:#C0C020\">"
                                          "<p>outside</p></body></html>"}});
    App& app = launch("window.SCENARIO = { steps: [{service: 'Browser', action: 'open', args: ['" +
                      outside.origin() + "/outside.html']}] };\n"
                      "document.addEventListener('browserclose', () => console.log('e2e: browserclose'));");
    ASSERT_TRUE(app.waitConsole("result open OK", 10s)) << app.transcript();
    Rgb seen;
    ASSERT_TRUE(waitForPixel(app.window(), 195, 600, kGuestColour, 10s, &seen)) << "no browser: " << seen;
    pid_t browser = waitForWebProcesses(app, 2);
    ASSERT_GT(browser, 0) << "not one web process for each page\n" << app.transcript();
    ASSERT_EQ(::kill(browser, SIGKILL), 0);
    EXPECT_TRUE(app.waitConsole("browserclose", 10s)) << app.transcript();
    EXPECT_TRUE(app.out().waitFor("The in-app browser's page ended; closing the in-app browser.", 1s))
        << app.transcript();
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "browser still shown: " << seen;
    EXPECT_EQ(app.out().count(kLoaded), 1u) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: browserclose"), 1u) << app.transcript();
}

TEST_F(WebProcessE2e, NoWebProcessOutlivesTheApp) {
    // The main page spins in a script, which keeps its web process busy
    // until it is ended from outside; the web window's page idles.
    App& app = launch(openScenario("guest.html", "{}",
                                   "spin: setTimeout(() => { console.log('e2e: spinning'); for (;;) {} }, 1500)"));
    waitForWindow(app, kGuestColour);
    ASSERT_TRUE(app.waitConsole("spinning", 10s)) << app.transcript();
    auto pages = webProcessesOf(app.process().pid());
    ASSERT_EQ(pages.size(), 2u) << app.transcript();

    int status = app.process().terminate();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status << "\n" << app.transcript();
    for (const auto& page : pages)
        EXPECT_TRUE(eventually([&] { return !stillRunning(page.pid); }, 3s))
            << "web process " << page.pid << " still runs after the app ended";
    for (const auto& page : pages)
        if (stillRunning(page.pid)) ::kill(page.pid, SIGKILL);  // not left to the next case
}

} // namespace
} // namespace e2e
