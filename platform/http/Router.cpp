#include "platform/http/Router.hpp"

#include "platform/http/HeaderValue.hpp"
#include "platform/http/HostName.hpp"
#include "platform/http/RequestPath.hpp"

#include <boost/url/parse.hpp>

#include <iterator>
#include <optional>

namespace platform::http {
namespace bhttp = boost::beast::http;
namespace {

// A page at another name that resolves to the loopback (a rebound DNS name)
// reaches the server with that name as its Host: it must not read the
// content. HTTP/1.1 asks for exactly one Host; an absolute-form target's
// authority takes its place.
std::optional<bhttp::status> hostRefusal(const RequestHead& request, std::uint16_t port) {
    auto [first, last] = request.equal_range(bhttp::field::host);
    if (first == last || std::next(first) != last) return bhttp::status::bad_request;
    auto value = first->value();
    std::string_view authority(value.data(), value.size());
    auto target = request.target();
    if (!target.empty() && target.front() != '/') {
        if (auto url = boost::urls::parse_absolute_uri({target.data(), target.size()}); url && url->has_authority()) {
            authority = url->encoded_authority();
        }
    }
    if (!namesThisServer(authority, port)) return bhttp::status::misdirected_request;
    return std::nullopt;
}

} // namespace

bool Router::setContentSecurityPolicy(std::string_view policy) {
    if (policy.empty()) {
        contentSecurityPolicy_.clear();
        return true;
    }
    auto value = sendableHeaderValue(policy);
    if (!value) return false;
    contentSecurityPolicy_ = std::move(*value);
    return true;
}

Response Router::respond(const RequestHead& request) const {
    Response response = [&] {
        if (auto refusal = hostRefusal(request, port_)) return statusOnly(*refusal);
        if (request.method() != bhttp::verb::get && request.method() != bhttp::verb::head) {
            return statusOnly(bhttp::status::not_implemented);
        }
        auto target = request.target();
        auto path = decodeRequestPath({target.data(), target.size()});
        if (!path) return statusOnly(bhttp::status::bad_request);
        // The handler registered last wins, so a later, narrower base path can
        // take over part of an earlier one.
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it) {
            if (it->takesPath(*path)) return it->respond(request, *path);
        }
        return statusOnly(bhttp::status::not_implemented);
    }();
    addCommonHeaders(response);
    if (!contentSecurityPolicy_.empty())
        response.headers.insert("Content-Security-Policy", contentSecurityPolicy_);
    return response;
}

} // namespace platform::http
