#include "platform/foundation/Url.hpp"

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
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
    return value;
}

} // namespace platform
