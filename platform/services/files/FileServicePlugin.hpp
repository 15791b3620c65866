#pragma once

#include "platform/foundation/Error.hpp"
#include "platform/foundation/FileDescriptor.hpp"
#include "platform/shell/Plugin.hpp"

#include <optional>
#include <string>

namespace platform::services {

// What the file services share.
// The app id their folders are named after. The configuration's app section
// gives it; without one (or with an id that is no single safe name) "loopview".
std::string storageAppId(const loopview::Plugin& plugin);
// The run's Library folder when the command line chose it (the base folders
// then live in it); empty for the app's default one, or without a launch.
std::string storageLibrary(const loopview::Plugin& plugin);
// Strict base64 (RFC 4648 alphabet, padded); nullopt for anything else.
std::optional<std::string> decodeBase64(std::string_view text);

// The base of the files and folders the user chose (PickedItems.hpp); its
// paths are the absolute ones the file dialog or the drop gave.
inline constexpr const char* kPickedBase = "picked";

// A base folder and a path in it, checked and opened.
struct BasePath {
    std::string base;
    std::string path;
    FileDescriptor root;
    std::string shownPath = {};  // the page's own path when it is not `path` (a picked one)
    std::string rootPath = {};   // the folder `root` opened, for a picked one
    std::string label() const { return base + ":" + (shownPath.empty() ? path : shownPath); }
    // Where it lies, comparable between two of the same base.
    std::string place() const { return rootPath.empty() ? path : rootPath + "/" + path; }
};

// What a call does with a base folder, for the grants' read-only bases.
enum class BaseUse { Read, Write };

class FileServicePlugin : public loopview::Plugin {
protected:
    // Reads a base key at `index` and a path at `index + 1`; nullopt when the
    // call was rejected (unknown base, one the permissions do not grant for
    // `use`, a path that would leave it, no folder).
    std::optional<BasePath> readBasePath(const loopview::Call& call, std::size_t index, BaseUse use,
                                         bool allowEmpty = false,
                                         std::optional<std::string> fallbackPath = std::nullopt);
    // Rejects with "<base>:<path>: <cause>.", for an errno or a fileError.
    void rejectFile(const loopview::Call& call, const std::string& label, int error);
    // An absolute path the user picked, as the folder it lies below and the rest.
    std::optional<BasePath> readPickedPath(const loopview::Call& call, const std::string& path, bool allowEmpty);
    void rejectFile(const loopview::Call& call, const std::string& label, const Error& error);
};

} // namespace platform::services
