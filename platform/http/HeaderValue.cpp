/*
 * Checks every byte before trimming, so a forbidden byte refuses the whole value even at its ends.
 */
#include "platform/http/HeaderValue.hpp"

#include <algorithm>

namespace platform::http {

std::optional<std::string> sendableHeaderValue(std::string_view text) {
    const auto allowed = [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); };
    if (!std::all_of(text.begin(), text.end(), allowed)) return std::nullopt;
    const auto first = text.find_first_not_of(" \t");
    // Empty text passes the check above and ends here, as blank text does.
    if (first == std::string_view::npos) return std::nullopt;
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace platform::http
