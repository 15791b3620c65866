// An app of one's own on the desktop: its name, icon and id on the window,
// its own data folder, one instance per Library folder, and the resizable
// desktop profile.

#include "e2e/Fixture.hpp"

#include <filesystem>
#include <regex>
#include <sys/wait.h>

namespace e2e {
namespace {

using IdentityE2e = E2eTest;

// The test bundle's configuration with an app section.
std::string configFor(const std::string& id, const std::string& name, const std::string& more = "") {
    return R"({"app": {"id": ")" + id + R"(", "name": ")" + name + R"(", "icon": "Assets/icon.png")" + more +
           R"(}, "startPage": "index.html", "plugins": {"NativeApi": "NativeApi"},
       "allowNavigation": ["http://localhost:*", "about:blank"]})";
}

App::Options appOptions(const std::string& id, const std::string& name, const std::string& more = "") {
    App::Options options;
    options.config = configFor(id, name, more);
    options.title = name;
    return options;
}

std::string xprop(const std::string& window, const std::string& property) {
    return run({"xprop", "-id", window, property}).output;
}

TEST_F(IdentityE2e, TheWindowCarriesTheAppsNameIconAndId) {
    App& app = launch(appOptions("org.example.Notes", "Notes e2e"));
    const auto window = app.window();  // found by its title
    EXPECT_NE(xprop(window, "WM_CLASS").find(R"("org.example.Notes", "org.example.Notes")"), std::string::npos)
        << xprop(window, "WM_CLASS");
    EXPECT_NE(xprop(window, "_NET_WM_NAME").find("\"Notes e2e\""), std::string::npos);
    // The bundle's icon, as ARGB rows after width and height.
    std::smatch m;
    // As numbers, not xprop's picture of it.
    const auto icon = run({"xprop", "-id", window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"}).output;
    ASSERT_TRUE(std::regex_search(icon, m, std::regex("= ([0-9]+), ([0-9]+), "))) << icon.substr(0, 200);
    EXPECT_EQ(m[1], m[2]);
    EXPECT_GE(std::stoi(m[1]), 32);
}

TEST_F(IdentityE2e, TwoAppsKeepTheirDataApartAndASecondLaunchShowsTheFirstWindow) {
    // No --library: each app's folder is named after its id.
    auto notes = appOptions("org.example.Notes", "Notes e2e");
    notes.defaultLibrary = true;
    App& first = launch(notes);
    const std::string notesFolder = first.xdgDir() + "/data" + "/org.example.Notes";
    EXPECT_TRUE(std::filesystem::exists(notesFolder + "/NoCloud/www/index.html")) << first.transcript();

    auto todo = appOptions("org.example.Todo", "Todo e2e");
    todo.defaultLibrary = true;
    todo.xdg = first.xdgDir();  // the same XDG_DATA_HOME
    App other(todo);
    ASSERT_TRUE(other.waitConsole("loaded http://localhost:", 30s)) << other.transcript();
    EXPECT_TRUE(std::filesystem::exists(first.xdgDir() + "/data" + "/org.example.Todo/NoCloud/www/index.html"));
    EXPECT_TRUE(other.process().running());  // another app is no second instance

    // The same app again on the same folder: the first one's window comes
    // back, and the second launch ends without staging or serving.
    const auto window = first.window();
    ASSERT_TRUE(unmapWindow(window));
    notes.xdg = first.xdgDir();
    App again(notes);
    auto status = again.process().wait(20s);
    ASSERT_TRUE(status) << again.transcript();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << again.transcript();
    EXPECT_TRUE(again.out().waitFor("already running on this Library folder", 1s)) << again.transcript();
    EXPECT_FALSE(again.err().waitFor("www", 0ms)) << again.transcript();
    EXPECT_TRUE(first.out().waitFor("Another launch asked for this window.", 5s)) << first.transcript();
    EXPECT_TRUE(eventually([&] { return run({"xwininfo", "-id", window}).output.find("IsViewable") != std::string::npos; },
                           5s))
        << "the first window stayed hidden";
    EXPECT_TRUE(first.process().running());
}

TEST_F(IdentityE2e, TheDesktopProfileResizesAndThePageFollows) {
    auto options = appOptions("org.example.Wide", "Wide e2e", R"(, "device": "desktop")");
    options.scenario = "window.SCENARIO = {}; addEventListener('resize', () => "
                       "console.log('e2e: size ' + innerWidth + 'x' + innerHeight));";
    App& app = launch(options);
    auto shot = waitForScreen(app.window(), [](const Screenshot& s) { return s.at(10, 10).near(kMainColour); }, 10s);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), 1024);
    EXPECT_EQ(shot->height(), 768);
    // No status band: the page reaches the top edge.
    EXPECT_TRUE(shot->at(500, 2).near(kMainColour)) << shot->at(500, 2);

    ASSERT_EQ(run({"xdotool", "windowsize", app.window(), "1200", "900"}).status, 0);
    EXPECT_TRUE(app.waitConsole("size 1200x900", 10s)) << app.transcript();
    shot = waitForScreen(app.window(), [](const Screenshot& s) { return s.width() == 1200 && s.at(1190, 890).near(kMainColour); }, 10s);
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->at(1190, 890).near(kMainColour)) << "the page did not grow with the window: " << shot->at(1190, 890);
}

} // namespace
} // namespace e2e
