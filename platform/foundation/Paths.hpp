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

// The two folders a run works with. The process entry settles them once, from
// its command line, and hands them to what needs them.
struct AppFolders {
    std::string bundle;   // the app package's resources: www/, config.json, LaunchScreen/, Assets/
    std::string library;  // the per-user Library folder: NoCloud/www
    // Dev mode: a web folder served as it is; nothing is staged then.
    std::optional<std::string> development = std::nullopt;
    // A framework's dev server (--dev-url): the main web view loads this
    // loopback address, whose origin is then the app's own.
    std::optional<std::string> developmentServer = std::nullopt;

    bool operator==(const AppFolders&) const = default;
};

// The Library folder when the command line names none: an app's own data
// folder, $XDG_DATA_HOME/<appId>, else ~/.local/share/<appId>.
std::string defaultLibraryDirectory(std::string_view appId = "loopview");
// The app's own cache folder: $XDG_CACHE_HOME/<appId>, else ~/.cache/<appId>.
std::string defaultCacheDirectory(std::string_view appId);
// The app's own settings folder, where its preferences and window state
// live: $XDG_CONFIG_HOME/<appId>, else ~/.config/<appId>. A run on a Library
// folder of its own choosing (--library; `chosenLibrary` not empty) keeps
// them in <library>/Preferences instead, as it keeps everything it writes.
std::string appConfigDirectory(std::string_view appId, std::string_view chosenLibrary = {});
// The resource folder when the command line names none: the `resources`
// folder next to the running executable, else (installed) ../share/<name>/resources
// relative to it.
std::string defaultBundleResourceDirectory();

} // namespace platform
