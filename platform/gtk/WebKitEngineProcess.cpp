// The web content processes of the engine's views: what their end means to
// the models, and ending them with the app.

#include "platform/foundation/Log.hpp"
#include "platform/gtk/WebKitEngine.hpp"
#include "platform/web/WebView.hpp"

namespace platform::gtk {
namespace {

bool& ending() {
    static bool flag = false;
    return flag;
}

web::WebProcessTermination terminationFrom(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return web::WebProcessTermination::ExceededMemoryLimit;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return web::WebProcessTermination::TerminatedByApp;
    case WEBKIT_WEB_PROCESS_CRASHED:
    default: return web::WebProcessTermination::Crashed;
    }
}

const char* terminationLine(web::WebProcessTermination reason) {
    switch (reason) {
    case web::WebProcessTermination::ExceededMemoryLimit:
        return "The web content process ended (it exceeded its memory limit).";
    case web::WebProcessTermination::TerminatedByApp: return "The web content process ended (ended by the app).";
    case web::WebProcessTermination::Crashed:
    default: return "The web content process ended (crashed).";
    }
}

} // namespace

std::vector<WebKitEngine*>& WebKitEngine::liveEngines() {
    static std::vector<WebKitEngine*> engines;
    return engines;
}

void WebKitEngine::onWebProcessTerminated(WebKitWebProcessTerminationReason reason) {
    if (ending()) return;  // ended with the app: nobody is left to tell
    const auto termination = terminationFrom(reason);
    log::system(terminationLine(termination));
    // The load that was under way is over; its timeout would fire on a
    // view that no longer loads.
    cancelTimeout();
    answers_.forgetWaiting();
    view_.engineWebContentProcessDidTerminate(termination);
}

void WebKitEngine::endWebProcesses() {
    // WebKit reports each end from inside the call.
    ending() = true;
    // A copy: nothing here should make or drop an engine, but the list must
    // not change under the loop if it does.
    const auto engines = liveEngines();
    for (WebKitEngine* engine : engines) webkit_web_view_terminate_web_process(engine->webView_.get());
    ending() = false;
}

} // namespace platform::gtk
