/*
 * Reads the strip's colour from loosely written hexadecimal text. The text is trimmed, loses its
 * hashes and becomes one number, from which three bytes are cut; no step reports an error, so odd
 * input still gives some colour.
 */
#include "webwindow/StripColor.hpp"

#include "platform/foundation/HexScanner.hpp"

#include <glib.h>

#include <algorithm>
#include <string>

namespace app {

namespace {

// White space and line breaks as the system's character set has them: the
// Unicode separators (g_unichar_isspace) plus vertical tab and NEL.
bool isWhiteSpaceOrNewline(gunichar c) { return g_unichar_isspace(c) || c == 0x0B || c == 0x85; }

std::string_view trimmed(std::string_view text) {
    // The character functions below need valid UTF-8; other text goes on untrimmed.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && isWhiteSpaceOrNewline(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
    while (end > begin) {
        // Steps back a whole character, as a separator may take several bytes.
        const char* last = g_utf8_find_prev_char(begin, end);
        if (last == nullptr || !isWhiteSpaceOrNewline(g_utf8_get_char(last))) break;
        end = last;
    }
    return {begin, static_cast<std::size_t>(end - begin)};
}

} // namespace

platform::ui::Color stripColorFromHexString(std::string_view text) {
    std::string digits(trimmed(text));
    std::erase(digits, '#');
    std::uint64_t value = platform::scanHexLongLong(digits);
    // For FF8000 the shifts by 16, 8 and 0 give 255, 128 and 0, so red is 1, green 128 / 255 and
    // blue 0.
    auto component = [value](int shift) { return static_cast<double>((value >> shift) & 0xFF) / 255.0; };
    return platform::ui::Color::withRGBA(component(16), component(8), component(0), 1.0);
}

} // namespace app
