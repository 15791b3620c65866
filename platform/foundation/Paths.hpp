#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Path text operations with '/' as the separator. Repeated separators between
// the two parts collapse to one; a trailing separator is dropped.
std::string appendingPathComponent(std::string_view base, std::string_view component);
// "/a/b" -> "/a", "/a" -> "/", "a" -> "", "/" -> "/".
std::string deletingLastPathComponent(std::string_view path);
// "/a/b" -> "b", "/a/b/" -> "b", "/" -> "/".
std::string lastPathComponent(std::string_view path);

// "~" or "~/..." at the start becomes the user's home folder.
std::string expandingTildeInPath(std::string_view path);

// The per-user Library folder: the override when set, else $XDG_DATA_HOME/loopview,
// else ~/.local/share/loopview.
std::string libraryDirectory();
// The app package's resource folder: the override when set, else the `resources`
// folder next to the running executable, else (installed) ../share/<name>/resources
// relative to it.
std::string bundleResourceDirectory();

// Overrides for the command line and for tests; nullopt restores the default.
void setLibraryDirectoryOverride(std::optional<std::string> path);
void setBundleResourceDirectoryOverride(std::optional<std::string> path);

} // namespace platform
