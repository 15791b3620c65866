/*
 * Builds the JavaScript that reports a page's console calls and errors to the native side.
 * pageWorldSource copies the template and fills its two placeholders with names from
 * BridgeScripts.hpp, which the relay and the native side share. In the page, the script wraps five
 * console methods and adds capturing listeners for errors, policy violations and unhandled
 * rejections. Each of these paths ends in send(), which dispatches one DOM event on the document;
 * a wrapped console method then still calls the original one.
 */
#include "platform/gtk/ConsoleScript.hpp"

#include "platform/gtk/BridgeScripts.hpp"

#include <boost/json/serialize.hpp>
#include <boost/json/value.hpp>

namespace platform::gtk::console {
namespace {

// Placeholders: @EVENT@, @CONSOLE_NAME@. Everything the reports use is taken
// before the page's own scripts run, so a page cannot turn them against us;
// it can only silence its own lines.
constexpr const char* kSource = R"JS((function () {
  'use strict';
  if (window !== window.top) return;
  var eventName = @EVENT@, consoleName = @CONSOLE_NAME@;
  var CustomEventCtor = window.CustomEvent, dispatch = EventTarget.prototype.dispatchEvent;
  var listen = EventTarget.prototype.addEventListener, stringify = JSON.stringify, doc = document;
  var ErrorCtor = window.Error, ErrorEventCtor = window.ErrorEvent, ScriptElement = window.HTMLScriptElement;
  var toText = String, push = Array.prototype.push, join = Array.prototype.join;
  var apply = Function.prototype.call.bind(Function.prototype.apply);
  function wellFormed(text) {
    text = toText(text);
    return typeof text.toWellFormed === 'function' ? text.toWellFormed() : text;
  }
  function send(level, text, source, line, column) {
    try {
      var body = { level: level, text: wellFormed(text) };
      if (source) body.source = wellFormed(source);
      if (typeof line === 'number' && line > 0) body.line = line;
      if (typeof column === 'number' && column > 0) body.column = column;
      dispatch.call(doc, new CustomEventCtor(eventName, { detail: consoleName + '\n' + stringify(body) }));
    } catch (e) { /* reporting never breaks the page */ }
  }
  function describe(value) {
    if (typeof value === 'string') return value;
    if (value instanceof ErrorCtor) return toText(value);
    try {
      var json = stringify(value);
      if (json !== undefined && typeof value === 'object' && value !== null) return json;
    } catch (e) { /* cyclic or hostile: its text form below */ }
    return toText(value);
  }
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      try {
        var parts = [];
        for (var i = 0; i < arguments.length; i++) push.call(parts, describe(arguments[i]));
        send(level, join.call(parts, ' '));
      } catch (e) { /* logging never breaks the page */ }
      return apply(original, console, arguments);
    };
  });
  // Uncaught exceptions reach the window; a script that fails to load fires a
  // non-bubbling error at its element, which only a capturing listener sees.
  listen.call(window, 'error', function (event) {
    try {
      var target = event.target;
      if (ScriptElement && target instanceof ScriptElement) {
        if (target.src) send('error', 'Failed to load a script', target.src);
      } else if (event instanceof ErrorEventCtor) {
        var message = toText(event.message);
        send('error', message.indexOf('Uncaught') === 0 ? message : 'Uncaught ' + message,
             event.filename, event.lineno, event.colno);
      }
    } catch (e) { /* reporting never breaks the page */ }
  }, true);
  // What a Content-Security-Policy refused: the engine tells only its own
  // console, so a person reading the app's output would not learn why a
  // script or a style did nothing.
  listen.call(window, 'securitypolicyviolation', function (event) {
    try {
      send('error', 'Refused by the Content-Security-Policy (' + toText(event.effectiveDirective) + '): ' +
           toText(event.blockedURI || 'inline'), event.sourceFile, event.lineNumber, event.columnNumber);
    } catch (e) { /* reporting never breaks the page */ }
  }, true);
  listen.call(window, 'unhandledrejection', function (event) {
    try {
      var reason = event.reason, isError = reason instanceof ErrorCtor;
      send('error', 'Unhandled promise rejection: ' + describe(reason),
           isError ? reason.sourceURL : undefined, isError ? reason.line : undefined,
           isError ? reason.column : undefined);
    } catch (e) { /* reporting never breaks the page */ }
  }, true);
})();
)JS";

// The result is JSON text with its own quotation marks and escapes, which makes it a complete
// JavaScript string literal. The template therefore puts no quotes around its placeholders:
// loopview:message ends up as var eventName = "loopview:message".
std::string quoted(const char* text) { return boost::json::serialize(boost::json::value(text)); }

// Works in place, and leaves the text alone when the placeholder does not occur. The placeholder
// must not be empty, since an empty one matches at every position and the loop would not end.
void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
    // The search resumes behind the inserted value, so a value that contains the placeholder is
    // not expanded again. For @EVENT@ (7 characters) and a quoted value of 18, the text grows by
    // 11 and the search goes on 18 characters after the match.
    for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
        text.replace(at, placeholder.size(), value);
}

} // namespace

// For console.log('a', {b: 1}) the finished script joins the described arguments to the text a
// {"b":1} and sends it with level log. Source, line and column are left out there; error reports
// carry them when the source is not empty and the numbers are above zero.
std::string pageWorldSource() {
    std::string source = kSource;
    replaceAll(source, "@EVENT@", quoted(bridge::kEventName));
    // This name becomes the first line of the event's detail, before the JSON body, where
    // decodeRelayed expects the handler's name; it must not contain a line break.
    replaceAll(source, "@CONSOLE_NAME@", quoted(bridge::kConsoleName));
    return source;
}

} // namespace platform::gtk::console
