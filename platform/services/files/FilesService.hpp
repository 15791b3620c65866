#pragma once

#include "platform/services/files/FileServicePlugin.hpp"

namespace platform::services {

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
