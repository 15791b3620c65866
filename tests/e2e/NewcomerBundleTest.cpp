// Bundles as a newcomer makes them: no configuration file, no image of
// their own for the web window's button. The app still works.

#include "e2e/Fixture.hpp"

namespace e2e {
namespace {

using NewcomerBundleE2e = E2eTest;

TEST_F(NewcomerBundleE2e, WithoutConfigurationOrImageThePluginWorksAndTheButtonShowsACross) {
    App::Options options;
    options.scenario = openScenario("guest.html", "{}");
    options.config = "";
    options.buttonImage = false;
    App& app = launch(options);  // loaded from the app's own server, with the bridge
    waitForWindow(app, kGuestColour);
    EXPECT_TRUE(app.err().waitFor("Shell configuration not found at ", 1s)) << app.transcript();
    auto shot = app.screenshot();
    ASSERT_TRUE(shot);
    expectButtonAt(*shot, kButtonCentreX, kButtonCentreY, kGuestColour);
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    EXPECT_TRUE(app.waitConsole("event onWebviewNativeClose", 10s)) << app.transcript();
}

} // namespace
} // namespace e2e
