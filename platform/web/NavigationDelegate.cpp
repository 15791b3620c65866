/*
 * Supplies the default navigation policy, which answers at once, before the call returns.
 */
#include "platform/web/NavigationDelegate.hpp"

namespace platform::web {

void NavigationDelegate::decidePolicyForNavigationAction(WebView&, const NavigationAction&,
                                                         DecisionHandler decisionHandler) {
    decisionHandler(NavigationActionPolicy::Allow);
}

} // namespace platform::web
