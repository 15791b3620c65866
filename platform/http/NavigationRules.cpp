/*
 * Works out from request text alone whether a request looks like a page load, where a folder
 * address without its slash should move to, and whether a configured fallback name is usable. The
 * three public functions share no state and can be called in any order. For the first, Accept is
 * cut at commas into media ranges and each range at semicolons into parameters, using views into
 * the caller's text rather than copies.
 */
#include "platform/http/NavigationRules.hpp"

#include "platform/http/RequestPath.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

namespace platform::http {
namespace bhttp = boost::beast::http;
namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char above 127 can be,
               // hence the casts.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// "q=0", "q=0.0", "q=0.000": the client refuses that type.
bool refusedWeight(std::string_view parameters) {
    while (!parameters.empty()) {
        auto semicolon = parameters.find(';');
        auto parameter = trimmed(parameters.substr(0, semicolon));
        parameters = semicolon == std::string_view::npos ? std::string_view() : parameters.substr(semicolon + 1);
        if (parameter.size() < 2 || std::tolower(static_cast<unsigned char>(parameter[0])) != 'q' ||
            parameter[1] != '=')
            continue;
        auto value = trimmed(parameter.substr(2));
        // The first q parameter decides. A zero followed by nothing but zeros and dots refuses, so
        // "0.000" does, while "0.05" stops at the 5 and counts as accepted.
        if (value.empty() || value[0] != '0') return false;
        return value.find_first_not_of("0.", 1) == std::string_view::npos;
    }
    return false;
}

bool acceptNamesHtml(std::string_view accept) {
    while (!accept.empty()) {
        auto comma = accept.find(',');
        auto range = accept.substr(0, comma);
        accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
        auto semicolon = range.find(';');
        auto type = trimmed(range.substr(0, semicolon));
        if (equalsIgnoringCase(type, "text/html"))
            return semicolon == std::string_view::npos || !refusedWeight(range.substr(semicolon + 1));
    }
    return false;
}

} // namespace

bool isNavigationRequest(const RequestHead& request, std::string_view decodedPath) {
    auto [first, last] = request.equal_range(bhttp::field::accept);
    for (auto it = first; it != last; ++it) {
        if (acceptNamesHtml({it->value().data(), it->value().size()})) return true;
    }
    // Reached also when Accept refuses text/html, so the name alone can still make it a
    // navigation: "/about" and "/docs/" (empty last segment) do, "/app/main.js" does not.
    auto slash = decodedPath.rfind('/');
    auto segment = slash == std::string_view::npos ? decodedPath : decodedPath.substr(slash + 1);
    auto dot = segment.rfind('.');
    return dot == std::string_view::npos || dot == 0;
}

std::optional<std::string> slashedFolderLocation(std::string_view target) {
    // As the path was read for the answer: origin form when it starts with "/".
    auto url = !target.empty() && target.front() == '/' ? boost::urls::parse_origin_form({target.data(), target.size()})
                                                        : boost::urls::parse_absolute_uri({target.data(), target.size()});
    if (!url) return std::nullopt;
    std::string_view path(url->encoded_path().data(), url->encoded_path().size());
    // Refusing a trailing slash here also means the loop below always stops at a real character:
    // "//" never gets that far.
    if (path.empty() || path.front() != '/' || path.back() == '/') return std::nullopt;
    // "//host/x" in a Location is another server's address: one leading slash only.
    while (path.size() > 1 && path[1] == '/') path.remove_prefix(1);
    // For "/docs?x=1" this builds "/docs/?x=1"; the slash has to go in before the query.
    std::string location(path);
    location += '/';
    if (url->has_query()) {
        location += '?';
        location.append(url->encoded_query().data(), url->encoded_query().size());
    }
    return location;
}

std::optional<std::string> fallbackFileName(std::string_view configured) {
    if (configured.empty() || configured.front() == '/') return std::nullopt;
    // With a slash on both ends, one search finds ".." as first, middle or last segment, yet lets
    // "a..b" pass. It must come before normalizePath, which would quietly turn "../x" into "x".
    std::string wrapped = "/" + std::string(configured) + "/";
    if (wrapped.find("/../") != std::string::npos) return std::nullopt;
    std::string relative = normalizePath(configured);
    if (relative.empty()) return std::nullopt;
    return relative;
}

} // namespace platform::http
