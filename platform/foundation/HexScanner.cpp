/*
 * Turns the hex digits at the front of a text into a 64-bit number by shrinking a view past white
 * space and prefix, then shifting digits in.
 */
#include "platform/foundation/HexScanner.hpp"

#include <array>
#include <limits>

namespace platform {
namespace {

// Length of the white space or line break at the start of `text` (UTF-8), or 0.
// ASCII tab to carriage return, and the Unicode space and line separators.
std::size_t whiteSpaceLength(std::string_view text) {
    // Reads the first byte unchecked, so the text must not be empty; the caller's loop condition
    // ensures it.
    auto c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    static constexpr std::array<std::string_view, 19> wide = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
        "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
        "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    for (auto w : wide) {
        if (text.starts_with(w)) return w.size();
    }
    return 0;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::uint64_t scanHexLongLong(std::string_view text) {
    while (!text.empty()) {
        auto n = whiteSpaceLength(text);
        if (n == 0) break;
        text.remove_prefix(n);
    }
    // The prefix goes only when a hex digit follows: "0x1F" gives 31, while "0xg" keeps its 0,
    // stops at the x and gives 0.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hexValue(text[2]) >= 0) {
        text.remove_prefix(2);
    }
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool overflow = false;
    for (char c : text) {
        int digit = hexValue(c);
        if (digit < 0) break;
        // Tested before the shift, which would push the top four bits out: sixteen F digits still
        // fit, a seventeenth sets the flag.
        if (value > (max >> 4)) overflow = true;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return overflow ? max : value;
}

} // namespace platform
