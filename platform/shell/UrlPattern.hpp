#pragma once

#include "platform/foundation/Result.hpp"
#include "platform/foundation/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform::shell {

// An address pattern of the permissions' transfer scopes:
//   "https://example.com/files/*"   any path below /files/ on that origin
//   "https://example.com/*"         any path on it
//   "https://example.com/a.zip"     that path only
//   "https://*.example.com/*"       any host below example.com (not itself)
// Scheme (http or https), host and port (the scheme's default when none is
// written) are compared as parsed, in the case-insensitive parts without
// case; the path by its decoded, dot-free segments, so "/files/../secret"
// or "/files%2F..%2Fsecret" never falls under "/files/*". Query and fragment
// of the address play no part.
class UrlPattern {
public:
    // The error says what is wrong with the text.
    static Result<UrlPattern> parse(std::string_view text);

    bool matches(const Url& url) const;
    bool matches(std::string_view url) const;

    const std::string& text() const { return text_; }

private:
    UrlPattern() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;          // lower case; for a subdomain pattern the part after "*."
    bool subdomains_ = false;   // "*.host": hosts below host_, not host_ itself
    int port_ = 0;
    std::string path_;          // decoded, "/"-joined; a prefix ending in "/" when prefix_
    bool prefix_ = false;
};

// The path of `url` as its decoded segments joined by "/", dot segments
// resolved; nullopt when a segment holds a "/" or "\" of its own (an encoded
// one), which no pattern then matches.
std::optional<std::string> comparablePath(const Url& url);

} // namespace platform::shell
