#include "platform/http/RequestPath.hpp"

#include <boost/url/parse.hpp>
#include <glib.h>

#include <vector>

namespace platform::http {

std::optional<std::string> decodeRequestPath(std::string_view target) {
    // The query plays no part, whatever it holds.
    target = target.substr(0, target.find('?'));
    std::string decoded;
    if (!target.empty() && target.front() == '/') {
        auto url = boost::urls::parse_origin_form(target);
        if (!url) return std::nullopt;
        decoded = url->encoded_path().decode();
    } else if (auto url = boost::urls::parse_absolute_uri(target)) {
        // An absolute-form target with no path asks for "/".
        decoded = url->encoded_path().empty() ? std::string(1, '/') : url->encoded_path().decode();
    } else {
        // Asterisk form ("*"), authority form and the like: no path at all,
        // so nothing under a base path. Kept as they are, for no handler to take.
        decoded = std::string(target);
    }
    // g_utf8_validate with an explicit length also rejects embedded NUL bytes.
    if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr)) return std::nullopt;
    return decoded;
}

std::string normalizePath(std::string_view path) {
    std::vector<std::string_view> kept;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment == "..") {
            if (!kept.empty()) kept.pop_back();
            continue;
        }
        kept.push_back(segment);
    }
    std::string out;
    for (auto segment : kept) {
        if (!out.empty()) out += '/';
        out.append(segment.data(), segment.size());
    }
    return out;
}

} // namespace platform::http
