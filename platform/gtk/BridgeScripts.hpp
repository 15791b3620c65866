#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::gtk {

// Scripts that carry page messages to the native side with an address the
// page cannot forge.
//
// WebKitGTK's script-message signal says nothing about the sending frame, so
// no handler is registered in the page's own world. The page world gets
// stand-ins, window.webkit.messageHandlers.<name>.postMessage(body), that
// dispatch a DOM event with the message as text; a script in a world of our
// own relays it to the one real handler with that frame's location and
// whether it is the top frame.
namespace bridge {

inline constexpr const char* kWorld = "loopview";
inline constexpr const char* kRelayHandler = "relay";
inline constexpr const char* kEventName = "loopview:message";
// The reply-capable handler of our world that answers go back through
// (ScriptAnswerChannel.hpp).
inline constexpr const char* kAnswerHandler = "answers";
// Internal message name of the console reports (ConsoleScript.hpp); never a
// handler of the model.
inline constexpr const char* kConsoleName = "loopview:console";

// Page world: the stand-in handlers for `names` in documents whose address
// starts with one of `pages` (none elsewhere).
std::string pageWorldPrelude(const std::vector<std::string>& names, const std::vector<std::string>& pages);

// How long a user's gesture counts for a call made after it: WebKit's
// transient activation, as browsers hold it.
inline constexpr int kTransientActivationMs = 5000;

// Our world: listens for the page's events and posts {detail, url, top,
// active} to kRelayHandler (active: a trusted user gesture in the document
// within kTransientActivationMs, its activation not used up). In a top
// document whose address starts with one of `answerPages`, when
// kAnswerHandler is registered, it also waits for answers there and hands
// each batch to the page as a web::kScriptAnswerEvent event.
std::string relaySource(const std::vector<std::string>& answerPages = {});

// One message as the relay posts it, {detail, url, top, active}: the detail is the
// handler's name, a line break, then the body as JSON text (a name never
// holds a line break, JSON text without indentation none outside its
// strings). The page's part, the detail, is checked for shape only; the body
// is read once, by whoever handles the name.
struct RelayedMessage {
    std::string name;
    std::string bodyJson;
    std::optional<std::string> url;  // the sending document's address when it sent
    bool top = false;
    bool active = false;             // it had a user gesture's transient activation
};
// The relay's post from its members (url when it is text), or nullopt when
// the detail is not of that shape.
std::optional<RelayedMessage> decodeRelayed(std::string detail, std::optional<std::string> url, bool top);

} // namespace bridge
} // namespace platform::gtk
