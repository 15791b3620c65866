#include "platform/shell/ShellCommandDelegate.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/web/WebView.hpp"

namespace platform::shell {

void ShellCommandDelegate::sendPluginResult(const std::shared_ptr<PluginResult>& result, const std::string& callbackId) {
    if (!result || result->status() == CommandStatus::NoResult) return;
    auto& queue = dispatch::MainQueue::shared();
    if (queue.isMainThread()) {
        deliver(result->status(), result->message(), callbackId);
        return;
    }
    std::weak_ptr<ShellCommandDelegate> weak = weak_from_this();
    queue.async([weak, status = result->status(), message = result->message(), callbackId] {
        if (auto self = weak.lock()) self->deliver(status, message, callbackId);
    });
}

void ShellCommandDelegate::deliver(CommandStatus status, const std::optional<std::string>& message,
                                   const std::string& callbackId) {
    if (!settled_.insert(callbackId).second) {
        log::system(log::format("Dropped a second result for the script callback %@.", {callbackId}));
        return;
    }
    auto webView = webView_.lock();
    if (!webView) return;
    webView->evaluateJavaScript(ScriptBridge::resultScript(callbackId, status, message),
                                [callbackId](std::optional<boost::json::value>, std::optional<Error> error) {
                                    if (error)
                                        log::system(log::format("Could not deliver the result for %@: %@",
                                                                {callbackId, error->localizedDescription()}));
                                });
}

} // namespace platform::shell
