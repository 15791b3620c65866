#include "platform/foundation/Url.hpp"

#include <charconv>

#include <boost/url/parse.hpp>

namespace platform {

std::optional<Url> Url::urlWithString(std::string_view text) {
    auto parsed = boost::urls::parse_uri_reference(text);
    if (!parsed) return std::nullopt;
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
