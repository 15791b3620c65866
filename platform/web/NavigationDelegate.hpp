#pragma once

#include "platform/foundation/Error.hpp"
#include "platform/web/URLRequest.hpp"

#include <functional>
#include <optional>
#include <string>

namespace platform::web {

class WebView;

enum class NavigationActionPolicy { Cancel = 0, Allow = 1 };
enum class NavigationType { LinkActivated = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = -1 };

struct NavigationAction {
    URLRequest request;          // its URL may be absent
    bool targetsMainFrame = true;
    NavigationType navigationType = NavigationType::Other;
};

// Why a web view's content process ended. Its page is gone then: nothing of
// it runs (scripts, timers, the bridge) until something is loaded again.
enum class WebProcessTermination { Crashed, ExceededMemoryLimit, TerminatedByApp };

// Called exactly once per navigation; a second call is ignored with a line.
using DecisionHandler = std::function<void(NavigationActionPolicy)>;

class NavigationDelegate {
public:
    virtual ~NavigationDelegate() = default;
    // Asked before every navigation of every frame. Default: allow. An
    // engine that cannot tell the frame up front asks as a sub-frame's, and
    // asks again as the main frame's once it knows, before the main frame
    // shows anything of it.
    virtual void decidePolicyForNavigationAction(WebView& webView, const NavigationAction& action,
                                                 DecisionHandler decisionHandler);
    virtual void didStartNavigation(WebView&) {}
    virtual void didFinishNavigation(WebView&) {}
    virtual void didFailNavigation(WebView&, const Error&) {}
    // The view's content process ended; the view shows its last picture
    // until it loads again. Default: nothing (the view stays dead).
    virtual void webContentProcessDidTerminate(WebView&, WebProcessTermination) {}
};

// A web view with a UI delegate lets the engine show the page's alert,
// confirm, prompt and before-unload dialogs; one without gets none of them
// (see WebView::engineRunScriptDialog). New-window requests would go here too.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;
};

enum class ScriptDialogKind { Alert, Confirm, Prompt, BeforeUnload };

// What a dialog that is not shown answers the page.
struct ScriptDialogAnswer {
    bool confirmed = false;           // confirm, before-unload (true: leave the page)
    std::optional<std::string> text;  // prompt; absent reads as null
};

} // namespace platform::web
