#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// "Sun, 06 Nov 1994 08:49:37 GMT" (RFC 1123, always English, always GMT).
std::string formatHttpDate(std::time_t time);
// The current time in that form (cached per second and thread).
const std::string& currentHttpDate();
// The clock behind it: the current second (std::time, which the vDSO answers
// without a system call).
std::time_t currentSecond();
// Accepts the RFC 1123 form, the RFC 850 form and asctime's form, as HTTP/1.1
// recipients must; nothing else.
std::optional<std::time_t> parseHttpDate(std::string_view text);

} // namespace platform::http
