/*
 * Finds a named PNG in the catalog folder and reads its pixel size from the first 24 bytes,
 * without decoding the picture. imageNamed picks the override folder or the bundle's default, and
 * returns an image only if pngSize accepts the header. Nothing is cached, so each call opens the
 * file again.
 */
#include "platform/ui/Image.hpp"

#include "platform/foundation/Paths.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>

namespace platform::ui {
namespace {

std::optional<std::string>& catalogOverride() {
    static std::optional<std::string> dir;
    return dir;
}

std::uint32_t bigEndian(const unsigned char* p) {
    // Bytes are widened to unsigned 32 bits before shifting, which keeps a high first byte out of
    // an int's sign bit. Bytes 0, 0, 1, 128 give 384.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

// Width and height from the PNG signature and IHDR chunk; absent if the file
// is not a PNG.
std::optional<Size> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<unsigned char, 24> head{};
    // A file shorter than 24 bytes fails here.
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return std::nullopt;
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature.begin(), signature.end(), head.begin())) return std::nullopt;
    if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return std::nullopt;
    // The 8-byte signature, 4-byte chunk length and 4-byte chunk type put the width at offset 16
    // and the height at 20.
    return Size{static_cast<double>(bigEndian(&head[16])), static_cast<double>(bigEndian(&head[20]))};
}

} // namespace

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    if (name.empty() || name.find('/') != std::string_view::npos) return nullptr;
    std::string dir = catalogOverride() ? *catalogOverride()
                                        : appendingPathComponent(defaultBundleResourceDirectory(), "Assets");
    std::string path = appendingPathComponent(dir, std::string(name) + ".png");
    auto size = pngSize(path);
    if (!size) return nullptr;
    return std::make_shared<Image>(std::string(name), path, *size);
}

std::shared_ptr<Image> Image::systemImageNamed(std::string_view name) {
    if (name != "xmark.circle.fill") return nullptr;
    return std::make_shared<Image>(std::string(name), std::string(), Size{180, 180}, true);
}

void Image::setAssetCatalogDirectory(std::string directory) {
    if (directory.empty()) catalogOverride().reset();
    else catalogOverride() = std::move(directory);
}

} // namespace platform::ui
