#pragma once

#include "e2e/App.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace e2e {

// The default device: 390 x 844 points at scale 1, safe area 47 at the top
// and 34 at the bottom, none at the sides.
inline constexpr int kWidth = 390;
inline constexpr int kHeight = 844;
inline constexpr int kSafeTop = 47;
inline constexpr int kSafeBottom = 34;
// The button at rest: 60 x 60, its trailing edge 2 inside the right edge, its
// bottom edge 2 above the middle of the safe area (428.5): centre (358, 396.5).
inline constexpr double kButtonCentreX = kWidth - 2 - 30.0;
inline constexpr double kButtonCentreY = kSafeTop + (kHeight - kSafeTop - kSafeBottom) / 2.0 - 2 - 30;
// Where to point at it.
inline constexpr int kButtonX = static_cast<int>(kButtonCentreX);
inline constexpr int kButtonY = static_cast<int>(kButtonCentreY);

// The test bundle's colours.
inline const Rgb kLaunchColour = Rgb::hex("#FF00FF");
inline const Rgb kMainColour = Rgb::hex("#2040C0");
inline const Rgb kGuestColour = Rgb::hex("#C0C020");
inline const Rgb kLinkColour = Rgb::hex("#8000FF");
inline const Rgb kProbeClean = Rgb::hex("#00A000");
inline const Rgb kProbeLeak = Rgb::hex("#E00000");

// A scenario whose start page opens the web window once: `url` relative to
// the start page, `options` a JS object literal. `extra` adds members.
std::string openScenario(const std::string& url, const std::string& options, const std::string& extra = "");

// The test bundle's config.json with `member` ("\"name\": value") added.
std::string bundleConfigWith(const std::string& member);

class E2eTest : public ::testing::Test {
protected:
    // Starts loopview and waits for its start page to report itself loaded.
    // The fixture keeps it until the case ends (and its picture on failure).
    App& launch(const App::Options& options);
    App& launch(const std::string& scenario) {
        App::Options options;
        options.scenario = scenario;
        return launch(options);
    }
    // Waits for the open call's OK, for the page colour `colour` at a point
    // clear of the button and, `withButton`, for the button's cross at rest
    // (at the phone's scale).
    void waitForWindow(App& app, const Rgb& colour, bool withButton = true);
    // The button's picture (a dark disc with a white cross) centred at
    // (x, y) within 1.5 points, with `around` beside it.
    static void expectButtonAt(const Screenshot& shot, double x, double y, const Rgb& around);

    void TearDown() override;

    std::unique_ptr<App> app_;
};

} // namespace e2e
