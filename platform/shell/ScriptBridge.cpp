#include "platform/shell/ScriptBridge.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/PackagedContent.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/web/WebView.hpp"

#include <boost/json/string.hpp>

#include <exception>

namespace platform::shell {
namespace {

using log::format;

// Kept in one piece so the page sees either all of it or none. The callback
// id carries a per-document token, so ids never repeat across page loads.
constexpr const char* kSource = R"JS((function () {
  'use strict';
  if (window.shell) return;
  var pending = Object.create(null);
  var token = Math.random().toString(36).slice(2, 10);
  var counter = 0;
  function post(message) {
    window.webkit.messageHandlers.shell.postMessage(message);
  }
  var shell = {
    call: function (service, action, args) {
      return new Promise(function (resolve, reject) {
        if (args === undefined) args = [];
        if (!Array.isArray(args)) {
          reject(new TypeError('shell.call: args must be an array'));
          return;
        }
        var callbackId = String(service) + '.' + token + '.' + (++counter);
        pending[callbackId] = { resolve: resolve, reject: reject };
        try {
          post({ callbackId: callbackId, service: String(service), action: String(action), args: args });
        } catch (e) {
          delete pending[callbackId];
          reject(e);
        }
      });
    },
    emitDocumentEvent: function (name, data) {
      var event = new CustomEvent(String(name), { detail: data });
      if (data !== null && typeof data === 'object') {
        Object.keys(data).forEach(function (key) {
          try { event[key] = data[key]; } catch (e) { /* a read-only Event member keeps its value */ }
        });
      }
      document.dispatchEvent(event);
    },
    __result: function (callbackId, status, message) {
      var entry = pending[callbackId];
      if (!entry) return;
      delete pending[callbackId];
      if (status === 1) entry.resolve(message === null ? undefined : message);
      else entry.reject(new Error(message === null ? '' : String(message)));
    }
  };
  Object.defineProperty(window, 'shell', { value: Object.freeze(shell), enumerable: true });
})();
)JS";

std::string quoted(std::string_view text) { return serializeJson(boost::json::string(text)); }

} // namespace

ScriptBridge::ScriptBridge(std::weak_ptr<ShellViewController> controller) : controller_(std::move(controller)) {}

const std::string& ScriptBridge::scriptSource() {
    static const std::string source = kSource;
    return source;
}

std::optional<BridgeCall> ScriptBridge::decode(std::string_view bodyJson, std::string& problem) {
    std::optional<Error> error;
    auto value = parseJson(bodyJson, error);
    if (!value) {
        problem = error ? error->localizedDescription() : "not JSON";
        return std::nullopt;
    }
    const auto* object = value->if_object();
    if (!object) {
        problem = "the message is not an object";
        return std::nullopt;
    }
    BridgeCall call;
    auto text = [&](const char* name, std::string& slot) {
        const auto* member = object->if_contains(name);
        if (!member || !member->is_string() || member->get_string().empty()) {
            problem = std::string("\"") + name + "\" is missing or not a non-empty string";
            return false;
        }
        slot = std::string(member->get_string());
        return true;
    };
    if (!text("callbackId", call.callbackId) || !text("service", call.service) || !text("action", call.action))
        return std::nullopt;
    if (const auto* args = object->if_contains("args"); args && !args->is_null()) {
        if (!args->is_array()) {
            problem = "\"args\" is not an array";
            return std::nullopt;
        }
        call.arguments = args->get_array();
    }
    return call;
}

std::string ScriptBridge::resultScript(const std::string& callbackId, CommandStatus status,
                                       const std::optional<std::string>& message) {
    return "shell.__result(" + quoted(callbackId) + ", " + std::to_string(static_cast<int>(status)) + ", " +
           (message ? quoted(*message) : std::string("null")) + ");";
}

void ScriptBridge::install(web::WebView& view) {
    view.addUserScriptAtDocumentStart(scriptSource());
    std::weak_ptr<ScriptBridge> weakBridge = weak_from_this();
    std::weak_ptr<web::WebView> weakView = std::static_pointer_cast<web::WebView>(view.shared_from_this());
    view.addScriptMessageHandler(kScriptMessageHandlerName, [weakBridge, weakView](const web::ScriptMessage& message) {
        auto bridge = weakBridge.lock();
        auto sender = weakView.lock();
        if (bridge && sender) bridge->receive(*sender, message);
    });
}

namespace {

std::optional<int> effectivePort(const Url& url) {
    if (auto port = url.port()) return port;
    if (url.scheme() == "http") return 80;
    if (url.scheme() == "https") return 443;
    return std::nullopt;
}

bool sameOrigin(const Url& a, const Url& b) {
    return a.scheme() && a.scheme() == b.scheme() && a.host() && a.host() == b.host() &&
           effectivePort(a) == effectivePort(b);
}

} // namespace

// Plug-ins answer the app's own pages only: the origin the start page was
// loaded from (the local server's), when the configuration allows it, or the
// packaged content. Any other loopback port is some other program's.
bool ScriptBridge::allowsOrigin(const std::optional<Url>& url) const {
    if (!url) return false;
    auto controller = controller_.lock();
    if (!controller) return false;
    if (isPackagedContentURL(controller->resourceDirectory(), *url)) return true;
    auto start = controller->resolvedStartPageURL();
    auto startURL = start ? Url::urlWithString(*start) : std::nullopt;
    return startURL && sameOrigin(*startURL, *url) &&
           controller->configuration().allowsScriptAccessFrom(url->absoluteString());
}

void ScriptBridge::receive(web::WebView& sender, const web::ScriptMessage& message) {
    auto controller = controller_.lock();
    if (!controller || controller->webView().get() != &sender) {
        log::system("Refused a script message: it does not come from the main web view.");
        return;
    }
    // The current address decides, not what the page claims; a sub-frame must
    // be on an allowed origin too.
    const auto& current = sender.URL();
    if (!allowsOrigin(current)) {
        log::system(format("Refused a script message from the origin of %@.",
                           {current ? std::optional<std::string_view>(current->absoluteString()) : std::nullopt}));
        return;
    }
    if (!message.isMainFrame && !allowsOrigin(message.frameURL)) {
        log::system(format("Refused a script message from a frame at %@.",
                           {message.frameURL ? std::optional<std::string_view>(message.frameURL->absoluteString())
                                             : std::nullopt}));
        return;
    }
    std::string problem;
    auto call = decode(message.bodyJson, problem);
    if (!call) {
        log::system(format("Ignored a malformed script message: %@", {problem}));
        return;
    }
    if (dispatch::MainQueue::shared().isMainThread()) {
        route(*call);
    } else {
        dispatch::MainQueue::shared().async([self = shared_from_this(), routed = std::move(*call)] { self->route(routed); });
    }
}

void ScriptBridge::route(const BridgeCall& call) {
    auto controller = controller_.lock();
    if (!controller) return;
    auto channel = controller->commandDelegate();
    auto fail = [&](const std::string& text) {
        log::system(text);
        if (channel) channel->sendPluginResult(PluginResult::resultWithStatus(CommandStatus::Error, text), call.callbackId);
    };
    auto plugin = controller->getCommandInstance(call.service);
    if (!plugin) {
        fail(format("No plug-in serves \"%@\".", {call.service}));
        return;
    }
    for (const auto& [name, action] : plugin->actions()) {
        if (name != call.action) continue;
        const auto& classes = controller->configuration().plugins;
        auto className = classes.find(call.service);
        InvokedUrlCommand command(call.callbackId, className == classes.end() ? call.service : className->second,
                                  call.action, call.arguments);
        try {
            action(*plugin, command);
        } catch (const std::exception& e) {
            fail(format("The action \"%@\" of \"%@\" failed: %@", {call.action, call.service, e.what()}));
        }
        return;
    }
    fail(format("The plug-in \"%@\" has no action \"%@\".", {call.service, call.action}));
}

} // namespace platform::shell
