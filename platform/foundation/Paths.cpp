/*
 * Joins and splits paths as plain text, then builds the folders an app uses from environment
 * variables, the home directory and the running executable's location. The per-user folders share
 * one path: an absolute XDG variable wins, otherwise a "~" default is expanded, and the app id is
 * appended. No folder is created here, and a returned path may not exist.
 */
#include "platform/foundation/Paths.hpp"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// The size check keeps a lone "/", so the root does not turn into an empty path: "/a//" gives
// "/a", "//" gives "/".
std::string_view trimTrailingSlashes(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

std::string homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // The strings in entry point into buffer, so pw_dir has to be copied into the returned string
    // before buffer goes out of scope.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}

} // namespace

// Leading slashes of the component are dropped, so an absolute-looking one still lands below the
// base: "/a/" and "/b/" give "/a/b".
std::string appendingPathComponent(std::string_view base, std::string_view component) {
    while (!component.empty() && component.front() == '/') component.remove_prefix(1);
    component = trimTrailingSlashes(component);
    if (component == "/") component = {};
    std::string result(trimTrailingSlashes(base));
    if (component.empty()) return result;
    // An empty base gets no separator, which keeps a relative component relative; the root already
    // ends in one.
    if (!result.empty() && result.back() != '/') result += '/';
    result += component;
    return result;
}

std::string deletingLastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    // Trimming again removes doubled separators before the last part: "/a//b" is cut to "/a/",
    // then "/a".
    return std::string(trimTrailingSlashes(path.substr(0, slash)));
}

std::string lastPathComponent(std::string_view path) {
    path = trimTrailingSlashes(path);
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string expandingTildeInPath(std::string_view path) {
    // Another user's home, as in "~bob/x", is not expanded and comes back unchanged.
    if (path == "~" || path.starts_with("~/")) {
        return appendingPathComponent(homeDirectory(), path.substr(1));
    }
    return std::string(path);
}

std::string defaultLibraryDirectory(std::string_view appId) {
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
        return appendingPathComponent(data, appId);
    }
    return appendingPathComponent(expandingTildeInPath("~/.local/share"), appId);
}

std::string defaultCacheDirectory(std::string_view appId) {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/') {
        return appendingPathComponent(cache, appId);
    }
    return appendingPathComponent(expandingTildeInPath("~/.cache"), appId);
}

std::string appConfigDirectory(std::string_view appId, std::string_view chosenLibrary) {
    // The app id plays no part in this case; the chosen folder alone decides.
    if (!chosenLibrary.empty()) return appendingPathComponent(chosenLibrary, "Preferences");
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return appendingPathComponent(config, appId);
    }
    return appendingPathComponent(expandingTildeInPath("~/.config"), appId);
}

std::string defaultBundleResourceDirectory() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "resources";
    // In the build tree the resources sit beside the executable; an installed
    // executable finds them at the same place relative to itself wherever the
    // tree was unpacked, in the data folder named after the executable (each
    // app built on this library has its own).
    std::string folder = deletingLastPathComponent(exe.string());
    std::string beside = appendingPathComponent(folder, "resources");
#ifdef LOOPVIEW_INSTALLED_DATA
    if (!std::filesystem::is_directory(beside, ec)) {
        // Normalizing folds any ".." textually: with "../share" as the data folder, /opt/bin/app
        // gives /opt/share/app/resources.
        return (std::filesystem::path(folder) / LOOPVIEW_INSTALLED_DATA / exe.filename() / "resources")
            .lexically_normal()
            .string();
    }
#endif
    return beside;
}

} // namespace platform
