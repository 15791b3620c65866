// The ready-made plug-ins on a real desktop: what the page asks shows up
// where the desktop keeps it (the X clipboard, the session bus, the default
// browser, the window itself), and the dialogs are answered from the keyboard.

#include "e2e/Fixture.hpp"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ServicesE2e = E2eTest;

// A scenario of service calls: each step {service, action, args, delay}.
std::string steps(const std::string& list) { return "window.SCENARIO = { steps: [" + list + "] };"; }

std::pair<int, int> windowSize(const std::string& window) {
    auto result = run({"xdotool", "getwindowgeometry", window});
    std::smatch m;
    if (!std::regex_search(result.output, m, std::regex("Geometry: ([0-9]+)x([0-9]+)"))) return {0, 0};
    return {std::stoi(m[1]), std::stoi(m[2])};
}

TEST_F(ServicesE2e, TheClipboardIsTheDesktops) {
    // The page pastes on a timer, outside a gesture: this case is about the
    // desktop's clipboard (PermissionsE2e has the gesture).
    App::Options options;
    options.scenario = steps("{service: 'Clipboard', action: 'copy', args: ['copied by the page']},"
                             "{service: 'Clipboard', action: 'paste', args: [], delay: 2500}");
    options.config = bundleConfigWith("\"permissions\": {\"scopes\": {\"Clipboard\": {\"pasteWithoutGesture\": true}}}");
    App& app = launch(options);
    ASSERT_TRUE(app.waitConsole("result copy OK", 10s)) << app.transcript();
    EXPECT_TRUE(eventually([] { return run({"xclip", "-selection", "clipboard", "-o"}).output == "copied by the page"; }, 5s))
        << app.transcript();
    // Another program takes the clipboard before the page pastes.
    // (xclip stays to serve the selection: its output must not hold our pipes.)
    auto other = run({"sh", "-c", "printf 'from xclip' | xclip -selection clipboard -i >/dev/null 2>&1"});
    ASSERT_EQ(other.status, 0) << other.errors;
    EXPECT_TRUE(app.waitConsole("result paste OK \"from xclip\"", 10s)) << app.transcript();
}

TEST_F(ServicesE2e, DialogsShowOnTheWindowAndTheKeyboardAnswersThem) {
    App& app = launch(steps("{service: 'Dialogs', action: 'prompt', args: ['Your name?', 'Hello', ['OK', 'Cancel'], '']}"));
    const std::string window = app.window();
    // The card: light, at the centre, over the page's blue.
    Rgb seen;
    ASSERT_TRUE(waitForPixel(window, kWidth / 2, kHeight / 2, Rgb::hex("#FAFAFA"), 10s, &seen))
        << "no dialog card; saw " << seen << "\n" << app.transcript();
    ASSERT_EQ(run({"xdotool", "key", "--window", window, "shift+a", "d", "a"}).status, 0);
    ASSERT_TRUE(key(window, "Escape"));
    EXPECT_TRUE(app.waitConsole(R"(result prompt OK {"buttonIndex":2,"text":"Ada"})", 10s)) << app.transcript();
    EXPECT_TRUE(waitForPixel(window, kWidth / 2, kHeight / 2, kMainColour, 5s, &seen)) << "card still there: " << seen;
}

// 2000 alerts at once: the user sees one card at a time, eight more come in
// turn as each is answered, and the rest are refused at once.
TEST_F(ServicesE2e, AFloodOfDialogsShowsOneCardAtATime) {
    App& app = launch(
        "window.SCENARIO = {};"
        "window.addEventListener('load', () => {"
        "  let refused = 0, first = '';"
        "  for (let i = 0; i < 2000; i++)"
        "    window.shell.call('Dialogs', 'alert', ['Card ' + i]).then("
        "      () => console.log('e2e: answered ' + i),"
        "      (e) => { if (!refused++) first = e.message;"
        "               if (refused === 1991) console.log('e2e: refused ' + refused + ' ' + first); });"
        "});");
    const std::string window = app.window();
    EXPECT_TRUE(app.waitConsole("refused 1991 Too many dialogs: one is shown and 8 are waiting already; "
                                "this one was not shown.", 20s))
        << app.transcript();
    for (int i = 0; i < 9; ++i) {
        Rgb seen;
        ASSERT_TRUE(waitForPixel(window, kWidth / 2, kHeight / 2, Rgb::hex("#FAFAFA"), 10s, &seen))
            << "no card " << i << "; saw " << seen << "\n" << app.transcript();
        std::this_thread::sleep_for(300ms);  // the card has taken the keyboard
        ASSERT_TRUE(key(window, "Escape"));
        ASSERT_TRUE(app.waitConsole("answered " + std::to_string(i), 10s)) << app.transcript();
    }
    Rgb seen;
    EXPECT_TRUE(waitForPixel(window, kWidth / 2, kHeight / 2, kMainColour, 5s, &seen)) << "a tenth card: " << seen;
    EXPECT_FALSE(app.waitConsole("answered 9", 1s));
}

TEST_F(ServicesE2e, TheBadgeReachesTheSessionBusAndTheTitle) {
    Child monitor({"/usr/bin/dbus-monitor", "--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"});
    std::this_thread::sleep_for(300ms);  // the monitor's match is in place
    App& app = launch(steps("{service: 'Badge', action: 'set', args: [5], delay: 1500}"));
    const std::string window = app.window();  // found by its title, before the badge changes it
    ASSERT_TRUE(app.waitConsole("result set OK 5", 10s)) << app.transcript();
    EXPECT_TRUE(monitor.out().waitFor("int64 5", 5s)) << monitor.out().text();
    EXPECT_TRUE(monitor.out().waitFor("application://", 1s)) << monitor.out().text();
    EXPECT_TRUE(eventually([&] { return run({"xdotool", "getwindowname", window}).output.rfind("(5) ", 0) == 0; }, 5s))
        << run({"xdotool", "getwindowname", window}).output;
}

TEST_F(ServicesE2e, ALinkForTheSystemBrowserReachesTheDesktopsHandler) {
    // The app's XDG folders are private: a browser of the test's own there.
    App app({steps("{service: 'Browser', action: 'open', args: ['https://example.org/handed-over', '_system'], delay: 300}"), {}});
    const fs::path xdg = fs::path(app.bundleDir()).parent_path() / "xdg";
    const fs::path seen = xdg / "handed.txt";
    const fs::path handler = xdg / "test-browser.sh";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << seen.string() << "'\n";
    fs::permissions(handler, fs::perms::owner_all);
    fs::create_directories(xdg / "data/applications");
    std::ofstream(xdg / "data/applications/test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << handler.string()
        << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n";
    std::ofstream(xdg / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=test-browser.desktop\nx-scheme-handler/http=test-browser.desktop\n";
    ASSERT_TRUE(app.waitConsole("result open OK", 20s)) << app.transcript();
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(seen);
        std::string text;
        std::getline(in, text);
        return text == "https://example.org/handed-over";
    }, 10s)) << app.transcript();
}

TEST_F(ServicesE2e, AnOrientationLockTurnsTheWindow) {
    App& app = launch(steps("{service: 'ScreenOrientation', action: 'lock', args: ['landscape'], delay: 200}"));
    ASSERT_TRUE(app.waitConsole("result lock OK \"landscape-primary\"", 10s)) << app.transcript();
    EXPECT_TRUE(eventually([&] {
        auto [w, h] = windowSize(app.window());
        return w == kHeight && h == kWidth;
    }, 5s)) << windowSize(app.window()).first << "x" << windowSize(app.window()).second;
}

TEST_F(ServicesE2e, FilesWithAChosenLibraryFolderStayInIt) {
    App::Options options;
    std::stringstream file;
    file << std::ifstream(sourceBundlePath() + "/config.json").rdbuf();
    std::string config = file.str();
    config.replace(config.find("\"NativeApi\": \"NativeApi\","), 0, "\"Files\": \"Files\", ");
    options.config = config;
    options.scenario = steps("{service: 'Files', action: 'writeText', args: ['data', 'kept.txt', 'd']},"
                            "{service: 'Files', action: 'writeText', args: ['documents', 'kept.txt', 'o']},"
                            "{service: 'Files', action: 'writeText', args: ['cache', 'kept.txt', 'c']},"
                            "{service: 'Files', action: 'writeText', args: ['temporary', 'kept.txt', 't']}");
    App& app = launch(options);
    ASSERT_TRUE(app.waitConsole("steps done", 20s)) << app.transcript();
    EXPECT_EQ(app.out().count("result writeText OK"), 4u) << app.transcript();
    for (const char* path : {"files", "documents", "Caches/files", "Caches/tmp"})
        EXPECT_TRUE(fs::exists(app.libraryDir() + "/" + path + "/kept.txt")) << path << app.transcript();
    // Nothing of the app's under the per-user folders it would use by default.
    for (const char* folder : {"/data/org.loopview.Loopview", "/cache/org.loopview.Loopview"})
        EXPECT_FALSE(fs::exists(app.xdgDir() + folder)) << folder;
}

} // namespace
} // namespace e2e
