// What the web window's page meets beyond its own content: a second open
// from the main page while it is shown, and its own page dialogs.

#include "e2e/Fixture.hpp"

#include <thread>

namespace e2e {
namespace {

using WebWindowPageE2e = E2eTest;

const Rgb kGrey = Rgb::hex("#808080");

TEST_F(WebWindowPageE2e, ASecondOpenWhileShownIsRefusedAndCloseStillClosesTheShownOne) {
    App& app = launch(
        "window.SCENARIO = { steps: ["
        "{ action: 'open', args: ['guest.html', {}], delay: 100 },"
        "{ action: 'open', args: ['dialogs.html', {}], delay: 1500 },"
        "{ action: 'close', args: [], delay: 1500 }] };");
    waitForWindow(app, kGuestColour);
    ASSERT_TRUE(app.waitConsole(
        "result open ERROR \"A web window is already shown: close it before opening another\"", 10s))
        << app.transcript();
    std::this_thread::sleep_for(500ms);
    auto shot = app.screenshot();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->at(195, 600).near(kGuestColour)) << "the shown window changed: " << shot->at(195, 600);

    ASSERT_TRUE(app.waitConsole("result close OK null", 10s)) << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
    EXPECT_EQ(app.out().count("console: e2e: result open OK"), 1u) << app.transcript();
}

TEST_F(WebWindowPageE2e, PageDialogsShowNothingAndBeforeUnloadNeverHoldsThePage) {
    App& app = launch(openScenario("dialogs.html", "{}"));
    ASSERT_TRUE(app.waitConsole("result open OK \"Success native open\"", 20s)) << app.transcript();
    // Grey while a dialog waits for an answer, red for a wrong answer.
    Rgb seen;
    ASSERT_TRUE(waitForPixel(app.window(), 195, 600, kProbeClean, 10s, &seen))
        << "dialog answers colour " << seen << "\n" << app.transcript();
    // Nothing over the page either.
    auto shot = app.screenshot();
    ASSERT_TRUE(shot);
    for (int y : {200, 422, 700}) EXPECT_TRUE(shot->at(100, y).near(kProbeClean)) << y << ": " << shot->at(100, y);

    // A click leaves the page, past its before-unload question.
    ASSERT_TRUE(click(app.window(), 100, 700));
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kGuestColour, 10s, &seen)) << "still on the page: " << seen;
    EXPECT_FALSE(seen.near(kGrey));

    // And the button still closes the window.
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
}

} // namespace
} // namespace e2e
