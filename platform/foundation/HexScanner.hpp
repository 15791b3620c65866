#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Reads a hexadecimal number the way a text scanner does: white space and line
// breaks at the start are skipped, an optional "0x"/"0X" follows, then hex digits
// of either case up to the first other character. No digit gives 0; a value too
// large for 64 bits gives all bits set.
std::uint64_t scanHexLongLong(std::string_view text);

} // namespace platform
