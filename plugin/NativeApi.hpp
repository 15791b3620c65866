#pragma once

#include "loopview/Plugin.hpp"
#include "platform/ui/ViewController.hpp"
#include "webwindow/WebWindowSettings.hpp"

#include <boost/json/object.hpp>

#include <memory>
#include <string>

namespace app {

// The app's own plug-in: opens the web window over the shell's main view
// controller and closes it again. The window's onClose holds this plug-in
// strongly while the plug-in holds the window; clearing webViewWindow (close
// task, close handler) breaks that cycle.
class NativeApi : public loopview::Plugin {
public:
    // The class name the shell's configuration maps a service to.
    static constexpr const char* className = "NativeApi";

    NativeApi();
    ~NativeApi() override;

    const std::shared_ptr<platform::ui::ViewController>& webViewWindow() const { return webViewWindow_; }
    void setWebViewWindow(std::shared_ptr<platform::ui::ViewController> window) { webViewWindow_ = std::move(window); }

    const ActionTable& actions() const override;
    // The page that opened the window goes (a reload, another page): the
    // window closes as `close` closes it, without the close event.
    void onReset() override;

    void nativeAction(const loopview::Call& call);
    void open(const loopview::Call& call);
    void close(const loopview::Call& call);

    void presentWebViewWindow(WebWindowSettings settings, loopview::Call call);
    void dismissWebViewWindow(loopview::Call call);
    // The window's onClose: it closed itself.
    void handleWindowClosed();
    void sendDocumentEvent(const std::string& eventName, const boost::json::object& eventData);
    void evaluateScript(const std::string& script);

private:
    std::shared_ptr<NativeApi> strongSelf();

    std::shared_ptr<platform::ui::ViewController> webViewWindow_;
};

} // namespace app
