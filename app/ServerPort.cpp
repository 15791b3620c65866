/*
 * Keeps one port number across launches as a line of text and turns it into the order in which
 * ports are tried. Reading goes from path to contents to parser, and absent contents or malformed
 * text both end as no remembered port, which leaves the search in plain increasing order.
 */
#include "app/ServerPort.hpp"

#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/Paths.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>

namespace app {

std::vector<std::uint16_t> portSearchOrder(std::optional<std::uint16_t> remembered, std::uint16_t first,
                                           std::uint16_t last) {
    std::vector<std::uint16_t> order;
    if (first > last) return order;
    const bool inRange = remembered && *remembered >= first && *remembered <= last;
    order.reserve(static_cast<std::size_t>(last - first) + 1);
    // With 64002 remembered in 64000 to 64003 the order is 64002, 64000, 64001, 64003.
    if (inRange) order.push_back(*remembered);
    // Counted in 32 bits: with last at 65535 a 16-bit counter would wrap to 0 and the loop would
    // not end.
    for (std::uint32_t port = first; port <= last; ++port) {
        if (!inRange || port != *remembered) order.push_back(static_cast<std::uint16_t>(port));
    }
    return order;
}

std::optional<std::uint16_t> parseRememberedPort(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The parse must consume the whole text, so "64000x" is refused although its digits are valid.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::string rememberedPortPath(const std::string& library) {
    return platform::appendingPathComponent(library, "server-port");
}

std::optional<std::uint16_t> readRememberedPort(const std::string& library) {
    if (library.empty()) return std::nullopt;
    auto text = platform::FileManager::defaultManager()->contentsAtPath(rememberedPortPath(library));
    return text ? parseRememberedPort(*text) : std::nullopt;
}

platform::Result<void> rememberPort(const std::string& library, std::uint16_t port) {
    const std::string path = rememberedPortPath(library);
    if (::mkdir(library.c_str(), 0700) != 0 && errno != EEXIST) return platform::Error::posix(errno, library);
    return platform::FileManager::defaultManager()->createFileAtPath(path, std::to_string(port) + "\n");
}

} // namespace app
