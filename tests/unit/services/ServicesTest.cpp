/*
 * Runs the platform services by action name and JSON arguments and checks what comes back. All but
 * the device-facts test attach a plug-in with make(), run an action through call(), and read the
 * recorded reply with last() or answered(). Replies are compared as serialised JSON, so a text
 * keeps its quotes and an answer without a value reads null. Cards and browsers are found as the
 * shell's presented view controller; a test acts on them directly and then drains the main queue,
 * so that the reply, event or next card exists before it is checked.
 */
#include "unit/services/ServicesFixture.hpp"

#include "platform/services/device/AppInfoService.hpp"
#include "platform/services/device/DeviceFacts.hpp"
#include "platform/services/device/NetworkService.hpp"
#include "platform/services/interaction/BrowserService.hpp"
#include "platform/services/interaction/ClipboardService.hpp"
#include "platform/services/interaction/DialogsService.hpp"
#include "platform/services/interaction/InAppBrowser.hpp"
#include "platform/services/interaction/ShareService.hpp"
#include "platform/services/screen/BadgeService.hpp"
#include "platform/services/screen/LaunchScreenService.hpp"
#include "platform/services/screen/ScreenOrientationService.hpp"
#include "platform/services/screen/VibrationService.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Device.hpp"

using namespace platform::services;
using platform::shell::CommandStatus;
using platform::ui::AlertController;

namespace {

// Every argument check answers once, with ERROR and a message that names what is wrong.
TEST_F(ServicesTest, BadArgumentsAreRejectedOnceWithAClearMessage) {
    // The call is stored as a function, not run while the table is built, so that the loop can
    // count the answers just before and just after it.
    struct Case {
        std::function<void()> run;
        const char* message;
    };
    auto dialogs = make<DialogsService>();
    auto clipboard = make<ClipboardService>();
    auto browser = make<BrowserService>();
    auto share = make<ShareService>();
    auto orientation = make<ScreenOrientationService>();
    auto vibration = make<VibrationService>();
    auto badge = make<BadgeService>();
    auto launch = make<LaunchScreenService>();
    // Some rows have well-formed arguments: opening an https link with _system, and the vibrations
    // [200] and [[100, 50, 100]], fail for want of a desktop or a motor. They must still answer
    // once, with an error in plain words. The empty vibration list [[]] is refused as an argument,
    // unlike the list of three.
    const Case cases[] = {
        {[&] { call(*dialogs, "alert", "[]"); }, "The message is missing."},
        {[&] { call(*dialogs, "alert", "[5]"); }, "The message must be text."},
        {[&] { call(*dialogs, "confirm", R"(["m", "t", []])"); }, "The buttons must be one to three labels."},
        {[&] { call(*dialogs, "confirm", R"(["m", "t", [1]])"); }, "The buttons must be text or a list of texts."},
        {[&] { call(*dialogs, "prompt", R"(["m", "t", ["OK"], 7])"); }, "The default text must be text."},
        {[&] { call(*dialogs, "beep", "[0]"); }, "The number of beeps must be a whole number from 1 to 10."},
        {[&] { call(*clipboard, "copy", "[]"); }, "The text is missing."},
        {[&] { call(*browser, "open", R"(["file:///etc/passwd", "_system"])"); },
         "Only http, https and mailto links open outside the app."},
        {[&] { call(*browser, "open", R"j(["javascript:alert(1)"])j"); }, "The in-app browser shows http and https pages only."},
        {[&] { call(*browser, "open", R"(["https://example.org/", "_self"])"); }, "The target must be \"_blank\" or \"_system\"."},
        {[&] { call(*browser, "open", R"(["https://example.org/", "_system"])"); },
         "There is no desktop to open links on (running headless)."},
        {[&] { call(*share, "share", "[]"); }, "Share needs an object with text, subject or url."},
        {[&] { call(*share, "share", "[{}]"); }, "There is nothing to share."},
        {[&] { call(*share, "share", R"([{"url": "file:///x"}])"); }, "The url must be an http or https address."},
        {[&] { call(*orientation, "lock", R"(["sideways"])"); },
         "The orientation must be one of \"portrait\", \"landscape\", \"any\"."},
        {[&] { call(*vibration, "vibrate", R"(["long"])"); },
         "The vibration must be a time in milliseconds (0 to 10000) or a list of such times."},
        {[&] { call(*vibration, "vibrate", "[[]]"); },
         "The vibration must be a time in milliseconds (0 to 10000) or a list of such times."},
        {[&] { call(*vibration, "vibrate", "[200]"); }, VibrationService::kNoMotor},
        {[&] { call(*vibration, "vibrate", "[[100, 50, 100]]"); }, VibrationService::kNoMotor},
        {[&] { call(*badge, "set", "[-1]"); }, "The badge count must be a whole number from 0 to 99999."},
        {[&] { call(*badge, "set", "[1.5]"); }, "The badge count must be a whole number from 0 to 99999."},
        {[&] { call(*badge, "set", "[]"); }, "The badge count is missing; it is a whole number from 0 to 99999."},
        {[&] { call(*launch, "hide", R"(["soon"])"); }, "The fade duration must be a number of seconds from 0 to 10."},
    };
    for (const auto& c : cases) {
        // The rows all append to the same list, so the count is taken anew for each; the fifth
        // row, for example, has to move it from 4 to 5. The check after the run is an ASSERT
        // because last() must not be reached with an empty list.
        const auto before = answered();
        c.run();
        ASSERT_EQ(answered(), before + 1) << c.message;
        EXPECT_EQ(last().status, CommandStatus::Error) << c.message;
        // The expected text goes through the same serialiser as the answer, so quotes inside a
        // message are escaped alike, as in the one that names "_blank" and "_system".
        EXPECT_EQ(last().value, boost::json::serialize(boost::json::value(c.message)));
    }
    EXPECT_FALSE(shell->presentedViewController()) << "a refused call shows nothing";
}

// readDeviceFacts takes the root folder as a parameter, so a temporary folder with a few files
// plays the machine and the result does not depend on the host.
TEST_F(ServicesTest, DeviceFactsComeFromTheMachineAndTheIdFromItsIdAndTheApp) {
    TempDir root;
    // Values come in double quotes and in single quotes; both kinds have to be stripped, and so
    // does the closing newline of the one-line files below.
    TempDir::write(root / "etc/os-release", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME='Debian 12'\n");
    TempDir::write(root / "sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)\n");
    TempDir::write(root / "sys/class/dmi/id/sys_vendor", "QEMU\n");
    TempDir::write(root / "etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    const auto facts = readDeviceFacts(root.path(), "org.example.Notes");
    EXPECT_EQ(facts.at("platform"), "linux");
    EXPECT_EQ(facts.at("osName"), "Debian GNU/Linux");
    EXPECT_EQ(facts.at("osVersion"), "12");
    EXPECT_EQ(facts.at("osPrettyName"), "Debian 12");
    EXPECT_EQ(facts.at("manufacturer"), "QEMU");
    EXPECT_EQ(facts.at("isVirtual"), true);
    const std::string uuid(facts.at("uuid").as_string());
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_EQ(uuid.find("0123456789abcdef"), std::string::npos) << "the machine id must not show";
    EXPECT_EQ(readDeviceFacts(root.path(), "org.example.Notes").at("uuid").as_string(), uuid) << "stable per app and machine";
    EXPECT_NE(readDeviceFacts(root.path(), "org.example.Other").at("uuid").as_string(), uuid) << "apps are told apart";

    TempDir bare;  // a container: nothing to read
    const auto none = readDeviceFacts(bare.path(), "x");
    // at() throws for an absent key, so unknown facts must be present as null rather than left
    // out.
    EXPECT_TRUE(none.at("model").is_null());
    EXPECT_TRUE(none.at("uuid").is_null());
    EXPECT_EQ(none.at("isVirtual"), false);
}

TEST_F(ServicesTest, DialogsAnswerWithTheChosenButtonAndTheTypedText) {
    auto dialogs = make<DialogsService>();
    // Presses a button of the card on screen and waits for the reply. The index counts from 0 as
    // in actions(), while the page's answer counts from 1: chosen(1) presses Keep and the answer
    // is 2.
    auto chosen = [&](std::size_t index, std::optional<std::string> typed = std::nullopt) {
        auto card = std::dynamic_pointer_cast<AlertController>(shell->presentedViewController());
        ASSERT_TRUE(card);
        if (typed) card->setTextFieldText(*typed);
        card->chooseAction(card->actions().at(index));
        MainQueue::shared().drain();
    };
    call(*dialogs, "confirm", R"(["Delete?", "Notes", ["Delete", "Keep", "Cancel"]])");
    EXPECT_EQ(answered(), 0u) << "no answer before the user chooses";
    chosen(1);
    EXPECT_EQ(last().value, "2");

    // A null title and null buttons select the defaults: the title Prompt and two buttons. The
    // fourth argument fills the text field beforehand.
    call(*dialogs, "prompt", R"(["Your name?", null, null, "Ada"])");
    auto card = std::dynamic_pointer_cast<AlertController>(shell->presentedViewController());
    ASSERT_TRUE(card && card->textField());
    EXPECT_EQ(*card->textField(), "Ada");
    EXPECT_EQ(card->title(), "Prompt");
    EXPECT_TRUE(card->chooseCancelAction()) << "the last of two buttons cancels";
    MainQueue::shared().drain();
    // Cancelling a prompt is not an error: it reports the second button and still hands over the
    // text in the field.
    EXPECT_EQ(last().value, R"({"buttonIndex":2,"text":"Ada"})");

    call(*dialogs, "prompt", R"(["Your name?"])");
    chosen(0, "Grace");
    EXPECT_EQ(last().value, R"({"buttonIndex":1,"text":"Grace"})");

    call(*dialogs, "alert", R"(["Saved"])");
    chosen(0);
    EXPECT_EQ(last().status, CommandStatus::OK);
    EXPECT_EQ(last().value, "null");
    EXPECT_EQ(answered(), 4u);
}

// A flood of dialogs and share cards: one card on screen, eight waiting in
// order, the rest refused at once; each answer brings the next card.
TEST_F(ServicesTest, DialogsShowOneCardAtATimeAndRefuseBeyondTheQueue) {
    auto dialogs = make<DialogsService>();
    auto share = make<ShareService>();
    // The remainder of i by 4 picks the kind: 0 alert, 1 confirm, 2 prompt, 3 share. The nine
    // cards that are kept, 0 to 8, are three alerts and two of each other kind, so the limit has
    // to hold across both plug-ins together. Each call has its own id, which lets later checks
    // tell whose answer arrived.
    for (int i = 0; i < 40; ++i) {
        const std::string message = "card " + std::to_string(i), id = "c" + std::to_string(i);
        if (i % 4 == 3) {
            call(*share, "share", "[{\"text\": \"" + message + "\"}]", id);
        } else {
            call(*dialogs, i % 4 == 0 ? "alert" : i % 4 == 1 ? "confirm" : "prompt", "[\"" + message + "\"]", id);
        }
    }
    // Forty calls less one card shown and eight waiting leaves 31. Ids c0 to c8 are still open, so
    // the first refusal belongs to c9.
    ASSERT_EQ(answered(), 31u) << "all but the nine kept are refused at once";
    for (const auto& answer : channel->answers) {
        EXPECT_EQ(answer.status, CommandStatus::Error);
        EXPECT_EQ(answer.value, boost::json::serialize(boost::json::value(DialogsService::kTooMany)));
    }
    EXPECT_EQ(channel->answers.front().id, "c9");
    for (int i = 0; i < 9; ++i) {
        auto card = std::dynamic_pointer_cast<AlertController>(shell->presentedViewController());
        ASSERT_TRUE(card) << i;
        EXPECT_EQ(card->message(), "card " + std::to_string(i));
        EXPECT_FALSE(card->presentedViewController()) << "a second card over the first";
        // If chooseCancelAction() returns false, the first action is chosen instead, and the comma
        // gives that branch the value true.
        EXPECT_TRUE(card->chooseCancelAction() || (card->chooseAction(card->actions().front()), true));
        // The drain delivers the answer and brings up the next card, so the next round finds it
        // presented.
        MainQueue::shared().drain();
        EXPECT_EQ(last().id, "c" + std::to_string(i));
        EXPECT_EQ(last().status, CommandStatus::OK);
    }
    EXPECT_FALSE(shell->presentedViewController());
    call(*dialogs, "alert", R"(["after"])", "later");
    auto card = std::dynamic_pointer_cast<AlertController>(shell->presentedViewController());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->message(), "after");
}

TEST_F(ServicesTest, ClipboardShareAndBadgeWorkInTheProcessWhenHeadless) {
    // call() hands this caller to each command, so the setting holds for the rest of the test and
    // has to come before the first paste.
    caller.userActivation = true;  // pastes of a click handler
    auto clipboard = make<ClipboardService>();
    call(*clipboard, "paste", "[]");
    // An empty clipboard answers with an empty text, not null. SetUp installed a fresh desktop, so
    // nothing copied by another test can show up here.
    EXPECT_EQ(last().value, "\"\"");
    call(*clipboard, "copy", R"(["hello"])");
    call(*clipboard, "paste", "[]");
    EXPECT_EQ(last().value, "\"hello\"");

    auto share = make<ShareService>();
    // The subject becomes the card's title, while text and url are joined with a space for
    // copying. The paste below reads them back, so the share card must write to the clipboard that
    // paste reads.
    call(*share, "share", R"([{"text": "Look", "subject": "News", "url": "https://example.org/a"}])");
    auto card = std::dynamic_pointer_cast<AlertController>(shell->presentedViewController());
    ASSERT_TRUE(card);
    EXPECT_EQ(card->title(), "News");
    card->chooseAction(card->actions().at(0));  // Copy
    MainQueue::shared().drain();
    EXPECT_EQ(last().value, R"({"completed":true,"method":"copy"})");
    call(*clipboard, "paste", "[]");
    EXPECT_EQ(last().value, "\"Look https://example.org/a\"");

    auto badge = make<BadgeService>();
    call(*badge, "set", "[7]");
    EXPECT_EQ(last().value, "7");
    auto* desktop = dynamic_cast<HeadlessDesktop*>(&Desktop::current());
    ASSERT_TRUE(desktop);
    EXPECT_EQ(desktop->badge(), 7);
    call(*badge, "get", "[]");
    EXPECT_EQ(last().value, "7");
    call(*badge, "clear", "[]");
    // Cleared means no badge on the desktop, yet the page's get answers 0 rather than null.
    EXPECT_FALSE(desktop->badge());
    call(*badge, "get", "[]");
    EXPECT_EQ(last().value, "0");
}

TEST_F(ServicesTest, OrientationLockTurnsTheAppAndTellsThePage) {
    auto orientation = make<ScreenOrientationService>();
    call(*orientation, "current", "[]");
    EXPECT_EQ(last().value, "\"portrait-primary\"");
    // Drops the events recorded so far, so that the count below covers only what follows.
    events.clear();
    call(*orientation, "lock", R"(["landscape"])");
    EXPECT_EQ(last().value, "\"landscape-primary\"");
    EXPECT_TRUE(platform::ui::isLandscape(platform::ui::Device::orientation()));
    EXPECT_FALSE(platform::ui::Device::rotateTo(platform::ui::InterfaceOrientation::Portrait)) << "locked";
    // Comes after the refused turn, so that an event sent for it would be counted too; exactly one
    // is allowed, for the lock itself.
    MainQueue::shared().drain();
    const auto fired = eventsStartingWith("evaluateJavaScript shell.emitDocumentEvent(\"orientationchange\"");
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_NE(fired[0].find("landscape-primary"), std::string::npos) << fired[0];
    call(*orientation, "unlock", "[]");
    EXPECT_EQ(last().value, "\"portrait-primary\"") << "back to the way the device is held";
}

TEST_F(ServicesTest, TheInAppBrowserShowsWebPagesAndItsCloseTellsThePage) {
    auto browser = make<BrowserService>();
    call(*browser, "open", R"(["https://example.org/page"])");
    EXPECT_EQ(last().status, CommandStatus::OK);
    auto shown = std::dynamic_pointer_cast<InAppBrowser>(shell->presentedViewController());
    ASSERT_TRUE(shown);
    EXPECT_EQ(eventsStartingWith("loadRequest https://example.org/page").size(), 1u);
    call(*browser, "open", R"(["https://example.org/other"])");
    EXPECT_EQ(last().value, "\"The in-app browser is already open.\"");

    events.clear();
    // Sends the button its own tap event, so the close runs through the button's action and not
    // through a direct call.
    shown->closeButton()->sendActionsForControlEvents(platform::ui::ControlEvent::TouchUpInside);
    MainQueue::shared().drain();
    EXPECT_FALSE(shell->presentedViewController());
    EXPECT_EQ(eventsStartingWith("evaluateJavaScript shell.emitDocumentEvent(\"browserclose\"").size(), 1u);
    call(*browser, "open", R"(["https://example.org/again"])");
    EXPECT_EQ(last().status, CommandStatus::OK) << "closed windows can be opened again";
}

// A dead page answers nothing, its close button looks alive: the browser
// closes as the button would, whatever ended the page, and only once.
TEST_F(ServicesTest, TheInAppBrowserClosesWhenItsPageEnds) {
    using platform::web::WebProcessTermination;
    auto browser = make<BrowserService>();
    // One plug-in serves all three rounds, so each open after the first also shows that the
    // previous end left the browser ready for use.
    for (auto reason : {WebProcessTermination::Crashed, WebProcessTermination::ExceededMemoryLimit,
                        WebProcessTermination::TerminatedByApp}) {
        SCOPED_TRACE(static_cast<int>(reason));
        call(*browser, "open", R"(["https://example.org/page"])");
        ASSERT_EQ(last().status, CommandStatus::OK);
        auto shown = std::dynamic_pointer_cast<InAppBrowser>(shell->presentedViewController());
        ASSERT_TRUE(shown);
        events.clear();
        // The log is compared as a whole below, so lines from opening the page or from the round
        // before must go first.
        capture.clear();

        shown->webView()->engineWebContentProcessDidTerminate(reason);
        MainQueue::shared().drain();
        EXPECT_FALSE(shell->presentedViewController());
        EXPECT_EQ(eventsStartingWith("evaluateJavaScript shell.emitDocumentEvent(\"browserclose\"").size(), 1u);
        // The end reported again, or a late tap, closes nothing twice.
        shown->webView()->engineWebContentProcessDidTerminate(reason);
        shown->closeButton()->sendActionsForControlEvents(platform::ui::ControlEvent::TouchUpInside);
        MainQueue::shared().drain();
        EXPECT_EQ(eventsStartingWith("evaluateJavaScript shell.emitDocumentEvent(\"browserclose\"").size(), 1u);
        // A single line also shows that the repeated report was not logged a second time.
        EXPECT_EQ(capture.outputLines(),
                  std::vector<std::string>{"The in-app browser's page ended; closing the in-app browser."});
    }
}

TEST_F(ServicesTest, InfoAndLaunchScreenAnswers) {
    auto network = make<NetworkService>();
    call(*network, "getStatus", "[]");
    // The state of the network depends on the machine that runs the test, so only the kinds of the
    // values are checked.
    const auto status = boost::json::parse(last().value).as_object();
    EXPECT_TRUE(status.at("connected").is_bool());
    EXPECT_TRUE(status.at("type").is_string());

    // SetUp built its shell before these files were written. A new one is made from the same
    // bundle and put in the window, and since make() attaches to the shell member, the plug-ins
    // created from here on belong to the new one.
    TempDir::write(bundle / "www/version.json", "{\"version\":\"2.5.1\"}");
    writeConfig(R"({"app": {"id": "org.example.Notes", "name": "Notes"}})");
    shell = std::make_shared<platform::shell::ShellViewController>(bundle.path());
    window->setRootViewController(shell);
    MainQueue::shared().drain();
    auto app = make<AppInfoService>();
    call(*app, "getInfo", "[]");
    const auto info = boost::json::parse(last().value).as_object();
    EXPECT_EQ(info.at("version"), "2.5.1");
    EXPECT_EQ(info.at("id"), "org.example.Notes");
    EXPECT_EQ(info.at("name"), "Notes");
    // The project's version, as the package and the SDK's config file carry it.
    EXPECT_EQ(info.at("loopviewVersion"), LOOPVIEW_PROJECT_VERSION);

    auto launch = make<LaunchScreenService>();
    call(*launch, "show", "[]");
    EXPECT_EQ(shell->launchView()->alpha(), 1.0);
    call(*launch, "hide", "[0.5]");
    // The view's alpha is at its final value as soon as the call returns; the fade itself shows
    // only in the recorded animation, whose first member is the duration of 0.5 seconds.
    EXPECT_EQ(shell->launchView()->alpha(), 0.0);
    const auto fade = lastAlphaAnimation();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->first, 0.5);
}

} // namespace
