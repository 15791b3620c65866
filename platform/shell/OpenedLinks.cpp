/*
 * Decides which items the desktop may open with the app and carries them to the page. Callers
 * first pass a raw item through acceptedOpenItem, which checks it against the app's rules, and
 * hand what it returns to OpenedLinks::open. There an item is fired at the page at once or put in
 * waiting_. The weak view_ is the switch between the two: pageLoaded sets it and empties the queue
 * in arrival order, while pageLoading and viewGone clear it and leave the queue as it is.
 */
#include "platform/shell/OpenedLinks.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Url.hpp"
#include "platform/shell/ScriptBridge.hpp"
#include "platform/web/WebView.hpp"

#include <boost/json/object.hpp>
#include <boost/json/string.hpp>
#include <boost/url/url.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace platform::shell {
namespace {

constexpr std::size_t kMaxSchemeLength = 64;
// Longer than any link a desktop hands over; the page gets no more.
constexpr std::size_t kMaxItemLength = 8192;
// Serves both as the head of the log line and as its repeat key, so ignored items are held back
// together whatever the reason for each.
constexpr const char* kIgnoredKind = "Ignored an item opened with the app";

std::string lowered(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for a negative char, which
    // a byte of non-ASCII text can be.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void ignore(std::string_view item, const std::string& why) {
    // Only the start of the item: it is outside input of any length.
    std::string shown(item.substr(0, 200));
    if (item.size() > shown.size()) shown += "...";
    log::systemRepeated(kIgnoredKind, log::format(std::string(kIgnoredKind) + " (%@): %@", {shown, why}));
}

std::optional<std::string> acceptedFile(std::string_view item, const std::string& path) {
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        ignore(item, "no such file");
        return std::nullopt;
    }
    boost::urls::url url("file://");
    url.set_path(path);
    return std::string(url.buffer());
}

std::string schemeList(const LinkRules& rules) {
    std::string list;
    for (const auto& scheme : rules.schemes) list += (list.empty() ? "" : ", ") + scheme;
    return list.empty() ? "none" : list;
}

} // namespace

bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || scheme.size() > kMaxSchemeLength || !isAsciiLetter(scheme.front())) return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

bool isValidMediaType(std::string_view type) {
    // Splits at the first slash. A second one lands in the subtype, where it is not an allowed
    // character, so a/b/c fails; a/ fails because its subtype is empty.
    const auto slash = type.find('/');
    if (slash == std::string_view::npos || type.size() > 255) return false;
    auto part = [](std::string_view text) {
        return !text.empty() && std::isalnum(static_cast<unsigned char>(text.front())) &&
               std::all_of(text.begin(), text.end(), [](char c) {
                   return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
               });
    };
    return part(type.substr(0, slash)) && part(type.substr(slash + 1));
}

bool isReservedScheme(std::string_view scheme) {
    static const char* const reserved[] = {"http", "https", "file", "data", "javascript", "about", "blob", "ftp", "ws", "wss"};
    const std::string name = lowered(scheme);
    return std::any_of(std::begin(reserved), std::end(reserved), [&](const char* r) { return name == r; });
}

std::optional<std::string> acceptedOpenItem(std::string_view item, const LinkRules& rules) {
    if (item.size() > kMaxItemLength) {
        ignore(item, "longer than 8192 characters");
        return std::nullopt;
    }
    // Plain paths are dealt with before URL parsing, as they have no scheme and would be refused
    // below.
    if (item.starts_with("/")) {
        if (rules.acceptsFiles()) return acceptedFile(item, std::string(item));
        ignore(item, "the app opens no files (its app section names no mimeTypes)");
        return std::nullopt;
    }
    auto url = Url::urlWithString(item);
    auto scheme = url ? url->scheme() : std::nullopt;
    if (!scheme) {
        ignore(item, "neither a URL nor an absolute path");
        return std::nullopt;
    }
    if (url->isFile()) {
        if (!rules.acceptsFiles()) {
            ignore(item, "the app opens no files (its app section names no mimeTypes)");
            return std::nullopt;
        }
        if (url->host() && *url->host() != "localhost") {
            ignore(item, "a file on another host");
            return std::nullopt;
        }
        return acceptedFile(item, url->path());
    }
    // The rules hold lower-case schemes, so the item's is lowered to compare: MyApp:x matches
    // myapp. The item itself is returned with its case unchanged.
    const std::string name = lowered(*scheme);
    if (std::find(rules.schemes.begin(), rules.schemes.end(), name) == rules.schemes.end()) {
        ignore(item, "not one of the app's schemes (" + schemeList(rules) + ")");
        return std::nullopt;
    }
    return std::string(item);
}

OpenedLinks& OpenedLinks::shared() {
    static OpenedLinks links;
    return links;
}

void OpenedLinks::open(const std::vector<std::string>& urls) {
    // Locked once for the whole list, so the view cannot go between two items.
    auto view = view_.lock();
    for (const auto& url : urls) {
        if (view) {
            fire(*view, url);
            continue;
        }
        // The earliest items are kept: with 64 waiting, the 65th is logged and dropped. The loop
        // goes on, so each further item gets its own call to the log.
        if (waiting_.size() >= kMaxWaiting) {
            log::systemRepeated("Dropped an item opened with the app",
                                log::format("Dropped an item opened with the app (%@): %@ wait for the page already.",
                                            {url.substr(0, 200), std::to_string(kMaxWaiting)}));
            continue;
        }
        waiting_.push_back(url);
    }
}

void OpenedLinks::pageLoading() { view_.reset(); }

void OpenedLinks::pageLoaded(const std::shared_ptr<web::WebView>& view) {
    view_ = view;
    if (!view) return;
    while (!waiting_.empty()) {
        // Taken off the queue before it is fired, so a call back into this object does not find
        // the same item still waiting.
        const std::string url = std::move(waiting_.front());
        waiting_.pop_front();
        fire(*view, url);
    }
}

void OpenedLinks::viewGone() { view_.reset(); }

std::string openUrlEventScript(const std::string& url) {
    boost::json::object detail{{"url", url}};
    // Only a file: URL gets the path member; for other links the page sees url alone.
    if (auto parsed = Url::urlWithString(url); parsed && parsed->isFile()) detail["path"] = parsed->path();
    // Both as JSON, so no name or text can end the string or the statement.
    return std::string(kDocumentEventFunction) + "(" + serializeJson(boost::json::string("openurl")) + ", " +
           serializeJson(detail) + ");";
}

void OpenedLinks::fire(web::WebView& view, const std::string& url) {
    view.evaluateJavaScript(openUrlEventScript(url), [](std::optional<boost::json::value>, std::optional<Error> error) {
        if (error) log::system(log::format("Could not fire the document event openurl: %@", {error->localizedDescription()}));
    });
}

} // namespace platform::shell
