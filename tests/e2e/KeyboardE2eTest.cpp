// The native parts from the keyboard: Escape closes the web window as its
// button does, the button takes focus and Space taps it, and the prompt card
// is answered with Tab, Enter and Escape.

#include "e2e/Fixture.hpp"

#include <thread>

namespace e2e {
namespace {

using KeyboardE2e = E2eTest;

const std::string kCloseEvent = "event onWebviewNativeClose";
const std::string kPrompt = R"({"title":"Leave this page?","content":"The page tidies up first.","yes":"Leave","no":"Stay"})";

bool cardShown(const Screenshot& shot) { return shot.at(80, 422).near(Rgb{250, 250, 250}, 8); }

TEST_F(KeyboardE2e, EscapeClosesTheWebWindowAsTheButtonDoes) {
    App& app = launch(openScenario("guest.html", "{}"));
    waitForWindow(app, kGuestColour);
    ASSERT_TRUE(key(app.window(), "Escape"));
    EXPECT_TRUE(app.waitConsole(kCloseEvent, 10s)) << app.transcript();
    // The button's own path: no prompt given, so the decoding line, then the close.
    EXPECT_TRUE(app.out().waitFor("Error decoding JSON: ", 1s)) << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s, &seen)) << "window still shown: " << seen;
    // On the main screen (and on a window on its way out) Escape has nothing to close.
    ASSERT_TRUE(key(app.window(), "Escape"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app.out().count("console: e2e: " + kCloseEvent), 1u) << app.transcript();
}

TEST_F(KeyboardE2e, TheButtonTakesFocusAfterThePageAndSpaceTapsIt) {
    App& app = launch(openScenario("guest.html", "{}"));
    waitForWindow(app, kGuestColour);
    // Focus moves from the window's page (which has nothing to focus) to its
    // button, which shows a blue ring inside its edge; the main screen under
    // the window is not in the way.
    const Rgb ring = Rgb::hex("#0A84FF");
    const int ringX = static_cast<int>(kButtonCentreX) - 29;
    bool focused = false;
    for (int presses = 0; presses < 3 && !focused; ++presses) {
        ASSERT_TRUE(key(app.window(), "Tab"));
        focused = waitForPixel(app.window(), ringX, kButtonY, ring, 1s);
    }
    ASSERT_TRUE(focused) << "no focus ring on the button\n" << app.transcript();
    ASSERT_TRUE(key(app.window(), "space"));
    EXPECT_TRUE(app.waitConsole(kCloseEvent, 10s)) << app.transcript();
    EXPECT_TRUE(app.out().waitFor("Error decoding JSON: ", 1s)) << app.transcript();
}

TEST_F(KeyboardE2e, ThePromptCardIsAnsweredFromTheKeyboard) {
    App& app = launch(openScenario("exit-hook.html?nonce=k7", "{ promptJson: '" + kPrompt + "' }", "hookNonce: 'k7'"));
    waitForWindow(app, kGuestColour);
    // Escape asks as the button does; the card's keyboard starts on "Stay",
    // so Enter keeps the window.
    ASSERT_TRUE(key(app.window(), "Escape"));
    ASSERT_TRUE(waitForScreen(app.window(), cardShown, 5s).has_value());
    std::this_thread::sleep_for(400ms);  // the card fades in
    ASSERT_TRUE(cardShown(*app.screenshot())) << "no prompt card after Escape\n" << app.transcript();
    ASSERT_TRUE(key(app.window(), "Return"));
    auto gone = waitForScreen(app.window(), [](const Screenshot& s) { return !cardShown(s); }, 5s);
    ASSERT_TRUE(gone && !cardShown(*gone)) << "Enter on Stay left the card";
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(app.out().count("console: e2e: " + kCloseEvent), 0u) << app.transcript();
    EXPECT_TRUE(app.screenshot()->at(195, 600).near(kGuestColour));

    // Escape again, Tab to "Leave", Space: the exit hook runs and the window closes.
    ASSERT_TRUE(key(app.window(), "Escape"));
    ASSERT_TRUE(waitForScreen(app.window(), cardShown, 5s).has_value());
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(key(app.window(), "Tab"));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(key(app.window(), "space"));
    EXPECT_TRUE(app.waitConsole(kCloseEvent, 10s)) << app.transcript();
    EXPECT_TRUE(app.waitConsole("hook ran k7", 10s)) << app.transcript();
}

// The Dialogs service's cards are the same card: a question with a field
// takes the typing, and Enter there gives the first choice that is not the
// cancelling one.
TEST_F(KeyboardE2e, EnterInADialogsFieldTakesItsFirstChoice) {
    App& app = launch("window.SCENARIO = { steps: [{ service: 'Dialogs', action: 'prompt',"
                      " args: ['Your name?', 'Hello', ['OK', 'Cancel'], ''] }] };");
    Rgb seen;
    ASSERT_TRUE(waitForPixel(app.window(), kWidth / 2, kHeight / 2, Rgb::hex("#FAFAFA"), 10s, &seen))
        << "no dialog card; saw " << seen << "\n" << app.transcript();
    ASSERT_EQ(run({"xdotool", "type", "--window", app.window(), "Ada"}).status, 0);
    ASSERT_TRUE(key(app.window(), "Return"));
    EXPECT_TRUE(app.waitConsole(R"(result prompt OK {"buttonIndex":1,"text":"Ada"})", 10s)) << app.transcript();
}

} // namespace
} // namespace e2e
