#pragma once

#include "platform/ui/Button.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/NavigationDelegate.hpp"
#include "platform/web/WebView.hpp"

#include <functional>
#include <string>

namespace platform::services {

// A full-screen web view for pages the app does not own, with a close button
// at its top right (the "backlobby" image, or the host's drawn glyph). No
// bridge: its pages reach no plug-in.
class InAppBrowser : public ui::ViewController, public web::NavigationDelegate {
public:
    explicit InAppBrowser(std::string url) : url_(std::move(url)) {}
    void viewDidLoad() override;
    void closeTapped();

    // Its page's process ended: the browser closes as a tap on its button
    // would, since a dead page shows its last picture and answers nothing.
    void webContentProcessDidTerminate(web::WebView& webView, web::WebProcessTermination reason) override;

    // After a tap on the button or the end of its page, once dismissed.
    std::function<void()> onClose;
    const std::shared_ptr<web::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return button_; }

private:
    std::string url_;
    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<ui::Button> button_;
    bool closing_ = false;
};

} // namespace platform::services
