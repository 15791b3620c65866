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
    // A glyph the host draws itself, for when an app brings no image of its
    // own: "xmark.circle.fill" (a white cross on a dark disc). Null for other names.
    static std::shared_ptr<Image> systemImageNamed(std::string_view name);
    // The catalog folder; the launch sets the run's <bundle>/Assets (default:
    // the one of defaultBundleResourceDirectory(); empty restores it).
    static void setAssetCatalogDirectory(std::string directory);

    Image(std::string name, std::string path, Size size, bool system = false)
        : name_(std::move(name)), path_(std::move(path)), size_(size), system_(system) {}
    const std::string& name() const { return name_; }
    const std::string& path() const { return path_; }  // empty for a system image
    Size size() const { return size_; }  // pixels as read from the PNG header
    bool isSystemImage() const { return system_; }

private:
    std::string name_;
    std::string path_;
    Size size_;
    bool system_ = false;
};

} // namespace platform::ui
