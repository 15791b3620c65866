#pragma once

#include "platform/services/files/FilesService.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform::services {

// "Photos": saveImage(dataUrl) or saveImage(base, path), with an optional
// name (without extension) last, puts a PNG or JPEG image into the user's
// Pictures folder (the desktop's setting, else ~/Pictures), in a folder named
// after the app, and answers its full path. An existing picture is never
// replaced: "name (2).png" and so on. Only data that starts as PNG or JPEG
// data does and decodes whole is taken, at most kMaxFileBytesPerCall and
// kMaxImagePixels; names with control or text-direction characters are
// refused. The check and the save run off the main thread.
class PhotosService : public FileServicePlugin {
public:
    static constexpr const char* className = "Photos";
    // Pictures checked and saved at once, and how many may wait: each holds
    // its bytes (up to kMaxFileBytesPerCall) until it is done.
    static constexpr std::size_t kMaxRunning = 1;
    static constexpr std::size_t kMaxWaiting = 4;
    static constexpr const char* kBusy =
        "Too many pictures at once: one is being saved and 4 are waiting; this one was not saved.";
    const ActionTable& actions() const override;
    void saveImage(const loopview::Call& call);

    // Where pictures go; tests point it elsewhere.
    std::optional<std::string> picturesFolder;

private:
    void save(const loopview::Call& call, const std::string& folder, const std::string& name,
              const std::string& kind, const std::string& bytes);
};

// "png", "jpg", or nullopt when the bytes are neither.
std::optional<std::string> imageKind(std::string_view bytes);

} // namespace platform::services
