#pragma once

#include "platform/foundation/Url.hpp"

#include <optional>
#include <string>

namespace platform::shell {

// The folder name of the packaged web content inside the bundle's resources.
inline constexpr const char* kPackagedContentFolder = "www";

// Each takes the bundle's resource folder (AppFolders::bundle).

// <resources>/www.
std::string packagedContentDirectory(const std::string& resources);

// The file: URL of `page` (a path relative to the packaged content directory,
// with an optional ?query and #fragment kept as written), or absent when no
// regular file is there.
std::optional<Url> packagedFileURL(const std::string& resources, const std::string& page);

// A file: URL naming something inside the packaged content directory.
bool isPackagedContentURL(const std::string& resources, const Url& url);

} // namespace platform::shell
