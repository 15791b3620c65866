#pragma once

#include "platform/http/DirectoryHandler.hpp"
#include "platform/http/Response.hpp"

#include <vector>

namespace platform::http {

// Picks the handler for a request and answers it, common headers included.
// Pure apart from reading the file system, so tests and fuzzers drive it
// without sockets.
class Router {
public:
    void add(DirectoryHandler handler) { handlers_.push_back(std::move(handler)); }
    bool empty() const { return handlers_.empty(); }

    // GET and HEAD under a registered base path; 501 for anything else
    // (another method, a target whose path does not begin with a base path),
    // 400 for an origin-form target that is not a URL path.
    Response respond(const RequestHead& request) const;

private:
    std::vector<DirectoryHandler> handlers_;
};

} // namespace platform::http
