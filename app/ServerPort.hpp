#pragma once

#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// The app's origin is http://localhost:<port>, and the web engine keeps local
// storage, IndexedDB and service workers per origin: a launch on another port
// than the last one sees none of what the pages stored. So the port a launch
// served on is remembered in the Library folder and tried first next time.

// The ports to try, in order: the remembered one first when it lies in
// [first, last], then every port of the range in increasing order, the
// remembered one left out.
std::vector<std::uint16_t> portSearchOrder(std::optional<std::uint16_t> remembered, std::uint16_t first,
                                           std::uint16_t last);

// The port in the memory file's text: decimal digits, a newline after them
// at most; anything else, or 0, is none.
std::optional<std::uint16_t> parseRememberedPort(std::string_view text);

// The memory file: <library>/server-port.
std::string rememberedPortPath(const std::string& library);
std::optional<std::uint16_t> readRememberedPort(const std::string& library);
// Writes the file whole or not at all (a new file renamed into place),
// readable by the user alone.
platform::Result<void> rememberPort(const std::string& library, std::uint16_t port);

} // namespace app
