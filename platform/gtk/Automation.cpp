#include "platform/gtk/Automation.hpp"

#include "platform/foundation/Log.hpp"

#include <webkit/webkit.h>

#include <string>
#include <utility>

namespace platform::gtk {
namespace {

// The web context drops its session when the driver's connection to the
// app's inspector ends (the driver quit, crashed or was killed).
void onSessionGone(gpointer automation, GObject*) { static_cast<Automation*>(automation)->sessionEnded(); }

// No driver connected in this time: the one that started the app is gone
// (or never was), and the inspector port would stay open for anyone.
constexpr unsigned kFirstSessionSeconds = 60;

} // namespace

Automation::Automation(std::function<WebKitWebView*()> mainView, std::function<void()> endSession)
    : mainView_(std::move(mainView)), endSession_(std::move(endSession)) {
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_automation_allowed(context, TRUE);
    started_ = glib::connect(context, "automation-started", [this](WebKitWebContext*, WebKitAutomationSession* session) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, kBrowserName);
        webkit_application_info_set_version(info, 1, 0, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        sessionHandlers_.push_back(glib::connect(session, "create-web-view", [this](WebKitAutomationSession*) {
            return offerBrowsingContext();
        }));
        watchSession(G_OBJECT(session));
        log::output(std::string("Automation session started: ") + webkit_automation_session_get_id(session));
    });
    firstSessionTimer_ = g_timeout_add_seconds(
        kFirstSessionSeconds,
        [](gpointer self) -> gboolean {
            auto* automation = static_cast<Automation*>(self);
            automation->firstSessionTimer_ = 0;
            log::output("Automation: no WebDriver session started within " + std::to_string(kFirstSessionSeconds) +
                        " s; exiting.");
            automation->end();
            return G_SOURCE_REMOVE;
        },
        this);
}

Automation::~Automation() {
    WebKitWebContext* context = webkit_web_context_get_default();
    if (firstSessionTimer_) g_source_remove(firstSessionTimer_);
    if (session_) g_object_weak_unref(session_, onSessionGone, this);
    started_.disconnect();
    sessionHandlers_.clear();
    offeredClosed_.disconnect();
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
    // The driver closes its browsing contexts when the session is deleted.
    offeredClosed_ = glib::connect(view, "close", [this](WebKitWebView*) { browsingContextClosed(); });
    return view;
}

void Automation::browsingContextClosed() {
    log::output("Automation session closed the main web view; exiting.");
    end();
}

void Automation::watchSession(GObject* session) {
    if (firstSessionTimer_) g_source_remove(std::exchange(firstSessionTimer_, 0u));
    if (session_) g_object_weak_unref(session_, onSessionGone, this);
    session_ = session;
    g_object_weak_ref(session_, onSessionGone, this);
}

void Automation::sessionEnded() {
    session_ = nullptr;
    if (ended_) return;  // the session closed the main web view first
    log::output("Automation: the WebDriver connection ended; exiting.");
    end();
}

void Automation::end() {
    if (ended_) return;
    ended_ = true;
    if (endSession_) endSession_();
}

} // namespace platform::gtk
