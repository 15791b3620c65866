/*
 * Vets what a page supplies before it is saved: image bytes go through a GdkPixbuf loader to their
 * end, and the decoded picture is then dropped, while a file name is walked character by
 * character. Neither check keeps anything between calls.
 */
#include "platform/services/photos/ImageCheck.hpp"

#include "platform/glib/Ownership.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace platform::services {

namespace {
// Whether the image is too large, told as soon as the loader reads its size.
bool sized(GdkPixbufLoader* loader, int width, int height) {
    // Widened to 64 bits before multiplying, as the product of two ints can overflow. 8000 x 8000
    // is exactly 64,000,000 and passes; 8001 x 8000 is 64,008,000 and does not.
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) <= kMaxImagePixels) return false;
    // A size of nothing makes the loader stop before it allocates the image.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return true;
}
} // namespace

Result<void> checkImageDecodes(std::string_view bytes, const std::string& kind) {
    glib::OwnedError error;
    const auto loader = glib::adopt(gdk_pixbuf_loader_new_with_type(kind == "png" ? "png" : "jpeg", error.out()));
    auto failure = [](std::string why) { return Error("ImageCheck", 1, std::move(why)); };
    if (!loader) return failure("no " + kind + " decoder: " + error.message("not installed"));
    bool tooLarge = false;
    const auto sizing =
        glib::connect(loader.get(), "size-prepared", [&tooLarge](GdkPixbufLoader* self, int width, int height) {
            if (sized(self, width, height)) tooLarge = true;
        });
    bool ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(),
                                      error.out());
    if (ok) {
        ok = gdk_pixbuf_loader_close(loader.get(), error.out());
    } else {
        // Closed after a failed write too, with no place for a second error, so the message tells
        // of the first.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
    // Asked first: a stopped loader also ends without a picture, and the general message would
    // hide the real reason.
    if (tooLarge) return failure("more than " + std::to_string(kMaxImagePixels / 1'000'000) + " megapixels");
    if (!ok || !gdk_pixbuf_loader_get_pixbuf(loader.get())) return failure(error.message("it does not decode"));
    return {};
}

bool showableName(std::string_view name) {
    // Must come before the loop, since g_utf8_get_char and g_utf8_next_char are defined for valid
    // UTF-8 alone and could step past the end.
    if (!g_utf8_validate_len(name.data(), name.size(), nullptr)) return false;
    for (const char* p = name.data(); p < name.data() + name.size(); p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
            return false;
    }
    return true;
}

} // namespace platform::services
