/*
 * Parses text with Boost.URL and answers questions about the result, from single parts up to a
 * browser-style origin. Absent or unusable parts come back as nullopt. The origin is built from
 * host() and effectivePort(), which in turn relies on port() and defaultPort(), so a change to
 * port handling also changes which origins compare equal.
 */
#include "platform/foundation/Url.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include <boost/url/parse.hpp>

namespace platform {

std::optional<Url> Url::urlWithString(std::string_view text) {
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) return std::nullopt;
    // Boost.URL 1.81 ends a host at the end of a leading IP literal or port
    // and takes the rest as a path: "http://127.0.0.1.example.com/" would
    // read as host 127.0.0.1, path ".example.com/". After an authority a path
    // is empty or starts with "/" (RFC 3986, path-abempty); anything else is
    // such a misreading of another host.
    if (parsed->has_authority() && !parsed->encoded_path().empty() && parsed->encoded_path().front() != '/')
        return std::nullopt;
    // The parse result is a view into the caller's text; building a url copies the characters, so
    // the Url can outlive that text.
    return Url(boost::urls::url(*parsed));
}

std::optional<std::string> Url::scheme() const {
    if (!url_.has_scheme()) return std::nullopt;
    return std::string(url_.scheme());
}

std::optional<std::string> Url::host() const {
    if (!url_.has_authority()) return std::nullopt;
    std::string host = url_.host_address();
    if (host.empty()) return std::nullopt;
    return host;
}

std::optional<int> Url::port() const {
    if (!url_.has_port()) return std::nullopt;
    auto text = url_.port();
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports values too big for int, such as 99999999999, while 70000 fits and needs
    // the explicit limit.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return value;
}

bool Url::isHttp() const { return url_.scheme_id() == boost::urls::scheme::http; }

bool Url::isHttps() const { return url_.scheme_id() == boost::urls::scheme::https; }

bool Url::isFile() const { return url_.scheme_id() == boost::urls::scheme::file; }

std::optional<int> Url::defaultPort(std::string_view scheme) {
    switch (boost::urls::string_to_scheme(scheme)) {
    case boost::urls::scheme::http:
    case boost::urls::scheme::ws:
        return 80;
    case boost::urls::scheme::https:
    case boost::urls::scheme::wss:
        return 443;
    default:
        return std::nullopt;
    }
}

std::optional<int> Url::effectivePort() const {
    if (url_.has_port() && !url_.port().empty()) return port();
    return defaultPort(url_.scheme());
}

std::optional<std::string> Url::origin() const {
    auto hostName = host();
    if (!url_.has_scheme() || !hostName) return std::nullopt;
    auto given = effectivePort();
    if (url_.has_port() && !url_.port().empty() && !given) return std::nullopt;  // out of range
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    std::string text = lower(std::string(url_.scheme())) + "://";
    // host() returns these literals without brackets, so they are put back to keep their colons
    // apart from the port's.
    if (url_.host_type() == boost::urls::host_type::ipv6 || url_.host_type() == boost::urls::host_type::ipvfuture)
        text += "[" + lower(*hostName) + "]";
    else
        text += lower(*hostName);
    if (given && given != defaultPort(url_.scheme())) text += ":" + std::to_string(*given);
    return text;
}

} // namespace platform
