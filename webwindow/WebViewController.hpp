#pragma once

#include "platform/ui/Button.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "platform/web/WebView.hpp"
#include "webwindow/WebWindowSettings.hpp"

#include <functional>
#include <memory>
#include <string>

namespace app {

struct PromptAlert;

// The web window: one web view showing a page by address or a string of HTML,
// optionally below a coloured strip over the status bar, with a draggable
// close button. Its settings (urlToLoad, isHtml, ... backUrl) are its
// read-write properties, declared once in WebWindowSettings. Always owned
// through a shared_ptr (std::make_shared); its wiring holds it weakly.
class WebviewViewController : public platform::ui::ViewController,
                              public platform::web::NavigationDelegate,
                              public WebWindowSettings {
public:
    // The only way to make one.
    explicit WebviewViewController(WebWindowSettings settings);
    WebviewViewController() = delete;
    WebviewViewController(const WebviewViewController&) = delete;
    WebviewViewController(WebviewViewController&&) = delete;
    WebviewViewController& operator=(const WebviewViewController&) = delete;
    WebviewViewController& operator=(WebviewViewController&&) = delete;
    ~WebviewViewController() override;

    std::function<void()> onClose;  // empty: none
    const std::shared_ptr<platform::web::WebView> webView;
    const std::shared_ptr<platform::ui::Button> floatingActionButton;

    void viewDidLoad() override;
    platform::ui::InterfaceOrientationMask supportedInterfaceOrientations() const override;

    // The navigation policy: a navigation to the back URL's host closes the window.
    void decidePolicyForNavigationAction(platform::web::WebView& webView,
                                         const platform::web::NavigationAction& action,
                                         platform::web::DecisionHandler decisionHandler) override;

    // The page's process ended: the window closes as a tap on its button
    // would close it without a question (the page that would run the exit
    // hook is gone), and the main page hears of it.
    void webContentProcessDidTerminate(platform::web::WebView& webView,
                                       platform::web::WebProcessTermination reason) override;

    // Target-action of the floating button.
    void fabTapped();
    void handlePan(platform::ui::PanGestureRecognizer& recognizer);

private:
    std::shared_ptr<WebviewViewController> self();
    void showPromptQuestion(const PromptAlert& alert);
    void directClose();
    static void confirmedClose(const std::weak_ptr<WebviewViewController>& window);
    void backUrlClose(const platform::web::DecisionHandler& decisionHandler);
    void loadBlankPage();
    void tearDownWebView();
    void callOnClose();

    bool closingAfterProcessEnd_ = false;
};

} // namespace app
