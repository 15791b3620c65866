#pragma once

#include "platform/glib/Ownership.hpp"

#include <functional>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GObject GObject;

namespace platform::gtk {

// Lets WebKit's WebDriver server (WebKitWebDriver) drive the app: allows
// automation on the default web context and, when a session starts, offers
// it the main web view as its one browsing context. The driver starts the
// program itself (the client's "webkitgtk:browserOptions" capability names
// the binary and its arguments, --automation among them) and asks for a
// browsing context: the first ask gets the main web view, later ones (a
// "new window" command) get none, so the session works inside the shell's
// rules like any page. The session names the browser "loopview", which a
// client's browserName capability must match.
//
// The app lives as long as its driver: it ends when the session closes the
// main web view, when the driver's connection to it ends (a driver killed
// without a word leaves no port open behind it), and when no session has
// started a minute after the launch.
class Automation {
public:
    // `mainView` answers the main web view's widget (null before the launch);
    // `endSession` runs once, when the session ends in one of the ways above
    // (and with it the app, as a browser's last window would).
    Automation(std::function<WebKitWebView*()> mainView, std::function<void()> endSession);
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    static constexpr const char* kBrowserName = "loopview";

    // A session's ask for a browsing context: the main web view once, then none.
    WebKitWebView* offerBrowsingContext();
    void browsingContextClosed();
    // A started session (a WebKitAutomationSession), watched until the web
    // context lets it go.
    void watchSession(GObject* session);
    void sessionEnded();

private:
    void end();

    std::function<WebKitWebView*()> mainView_;
    std::function<void()> endSession_;
    GObject* session_ = nullptr;
    glib::Connection started_;                      // the web context's new sessions
    std::vector<glib::Connection> sessionHandlers_;  // each session's asks for a browsing context
    glib::Connection offeredClosed_;                // the offered view's close
    unsigned firstSessionTimer_ = 0;
    bool offered_ = false;
    bool ended_ = false;
};

} // namespace platform::gtk
