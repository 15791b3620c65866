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

    const boost::urls::url& underlying() const { return url_; }

    friend bool operator==(const Url& a, const Url& b) { return a.url_.buffer() == b.url_.buffer(); }

private:
    boost::urls::url url_;
};

} // namespace platform
