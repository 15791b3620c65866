#include "platform/gtk/Automation.hpp"

#include "platform/foundation/Log.hpp"

#include <webkit/webkit.h>

#include <string>

namespace platform::gtk {
namespace {

WebKitWebView* onCreateWebView(WebKitAutomationSession*, gpointer automation) {
    return static_cast<Automation*>(automation)->offerBrowsingContext();
}

void onViewClose(WebKitWebView*, gpointer automation) { static_cast<Automation*>(automation)->browsingContextClosed(); }

void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session, gpointer automation) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, Automation::kBrowserName);
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(onCreateWebView), automation);
    log::output(std::string("Automation session started: ") + webkit_automation_session_get_id(session));
}

} // namespace

Automation::Automation(std::function<WebKitWebView*()> mainView, std::function<void()> endSession)
    : mainView_(std::move(mainView)), endSession_(std::move(endSession)) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_automation_allowed(context, TRUE);
    startedHandler_ = g_signal_connect(context, "automation-started", G_CALLBACK(onAutomationStarted), this);
}

Automation::~Automation() {
    WebKitWebContext* context = webkit_web_context_get_default();
    if (startedHandler_) g_signal_handler_disconnect(context, startedHandler_);
    if (offeredView_) g_signal_handlers_disconnect_by_data(offeredView_, this);
    webkit_web_context_set_automation_allowed(context, FALSE);
}

WebKitWebView* Automation::offerBrowsingContext() {
    if (offered_) {
        log::output("Automation: a further browsing context was refused (the app has one main web view).");
        return nullptr;
    }
    WebKitWebView* view = mainView_ ? mainView_() : nullptr;
    if (!view) return nullptr;
    offered_ = true;
    offeredView_ = view;
    // The driver closes its browsing contexts when the session is deleted.
    g_signal_connect(view, "close", G_CALLBACK(onViewClose), this);
    return view;
}

void Automation::browsingContextClosed() {
    log::output("Automation session closed the main web view; exiting.");
    if (endSession_) endSession_();
}

} // namespace platform::gtk
