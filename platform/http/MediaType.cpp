#include "platform/http/MediaType.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace platform::http {
namespace {

constexpr const char* kFallback = "application/octet-stream";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The web's own types, where the shared MIME database (what GLib's registry
// reads) has none or another program's: a browser refuses a wasm module for
// instantiateStreaming, a manifest, a font or a module script of the wrong type.
struct WebType {
    const char* extension;
    const char* type;
};
constexpr WebType kWebTypes[] = {
    {"css", "text/css"},
    {"wasm", "application/wasm"},                    // registry: none
    {"webmanifest", "application/manifest+json"},    // none
    {"js", "text/javascript"},                       // application/javascript, obsolete since RFC 9239
    {"mjs", "text/javascript"},                      // likewise
    {"cjs", "text/javascript"},                      // none
    {"map", "application/json"},                     // source maps: none
    {"otf", "font/otf"},                             // an OpenDocument formula template
    {"eot", "application/vnd.ms-fontobject"},        // none
    {"apng", "image/apng"},                          // none
    {"weba", "audio/webm"},                          // none
    {"ts", "video/mp2t"},                            // a Qt translation file; on the web an HLS segment
    {"m3u8", "application/vnd.apple.mpegurl"},       // audio/x-mpegurl
    {"mpd", "application/dash+xml"},                 // none
};

std::string lookUp(const std::string& extension) {
    for (const auto& web : kWebTypes) {
        if (extension == web.extension) return web.type;
    }
    // Only the extension decides, so the registry sees a made-up name with it.
    std::string name = "file." + extension;
    gboolean uncertain = FALSE;
    gchar* contentType = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    std::string type = kFallback;
    if (contentType != nullptr && !g_content_type_is_unknown(contentType)) {
        if (gchar* mime = g_content_type_get_mime_type(contentType)) {
            type = mime;
            g_free(mime);
        }
    }
    g_free(contentType);
    auto semicolon = std::min(type.find(';'), type.size());
    std::transform(type.begin(), type.begin() + static_cast<std::ptrdiff_t>(semicolon), type.begin(), lower);
    return type;
}

} // namespace

std::string mediaTypeForFileName(std::string_view fileName) {
    auto slash = fileName.rfind('/');
    if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
    auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == fileName.size()) return kFallback;
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(), lower);

    // Each thread keeps its own answers first: no lock or shared cache line per request.
    thread_local std::unordered_map<std::string, std::string> local;
    if (auto it = local.find(extension); it != local.end()) return it->second;

    // The registry takes a global lock inside GLib; answers are kept here.
    static std::shared_mutex mutex;
    static std::unordered_map<std::string, std::string> cache;
    {
        std::shared_lock lock(mutex);
        if (auto it = cache.find(extension); it != cache.end()) {
            if (local.size() < 1024) local.emplace(extension, it->second);
            return it->second;
        }
    }
    std::string type = lookUp(extension);
    if (local.size() < 1024) local.emplace(extension, type);
    std::unique_lock lock(mutex);
    if (cache.size() < 1024) cache.emplace(extension, type);
    return type;
}

} // namespace platform::http
