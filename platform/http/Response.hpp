#pragma once

#include "platform/foundation/FileDescriptor.hpp"

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/status.hpp>

#include <cstdint>
#include <string>

namespace platform::http {

// What the transport is to send for one request: status, headers and a body
// that is either text in memory or a stretch of an open file. Produced by a
// handler without touching any socket.
struct Response {
    boost::beast::http::status status = boost::beast::http::status::ok;
    boost::beast::http::fields headers;

    // In-memory body (listing pages).
    std::string body;
    // File body: [fileOffset, fileOffset + fileLength) of file.
    FileDescriptor file;
    std::uint64_t fileOffset = 0;
    std::uint64_t fileLength = 0;

    // False for HEAD and for bodiless answers: headers only go out.
    bool sendBody = false;

    bool hasFileBody() const { return static_cast<bool>(file); }
    std::uint64_t bodyLength() const { return hasFileBody() ? fileLength : body.size(); }
};

// A bodiless answer with just a status (404, 501, 400 ...).
Response statusOnly(boost::beast::http::status status);

// Adds the headers every answer carries: Connection "Close", Date, Server
// and this launch's token (LaunchToken.hpp).
// Once per answer: they are appended, not replaced.
void addCommonHeaders(Response& response);

// The status line and the header block, ready to go on the wire.
std::string serializeHead(const Response& response);

// The value of the Server header.
inline constexpr const char* kServerName = "loopview";

} // namespace platform::http
