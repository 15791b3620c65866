#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/url/url.hpp>

namespace platform {

// A URL or relative reference (RFC 3986), made from text.
class Url {
public:
    explicit Url(boost::urls::url url) : url_(std::move(url)) {}

    // nullopt when the text is not a valid URI reference.
    static std::optional<Url> urlWithString(std::string_view text);

    std::string absoluteString() const { return std::string(url_.buffer()); }
    // Absent when the text has none.
    std::optional<std::string> scheme() const;
    // Decoded, without the brackets of an IPv6 literal; absent when there is no
    // host or an empty one.
    std::optional<std::string> host() const;
    // Absent when there is no port, an empty one, or one out of range.
    std::optional<int> port() const;
    // Decoded path, as written (a trailing "/" stays).
    std::string path() const { return std::string(url_.path()); }

    // The scheme, in any case (RFC 3986 schemes are case-insensitive).
    bool isHttp() const;
    bool isHttps() const;
    // http or https.
    bool isHttpFamily() const { return isHttp() || isHttps(); }
    bool isFile() const;
    // 80 for http and ws, 443 for https and wss (in any case), else absent.
    static std::optional<int> defaultPort(std::string_view scheme);
    // The port written, or the scheme's default when none (or an empty one)
    // is; absent when neither is known or the written one is out of range.
    std::optional<int> effectivePort() const;
    // "scheme://host[:port]" as a browser writes a page's origin: scheme and
    // host in lower case, an IPv6 host in brackets, the scheme's default port
    // left out. Absent without a scheme or a host.
    std::optional<std::string> origin() const;

    const boost::urls::url& underlying() const { return url_; }

    friend bool operator==(const Url& a, const Url& b) { return a.url_.buffer() == b.url_.buffer(); }

private:
    boost::urls::url url_;
};

} // namespace platform
