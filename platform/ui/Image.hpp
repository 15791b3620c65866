#pragma once

#include "platform/ui/Geometry.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace platform::ui {

// An image from the app's asset catalog: <bundle resources>/Assets/<name>.png.
class Image {
public:
    // Absent name or unreadable file: null, no failure.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    // The catalog folder; the launch sets the run's <bundle>/Assets (default:
    // the one of defaultBundleResourceDirectory(); empty restores it).
    static void setAssetCatalogDirectory(std::string directory);

    Image(std::string name, std::string path, Size size)
        : name_(std::move(name)), path_(std::move(path)), size_(size) {}
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }
    Size size() const { return size_; }  // pixels as read from the PNG header

private:
    std::string name_;
    std::string path_;
    Size size_;
};

} // namespace platform::ui
