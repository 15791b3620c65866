#include "e2e/Fixture.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

std::string openScenario(const std::string& url, const std::string& options, const std::string& extra) {
    return "window.SCENARIO = { steps: [{ action: 'open', args: ['" + url + "', " + options + "], delay: 100 }]" +
           (extra.empty() ? "" : ", " + extra) + " };";
}

std::string bundleConfigWith(const std::string& member) {
    std::ifstream file(sourceBundlePath() + "/config.json");
    std::stringstream text;
    text << file.rdbuf();
    std::string config = text.str();
    const auto open = config.find('{');
    if (open == std::string::npos) throw std::runtime_error("the test bundle's config.json is not an object");
    config.insert(open + 1, "\n  " + member + ",");
    return config;
}

App& E2eTest::launch(const App::Options& options) {
    app_ = std::make_unique<App>(options);
    // Nothing else in a case can work without it: end the case here.
    if (!app_->waitConsole("loaded http://localhost:", 30s))
        throw std::runtime_error("the start page never reported itself loaded\n" + app_->transcript());
    return *app_;
}

void E2eTest::waitForWindow(App& app, const Rgb& colour, bool withButton) {
    ASSERT_TRUE(app.waitConsole("result open OK \"Success native open\"", 20s)) << app.transcript();
    Rgb seen;
    ASSERT_TRUE(waitForPixel(app.window(), 195, 600, colour, 10s, &seen))
        << "web window page colour " << colour << " never showed; last " << seen << "\n" << app.transcript();
    if (!withButton) return;
    // The page can show a frame or more before the button over it (on a
    // loaded machine): a tap or a drag sent then would reach the page.
    auto shot = waitForScreen(app.window(), [](const Screenshot& s) { return s.at(kButtonX, kButtonY).light(); }, 5s);
    ASSERT_TRUE(shot && shot->at(kButtonX, kButtonY).light()) << "the button never showed\n" << app.transcript();
}

void E2eTest::expectButtonAt(const Screenshot& shot, double centreX, double centreY, const Rgb& around) {
    const int x = static_cast<int>(centreX), y = static_cast<int>(centreY);
    EXPECT_TRUE(shot.at(x, y).light()) << "cross at " << x << "," << y << ": " << shot.at(x, y);
    EXPECT_TRUE(shot.at(x, y - 18).dark()) << "disc at " << x << "," << y - 18 << ": " << shot.at(x, y - 18);
    EXPECT_TRUE(shot.at(x, y + 18).dark()) << "disc at " << x << "," << y + 18 << ": " << shot.at(x, y + 18);
    // The cross is symmetric about the button's centre, and the white ring
    // lies outside 20 points: the centroid of the white pixels within is the
    // centre. Pixel centres sit at +0.5.
    double sumX = 0, sumY = 0;
    int count = 0;
    for (int py = y - 20; py <= y + 20; ++py)
        for (int px = x - 20; px <= x + 20; ++px)
            if (shot.at(px, py).light()) sumX += px + 0.5, sumY += py + 0.5, ++count;
    ASSERT_GT(count, 20) << "no cross near " << x << "," << y;
    EXPECT_NEAR(sumX / count, centreX, 1.5) << "button centre x";
    EXPECT_NEAR(sumY / count, centreY, 1.5) << "button centre y";
    // 10 points outside the 60-point square on each free side.
    for (auto [dx, dy] : {std::pair{-40, 0}, {40, 0}, {0, -40}, {0, 40}}) {
        int px = x + dx, py = y + dy;
        if (px < 0 || px >= shot.width() || py < 0 || py >= shot.height()) continue;
        EXPECT_TRUE(shot.at(px, py).near(around)) << "beside the button at " << px << "," << py << ": "
                                                  << shot.at(px, py) << ", expected " << around;
    }
}

void E2eTest::TearDown() {
    if (!app_) return;
    if (HasFailure()) app_->keepScreenshot("failure");
    // A sanitizer build's reports, including those made on the way out, fail the case.
    if (app_->process().running()) app_->process().terminate();
    for (const char* report : {"runtime error:", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"})
        EXPECT_EQ(app_->err().count(report), 0u) << report << "\n" << app_->transcript();
    app_.reset();
}

} // namespace e2e
