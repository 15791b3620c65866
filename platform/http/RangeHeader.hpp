#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::http {

// One byte range as a Range header asks for it, not yet fitted to a file.
struct ByteRange {
    enum class Kind { FromTo, From, Suffix };
    Kind kind;
    std::uint64_t first = 0;  // FromTo, From
    std::uint64_t last = 0;   // FromTo
    std::uint64_t count = 0;  // Suffix
};

// "bytes=first-last", "bytes=first-" or "bytes=-count" (count above 0). A
// first-last whose last is below its first reads as first-. Several ranges
// or any other form give nothing: the whole file is sent.
std::optional<ByteRange> parseRangeHeader(std::string_view value);

// The range fitted to a file: first byte and length. Absent when it starts at
// or beyond the end (the caller answers 404). A last byte beyond the end is
// cut to the end.
struct FileSlice {
    std::uint64_t offset;
    std::uint64_t length;
};
std::optional<FileSlice> fitRange(const ByteRange& range, std::uint64_t fileSize);

} // namespace platform::http
