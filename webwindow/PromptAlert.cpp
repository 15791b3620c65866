#include "webwindow/PromptAlert.hpp"

#include "platform/foundation/Json.hpp"

#include <boost/json/object.hpp>

namespace {

constexpr const char* kDomain = "PromptAlert";

const char* kindName(const boost::json::value& v) {
    switch (v.kind()) {
    case boost::json::kind::null: return "null";
    case boost::json::kind::bool_: return "a boolean";
    case boost::json::kind::array: return "an array";
    case boost::json::kind::object: return "an object";
    case boost::json::kind::string: return "a string";
    default: return "a number";
    }
}

bool readString(const boost::json::object& object, const char* key, std::string& field,
                std::optional<platform::Error>& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        error = platform::Error(kDomain, 1, std::string("The data couldn't be read because the key \"") + key +
                                                "\" is missing.");
        return false;
    }
    if (!it->value().is_string()) {
        error = platform::Error(kDomain, 2, std::string("The data couldn't be read because \"") + key +
                                                "\" is " + kindName(it->value()) + ", not a string.");
        return false;
    }
    field = std::string(it->value().get_string());
    return true;
}

} // namespace

std::optional<PromptAlert> decodePromptAlert(std::string_view json, std::optional<platform::Error>& error) {
    auto value = platform::parseJson(json, error, /*allowFragments=*/true);
    if (!value) return std::nullopt;
    if (!value->is_object()) {
        error = platform::Error(kDomain, 3, std::string("The data couldn't be read because the top level is ") +
                                                kindName(*value) + ", not an object.");
        return std::nullopt;
    }
    const auto& object = value->get_object();
    PromptAlert alert;
    if (!readString(object, "title", alert.title, error) || !readString(object, "content", alert.content, error) ||
        !readString(object, "yes", alert.yes, error) || !readString(object, "no", alert.no, error)) {
        return std::nullopt;
    }
    return alert;
}
