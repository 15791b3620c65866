#include "platform/http/Router.hpp"

#include "platform/http/RequestPath.hpp"

namespace platform::http {
namespace bhttp = boost::beast::http;

Response Router::respond(const RequestHead& request) const {
    Response response = [&] {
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
    return response;
}

} // namespace platform::http
