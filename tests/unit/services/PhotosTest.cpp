/*
 * Drives the service's saveImage action with pictures made in memory and checks where they land,
 * what they are called and which input is refused. Helpers encode real PNG and JPEG bytes, forge a
 * PNG that merely claims a size, and wrap bytes as base64 data URLs. The fixture points the
 * service at a Pictures folder inside the test's temporary home, and the tests then compare the
 * answer text with the files found in the album there.
 */
#include "unit/services/ServiceHarness.hpp"

#include "platform/glib/Ownership.hpp"
#include "platform/services/photos/PhotosService.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <filesystem>

using platform::services::PhotosService;
namespace fs = std::filesystem;
namespace json = boost::json;

namespace {
// A small picture encoded as `type` ("png" or "jpeg").
std::string encoded(const char* type, int width = 4, int height = 3) {
    // FALSE means no alpha channel, so the last byte of the fill colour below has no effect on the
    // pixels.
    const auto pixels = platform::glib::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixels.get(), 0x336699ff);
    gchar* buffer = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixels.get(), &buffer, &length, type, nullptr, nullptr);
    // Holds the buffer that GdkPixbuf allocated while the return copies it. The copy goes by
    // length because encoded pictures contain zero bytes.
    const platform::glib::String held(buffer);
    return std::string(buffer, length);
}
const std::string kPng = encoded("png");
const std::string kJpeg = encoded("jpeg");

// Bitwise CRC-32 in the reflected form that PNG chunks use, starting from all ones and inverted at
// the end.
std::uint32_t crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char c : bytes) {
        crc ^= c;
        // The subtraction turns the low bit into a mask: 1 gives 0xFFFFFFFF, so the whole
        // polynomial is mixed in, and 0 gives 0, so the value is just shifted.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}
// PNG stores its numbers with the high byte first; 9000 is 0x2328 and becomes the bytes 00 00 23
// 28.
std::string bigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}
// A PNG whose header claims width x height pixels, with no pixels after it.
std::string claimedPng(std::uint32_t width, std::uint32_t height) {
    // Four bytes each of width and height and five more make the 13 that are announced as the
    // chunk length, which leaves out the type name. The explicit 5 keeps the zero bytes, which
    // would otherwise end the literal.
    const std::string header = "IHDR" + bigEndian(width) + bigEndian(height) + std::string("\x08\x02\0\0\0", 5);
    const std::string data = "IDAT" + std::string(16, '\0');
    // The checksums cover type and data and are right, so a refusal comes from the claimed size or
    // the pixel data, not from a broken chunk. 9000 x 9000 claims 81 million pixels in a file of
    // under 100 bytes.
    return std::string("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + header + bigEndian(crc32(header)) + bigEndian(16) +
           data + bigEndian(crc32(data));
}

std::string dataUrl(const std::string& type, const std::string& bytes) {
    return "data:" + type + ";base64," +
           platform::glib::takeString(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
}
} // namespace

// The service is made and initialised while the fixture is constructed, before SetUp runs;
// picturesFolder is set there, ahead of the first call, so saved pictures stay inside the
// temporary home.
class PhotosTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        photos->picturesFolder = home / "Pictures";
    }
    std::shared_ptr<PhotosService> photos = make<PhotosService>();
    std::string album() const { return home / "Pictures/loopview"; }
};

TEST_F(PhotosTest, ImagesLandInTheAppsAlbumAndNeverReplaceOne) {
    auto first = call(*photos, "saveImage", {json::value(dataUrl("image/png", kPng)), "shot"});
    ASSERT_TRUE(first.ok) << first.text();
    EXPECT_EQ(first.text(), album() + "/shot.png");
    // The extra byte makes the second picture differ from the first, so an overwrite would show
    // when shot.png is compared with kPng below.
    auto second = call(*photos, "saveImage", {json::value(dataUrl("image/png", kPng + "x")), "shot"});
    EXPECT_EQ(second.text(), album() + "/shot (2).png");
    EXPECT_EQ(TempDir::read(album() + "/shot.png"), kPng);

    TempDir::write(base("data") + "/camera/photo.bin", kJpeg);
    // With a base key and a path the picture comes from a file. The source ends in .bin, so the
    // .jpg checked below must come from the content.
    auto fromFile = call(*photos, "saveImage", {"data", "camera/photo.bin"});
    ASSERT_TRUE(fromFile.ok) << fromFile.text();
    EXPECT_EQ(fromFile.text().substr(fromFile.text().size() - 4), ".jpg");
    EXPECT_EQ(std::distance(fs::directory_iterator(album()), fs::directory_iterator()), 3);
}

TEST_F(PhotosTest, OnlyRealPngOrJpegDataIsSaved) {
    const std::string kBadName =
        "The name must be a plain file name (no \"/\", not starting with \".\", no control or text-direction characters).";
    const std::string png = dataUrl("image/png", kPng);
    // Pairs the arguments with a part of the expected message; the loop searches for it, so an
    // entry ending in "(" leaves the decoder's own detail open. The rows with a bad name carry a
    // valid PNG, so that the name alone can be the reason.
    const std::vector<std::pair<json::array, std::string>> refused = {
        {{json::value(dataUrl("image/png", "<svg onload=alert(1)>"))}, "The image is not PNG or JPEG data"},  // says PNG, is not
        {{json::value(dataUrl("image/gif", "GIF89a...."))}, "The image is not PNG or JPEG data"},
        {{"data:image/png,rawtext"}, "The image must be a base64 data URL"},
        // The first bytes of a PNG, then a page.
        {{json::value(dataUrl("image/png", std::string("\x89PNG\r\n\x1a\n", 8) + "<html><script>x()</script></html>"))},
         "The image does not decode ("},
        {{json::value(dataUrl("image/png", kPng.substr(0, kPng.size() / 2)))}, "The image does not decode ("},
        {{json::value(dataUrl("image/jpeg", kJpeg.substr(0, 20)))}, "The image does not decode ("},
        {{json::value(dataUrl("image/png", claimedPng(9000, 9000)))}, "The image does not decode (more than 64 megapixels)"},
        {{json::value(png), "../escape"}, kBadName},
        {{json::value(png), ".hidden"}, kBadName},
        {{json::value(png), "two\nlines"}, kBadName},
        {{json::value(png), "tab\there"}, kBadName},
        {{json::value(png), "evil\u202Egnp.exe"}, kBadName},        // right-to-left override
        {{json::value(png), "isolate\u2067x"}, kBadName},           // right-to-left isolate
        {{json::value(png), "mark\u200Fx"}, kBadName},              // right-to-left mark
        {{json::value(png), "c1\u0085x"}, kBadName},                // next line, a C1 control
        {{json::value(png), "del\x7Fx"}, kBadName},
        {{"data", "../../outside.png"}, "not allowed"},
    };
    for (const auto& [arguments, message] : refused) {
        auto answer = call(*photos, "saveImage", arguments);
        EXPECT_FALSE(answer.ok) << arguments;
        EXPECT_NE(answer.text().find(message), std::string::npos) << arguments << ": " << answer.text();
    }
    // The album may exist after the refusals but must be empty. Existence is tested first because
    // is_empty throws for a missing path.
    EXPECT_FALSE(fs::exists(album()) && !fs::is_empty(album()));
    // Letters of any script are fine.
    auto named = call(*photos, "saveImage", {json::value(png), "Ünïcødé שלום 写真"});
    // The name includes Hebrew, so right-to-left letters pass while the invisible direction
    // characters above do not.
    EXPECT_TRUE(named.ok) << named.text();
}
