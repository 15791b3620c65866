#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "platform/foundation/Result.hpp"

namespace platform {

// A place in a text, both counted from 1.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
};

// Parses JSON text strictly (RFC 8259, no comments or trailing commas). Unless
// allowFragments is set, the top level must be an object or an array. The
// error names the place the text stopped parsing; given `where`, a failure
// also stores that place there.
Result<boost::json::value> parseJson(std::string_view text, bool allowFragments = false,
                                     TextPosition* where = nullptr);

// Compact JSON text, no white space.
std::string serializeJson(const boost::json::value& value);
// The same, appended to `out` (a big value is not built apart and copied).
void serializeJsonTo(const boost::json::value& value, std::string& out);

} // namespace platform
