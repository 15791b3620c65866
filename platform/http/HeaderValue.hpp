#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// A header value taken from configuration, made safe to send: visible ASCII,
// spaces and tabs only, so a carriage return or line feed can never end the
// header and start another (response splitting), and no byte outside ASCII
// that clients read differently. Surrounding whitespace is dropped. Absent
// when a byte is not allowed or nothing is left.
std::optional<std::string> sendableHeaderValue(std::string_view text);

} // namespace platform::http
