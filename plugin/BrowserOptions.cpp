/*
 * Decodes a loosely typed JSON options object into a plain struct, then copies that struct into
 * the settings of a web window. Each reader looks up its key, converts the value and assigns the
 * field only if the conversion succeeds, so the struct's defaults survive a missing key or an
 * unusable value. No state is kept between calls, and a refused value is not reported to the
 * caller.
 */
#include "plugin/BrowserOptions.hpp"

#include <cmath>
#include <limits>
#include <optional>

namespace app {

namespace {

// A whole number within the signed 64-bit range; 2.0 reads as 2. A JSON
// boolean is not a number here.
std::optional<std::int64_t> wholeNumber(const boost::json::value& v) {
    if (v.is_int64()) return v.get_int64();
    if (v.is_uint64()) {
        // The parser only produces uint64 above INT64_MAX, but a caller may build one.
        if (v.get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(v.get_uint64());
        }
        return std::nullopt;
    }
    if (v.is_double()) {
        double d = v.get_double();
        constexpr double limit = 9223372036854775808.0;  // 2^63
        // The range test must precede the cast, because converting an out-of-range double is
        // undefined. The upper bound is exclusive: 2^63 is one more than the largest int64, while
        // -2^63 fits exactly. So 2.5 fails at trunc and 1e19 at the limit.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -limit && d < limit) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// true/false, or a number equal to 1 or 0.
std::optional<bool> boolean(const boost::json::value& v) {
    if (v.is_bool()) return v.get_bool();
    if (v.is_number()) {
        if (v.is_double()) {
            double d = v.get_double();
            if (d == 1.0) return true;
            if (d == 0.0) return false;
            return std::nullopt;
        }
        // An empty optional equals neither 1 nor 0, so an integer that wholeNumber refuses ends as
        // nullopt, just as 2 does.
        auto n = wholeNumber(v);
        if (n == 1) return true;
        if (n == 0) return false;
    }
    return std::nullopt;
}

// The pointer leads into options and is valid only while that object stays unchanged. A key
// holding JSON null gives a non-null pointer, and the readers then refuse the value by its kind.
const boost::json::value* member(const boost::json::object& options, const char* key) {
    auto it = options.find(key);
    return it == options.end() ? nullptr : &it->value();
}

void readInteger(const boost::json::object& options, const char* key, std::int64_t& field) {
    if (auto v = member(options, key)) {
        if (auto n = wholeNumber(*v)) field = *n;
    }
}

void readBoolean(const boost::json::object& options, const char* key, bool& field) {
    if (auto v = member(options, key)) {
        if (auto b = boolean(*v)) field = *b;
    }
}

void readText(const boost::json::object& options, const char* key, std::string& field) {
    if (auto v = member(options, key); v && v->is_string()) field = std::string(v->get_string());
}

} // namespace

BrowserOptions parseBrowserOptions(const boost::json::object& options) {
    BrowserOptions result;
    if (options.empty()) return result;
    readInteger(options, "orientation", result.orientation);
    readBoolean(options, "fullscreen", result.fullscreen);
    readText(options, "topNotchColor", result.topNotchColor);
    readText(options, "promptJson", result.promptJson);
    readText(options, "backUrl", result.backUrl);
    readBoolean(options, "isHtml", result.isHtml);
    readText(options, "htmlContent", result.htmlContent);
    return result;
}

// The designated initialisers must keep the order in which WebWindowSettings declares its members.
// Orientation passes through unchecked, so 7 arrives as 7.
WebWindowSettings webWindowSettings(std::string url, const BrowserOptions& options) {
    return {
        .urlToLoad = std::move(url),
        .isHtml = options.isHtml,
        .htmlContent = options.htmlContent,
        .isFullScreen = options.fullscreen,
        .orientationPreference = options.orientation,
        .topNotchHexColor = options.topNotchColor,
        .promptJson = options.promptJson,
        .backUrl = options.backUrl,
    };
}

} // namespace app
