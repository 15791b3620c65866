#pragma once

#include <cstdint>

namespace platform::http {
class WebServer;
}

namespace app {

// The ports the local web server may take, tried in increasing order.
inline constexpr std::uint16_t kFirstServerPort = 64000;
inline constexpr std::uint16_t kLastServerPort = 65534;

// Starts server on the first port of [first, last] that binds on both
// loopback addresses, writing one system-log line per failed attempt, then
// the start line or the final failure line. True when a start succeeded.
bool startServerOnFirstFreePort(platform::http::WebServer& server, std::uint16_t first, std::uint16_t last);

} // namespace app
