// The window minimised is the app in the background: the server stops
// listening, and listens again on the same port once the window is back.

#include "e2e/Fixture.hpp"

namespace e2e {
namespace {

using LifecycleE2e = E2eTest;

TEST_F(LifecycleE2e, MinimiseStopsTheServerAndRestoreResumesItOnTheSamePort) {
    App& app = launch(std::string());
    int port = app.port();
    ASSERT_GT(port, 0) << app.transcript();
    ASSERT_EQ(httpStatus(port), 200);
    std::string window = app.window();

    // No window manager under Xvfb: unmapping is minimising (GDK reports it so).
    ASSERT_TRUE(unmapWindow(window));
    // The server waits until no connection has been open for a second, and
    // the web view's keep-alive connection may take until its idle timeout;
    // the probes leave it more than a second between them.
    EXPECT_TRUE(eventually([&] { return httpStatus(port) == 0; }, 30s, 1500ms))
        << "still answering on " << port << " while minimised\n" << app.transcript();

    ASSERT_TRUE(mapWindow(window));
    EXPECT_TRUE(eventually([&] { return httpStatus(port) == 200; }, 15s, 200ms))
        << "not answering on " << port << " after the restore\n" << app.transcript();
    EXPECT_TRUE(app.process().running());
}

} // namespace
} // namespace e2e
