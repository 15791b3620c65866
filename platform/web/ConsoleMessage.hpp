#pragma once

#include "platform/foundation/Url.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform::web {

enum class ConsoleLevel { Log, Info, Warn, Error, Debug };

// One console message of a page: a console.* call, an uncaught exception, an
// unhandled promise rejection or a script that failed to load.
struct ConsoleMessage {
    ConsoleLevel level = ConsoleLevel::Log;
    std::string text;
    std::optional<std::string> sourceURL;  // the script it came from, when known
    std::optional<long long> line;         // 1-based, when known
    std::optional<long long> column;
    std::optional<Url> frameURL;  // the sending document's address
    bool isMainFrame = true;
};

// A report of the page's console script: {"level", "text", "source"?,
// "line"?, "column"?}. Absent when it is not such an object or its text is
// missing; an unknown level reads as log, a bad source or position as absent.
std::optional<ConsoleMessage> decodeConsoleMessage(std::string_view bodyJson);

// "log", "info", "warn", "error" or "debug"; anything else reads as log.
ConsoleLevel consoleLevelNamed(std::string_view name);
const char* consoleLevelName(ConsoleLevel level);

// The text with line breaks, tabs and every other control character written
// as escapes (\n, \r, \t, \xHH, \uHHHH for C1 controls and the Unicode line
// and paragraph separators), so that it can never end the line it is on.
std::string escapeControlCharacters(std::string_view text);

// One line for standard output: "<label>: text" for log, "<label> warn: text"
// for the other levels, then " (source:line:column)" as far as known. Text
// and source longer than kMaxConsoleBytes are cut there (a page cannot fill
// the terminal with one call) and say how much was left out.
inline constexpr std::size_t kMaxConsoleBytes = 16 * 1024;
std::string consoleLine(std::string_view label, const ConsoleMessage& message);

} // namespace platform::web
