#include "unit/services/ServiceHarness.hpp"

#include "platform/services/PhotosService.hpp"

#include <glib.h>

#include <filesystem>

using platform::services::PhotosService;
namespace fs = std::filesystem;
namespace json = boost::json;

namespace {
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);

std::string dataUrl(const std::string& type, const std::string& bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string url = "data:" + type + ";base64," + encoded;
    g_free(encoded);
    return url;
}
} // namespace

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
    auto second = call(*photos, "saveImage", {json::value(dataUrl("image/png", kPng + "x")), "shot"});
    EXPECT_EQ(second.text(), album() + "/shot (2).png");
    EXPECT_EQ(TempDir::read(album() + "/shot.png"), kPng);

    TempDir::write(base("data") + "/camera/photo.bin", kJpeg);
    auto fromFile = call(*photos, "saveImage", {"data", "camera/photo.bin"});
    ASSERT_TRUE(fromFile.ok) << fromFile.text();
    EXPECT_EQ(fromFile.text().substr(fromFile.text().size() - 4), ".jpg");
    EXPECT_EQ(std::distance(fs::directory_iterator(album()), fs::directory_iterator()), 3);
}

TEST_F(PhotosTest, OnlyRealPngOrJpegDataIsSaved) {
    const std::vector<json::array> refused = {
        {json::value(dataUrl("image/png", "<svg onload=alert(1)>"))},  // says PNG, is not
        {json::value(dataUrl("image/gif", "GIF89a...."))},
        {"data:image/png,rawtext"},
        {json::value(dataUrl("image/png", kPng)), "../escape"},
        {json::value(dataUrl("image/png", kPng)), ".hidden"},
        {"data", "../../outside.png"},
    };
    for (const auto& arguments : refused) EXPECT_FALSE(call(*photos, "saveImage", arguments).ok) << arguments;
    EXPECT_FALSE(fs::exists(album()) && !fs::is_empty(album()));
}
