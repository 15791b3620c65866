/*
 * Turns a page's JSON console report into a ConsoleMessage and a message into one printable line.
 * Decoding insists only on a string text and lets other malformed members fall back to defaults.
 * Printing cuts long text first and escapes it afterwards, so page text cannot break the line.
 */
#include "platform/web/ConsoleMessage.hpp"

#include "platform/foundation/Json.hpp"

#include <cmath>
#include <cstdio>

namespace platform::web {

ConsoleLevel consoleLevelNamed(std::string_view name) {
    if (name == "info") return ConsoleLevel::Info;
    if (name == "warn") return ConsoleLevel::Warn;
    if (name == "error") return ConsoleLevel::Error;
    if (name == "debug") return ConsoleLevel::Debug;
    return ConsoleLevel::Log;
}

const char* consoleLevelName(ConsoleLevel level) {
    switch (level) {
    case ConsoleLevel::Info: return "info";
    case ConsoleLevel::Warn: return "warn";
    case ConsoleLevel::Error: return "error";
    case ConsoleLevel::Debug: return "debug";
    case ConsoleLevel::Log: break;
    }
    return "log";
}

namespace {

// Reads a whole number from 1 up, whichever numeric form the JSON parser chose: 12 and 12.0 both
// give 12, while 0, -3, 12.5 and "12" give nullopt.
std::optional<long long> position(const boost::json::value* value) {
    if (!value) return std::nullopt;
    double number = 0;
    if (value->is_int64()) number = static_cast<double>(value->get_int64());
    else if (value->is_uint64()) number = static_cast<double>(value->get_uint64());
    else if (value->is_double()) number = value->get_double();
    else return std::nullopt;
    // Written as a negated range so that NaN fails too. Up to 1e15 a double holds whole numbers
    // exactly and the cast cannot overflow.
    if (!(number >= 1 && number <= 1e15) || std::floor(number) != number) return std::nullopt;
    return static_cast<long long>(number);
}

} // namespace

std::optional<ConsoleMessage> decodeConsoleMessage(std::string_view bodyJson) {
    auto value = parseJson(bodyJson);
    // Each lookup passes null on, so bad JSON, a non-object and a missing text all end at the one
    // check below.
    const auto* object = value ? value->if_object() : nullptr;
    const auto* text = object ? object->if_contains("text") : nullptr;
    if (!text || !text->is_string()) return std::nullopt;
    ConsoleMessage message;
    message.text = std::string(text->get_string());
    if (const auto* level = object->if_contains("level"); level && level->is_string())
        message.level = consoleLevelNamed(level->get_string());
    if (const auto* source = object->if_contains("source"); source && source->is_string() && !source->get_string().empty())
        message.sourceURL = std::string(source->get_string());
    message.line = position(object->if_contains("line"));
    // A column means nothing without its line, so it is then not even read.
    if (message.line) message.column = position(object->if_contains("column"));
    return message;
}

// Works on bytes: ordinary UTF-8 passes through unchanged. Backslashes are not doubled, so the
// result is for reading and cannot be reliably decoded back.
std::string escapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    char escape[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F, which terminals read as controls (NEL among them)
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned char>(text[++i]));
            out += escape;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
            // Skips the two remaining bytes of the three-byte separator; the loop steps past the
            // first.
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

std::string shortened(std::string_view text) {
    if (text.size() <= kMaxConsoleBytes) return escapeControlCharacters(text);
    // If byte 16384 of a 20000-byte text continues a character begun at 16383, the cut moves back
    // to 16383 and the note says 3617 more bytes.
    std::size_t cut = kMaxConsoleBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters only
    // Escaping after the cut never splits an escape, though the result can grow past the limit.
    // The count is of unescaped bytes.
    return escapeControlCharacters(text.substr(0, cut)) + "... (" + std::to_string(text.size() - cut) +
           " more bytes)";
}

} // namespace

std::string consoleLine(std::string_view label, const ConsoleMessage& message) {
    std::string line(label);
    if (message.level != ConsoleLevel::Log) {
        line += ' ';
        line += consoleLevelName(message.level);
    }
    line += ": ";
    line += shortened(message.text);
    if (message.sourceURL && !message.sourceURL->empty()) {
        line += " (";
        line += shortened(*message.sourceURL);
        if (message.line) {
            line += ':' + std::to_string(*message.line);
            if (message.column) line += ':' + std::to_string(*message.column);
        }
        line += ')';
    }
    return line;
}

} // namespace platform::web
