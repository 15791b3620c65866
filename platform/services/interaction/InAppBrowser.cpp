/*
 * Fills the screen with a web view under a close button and loads the given url. A tap and the end
 * of the page's process both lead to closeTapped(), which dismisses the browser once and calls
 * `onClose` when the dismissal is done.
 */
#include "platform/services/interaction/InAppBrowser.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/ui/Image.hpp"
#include "platform/ui/Layout.hpp"
#include "platform/web/URLRequest.hpp"

namespace platform::services {
namespace {
constexpr double kButtonSize = 44;
constexpr double kMargin = 8;
} // namespace

void InAppBrowser::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto& root = view();
    const ui::Rect bounds = root->bounds();
    webView_ = web::WebView::create(bounds);
    webView_->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    // Set before the page is loaded below, so the end of its process is heard from the start.
    webView_->setNavigationDelegate(std::static_pointer_cast<InAppBrowser>(shared_from_this()));
    root->addSubview(webView_);

    button_ = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button_->setImage(ui::Image::imageNamed("backlobby"), ui::ControlStates::Normal);
    // Otherwise constraints made from the autoresizing mask would conflict with those activated
    // below.
    button_->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added after the web view, so that it lies above the page.
    root->addSubview(button_);
    const auto guide = root->safeAreaLayoutGuide();
    // The trailing constant is negative to move the button inwards: it sits 8 inside both
    // safe-area edges.
    ui::LayoutConstraint::activateConstraints({
        button_->trailingAnchor().constraintEqualToAnchor(guide.trailingAnchor(), -kMargin),
        button_->topAnchor().constraintEqualToAnchor(guide.topAnchor(), kMargin),
        button_->widthAnchor().constraintEqualToConstant(kButtonSize),
        button_->heightAnchor().constraintEqualToConstant(kButtonSize),
    });
    button_->addTarget(std::static_pointer_cast<InAppBrowser>(shared_from_this()), &InAppBrowser::closeTapped,
                       ui::ControlEvent::TouchUpInside);

    webView_->loadRequest(web::URLRequest(Url::urlWithString(url_)));
}

void InAppBrowser::closeTapped() {
    // Once: a second tap, or the page's end during the dismissal, closes nothing twice.
    if (closing_) return;
    closing_ = true;
    // Copied, so the callback does not need this controller to outlive the dismissal.
    auto done = onClose;
    dismissViewControllerAnimated(true, [done] {
        if (done) done();
    });
}

void InAppBrowser::webContentProcessDidTerminate(web::WebView&, web::WebProcessTermination) {
    if (closing_) return;
    log::output("The in-app browser's page ended; closing the in-app browser.");
    closeTapped();
}

} // namespace platform::services
