#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::web {
class WebView;
}

namespace platform::shell {

// A URL scheme as RFC 3986 writes one: a letter, then letters, digits, "+",
// "-" and "."; at most 64 characters here.
bool isValidScheme(std::string_view scheme);
// Schemes an app may not take over: the web's own and the page's (http,
// https, file, data, javascript, about, blob, ftp, ws, wss), in any case.
bool isReservedScheme(std::string_view scheme);

// A media type as a desktop entry's MimeType names one: type/subtype, each
// of letters, digits and !#$&^_.+- (RFC 6838), starting with a letter or digit.
bool isValidMediaType(std::string_view type);

// What the desktop may hand the app: links of its URL schemes (lower case,
// each valid and not reserved) and, when it declares file types, files.
struct LinkRules {
    std::vector<std::string> schemes;
    std::vector<std::string> mimeTypes;
    bool acceptsFiles() const { return !mimeTypes.empty(); }
};

// An item a launch names or a later launch hands over: a URL of one of the
// app's schemes comes back as it is; a file (an absolute path or a file:
// URL) as a file: URL when the app declares file types and it names a regular
// file. Anything else is nullopt, after one line that says why (a later
// launch can send any number: the line is held back when they repeat).
std::optional<std::string> acceptedOpenItem(std::string_view item, const LinkRules& rules);

// What the desktop opened with the app, on its way to the main web view's
// page as the document event "openurl" ({url}; a file also with {path}). An
// item comes at once when the page has finished loading, else once it has:
// the launch's own items reach the first page, a link that arrives during a
// reload the page after it. Main thread only.
class OpenedLinks {
public:
    // Items that wait for a page; later ones are dropped with a line.
    static constexpr std::size_t kMaxWaiting = 64;

    static OpenedLinks& shared();

    // Items already accepted (acceptedOpenItem).
    void open(const std::vector<std::string>& urls);
    // The shell's account of the main web view: a load started (events wait),
    // a load finished (what waits goes to the page).
    void pageLoading();
    void pageLoaded(const std::shared_ptr<web::WebView>& view);
    // The main web view is gone: what waits stays for the next one.
    void viewGone();

    std::size_t waiting() const { return waiting_.size(); }

private:
    void fire(web::WebView& view, const std::string& url);

    std::weak_ptr<web::WebView> view_;  // set while its page has finished loading
    std::deque<std::string> waiting_;
};

// The document event's script for `url` (exposed for tests).
std::string openUrlEventScript(const std::string& url);

} // namespace platform::shell
