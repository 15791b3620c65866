#pragma once

#include <cstdint>
#include <string_view>

namespace platform::http {

// Whether an authority (a Host header's value, or that of an absolute-form
// target) names this server: "localhost", "127.0.0.1" or "[::1]" with its
// port. Anything else, a name without the port included, is another site's
// request (a page of a rebound DNS name, for one) and not ours to answer.
bool namesThisServer(std::string_view authority, std::uint16_t port);

} // namespace platform::http
