#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::services {

// Where an archive entry named `name` lands below the target folder: its
// normalised relative path, with '\' taken as a separator as archivers on
// other systems write it. nullopt for a name that would land outside
// (absolute, "..", empty) or that no file system could hold.
std::optional<std::string> archiveEntryPath(std::string_view name);

// Whether a symbolic link at `entryPath` (normalised) whose text is `target`
// points below the target folder, judged by the text alone: relative, and
// never climbing above the folder on its way.
bool linkStaysInside(std::string_view entryPath, std::string_view target);

} // namespace platform::services
