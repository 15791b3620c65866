#pragma once

#include <webkit/webkit.h>

namespace platform::gtk {

// For a response policy decision of a web view: ignores a main-frame
// document at an origin of this process's servers that does not carry this
// launch's token (another program answering on the app's port), so it is
// never shown and never reaches the bridge. TRUE when it decided, FALSE to
// leave the decision to WebKit.
gboolean refuseForeignMainDocument(WebKitPolicyDecision* decision);

} // namespace platform::gtk
