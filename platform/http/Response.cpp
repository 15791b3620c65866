/*
 * Makes bodiless answers, adds the shared headers and writes status and headers as HTTP/1.1 text.
 * addCommonHeaders has to run before serializeHead, which writes just the fields present at that
 * moment and leaves the body to its caller.
 */
#include "platform/http/Response.hpp"

#include "platform/http/HttpDate.hpp"
#include "platform/http/LaunchToken.hpp"

#include <boost/beast/http/field.hpp>

#include <chrono>

namespace platform::http {

namespace bhttp = boost::beast::http;

Response statusOnly(bhttp::status status) {
    // The defaults do the rest: no file, an empty body and sendBody false.
    Response response;
    response.status = status;
    return response;
}

// Called once per answer, on fields that never hold these: insert spares
// set's search for an earlier value.
void addCommonHeaders(Response& response) {
    response.headers.insert(bhttp::field::connection, "Close");
    response.headers.insert(bhttp::field::date, currentHttpDate());
    response.headers.insert(bhttp::field::server, kServerName);
    response.headers.insert(kLaunchTokenHeader, launchToken());
}

std::string serializeHead(const Response& response) {
    std::string head;
    head.reserve(384);
    head += "HTTP/1.1 ";
    head += std::to_string(static_cast<unsigned>(response.status));
    head += ' ';
    auto reason = bhttp::obsolete_reason(response.status);
    head.append(reason.data(), reason.size());
    head += "\r\n";
    // A field name stored twice goes out as two lines, which is why the common headers must be
    // added once.
    for (const auto& field : response.headers) {
        auto name = field.name_string();
        auto value = field.value();
        head.append(name.data(), name.size());
        head += ": ";
        head.append(value.data(), value.size());
        head += "\r\n";
    }
    // The empty line ends the header block, and is needed even when there are no fields.
    head += "\r\n";
    return head;
}

} // namespace platform::http
