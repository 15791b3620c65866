/*
 * Wraps Boost.JSON for parsing and writing. A parse feeds the whole text to a stream parser,
 * treats leftover or unfinished input as an error too, and turns the byte offset where it stopped
 * into a line and column. Writing gives a new string or appends to the caller's in chunks.
 */
#include "platform/foundation/Json.hpp"

#include <algorithm>

#include <boost/json/stream_parser.hpp>
#include <boost/json/serialize.hpp>
#include <boost/json/serializer.hpp>

namespace platform {
namespace {

constexpr const char* kDomain = "JSON";

TextPosition positionOf(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    auto before = text.substr(0, offset);
    auto line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    auto lastBreak = before.rfind('\n');
    auto column = offset - (lastBreak == std::string_view::npos ? 0 : lastBreak + 1) + 1;
    return {line, column};
}

// "line L, column C" of a byte offset.
std::string position(std::string_view text, std::size_t offset) {
    auto at = positionOf(text, offset);
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
}

// Meant for top-level scalars: the default covers the number kinds, and would call an object or
// array a number too.
const char* kindName(const boost::json::value& v) {
    switch (v.kind()) {
    case boost::json::kind::string: return "a string";
    case boost::json::kind::bool_: return "a boolean";
    case boost::json::kind::null: return "null";
    default: return "a number";
    }
}

} // namespace

Result<boost::json::value> parseJson(std::string_view text, bool allowFragments, TextPosition* where) {
    // Boost's default depth limit of 32 would refuse ordinary documents whose
    // ignored members nest deeper; 512 is the usual limit of platform JSON readers.
    boost::json::parse_options options;
    options.max_depth = 512;
    boost::json::stream_parser parser({}, options);
    boost::system::error_code ec;
    std::size_t consumed = parser.write_some(text.data(), text.size(), ec);
    // write_some stops after one complete value without an error, so text left over is made into
    // one here.
    if (!ec && consumed < text.size()) ec = boost::json::error::extra_data;
    // Marks the end of input; an empty text or one cut off in mid-value fails here.
    if (!ec) parser.finish(ec);
    if (ec) {
        if (where) *where = positionOf(text, consumed);
        return Error(kDomain, ec.value(), "The JSON text is not valid: " + ec.message() + " at " + position(text, consumed));
    }
    // release needs a complete document, which the check above ensures.
    boost::json::value value = parser.release();
    if (!allowFragments && !value.is_object() && !value.is_array()) {
        if (where) *where = {1, 1};
        return Error(kDomain, 1,
                     std::string("The JSON text is not valid: the top level is ") + kindName(value) +
                         ", not an object or an array");
    }
    return value;
}

std::string serializeJson(const boost::json::value& value) { return boost::json::serialize(value); }

void serializeJsonTo(const boost::json::value& value, std::string& out) {
    boost::json::serializer writer;
    writer.reset(&value);
    char chunk[16384];
    while (!writer.done()) {
        // The returned view points into chunk, so it must be appended before the next read reuses
        // the buffer.
        const auto written = writer.read(chunk, sizeof chunk);
        out.append(written.data(), written.size());
    }
}

} // namespace platform
