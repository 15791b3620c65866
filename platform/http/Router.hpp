#pragma once

#include "platform/http/DirectoryHandler.hpp"
#include "platform/http/Response.hpp"

#include <cstdint>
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

    // 400 without a Host (or with several), 421 for a Host that does not
    // name this server; then GET and HEAD under a registered base path; 501
    // for anything else (another method, a target whose path does not
    // begin with a base path), 400 for an origin-form target that is not a
    // URL path.
    Response respond(const RequestHead& request) const;

private:
    std::vector<DirectoryHandler> handlers_;
    std::uint16_t port_ = 0;
};

} // namespace platform::http
