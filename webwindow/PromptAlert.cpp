/*
 * Turns the prompt's JSON text into the four strings of a PromptAlert, or into an error whose
 * description says what was wrong. Decoding goes from the outside in: parse, check that the top
 * level is an object, then read the members one at a time through readString. The first failure
 * ends it, so a caller gets either a complete alert or none.
 */
#include "webwindow/PromptAlert.hpp"

#include "platform/foundation/Json.hpp"

#include <boost/json/object.hpp>

namespace app {

namespace {

constexpr const char* kDomain = "PromptAlert";

const char* kindName(const boost::json::value& v) {
    switch (v.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a boolean";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
    case boost::json::kind::string: return "a string";
    // Takes the remaining kinds, signed, unsigned and floating numbers, which read the same to a
    // user.
    default: return "a number";
    }
}

// A missing key and a value of the wrong type have separate codes, 1 and 2. A null member counts
// as the wrong type, not as missing.
platform::Result<std::string> readString(const boost::json::object& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) {
        return platform::Error(kDomain, 1, std::string("The data couldn't be read because the key \"") + key +
                                               "\" is missing.");
    }
    if (!it->value().is_string()) {
        return platform::Error(kDomain, 2, std::string("The data couldn't be read because \"") + key + "\" is " +
                                               kindName(it->value()) + ", not a string.");
    }
    return std::string(it->value().get_string());
}

} // namespace

platform::Result<PromptAlert> decodePromptAlert(std::string_view json) {
    // Fragments are let through so that a text such as "T" in quotes parses and is then reported
    // as a string where an object was needed, not as invalid JSON.
    auto value = platform::parseJson(json, /*allowFragments=*/true);
    if (!value) return value.error();
    if (!value->is_object()) {
        return platform::Error(kDomain, 3, std::string("The data couldn't be read because the top level is ") +
                                               kindName(*value) + ", not an object.");
    }
    const auto& object = value->get_object();
    PromptAlert alert;
    // In this order: the first member that fails is the one reported.
    for (auto [key, field] : {std::pair{"title", &alert.title}, std::pair{"content", &alert.content},
                              std::pair{"yes", &alert.yes}, std::pair{"no", &alert.no}}) {
        auto text = readString(object, key);
        // Members already copied are dropped together with the local alert.
        if (!text) return text.error();
        *field = std::move(*text);
    }
    return alert;
}

} // namespace app
