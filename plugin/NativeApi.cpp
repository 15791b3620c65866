#include "plugin/NativeApi.hpp"

#include "plugin/BrowserOptions.hpp"
#include "webwindow/WebViewController.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/web/WebView.hpp"

#include <glib.h>

using platform::dispatch::MainQueue;
using platform::shell::CommandStatus;
using platform::shell::InvokedUrlCommand;
using platform::shell::PluginResult;

namespace {
constexpr const char* kAlreadyShown = "A web window is already shown: close it before opening another";
}

NativeApi::NativeApi() : webViewWindow_(nullptr) {}

NativeApi::~NativeApi() = default;

const NativeApi::ActionTable& NativeApi::actions() const {
    static const ActionTable table = {
        action<NativeApi>("nativeAction", &NativeApi::nativeAction),
        action<NativeApi>("open", &NativeApi::open),
        action<NativeApi>("close", &NativeApi::close),
    };
    return table;
}

std::shared_ptr<NativeApi> NativeApi::strongSelf() {
    return std::static_pointer_cast<NativeApi>(shared_from_this());
}

void NativeApi::send(CommandStatus status, std::optional<std::string> message, const std::string& callbackId) {
    if (auto channel = commandDelegate()) {
        channel->sendPluginResult(PluginResult::resultWithStatus(status, std::move(message)), callbackId);
    }
}

void NativeApi::nativeAction(const InvokedUrlCommand& command) {
    send(CommandStatus::OK, "Action processed", command.callbackId());
}

void NativeApi::open(const InvokedUrlCommand& command) {
    const auto* url = command.argumentAtIndex(0);
    if (url == nullptr || !url->is_string()) return;

    // Absent, null or not an object: all defaults.
    const auto* given = command.argumentAtIndex(1);
    const BrowserOptions options =
        parseBrowserOptions(given != nullptr && given->is_object() ? given->get_object() : boost::json::object());

    if (url->get_string().empty()) {
        send(CommandStatus::Error, "Please provide url", command.callbackId());
        return;
    }
    presentWebViewWindow(webWindowSettings(std::string(url->get_string()), options), command.callbackId());
}

void NativeApi::close(const InvokedUrlCommand& command) { dismissWebViewWindow(command.callbackId()); }

void NativeApi::onPageReload() {
    if (!webViewWindow_) return;
    webViewWindow_->dismissViewControllerAnimated(true, {});
    webViewWindow_.reset();
}

void NativeApi::presentWebViewWindow(WebWindowSettings settings, std::string callbackId) {
    MainQueue::shared().async([self = strongSelf(), settings = std::move(settings), callbackId = std::move(callbackId)] {
        auto controller = self->viewController();
        // A controller shows one presented screen at a time: a second window
        // would never appear, and replacing the held one would leave the
        // shown window beyond the reach of close. Refuse, and keep the shown one.
        if (controller) {
            if (auto shown = controller->presentedViewController(); shown && !shown->isBeingDismissed()) {
                self->send(CommandStatus::Error, kAlreadyShown, callbackId);
                return;
            }
        }
        auto window = std::make_shared<WebviewViewController>(settings);
        window->onClose = [self] { self->handleWindowClosed(); };
        self->webViewWindow_ = window;
        window->setModalPresentationStyle(platform::ui::ModalPresentationStyle::FullScreen);
        if (controller) controller->presentViewController(window, true, {});
        self->send(CommandStatus::OK, "Success native open", callbackId);
    });
}

void NativeApi::dismissWebViewWindow(std::string callbackId) {
    MainQueue::shared().async([self = strongSelf(), callbackId = std::move(callbackId)] {
        if (self->webViewWindow_) self->webViewWindow_->dismissViewControllerAnimated(true, {});
        self->webViewWindow_.reset();
        self->send(CommandStatus::OK, std::nullopt, callbackId);
    });
}

void NativeApi::handleWindowClosed() {
    sendDocumentEvent("onWebviewNativeClose", boost::json::object{{"hello", "tite"}});
    if (webViewWindow_) webViewWindow_->dismissViewControllerAnimated(false, {});
    webViewWindow_.reset();
}

void NativeApi::sendDocumentEvent(const std::string& eventName, const boost::json::object& eventData) {
    const std::string json = platform::serializeJson(eventData);
    if (!g_utf8_validate(json.data(), static_cast<gssize>(json.size()), nullptr)) {
        platform::log::output("Error: Unable to serialize eventData to JSON");
        return;
    }
    std::string script =
        std::string(platform::shell::kDocumentEventFunction) + "('" + eventName + "', " + json + ");";
    std::weak_ptr<NativeApi> weakSelf = strongSelf();
    MainQueue::shared().async([weakSelf, script = std::move(script)] {
        if (auto self = weakSelf.lock()) self->evaluateScript(script);
    });
}

void NativeApi::evaluateScript(const std::string& script) {
    auto engine = webViewEngine();
    if (!engine) return;
    auto webView = std::dynamic_pointer_cast<platform::web::WebView>(engine->engineWebView());
    if (!webView) return;
    webView->evaluateJavaScript(script, [](std::optional<boost::json::value>, std::optional<platform::Error> error) {
        if (error) {
            platform::log::output("Error executing JavaScript: " + error->localizedDescription());
        } else {
            platform::log::output("Success executing JavaScript");
        }
    });
}
