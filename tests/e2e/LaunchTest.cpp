// Start-up as the user sees it: the start page comes from the loopback
// server and replaces the launch screen.

#include "e2e/Fixture.hpp"

#include <filesystem>
#include <regex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {
namespace {

using LaunchE2e = E2eTest;

TEST_F(LaunchE2e, StartPageComesFromLocalhostAndTheLaunchViewFades) {
    App& app = launch(std::string());
    // launch() already waits for the page, so one second is enough for a line that should be in
    // the output by now.
    auto loaded = app.out().waitFor("console: e2e: loaded ", 1s);
    ASSERT_TRUE(loaded) << app.transcript();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(*loaded, m, std::regex("loaded http://localhost:([0-9]+)/ shell=object$")))
        << *loaded;
    int port = std::stoi(m[1]);
    EXPECT_GE(port, 64000);
    EXPECT_LE(port, 65534);
    // The port in the page's own address and the one the fixture holds must be the same server's.
    EXPECT_EQ(app.port(), port) << app.transcript();

    // The launch screen is magenta; after the fade the page's blue is
    // everywhere below the status band.
    auto shot = waitForScreen(
        app.window(), [](const Screenshot& s) { return s.at(195, 600).near(kMainColour); }, 10s);
    // The wait ends as soon as one pixel, (195, 600), is near the page's colour; the loop below
    // then checks four points of that same picture.
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width(), kWidth);
    EXPECT_EQ(shot->height(), kHeight);
    // The list's element type is deduced from the first entry, so that one has to spell out
    // std::pair.
    for (auto [x, y] : {std::pair{20, 120}, {195, 422}, {370, 600}, {195, 800}}) {
        EXPECT_FALSE(shot->at(x, y).near(kLaunchColour)) << "launch screen still at " << x << "," << y;
        EXPECT_TRUE(shot->at(x, y).near(kMainColour)) << x << "," << y << ": " << shot->at(x, y);
    }
    EXPECT_EQ(httpStatus(port), 200);

    int status = app.process().terminate();
    // WEXITSTATUS means something only after a normal exit, so a process ended by a signal fails
    // here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

TEST_F(LaunchE2e, ScreenshotOptionWritesTheLoadedWindowAndExits) {
    // The process id keeps test processes running at the same time from sharing a file.
    std::string file = std::filesystem::temp_directory_path() / ("loopview-e2e-shot-" + std::to_string(getpid()) + ".png");
    App::Options options;
    options.extraArguments = {"--screenshot", file};
    App& app = launch(options);
    auto status = app.process().wait(30s);
    ASSERT_TRUE(status) << "still running 30 s after the start\n" << app.transcript();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status << "\n"
                                                                 << app.transcript();
    auto shot = Screenshot::fromFile(file);
    // The picture is in memory by now, so the file goes before the ASSERT, which would leave the
    // test early.
    std::filesystem::remove(file);
    ASSERT_TRUE(shot) << "no readable PNG at " << file;
    EXPECT_EQ(shot->width(), kWidth);
    EXPECT_EQ(shot->height(), kHeight);
    EXPECT_TRUE(shot->at(195, 600).near(kMainColour)) << shot->at(195, 600);
    EXPECT_FALSE(shot->at(195, 422).near(kLaunchColour)) << "the launch screen is in the picture";
}

TEST_F(LaunchE2e, AScreenshotOfAPageThatNeverLoadsGivesUpWithOneLine) {
    // A dev server that takes the connection and never answers.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Zeroing leaves the port at 0, which makes bind() pick a free one; getsockname() then writes
    // it back into address for the URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing calls accept(): the kernel completes the connection from the backlog, so the app's
    // request is sent and stays unanswered.
    ASSERT_EQ(listen(listener, 16), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

    std::string file = std::filesystem::temp_directory_path() / ("loopview-e2e-noshot-" + std::to_string(getpid()) + ".png");
    App::Options options;
    options.extraArguments = {"--screenshot", file, "--dev-url", url};
    app_ = std::make_unique<App>(options);  // not launch(): it waits for the page
    App& app = *app_;
    auto status = app.process().wait(40s);
    // Closed only after the wait, because closing earlier would make the load fail instead of
    // hang, and before the ASSERT so that a timeout doesn't leak it.
    close(listener);
    ASSERT_TRUE(status) << "still running 40 s after the start\n" << app.transcript();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status << "\n"
                                                                 << app.transcript();
    EXPECT_EQ(app.err().count("No screenshot: the start page did not finish loading within 20 s; exiting."), 1u)
        << app.transcript();
    EXPECT_FALSE(std::filesystem::exists(file));
}

} // namespace
} // namespace e2e
