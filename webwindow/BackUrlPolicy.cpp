#include "webwindow/BackUrlPolicy.hpp"

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

namespace app {

namespace {

// NFC form, or nothing when the text is not valid UTF-8 or holds a NUL
// (GLib stops at the first NUL, which would turn equality into a prefix match).
std::optional<std::string> composed(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::unique_ptr<gchar, decltype(&g_free)> normal(
        g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_NFC), &g_free);
    if (!normal) return std::nullopt;
    return std::string(normal.get());
}

} // namespace

bool hostMatchesBackUrl(std::string_view host, std::string_view backUrl) {
    if (host == backUrl) return true;
    auto a = composed(host);
    auto b = composed(backUrl);
    return a && b && *a == *b;
}

} // namespace app
