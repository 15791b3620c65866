// The page that docs/javascript-api.md alone was enough to write (tour.js):
// every NativeApi action and option, the rejections, the prompt with its exit
// hook and the close event, as a page developer would use them.

#include "e2e/Fixture.hpp"

#include <thread>

namespace e2e {
namespace {

using ApiTourE2e = E2eTest;

// The lowest row of the white alert card on a column clear of its texts, or -1.
int cardBottom(const Screenshot& shot) {
    int bottom = -1;
    for (int y = 0; y < shot.height(); ++y)
        if (shot.at(80, y).near(Rgb{250, 250, 250}, 8)) bottom = y;
    return bottom;
}

// Waits for the window's page and its button at rest (the presentation over).
bool waitForButton(App& app) {
    auto shot = waitForScreen(app.window(), [](const Screenshot& s) {
        return s.at(195, 600).near(kGuestColour) && s.at(kButtonX, kButtonY - 18).dark();
    }, 10s);
    std::this_thread::sleep_for(300ms);
    return shot && shot->at(kButtonX, kButtonY - 18).dark();
}

TEST_F(ApiTourE2e, APageWrittenFromTheDocumentationUsesEveryActionAndOption) {
    App& app = launch(App::Options{"location.replace('tour.html');", {}});
    auto expectLine = [&](const std::string& text, Millis timeout = 10s) {
        EXPECT_TRUE(app.waitConsole("tour " + text, timeout)) << "no \"" << text << "\"\n" << app.transcript();
    };

    for (const char* line : {
             R"(nativeAction OK "Action processed")",
             R"(nativeAction-no-args OK "Action processed")",
             R"(open-empty ERROR "Please provide url")",
             "open-number pending",
             "open-no-args pending",
             R"(args-not-array ERROR "shell.call: args must be an array")",
             R"(unknown-action ERROR "The plug-in \"NativeApi\" has no action \"nope\".")",
             R"(unknown-service ERROR "No plug-in serves \"Nope\". Add \"Nope\": \"<plug-in class>\" to \"plugins\" in config.json to offer it.")",
             R"(close-none OK "undefined")",
             R"(open-strip OK "Success native open")",
         })
        expectLine(line);

    // The strip in the status-bar area, the page below it.
    ASSERT_TRUE(app.waitConsole("tour shown strip", 5s)) << app.transcript();
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, kSafeTop - 4, Rgb::hex("#FF8000"), 5s, &seen)) << "strip: " << seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kGuestColour, 5s, &seen)) << "page: " << seen;

    expectLine(R"(open-again ERROR ")");
    expectLine(R"(close OK "undefined")");
    expectLine(R"(open-landscape OK "Success native open")");
    expectLine(R"(close-landscape OK "undefined")", 15s);
    expectLine(R"(open-html OK "Success native open")");
    expectLine(R"(event {"hello":"tite"} hello=tite)");
    expectLine("closed html");

    // The prompt: answered with its destructive "yes", on the card's left.
    expectLine(R"(open-prompt OK "Success native open")");
    ASSERT_TRUE(app.waitConsole("tour tap prompt", 5s)) << app.transcript();
    ASSERT_TRUE(waitForButton(app)) << app.transcript();
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    auto card = waitForScreen(app.window(), [](const Screenshot& s) { return cardBottom(s) > 0; }, 5s);
    ASSERT_TRUE(card && cardBottom(*card) > 0) << "no question after the tap\n" << app.transcript();
    std::this_thread::sleep_for(400ms); // the card fades in
    card = app.screenshot();
    ASSERT_TRUE(card);
    ASSERT_TRUE(click(app.window(), kWidth / 2 - 67, cardBottom(*card) - 22));
    expectLine("hook ran");

    // Defaults: no question, the tap closes at once.
    expectLine(R"(open-plain OK "Success native open")");
    ASSERT_TRUE(app.waitConsole("tour tap plain", 5s)) << app.transcript();
    ASSERT_TRUE(waitForButton(app)) << app.transcript();
    ASSERT_TRUE(click(app.window(), kButtonX, kButtonY));
    expectLine("done events=3");
    EXPECT_EQ(app.out().count("Error decoding JSON: "), 1u) << app.transcript();
    EXPECT_EQ(app.out().count("JavaScript execution error: "), 0u) << app.transcript();
}

} // namespace
} // namespace e2e
