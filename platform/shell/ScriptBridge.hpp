#pragma once

#include "platform/foundation/Url.hpp"
#include "platform/shell/PluginResult.hpp"

#include <boost/json/array.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::web {
class WebView;
struct ScriptMessage;
} // namespace platform::web

namespace platform::shell {

class ShellViewController;

// The script function that fires a document event: plug-ins evaluate
// `shell.emitDocumentEvent('<name>', <json>);` in the main web view.
inline constexpr const char* kDocumentEventFunction = "shell.emitDocumentEvent";
// The script message handler the layer posts to.
inline constexpr const char* kScriptMessageHandlerName = "shell";

// One decoded `shell.call(service, action, args)`.
struct BridgeCall {
    std::string callbackId;
    std::string service;
    std::string action;
    boost::json::array arguments;
};

// Between the page's scripts and the plug-ins of the main view controller.
// Only the web view it was installed on for the controller (the main web
// view) reaches plug-ins, and only while that view shows an allowed origin.
class ScriptBridge : public std::enable_shared_from_this<ScriptBridge> {
public:
    explicit ScriptBridge(std::weak_ptr<ShellViewController> controller);

    // The layer injected at document start: window.shell with call(),
    // emitDocumentEvent() and __result().
    static const std::string& scriptSource();

    // The message body {callbackId, service, action, args}; args may be
    // absent (no arguments). On failure `problem` says what is wrong.
    static std::optional<BridgeCall> decode(std::string_view bodyJson, std::string& problem);

    // The script that settles callback `callbackId` in the page.
    static std::string resultScript(const std::string& callbackId, CommandStatus status,
                                    const std::optional<std::string>& message);

    // Injects the layer and listens on the handler. The bridge is held weakly by the view.
    void install(web::WebView& view);

    // One message from `sender`: checked, decoded, routed; refusals get one line.
    void receive(web::WebView& sender, const web::ScriptMessage& message);

    // Whether a page at `url` in the main web view may call plug-ins.
    bool allowsOrigin(const std::optional<Url>& url) const;

private:
    void route(const BridgeCall& call);

    std::weak_ptr<ShellViewController> controller_;
};

} // namespace platform::shell
