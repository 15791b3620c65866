#pragma once

#include <boost/beast/http/message.hpp>

#include <optional>
#include <string>
#include <string_view>

// What a client-side router's build and a folder's relative links ask of the
// server beyond plain files: a page reloaded at one of the app's own routes
// (/about) must get the app's page back, not a 404, and a folder asked for
// without its slash must move to it, so its relative addresses resolve
// inside it. Pure rules; DirectoryHandler applies them.
namespace platform::http {

using RequestHead = boost::beast::http::request_header<>;

// The opt-ins of a directory handler; all off gives the plain answers.
struct ServingRules {
    // A file of the folder (relative, "index.html") answered with 200 and
    // "no-cache" for a navigation to a path that names nothing; empty: none.
    std::string fallback;
    // A folder asked for without its trailing slash answers 301 to the slashed path.
    bool folderRedirects = false;
};

// Whether a request is a page's navigation rather than a script's or a
// style's fetch: its Accept names text/html (not with q=0), or the last
// segment of its decoded path has no extension (".name" counts as none).
bool isNavigationRequest(const RequestHead& request, std::string_view decodedPath);

// The Location of the redirect to a folder's slashed address: the target's
// path (as sent, still encoded, with one leading slash however many it had,
// so it never names another host) with "/" added, then its query. Absent when
// the path already ends in "/" or the target is not a URL path.
std::optional<std::string> slashedFolderLocation(std::string_view target);

// The fallback's name made relative and checked: absent when it would name
// the folder itself or leave it ("..", an absolute path).
std::optional<std::string> fallbackFileName(std::string_view configured);

} // namespace platform::http
