#pragma once

#include "platform/ui/Button.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/web/WebView.hpp"

#include <functional>
#include <string>

namespace platform::services {

// A full-screen web view for pages the app does not own, with a close button
// at its top right (the "backlobby" image, or the host's drawn glyph). No
// bridge: its pages reach no plug-in.
class InAppBrowser : public ui::ViewController {
public:
    explicit InAppBrowser(std::string url) : url_(std::move(url)) {}
    void viewDidLoad() override;
    void closeTapped();

    std::function<void()> onClose;  // after a tap on the button, once dismissed
    const std::shared_ptr<web::WebView>& webView() const { return webView_; }
    const std::shared_ptr<ui::Button>& closeButton() const { return button_; }

private:
    std::string url_;
    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<ui::Button> button_;
};

} // namespace platform::services
