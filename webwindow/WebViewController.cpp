/*
 * Shows a page or an HTML text under a draggable close button and closes the window by one of
 * three routes. The constructor only makes the two views; viewDidLoad reads the page and layout
 * settings once, starts the load and wires delegate and button. A tap leads to a question and then
 * confirmedClose, or to directClose when the prompt cannot be decoded; the end of the page's
 * process also takes directClose. A navigation to the back URL's host takes backUrlClose. Each
 * route starts an animated dismissal, leaves the web view's teardown to its completion and calls
 * onClose without waiting for that.
 */
#include "webwindow/WebViewController.hpp"

#include "webwindow/BackUrlPolicy.hpp"
#include "webwindow/FloatingActionButton.hpp"
#include "webwindow/PromptAlert.hpp"
#include "webwindow/StripColor.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/foundation/Url.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/web/URLRequest.hpp"

namespace app {

using namespace platform;
using namespace platform::ui;
using platform::web::DecisionHandler;
using platform::web::NavigationAction;
using platform::web::NavigationActionPolicy;
using platform::web::URLRequest;
using platform::web::URLRequestCachePolicy;

namespace {

constexpr double kRequestTimeout = 60.0;
constexpr const char* kExitScript = "if (typeof myCustomExitFunction === 'function') { myCustomExitFunction(); }";

} // namespace

WebviewViewController::WebviewViewController(WebWindowSettings settings)
    : WebWindowSettings(std::move(settings)), webView(web::WebView::create()), floatingActionButton(fab::makeButton()) {}

WebviewViewController::~WebviewViewController() = default;

// Null unless a shared pointer owns the controller, so it is of no use in the constructor or
// destructor. The cast needs no check, as the object is this one.
std::shared_ptr<WebviewViewController> WebviewViewController::self() {
    return std::static_pointer_cast<WebviewViewController>(weak_from_this().lock());
}

void WebviewViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    const Color stripColor = stripColorFromHexString(topNotchHexColor);
    const std::shared_ptr<View> root = view();
    const auto me = self();

    webView->setNavigationDelegate(me);
    // The page's console lines go to standard output as well, marked as this
    // window's; only its top document's, as the main view's.
    webView->setConsoleHandler([](const web::ConsoleMessage& message) {
        if (message.isMainFrame) log::output(web::consoleLine("web window console", message));
    });
    webView->setTranslatesAutoresizingMaskIntoConstraints(false);
    // At the very back, so that the strip and the button added later lie over the page.
    root->insertSubviewAtIndex(webView, 0);

    if (isHtml) {
        // No base URL is given, so relative links in the text have nothing to resolve against.
        webView->loadHTMLString(htmlContent, std::nullopt);
    } else if (!urlToLoad.empty()) {
        // The empty text makes no URL (our URL type would take it as an empty
        // relative reference).
        if (auto url = Url::urlWithString(urlToLoad)) {
            webView->loadRequest(URLRequest(*url, URLRequestCachePolicy::UseProtocolCachePolicy, kRequestTimeout));
        }
    }

    if (isFullScreen) {
        webView->scrollView().contentInsetAdjustmentBehavior = web::ContentInsetAdjustmentBehavior::Never;
    } else if (Application::shared().isSystemVersionAtLeast(13, 0)) {
        // Read once and fixed as a constant: a status bar hidden at this moment gives a strip of
        // height 0 that stays so.
        const double statusBarHeight = Application::shared().statusBarFrame().size.height;
        auto strip = View::create();
        strip->setBackgroundColor(stripColor);
        root->addSubview(strip);
        strip->setTranslatesAutoresizingMaskIntoConstraints(false);
        strip->heightAnchor().constraintEqualToConstant(statusBarHeight)->setActive(true);
        strip->widthAnchor().constraintEqualToAnchor(root->widthAnchor(), 1.0)->setActive(true);
        strip->topAnchor().constraintEqualToAnchor(root->topAnchor())->setActive(true);
        strip->centerXAnchor().constraintEqualToAnchor(root->centerXAnchor())->setActive(true);
    }

    floatingActionButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added after the strip, to be the topmost view. It also has to be in the tree before its
    // constraints to the root view are activated below.
    root->addSubview(floatingActionButton);
    floatingActionButton->addTarget(me, &WebviewViewController::fabTapped, ControlEvent::TouchUpInside);
    floatingActionButton->addGestureRecognizer(PanGestureRecognizer::withTarget(me, &WebviewViewController::handlePan));

    LayoutConstraint::activateConstraints({
        webView->topAnchor().constraintEqualToAnchor(root->topAnchor(), 0),
        webView->leftAnchor().constraintEqualToAnchor(root->leftAnchor(), 0),
        webView->bottomAnchor().constraintEqualToAnchor(root->bottomAnchor(), 0),
        webView->rightAnchor().constraintEqualToAnchor(root->rightAnchor(), 0),
    });
    LayoutConstraint::activateConstraints(fab::restingConstraints(floatingActionButton, root));
}

InterfaceOrientationMask WebviewViewController::supportedInterfaceOrientations() const {
    // Asked anew on each query, so a changed preference takes effect without loading the view
    // again.
    switch (orientationPreference) {
    case 1: return OrientationMask::Portrait;
    case 2: return OrientationMask::Landscape;
    default: return OrientationMask::All;
    }
}

// --- Dragging -------------------------------------------------------------

void WebviewViewController::handlePan(PanGestureRecognizer& recognizer) {
    const auto button = recognizer.view();
    if (!button) return;
    const std::shared_ptr<View> root = view();
    const Point translation = recognizer.translationInView(root.get());
    const EdgeInsets insets = root->safeAreaInsets();
    const Size size = button->frame().size;
    // Worked out for each event, because a rotation during the drag changes both insets and
    // bounds.
    const fab::Limits limits = fab::limits(insets, root->bounds().size, size);

    switch (recognizer.state()) {
    case GestureRecognizerState::Changed: {
        const Point centre = button->center();
        button->setCenter({fab::clamp(centre.x + translation.x, limits.minX, limits.maxX),
                           fab::clamp(centre.y + translation.y, limits.minY, limits.maxY)});
        // The translation counts from the last reset. Without this, moves of 10 and then 5 more
        // would be read as 10 and 15 and shift the button by 25 instead of 15.
        recognizer.setTranslation({0, 0}, root.get());
        break;
    }
    case GestureRecognizerState::Ended: {
        const double screenWidth = Screen::main().bounds().size.width;
        // The middle is that of the screen, while the height limits come from the root view.
        const double targetX = fab::snapTargetX(button->center().x, screenWidth, insets, size.width);
        View::animateWithDuration(fab::kSnapDuration, [&] {
            button->setCenter({targetX, button->center().y});
            // The first step moves the centre to the chosen side at its present height; this one
            // keeps that x and brings the height within the limits.
            button->setCenter({button->center().x, fab::clamp(button->center().y, limits.minY, limits.maxY)});
        });
        break;
    }
    default: break;
    }
}

// --- Closing --------------------------------------------------------------

void WebviewViewController::fabTapped() {
    // Decoded at the tap and not at load, so the text current at that moment counts.
    auto alert = decodePromptAlert(promptJson);
    if (!alert) {
        log::output("Error decoding JSON: " + alert.error().localizedDescription());
        // A prompt that cannot be shown must not keep the user in the window, so it closes without
        // asking.
        directClose();
        return;
    }
    showPromptQuestion(*alert);
}

void WebviewViewController::showPromptQuestion(const PromptAlert& alert) {
    auto question = AlertController::alertControllerWithTitle(alert.title, alert.content, AlertControllerStyle::Alert);
    // The question's action holds the window weakly, so an open question does not by itself keep
    // it alive; confirmedClose checks whether it is still there.
    std::weak_ptr<WebviewViewController> weakSelf = self();
    question->addAction(AlertAction::actionWithTitle(alert.yes, AlertActionStyle::Destructive,
                                                     [weakSelf](AlertAction&) { confirmedClose(weakSelf); }));
    // Without a handler this answer only ends the question. The window and its page stay, and the
    // next tap asks again.
    question->addAction(AlertAction::actionWithTitle(alert.no, AlertActionStyle::Cancel, nullptr));
    presentViewController(question, true, {});
}

void WebviewViewController::directClose() {
    auto me = self();
    loadBlankPage();
    // The completion holds the window strongly, so the web view is still there to be torn down
    // even if onClose lets go of the last other reference.
    dismissViewControllerAnimated(true, [me] {
        if (me) me->tearDownWebView();
    });
    callOnClose();
}

void WebviewViewController::webContentProcessDidTerminate(web::WebView&, web::WebProcessTermination) {
    // Once: the blank page of the close may end the same way.
    if (closingAfterProcessEnd_) return;
    closingAfterProcessEnd_ = true;
    log::output("The web window's page ended; closing the web window.");
    directClose();
}

// Static and given a weak reference, as the window may be gone by the time the answer comes. The
// locked pointer keeps it alive to the end of this call, including the call of onClose.
void WebviewViewController::confirmedClose(const std::weak_ptr<WebviewViewController>& weakWindow) {
    auto window = weakWindow.lock();
    if (!window) return;
    // The exit script is sent before the blank page is requested, since it is meant for the page
    // still showing. An error is only logged and does not stop the close.
    window->webView->evaluateJavaScript(kExitScript, [](std::optional<boost::json::value>, std::optional<Error> error) {
        if (error) log::output("JavaScript execution error: " + error->localizedDescription());
    });
    window->loadBlankPage();
    window->dismissViewControllerAnimated(true, [weakWindow] {
        // Each step only while the window is still there.
        if (auto w = weakWindow.lock()) w->webView->stopLoading();
        if (auto w = weakWindow.lock()) w->webView->setNavigationDelegate({});
        if (auto w = weakWindow.lock()) w->webView->setUIDelegate({});
        if (auto w = weakWindow.lock()) w->webView->removeFromSuperview();
    });
    window->callOnClose();
}

void WebviewViewController::decidePolicyForNavigationAction(web::WebView&, const NavigationAction& action,
                                                            DecisionHandler decisionHandler) {
    const auto& url = action.request.URL();
    if (!url) {
        decisionHandler(NavigationActionPolicy::Allow);
        return;
    }
    const auto host = url->host();
    if (!host || !hostMatchesBackUrl(*host, backUrl)) {
        decisionHandler(NavigationActionPolicy::Allow);
        return;
    }
    backUrlClose(decisionHandler);
}

// No blank page is loaded on this route. The dismissal is started first, then the navigation is
// refused, and onClose comes last.
void WebviewViewController::backUrlClose(const DecisionHandler& decisionHandler) {
    auto me = self();
    dismissViewControllerAnimated(true, [me] {
        if (me) me->tearDownWebView();
    });
    decisionHandler(NavigationActionPolicy::Cancel);
    callOnClose();
}

void WebviewViewController::loadBlankPage() {
    webView->loadRequest(
        URLRequest(Url::urlWithString("about:blank"), URLRequestCachePolicy::UseProtocolCachePolicy, kRequestTimeout));
}

// Loading is stopped while the delegates are still set; they are cleared next, so the web view no
// longer reports to this controller once it leaves the view tree.
void WebviewViewController::tearDownWebView() {
    webView->stopLoading();
    webView->setNavigationDelegate({});
    webView->setUIDelegate({});
    webView->removeFromSuperview();
}

void WebviewViewController::callOnClose() {
    // A copy: the action may drop the last reference to this window, and with
    // it the stored action, while it runs.
    if (auto action = onClose) action();
}

} // namespace app
