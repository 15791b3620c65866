// Bundles as a newcomer makes them: no configuration file, no image of
// their own for the web window's button. The app still works.

#include "e2e/Fixture.hpp"

#include <cmath>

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
    // The window may still be settling into place: wait until the cross sits
    // still at the button's centre (its white pixels' centroid).
    auto settled = [](const Screenshot& s) {
        double sumY = 0;
        int count = 0;
        for (int y = kButtonY - 20; y <= kButtonY + 20; ++y)
            for (int x = kButtonX - 20; x <= kButtonX + 20; ++x)
                if (s.at(x, y).light()) sumY += y + 0.5, ++count;
        return count > 20 && std::abs(sumY / count - kButtonCentreY) < 1.0;
    };
    auto shot = waitForScreen(app.window(), settled, 5s);
    ASSERT_TRUE(shot);
    expectButtonAt(*shot, kButtonCentreX, kButtonCentreY, kGuestColour);
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    EXPECT_TRUE(app.waitConsole("event onWebviewNativeClose", 10s)) << app.transcript();
}

} // namespace
} // namespace e2e
