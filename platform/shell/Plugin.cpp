#include "platform/shell/Plugin.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/web/WebView.hpp"

#include <boost/json/string.hpp>

#include <exception>
#include <thread>

namespace platform::shell {
namespace {

std::string documentEventScript(const std::string& name, const boost::json::value& detail) {
    // Both as JSON, so no name or text can end the string or the statement.
    return std::string(kDocumentEventFunction) + "(" + serializeJson(boost::json::string(name)) + ", " +
           serializeJson(detail) + ");";
}

} // namespace

void Plugin::fireDocumentEvent(const std::string& name, const boost::json::value& detail) {
    std::weak_ptr<WebViewEngine> weakEngine = webViewEngine_;
    dispatch::MainQueue::shared().async([weakEngine, script = documentEventScript(name, detail), name] {
        auto engine = weakEngine.lock();
        auto view = engine ? std::dynamic_pointer_cast<web::WebView>(engine->engineWebView()) : nullptr;
        if (!view) return;
        view->evaluateJavaScript(script, [name](std::optional<boost::json::value>, std::optional<Error> error) {
            if (error)
                log::system(log::format("Could not fire the document event %@: %@", {name, error->localizedDescription()}));
        });
    });
}

void Plugin::sendResult(const std::shared_ptr<PluginResult>& result, const std::string& callbackId) {
    if (auto channel = commandDelegate_) channel->sendPluginResult(result, callbackId);
}

void Plugin::runInBackground(std::function<void()> work) {
    std::thread([work = std::move(work)] {
        try {
            work();
        } catch (const std::exception& e) {
            log::system(log::format("A plug-in's background work failed: %@", {e.what()}));
        } catch (...) {
            log::system("A plug-in's background work failed.");
        }
    }).detach();
}

} // namespace platform::shell
