#include "platform/gtk/BridgeScripts.hpp"

#include "platform/web/WebEngine.hpp"

#include <boost/json/array.hpp>
#include <boost/json/serialize.hpp>

namespace platform::gtk::bridge {
namespace {

// Placeholders: @NAMES@, @PAGES@ (JSON arrays), @EVENT@.
constexpr const char* kPrelude = R"JS((function () {
  'use strict';
  var eventName = @EVENT@;
  var CustomEventCtor = window.CustomEvent, dispatch = EventTarget.prototype.dispatchEvent;
  var stringify = JSON.stringify, doc = document;
  function send(name, body) {
    var text = stringify(body);
    dispatch.call(doc, new CustomEventCtor(eventName, { detail: name + '\n' + (text === undefined ? 'null' : text) }));
  }
  var here = String(location.href);
  if (@PAGES@.some(function (prefix) { return here.indexOf(prefix) === 0; })) {
    var handlers = {};
    @NAMES@.forEach(function (name) {
      handlers[name] = Object.freeze({ postMessage: function (body) { send(name, body); } });
    });
    try {
      Object.defineProperty(window, 'webkit', {
        value: Object.freeze({ messageHandlers: Object.freeze(handlers) }), configurable: false, enumerable: false
      });
    } catch (e) { /* already defined: the page gets no stand-ins */ }
  }
})();
)JS";

// A message counts as active only if a trusted gesture is recent enough and the engine's own
// activation, where it reports one, has not been used up. For answers, `latest` numbers the waits:
// if wait 1 is pending when the page returns from the cache and starts wait 2, a batch for wait 1
// is still delivered, but only wait 2 renews itself. That keeps one chain of waits per document.
constexpr const char* kRelay = R"JS((function () {
  var handler = window.webkit.messageHandlers.@RELAY@;
  // When the user last gave this document a gesture, by the trusted events
  // that give transient activation. The activation the engine reports alone
  // would not do: it counts every script the app evaluates (each call's
  // answer) as a gesture. The page's world reaches neither this record nor
  // this navigator, and cannot make a trusted event.
  var gestureAt = -Infinity, now = performance.now.bind(performance);
  function gesture(event) {
    if (event.isTrusted && !(event.type === 'keydown' && event.key === 'Escape')) gestureAt = now();
  }
  ['keydown', 'mousedown', 'pointerdown', 'pointerup', 'touchend'].forEach(function (type) {
    window.addEventListener(type, gesture, true);
  });
  document.addEventListener(@EVENT@, function (event) {
    if (typeof event.detail !== 'string') return;
    // As long as the engine's transient activation lasts, and not once it is used up.
    var activation = navigator.userActivation;
    var active = now() - gestureAt <= @ACTIVATION_MS@ && !(activation && !activation.isActive);
    handler.postMessage({ detail: event.detail, url: String(location.href), top: window === window.top,
                          active: active });
  }, true);
  // Answers: the top document of one of our pages keeps a message to the
  // answer handler waiting; its reply is a batch (text), or null once a
  // newer waiting message took over. The next one goes before the batch is
  // handed on, so answers that come meanwhile are not held up by the page.
  var answers = window.webkit.messageHandlers.@ANSWERS@, here = String(location.href);
  if (!answers || window !== window.top) return;
  if (!@PAGES@.some(function (prefix) { return here.indexOf(prefix) === 0; })) return;
  var CustomEventCtor = CustomEvent, latest = 0;
  function wait() {
    var mine = ++latest;
    answers.postMessage(null).then(function (batch) {
      if (typeof batch !== 'string') return;
      if (mine === latest) wait();
      document.dispatchEvent(new CustomEventCtor(@ANSWER_EVENT@, { detail: batch }));
    }, function () { /* the view is going */ });
  }
  wait();
  // Back from the back-forward cache: another document has waited since.
  window.addEventListener('pageshow', function (event) { if (event.persisted) wait(); });
})();
)JS";

// The result brings its own quotes and escapes, so a template must leave its placeholder unquoted.
std::string quoted(const std::string& text) { return boost::json::serialize(boost::json::value(text)); }

// An empty list gives [], which in the scripts means no handlers or no matching page.
std::string textArray(const std::vector<std::string>& texts) {
    boost::json::array list;
    for (const auto& text : texts) list.emplace_back(text);
    return boost::json::serialize(list);
}

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    // The search resumes behind the inserted value, so a value that contains its own placeholder
    // cannot loop for ever.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

// `pages` are address prefixes, compared from the first character; elsewhere the script defines
// nothing. It takes its references to JSON.stringify and the event functions when it starts, so
// replacing them later does not change how messages are sent. A body with no JSON form, such as
// undefined, travels as null.
std::string pageWorldPrelude(const std::vector<std::string>& names, const std::vector<std::string>& pages) {
    std::string source = kPrelude;
    replaceAll(source, "@NAMES@", textArray(names));
    replaceAll(source, "@PAGES@", textArray(pages));
    replaceAll(source, "@EVENT@", quoted(kEventName));
    return source;
}

std::string relaySource(const std::vector<std::string>& answerPages) {
    std::string source = kRelay;
    // The two handler names go in bare, after a dot, so they must be valid JavaScript identifiers;
    // the event names below are quoted.
    replaceAll(source, "@RELAY@", kRelayHandler);
    replaceAll(source, "@ANSWERS@", kAnswerHandler);
    replaceAll(source, "@ANSWER_EVENT@", quoted(web::kScriptAnswerEvent));
    replaceAll(source, "@PAGES@", textArray(answerPages));
    replaceAll(source, "@ACTIVATION_MS@", std::to_string(kTransientActivationMs));
    // Does not touch @ANSWER_EVENT@, whatever the order: the leading @ is part of the placeholder.
    replaceAll(source, "@EVENT@", quoted(kEventName));
    return source;
}

// Splits at the first newline: save, a newline and {"a":1} give the name save and the body
// {"a":1}. Text without a newline or with an empty name is refused. The body is handed on as text
// without being parsed, and the address and `top` come from the caller, not from the detail.
std::optional<RelayedMessage> decodeRelayed(std::string detail, std::optional<std::string> url, bool top) {
    const auto end = detail.find('\n');
    if (end == std::string::npos || end == 0) return std::nullopt;
    RelayedMessage message;
    message.name = detail.substr(0, end);
    detail.erase(0, end + 1);  // the body stays where it is: no copy of a big argument
    message.bodyJson = std::move(detail);
    message.url = std::move(url);
    message.top = top;
    return message;
}

} // namespace platform::gtk::bridge
