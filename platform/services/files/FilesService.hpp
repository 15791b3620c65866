#pragma once

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/services/ServicePlugin.hpp"

#include <optional>
#include <string>

namespace platform::services {

// What the file services share.
// The app id their folders are named after. The configuration's app section
// gives it; without one (or with an id that is no single safe name) "loopview".
std::string storageAppId(const shell::Plugin& plugin);
// The run's Library folder when the command line chose it (the base folders
// then live in it); empty for the app's default one, or without a launch.
std::string storageLibrary(const shell::Plugin& plugin);
// Strict base64 (RFC 4648 alphabet, padded); nullopt for anything else.
std::optional<std::string> decodeBase64(std::string_view text);

// A base folder and a path in it, checked and opened.
struct BasePath {
    std::string base;
    std::string path;
    FileDescriptor root;
    std::string label() const { return base + ":" + path; }
};

class FileServicePlugin : public ServicePlugin {
protected:
    // Reads a base key at `index` and a path at `index + 1`; nullopt when the
    // call was rejected (unknown base, a path that would leave it, no folder).
    std::optional<BasePath> readBasePath(const shell::InvokedUrlCommand& command, std::size_t index,
                                         bool allowEmpty = false,
                                         std::optional<std::string> fallbackPath = std::nullopt);
    // A true/false at `index`; absent reads as `fallback`.
    std::optional<bool> flag(const shell::InvokedUrlCommand& command, std::size_t index, const char* name,
                             bool fallback);
    // Rejects with "<base>:<path>: <cause>."
    void rejectFile(const shell::InvokedUrlCommand& command, const std::string& label, int error);
};

// "Files": the app's base folders ("data", "documents", "cache",
// "temporary"; FileStore.hpp) and paths relative to them.
//   readText(base, path) -> text        readBytes(base, path) -> base64
//   writeText(base, path, text)         writeBytes(base, path, base64)
//   appendText(base, path, text)        appendBytes(base, path, base64)
//   list(base, path = "") -> [{name, type, size, modified}]
//   stat(base, path) -> {type, size, modified}   exists(base, path) -> bool
//   mkdir(base, path, recursive = true) remove(base, path, recursive = false)
//   move(base, path, toBase, toPath)    copy(base, path, toBase, toPath)
//   basePath(base) -> the folder's absolute path (for showing the user)
// Runs on the main thread; each call moves at most kMaxFileBytesPerCall.
class FilesService : public FileServicePlugin {
public:
    static constexpr const char* className = "Files";
    const ActionTable& actions() const override;

    void readText(const shell::InvokedUrlCommand& command);
    void readBytes(const shell::InvokedUrlCommand& command);
    void writeText(const shell::InvokedUrlCommand& command);
    void writeBytes(const shell::InvokedUrlCommand& command);
    void appendText(const shell::InvokedUrlCommand& command);
    void appendBytes(const shell::InvokedUrlCommand& command);
    void list(const shell::InvokedUrlCommand& command);
    void stat(const shell::InvokedUrlCommand& command);
    void exists(const shell::InvokedUrlCommand& command);
    void mkdir(const shell::InvokedUrlCommand& command);
    void remove(const shell::InvokedUrlCommand& command);
    void move(const shell::InvokedUrlCommand& command);
    void copy(const shell::InvokedUrlCommand& command);
    void basePath(const shell::InvokedUrlCommand& command);

private:
    void read(const shell::InvokedUrlCommand& command, bool asBytes);
    void write(const shell::InvokedUrlCommand& command, bool asBytes, bool append);
    void transfer(const shell::InvokedUrlCommand& command, bool keepSource);
};

} // namespace platform::services
