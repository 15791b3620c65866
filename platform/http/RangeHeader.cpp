/*
 * Turns a Range header into an offset and length within a file, in two steps. parseRangeHeader
 * reads the text without knowing the file's size, and fitRange then applies that size, so one
 * parsed range can be fitted to any file. Both report an unusable range as an empty optional.
 */
#include "platform/http/RangeHeader.hpp"

#include <algorithm>
#include <charconv>

namespace platform::http {
namespace {

// Digits only, no sign, no overflow.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit without an error, so "12x" is caught by the end
    // check; a number too big for 64 bits is caught by ec.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::optional<ByteRange> parseRangeHeader(std::string_view value) {
    constexpr std::string_view prefix = "bytes=";
    if (value.substr(0, prefix.size()) != prefix) return std::nullopt;
    value.remove_prefix(prefix.size());
    auto dash = value.find('-');
    if (dash == std::string_view::npos || value.find(',') != std::string_view::npos) return std::nullopt;
    auto firstText = value.substr(0, dash);
    auto lastText = value.substr(dash + 1);
    if (firstText.empty()) {
        auto count = number(lastText);
        if (!count || *count == 0) return std::nullopt;
        return ByteRange{ByteRange::Kind::Suffix, 0, 0, *count};
    }
    auto first = number(firstText);
    if (!first) return std::nullopt;
    if (lastText.empty()) return ByteRange{ByteRange::Kind::From, *first, 0, 0};
    auto last = number(lastText);
    if (!last) return std::nullopt;
    if (*last < *first) return ByteRange{ByteRange::Kind::From, *first, 0, 0};
    return ByteRange{ByteRange::Kind::FromTo, *first, *last, 0};
}

std::optional<FileSlice> fitRange(const ByteRange& range, std::uint64_t fileSize) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;  // inclusive
    switch (range.kind) {
    case ByteRange::Kind::Suffix:
        // The min keeps the unsigned subtraction from wrapping: the last 500 bytes of a 200-byte
        // file start at 0 and cover all 200.
        first = fileSize - std::min(range.count, fileSize);
        last = fileSize == 0 ? 0 : fileSize - 1;
        break;
    case ByteRange::Kind::From:
        first = range.first;
        last = fileSize == 0 ? 0 : fileSize - 1;
        break;
    case ByteRange::Kind::FromTo:
        first = range.first;
        last = std::min(range.last, fileSize == 0 ? 0 : fileSize - 1);
        break;
    }
    // An empty file always ends here, as 0 >= 0. Past this point last is not below first, because
    // parseRangeHeader never yields a FromTo that runs backwards: 0-99 of a 50-byte file gives
    // last 49 and length 50.
    if (first >= fileSize) return std::nullopt;
    return FileSlice{first, last - first + 1};
}

} // namespace platform::http
