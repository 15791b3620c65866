#pragma once

#include <memory>
#include <string>

namespace loopview {
class Plugin;
}

namespace platform::web {
class WebView;
}

namespace platform::shell {

// What the script bridge asks of the view controller it serves, while it
// runs (what it needs once is handed to it as values, ScriptBridge::Settings).
class BridgeHost {
public:
    virtual ~BridgeHost() = default;
    // Whether `view` is the main web view, the one whose pages reach plug-ins.
    virtual bool isMainWebView(const web::WebView& view) const = 0;
    // The plug-in for a service name (made on first use), or null if the
    // configuration maps no registered class to it.
    virtual std::shared_ptr<loopview::Plugin> pluginForService(const std::string& serviceName) = 0;
};

} // namespace platform::shell
