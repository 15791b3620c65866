// The web window as the user sees it: opened by a page script, with its top
// strip and floating button, closed by a tap, a confirmed prompt or a link
// to the back-URL host, the button dragged and snapped, and its page kept
// away from the plug-ins.

#include "e2e/Fixture.hpp"

#include <thread>

namespace e2e {
namespace {

using WebWindowE2e = E2eTest;

const std::string kCloseEvent = "event onWebviewNativeClose {\"hello\":\"tite\"} hello=tite";

// The window's page can show before its button does (on a loaded machine, a
// frame or more): a picture, a tap or a drag waits for the button's cross.
std::optional<Screenshot> waitForButton(App& app) {
    return waitForScreen(app.window(), [](const Screenshot& s) { return s.at(kButtonX, kButtonY).light(); }, 5s);
}

TEST_F(WebWindowE2e, OpensWithStripAndButtonAndATapClosesIt) {
    App& app = launch(openScenario("guest.html", "{ fullscreen: false, topNotchColor: '#FF8000' }"));
    waitForWindow(app, kGuestColour);
    auto shot = waitForButton(app);
    ASSERT_TRUE(shot);
    // The strip fills the status-bar height; below it the page.
    for (int x : {130, 195, 260}) {
        EXPECT_TRUE(shot->at(x, kSafeTop - 4).near(Rgb::hex("#FF8000"))) << "strip at " << x << ": " << shot->at(x, kSafeTop - 4);
    }
    EXPECT_TRUE(shot->at(195, kSafeTop + 6).near(kGuestColour)) << "below the strip: " << shot->at(195, kSafeTop + 6);
    expectButtonAt(*shot, kButtonCentreX, kButtonCentreY, kGuestColour);

    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    EXPECT_TRUE(app.waitConsole(kCloseEvent, 10s)) << app.transcript();
    // No prompt given: the empty text does not decode, and the tap closes at once.
    EXPECT_TRUE(app.out().waitFor("Error decoding JSON: ", 1s)) << app.transcript();
    EXPECT_TRUE(app.out().waitFor("Success executing JavaScript", 5s)) << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app.out().count("console: e2e: event onWebviewNativeClose"), 1u) << app.transcript();
}

// An HTML string shows as the window's page (the URL is not loaded), over a
// main page already on screen, and a tap closes that window as any other.
TEST_F(WebWindowE2e, AnHtmlStringShowsAndATapClosesIt) {
    App& app = launch(openScenario(
        "guest.html", "{ isHtml: true, htmlContent: '<body style=\"margin:0;height:100vh;background:#8000FF\"></body>' }"));
    waitForWindow(app, kLinkColour);
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    EXPECT_TRUE(app.waitConsole(kCloseEvent, 10s)) << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
}

// The alert card is white, 270 wide and centred; its lowest white pixel on a
// column clear of its texts and of the line between its buttons, or -1 while
// no card is shown.
int cardBottom(const Screenshot& shot) {
    int bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        if (shot.at(80, y).near(Rgb{250, 250, 250}, 8)) bottom = y;
    return bottom;
}

// Two actions sit side by side in a 44-point row at the card's bottom.
struct CardButtons {
    int y = -1, leftX = kWidth / 2 - 67, rightX = kWidth / 2 + 67;
    bool leftIsDestructive = false;
};

CardButtons waitForCard(App& app) {
    CardButtons buttons;
    auto shot = waitForScreen(app.window(), [](const Screenshot& s) { return cardBottom(s) > 0; }, 5s);
    if (!shot || cardBottom(*shot) < 0) return buttons;
    std::this_thread::sleep_for(400ms); // the card fades in
    shot = app.screenshot();
    int bottom = shot ? cardBottom(*shot) : -1;
    if (bottom < 0) return buttons;
    buttons.y = bottom - 22;
    // The destructive action's title is red (#FF3B30).
    for (int y = bottom - 40; y < bottom - 4 && !buttons.leftIsDestructive; ++y)
        for (int x = 70; x < kWidth / 2; ++x)
            if (auto c = shot->at(x, y); c.r - c.g > 80 && c.r - c.b > 80) buttons.leftIsDestructive = true;
    return buttons;
}

TEST_F(WebWindowE2e, APromptAnsweredNoKeepsTheWindowAndYesRunsTheExitHook) {
    const std::string prompt =
        R"({"title":"Leave this page?","content":"The page tidies up first.","yes":"Leave","no":"Stay"})";
    App& app = launch(openScenario("exit-hook.html?nonce=n42", "{ promptJson: '" + prompt + "' }",
                                   "hookNonce: 'n42'"));
    waitForWindow(app, kGuestColour);

    // "Stay" by its button, then by Escape: each time the window stays.
    for (const char* how : {"click", "Escape"}) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
        auto card = waitForCard(app);
        ASSERT_GE(card.y, 0) << "no prompt card after the tap\n" << app.transcript();
        ASSERT_TRUE(card.leftIsDestructive) << "no red \"Leave\" on the left of the card";
        if (std::string(how) == "click") ASSERT_TRUE(click(app.window(), card.rightX, card.y));
        else ASSERT_TRUE(key(app.window(), "Escape"));
        auto gone = waitForScreen(app.window(), [](const Screenshot& s) { return s.at(195, 700).near(kGuestColour); }, 5s);
        ASSERT_TRUE(gone && gone->at(195, 700).near(kGuestColour)) << "the card stayed";
        std::this_thread::sleep_for(700ms);
        auto shot = app.screenshot();
        ASSERT_TRUE(shot);
        EXPECT_TRUE(shot->at(195, 600).near(kGuestColour)) << "window gone after no: " << shot->at(195, 600);
        EXPECT_EQ(app.out().count("console: e2e: event onWebviewNativeClose"), 0u) << app.transcript();
    }

    // "Leave": the page's exit hook runs, then the window closes.
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    auto card = waitForCard(app);
    ASSERT_GE(card.y, 0) << app.transcript();
    ASSERT_TRUE(click(app.window(), card.leftX, card.y));
    EXPECT_TRUE(app.waitConsole(kCloseEvent, 10s)) << app.transcript();
    EXPECT_TRUE(app.waitConsole("hook ran n42", 10s)) << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
    EXPECT_EQ(app.out().count("Error decoding JSON: "), 0u) << app.transcript();
    EXPECT_EQ(app.out().count("JavaScript execution error: "), 0u) << app.transcript();
}

TEST_F(WebWindowE2e, ALinkToTheBackUrlHostClosesIt) {
    App& app = launch(openScenario("back-link.html", "{ backUrl: '127.0.0.1' }"));
    waitForWindow(app, kGuestColour);
    // The link's box, 40..240 x 160..320 on a full-screen page.
    Rgb seen;
    ASSERT_TRUE(waitForPixel(app.window(), 140, 240, kLinkColour, 5s, &seen)) << seen;
    ASSERT_TRUE(click(app.window(), 140, 240));
    EXPECT_TRUE(app.waitConsole(kCloseEvent, 10s)) << app.transcript();
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
    // Closed by the navigation policy, not by a tap.
    EXPECT_EQ(app.out().count("Error decoding JSON: "), 0u) << app.transcript();
}

TEST_F(WebWindowE2e, ADraggedButtonSnapsToTheNearerSideEdge) {
    App& app = launch(openScenario("guest.html", "{}"));
    waitForWindow(app, kGuestColour);
    auto rest = waitForButton(app);
    ASSERT_TRUE(rest);
    expectButtonAt(*rest, kButtonCentreX, kButtonCentreY, kGuestColour);

    // Grabbed half a point above its centre and let go left of the middle:
    // it glides to the left edge with a 2-point gap (centre x 2 + 30),
    // keeping the height the drag gave it.
    ASSERT_TRUE(drag(app.window(), kButtonX, kButtonY, 120, 600));
    auto left = waitForScreen(app.window(), [](const Screenshot& s) { return s.at(32, 600).light(); }, 5s);
    ASSERT_TRUE(left);
    std::this_thread::sleep_for(500ms); // the snap takes 0.3 s
    left = app.screenshot();
    ASSERT_TRUE(left);
    expectButtonAt(*left, 32, 600 + (kButtonCentreY - kButtonY), kGuestColour);
    EXPECT_TRUE(left->at(kButtonX, kButtonY).near(kGuestColour)) << "still at rest: " << left->at(kButtonX, kButtonY);

    // Let go right of the middle, higher up: the right edge.
    ASSERT_TRUE(drag(app.window(), 32, 600, 250, 200));
    auto right = waitForScreen(app.window(), [](const Screenshot& s) { return s.at(kButtonX, 200).light(); }, 5s);
    ASSERT_TRUE(right);
    std::this_thread::sleep_for(500ms);
    right = app.screenshot();
    ASSERT_TRUE(right);
    expectButtonAt(*right, kWidth - 2 - 30, 200 + (kButtonCentreY - kButtonY), kGuestColour);

    // A drag is no tap: the window stays.
    EXPECT_EQ(app.out().count("console: e2e: event onWebviewNativeClose"), 0u) << app.transcript();
    EXPECT_EQ(app.out().count("Error decoding JSON: "), 0u) << app.transcript();
    EXPECT_TRUE(right->at(195, 600).near(kGuestColour));
}

TEST_F(WebWindowE2e, ThePageInTheWindowCannotReachThePlugins) {
    App& app = launch(openScenario("probe.html", "{}"));
    ASSERT_TRUE(app.waitConsole("result open OK \"Success native open\"", 20s)) << app.transcript();
    // The probe turns green when it finds no way in, red when it finds one.
    auto decided = waitForScreen(
        app.window(),
        [](const Screenshot& s) { return s.at(195, 600).near(kProbeClean) || s.at(195, 600).near(kProbeLeak); },
        10s);
    ASSERT_TRUE(decided);
    // Whatever it found it tried: a forged open would put a red page on top.
    std::this_thread::sleep_for(1500ms);
    auto shot = app.screenshot();
    ASSERT_TRUE(shot);
    EXPECT_TRUE(shot->at(195, 600).near(kProbeClean)) << "probe colour " << shot->at(195, 600) << "\n"
                                                      << app.transcript();
    // Its console is shown, but as the window's, never as the main view's.
    EXPECT_EQ(app.out().count("web window console: e2e: probe console from the web window"), 1u) << app.transcript();
    EXPECT_EQ(app.out().count("console: e2e: probe console"), 1u) << "the window's console passed as the main view's";
    EXPECT_EQ(app.out().count("console: e2e: call open"), 1u) << app.transcript();
}

} // namespace
} // namespace e2e
