/*
 * Turns the text of an address pattern into parts that can be compared, and tests addresses
 * against them. Parsing and matching both reduce a path through comparablePath and lower-case the
 * scheme and host, so the two sides are always compared in the same form. A pattern comes into
 * being only through parse, which returns an error for text it can't represent. An address that
 * can't be reduced to that form matches nothing.
 */
#include "platform/shell/UrlPattern.hpp"

#include <boost/url/url_view.hpp>

#include <algorithm>
#include <cctype>
#include <vector>

namespace platform::shell {
namespace {

constexpr const char* kDomain = "UrlPattern";

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

Error invalid(std::string_view text, const std::string& why) {
    return Error(kDomain, 1, "\"" + std::string(text) + "\" " + why);
}

} // namespace

// Dot segments are resolved with a stack: "/files/../secret" pushes "files", pops it, then gives
// "/secret". A ".." with nothing left to pop is dropped.
std::optional<std::string> comparablePath(const Url& url) {
    // Resolved here on the decoded segments: Boost.URL's normalize_path also
    // decodes "%2F", which would turn one segment into two.
    const boost::urls::url_view parsed = url.underlying();
    std::vector<std::string> segments;
    bool endsInFolder = false;
    auto encoded = parsed.encoded_segments().begin();
    for (const auto& segment : parsed.segments()) {
        // The raw segment must advance in step with the decoded one, because comparing the two
        // reveals a dot segment that was written encoded.
        const std::string_view raw = *encoded++;
        // An encoded "/" or "\" inside a segment reads as a separator to some
        // servers; an encoded "." or ".." as a dot segment to some, not to others.
        if (segment.find_first_of("/\\") != std::string::npos) return std::nullopt;
        const bool dot = segment == "." || segment == "..";
        if (dot && raw != segment) return std::nullopt;
        endsInFolder = dot;
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!dot) {
            segments.push_back(segment);
        }
    }
    std::string path;
    for (const auto& segment : segments) path += "/" + segment;
    // A path ending in a dot segment names a folder, so "/files/a/.." becomes "/files/" and still
    // falls under that prefix. An empty path becomes "/".
    if (endsInFolder || path.empty()) path += "/";
    return path;
}

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
    auto url = Url::urlWithString(text);
    if (!url || !url->scheme()) return invalid(text, "is not an absolute address");
    if (!url->isHttpFamily()) return invalid(text, "is not an http or https address");
    const auto& parsed = url->underlying();
    if (parsed.has_userinfo() || parsed.has_query() || parsed.has_fragment())
        return invalid(text, "holds a user, a query or a fragment");
    auto host = url->host();
    if (!host) return invalid(text, "names no host");
    // Refused before effectivePort() is dereferenced below.
    if (url->underlying().has_port() && !url->port()) return invalid(text, "has no valid port");

    UrlPattern pattern;
    pattern.text_ = std::string(text);
    pattern.scheme_ = lowercased(*url->scheme());
    pattern.host_ = lowercased(*host);
    if (pattern.host_.rfind("*.", 0) == 0) {
        pattern.subdomains_ = true;
        pattern.host_.erase(0, 2);
    }
    if (pattern.host_.empty() || pattern.host_.find('*') != std::string::npos)
        return invalid(text, "has a \"*\" in its host other than a leading \"*.\"");
    pattern.port_ = *url->effectivePort();

    auto path = comparablePath(*url);
    if (!path) return invalid(text, "has an encoded separator in its path");
    if (path->size() >= 2 && path->compare(path->size() - 2, 2, "/*") == 0) {
        pattern.prefix_ = true;
        path->pop_back();
    }
    if (path->find('*') != std::string::npos) return invalid(text, "has a \"*\" in its path other than a final \"/*\"");
    pattern.path_ = std::move(*path);
    return pattern;
}

bool UrlPattern::matches(const Url& url) const {
    auto scheme = url.scheme();
    auto host = url.host();
    auto port = url.effectivePort();
    if (!scheme || lowercased(*scheme) != scheme_ || !host || !port || *port != port_) return false;
    const auto name = lowercased(*host);
    if (subdomains_) {
        // The leading dot ties the match to a label boundary: for "example.com", "a.example.com"
        // passes while "badexample.com" fails. The length test also demands something before the
        // dot.
        const std::string suffix = "." + host_;
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            return false;
    } else if (name != host_) {
        return false;
    }
    auto path = comparablePath(url);
    if (!path) return false;
    // Searching backwards from position 0 can only find the prefix at the very start.
    return prefix_ ? path->rfind(path_, 0) == 0 : *path == path_;
}

bool UrlPattern::matches(std::string_view url) const {
    auto parsed = Url::urlWithString(url);
    return parsed && matches(*parsed);
}

} // namespace platform::shell
