#pragma once

#include "platform/http/NavigationRules.hpp"
#include "platform/shell/ShellConfiguration.hpp"

#include <cstdint>
#include <optional>
#include <vector>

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
// The same over the given order of ports (portSearchOrder, ServerPort.hpp);
// the port it started on, else nothing.
std::optional<std::uint16_t> startServerOnFirstFreePort(platform::http::WebServer& server,
                                                        const std::vector<std::uint16_t>& ports);

// The fallback and folder redirects of a run: what the configuration's server
// section says, and for a member it leaves out, off when packaged and on in
// dev mode (fallback "index.html").
platform::http::ServingRules servingRulesFor(const platform::shell::ServerSection& section, bool development);

} // namespace app
