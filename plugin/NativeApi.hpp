#pragma once

#include "platform/shell/Plugin.hpp"
#include "platform/ui/ViewController.hpp"
#include "webwindow/WebWindowSettings.hpp"

#include <boost/json/object.hpp>

#include <memory>
#include <string>

// The app's own plug-in: opens the web window over the shell's main view
// controller and closes it again. The window's onClose holds this plug-in
// strongly while the plug-in holds the window; clearing webViewWindow (close
// task, close handler) breaks that cycle.
class NativeApi : public platform::shell::Plugin {
public:
    // The class name the shell's configuration maps a service to.
    static constexpr const char* className = "NativeApi";

    NativeApi();
    ~NativeApi() override;

    const std::shared_ptr<platform::ui::ViewController>& webViewWindow() const { return webViewWindow_; }
    void setWebViewWindow(std::shared_ptr<platform::ui::ViewController> window) { webViewWindow_ = std::move(window); }

    const ActionTable& actions() const override;
    // A reloaded main page closes the window it opened, as `close` does.
    void onPageReload() override;

    void nativeAction(const platform::shell::InvokedUrlCommand& command);
    void open(const platform::shell::InvokedUrlCommand& command);
    void close(const platform::shell::InvokedUrlCommand& command);

    void presentWebViewWindow(WebWindowSettings settings, std::string callbackId);
    void dismissWebViewWindow(std::string callbackId);
    // The window's onClose: it closed itself.
    void handleWindowClosed();
    void sendDocumentEvent(const std::string& eventName, const boost::json::object& eventData);
    void evaluateScript(const std::string& script);

private:
    std::shared_ptr<NativeApi> strongSelf();
    void send(platform::shell::CommandStatus status, std::optional<std::string> message,
              const std::string& callbackId);

    std::shared_ptr<platform::ui::ViewController> webViewWindow_;
};
