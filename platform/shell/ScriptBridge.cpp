/*
 * Carries calls from a page's script to native plug-ins and turns their results into script text.
 * install gives a web view the page-side layer and a message handler. Each message then goes
 * through receive, which moves it to the main thread, process, which checks the sender and decodes
 * the body, and route, which finds the plug-in and runs the action. Nothing is returned along that
 * path: answers leave through the command delegate and find the page's promise by callback id. The
 * bridge must be owned by a shared_ptr, since it hands out weak and shared pointers to itself.
 */
#include "platform/shell/ScriptBridge.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/GrantAudit.hpp"
#include "platform/shell/PackagedContent.hpp"
#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ShellCommandDelegate.hpp"
#include "platform/web/WebView.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/string.hpp>

#include <cstdint>

#include <exception>
#include <utility>

namespace platform::shell {
namespace {

using log::format;

// Kept in one piece so the page sees either all of it or none. Only
// documents at one of @PAGES@ get it: frames that may not call plug-ins have
// no promise to wait on. The callback id carries a per-document token, so ids
// never repeat across page loads; it carries nothing of the page's, so it
// stays short. A result the document does not wait for is handed to its
// frames of the same origin, which share the main frame's channel.
constexpr const char* kSource = R"JS((function () {
  'use strict';
  if (window.shell) return;
  var pages = @PAGES@, here = String(location.href);
  if (!pages.some(function (prefix) { return here.indexOf(prefix) === 0; })) return;
  var pending = Object.create(null);
  var token = Math.random().toString(36).slice(2, 10);
  var counter = 0;
  function post(message) {
    window.webkit.messageHandlers.shell.postMessage(message);
  }
  function settleInFrames(callbackId, status, message, keep) {
    for (var i = 0; i < window.frames.length; i++) {
      try {
        var inner = window.frames[i].shell;
        if (inner && inner !== shell) inner.__result(callbackId, status, message, keep);
      } catch (e) { /* a frame of another origin: none of its calls went through us */ }
    }
  }
  // Where in the page's own scripts a call was made: the first frame of the
  // stack taken at the call that is not one of the app's user scripts. A
  // rejection comes from the native answer, whose stack holds only ours.
  function pagePlace(site) {
    var frames = String(site && site.stack || '').split('\n');
    for (var i = 0; i < frames.length; i++) {
      var frame = frames[i].slice(frames[i].indexOf('@') + 1);
      var match = /^(.+):(\d+):(\d+)$/.exec(frame);
      if (match && match[1].indexOf('user-script:') !== 0) return { url: match[1], line: +match[2], column: +match[3] };
    }
    return null;
  }
  function placeAt(error, place) {
    if (!place) return;
    try {
      Object.defineProperty(error, 'sourceURL', { value: place.url, configurable: true, writable: true });
      Object.defineProperty(error, 'line', { value: place.line, configurable: true, writable: true });
      Object.defineProperty(error, 'column', { value: place.column, configurable: true, writable: true });
    } catch (e) { /* the engine's own place stays */ }
  }
  var shell = {
    call: function (service, action, args, onProgress) {
      var site = new Error();  // its stack is read only if the call is rejected
      return new Promise(function (resolve, reject) {
        if (typeof service !== 'string' || service === '' || typeof action !== 'string' || action === '') {
          reject(new TypeError('shell.call: service and action must be non-empty strings'));
          return;
        }
        if (args === undefined) args = [];
        if (!Array.isArray(args)) {
          reject(new TypeError('shell.call: args must be an array'));
          return;
        }
        if (onProgress !== undefined && typeof onProgress !== 'function') {
          reject(new TypeError('shell.call: onProgress must be a function'));
          return;
        }
        var callbackId = 'cb.' + token + '.' + (++counter);
        pending[callbackId] = { resolve: resolve, reject: reject, progress: onProgress, site: site };
        try {
          post({ callbackId: callbackId, service: service, action: action, args: args });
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
    __result: function (callbackId, status, message, keep) {
      var entry = pending[callbackId];
      if (!entry) {
        settleInFrames(callbackId, status, message, keep);
        return;
      }
      var value = message === null ? undefined : message;
      if (keep === true && status === 1) {
        // A result that leaves the call open: progress, not the answer.
        if (entry.progress) {
          try { entry.progress(value); } catch (e) { setTimeout(function () { throw e; }); }
        }
        return;
      }
      delete pending[callbackId];
      if (status === 1) { entry.resolve(value); return; }
      var error = new Error(value === undefined ? '' : typeof value === 'string' ? value : JSON.stringify(value));
      if (value !== undefined && typeof value !== 'string') error.detail = value;
      placeAt(error, pagePlace(entry.site));
      entry.reject(error);
    }
  };
  Object.defineProperty(window, 'shell', { value: Object.freeze(shell), enumerable: true });
  // Answers the engine hands over in a batch: the text of an array of
  // argument lists of __result. A page can send itself these too; it can
  // call __result as well, and either way settles only its own calls.
  document.addEventListener(@ANSWERS@, function (event) {
    if (typeof event.detail !== 'string') return;
    var batch;
    try { batch = JSON.parse(event.detail); } catch (e) { return; }
    if (!Array.isArray(batch)) return;
    for (var i = 0; i < batch.length; i++) {
      var answer = batch[i];
      if (!Array.isArray(answer)) continue;
      if (answer[0] === null) shell.emitDocumentEvent(answer[1], answer[2]);
      else shell.__result(answer[0], answer[1], answer[2], answer[3]);
    }
  }, true);
})();
)JS";

// Gives the text as a JSON string with its quotes, so it can stand as one argument or literal in
// script.
std::string quoted(std::string_view text) { return serializeJson(boost::json::string(text)); }

} // namespace

ScriptBridge::ScriptBridge(std::weak_ptr<BridgeHost> host, Settings settings)
    : host_(std::move(host)), settings_(std::move(settings)) {}

// Fills the page-side script with the allowed address prefixes and the name of the answer event,
// both as JSON that script reads as literals. With no prefixes the list is [] and the script
// returns before it defines window.shell.
std::string ScriptBridge::scriptSource(const std::vector<std::string>& pagePrefixes) {
    boost::json::array list;
    for (const auto& prefix : pagePrefixes) list.emplace_back(prefix);
    std::string source = kSource;
    auto fill = [&source](const std::string& placeholder, const std::string& value) {
        // Replaces the first occurrence only. For a placeholder that kSource does not contain,
        // find gives npos and replace throws std::out_of_range, so the names here and in the
        // script must change together.
        source.replace(source.find(placeholder), placeholder.size(), value);
    };
    fill("@PAGES@", serializeJson(list));
    fill("@ANSWERS@", quoted(web::kScriptAnswerEvent));
    return source;
}

// Turns a message body into a Call, or returns nullopt with the reason in `problem`; on success
// `problem` is left as it was. The names are checked in the order callbackId, service, action, and
// the first bad one ends the check. The Call takes the delegate with it, so it can be answered
// later.
std::optional<loopview::Call> ScriptBridge::decode(std::string_view bodyJson, std::string& problem,
                                                   std::shared_ptr<loopview::CommandDelegate> delegate,
                                                   loopview::Caller caller) {
    auto value = parseJson(bodyJson);
    if (!value) {
        problem = value.error().localizedDescription();
        return std::nullopt;
    }
    auto* object = value->if_object();
    if (!object) {
        problem = "the message is not an object";
        return std::nullopt;
    }
    std::string callbackId, service, action;
    boost::json::array arguments;
    auto text = [&](const char* name, std::string& slot) {
        const auto* member = object->if_contains(name);
        if (!member || !member->is_string() || member->get_string().empty()) {
            problem = std::string("\"") + name + "\" is missing or not a non-empty string";
            return false;
        }
        // The limit counts bytes, not characters: a name with accented letters reaches it sooner
        // than a plain one.
        if (member->get_string().size() > kMaxNameBytes) {
            problem = std::string("\"") + name + "\" is longer than " + std::to_string(kMaxNameBytes) + " bytes";
            return false;
        }
        slot = std::string(member->get_string());
        return true;
    };
    if (!text("callbackId", callbackId) || !text("service", service) || !text("action", action)) return std::nullopt;
    // Absent and null args both leave an empty list; any other value that is not an array refuses
    // the whole call.
    if (auto* args = object->if_contains("args"); args && !args->is_null()) {
        if (!args->is_array()) {
            problem = "\"args\" is not an array";
            return std::nullopt;
        }
        arguments = std::move(args->get_array());  // a big argument is not copied
    }
    return loopview::Call(std::move(service), std::move(action), std::move(arguments), std::move(callbackId),
                          std::move(delegate), std::move(caller));
}

std::string ScriptBridge::resultArguments(const std::string& callbackId, CommandStatus status,
                                          const std::optional<boost::json::value>& value, bool keepCallback) {
    // Built in place: a big value is written out once and not copied again.
    std::string arguments = quoted(callbackId);
    arguments += ", ";
    arguments += std::to_string(static_cast<int>(status));
    arguments += ", ";
    // A missing value and a JSON null are both written as null, and the page's __result hands both
    // on as undefined.
    if (value) serializeJsonTo(*value, arguments);
    else arguments += "null";
    // Left out when false: the page tests keep === true, so a missing argument makes the answer
    // final.
    if (keepCallback) arguments += ", true";
    return arguments;
}

std::string ScriptBridge::resultScript(const std::string& callbackId, CommandStatus status,
                                       const std::optional<boost::json::value>& value, bool keepCallback) {
    return std::string(web::kScriptAnswerFunction) + "(" + resultArguments(callbackId, status, value, keepCallback) +
           ");";
}

// The text becomes a JSON string value first, so both overloads write it the same way.
// keepCallback is false here, so an answer made this way settles the call.
std::string ScriptBridge::resultScript(const std::string& callbackId, CommandStatus status,
                                       const std::optional<std::string>& message) {
    return resultScript(callbackId, status,
                        message ? std::optional<boost::json::value>(boost::json::string(*message)) : std::nullopt, false);
}

namespace {

// Reads a JSON text without building it, keeping the text of the top-level
// "callbackId" member. Boost.JSON's parser keeps its own stack, so depth costs
// no recursion here.
class CallbackIdReader {
public:
    // basic_parser takes these limits from its handler. The largest std::size_t is beyond what a
    // message can reach, so size alone does not stop the search for the id.
    static constexpr std::size_t max_object_size = std::size_t(-1);
    static constexpr std::size_t max_array_size = std::size_t(-1);
    static constexpr std::size_t max_key_size = std::size_t(-1);
    static constexpr std::size_t max_string_size = std::size_t(-1);

    // Stays absent unless a top-level callbackId holds a string. If the member is repeated, the
    // last string wins.
    std::optional<std::string> id;

    bool on_document_begin(boost::json::error_code&) { return true; }
    bool on_document_end(boost::json::error_code&) { return true; }
    bool on_array_begin(boost::json::error_code&) { return open(); }
    bool on_array_end(std::size_t, boost::json::error_code&) { return close(); }
    bool on_object_begin(boost::json::error_code&) { return open(); }
    bool on_object_end(std::size_t, boost::json::error_code&) { return close(); }
    // A string may arrive in several parts, so they are collected until on_string delivers the
    // last one.
    bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        if (readingId_) text_.append(s.data(), s.size());
        return true;
    }
    bool on_string(boost::json::string_view s, std::size_t n, boost::json::error_code& ec) {
        on_string_part(s, n, ec);
        if (readingId_) id = std::move(text_);
        return value();
    }
    bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
        // Keys can come in parts too. Collecting stops once key_ is longer than the 10 characters
        // of callbackId, so a long key does not pile up. The test is <= because at exactly 10 a
        // further part must still count: callbackId followed by X becomes 11 characters and does
        // not match.
        if (depth_ == 1 && key_.size() <= kName.size()) key_.append(s.data(), s.size());
        return true;
    }
    bool on_key(boost::json::string_view s, std::size_t n, boost::json::error_code& ec) {
        on_key_part(s, n, ec);
        // At depth 1 the key belongs to the outermost object, so a callbackId nested inside args
        // is not taken for the call's own.
        readingId_ = depth_ == 1 && key_ == kName;
        key_.clear();
        text_.clear();
        return true;
    }
    bool on_number_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_int64(std::int64_t, boost::json::string_view, boost::json::error_code&) { return value(); }
    bool on_uint64(std::uint64_t, boost::json::string_view, boost::json::error_code&) { return value(); }
    bool on_double(double, boost::json::string_view, boost::json::error_code&) { return value(); }
    bool on_bool(bool, boost::json::error_code&) { return value(); }
    bool on_null(boost::json::error_code&) { return value(); }
    bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
    bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

private:
    static constexpr std::string_view kName = "callbackId";
    bool open() {
        // An object or array is no text id. Without this reset, {"callbackId": ["x"]} would take
        // the x inside the array for the id.
        readingId_ = false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    // Whatever scalar followed the key, the member ends with it, so strings that come later are
    // not collected as the id.
    bool value() {
        readingId_ = false;
        return true;
    }

    std::size_t depth_ = 0;
    bool readingId_ = false;
    std::string key_, text_;
};

} // namespace

// Finds the id of a message that decode refused, so that the call can still be rejected in the
// page instead of staying pending.
std::optional<std::string> ScriptBridge::callbackIdOf(std::string_view bodyJson) {
    boost::json::parse_options options;
    // Boost.JSON's default depth limit would stop the reader before an id that comes after deeply
    // nested args.
    options.max_depth = std::size_t(-1);
    boost::json::basic_parser<CallbackIdReader> parser(options);
    boost::json::error_code ec;
    // The error code is not looked at, so an id read before the text breaks is still returned:
    // {"callbackId":"cb.k.1","args":[} gives cb.k.1.
    parser.write_some(false, bodyJson.data(), bodyJson.size(), ec);
    auto& id = parser.handler().id;
    // decode refuses an empty id too; here it counts as no id, so nobody is answered under it.
    if (id && id->empty()) return std::nullopt;
    return std::move(id);
}

namespace {

bool sameOrigin(const Url& a, const Url& b) {
    auto origin = a.origin();
    // An origin must be present: without the first test, two addresses that have none would
    // compare equal.
    return origin && origin == b.origin();
}

std::optional<std::string> textOf(const std::optional<Url>& url) {
    return url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
}

// The result points into `text` and is valid only while that string lives. A temporary passed
// inside a format call lasts to the end of that full expression, which covers the formatting.
std::optional<std::string_view> view(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

} // namespace

std::vector<std::string> ScriptBridge::pagePrefixes() const {
    std::vector<std::string> prefixes;
    if (auto packaged = Url::urlWithString("file://" + packagedContentDirectory(settings_.resourceDirectory) + "/"))
        prefixes.push_back(packaged->absoluteString());
    const auto& start = settings_.startPageURL;
    auto url = start ? Url::urlWithString(*start) : std::nullopt;
    // A start page outside the HTTP family adds no prefix of its own; if it is packaged content,
    // the prefix above already covers it.
    auto origin = url && url->isHttpFamily() ? url->origin() : std::nullopt;
    // As the engine writes a document's address: the default port left out.
    if (origin && settings_.configuration.allowsScriptAccessFrom(url->absoluteString()))
        prefixes.push_back(*origin + "/");
    return prefixes;
}

void ScriptBridge::install(web::WebView& view) {
    // Worked out once, so the view's message pages and the injected script get the same list.
    const auto prefixes = pagePrefixes();
    view.setScriptMessagePages(prefixes);
    view.addUserScriptAtDocumentStart(scriptSource(prefixes));
    // The handler is given to the view, so a strong pointer to the view inside it could keep the
    // view alive through itself. A message that arrives after the bridge or the view has gone is
    // dropped.
    std::weak_ptr<ScriptBridge> weakBridge = weak_from_this();
    std::weak_ptr<web::WebView> weakView = std::static_pointer_cast<web::WebView>(view.shared_from_this());
    view.addScriptMessageHandler(kScriptMessageHandlerName, [weakBridge, weakView](const web::ScriptMessage& message) {
        auto bridge = weakBridge.lock();
        auto sender = weakView.lock();
        if (bridge && sender) bridge->receive(*sender, message);
    });
}

// Plug-ins answer the app's own pages only: the origin the start page was
// loaded from (the local server's), when the configuration allows it, or the
// packaged content. Any other loopback port is some other program's.
bool ScriptBridge::allowsOrigin(const std::optional<Url>& url) const {
    if (!url) return false;
    auto text = url->absoluteString();
    // process asks up to three times for one message, so answers are remembered by full address.
    // An entry is returned without a new decision, which means that what decideOrigin reads must
    // not change while entries are kept.
    for (const auto& [address, allowed] : originAnswers_)
        if (address == text) return allowed;
    const bool allowed = decideOrigin(*url);
    // Makes room before adding, so the list does not grow past kOriginAnswersKept. The entry
    // dropped is the one added first, not the one used least, as a hit does not move its entry.
    if (originAnswers_.size() == kOriginAnswersKept) originAnswers_.erase(originAnswers_.begin());
    originAnswers_.emplace_back(std::move(text), allowed);
    return allowed;
}

bool ScriptBridge::decideOrigin(const Url& url) const {
    if (isPackagedContentURL(settings_.resourceDirectory, url)) return true;
    const auto& start = settings_.startPageURL;
    auto startURL = start ? Url::urlWithString(*start) : std::nullopt;
    return startURL && sameOrigin(*startURL, url) && settings_.configuration.allowsScriptAccessFrom(url.absoluteString());
}

void ScriptBridge::receive(web::WebView& sender, const web::ScriptMessage& message) {
    // On the main thread the message is handled before receive returns; from any other thread it
    // is queued and handled later.
    if (dispatch::MainQueue::shared().isMainThread()) {
        process(sender, message);
        return;
    }
    std::weak_ptr<web::WebView> weakView = std::static_pointer_cast<web::WebView>(sender.shared_from_this());
    // The task holds the bridge strongly and has its own copy of the message, as both must last
    // until the queue runs it. The view is held weakly: if it has gone by then, the message is
    // dropped.
    dispatch::MainQueue::shared().async([self = shared_from_this(), weakView, message] {
        if (auto view = weakView.lock()) self->process(*view, message);
    });
}

// Runs the checks in a fixed order: the view must be the main one, the page it shows and the
// document that sent must be allowed, and the body must be well formed with an id not in use. Only
// a call that passes them all reaches route.
void ScriptBridge::process(web::WebView& sender, const web::ScriptMessage& message) {
    auto host = host_.lock();
    if (!host || !host->isMainWebView(sender)) {
        // Logged without an answer: the body has not been read yet, so no callback id is known.
        log::systemRepeated("bridge: not the main web view",
                            "Refused a script message: it does not come from the main web view.");
        return;
    }
    const auto& delegate = settings_.commandDelegate;
    std::string problem;
    // Decoded before the origin checks so that a refusal below can name the call it rejects. A
    // failure stays in `problem` and is reported only once the document has passed those checks.
    auto call = decode(message.bodyJson, problem, delegate,
                       loopview::Caller{message.frameURL ? message.frameURL->absoluteString() : std::string(),
                                        message.isMainFrame, message.userActivation});
    // When decoding failed, the body is searched for the id alone. If that finds none, the refusal
    // is logged and nobody is answered.
    const auto callbackId = call ? std::optional<std::string>(call->callbackId()) : callbackIdOf(message.bodyJson);
    // Answers are evaluated in the page the view shows now; only our own
    // pages have a layer to settle them, and no other page hears of them.
    const bool answerable = delegate && callbackId && allowsOrigin(sender.URL());
    // A page can send these as fast as it likes: each kind is held back
    // after the first few (log::systemRepeated).
    auto refuse = [&](std::string_view kind, const std::string& line, const std::string& answer) {
        log::systemRepeated(kind, line);
        if (answerable) delegate->reject(*callbackId, answer);
    };

    const auto& current = sender.URL();
    // Writes to the log directly: an address that fails here has made answerable false as well, so
    // refuse would have nobody to answer.
    if (!allowsOrigin(current)) {
        log::systemRepeated("bridge: origin",
                            format("Refused a script message from the origin of %@.", {view(textOf(current))}));
        return;
    }
    // The sending document as it was when it sent: by now the view may show
    // another page, and a page that was leaving may have sent on its way out.
    if (!allowsOrigin(message.frameURL)) {
        // The page shown now has passed its check, so a rejection can go to it. If it does not
        // know the id, its script offers the answer to its frames of the same origin.
        const auto sentFrom = textOf(message.frameURL);
        refuse("bridge: document",
               format(message.isMainFrame ? "Refused a script message from a page at %@."
                                          : "Refused a script message from a frame at %@.",
                      {view(sentFrom)}),
               "Refused: this document may not call plug-ins.");
        return;
    }
    if (!call) {
        refuse("bridge: malformed", format("Refused a malformed script message: %@", {problem}), "Malformed call: " + problem);
        return;
    }
    // Answers find their call by id alone, so two waiting calls under one id could not be told
    // apart.
    if (delegate && delegate->isAwaiting(call->callbackId())) {
        refuse("bridge: callback id in use",
               format("Refused a script message reusing the callback id %@ of a call still waiting for its result.",
                      {call->callbackId()}),
               "Refused: the callback id is in use by a call still waiting for its result.");
        return;
    }
    route(*call);
}

namespace {

// The rejection of a call to a service nothing serves, with what would serve it.
std::string noPluginText(const ShellConfiguration& configuration, const std::string& service) {
    // The cases below are tried in order: a service that is mapped but whose class is not there, a
    // configuration that fell back to defaults, one without a plug-in map, and last a map that
    // lacks the service.
    const std::string head = format("No plug-in serves \"%@\"", {service});
    if (auto mapped = configuration.plugins.find(service); mapped != configuration.plugins.end())
        return head + format(": its class \"%@\" is not in this program (compile the plug-in's source into the app).",
                             {mapped->second});
    // A registered class named after the service is the likely one.
    std::string candidate = "<plug-in class>";
    // An exact name wins and ends the search, even over a longer one found before it: for Camera,
    // the names CameraPlugin and then Camera give Camera.
    for (const auto& name : PluginRegistry::shared().names()) {
        if (name == service) {
            candidate = name;
            break;
        }
        // rfind at position 0 tests whether the name begins with the service. The leading < shows
        // that the placeholder is still there, so the first such name is kept and later ones do
        // not replace it.
        if (name.rfind(service, 0) == 0 && candidate.front() == '<') candidate = name;
    }
    if (configuration.usingDefaults)
        return head + format(": without a readable config.json (one that does not parse is said at launch) plug-ins "
                             "answer to their class names; its \"plugins\": {\"%@\": \"%@\"} offers it.",
                             {service, candidate});
    if (configuration.pluginsByClassName)
        return head + format(": without \"plugins\" in config.json plug-ins answer to their class names; add "
                             "\"plugins\": {\"%@\": \"%@\"} to offer it.",
                             {service, candidate});
    return head + format(". Add \"%@\": \"%@\" to \"plugins\" in config.json to offer it.", {service, candidate});
}

} // namespace

void ScriptBridge::route(const loopview::Call& call) {
    // Held until route returns, so the host cannot go while the action runs.
    auto host = host_.lock();
    if (!host) return;
    const auto& delegate = settings_.commandDelegate;
    // The log and the page's rejection get the same text, so a developer reads the same
    // explanation in both places.
    auto refuse = [&](std::string_view kind, const std::string& text) {
        log::systemRepeated(kind, text);
        if (delegate) delegate->reject(call.callbackId(), text);
    };
    const auto& configuration = settings_.configuration;
    const auto grant = configuration.permissions.decideCall(call.service(), call.action());
    // A service nothing maps is said as such, granted or not; a refused one
    // is not even made.
    if (!grant.allowed && configuration.plugins.count(call.service())) {
        GrantAudit::shared().note(grant);
        log::systemRepeated("grants: refused", "Refused " + grant.asked + ": " + grant.message);
        if (delegate) delegate->reject(call.callbackId(), grant.message);
        return;
    }
    auto plugin = host->pluginForService(call.service());
    if (!plugin) {
        refuse("bridge: no plug-in", noPluginText(settings_.configuration, call.service()));
        return;
    }
    // Names are compared exactly and the first match runs, after which route returns from inside
    // the loop.
    for (const auto& [name, action] : plugin->actions()) {
        if (name != call.action()) continue;
        // On this path the grant is noted only once the action is found, so a call that names an
        // unknown action is not recorded as used.
        GrantAudit::shared().note(grant);
        // Must come before the action, which may answer before it returns. process also relies on
        // it, through isAwaiting, to notice an id that is in use.
        if (delegate) delegate->expectResult(call.callbackId());
        try {
            action(*plugin, call);
        } catch (const std::exception& e) {
            // An exception becomes a rejection, so the page's promise does not stay pending. If
            // the action had already given a final answer, this later one is dropped.
            const std::string text =
                format("The action \"%@\" of \"%@\" failed: %@", {call.action(), call.service(), e.what()});
            log::system(text);
            call.reject(text);
        }
        return;
    }
    // Reached when the loop found no match: the plug-in was made but does not list this action.
    refuse("bridge: no action", format("The plug-in \"%@\" has no action \"%@\".", {call.service(), call.action()}));
}

} // namespace platform::shell
