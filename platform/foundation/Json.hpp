#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

#include "platform/foundation/Error.hpp"

namespace platform {

// A place in a text, both counted from 1.
struct TextPosition {
    std::size_t line = 0;
    std::size_t column = 0;
};

// Parses JSON text strictly (RFC 8259, no comments or trailing commas). Unless
// allowFragments is set, the top level must be an object or an array. On failure
// returns nullopt and stores an error in `error` (and, given `where`, the place
// the text stopped parsing there); on success leaves `error` as it was, so
// several parses can report into one slot.
std::optional<boost::json::value> parseJson(std::string_view text, std::optional<Error>& error,
                                            bool allowFragments = false, TextPosition* where = nullptr);

// Compact JSON text, no white space.
std::string serializeJson(const boost::json::value& value);

} // namespace platform
