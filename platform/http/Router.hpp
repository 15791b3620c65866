#pragma once

#include "platform/http/DirectoryHandler.hpp"
#include "platform/http/Response.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

// Picks the handler for a request and answers it, common headers included.
// Pure apart from reading the file system, so tests and fuzzers drive it
// without sockets.
class Router {
public:
    void add(DirectoryHandler handler) { handlers_.push_back(std::move(handler)); }
    bool empty() const { return handlers_.empty(); }
    // The port the server listens on: only requests naming it are answered.
    void setPort(std::uint16_t port) { port_ = port; }
    // Sent as Content-Security-Policy on every answer, whatever its type: a
    // policy acts on documents and workers alone, and a worker's script
    // takes the policy of its own answer, so HTML answers alone would let
    // workers run outside it. False, and the policy before kept, when the
    // text is no sendable header value (HeaderValue.hpp); empty: none.
    bool setContentSecurityPolicy(std::string_view policy);

    // 400 without a Host (or with several), 421 for a Host that does not
    // name this server; then GET and HEAD under a registered base path; 501
    // for anything else (another method, a target whose path does not
    // begin with a base path), 400 for an origin-form target that is not a
    // URL path.
    Response respond(const RequestHead& request) const;

private:
    std::vector<DirectoryHandler> handlers_;
    std::uint16_t port_ = 0;
    std::string contentSecurityPolicy_;
};

} // namespace platform::http
