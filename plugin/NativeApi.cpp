/*
 * Opens a web window over the shell's view controller when the page asks, closes it again, and
 * tells the page when the window closed itself. Arguments are checked directly in the call, while
 * presenting and dismissing are queued on the main queue and settle the call from there. The paths
 * share webViewWindow_, which is set on opening and cleared on each way of closing. Only a window
 * that closes itself leads to a document event, sent as a script for the main web view.
 */
#include "plugin/NativeApi.hpp"

#include "plugin/BrowserOptions.hpp"
#include "webwindow/WebViewController.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/shell/ShellViewController.hpp"

#include <glib.h>

namespace app {

using loopview::Call;
using platform::dispatch::MainQueue;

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

// Needs the plug-in to be owned by a shared_ptr already; otherwise shared_from_this throws, so
// this cannot be used in the constructor.
std::shared_ptr<NativeApi> NativeApi::strongSelf() {
    return std::static_pointer_cast<NativeApi>(shared_from_this());
}

void NativeApi::nativeAction(const Call& call) { call.resolve("Action processed"); }

void NativeApi::open(const Call& call) {
    const auto* url = call.argument(0);
    // A missing or non-string URL leaves the call pending, neither resolved nor rejected, whereas
    // an empty string is rejected below.
    if (url == nullptr || !url->is_string()) return;

    // Absent, null or not an object: all defaults.
    const auto* given = call.argument(1);
    const BrowserOptions options =
        parseBrowserOptions(given != nullptr && given->is_object() ? given->get_object() : boost::json::object());

    if (url->get_string().empty()) {
        call.reject("Please provide url");
        return;
    }
    presentWebViewWindow(webWindowSettings(std::string(url->get_string()), options), call);
}

void NativeApi::close(const Call& call) { dismissWebViewWindow(call); }

void NativeApi::onReset() {
    if (!webViewWindow_) return;
    webViewWindow_->dismissViewControllerAnimated(true, {});
    webViewWindow_.reset();
}

void NativeApi::presentWebViewWindow(WebWindowSettings settings, Call call) {
    // The task owns the plug-in, the settings and the call, since all three must outlast this
    // method, which returns before the call is settled.
    MainQueue::shared().async([self = strongSelf(), settings = std::move(settings), call = std::move(call)] {
        auto controller = platform::shell::viewControllerOf(*self);
        // A controller shows one presented screen at a time: a second window
        // would never appear, and replacing the held one would leave the
        // shown window beyond the reach of close. Refuse, and keep the shown one.
        if (controller) {
            // A screen already on its way out does not count as shown, so an open that follows a
            // close is not refused during the closing animation.
            if (auto shown = controller->presentedViewController(); shown && !shown->isBeingDismissed()) {
                call.reject(kAlreadyShown);
                return;
            }
        }
        auto window = std::make_shared<WebviewViewController>(settings);
        window->onClose = [self] { self->handleWindowClosed(); };
        self->webViewWindow_ = window;
        window->setModalPresentationStyle(platform::ui::ModalPresentationStyle::FullScreen);
        if (controller) controller->presentViewController(window, true, {});
        call.resolve("Success native open");
    });
}

// Resolves with no value even when no window is held, so a page may call close without tracking
// whether one is open.
void NativeApi::dismissWebViewWindow(Call call) {
    MainQueue::shared().async([self = strongSelf(), call = std::move(call)] {
        if (self->webViewWindow_) self->webViewWindow_->dismissViewControllerAnimated(true, {});
        self->webViewWindow_.reset();
        call.resolve();
    });
}

// If the window was already let go, the event is still sent and only the dismissal is skipped.
void NativeApi::handleWindowClosed() {
    sendDocumentEvent("onWebviewNativeClose", boost::json::object{{"hello", "tite"}});
    if (webViewWindow_) webViewWindow_->dismissViewControllerAnimated(false, {});
    webViewWindow_.reset();
}

// Builds a call such as kDocumentEventFunction's text followed by ('onWebviewNativeClose',
// {"hello":"tite"}); and queues it. The name is placed between single quotes as it stands, so it
// must contain no quote, backslash or line break.
void NativeApi::sendDocumentEvent(const std::string& eventName, const boost::json::object& eventData) {
    const std::string json = platform::serializeJson(eventData);
    // Text that is not valid UTF-8 ends in a log line: no script is queued and the caller is not
    // told.
    if (!g_utf8_validate(json.data(), static_cast<gssize>(json.size()), nullptr)) {
        platform::log::output("Error: Unable to serialize eventData to JSON");
        return;
    }
    std::string script =
        std::string(platform::shell::kDocumentEventFunction) + "('" + eventName + "', " + json + ");";
    // Unlike the open and close tasks, this one has no call to settle, so it does not keep the
    // plug-in alive; if the plug-in is gone by then, the event is dropped.
    std::weak_ptr<NativeApi> weakSelf = strongSelf();
    MainQueue::shared().async([weakSelf, script = std::move(script)] {
        if (auto self = weakSelf.lock()) self->evaluateScript(script);
    });
}

void NativeApi::evaluateScript(const std::string& script) {
    auto webView = mainWebView();
    if (!webView) return;
    webView->evaluateScript(script, [](std::optional<boost::json::value>, std::optional<std::string> error) {
        if (error) {
            platform::log::output("Error executing JavaScript: " + *error);
        } else {
            platform::log::output("Success executing JavaScript");
        }
    });
}

} // namespace app
