#pragma once

#include <functional>

typedef struct _WebKitWebView WebKitWebView;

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
class Automation {
public:
    // `mainView` answers the main web view's widget (null before the launch);
    // `endSession` runs when the driver closes that view (its session ends,
    // and with it the app, as a browser's last window would).
    Automation(std::function<WebKitWebView*()> mainView, std::function<void()> endSession);
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    static constexpr const char* kBrowserName = "loopview";

    // A session's ask for a browsing context: the main web view once, then none.
    WebKitWebView* offerBrowsingContext();
    void browsingContextClosed();

private:
    std::function<WebKitWebView*()> mainView_;
    std::function<void()> endSession_;
    WebKitWebView* offeredView_ = nullptr;
    unsigned long startedHandler_ = 0;
    bool offered_ = false;
};

} // namespace platform::gtk
