/*
 * Splits an authority into host and port and accepts it only if both match this server's.
 */
#include "platform/http/HostName.hpp"

#include <charconv>

namespace platform::http {
namespace {

// Only a is lowered, so b must be given in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

} // namespace

bool namesThisServer(std::string_view authority, std::uint16_t port) {
    if (port == 0) return false;
    // The last colon separates the port, since "[::1]:8080" has others inside the brackets.
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = authority.substr(0, colon);
    std::string_view digits = authority.substr(colon + 1);
    // The port in decimal as the address gives it: no sign, no leading zero.
    char expected[8];
    // Comparing text instead of parsing digits refuses "+80" and "080" for port 80.
    auto end = std::to_chars(expected, expected + sizeof expected, port).ptr;
    if (digits != std::string_view(expected, static_cast<std::size_t>(end - expected))) return false;
    return equalsIgnoringCase(host, "localhost") || host == "127.0.0.1" || host == "[::1]";
}

} // namespace platform::http
