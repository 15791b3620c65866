/*
 * Checks that a window's size and maximised flag survive from one run to the next, and that a
 * window model works both before and after a real window is attached. Encoding, decoding and the
 * fit to the screen are tested as plain functions. The keeper is driven through a fake pause: its
 * delayed writes wait in a list until the test runs them, so no real time passes. The last test
 * records the calls a window model makes on its mirror and compares them as one ordered list.
 */
#include "platform/foundation/Log.hpp"
#include "platform/ui/DesktopWindow.hpp"
#include "platform/ui/WindowState.hpp"
#include "unit/foundation/TempDir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using platform::ui::DesktopWindow;
using platform::ui::Size;
using platform::ui::WindowRestore;
using platform::ui::WindowState;
using platform::ui::WindowStateKeeper;

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison instead of an exception.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(WindowState, OnlyTheTextTheAppWritesIsRead) {
    const WindowState state{1200, 900, true};
    EXPECT_EQ(platform::ui::decodeWindowState(platform::ui::encodeWindowState(state)), state);
    // Missing keys, a number in quotes, zero, a negative, a fraction, a huge width and 1 in place
    // of a boolean all refuse the whole text; no field is repaired or given a default.
    for (const char* text : {"", "{", "[]", R"({"width":1200,"height":900})", R"({"width":"1200","height":900,"maximized":false})",
                             R"({"width":0,"height":900,"maximized":false})", R"({"width":-5,"height":900,"maximized":false})",
                             R"({"width":1.5,"height":900,"maximized":false})", R"({"width":99999999,"height":900,"maximized":false})",
                             R"({"width":1200,"height":900,"maximized":1})"})
        EXPECT_FALSE(platform::ui::decodeWindowState(text)) << text;
}

TEST(WindowState, ASavedSizeIsRestoredOnlyWhenItFitsTheScreenAndTheFloor) {
    // Both limits are inclusive: 1280 fits this screen and 1281 doesn't, 320 passes the floor and
    // 319 doesn't. One bad dimension drops the whole size, while the maximised flag comes through
    // unchanged either way.
    const Size screen{1280, 1024};
    struct Case {
        WindowState saved;
        WindowRestore restore;
    };
    const std::vector<Case> cases = {
        {{1200, 900, false}, {Size{1200, 900}, false}},
        {{1280, 1024, true}, {Size{1280, 1024}, true}},   // the whole screen
        {{320, 240, false}, {Size{320, 240}, false}},      // the floor itself
        {{1281, 900, false}, {std::nullopt, false}},       // wider than the screen
        {{1200, 1025, true}, {std::nullopt, true}},        // taller: maximised still
        {{319, 600, false}, {std::nullopt, false}},        // below the floor
        {{600, 100, false}, {std::nullopt, false}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ui::windowRestoreFor(c.saved, screen), c.restore)
            << c.saved.width << "x" << c.saved.height;
}

class WindowStateKeeperTest : public testing::Test {
protected:
    // The pause: tasks wait here until the test runs them.
    WindowStateKeeper::Later later() {
        // The callback holds the fixture's address, so a keeper using it must not outlive the
        // fixture.
        return [this](std::function<void()> task) { waiting.push_back(std::move(task)); };
    }
    void runWaiting() {
        // The list is moved out first, so a task that schedules another one adds to a fresh list
        // and doesn't disturb the loop; the new task waits for the next call.
        auto tasks = std::move(waiting);
        waiting.clear();
        for (auto& task : tasks) task();
    }

    TempDir home;
    // Built from home, as file is from folder, so these members must stay in this order.
    std::string folder = home.path() + "/config/org.example.App";
    std::string file = folder + "/window-state.json";
    std::vector<std::function<void()>> waiting;
};

TEST_F(WindowStateKeeperTest, ChangesAreWrittenOnceAfterTheyPauseAndTheNextRunReadsThem) {
    {
        // The inner scope ends the keeper's life before the file is read again, which stands in
        // for the app quitting.
        WindowStateKeeper keeper(folder, later());
        EXPECT_FALSE(keeper.saved());
        // 41 changes, from 800 to 1200 in steps of 10, must end as one write holding the last
        // width.
        for (int width = 800; width <= 1200; width += 10) keeper.changed({width, 700, false});
        EXPECT_EQ(keeper.writes(), 0);  // still being dragged
        runWaiting();                   // the pause after the last change
        EXPECT_EQ(keeper.writes(), 1);
        // The count is still 1 further down, so a flush with nothing pending must not write again.
        keeper.flush();
        EXPECT_EQ(contentOf(file), R"({"width":1200,"height":700,"maximized":false})");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for others.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        keeper.changed({1200, 700, false});  // the same again: nothing to write
        runWaiting();
        EXPECT_EQ(keeper.writes(), 1);
        keeper.changed({1200, 700, true});  // maximised, and the app ends before the pause
    }
    // No pause has run since the maximised change, so this text can only come from the keeper's
    // destruction.
    EXPECT_EQ(contentOf(file), R"({"width":1200,"height":700,"maximized":true})");
    runWaiting();  // a pause that comes after the keeper went does nothing

    WindowStateKeeper next(folder, later());
    ASSERT_TRUE(next.saved());
    EXPECT_EQ(*next.saved(), (WindowState{1200, 700, true}));
}

TEST_F(WindowStateKeeperTest, ADamagedFileIsSaidOnceAndReplacedByTheNextWrite) {
    std::filesystem::create_directories(folder);
    // The temporary stream closes at the end of this statement, so the broken text is on disk
    // before the keeper looks for it. The folder has to exist first, because a stream doesn't
    // create one.
    std::ofstream(file) << R"({"width": 12)";
    // Started before the keeper exists, so a line logged while it is being built is counted too.
    platform::log::Capture capture;
    WindowStateKeeper keeper(folder, later());
    EXPECT_FALSE(keeper.saved());
    ASSERT_EQ(capture.systemLines().size(), 1u);
    EXPECT_NE(capture.systemLines()[0].find("is not one the app wrote"), std::string::npos) << capture.systemLines()[0];
    keeper.changed({640, 480, false});
    keeper.flush();
    EXPECT_EQ(contentOf(file), R"({"width":640,"height":480,"maximized":false})");
}

TEST(DesktopWindowModel, TheTitleFullScreenAndCloseReachTheWindowOrAreKeptWithoutOne) {
    struct Recorder : DesktopWindow::Mirror {
        std::vector<std::string> seen;
        void showTitle(const std::string& title) override { seen.push_back("title " + title); }
        void showFullscreen(bool on) override { seen.push_back(on ? "fullscreen" : "windowed"); }
        void close() override { seen.push_back("close"); }
    };
    DesktopWindow window;
    window.setDefaultTitle("Notes");
    EXPECT_EQ(window.shownTitle(), "Notes");
    window.setTitle("Draft");
    window.setFullscreen(true);
    platform::log::Capture capture;
    // The request is counted and logged but not held back for later: the mirror attached below
    // receives the title and full screen, and no close.
    window.requestClose();  // no window: said, nothing else
    EXPECT_EQ(window.closeRequests(), 1);
    EXPECT_EQ(capture.outputLines().size(), 1u);

    Recorder mirror;
    window.attach(&mirror);  // a window made later shows what was asked before
    EXPECT_EQ(mirror.seen, (std::vector<std::string>{"title Draft", "fullscreen"}));
    mirror.seen.clear();
    // With the prefix, "Draft" is shown as "(3) Draft"; once the title is emptied, the default
    // gives "(3) Notes".
    window.setTitlePrefix("(3) ");  // the badge keeps the page's title
    window.setTitle("");            // back to the app's name, badge kept
    // A change reported by the window itself updates the model but isn't sent back, so the list
    // below has no "windowed" entry.
    window.windowChangedFullscreen(false);  // the user left full screen
    EXPECT_FALSE(window.isFullscreen());
    window.requestClose();
    EXPECT_EQ(mirror.seen, (std::vector<std::string>{"title (3) Draft", "title (3) Notes", "close"}));
    // The mirror is declared after the window and so is destroyed first; detaching it leaves the
    // window no pointer to a dead object.
    window.attach(nullptr);
}

} // namespace
