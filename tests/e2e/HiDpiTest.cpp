// At GDK_SCALE=2 the native parts (status band, strip, floating button,
// prompt card) are drawn at the screen's own resolution and where they are
// at scale 1: the picture halved matches the one at scale 1, and it is not
// the scale-1 picture blown up. Runs alone, on a screen tall enough for the
// doubled window (e2e_hidpi in CMakeLists.txt).

#include "e2e/Fixture.hpp"

#include <cstdlib>
#include <thread>

namespace e2e {
namespace {

using HiDpiE2e = E2eTest;

const std::string kPrompt = R"({"title":"Leave this page?","content":"The page tidies up first.","yes":"Leave","no":"Stay"})";

// The web window below its strip, with the prompt card up.
std::optional<Screenshot> cardShot(App& app, int scale) {
    auto shown = waitForScreen(app.window(), [scale](const Screenshot& s) {
        return s.at(80 * scale, 422 * scale).near(Rgb{250, 250, 250}, 8);
    }, 10s);
    std::this_thread::sleep_for(600ms);  // the card's fade
    return shown ? app.screenshot() : std::nullopt;
}

App::Options scenario(int scale) {
    App::Options options;
    options.scenario = openScenario("guest.html", "{ fullscreen: false, topNotchColor: '#FF8000', promptJson: '" + kPrompt + "' }");
    options.environment = {{"GDK_SCALE", std::to_string(scale)}};
    return options;
}

Rgb halfAt(const Screenshot& big, int x, int y) {
    Rgb sum;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const Rgb c = big.at(2 * x + dx, 2 * y + dy);
            sum.r += c.r, sum.g += c.g, sum.b += c.b;
        }
    return {sum.r / 4, sum.g / 4, sum.b / 4};
}

TEST_F(HiDpiE2e, AtScaleTwoTheNativePartsAreSharpAndWhereTheyAreAtScaleOne) {
    std::optional<Screenshot> one, two;
    for (int scale : {1, 2}) {
        App& app = launch(scenario(scale));
        waitForWindow(app, kGuestColour, false);  // samples (195, 600): the same colour at either scale
        ASSERT_TRUE(key(app.window(), "Escape"));  // the prompt card
        auto shot = cardShot(app, scale);
        ASSERT_TRUE(shot) << "no card at scale " << scale << "\n" << app.transcript();
        (scale == 1 ? one : two) = shot;
        app.keepScreenshot("scale" + std::to_string(scale));
        app.process().terminate();
        app_.reset();
    }
    ASSERT_EQ(two->width(), 2 * one->width());
    ASSERT_EQ(two->height(), 2 * one->height());

    // Placed as at scale 1: the halved picture matches, pixel for pixel, but
    // for anti-aliased edges and the clock's digits.
    long differing = 0, total = 0;
    for (int y = 47; y < one->height(); ++y)
        for (int x = 0; x < one->width(); ++x, ++total)
            if (!halfAt(*two, x, y).near(one->at(x, y), 48)) ++differing;
    EXPECT_LT(differing, total / 100) << differing << " of " << total << " pixels differ from the scale-1 picture";
    // The parts themselves, in logical points: the band, the strip under
    // the scrim, the card's edge and choices, the button's cross and disc.
    for (auto [x, y] : {std::pair{20, 20}, {195, 5}, {80, 400}, {195, 460}, {300, 470},
                        {kButtonX, kButtonY}, {kButtonX, kButtonY - 18}}) {
        EXPECT_TRUE(halfAt(*two, x, y).near(one->at(x, y), 24)) << x << "," << y << ": " << halfAt(*two, x, y)
                                                                << " against " << one->at(x, y);
    }

    // Sharp: around the button's cross and the card's texts, a doubled
    // picture would show only uniform 2x2 blocks; a native one shows detail
    // inside them.
    auto detail = [&](int x0, int y0, int x1, int y1) {
        int mixed = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Rgb a = two->at(2 * x, 2 * y), b = two->at(2 * x + 1, 2 * y + 1);
                if (!a.near(b, 40)) ++mixed;
            }
        return mixed;
    };
    EXPECT_GT(detail(kButtonX - 20, kButtonY - 20, kButtonX + 20, kButtonY + 20), 40) << "the button is blown up";
    EXPECT_GT(detail(90, 380, 300, 420), 150) << "the card's title is blown up";
    EXPECT_GT(detail(20, 10, 120, 40), 40) << "the status band's clock is blown up";
}

} // namespace
} // namespace e2e
