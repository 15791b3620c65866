#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// Every answer of this process's servers carries this header with a value
// made at launch. A program that took the app's port could serve the main
// view at the app's own origin; the web engine tells this process's answers
// from such a program's by the value.
inline constexpr const char* kLaunchTokenHeader = "Loopview-Launch";

// 32 hexadecimal digits from the kernel's random source, the same for the
// life of the process.
const std::string& launchToken();

// Ports a server of this process has started on (listening or suspended);
// they stay noted for the life of the process.
void noteOwnPort(std::uint16_t port);
bool isOwnPort(std::uint16_t port);

// Whether a main-frame document answered for url, with token as the value of
// its launch header (absent: nullopt), may be shown. One at an origin of
// this process's servers (http, a name of the loopback and an own port) only
// with this launch's token; any other is judged by other rules.
bool mayShowMainDocument(std::string_view url, std::optional<std::string_view> token);

} // namespace platform::http
