#pragma once

#include "loopview/Call.hpp"
#include "platform/foundation/Url.hpp"
#include "platform/shell/BridgeHost.hpp"
#include "platform/shell/CommandStatus.hpp"
#include "platform/shell/ShellConfiguration.hpp"
#include "platform/web/WebEngine.hpp"

#include <boost/json/array.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {
class WebView;
struct ScriptMessage;
} // namespace platform::web

namespace platform::shell {

class ShellCommandDelegate;

// The script function that fires a document event: plug-ins evaluate
// `shell.emitDocumentEvent('<name>', <json>);` in the main web view.
inline constexpr const char* kDocumentEventFunction = web::kDocumentEventFunction;
// The script message handler the layer posts to.
inline constexpr const char* kScriptMessageHandlerName = "shell";

// Between the page's scripts and the plug-ins of the main view controller
// (its BridgeHost). Only the host's main web view reaches plug-ins. Each message is judged by the document that sent
// it, as it was when it sent it: that document and the page the view shows
// now must both be of an allowed origin.
//
// Every message with a callback id that is not handed to a plug-in is
// answered once with an ERROR result saying why (while the view shows one of
// our pages, the only kind that has a layer to settle it).
class ScriptBridge : public std::enable_shared_from_this<ScriptBridge> {
public:
    // Longest callback id, service and action name taken, in bytes.
    static constexpr std::size_t kMaxNameBytes = 256;

    // What the bridge judges and answers by, fixed when the main web view is
    // made: the bundle's resources (the packaged content is there), the
    // address the start page resolves to, the configuration (allowed
    // origins, the service map) and the delegate that answers the calls.
    struct Settings {
        std::string resourceDirectory;
        std::optional<std::string> startPageURL;
        ShellConfiguration configuration;
        std::shared_ptr<ShellCommandDelegate> commandDelegate;
    };

    ScriptBridge(std::weak_ptr<BridgeHost> host, Settings settings);

    // The layer injected at document start: window.shell with call(),
    // emitDocumentEvent() and __result(), in documents whose address starts
    // with one of `pagePrefixes` only.
    static std::string scriptSource(const std::vector<std::string>& pagePrefixes);

    // The address prefixes of the documents that may call plug-ins: the
    // start page's origin (when the configuration allows it) and the
    // packaged content. A coarse first cut; receive() decides.
    std::vector<std::string> pagePrefixes() const;

    // The message body {callbackId, service, action, args}; args may be
    // absent (no arguments). On failure `problem` says what is wrong. The
    // call answers to `delegate` and was made by `caller`.
    static std::optional<loopview::Call> decode(std::string_view bodyJson, std::string& problem,
                                                std::shared_ptr<loopview::CommandDelegate> delegate = nullptr,
                                                loopview::Caller caller = {});

    // The top-level "callbackId" text of a body that may not decode as a
    // whole (nested too deep, invalid text, bad members), as far as it reads.
    static std::optional<std::string> callbackIdOf(std::string_view bodyJson);

    // The arguments of the page's answer function for that answer (see
    // web::kScriptAnswerFunction), as the engine hands them over.
    static std::string resultArguments(const std::string& callbackId, CommandStatus status,
                                       const std::optional<boost::json::value>& value, bool keepCallback);
    // The script that settles callback `callbackId` in the page with a JSON
    // value (or none); with keepCallback the call stays open and the value
    // goes to the call's progress callback.
    static std::string resultScript(const std::string& callbackId, CommandStatus status,
                                    const std::optional<boost::json::value>& value, bool keepCallback);
    static std::string resultScript(const std::string& callbackId, CommandStatus status,
                                    const std::optional<std::string>& message);

    // Injects the layer and listens on the handler. The bridge is held weakly by the view.
    void install(web::WebView& view);

    // One message from `sender`: checked, decoded, routed; refusals get one line.
    void receive(web::WebView& sender, const web::ScriptMessage& message);

    // Whether a page at `url` in the main web view may call plug-ins. Main
    // thread (the answers for the last few addresses are kept).
    bool allowsOrigin(const std::optional<Url>& url) const;

private:
    static constexpr std::size_t kOriginAnswersKept = 8;

    bool decideOrigin(const Url& url) const;
    void process(web::WebView& sender, const web::ScriptMessage& message);
    void route(const loopview::Call& call);

    std::weak_ptr<BridgeHost> host_;
    const Settings settings_;
    // Every message asks up to three times, for the same few documents; the
    // answer depends on the address and the settings alone, which never
    // change, so each address is worked out (parsed patterns, origins) once.
    mutable std::vector<std::pair<std::string, bool>> originAnswers_;
};

} // namespace platform::shell
